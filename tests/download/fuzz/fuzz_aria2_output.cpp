// libFuzzer target for aria2c's console output: OutputLineSplitter and DownloaddoNot10::ParseOutputLine on
// arbitrary byte streams, and, for one input in 64, a whole run whose child prints the input.
//
// What must hold for every input:
// - the splitter cuts the same lines whatever the read boundaries (all at once, byte by byte, uneven
//   chunks), and they are the stream cut at CR, LF and CR LF, each line decoded as UTF-8 on its own;
// - blank, summary, error and redirect lines raise no event and give the bar nothing; an error line becomes
//   the user state as it came; readout and other lines raise exactly one event; a completion at most one;
// - the percentage of a readout or other line is its first run of the digits 0-9 followed by "%" when that
//   fits an int: progress takes it and the bar gets it clamped; otherwise progress stays and the bar gets
//   nothing; no value outside 0..100 ever reaches the bar;
// - texts come only from the line: a progress, ETA or speed text a line changes is a part of that line (at a
//   completion, the total of the earlier progress text, twice); other fields stay;
// - every event carries the task's fields at that moment; a run's final event (idle) comes once, last, and
//   nothing follows it; its user state is the one its exit code gives.
#include "DownloaddoNot10.h"
#include "OutputLineSplitter.h"
#include "PlatformPaths.h"
#include "RecordingSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

using Status = DownloaddoNot10::DownloadStatus;

QString g_work;    // a folder of this process: the child's output file and the download folder

[[noreturn]] void fail(const char* what, const QString& line)
{
    std::fprintf(stderr, "property failed: %s\nline: \"%s\"\n", what, line.toUtf8().toPercentEncoding(" []%:/()#").constData());
    std::abort();
}

void require(bool ok, const char* what, const QString& line = QString())
{
    if (!ok)
        fail(what, line);
}

// The reference cut: a line ends at CR, at LF or at CR LF; what follows the last end is a last line.
QStringList referenceLines(const QByteArray& bytes)
{
    QStringList lines;
    QByteArray current;
    bool open = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines << QString::fromUtf8(current);
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines << QString::fromUtf8(current);
    return lines;
}

QStringList split(const QByteArray& bytes, const QList<qsizetype>& cuts)
{
    OutputLineSplitter splitter;
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        lines << splitter.feed(bytes.mid(from, cut - from));
        from = cut;
    }
    lines << splitter.feed(bytes.mid(from));
    if (auto tail = splitter.finish())
        lines << *tail;
    return lines;
}

enum class Kind { Blank, Summary, Error, Completion, Redirect, Readout, Other };

Kind kindOf(const QString& line)
{
    if (std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }))
        return Kind::Blank;
    for (const char* marker : {"Download Progress", "===", "---", "FILE:"})
        if (line.contains(QLatin1String(marker)))
            return Kind::Summary;
    if (line.startsWith(QLatin1String("Exception")) || line.contains(QLatin1String("error occurred"))
        || line.contains(QLatin1String("Network problem")) || line.contains(QLatin1String("aria2 will resume")))
        return Kind::Error;
    if (line.contains(QLatin1String("Download complete:")) || line.contains(QLatin1String("has already complete")))
        return Kind::Completion;
    if (line.contains(QLatin1String("Redirecting to")))
        return Kind::Redirect;
    if (line.startsWith(u'[') && line.endsWith(u']'))
        return Kind::Readout;
    return Kind::Other;
}

// The first match of "([0-9]+)%", when its number fits an int. Whether there is a match at all is told apart
// from whether it fits.
struct Percentage {
    bool matched = false;
    std::optional<int> value;
};

Percentage percentageOf(const QString& line)
{
    static const QRegularExpression expression(QStringLiteral("([0-9]+)%"));
    const QRegularExpressionMatch match = expression.match(line);
    Percentage p;
    if (!match.hasMatch())
        return p;
    p.matched = true;
    qint64 value = 0;
    for (QChar c : match.capturedView(1)) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return p;
    }
    p.value = int(value);
    return p;
}

struct Fields {
    QString progressText, etaText, speedText, filePath, userState;
    int progress;
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const DownloaddoNot10& task)
{
    return {task.progressText, task.etaText, task.speedText, task.filePath, task.UserStateText(), task.progress};
}

bool snapshotMatches(const Status& s, const DownloaddoNot10& task)
{
    return s.progressText == task.progressText && s.etaText == task.etaText && s.speedText == task.speedText
        && s.filePath == task.filePath && s.userStateText == task.UserStateText() && s.progress == task.progress
        && s.isIdle == task.isIdle;
}

// One line handed to a task outside a run, checked against its kind's rules.
void checkLine(DownloaddoNot10& task, RecordingSink& bar, QList<std::shared_ptr<const Status>>& events,
               const QString& line)
{
    const Fields before = fieldsOf(task);
    const qsizetype eventsBefore = events.size();
    const qsizetype barBefore = bar.calls.size();
    task.ParseOutputLine(line);
    const Fields after = fieldsOf(task);
    const qsizetype raised = events.size() - eventsBefore;
    const QList<QString> barCalls = bar.calls.mid(barBefore);
    for (const QString& call : barCalls) {
        require(call.startsWith(QLatin1String("value:")), "only values reach the bar during a run", line);
        const int value = call.mid(6).toInt();
        require(value >= 0 && value <= 100, "the bar stays in 0..100", line);
    }
    if (raised > 0)
        require(snapshotMatches(*events.last(), task), "an event carries the task's fields", line);

    switch (kindOf(line)) {
    case Kind::Blank:
    case Kind::Summary:
    case Kind::Redirect:
        require(after == before && raised == 0 && barCalls.isEmpty(), "an ignored line changes nothing", line);
        return;
    case Kind::Error: {
        Fields expected = before;
        expected.userState = line;
        require(after == expected, "an error line becomes the user state, as it came", line);
        require(raised == 0 && barCalls.isEmpty(), "an error line raises nothing", line);
        return;
    }
    case Kind::Completion: {
        require(raised <= 1, "a completion raises at most one event", line);
        require(barCalls.size() <= 1 && (barCalls.isEmpty() || barCalls.first() == QLatin1String("value:100")),
                "a completion gives the bar 100 or nothing", line);
        require(after.progress == before.progress && after.etaText == before.etaText
                    && after.userState == before.userState,
                "a completion leaves progress, ETA and user state", line);
        if (raised == 1) {
            // total/total(100%), the total cut from the earlier progress text (it may hold a "/" itself).
            const QString body = after.progressText.chopped(std::min<qsizetype>(6, after.progressText.size()));
            const qsizetype half = body.size() / 2;
            const QString total = body.left(half);
            require(after.progressText.endsWith(QLatin1String("(100%)")) && body.size() % 2 == 1
                        && body[half] == u'/' && body.mid(half + 1) == total && before.progressText.contains(total),
                    "a completion's progress text is the earlier total twice", line);
            require(after.speedText.isEmpty(), "a completion empties the speed", line);
            require(QDir::isAbsolutePath(after.filePath), "a completion's path is a full path", line);
        } else {
            require(after.progressText == before.progressText && after.speedText == before.speedText,
                    "a completion without an event keeps the texts", line);
        }
        return;
    }
    case Kind::Readout:
    case Kind::Other: {
        require(raised == 1, "a readout or other line raises one event", line);
        require(after.userState == before.userState && after.filePath == before.filePath,
                "a readout or other line leaves user state and path", line);
        const Percentage p = percentageOf(line);
        const bool got = after.progress != before.progress || !barCalls.isEmpty();
        if (p.value) {
            const bool right = after.progress == *p.value && barCalls.size() == 1
                && barCalls.first() == QStringLiteral("value:%1").arg(std::clamp(*p.value, 0, 100));
            require(right, "the percentage is the first run of digits before a %, clamped on the bar", line);
        } else {
            require(!got, "without a percentage that fits, progress and bar stay", line);
        }
        if (kindOf(line) == Kind::Other) {
            require(after.progressText == before.progressText && after.etaText == before.etaText
                        && after.speedText == before.speedText,
                    "a line without brackets changes no text", line);
        } else {
            require(after.progressText.isEmpty() || (line.contains(after.progressText) && !after.progressText.contains(u' ')),
                    "the progress text is a token of the readout", line);
            require(after.etaText == before.etaText
                        || (line.contains(QLatin1String("ETA:")) && line.contains(after.etaText)),
                    "the ETA text is part of an ETA: token of the line", line);
            require(after.speedText == before.speedText
                        || (line.contains(QLatin1String("DL:")) && line.contains(after.speedText)),
                    "the speed text is part of a DL: token of the line", line);
        }
        return;
    }
    }
}

// A whole run: the child prints the bytes and ends with the given code, or is stopped at once.
void checkRun(const QByteArray& bytes, int code, bool stop)
{
    // Files, not the environment: setenv keeps every old value, which the leak check would see.
    for (const auto& [name, content] : {std::pair{"output", bytes}, std::pair{"code", QByteArray::number(code)}}) {
        QFile file(g_work + u'/' + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            std::abort();
    }

    DownloaddoNot10 task;
    QList<std::shared_ptr<const Status>> events;
    QEventLoop loop;
    task.add_OnStatusUpdated([&](std::shared_ptr<const Status> s) {
        require(!(!events.isEmpty() && events.last()->isIdle), "no event after a run's final one");
        require(snapshotMatches(*s, task), "an event carries the task's fields");
        events << s;
        if (s->isIdle)
            loop.quit();
    });
    task.Run(QStringLiteral("http://127.0.0.1:9/x.bin"), g_work + QStringLiteral("/DuvArov"), QString());
    if (stop)
        task.Stop();
    if (!task.isIdle) {
        // A timer of this run only: a pending single shot would outlive the input and look like a leak.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { fail("the run ends", QString()); });
        guard.start(20000);
        loop.exec();
    }
    // Whatever is still queued (the process object's deferred deletion, late notifications) raises nothing.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    require(!events.isEmpty() && events.last()->isIdle, "a run ends with an idle event");
    require(std::count_if(events.begin(), events.end(), [](const auto& s) { return s->isIdle; }) == 1,
            "a run has one final event");
    const Status& last = *events.last();
    if (task.exitCode == 0) {
        require(last.userStateText == QStringLiteral("下载完成") && last.progress == 100 && last.speedText.isEmpty(),
                "a run that ends with 0 is complete");
    } else if (task.exitCode == -1) {
        require(stop, "only a stop ends a run with -1");
        require(last.userStateText == last.progressText, "a stopped run shows its last progress text");
    } else {
        require(task.exitCode == code, "the run takes the child's exit code");
        const QString head = QStringLiteral("下载失败 错误码:") + QString::number(code);
        const QString rest = last.userStateText.mid(head.size());
        require(last.userStateText.startsWith(head), "a failed run shows its code", last.userStateText);
        const QStringList lines = referenceLines(bytes);
        require(rest.isEmpty()
                    || (rest.startsWith(QLatin1String("\r\n")) && kindOf(rest.mid(2)) == Kind::Error
                        && lines.contains(rest.mid(2))),
                "a failed run adds only an error line of its child", last.userStateText);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int count = 1;
    new QCoreApplication(count, *argv);
    Q_UNUSED(argc);
    g_work = QDir::tempPath() + QStringLiteral("/zuva-fuzz-aria2-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(g_work);
    qputenv("ZUVA_FUZZ_WORK", QFile::encodeName(g_work));
    // The child: prints the input and ends with the chosen code, where the task looks for aria2c.
    const QString script = PlatformPaths::downloaderPath();
    QDir().mkpath(QFileInfo(script).absolutePath());
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("#!/bin/sh\n/bin/cat \"$ZUVA_FUZZ_WORK/output\"\nexit \"$(/bin/cat \"$ZUVA_FUZZ_WORK/code\")\"\n") < 0)
        std::abort();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::atexit([] { QDir(g_work).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Read boundaries: none, after every byte, and uneven ones drawn from the input's size.
    const QStringList reference = referenceLines(bytes);
    QList<qsizetype> everyByte, uneven;
    for (qsizetype i = 1; i < bytes.size(); ++i)
        everyByte << i;
    quint32 state = quint32(size) * 2654435761u + 1;
    for (qsizetype at = 0;;) {
        state = state * 1664525u + 1013904223u;
        at += 1 + (state >> 24) % 97;
        if (at >= bytes.size())
            break;
        uneven << at;
    }
    require(split(bytes, {}) == reference, "the splitter cuts at CR, LF and CR LF");
    require(split(bytes, everyByte) == reference, "the lines do not depend on the reads (byte by byte)");
    require(split(bytes, uneven) == reference, "the lines do not depend on the reads (uneven chunks)");

    DownloaddoNot10 task;
    auto bar = std::make_shared<RecordingSink>();
    task.progressBar = bar;
    task.ResetState();
    QList<std::shared_ptr<const Status>> events;
    task.add_OnStatusUpdated([&](std::shared_ptr<const Status> s) { events << s; });
    for (const QString& line : reference)
        checkLine(task, *bar, events, line);
    const Fields before = fieldsOf(task);
    const qsizetype eventsBefore = events.size();
    task.ParseOutputLine(std::nullopt);
    require(fieldsOf(task) == before && events.size() == eventsBefore, "a stream's end notice changes nothing");
    task.progressBar.reset();

    // One input in 64 also goes through a real child (a few milliseconds each): pipes, both splitters, the
    // run's end.
    if (size % 64 == 0 && size > 0) {
        static const int codes[] = {0, 3, 1, 0};
        const int pick = int((size / 64) % 4);
        checkRun(bytes, codes[pick], pick == 3);
    }
    return 0;
}
