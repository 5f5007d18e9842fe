#include "DownloaddoNot10.h"

#include "PlatformPaths.h"
#include "ZuvaConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

bool DownloaddoNot10::asyncDns = false;
QString DownloaddoNot10::asyncDnsServers = QString::fromLatin1(zuva::config::asyncDnsServers);

namespace {

// A path made full the way this platform does it: relative paths are taken against the current directory,
// separators are native and there is no trailing separator.
std::optional<QString> fullPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

// The first percentage in a line: the leftmost run of the digits 0-9 that is immediately followed by "%".
// No run of digits followed by anything else can start a match, so that run is the one before the first
// "%" that has a digit in front of it. nullopt also when the number does not fit an int.
std::optional<int> firstPercentage(QStringView line)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    for (qsizetype i = line.indexOf(u'%'); i >= 0; i = line.indexOf(u'%', i + 1)) {
        if (i == 0 || !isDigit(line[i - 1]))
            continue;
        qsizetype start = i - 1;
        while (start > 0 && isDigit(line[start - 1]))
            --start;
        qint64 value = 0;
        for (qsizetype j = start; j < i; ++j) {
            value = value * 10 + (line[j].unicode() - u'0');
            if (value > std::numeric_limits<int>::max())
                return std::nullopt;
        }
        return int(value);
    }
    return std::nullopt;
}

// The texts the line kinds are recognised by, found in one pass over the line (a line is tested for all of
// them anyway, and most lines, the readouts, hold none).
enum LineMarker : unsigned {
    DownloadProgress = 1u << 0,
    EqualsRun = 1u << 1,
    DashRun = 1u << 2,
    FileTag = 1u << 3,
    ErrorOccurred = 1u << 4,
    NetworkProblem = 1u << 5,
    WillResume = 1u << 6,
    DownloadComplete = 1u << 7,
    AlreadyComplete = 1u << 8,
    Redirecting = 1u << 9,
};

unsigned markersIn(QStringView line)
{
    const char16_t* d = line.utf16();
    const qsizetype n = line.size();
    // The first character has matched already; the second rules out nearly every other candidate cheaply.
    const auto at = [&](qsizetype i, std::u16string_view needle) {
        return d[i + 1] == needle[1] && n - i >= qsizetype(needle.size())
            && std::equal(needle.begin() + 2, needle.end(), d + i + 2);
    };
    unsigned found = 0;
    for (qsizetype i = 0; i + 2 < n; ++i) {
        switch (d[i]) {
        case u'D':
            if (at(i, u"Download Progress"))
                found |= DownloadProgress;
            else if (at(i, u"Download complete:"))
                found |= DownloadComplete;
            break;
        case u'=':
            if (d[i + 1] == u'=' && d[i + 2] == u'=')
                found |= EqualsRun;
            break;
        case u'-':
            if (d[i + 1] == u'-' && d[i + 2] == u'-')
                found |= DashRun;
            break;
        case u'F':
            if (at(i, u"FILE:"))
                found |= FileTag;
            break;
        case u'e':
            if (at(i, u"error occurred"))
                found |= ErrorOccurred;
            break;
        case u'N':
            if (at(i, u"Network problem"))
                found |= NetworkProblem;
            break;
        case u'a':
            if (at(i, u"aria2 will resume"))
                found |= WillResume;
            break;
        case u'h':
            if (at(i, u"has already complete"))
                found |= AlreadyComplete;
            break;
        case u'R':
            if (at(i, u"Redirecting to"))
                found |= Redirecting;
            break;
        default:
            break;
        }
    }
    return found;
}

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

std::filesystem::path toFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

DownloaddoNot10::DownloaddoNot10() = default;

// Never inlined and no tail call (the fence comes after the call), so that this frame is on the stack of
// every task's allocation.
Q_NEVER_INLINE void* DownloaddoNot10::operator new(std::size_t size)
{
    void* pointer = ::operator new(size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return pointer;
}

void DownloaddoNot10::operator delete(void* pointer) noexcept
{
    ::operator delete(pointer);
}

DownloaddoNot10::~DownloaddoNot10()
{
    // A running child must outlive its task: hand its process object over to itself.
    detachProcess();
}

QString DownloaddoNot10::UserAgent()
{
    return QStringLiteral("aria2/1.36.0");
}

QString DownloaddoNot10::UserStateText() const
{
    return userStateText_;
}

void DownloaddoNot10::setUserStateText(const QString& text)
{
    userStateText_ = text;
}

quint64 DownloaddoNot10::add_OnStatusUpdated(StatusHandler handler)
{
    auto list = subscribers_ ? std::make_shared<SubscriberList>(*subscribers_) : std::make_shared<SubscriberList>();
    const quint64 id = nextSubscriberId_++;
    list->push_back({id, std::move(handler)});
    subscribers_ = std::move(list);
    return id;
}

void DownloaddoNot10::remove_OnStatusUpdated(quint64 id)
{
    if (!subscribers_)
        return;
    auto list = std::make_shared<SubscriberList>(*subscribers_);
    std::erase_if(*list, [id](const Subscriber& s) { return s.id == id; });
    subscribers_ = std::move(list);
}

void DownloaddoNot10::Run(const QString& url, const QString& folder, const QString& outputName)
{
    ResetState();
    // cleanPath drops a trailing separator (but keeps a root).
    const QString fullFolder = fullPath(folder).value_or(QDir::toNativeSeparators(QDir::currentPath()));
    RunDownloadAsync(url, fullFolder, outputName);
}

void DownloaddoNot10::RunDownloadAsync(const QString& url, const QString& folder, const QString& outputName)
{
    const QString downloader = PlatformPaths::downloaderPath();
    if (!QFileInfo(downloader).isFile()) {
        userStateText_ = QStringLiteral("找不到 aria2c.exe");
        endSteps();
        return;
    }
    // aria2c would take such an address for one of its options (--input-file=..., --on-download-complete=...).
    if (url.startsWith(u'-')) {
        userStateText_ = QStringLiteral("下载地址无效");
        endSteps();
        return;
    }

    std::error_code ec;
    std::filesystem::create_directories(toFsPath(folder), ec);
    if (ec) {
        failRun(QString::fromLocal8Bit(ec.message()));
        return;
    }

    QString program = downloader;
    QStringList arguments = BuildArguments(url, folder, outputName);
#ifndef Q_OS_WIN
    // On a pipe aria2c holds its readouts in a stdio buffer, so they would arrive in bursts and be lost on a
    // kill; stdbuf makes it write every line as it prints it. stdbuf execs aria2c, so the child's pid is
    // aria2c's own. A desktop session's PATH may lack coreutils, hence the standard place as well.
    // A downloader that cannot be executed is started directly, so that it fails to start as itself rather
    // than as stdbuf's exit code after Run has returned.
    QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    if (stdbuf.isEmpty())
        stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"), {QStringLiteral("/usr/bin")});
    if (!stdbuf.isEmpty() && ::access(QFile::encodeName(downloader).constData(), X_OK) == 0) {
        arguments = QStringList{QStringLiteral("-oL"), QStringLiteral("-eL"), downloader} + arguments;
        program = stdbuf;
    }
#endif

    // Callers run only idle tasks; were a child still attached, it is left to finish on its own rather than
    // have two children report into one run.
    detachProcess();
    auto* process = new QProcess;
    process_ = process;
    stdoutLines_ = OutputLineSplitter();
    stderrLines_ = OutputLineSplitter();
    pendingLines_.clear();
    pendingEnd_.reset();
    stopRequested_ = false;

    process->setProgram(program);
    process->setArguments(arguments);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A translated aria2c prints texts the line rules do not know.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    process->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif

    processConnections_.push_back(QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                                                   [this] { readStream(false); }));
    processConnections_.push_back(QObject::connect(process, &QProcess::readyReadStandardError, process,
                                                   [this] { readStream(true); }));
    processConnections_.push_back(QObject::connect(
        process, &QProcess::finished, process,
        [this](int code, QProcess::ExitStatus status) { onFinished(code, status == QProcess::CrashExit); }));
    processConnections_.push_back(
        QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failRun(process->errorString());
        }));

    process->start();
    // Learn at once whether the program could be executed (a matter of an exec, not of the download), so
    // that a start failure has ended the run when Run returns, as a missing downloader has.
    process->waitForStarted(5000);
    if (process_ == process && process->state() != QProcess::NotRunning)
        processId = int(process->processId());
}

void DownloaddoNot10::readStream(bool standardError)
{
    if (!process_)
        return;
    const QByteArray bytes = standardError ? process_->readAllStandardError() : process_->readAllStandardOutput();
    const QStringList lines = (standardError ? stderrLines_ : stdoutLines_).feed(bytes);
    for (const QString& line : lines)
        pendingLines_.emplace_back(line);
    drain();
}

void DownloaddoNot10::onFinished(int code, bool crashed)
{
    if (!process_)
        return;
    // The child has gone: take what is left in both pipes, then the tails and the end notices, so that the
    // run ends only after every line of both streams has been handled.
    for (bool standardError : {false, true}) {
        OutputLineSplitter& splitter = standardError ? stderrLines_ : stdoutLines_;
        const QByteArray rest = standardError ? process_->readAllStandardError() : process_->readAllStandardOutput();
        for (const QString& line : splitter.feed(rest))
            pendingLines_.emplace_back(line);
        if (auto tail = splitter.finish())
            pendingLines_.emplace_back(std::move(*tail));
        pendingLines_.emplace_back(std::nullopt);
    }
    for (const auto& connection : processConnections_)
        QObject::disconnect(connection);
    processConnections_.clear();
    pendingEnd_ = RunEnd{false, QString(), crashed ? crashCode(code) : code};
    drain();
}

int DownloaddoNot10::crashCode(int signalNumber) const
{
    // Only Stop's own kill is a pause. Any other death by a signal (a crash, the out-of-memory killer,
    // another program's kill) is a failure, numbered as the shell numbers it: 128 + the signal.
#ifdef Q_OS_WIN
    return stopRequested_ ? -1 : signalNumber;
#else
    if (stopRequested_ && signalNumber == SIGKILL)
        return -1;
    return 128 + signalNumber;
#endif
}

void DownloaddoNot10::failRun(const QString& message)
{
    pendingEnd_ = RunEnd{true, message, -1};
    drain();
}

void DownloaddoNot10::drain()
{
    // A subscriber may run a nested event loop (a modal box, a request that holds the window), in which
    // more output or the child's exit can arrive. Such arrivals are queued here and handled by the outer
    // call, so lines stay one at a time and in order, and the run's end always comes after its last line.
    if (draining_)
        return;
    draining_ = true;
    while (!pendingLines_.empty()) {
        std::optional<QString> line = std::move(pendingLines_.front());
        pendingLines_.pop_front();
        ParseOutputLine(std::move(line));
    }
    draining_ = false;
    if (pendingEnd_) {
        const RunEnd end = *pendingEnd_;
        pendingEnd_.reset();
        completeRun(end);
    }
}

void DownloaddoNot10::completeRun(const RunEnd& end)
{
    if (end.failed) {
        userStateText_ = end.message;
    } else {
        exitCode = end.code;
        if (exitCode == 0) {
            progress = 100;
            userStateText_ = QStringLiteral("下载完成");
        } else if (exitCode == -1) {
            userStateText_ = progressText;
        } else {
            QString text = QStringLiteral("下载失败 错误码:") + QString::number(exitCode);
            if (!userStateText_.isEmpty())
                text += QStringLiteral("\r\n") + userStateText_;
            userStateText_ = text;
        }
    }
    releaseProcess();
    endSteps();
}

void DownloaddoNot10::endSteps()
{
    isIdle = true;
    if (progress == 100)
        speedText.clear();
    try {
        NotifyUpdate();
    } catch (...) {
        // A failing subscriber must not undo the run's end; the task is idle already.
    }
}

void DownloaddoNot10::releaseProcess()
{
    if (!process_)
        return;
    for (const auto& connection : processConnections_)
        QObject::disconnect(connection);
    processConnections_.clear();
    // Deferred: we may be inside one of its own signals. The child has exited (or never started), so
    // destroying the object kills nothing.
    process_->deleteLater();
    process_ = nullptr;
}

void DownloaddoNot10::detachProcess()
{
    if (!process_)
        return;
    for (const auto& connection : processConnections_)
        QObject::disconnect(connection);
    processConnections_.clear();
    QProcess* process = process_;
    process_ = nullptr;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Keep reading so the pipes never fill up and stall the child; free the object once the child has
    // exited. Destroying it earlier would kill the child.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process] { process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process] { process->readAllStandardError(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

void DownloaddoNot10::Stop()
{
    if (isIdle)
        return;
    // Only the child of the run in progress: once it has exited (even before the run has reported it) there
    // is nothing to kill, and a stale pid could name another process.
    if (processId > 0 && process_ && process_->state() != QProcess::NotRunning) {
        stopRequested_ = true;
        process_->kill();
    }
}

void DownloaddoNot10::ResetState()
{
    isIdle = false;
    progress = 0;
    userStateText_.clear();
    filePath.clear();
    progressText.clear();
    etaText.clear();
    speedText = QStringLiteral("0B");
    exitCode = -1;
    if (progressBar && progressBar->isAlive()) {
        progressBar->setMaximum(100);
        progressBar->setValue(0);
    }
}

void DownloaddoNot10::UpdateUI(int value)
{
    if (progressBar && progressBar->isAlive())
        progressBar->setValue(std::clamp(value, 0, 100));
}

void DownloaddoNot10::NotifyUpdate()
{
    const std::shared_ptr<const SubscriberList> subscribers = subscribers_;
    if (!subscribers || subscribers->empty())
        return;
    auto status = std::make_shared<DownloadStatus>();
    status->speedText = speedText;
    status->etaText = etaText;
    status->progressText = progressText;
    status->userStateText = userStateText_;
    status->filePath = filePath;
    status->progress = progress;
    status->isIdle = isIdle;
    const std::shared_ptr<const DownloadStatus> snapshot = std::move(status);
    for (const Subscriber& subscriber : *subscribers)
        subscriber.handler(snapshot);
}

QStringList DownloaddoNot10::BuildArguments(const QString& url, const QString& folder, const QString& outputName) const
{
    QStringList arguments{QStringLiteral("-V"), url, QStringLiteral("-d"), folder};
    if (!isBlank(outputName))
        arguments << QStringLiteral("-o") << outputName;
    arguments << QStringLiteral("-c") << QStringLiteral("-s") << QStringLiteral("20") << QStringLiteral("-x")
              << QStringLiteral("10") << QStringLiteral("--auto-save-interval=1")
              << QStringLiteral("--file-allocation=none") << QStringLiteral("--check-certificate=true")
              << QStringLiteral("--seed-time=0") << QStringLiteral("--seed-ratio=0")
              << (QStringLiteral("--async-dns=") + (asyncDns ? QStringLiteral("true") : QStringLiteral("false")))
              << (QStringLiteral("--async-dns-server=") + asyncDnsServers)
              << (QStringLiteral("--user-agent=") + UserAgent()) << QStringLiteral("--referer=");
    return arguments;
}

void DownloaddoNot10::ParseOutputLine(std::optional<QString> line)
{
    // A line that cannot be handled is dropped; whatever it changed before the failure stays.
    try {
        if (!line || isBlank(*line))
            return;
        const QString& text = *line;
        const unsigned found = markersIn(text);

        if (found & (DownloadProgress | EqualsRun | DashRun | FileTag))
            return;

        if (text.startsWith(u"Exception") || (found & (ErrorOccurred | NetworkProblem | WillResume))) {
            userStateText_ = text;
            return;
        }

        if (found & (DownloadComplete | AlreadyComplete)) {
            constexpr QStringView marker = u"complete:";
            const qsizetype first = text.indexOf(marker);
            if (first < 0)
                return;
            const qsizetype start = first + marker.size();
            const qsizetype next = text.indexOf(marker, start);
            const auto path = fullPath(QStringView(text).mid(start, next < 0 ? -1 : next - start).trimmed().toString());
            if (!path)
                return;
            filePath = *path;
            const qsizetype paren = progressText.indexOf(u'(');
            const qsizetype skip = progressText.indexOf(u'/') + 1;
            if (paren < 0 || skip > paren) {
                UpdateUI(100);
                return;
            }
            const QString total = progressText.left(paren).mid(skip);
            progressText = total + QLatin1Char('/') + total + QStringLiteral("(100%)");
            speedText.clear();
            UpdateUI(100);
            NotifyUpdate();
            return;
        }

        if (found & Redirecting)
            return;

        if (text.startsWith(u'[') && text.endsWith(u']')) {
            QStringView body(text);
            while (!body.isEmpty() && (body.front() == u'[' || body.front() == u']'))
                body = body.mid(1);
            while (!body.isEmpty() && (body.back() == u'[' || body.back() == u']'))
                body.chop(1);
            // Tokens at every single space (two spaces give an empty token): the identifier, the sizes with
            // the percentage, then name:value tokens of which DL and ETA are read.
            QStringView second;
            qsizetype index = 0;
            for (qsizetype from = 0; from <= body.size(); ++index) {
                qsizetype space = body.indexOf(u' ', from);
                if (space < 0)
                    space = body.size();
                const QStringView token = body.sliced(from, space - from);
                from = space + 1;
                if (index == 1) {
                    second = token;
                } else if (index >= 2) {
                    if (token.startsWith(u"ETA:"))
                        etaText = token.sliced(4).trimmed().toString();
                    else if (token.startsWith(u"DL:"))
                        speedText = token.sliced(3).trimmed().toString();
                }
            }
            progressText = second.toString();
        }
        const std::optional<int> percentage = firstPercentage(text);
        if (percentage) {
            progress = *percentage;
            UpdateUI(*percentage);
        }
        NotifyUpdate();
    } catch (...) {
    }
}
