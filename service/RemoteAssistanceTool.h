#pragma once
#include "AuthenticodeVerifier.h"
#include "ZuvaConfig.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class CatalogDocument;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QProgressBar;
class QWidget;

// The remote-assistance tool RazOrev, as the "安装远程软件" button brings it in: its launcher is started when it
// is installed; otherwise its installer is downloaded to the desktop with the progress on the button's bar,
// its signature is checked, it is run silently, and three seconds after it has ended the launcher is started.
//
// One object is one run (one click). It lives on the UI thread, owns itself and is gone when the run has
// ended; nothing is kept from one run to the next. Every wait hands the UI thread back to the event loop.
class RemoteAssistanceTool : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // The built-in installer address; the desktop file is always named after it.
        QString installerUrl = QString::fromUtf8(zuva::config::remoteToolInstallerUrl);
        // Trusted roots for the installer's signature.
        QString caBundle = AuthenticodeVerifier::systemCaBundle();
        // Pause between the installer's exit and the launcher's start.
        std::chrono::milliseconds pauseAfterInstaller{3000};
    };

    static constexpr qint64 blockSize = 8192;
    static QString installerArgument();      // "/SILENT"
    static QString launcherPath();           // <Program Files>\RazOrev\RazOrevLauncher.exe
    // The text after the last slash of an address.
    static QString installerFileName(const QString& address);

    // Runs the tool for one click, reading the installer address from `catalogue` when it has one. Returns
    // as soon as the run first waits: null when the installed launcher was started at once (nothing else
    // happens then), else the run, which deletes itself when it has ended. Throws ZuvaError when the
    // installed launcher cannot be started; every later failure is shown in the "下载失败" box instead.
    static QPointer<RemoteAssistanceTool> start(QWidget* mainWindow, QProgressBar* remoteProgressBar,
                                                const CatalogDocument& catalogue, const Settings& settings);
    // The same with the built-in settings.
    static QPointer<RemoteAssistanceTool> start(QWidget* mainWindow, QProgressBar* remoteProgressBar,
                                                const CatalogDocument& catalogue);

    ~RemoteAssistanceTool() override;

private:
    RemoteAssistanceTool(QWidget* mainWindow, QProgressBar* remoteProgressBar, const Settings& settings);

    void download();
    bool checkResponseHead();
    void readBody();
    void bodyEnded();
    void verifyInstaller();
    void runInstaller();
    void afterPause();
    void releaseTransfer();
    void fail(const QString& message);
    void end();
    // Runs one step of the run; whatever it throws ends the run through fail().
    template <typename Step> void guarded(Step&& step);

    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_bar;
    Settings m_settings;

    QString m_destination;
    QString m_address;
    QNetworkAccessManager* m_http = nullptr;
    QNetworkReply* m_response = nullptr;
    QFile* m_file = nullptr;
    AuthenticodeVerifier* m_verifier = nullptr;
    QProcess* m_installer = nullptr;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint32 m_blockLength = 0;
    QByteArray m_buffer;
    bool m_headChecked = false;
    // The desktop file is this run's (see the .cpp): written by it and not yet found trustworthy.
    bool m_holdsDestination = false;
    bool m_destinationUnverified = false;
    bool m_ended = false;
};
