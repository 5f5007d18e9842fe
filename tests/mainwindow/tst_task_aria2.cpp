// A restored task downloaded through its row with Debian's aria2c from the stand-in server: paused,
// resumed from where it stopped, completed, and saved at closing. The task file lies beside this test's
// executable, so the test has an output folder of its own.
#include "MessageBoxCapture.h"
#include "StandInServer.h"
#include "TaskStorage.h"
#include "TaskTestSupport.h"

#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace TaskTest;

class TaskDownloadAria2Test : public QObject {
    Q_OBJECT

private slots:
    void restoredTaskPausedResumedAndSaved();
};

void TaskDownloadAria2Test::restoredTaskPausedResumedAndSaved()
{
    ScratchDirectory work;
    QVERIFY(work.enter());

    // aria2c reaches the stand-in server through the proxy setting, as in the demo.
    StandInServer server;
    QVERIFY(server.listen());
    qputenv("http_proxy", server.proxyUrl().toUtf8());
    qputenv("no_proxy", "");
    const QString name = QStringLiteral("示例 软件包");
    constexpr qint64 size = 3 * 1024 * 1024;  // at 1 MiB/s: readouts in both runs
    server.addPackage(name, size);
    server.setRateLimit(1024 * 1024);

    const QString taskFile = QDir(PlatformPaths::programFolder()).filePath(QStringLiteral("tasks.dat"));
    TaskStorage::DownloadTaskInfo saved;
    saved.name = name;
    saved.url = server.packageUrl(name);
    saved.fileSize = size;
    saved.speedText = QStringLiteral("0B");
    saved.progress = 20;
    TaskStorage::SaveTasks({saved}, taskFile);

    MessageBoxCapture boxes;
    Form1 form;
    new StartupBlocker(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.RestoreSavedTasks();
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("label13")), Qt::LeftButton);
    const QList<UserControlDownloadItem*> rows = rowsOf(form.findChild<QWidget*>(QStringLiteral("panel1")));
    QCOMPARE(rows.size(), 1);
    UserControlDownloadItem* row = rows.first();
    DownloaddoNot10* task = row->downloader;
    QCOMPARE(row->progressBar1->value(), 20);
    QVERIFY(showsDownloadImage(row));

    // Resume from the row: live readouts with the speed per second.
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(showsPauseImage(row));
    QTRY_VERIFY_WITH_TIMEOUT(task->progress > 0 && task->progress < 100, 10000);
    const QRegularExpression readout(QStringLiteral("^[0-9.]+[KMG]?i?B/3\\.0MiB\\(\\d+%\\)$"));
    QVERIFY2(readout.match(row->labelAllProgress->text()).hasMatch(), qPrintable(row->labelAllProgress->text()));
    QVERIFY2(row->labelSpeed->text().endsWith(QStringLiteral("B/s")), qPrintable(row->labelSpeed->text()));
    QCOMPARE(row->progressBar1->value(), task->progress);

    // Pause: the download image at once; the stopped run leaves its last readout in the row.
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(showsDownloadImage(row));
    QTRY_VERIFY_WITH_TIMEOUT(task->isIdle, 5000);
    QCOMPARE(task->exitCode, -1);
    QCOMPARE(row->labelAllProgress->text(), task->progressText);
    QVERIFY(readout.match(row->labelAllProgress->text()).hasMatch());

    // Resume again: aria2c goes on from the partial file and completes.
    server.clearLog();
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(showsPauseImage(row));
    QTRY_VERIFY_WITH_TIMEOUT(task->isIdle, 15000);
    QCOMPARE(task->UserStateText(), QStringLiteral("下载完成"));
    QCOMPARE(row->labelAllProgress->text(), QStringLiteral("3.0MiB/3.0MiB(100%)"));
    QCOMPARE(row->labelETA->text(), QString());
    QCOMPARE(row->labelSpeed->text(), QString());
    QVERIFY(showsDownloadImage(row));
    bool resumed = false;
    for (const auto& request : server.requestLog())
        resumed = resumed || (request.method == "GET" && !request.header("Range").isEmpty()
                              && !request.header("Range").startsWith("bytes=0-"));
    QVERIFY2(resumed, "the second run asked for the rest only");
    const QString downloaded = QDir(work.path()).filePath(QStringLiteral("DuvArov/") + name);
    QFile file(downloaded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), StandInServer::packageBytes(name, 0, size));

    // Saved at closing with the finished file, no speed, and the bar's value.
    form.close();
    const QList<TaskStorage::DownloadTaskInfo> back = TaskStorage::LoadTasks(taskFile);
    QFile::remove(taskFile);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].name, name);
    QCOMPARE(back[0].url, saved.url);
    QCOMPARE(back[0].fileSize, size);
    QCOMPARE(QFileInfo(back[0].filePath).canonicalFilePath(), QFileInfo(downloaded).canonicalFilePath());
    QCOMPARE(back[0].speedText, QString());
    QCOMPARE(back[0].progress, row->progressBar1->value());
    for (const auto& box : boxes.boxes())
        QVERIFY2(!box.text.contains(QStringLiteral("任务")), qPrintable(box.text));
}

QTEST_MAIN(TaskDownloadAria2Test)
#include "tst_task_aria2.moc"
