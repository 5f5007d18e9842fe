// Whole runs of the download task against a scripted stand-in for aria2c, written where the task looks for
// the downloader (this test has an output folder of its own, so the script disturbs no other test).
#include "DownloaddoNot10.h"
#include "PlatformPaths.h"
#include "RecordingSink.h"
#include "StatusRecorder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Status = DownloaddoNot10::DownloadStatus;

class DownloadRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void runEndsAtOnce_data();
    void runEndsAtOnce();
    void childArguments_data();
    void childArguments();
    void stdbufOutsideSearchPath();
    void successfulRun();
    void failedRun_data();
    void failedRun();
    void barAndProgress_data();
    void barAndProgress();
    void stop_data();
    void stop();
    void killedByAnotherProgram();
    void stopOnIdleTask();
    void twoTasksAtOnce();
    void noSubscriber();
    void nestedEventLoopInSubscriber();
    void destroyedTaskLeavesChildRunning();

private:
    void writeScript(const QByteArray& body);
    QStringList childArgs(int pid) const;
    QStringList childEnv(int pid) const;
    static bool waitIdle(const StatusRecorder& recorder, int timeoutMs = 10000);

    QTemporaryDir work_;
    QString savedCwd_;
    QString script_;
};

void DownloadRunTest::initTestCase()
{
    QVERIFY(work_.isValid());
    savedCwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_.path()));
    script_ = PlatformPaths::downloaderPath();
    QVERIFY(QDir().mkpath(QFileInfo(script_).absolutePath()));
}

void DownloadRunTest::init()
{
    QDir(work_.path() + "/DuvArov").removeRecursively();
}

void DownloadRunTest::cleanupTestCase()
{
    QDir::setCurrent(savedCwd_);
    QFile::remove(script_);
}

// The script records its arguments and a few environment values under its own pid, then runs body.
void DownloadRunTest::writeScript(const QByteArray& body)
{
    const QByteArray dir = QFile::encodeName(work_.path());
    const QByteArray text = "#!/bin/bash\n"
                            "printf '%s\\0' \"$@\" > '"
        + dir + "/args-'$$\n" + "printf '%s\\n' \"$LC_ALL\" \"$_STDBUF_O\" \"$_STDBUF_E\" > '" + dir + "/env-'$$\n" + body
        + "\n";
    const QString temporary = script_ + ".new";
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::remove(script_);
    QVERIFY(QFile::rename(temporary, script_));
}

QStringList DownloadRunTest::childArgs(int pid) const
{
    QFile file(work_.path() + QStringLiteral("/args-%1").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no child %1>").arg(pid)};
    QStringList args = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
    args.removeLast();
    return args;
}

QStringList DownloadRunTest::childEnv(int pid) const
{
    QFile file(work_.path() + QStringLiteral("/env-%1").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool DownloadRunTest::waitIdle(const StatusRecorder& recorder, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return recorder.idleCount() > 0; }, timeoutMs))
        return false;
    // Give a stray late event the chance to show up.
    QTest::qWait(50);
    return true;
}

void DownloadRunTest::runEndsAtOnce_data()
{
    QTest::addColumn<QString>("downloader"); // "missing", "script" or "not executable"
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("userState"); // empty: the platform's own message, whatever it says
    QTest::addColumn<bool>("folderCreated");

    QTest::newRow("downloader missing") << "missing" << "http://127.0.0.1:1/a.zip" << "DuvArov/x"
                                        << QStringLiteral("找不到 aria2c.exe") << false;
    QTest::newRow("address that aria2c would read as an option")
        << "script" << "--input-file=/etc/passwd" << "DuvArov/x" << QStringLiteral("下载地址无效") << false;
    QTest::newRow("folder cannot be created") << "script" << "http://127.0.0.1:1/a.zip" << "blocker/sub" << ""
                                              << false;
    // Not executable: started directly (not through stdbuf), so it fails to start as itself.
    QTest::newRow("downloader cannot be started") << "not executable" << "http://127.0.0.1:1/a.zip" << "DuvArov/x"
                                                  << "" << true;
}

void DownloadRunTest::runEndsAtOnce()
{
    QFETCH(QString, downloader);
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, userState);
    QFETCH(bool, folderCreated);

    QFile::remove("started");
    QFile blocker("blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray path = qgetenv("PATH");
    if (downloader == "missing") {
        QFile::remove(script_);
    } else {
        writeScript("echo started > started\nexit 0");
        if (downloader == "not executable") {
            QVERIFY(QFile::setPermissions(script_, QFile::ReadOwner | QFile::WriteOwner));
            qputenv("PATH", QFile::encodeName(work_.path()));
        }
    }

    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run(url, folder, "");
    qputenv("PATH", path);

    // All of it before Run returns.
    QCOMPARE(recorder.events.size(), 1);
    QVERIFY(recorder.onlyLastIdle());
    QVERIFY(task.isIdle);
    if (userState.isEmpty())
        QVERIFY2(!recorder.last().userStateText.isEmpty(), "no failure text");
    else
        QCOMPARE(recorder.last().userStateText, userState);
    QCOMPARE(recorder.last().progress, 0);
    QCOMPARE(recorder.last().speedText, QStringLiteral("0B"));
    QCOMPARE(task.exitCode, -1);
    QCOMPARE(QFileInfo(folder).isDir(), folderCreated);
    QTest::qWait(150);
    QVERIFY(!QFileInfo::exists("started"));
    QCOMPARE(recorder.events.size(), 1);
}

void DownloadRunTest::childArguments_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("childFolder"); // relative to the current directory unless absolute

    QTest::newRow("callers' folder") << "http://127.0.0.1:1/a.zip" << "DuvArov" << "" << "DuvArov";
    QTest::newRow("trailing separator, missing parents") << "http://127.0.0.1:1/a.zip" << "DuvArov/x/y/" << ""
                                                         << "DuvArov/x/y";
    QTest::newRow("dot segments") << "http://127.0.0.1:1/a.zip" << "./DuvArov/../DuvArov//z" << "" << "DuvArov/z";
    QTest::newRow("address with spaces and quotes, a name")
        << "http://127.0.0.1:1/a b\"c'$(id).zip" << "DuvArov" << "my file.zip" << "DuvArov";
}

void DownloadRunTest::childArguments()
{
    QFETCH(QString, url);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, childFolder);
    writeScript("exit 0");
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run(url, folder, name);
    QVERIFY(!task.isIdle);
    QVERIFY(task.processId > 0);
    QVERIFY(waitIdle(recorder));
    const QString expectedFolder = QDir::current().absoluteFilePath(childFolder);
    QVERIFY(QFileInfo(expectedFolder).isDir());
    QCOMPARE(childArgs(task.processId), task.BuildArguments(url, expectedFolder, name));
    // English messages from aria2c, and every line as soon as it is printed.
    QCOMPARE(childEnv(task.processId), (QStringList{"C", "L", "L"}));
}

void DownloadRunTest::stdbufOutsideSearchPath()
{
    // A search path without coreutils (a desktop session's reduced PATH): stdbuf is still taken from its
    // standard place, or aria2c's readouts would reach the task only when it exits.
    writeScript("exit 0");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(work_.path()));
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run("http://127.0.0.1:1/a.zip", "DuvArov", "");
    qputenv("PATH", path);
    QVERIFY(waitIdle(recorder));
    QCOMPARE(recorder.last().userStateText, QStringLiteral("下载完成"));
    QCOMPARE(childArgs(task.processId),
             task.BuildArguments("http://127.0.0.1:1/a.zip", QDir::current().absoluteFilePath("DuvArov"), ""));
    QCOMPARE(childEnv(task.processId), (QStringList{"C", "L", "L"}));
}

void DownloadRunTest::successfulRun()
{
    // Both streams, every kind of line end, a CR LF torn across two writes, a line in pieces.
    writeScript(R"(printf '\n[#a 0B/0B CN:1 DL:0B]\r'
printf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\r\n'
printf '[#a 2.0MiB/4.0MiB(50%%) CN:1 DL:2.0MiB ETA:1s]\r'
sleep 0.1
printf '\n[#a 3.0MiB/4.0MiB(7'
sleep 0.1
printf '5%%) CN:1 DL:3.0MiB ETA:1s]\n'
printf 'Status 80%% on stderr\r\n' >&2
sleep 0.1
printf '\n12/21 16:04:57 [\033[1;32mNOTICE\033[0m] Download complete: %s/DuvArov/f.bin\n' "$PWD"
printf '\nDownload Results:\n======+====\n(OK):download completed.')");
    DownloaddoNot10 task;
    auto sink = std::make_shared<RecordingSink>();
    task.progressBar = sink;
    StatusRecorder recorder(task);
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QVERIFY(waitIdle(recorder));
    QVERIFY(recorder.onlyLastIdle());

    // 0B/0B, three readouts, the stderr line, the completion, "Download Results:", the unterminated
    // "(OK)" tail and the final event. The streams keep no order between each other, so only the readouts'
    // order is checked.
    QCOMPARE(recorder.events.size(), 9);
    QStringList readouts;
    bool stderrSeen = false;
    for (const auto& e : recorder.events) {
        if (!readouts.contains(e->progressText))
            readouts << e->progressText;
        stderrSeen = stderrSeen || e->progress == 80;
    }
    QCOMPARE(readouts, (QStringList{"0B/0B", "1.0MiB/4.0MiB(25%)", "2.0MiB/4.0MiB(50%)", "3.0MiB/4.0MiB(75%)",
                                    "4.0MiB/4.0MiB(100%)"}));
    QVERIFY(stderrSeen);

    const Status& last = recorder.last();
    QCOMPARE(last.userStateText, QStringLiteral("下载完成"));
    QCOMPARE(last.progress, 100);
    QCOMPARE(last.speedText, QString());
    QCOMPARE(last.progressText, QStringLiteral("4.0MiB/4.0MiB(100%)"));
    QCOMPARE(last.etaText, QStringLiteral("1s"));
    QCOMPARE(last.filePath, QDir::current().absoluteFilePath("DuvArov/f.bin"));
    QCOMPARE(task.exitCode, 0);
    QVERIFY(task.isIdle);
    QCOMPARE(sink->calls.first(), QStringLiteral("max:100"));
    QCOMPARE(sink->values().last(), 100);
}

void DownloadRunTest::failedRun_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("userState");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("exit 3 after an error line")
        << QByteArray("printf 'Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://h/x\\n'\n"
                      "printf '(OK):download completed.\\n'\nexit 3")
        << QStringLiteral("下载失败 错误码:3\r\nException: [AbstractCommand.cc:351] errorCode=3 URI=http://h/x") << 3;
    QTest::newRow("exit 3, no error line") << QByteArray("printf '[#a 1KiB/2KiB(50%%) DL:1KiB]\\n'\nexit 3")
                                           << QStringLiteral("下载失败 错误码:3") << 3;
    QTest::newRow("later error line wins, from stderr")
        << QByteArray("printf 'Exception: first\\n'\nsleep 0.1\nprintf '(ERR):error occurred.\\r\\n' >&2\nexit 22")
        << QStringLiteral("下载失败 错误码:22\r\n(ERR):error occurred.") << 22;
    QTest::newRow("unterminated tail is delivered")
        << QByteArray("printf 'x\\naria2 will resume download if the transfer is restarted.' >&2\nexit 1")
        << QStringLiteral("下载失败 错误码:1\r\naria2 will resume download if the transfer is restarted.") << 1;
    // A child that dies by a signal nobody in the task sent fails with 128 + the signal's number.
    QTest::newRow("crash (SIGSEGV), no error line")
        << QByteArray("ulimit -c 0\nprintf '[#a 1KiB/2KiB(50%%) DL:1KiB]\n'\nkill -SEGV $$") << QStringLiteral("下载失败 错误码:139")
        << 139;
    QTest::newRow("killed (SIGKILL) after an error line")
        << QByteArray("printf 'Exception: [AbstractCommand.cc:351] errorCode=1 URI=http://h/x\n'\nkill -KILL $$")
        << QStringLiteral("下载失败 错误码:137\r\nException: [AbstractCommand.cc:351] errorCode=1 URI=http://h/x") << 137;
    QTest::newRow("output left after a background writer") << QByteArray("(sleep 0.3; printf 'late line\\n') &\nexit 19")
                                                           << QStringLiteral("下载失败 错误码:19") << 19;
}

void DownloadRunTest::failedRun()
{
    QFETCH(QByteArray, body);
    writeScript(body);
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QVERIFY(waitIdle(recorder));
    QVERIFY(recorder.onlyLastIdle());
    QTEST(recorder.last().userStateText, "userState");
    QTEST(task.exitCode, "exitCode");
    QCOMPARE(task.UserStateText(), recorder.last().userStateText);
}

void DownloadRunTest::barAndProgress_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("lineProgress");
    QTest::addColumn<int>("finalProgress");
    QTest::addColumn<QString>("finalSpeed");
    QTest::addColumn<QList<int>>("bar");

    // A successful run sets progress 100 but leaves the bar where the lines put it.
    QTest::newRow("success without completion line")
        << QByteArray("printf '[#a 1.0MiB/4.0MiB(40%%) CN:1 DL:1.0MiB ETA:3s]\\n'") << 40 << 100 << "" << QList<int>{0, 40};
    // progress keeps 150, the bar shows 100.
    QTest::newRow("150 percent") << QByteArray("printf '[#a 15KiB/10KiB(150%%) CN:1 DL:1KiB]\\n'\nexit 5") << 150 << 150
                                 << "1KiB" << QList<int>{0, 100};
}

void DownloadRunTest::barAndProgress()
{
    QFETCH(QByteArray, body);
    writeScript(body);
    DownloaddoNot10 task;
    auto sink = std::make_shared<RecordingSink>();
    task.progressBar = sink;
    StatusRecorder recorder(task);
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QVERIFY(waitIdle(recorder));
    QCOMPARE(recorder.events.size(), 2);
    QTEST(recorder.events[0]->progress, "lineProgress");
    QTEST(recorder.last().progress, "finalProgress");
    QTEST(recorder.last().speedText, "finalSpeed");
    QCOMPARE(recorder.last().progressText, recorder.events[0]->progressText);
    QTEST(sink->values(), "bar");
}

void DownloadRunTest::stop_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("userState");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("speed");

    QTest::newRow("after a readout") << QByteArray(
        "printf '[#2089b0 400.0KiB/33.2MiB(1%%) CN:1 DL:115.7KiB ETA:4m51s]\\n'\nprintf 'Exception: x\\n'\nexec sleep 30")
                                     << "400.0KiB/33.2MiB(1%)" << 1 << "115.7KiB";
    QTest::newRow("before any readout") << QByteArray("printf 'starting\\n'\nexec sleep 30") << "" << 0 << "0B";
}

void DownloadRunTest::stop()
{
    QFETCH(QByteArray, body);
    writeScript(body);
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QTRY_COMPARE(recorder.events.size(), 1);
    QVERIFY(!recorder.last().isIdle);
    task.Stop();
    task.Stop();
    QVERIFY(!task.isIdle); // the run reports its own end
    QVERIFY(waitIdle(recorder, 5000));
    QVERIFY(recorder.onlyLastIdle());
    QCOMPARE(recorder.events.size(), 2);
    QTEST(recorder.last().userStateText, "userState");
    QTEST(recorder.last().progress, "progress");
    QTEST(recorder.last().speedText, "speed");
    QCOMPARE(task.exitCode, -1);

    // Stopping an ended run changes nothing and reports nothing.
    task.Stop();
    QTest::qWait(100);
    QCOMPARE(recorder.events.size(), 2);
}

void DownloadRunTest::killedByAnotherProgram()
{
    writeScript("printf '[#a 1KiB/4KiB(25%%) CN:1 DL:1KiB]\\nException: e\\n'\nexec sleep 30");
    DownloaddoNot10 task;
    StatusRecorder recorder(task);

    // A stopped run first: its stop must not make the next run's foreign kill look like one.
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QTRY_COMPARE(recorder.events.size(), 1);
    task.Stop();
    QVERIFY(waitIdle(recorder, 5000));
    QCOMPARE(recorder.last().userStateText, QStringLiteral("1KiB/4KiB(25%)"));
    QCOMPARE(task.exitCode, -1);

    recorder.events.clear();
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QTRY_COMPARE(recorder.events.size(), 1);
    // Another program's kill (the shell's built-in kill, so no extra package is needed).
    QCOMPARE(QProcess::execute("/bin/sh", {"-c", QStringLiteral("kill -TERM %1").arg(task.processId)}), 0);
    QVERIFY(waitIdle(recorder, 5000));
    QVERIFY(recorder.onlyLastIdle());
    QCOMPARE(recorder.events.size(), 2);
    QCOMPARE(recorder.last().userStateText, QStringLiteral("下载失败 错误码:143\r\nException: e"));
    QCOMPARE(recorder.last().progress, 25);
    QCOMPARE(recorder.last().progressText, QStringLiteral("1KiB/4KiB(25%)"));
    QCOMPARE(task.exitCode, 143);
}

void DownloadRunTest::stopOnIdleTask()
{
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.processId = int(QCoreApplication::applicationPid()); // must never be the one that gets killed
    task.Stop();
    QTest::qWait(50);
    QVERIFY(recorder.events.isEmpty());
    QVERIFY(task.isIdle);
    QCOMPARE(task.exitCode, 0);
}

void DownloadRunTest::twoTasksAtOnce()
{
    writeScript(R"(case "$2" in
*slow*) printf '[#a 1KiB/9KiB(11%%) CN:1 DL:1KiB]\n'; exec sleep 30 ;;
*) printf '[#b 1KiB/2KiB(50%%) CN:1 DL:5KiB]\n'; sleep 1; printf 'Download complete: %s/DuvArov/b\n' "$PWD" ;;
esac)");
    DownloaddoNot10 slow, quick;
    auto slowBar = std::make_shared<RecordingSink>();
    auto quickBar = std::make_shared<RecordingSink>();
    slow.progressBar = slowBar;
    quick.progressBar = quickBar;
    StatusRecorder slowEvents(slow), quickEvents(quick);
    slow.Run("http://127.0.0.1:1/slow", "DuvArov", "");
    quick.Run("http://127.0.0.1:1/quick", "DuvArov", "");
    QVERIFY(slow.processId != quick.processId);
    QTRY_COMPARE(slowEvents.events.size(), 1);
    QTRY_COMPARE(quickEvents.events.size(), 1);

    slow.Stop();
    QVERIFY(waitIdle(slowEvents, 5000));
    QVERIFY(!quick.isIdle); // still running
    QCOMPARE(slowEvents.last().userStateText, QStringLiteral("1KiB/9KiB(11%)"));

    QVERIFY(waitIdle(quickEvents));
    QVERIFY(quickEvents.onlyLastIdle());
    QCOMPARE(quickEvents.last().userStateText, QStringLiteral("下载完成"));
    QCOMPARE(quickEvents.last().filePath, QDir::current().absoluteFilePath("DuvArov/b"));
    QCOMPARE(slowEvents.events.size(), 2);
    QCOMPARE(slowBar->values(), (QList<int>{0, 11}));
    QCOMPARE(quickBar->values(), (QList<int>{0, 50, 100}));
    QCOMPARE(slow.exitCode, -1);
    QCOMPARE(quick.exitCode, 0);
}

void DownloadRunTest::noSubscriber()
{
    writeScript("printf '[#a 1KiB/2KiB(50%%) CN:1 DL:1KiB]\\nException: e\\n'\nexit 3");
    DownloaddoNot10 task;
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return task.isIdle; }, 10000));
    QCOMPARE(task.UserStateText(), QStringLiteral("下载失败 错误码:3\r\nException: e"));
    QCOMPARE(task.progress, 50);
    QCOMPARE(task.exitCode, 3);
}

void DownloadRunTest::nestedEventLoopInSubscriber()
{
    // The first event's subscriber holds a local event loop (as a request that holds the window does)
    // while the child prints on and exits; the run's end must still come once and last.
    writeScript(R"(printf '[#a 1KiB/4KiB(25%%) CN:1 DL:1KiB]\n'
sleep 0.1
printf '[#a 2KiB/4KiB(50%%) CN:1 DL:1KiB]\n' >&2
printf '[#a 3KiB/4KiB(75%%) CN:1 DL:1KiB]\n'
exit 3)");
    DownloaddoNot10 task;
    QList<std::pair<int, bool>> seen;
    bool inside = false;
    bool reentered = false;
    task.add_OnStatusUpdated([&](std::shared_ptr<const Status> s) {
        reentered = reentered || inside;
        seen << std::pair{s->progress, s->isIdle};
        if (seen.size() == 1) {
            inside = true;
            QEventLoop loop;
            QTimer::singleShot(600, &loop, &QEventLoop::quit);
            loop.exec();
            inside = false;
        }
    });
    task.Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last().second; }, 10000));
    QTest::qWait(50);
    QVERIFY(!reentered);
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0], (std::pair{25, false}));
    QVERIFY(!seen[1].second && !seen[2].second);
    QCOMPARE(seen[1].first + seen[2].first, 125); // 50 and 75, in either order across the streams
    QCOMPARE(seen[3].second, true);
    QCOMPARE(task.UserStateText(), QStringLiteral("下载失败 错误码:3"));
}

void DownloadRunTest::destroyedTaskLeavesChildRunning()
{
    writeScript(R"(printf '[#a 1KiB/4KiB(25%%) CN:1 DL:1KiB]\n'
sleep 0.3
for i in $(seq 1 2000); do printf '[#a 2KiB/4KiB(50%%) CN:1 DL:1KiB]\n'; done
echo done > "finished-$$")");
    auto* task = new DownloaddoNot10;
    int events = 0;
    task->add_OnStatusUpdated([&](std::shared_ptr<const Status>) { ++events; });
    task->Run("http://127.0.0.1:1/f.bin", "DuvArov", "");
    const int pid = task->processId;
    QTRY_COMPARE(events, 1);
    delete task;
    // The child goes on to its end (its output, more than a pipe holds, is still read away).
    const QString marker = QStringLiteral("finished-%1").arg(pid);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 10000));
    QTest::qWait(100);
    QCOMPARE(events, 1);
}

QTEST_GUILESS_MAIN(DownloadRunTest)
#include "tst_engine_runs.moc"
