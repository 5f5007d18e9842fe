#include "RemoteAssistanceTool.h"

#include "CatalogDocument.h"
#include "ExceptionText.h"
#include "MessageBoxRouter.h"
#include "PlatformPaths.h"
#include "ProgramStarter.h"
#include "ZuvaError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {
// Desktop files that a run of this process is writing, checking or running. On Windows the file is opened
// without sharing and a running program's file cannot be rewritten, so a second run fails when it tries to
// create the file; this set gives the same guarantee here: nobody of ours rewrites an installer between its
// signature check and its start.
QSet<QString>& claimedDestinations()
{
    static QSet<QString> claimed;
    return claimed;
}

// A plain file name that stays in the desktop folder on every platform.
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}
} // namespace

QString RemoteAssistanceTool::installerArgument()
{
    return QStringLiteral("/SILENT");
}

QString RemoteAssistanceTool::launcherPath()
{
    return QDir::toNativeSeparators(
        QDir(PlatformPaths::programFilesFolder()).filePath(QStringLiteral("RazOrev/RazOrevLauncher.exe")));
}

QString RemoteAssistanceTool::installerFileName(const QString& address)
{
    return address.mid(address.lastIndexOf(u'/') + 1);
}

QPointer<RemoteAssistanceTool> RemoteAssistanceTool::start(QWidget* mainWindow, QProgressBar* remoteProgressBar,
                                                           const CatalogDocument& catalogue, const Settings& settings)
{
    // 1. An installed launcher is simply started.
    const QString launcher = launcherPath();
    if (QFileInfo(launcher).isFile()) {
        QString error;
        if (!ProgramStarter::startDetached(launcher, {}, &error))
            throw ZuvaError(QStringLiteral("无法启动“%1”：%2").arg(launcher, error));
        return nullptr;
    }

    auto* run = new RemoteAssistanceTool(mainWindow, remoteProgressBar, settings);
    // 2. The bar covers the button until the run ends; it keeps the value of the last run until the first block.
    if (remoteProgressBar)
        remoteProgressBar->setVisible(true);
    // 3. The desktop file is named after the built-in address only: the catalogue never chooses where it lands.
    run->m_destination = QDir::toNativeSeparators(
        QDir(PlatformPaths::desktopFolder()).filePath(installerFileName(settings.installerUrl)));
    // 4. The catalogue's address, when the loaded catalogue has one (even an empty one), else the built-in one.
    run->m_address = catalogue.catalogueInstallerUrl().value_or(settings.installerUrl);
    // 5. From here on every failure ends in the error box.
    QPointer<RemoteAssistanceTool> handle(run);
    run->guarded([run] { run->download(); });
    return handle;
}

QPointer<RemoteAssistanceTool> RemoteAssistanceTool::start(QWidget* mainWindow, QProgressBar* remoteProgressBar,
                                                           const CatalogDocument& catalogue)
{
    return start(mainWindow, remoteProgressBar, catalogue, Settings());
}

RemoteAssistanceTool::RemoteAssistanceTool(QWidget* mainWindow, QProgressBar* remoteProgressBar, const Settings& settings)
    : m_window(mainWindow), m_bar(remoteProgressBar), m_settings(settings)
{
}

RemoteAssistanceTool::~RemoteAssistanceTool()
{
    releaseTransfer();
    if (m_holdsDestination)
        claimedDestinations().remove(m_destination);
}

template <typename Step> void RemoteAssistanceTool::guarded(Step&& step)
{
    if (m_ended)
        return;
    try {
        step();
    } catch (const std::exception& e) {
        fail(ExceptionText::messageOf(e));
    } catch (...) {
        fail(QStringLiteral("未知错误。"));
    }
}

void RemoteAssistanceTool::download()
{
    const QUrl url(m_address);
    if (url.scheme() != u"http" && url.scheme() != u"https")
        throw ZuvaError(QStringLiteral("安装程序的地址“%1”不是 http 或 https 地址。").arg(m_address));

    m_http = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // The file must hold exactly the bytes that were signed; without this Qt asks for a compressed transfer and
    // unpacks it, and the Content-Length would no longer count the bytes written.
    request.setRawHeader("Accept-Encoding", "identity");
    m_response = m_http->get(request);
    // Streamed in blocks: never more than a few blocks wait in memory.
    m_response->setReadBufferSize(blockSize * 8);
    connect(m_response, &QNetworkReply::readyRead, this, [this] { guarded([this] { readBody(); }); });
    connect(m_response, &QNetworkReply::finished, this, [this] { guarded([this] { bodyEnded(); }); });
}

bool RemoteAssistanceTool::checkResponseHead()
{
    if (m_headChecked)
        return true;
    // 6. A success status, before the desktop file is touched.
    const QVariant status = m_response->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ZuvaError(m_response->errorString());
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        if (m_response->error() != QNetworkReply::NoError)
            throw ZuvaError(m_response->errorString());
        throw ZuvaError(QStringLiteral("服务器的回应不是成功状态：%1 %2")
                            .arg(code)
                            .arg(m_response->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    }
    m_headChecked = true;

    // 7.
    const QVariant length = m_response->header(QNetworkRequest::ContentLengthHeader);
    m_total = length.isValid() ? length.toLongLong() : 0;

    // 9. The desktop file, replaced when it exists.
    if (!isPlainFileName(installerFileName(m_settings.installerUrl)))
        throw ZuvaError(QStringLiteral("内置的安装程序地址“%1”不以可用的文件名结尾。").arg(m_settings.installerUrl));
    if (claimedDestinations().contains(m_destination))
        throw ZuvaError(QStringLiteral("文件“%1”正由另一个下载或安装使用。").arg(m_destination));
    claimedDestinations().insert(m_destination);
    m_holdsDestination = true;
    m_file = new QFile(m_destination, this);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw ZuvaError(QStringLiteral("无法创建文件“%1”：%2").arg(m_destination, m_file->errorString()));
    m_destinationUnverified = true;

    // 10.
    m_buffer.resize(blockSize);
    m_done = 0;
    return true;
}

void RemoteAssistanceTool::readBody()
{
    checkResponseHead();
    // 11. One block at a time: read, write it whole, count it, show it.
    for (;;) {
        m_blockLength = static_cast<qint32>(m_response->read(m_buffer.data(), blockSize));
        if (m_blockLength < 0 && !m_response->isFinished())
            throw ZuvaError(m_response->errorString());
        if (m_blockLength <= 0)
            return;  // the rest has not arrived yet, or the body has ended
        if (m_file->write(m_buffer.constData(), m_blockLength) != m_blockLength)
            throw ZuvaError(QStringLiteral("写入文件“%1”失败：%2").arg(m_destination, m_file->errorString()));
        m_done += m_blockLength;
        if (m_total > 0 && m_bar)
            m_bar->setValue(static_cast<int>(m_done * 100 / m_total));
    }
}

void RemoteAssistanceTool::bodyEnded()
{
    if (m_response->error() != QNetworkReply::NoError) {
        checkResponseHead();  // a failure status is reported as such
        throw ZuvaError(m_response->errorString());
    }
    readBody();
    if (m_total > 0 && m_done != m_total)
        throw ZuvaError(QStringLiteral("安装程序没有下载完整：收到 %1 字节，应为 %2 字节。").arg(m_done).arg(m_total));

    // 12.
    releaseTransfer();
    verifyInstaller();
}

void RemoteAssistanceTool::verifyInstaller()
{
    // 13. Nothing that fails this check is ever started.
    m_verifier = new AuthenticodeVerifier(m_settings.caBundle, this);
    connect(m_verifier, &AuthenticodeVerifier::finished, this, [this](bool trusted, const QString& detail) {
        guarded([&] {
            if (!trusted)
                throw ZuvaError(QStringLiteral("安装程序“%1”的数字签名无效，没有运行它。\n%2").arg(m_destination, detail));
            m_destinationUnverified = false;
            runInstaller();
        });
    });
    m_verifier->verify(m_destination);
}

void RemoteAssistanceTool::runInstaller()
{
    // 14., 15. The exit code is not looked at.
    m_installer = ProgramStarter::start(m_destination, {installerArgument()}, this);
    connect(m_installer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        guarded([this] {
            throw ZuvaError(QStringLiteral("无法运行安装程序“%1”：%2").arg(m_destination, m_installer->errorString()));
        });
    });
    connect(m_installer, &QProcess::finished, this, [this] {
        claimedDestinations().remove(m_destination);
        m_holdsDestination = false;
        // 16.
        // A precise timer: a coarse one, Qt's default for long intervals, may fire a little early.
        QTimer::singleShot(m_settings.pauseAfterInstaller, Qt::PreciseTimer, this,
                           [this] { guarded([this] { afterPause(); }); });
    });
}

void RemoteAssistanceTool::afterPause()
{
    // 17.
    if (m_bar)
        m_bar->setVisible(false);
    // 18. Whatever the installer did.
    const QString launcher = launcherPath();
    QString error;
    if (!ProgramStarter::startDetached(launcher, {}, &error))
        throw ZuvaError(QStringLiteral("无法启动“%1”：%2").arg(launcher, error));
    // 19. The installer stays on the desktop.
    end();
}

void RemoteAssistanceTool::releaseTransfer()
{
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
    if (m_response) {
        m_response->disconnect(this);
        m_response->deleteLater();
        m_response = nullptr;
    }
    if (m_http) {
        m_http->deleteLater();
        m_http = nullptr;
    }
}

void RemoteAssistanceTool::fail(const QString& message)
{
    if (m_ended)
        return;
    m_ended = true;
    releaseTransfer();
    // An installer that has not passed the signature check does not stay on the desktop under the vendor's
    // name, where the user might start it by hand.
    if (m_destinationUnverified) {
        QFile::remove(m_destination);
        m_destinationUnverified = false;
    }
    if (m_holdsDestination) {
        claimedDestinations().remove(m_destination);
        m_holdsDestination = false;
    }
    MessageBoxRouter::show(m_window, message, QStringLiteral("下载失败"), QMessageBox::Ok, QMessageBox::Critical);
    if (m_bar)
        m_bar->setVisible(false);
    deleteLater();
}

void RemoteAssistanceTool::end()
{
    m_ended = true;
    if (m_holdsDestination) {
        claimedDestinations().remove(m_destination);
        m_holdsDestination = false;
    }
    deleteLater();
}
