// The client installed with `cmake --install` into a prefix of its own and run by an ordinary user: the
// layout of the install, the installed client starting from its bin/ link, and the task list kept across
// restarts where the program folder is not the user's. Run as root (as CI does), the prefix is root's and
// the client runs as the unprivileged user nobody; run as an ordinary user, the prefix is that user's and
// its program folder is made read-only. The user's actions are played by installed_client_driver, copied
// into the installed program folder: it runs the client's own start-up from there.
#include "StandInServer.h"
#include "TaskStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kPackage = QStringLiteral("安装测试 工具包 1.0");
constexpr qint64 kPackageSize = 96 * 1024;

struct Run {
    int exitCode = -1;
    QStringList lines;
    QByteArray errors;
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }
};
} // namespace

class InstalledClientTest : public QObject {
    Q_OBJECT

    // As root below /tmp, which every user can reach (TMPDIR may lie in root's own folder).
    QTemporaryDir m_root{::geteuid() == 0 ? QStringLiteral("/tmp/tst_installed_client-XXXXXX") : QString()};
    QString m_prefix;
    QString m_programFolder;
    StandInServer m_server;
    // The ordinary user who runs the client; -1: the one running this test.
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);

    bool asRoot() const { return m_uid != uid_t(-1); }

    // A fresh home folder of the user, which is also the folder the client runs in.
    QString makeHome(const QString& name)
    {
        const QString home = m_root.filePath(name);
        if (!QDir().mkpath(home))
            return {};
        if (asRoot() && ::chown(QFile::encodeName(home).constData(), m_uid, m_gid) != 0)
            return {};
        return home;
    }

    QString userTaskFile(const QString& home) const { return home + QStringLiteral("/.local/share/zuva/tasks.dat"); }

    // Writes the user's own list, owned by the user as if the client had written it.
    bool plantUserTaskFile(const QString& home, const TaskStorage::DownloadTaskInfo& record)
    {
        const QString path = userTaskFile(home);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        TaskStorage::SaveTasks({record}, path);
        for (QString p = path; asRoot() && p != home; p = QFileInfo(p).absolutePath())
            if (::chown(QFile::encodeName(p).constData(), m_uid, m_gid) != 0)
                return false;
        return true;
    }

    // Only where this test is not root does the program folder need its write permission changed: root's
    // folder is never the user's to write.
    bool setProgramFolderWritable(bool writable)
    {
        QFile::Permissions permissions = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                       | QFile::ReadOther | QFile::ExeOther;
        if (writable || asRoot())
            permissions |= QFile::WriteOwner;
        return QFile::setPermissions(m_programFolder, permissions);
    }

    // The client's environment: the user's home (its data folder below), no display, the stand-in server
    // as the proxy; started as the user.
    void prepareAsUser(QProcess& process, const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("http_proxy"), m_server.proxyUrl());
        env.insert(QStringLiteral("no_proxy"), QString());
        if (asRoot()) {
            // The sanitizer build reads its leak suppressions from the source tree, which the user may not
            // be allowed to read: a copy beside the prefix is. (Other builds ignore the setting.)
            const QString copy = m_root.filePath(QStringLiteral("lsan.supp"));
            if (!QFileInfo::exists(copy))
                QFile::copy(QStringLiteral(ZUVA_LSAN_SUPPRESSIONS_FILE), copy);
            env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=%1:print_suppressions=0").arg(copy));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        if (asRoot()) {
            const uid_t uid = m_uid;
            const gid_t gid = m_gid;
            process.setChildProcessModifier([uid, gid] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            });
        }
    }

    // Runs `program` as the user, in `home`, with the client pointed at the stand-in server.
    Run runAsUser(const QString& program, const QStringList& arguments, const QString& home)
    {
        QProcess process;
        prepareAsUser(process, home);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(program, arguments);
        Run run;
        // The stand-in server answers from this thread's event loop while the client runs.
        if (!process.waitForStarted(5000) || !finished.wait(25000)) {
            process.kill();
            process.waitForFinished(5000);
        } else {
            run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QChar(u'\n'), Qt::SkipEmptyParts);
        run.errors = process.readAllStandardError();
        return run;
    }

    Run runDriver(const QStringList& arguments, const QString& home)
    {
        return runAsUser(m_programFolder + QStringLiteral("/installed_client_driver"), arguments, home);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                          | QFile::ExeOther));
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            m_uid = nobody ? nobody->pw_uid : 65534;
            m_gid = nobody ? nobody->pw_gid : 65534;
        }

        m_prefix = m_root.filePath(QStringLiteral("prefix"));
        // The client's component is all there is to install; naming it keeps the manifest of the user's own
        // install (install_manifest.txt in the build folder) as it is.
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(ZUVA_BUILD_DIR),
                                                      QStringLiteral("--prefix"), m_prefix,
                                                      QStringLiteral("--component"), QStringLiteral("client")});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        m_programFolder = QFileInfo(QFileInfo(m_prefix + QStringLiteral("/bin/zuva")).canonicalFilePath()).absolutePath();
        QVERIFY(!m_programFolder.isEmpty());
        const QString driver = m_programFolder + QStringLiteral("/installed_client_driver");
        QVERIFY(QFile::copy(QStringLiteral(INSTALLED_CLIENT_DRIVER), driver));
        // Not the user's to write, as if another user had installed it.
        QVERIFY(setProgramFolderWritable(false));

        QVERIFY(m_server.listen());
        m_server.addPackage(kPackage, kPackageSize);
        m_server.setCatalogue(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov><Pack>"
                                             "<Item Sort=\"工具\" Name=\"%1\" Size=\"%2\"/></Pack></DuvArov>")
                                  .arg(kPackage)
                                  .arg(kPackageSize)
                                  .toUtf8());
    }

    void cleanupTestCase()
    {
        // Writable again, so that the folder can be removed.
        setProgramFolderWritable(true);
    }

    void installedLayout()
    {
        // bin/zuva leads to the program, beside which the downloader link points at the system's aria2c.
        const QFileInfo link(m_prefix + QStringLiteral("/bin/zuva"));
        QVERIFY(link.isSymLink());
        const QFileInfo program(m_programFolder + QStringLiteral("/zuva"));
        QCOMPARE(link.canonicalFilePath(), program.canonicalFilePath());
        QVERIFY(program.isFile() && program.isExecutable());
        const QFileInfo aria2(m_programFolder + QStringLiteral("/aria2/x64/aria2c"));
        QVERIFY(aria2.isSymLink());
        QCOMPARE(aria2.canonicalFilePath(), QFileInfo(QStringLiteral(ZUVA_ARIA2C)).canonicalFilePath());

        // The desktop entry starts the installed client by its path and names the installed icon.
        QFile entry(m_prefix + QStringLiteral("/share/applications/zuva.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QChar(u'\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
        for (const QString& expected : {QStringLiteral("Type=Application"), QStringLiteral("Name=Zuva资源库"),
                                        QStringLiteral("Exec=") + m_prefix + QStringLiteral("/bin/zuva"),
                                        QStringLiteral("Icon=zuva"), QStringLiteral("Terminal=false")})
            QVERIFY2(lines.contains(expected), qPrintable(expected));
        QFile icon(m_prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/zuva.png"));
        QFile source(QStringLiteral(ZUVA_APP_ICON));
        QVERIFY(icon.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        const QByteArray iconBytes = icon.readAll();
        QCOMPARE(iconBytes, source.readAll());
        QCOMPARE(QImage::fromData(iconBytes).size(), QSize(256, 256));
    }

    void installedClientRunsForAnOrdinaryUser()
    {
        // Started as the desktop entry starts it: it comes up and fetches the catalogue.
        const QString home = makeHome(QStringLiteral("home-start"));
        QVERIFY(!home.isEmpty());
        m_server.clearLog();
        QProcess client;
        prepareAsUser(client, home);
        client.start(m_prefix + QStringLiteral("/bin/zuva"), {});
        QVERIFY(client.waitForStarted(5000));
        const auto catalogueFetched = [this] {
            for (const auto& request : m_server.requestLog())
                if (request.method == "GET" && request.path.endsWith("/DuvArov.php") && request.status == 200)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(catalogueFetched() || client.state() == QProcess::NotRunning, 10000);
        const bool running = client.state() == QProcess::Running;
        client.kill();
        client.waitForFinished(5000);
        QVERIFY2(running, client.readAllStandardError().constData());
        QVERIFY(catalogueFetched());
    }

    void taskListSurvivesARestart()
    {
        const QString home = makeHome(QStringLiteral("home-a"));
        QVERIFY(!home.isEmpty());

        // Started, downloaded, looked at in the task panel, closed: no box, and the list is in the user's
        // data folder, not beside the program.
        const Run first = runDriver({QStringLiteral("download"), kPackage}, home);
        QVERIFY2(first.lines.contains(QStringLiteral("done")), first.errors.constData());
        QVERIFY2(first.linesStartingWith(QStringLiteral("box ")).isEmpty(), qPrintable(first.lines.join(u'\n')));
        QCOMPARE(first.linesStartingWith(QStringLiteral("error ")), QStringList());
        QCOMPARE(first.linesStartingWith(QStringLiteral("row ")), QStringList{kPackage + QStringLiteral("|100")});
        QCOMPARE(first.exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_programFolder + QStringLiteral("/tasks.dat")));
        if (asRoot())
            QCOMPARE(QFileInfo(userTaskFile(home)).ownerId(), m_uid);  // written by the user's client
        const QList<TaskStorage::DownloadTaskInfo> saved = TaskStorage::LoadTasks(userTaskFile(home));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].name, kPackage);
        QCOMPARE(saved[0].url, m_server.packageUrl(kPackage));
        QCOMPARE(saved[0].fileSize, kPackageSize);
        QCOMPARE(saved[0].progress, 100);
        QFile downloaded(home + QStringLiteral("/DuvArov/") + kPackage);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), StandInServer::packageBytes(kPackage, 0, kPackageSize));

        // Started again: the task is back in the panel.
        const Run second = runDriver({QStringLiteral("look")}, home);
        QVERIFY2(second.lines.contains(QStringLiteral("done")), second.errors.constData());
        QVERIFY2(second.linesStartingWith(QStringLiteral("box ")).isEmpty(), qPrintable(second.lines.join(u'\n')));
        QCOMPARE(second.linesStartingWith(QStringLiteral("row ")), QStringList{kPackage + QStringLiteral("|100")});
    }

    void listBesideTheProgramIsTakenOverOnce()
    {
        // A list left beside the program, from before the folder was the administrator's.
        TaskStorage::DownloadTaskInfo old;
        old.name = QStringLiteral("旧任务");
        old.url = m_server.packageUrl(old.name);
        old.fileSize = 2048;
        old.progress = 30;
        const QString beside = m_programFolder + QStringLiteral("/tasks.dat");
        QVERIFY(setProgramFolderWritable(true));
        TaskStorage::SaveTasks({old}, beside);
        QVERIFY(setProgramFolderWritable(false));

        // A user without a list of their own gets it, and keeps it in their data folder from then on.
        const QString fresh = makeHome(QStringLiteral("home-b"));
        QVERIFY(!fresh.isEmpty());
        const Run first = runDriver({QStringLiteral("look")}, fresh);
        QVERIFY2(first.lines.contains(QStringLiteral("done")), first.errors.constData());
        QVERIFY2(first.linesStartingWith(QStringLiteral("box ")).isEmpty(), qPrintable(first.lines.join(u'\n')));
        QCOMPARE(first.linesStartingWith(QStringLiteral("row ")), QStringList{QStringLiteral("旧任务|30")});
        const QList<TaskStorage::DownloadTaskInfo> taken = TaskStorage::LoadTasks(userTaskFile(fresh));
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken[0].name, old.name);

        // A user with a list of their own gets theirs only.
        const QString own = makeHome(QStringLiteral("home-c"));
        QVERIFY(!own.isEmpty());
        TaskStorage::DownloadTaskInfo mine;
        mine.name = QStringLiteral("我的任务");
        mine.url = m_server.packageUrl(mine.name);
        mine.fileSize = 4096;
        mine.progress = 60;
        QVERIFY(plantUserTaskFile(own, mine));
        const Run second = runDriver({QStringLiteral("look")}, own);
        QVERIFY2(second.lines.contains(QStringLiteral("done")), second.errors.constData());
        QCOMPARE(second.linesStartingWith(QStringLiteral("row ")), QStringList{QStringLiteral("我的任务|60")});
        QVERIFY(setProgramFolderWritable(true));
        QFile::remove(beside);
        QVERIFY(setProgramFolderWritable(false));
    }
};

QTEST_GUILESS_MAIN(InstalledClientTest)
#include "tst_installed_client.moc"
