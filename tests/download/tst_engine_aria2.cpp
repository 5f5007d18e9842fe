// Downloads with the real aria2c from the stand-in server on 127.0.0.1 (Range and a rate limit, so that a
// few MiB take a couple of seconds and show live progress).
#include "DownloaddoNot10.h"
#include "RecordingSink.h"
#include "StandInServer.h"
#include "StatusRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using Status = DownloaddoNot10::DownloadStatus;

class DownloadAria2Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadShowsProgressAndCompletes();
    void stopThenResume();
    void notFound();
    void childOutlivesTheClient();

private:
    bool sameAsPackage(const QString& path, const QString& name, qint64 size) const;
    bool sawRangeRequest(const QString& name) const;

    QTemporaryDir work_;
    QString savedCwd_;
    StandInServer server_;
};

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

void DownloadAria2Test::initTestCase()
{
    // The child inherits our environment; a proxy from the machine must not stand between it and 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    QVERIFY(work_.isValid());
    savedCwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_.path()));
    QVERIFY(server_.listen());
    server_.setRateLimit(MiB + MiB / 4);
}

void DownloadAria2Test::cleanupTestCase()
{
    QDir::setCurrent(savedCwd_);
}

bool DownloadAria2Test::sameAsPackage(const QString& path, const QString& name, qint64 size) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() == size && file.readAll() == StandInServer::packageBytes(name, 0, size);
}

bool DownloadAria2Test::sawRangeRequest(const QString& name) const
{
    for (const auto& request : server_.requestLog())
        if (request.method == "GET" && request.path.endsWith(QUrl::toPercentEncoding(name))) {
            const QByteArray range = request.header("Range");
            if (range.startsWith("bytes=") && !range.startsWith("bytes=0-"))
                return true;
        }
    return false;
}

void DownloadAria2Test::downloadShowsProgressAndCompletes()
{
    const QString name = QStringLiteral("安装包 one.bin");
    const qint64 size = 5 * MiB;
    server_.addPackage(name, size);
    DownloaddoNot10 task;
    auto sink = std::make_shared<RecordingSink>();
    task.progressBar = sink;
    StatusRecorder recorder(task);
    task.Run(server_.packageUrl(name), "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return recorder.idleCount() > 0; }, 30000));
    QTest::qWait(50);
    QVERIFY(recorder.onlyLastIdle());

    int readouts = 0;
    for (const auto& e : recorder.events)
        if (!e->isIdle && e->progress > 0 && e->progress < 100 && !e->speedText.isEmpty())
            ++readouts;
    QVERIFY2(readouts >= 3, qPrintable(QStringLiteral("%1 live readouts").arg(readouts)));
    QVERIFY2(recorder.events.size() >= 4, "too few events before completion");

    const Status& last = recorder.last();
    QCOMPARE(last.userStateText, QStringLiteral("下载完成"));
    QCOMPARE(last.progress, 100);
    QCOMPARE(last.speedText, QString());
    QCOMPARE(last.progressText, QStringLiteral("5.0MiB/5.0MiB(100%)"));
    const QString expectedPath = QDir::current().absoluteFilePath("DuvArov/" + name);
    QCOMPARE(last.filePath, expectedPath);
    QCOMPARE(task.exitCode, 0);
    QCOMPARE(sink->values().last(), 100);
    QVERIFY(sameAsPackage(expectedPath, name, size));

    // Run again on the finished file: aria2c reports it as already complete and succeeds.
    task.Run(server_.packageUrl(name), "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return recorder.idleCount() > 1; }, 30000));
    QCOMPARE(recorder.last().userStateText, QStringLiteral("下载完成"));
    QCOMPARE(recorder.last().filePath, expectedPath);
    QVERIFY(sameAsPackage(expectedPath, name, size));
}

void DownloadAria2Test::stopThenResume()
{
    const QString name = QStringLiteral("two.bin");
    const qint64 size = 3 * MiB;
    server_.addPackage(name, size);
    server_.clearLog();
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run(server_.packageUrl(name), "DuvArov", "");
    // Stop after the first readout with data, and after aria2c has saved its control file once.
    QVERIFY(QTest::qWaitFor([&] { return task.progress > 0; }, 20000));
    QTest::qWait(300);
    task.Stop();
    QVERIFY(QTest::qWaitFor([&] { return recorder.idleCount() > 0; }, 10000));
    QCOMPARE(task.exitCode, -1);
    QVERIFY(!recorder.last().userStateText.isEmpty());
    QCOMPARE(recorder.last().userStateText, task.progressText);
    const qint64 partial = QFileInfo("DuvArov/" + name).size();
    QVERIFY2(partial > 0 && partial < size, qPrintable(QString::number(partial)));
    QVERIFY(!sawRangeRequest(name));

    task.Run(server_.packageUrl(name), "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return recorder.idleCount() > 1; }, 30000));
    QCOMPARE(recorder.last().userStateText, QStringLiteral("下载完成"));
    QCOMPARE(task.exitCode, 0);
    QVERIFY(sawRangeRequest(name));
    QVERIFY(sameAsPackage("DuvArov/" + name, name, size));
}

void DownloadAria2Test::notFound()
{
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.Run(server_.packageUrl("missing.bin"), "DuvArov", "");
    QVERIFY(QTest::qWaitFor([&] { return recorder.idleCount() > 0; }, 20000));
    QVERIFY(recorder.onlyLastIdle());
    QCOMPARE(task.exitCode, 3);
    QCOMPARE(recorder.last().userStateText,
             QStringLiteral("下载失败 错误码:3\r\naria2 will resume download if the transfer is restarted."));
}

void DownloadAria2Test::childOutlivesTheClient()
{
    const QString name = QStringLiteral("three.bin");
    const qint64 size = 3 * MiB;
    server_.addPackage(name, size);
    QProcess client;
    client.setProgram(QCoreApplication::applicationDirPath() + "/engine_detached_runner");
    client.setArguments({server_.packageUrl(name), "Detached"});
    client.start();
    // The server lives on this thread, so wait while serving.
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 25000));
    const QByteArray out = client.readAllStandardOutput();
    QCOMPARE(client.exitCode(), 0);
    const int pid = out.trimmed().toInt();
    QVERIFY2(pid > 0, out.constData());
    QVERIFY2(::kill(pid, 0) == 0, "aria2c ended with its client");

    const QString path = QStringLiteral("Detached/") + name;
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(path + ".aria2") && QFileInfo(path).size() == size; },
                            25000));
    QVERIFY(sameAsPackage(path, name, size));
}

QTEST_GUILESS_MAIN(DownloadAria2Test)
#include "tst_engine_aria2.moc"
