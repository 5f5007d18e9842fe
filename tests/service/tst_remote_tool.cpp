// The remote-assistance tool: launcher start, installer download with its progress, signature check, silent
// install and launcher start, and every way a run can fail. The maker's server is the in-process stand-in,
// reached through http_proxy; Windows programs are handed to a runner script (the platform's stand-in for
// the Windows loader) that logs what it was asked to run.
#include "SignedInstallers.h"

#include "CatalogDocument.h"
#include "Form1.h"
#include "MessageBoxCapture.h"
#include "RemoteAssistanceTool.h"
#include "StandInServer.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString builtInUrl = QStringLiteral("http://builtin.example/windows/RazOrev_Full_v4.0.39.0_20260424_1453.exe");
const QString builtInName = QStringLiteral("RazOrev_Full_v4.0.39.0_20260424_1453.exe");

struct Started {
    qint64 ns = 0;      // when the program began, by its own clock reading
    QString program;    // "installer" or "launcher"
    QStringList arguments;
};

bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CatalogDocument catalogue(const QByteArray& xml)
{
    CatalogDocument document;
    if (!xml.isEmpty())
        document.setContent(xml);
    return document;
}

QByteArray catalogueWithInstaller(const QString& url)
{
    return "<DuvArov><Pack><Item Name=\"p\" Sort=\"A\" Size=\"1\"/></Pack><Cache><Item ID=\"RazOrev\" Url=\""
           + url.toUtf8() + "\"/></Cache></DuvArov>";
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
} // namespace

class RemoteToolTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SignedInstallers m_pki;
    StandInServer m_server;
    QByteArray m_program;  // unsigned
    QByteArray m_signed;   // signed by the trusted root
    QString m_desktop, m_programFiles, m_log, m_runner, m_launcherScript;
    QWidget* m_window = nullptr;
    QProgressBar* m_bar = nullptr;

    QString launcher() const { return m_programFiles + QStringLiteral("/RazOrev/RazOrevLauncher.exe"); }
    QString desktopFile() const { return m_desktop + QLatin1Char('/') + builtInName; }

    RemoteAssistanceTool::Settings settings() const
    {
        RemoteAssistanceTool::Settings s;
        s.installerUrl = builtInUrl;
        s.caBundle = m_pki.caBundle();
        s.pauseAfterInstaller = 50ms;
        return s;
    }

    void installLauncher(QFile::Permissions permissions = executable)
    {
        QDir().mkpath(m_programFiles + QStringLiteral("/RazOrev"));
        QVERIFY(writeFile(launcher(), readFile(m_launcherScript), permissions));
    }

    QList<Started> started() const
    {
        QList<Started> list;
        for (const QByteArray& line : readFile(m_log).split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Started s;
            s.ns = words.takeFirst().toLongLong();
            s.program = words.takeFirst();
            s.arguments = words;
            list << s;
        }
        return list;
    }

    // Waits until the run has ended (it deletes itself then).
    static bool ended(const QPointer<RemoteAssistanceTool>& run, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return run.isNull(); }, ms);
    }

    QStringList desktopEntries() const { return QDir(m_desktop).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QList<StandInServer::LoggedRequest> installerRequests() const
    {
        QList<StandInServer::LoggedRequest> list = m_server.requestLog();
        list.removeIf([](const StandInServer::LoggedRequest& r) { return r.method == "CONNECT"; });
        return list;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString home = m_dir.filePath(QStringLiteral("home"));
        m_desktop = home + QStringLiteral("/Desktop");
        m_programFiles = m_dir.filePath(QStringLiteral("Program Files"));
        m_log = m_dir.filePath(QStringLiteral("started.log"));
        QVERIFY(QDir().mkpath(m_desktop));
        QVERIFY(QDir().mkpath(m_programFiles));
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("ProgramFiles", m_programFiles.toUtf8());

        const QString pki = m_dir.filePath(QStringLiteral("pki"));
        QVERIFY(QDir().mkpath(pki));
        QString error;
        QVERIFY2(m_pki.create(pki, &error), qPrintable(error));
        m_program = SignedInstallers::unsignedProgram(100 * 1024);
        m_signed = m_pki.signedByTrusted(m_program);
        QVERIFY(!m_signed.isEmpty());

        // The launcher logs its start; the runner logs the program it was given with its arguments, installs the
        // launcher when asked to and exits with the code asked for.
        m_launcherScript = m_dir.filePath(QStringLiteral("launcher.sh"));
        QVERIFY(writeFile(m_launcherScript,
                          "#!/bin/sh\necho \"$(date +%s%N) launcher $*\" >> '" + m_log.toUtf8() + "'\n", executable));
        m_runner = m_dir.filePath(QStringLiteral("runner.sh"));
        QVERIFY(writeFile(m_runner,
                          "#!/bin/sh\necho \"$(date +%s%N) installer $*\" >> '" + m_log.toUtf8()
                              + "'\nif [ -n \"$TEST_INSTALLS_LAUNCHER\" ]; then mkdir -p \"$ProgramFiles/RazOrev\" && "
                                "cp '" + m_launcherScript.toUtf8() + "' \"$ProgramFiles/RazOrev/RazOrevLauncher.exe\"; fi\n"
                                "exit ${TEST_INSTALLER_EXIT:-0}\n",
                          executable));

        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QVERIFY(m_server.listen());
        qputenv("http_proxy", m_server.proxyUrl().toUtf8());
        qputenv("no_proxy", "");
    }

    void init()
    {
        QFile::remove(m_log);
        QFile::remove(launcher());
        for (const QString& name : desktopEntries())
            QFile::remove(m_desktop + QLatin1Char('/') + name);
        m_server.clearLog();
        m_server.setInstaller(m_signed);
        m_server.setInstallerContentLength(true);
        m_server.setRateLimit(0);
        qputenv("ZUVA_WINDOWS_PROGRAM_RUNNER", m_runner.toUtf8());
        qunsetenv("TEST_INSTALLS_LAUNCHER");
        qunsetenv("TEST_INSTALLER_EXIT");
        m_window = new QWidget;
        m_bar = new QProgressBar(m_window);
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_bar->hide();
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        m_bar = nullptr;
    }

    void installedLauncherIsStartedAtOnce()
    {
        installLauncher();
        MessageBoxCapture boxes;
        const QPointer<RemoteAssistanceTool> run =
            RemoteAssistanceTool::start(m_window, m_bar, catalogue(catalogueWithInstaller(builtInUrl)), settings());
        QVERIFY(run.isNull());
        QVERIFY(m_bar->isHidden());
        QTRY_COMPARE(started().size(), 1);
        QCOMPARE(started().first().program, QStringLiteral("launcher"));
        QCOMPARE(started().first().arguments, QStringList());
        QTest::qWait(100);
        QCOMPARE(started().size(), 1);
        QVERIFY(m_server.requestLog().isEmpty());
        QVERIFY(desktopEntries().isEmpty());
        QVERIFY(boxes.boxes().isEmpty());
    }

    void launcherThatCannotStartLeavesTheHandler()
    {
        // A launcher file that is not a program: the failure is the click's own and no run begins.
        installLauncher(QFile::ReadOwner | QFile::WriteOwner);
        MessageBoxCapture boxes;
        try {
            RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings());
            QFAIL("no exception");
        } catch (const ZuvaError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(launcher())), qPrintable(e.message()));
        }
        QVERIFY(m_bar->isHidden());
        QVERIFY(boxes.boxes().isEmpty());
        QTest::qWait(50);
        QVERIFY(m_server.requestLog().isEmpty());
    }

    void remoteToolButtonRunsTheTool()
    {
        // The window's own button, with its bar and the window as the owner of the box.
        if (Form1::dpiScale == 0.0f)
            Form1::dpiScale = 1.0f;
        Form1 window;
        window.InitializeControls();
        auto* button = window.findChild<QPushButton*>(QStringLiteral("remoteToolButton"));
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("remoteProgressBar"));
        QVERIFY(button && bar);

        installLauncher();
        button->click();
        QTRY_COMPARE(started().size(), 1);
        QCOMPARE(started().first().program, QStringLiteral("launcher"));
        QVERIFY(bar->isHidden());

        // Without the launcher: the built-in (https) address, refused by the stand-in proxy.
        QFile::remove(launcher());
        MessageBoxCapture boxes;
        bool barShownAtBox = false;
        boxes.onBox([&](const MessageBoxRouter::Request&) { barShownAtBox = bar->isVisibleTo(&window); });
        button->click();
        QTRY_COMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].owner, &window);
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("下载失败"));
        QVERIFY(barShownAtBox);
        QVERIFY(bar->isHidden());
    }

    void signedInstallerIsRunSilentlyAndTheLauncherFollowsThreeSecondsLater()
    {
        // Built-in settings apart from the trusted root: the real pause, the real built-in file name.
        RemoteAssistanceTool::Settings s;
        s.caBundle = m_pki.caBundle();
        QCOMPARE(s.pauseAfterInstaller, 3000ms);
        const QString destination = m_desktop + QLatin1Char('/')
                                    + RemoteAssistanceTool::installerFileName(QString::fromUtf8(zuva::config::remoteToolInstallerUrl));
        qputenv("TEST_INSTALLS_LAUNCHER", "1");

        QList<int> values;
        bool hiddenWhileSet = false;
        connect(m_bar, &QProgressBar::valueChanged, this, [&](int v) {
            values << v;
            hiddenWhileSet |= m_bar->isHidden();
        });
        m_bar->setValue(40);
        values.clear();
        hiddenWhileSet = false;
        MessageBoxCapture boxes;

        const QPointer<RemoteAssistanceTool> run = RemoteAssistanceTool::start(
            m_window, m_bar, catalogue(catalogueWithInstaller(QStringLiteral("http://download.razorev.example/RazOrev/RazOrev_Setup.exe"))), s);
        QVERIFY(!run.isNull());
        QVERIFY(m_bar->isVisibleTo(m_window));
        QCOMPARE(m_bar->value(), 40);  // the last run's value until the first block is written

        QTRY_COMPARE_WITH_TIMEOUT(started().size(), 1, 5000);
        QVERIFY(m_bar->isVisibleTo(m_window));  // still covering the button while the installer runs and during the pause
        QVERIFY(ended(run, 8000));
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(m_bar->isHidden());

        QTRY_COMPARE(started().size(), 2);
        const QList<Started> programs = started();
        QCOMPARE(programs.size(), 2);
        QCOMPARE(programs[0].program, QStringLiteral("installer"));
        QCOMPARE(programs[0].arguments, QStringList({destination, QStringLiteral("/SILENT")}));
        QCOMPARE(programs[1].program, QStringLiteral("launcher"));
        QCOMPARE(programs[1].arguments, QStringList());
        const qint64 gapMs = (programs[1].ns - programs[0].ns) / 1000000;
        QVERIFY2(gapMs >= 3000 && gapMs < 4500, qPrintable(QString::number(gapMs)));

        // Fetched from the catalogue's address, saved under the built-in name, and left on the desktop.
        const QList<StandInServer::LoggedRequest> requests = installerRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[0].host, QByteArray("download.razorev.example"));
        QCOMPARE(requests[0].path, QByteArray("/RazOrev/RazOrev_Setup.exe"));
        QCOMPARE(desktopEntries(), QStringList{QFileInfo(destination).fileName()});
        QCOMPARE(readFile(destination), m_signed);

        // Progress: set after blocks, never backwards, ending at 100, and only while the bar was shown.
        QVERIFY2(values.size() >= 5, qPrintable(QString::number(values.size())));
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(values.last(), 100);
        QVERIFY(!hiddenWhileSet);
        QCOMPARE(m_bar->value(), 100);
    }

    void installerAddress_data()
    {
        QTest::addColumn<QByteArray>("catalogueXml");  // empty: not loaded
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("path");

        QTest::newRow("catalogue not loaded") << QByteArray() << QByteArray("builtin.example")
                                              << QByteArray("/windows/") + builtInName.toUtf8();
        QTest::newRow("catalogue without the tool")
            << QByteArray("<DuvArov><Cache><Item ID=\"Other\" Url=\"http://other.example/RazOrev_X.exe\"/>"
                          "<Item ID=\"razorev\" Url=\"http://other.example/RazOrev_Y.exe\"/></Cache></DuvArov>")
            << QByteArray("builtin.example") << QByteArray("/windows/") + builtInName.toUtf8();
        QTest::newRow("catalogue address with another file name")
            << catalogueWithInstaller(QStringLiteral("http://cat.example/dl/RazOrev_Other_2.exe"))
            << QByteArray("cat.example") << QByteArray("/dl/RazOrev_Other_2.exe");
        QTest::newRow("catalogue address naming another folder")
            << catalogueWithInstaller(QStringLiteral("http://cat.example/RazOrev_Setup.exe?to=..%2F..%2Fevil.exe"))
            << QByteArray("cat.example") << QByteArray("/RazOrev_Setup.exe");
    }
    void installerAddress()
    {
        QFETCH(QByteArray, catalogueXml);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, path);
        qputenv("TEST_INSTALLS_LAUNCHER", "1");
        MessageBoxCapture boxes;
        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, catalogue(catalogueXml), settings())));
        QCOMPARE(boxes.boxes().size(), 0);
        QTRY_COMPARE(started().size(), 2);

        const QList<StandInServer::LoggedRequest> requests = installerRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].host, host);
        QCOMPARE(requests[0].path, path);
        // Whatever the address, the file lands on the desktop under the built-in name and nowhere else.
        QCOMPARE(desktopEntries(), QStringList{builtInName});
        QCOMPARE(readFile(desktopFile()), m_signed);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*evil*")}, QDir::Files).size(), 0);
        QCOMPARE(started().size(), 2);
        QCOMPARE(started()[0].arguments, QStringList({QDir::toNativeSeparators(desktopFile()), QStringLiteral("/SILENT")}));
    }

    void builtInAddressIsTheConfiguredOne()
    {
        // The configured address is https: through the proxy it becomes a tunnel request for its host, which
        // the stand-in refuses, and the run ends in the error box without a desktop file.
        MessageBoxCapture boxes;
        RemoteAssistanceTool::Settings s;
        s.caBundle = m_pki.caBundle();
        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), s)));
        const QUrl configured(QString::fromUtf8(zuva::config::remoteToolInstallerUrl));
        const QList<StandInServer::LoggedRequest> log = m_server.requestLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("CONNECT"));
        QVERIFY2(log[0].target.startsWith(configured.host().toUtf8() + ':'), log[0].target.constData());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("下载失败"));
        QVERIFY(desktopEntries().isEmpty());
        QVERIFY(m_bar->isHidden());
    }

    void untrustedInstallerIsNeverRun_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QByteArray tampered = m_signed;
        tampered[0x200 + 5000] = static_cast<char>(tampered[0x200 + 5000] ^ 1);
        QByteArray appended = m_signed + "MZ extra code";
        QTest::newRow("unsigned") << m_program;
        QTest::newRow("tampered after signing") << tampered;
        QTest::newRow("bytes appended after signing") << appended;
        QTest::newRow("signed by an untrusted root") << m_pki.signedByForeign(m_program);
        QTest::newRow("not a program") << QByteArray("#!/bin/sh\necho not an installer\n");
        QTest::newRow("empty") << QByteArray();
    }
    void untrustedInstallerIsNeverRun()
    {
        QFETCH(QByteArray, installer);
        m_server.setInstaller(installer);
        installLauncher();
        QFile::remove(launcher());  // the launcher exists only from the installer on
        qputenv("TEST_INSTALLS_LAUNCHER", "1");
        MessageBoxCapture boxes;
        bool barShownAtBox = false;
        boxes.onBox([&](const MessageBoxRouter::Request&) { barShownAtBox = m_bar->isVisibleTo(m_window); });

        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings())));
        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        QCOMPARE(box.caption, QStringLiteral("下载失败"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.owner, m_window);
        QVERIFY2(box.text.contains(QStringLiteral("数字签名无效")), qPrintable(box.text));
        QVERIFY(barShownAtBox);
        QVERIFY(m_bar->isHidden());
        // Neither the installer nor the launcher ran, and the rejected file is not left on the desktop.
        QTest::qWait(100);
        QVERIFY(started().isEmpty());
        QVERIFY(!QFile::exists(launcher()));
        QVERIFY(desktopEntries().isEmpty());
        QCOMPARE(installerRequests().size(), 1);
    }

    void withoutTheCheckerNothingIsTrusted()
    {
        // The signature checker cannot be found: the check fails closed.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_dir.filePath(QStringLiteral("no-such-folder")).toUtf8());
        MessageBoxCapture boxes;
        const bool done = ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings()));
        qputenv("PATH", path);
        QVERIFY(done);
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY2(boxes.boxes()[0].text.contains(QStringLiteral("数字签名无效")), qPrintable(boxes.boxes()[0].text));
        QTest::qWait(100);
        QVERIFY(started().isEmpty());
        QVERIFY(desktopEntries().isEmpty());
    }

    void failedRequest_data()
    {
        QTest::addColumn<QByteArray>("catalogueXml");
        QTest::addColumn<QString>("installerUrl");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("text");

        QTest::newRow("status 404") << catalogueWithInstaller(QStringLiteral("http://cat.example/missing/other.exe"))
                                    << builtInUrl << 1 << QStringLiteral("Not Found");
        QTest::newRow("empty catalogue address") << catalogueWithInstaller(QString()) << builtInUrl << 0 << QString();
        QTest::newRow("not an HTTP address") << catalogueWithInstaller(QStringLiteral("file:///etc/hostname"))
                                             << builtInUrl << 0 << QStringLiteral("file:///etc/hostname");
        QTest::newRow("built-in address without a file name")
            << catalogueWithInstaller(QStringLiteral("http://cat.example/RazOrev_Setup.exe"))
            << QStringLiteral("http://builtin.example/windows/") << 1 << QStringLiteral("http://builtin.example/windows/");
        QTest::newRow("built-in file name that leaves the desktop")
            << catalogueWithInstaller(QStringLiteral("http://cat.example/RazOrev_Setup.exe"))
            << QStringLiteral("http://builtin.example/windows/..") << 1 << QString();
    }
    void failedRequest()
    {
        QFETCH(QByteArray, catalogueXml);
        QFETCH(QString, installerUrl);
        QFETCH(int, requests);
        QFETCH(QString, text);
        // A desktop file of the same name from before is left as it was.
        const QByteArray before = "an earlier download";
        QVERIFY(writeFile(desktopFile(), before));
        const QStringList entriesBefore = desktopEntries();
        RemoteAssistanceTool::Settings s = settings();
        s.installerUrl = installerUrl;
        MessageBoxCapture boxes;

        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, catalogue(catalogueXml), s)));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("下载失败"));
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
        QVERIFY(!boxes.boxes()[0].text.isEmpty());
        QVERIFY2(boxes.boxes()[0].text.contains(text), qPrintable(boxes.boxes()[0].text));
        QCOMPARE(installerRequests().size(), requests);
        QCOMPARE(desktopEntries(), entriesBefore);
        QCOMPARE(readFile(desktopFile()), before);
        QVERIFY(QDir(m_desktop).entryList({QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(m_bar->isHidden());
        QVERIFY(started().isEmpty());
    }

    void bodyWithoutLengthLeavesTheBarAlone()
    {
        m_server.setInstallerContentLength(false);
        qputenv("TEST_INSTALLS_LAUNCHER", "1");
        m_bar->setValue(40);
        int changes = 0;
        connect(m_bar, &QProgressBar::valueChanged, this, [&] { ++changes; });
        MessageBoxCapture boxes;
        const QPointer<RemoteAssistanceTool> run = RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings());
        QVERIFY(m_bar->isVisibleTo(m_window));
        QVERIFY(ended(run));
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.boxes().value(0).text));
        QCOMPARE(changes, 0);
        QCOMPARE(m_bar->value(), 40);
        QVERIFY(m_bar->isHidden());
        QCOMPARE(readFile(desktopFile()), m_signed);
        QTRY_COMPARE(started().size(), 2);
    }

    void bodyThatEndsEarlyFails()
    {
        StandInServer server;
        QVERIFY(server.listen());
        server.setInstaller(m_signed);
        server.setRateLimit(40 * 1024);
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        connect(m_bar, &QProgressBar::valueChanged, &server, [&](int value) {
            if (value > 0)
                server.close();
        });
        MessageBoxCapture boxes;
        const bool done = ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings()));
        qputenv("http_proxy", m_server.proxyUrl().toUtf8());
        QVERIFY(done);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("下载失败"));
        QVERIFY(m_bar->value() > 0 && m_bar->value() < 100);
        QVERIFY(m_bar->isHidden());
        QVERIFY(started().isEmpty());
        QVERIFY(desktopEntries().isEmpty());  // the partial, unchecked file does not stay
    }

    void installerEndsWithoutALauncher_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::newRow("cancelled") << QByteArray("1");
        QTest::newRow("succeeded but installed nothing") << QByteArray("0");
    }
    void installerEndsWithoutALauncher()
    {
        QFETCH(QByteArray, exitCode);
        qputenv("TEST_INSTALLER_EXIT", exitCode);
        MessageBoxCapture boxes;
        bool barShownAtBox = true;
        boxes.onBox([&](const MessageBoxRouter::Request&) { barShownAtBox = m_bar->isVisibleTo(m_window); });
        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings())));
        QCOMPARE(started().size(), 1);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("下载失败"));
        QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(launcher())), qPrintable(boxes.boxes()[0].text));
        QVERIFY(!barShownAtBox);  // hidden after the pause, before the launcher start is tried
        QCOMPARE(readFile(desktopFile()), m_signed);  // a checked installer stays
    }

    void installerThatCannotStart()
    {
        // Without a Windows loader the program file cannot be run here.
        qunsetenv("ZUVA_WINDOWS_PROGRAM_RUNNER");
        MessageBoxCapture boxes;
        QVERIFY(ended(RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings())));
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(desktopFile())), qPrintable(boxes.boxes()[0].text));
        QVERIFY(m_bar->isHidden());
        QVERIFY(started().isEmpty());
        QCOMPARE(readFile(desktopFile()), m_signed);
    }

    void secondRunCannotRewriteTheFileOfTheFirst()
    {
        m_server.setRateLimit(200 * 1024);
        qputenv("TEST_INSTALLS_LAUNCHER", "1");
        MessageBoxCapture boxes;
        const QPointer<RemoteAssistanceTool> first = RemoteAssistanceTool::start(m_window, m_bar, CatalogDocument(), settings());
        QTRY_VERIFY(m_bar->value() > 0);
        QProgressBar secondBar(m_window);
        const QPointer<RemoteAssistanceTool> second =
            RemoteAssistanceTool::start(m_window, &secondBar, CatalogDocument(), settings());
        QVERIFY(ended(second));
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(desktopFile())), qPrintable(boxes.boxes()[0].text));
        QVERIFY(!first.isNull());
        QVERIFY(ended(first));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(readFile(desktopFile()), m_signed);
        QTRY_COMPARE(started().size(), 2);
        QCOMPARE(started()[0].program, QStringLiteral("installer"));
    }
};

QTEST_MAIN(RemoteToolTest)
#include "tst_remote_tool.moc"
