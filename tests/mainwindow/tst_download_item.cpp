// The task row on its own: what it shows at Load and after each status snapshot of its task, the pause and
// resume button against a scripted aria2c, the row without an address and its context menu.
// The script is written beside this test's executable, so the test has an output folder of its own.
#include "MessageBoxCapture.h"
#include "ProgressBarSink.h"
#include "TaskTestSupport.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace TaskTest;

namespace {
// The task's fields that a snapshot copies.
struct TaskState {
    bool isIdle = true;
    int progress = 0;
    QString progressText;
    QString etaText;
    QString speedText = QStringLiteral("0B");
    QString userState;

    void applyTo(DownloaddoNot10& task) const
    {
        task.isIdle = isIdle;
        task.progress = progress;
        task.progressText = progressText;
        task.etaText = etaText;
        task.speedText = speedText;
        task.setUserStateText(userState);
    }
};
} // namespace
Q_DECLARE_METATYPE(TaskState)

class UserControlDownloadItemTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fileSizeWritesTheProgressLabel_data();
    void fileSizeWritesTheProgressLabel();
    void loadByTaskState_data();
    void loadByTaskState();
    void snapshot_data();
    void snapshot();
    void rowWithoutAddress();
    void pauseAndResume();
    void startClickOnTaskStartedElsewhere();
    void failedRunShowsItsOutcome();
    void contextMenuDeletesTheRow();

private:
    UserControlDownloadItem* addRow(DownloaddoNot10* task, const QString& url, int barValue = 0);
    static bool invariantHolds(const UserControlDownloadItem* row)
    {
        return row->isDownloading ? showsPauseImage(row) : showsDownloadImage(row);
    }

    // Tasks outlive their rows, as in the program: the host with the rows goes first.
    DownloaddoNot10& newTask()
    {
        tasks_.push_back(std::make_unique<DownloaddoNot10>());
        return *tasks_.back();
    }

    ScratchDirectory work_;
    QWidget* host_ = nullptr;
    std::vector<std::unique_ptr<DownloaddoNot10>> tasks_;
};

void UserControlDownloadItemTest::initTestCase()
{
    QVERIFY(work_.enter());
}

void UserControlDownloadItemTest::cleanupTestCase()
{
    QFile::remove(PlatformPaths::downloaderPath());
}

void UserControlDownloadItemTest::init()
{
    host_ = new QWidget;
    host_->resize(900, 400);
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_));
}

void UserControlDownloadItemTest::cleanup()
{
    delete host_;
    host_ = nullptr;
    tasks_.clear();
}

// A row as the panel makes it, added to the shown host, where its Load runs at once.
UserControlDownloadItem* UserControlDownloadItemTest::addRow(DownloaddoNot10* task, const QString& url, int barValue)
{
    auto* row = new UserControlDownloadItem;
    row->setFileSize(1024);
    row->label2->setText(QStringLiteral("任务"));
    row->progressBar1->setValue(barValue);
    row->downloadUrl = url;
    row->downloader = task;
    Controls::add(host_, row);
    return row;
}

void UserControlDownloadItemTest::fileSizeWritesTheProgressLabel_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0B/0B";
    QTest::newRow("kilobytes") << qint64(1536) << "0B/1.5KB";
    QTest::newRow("gigabytes") << qint64(6163546204) << "0B/5.74GB";
}

void UserControlDownloadItemTest::fileSizeWritesTheProgressLabel()
{
    QFETCH(qint64, bytes);
    UserControlDownloadItem row;
    row.setFileSize(bytes);
    QCOMPARE(row.FileSize(), bytes);
    QTEST(row.labelAllProgress->text(), "text");
    // The label sizes itself to its text.
    QCOMPARE(row.labelAllProgress->size(), row.labelAllProgress->sizeHint());
}

void UserControlDownloadItemTest::loadByTaskState_data()
{
    QTest::addColumn<TaskState>("state");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("allProgress");
    QTest::addColumn<QString>("eta");

    TaskState s;
    QTest::newRow("restored, never run") << s << false << "" << "";

    s = {};
    s.progress = 100;
    s.progressText = "4.0MiB/4.0MiB(100%)";
    s.etaText = "1s";
    s.speedText = "";
    s.userState = "下载完成";
    QTest::newRow("finished") << s << false << "4.0MiB/4.0MiB(100%)" << "";

    s = {};
    s.isIdle = false;
    s.progress = 40;
    s.progressText = "1.6MiB/4.0MiB(40%)";
    s.etaText = "3s";
    s.speedText = "1.0MiB";
    QTest::newRow("running") << s << true << "1.6MiB/4.0MiB(40%)" << "3s";

    s = {};
    s.progress = 30;
    s.progressText = "1.2MiB/4.0MiB(30%)";
    s.etaText = "2s";
    s.userState = "下载失败 错误码:3";
    QTest::newRow("ended unfinished") << s << false << "下载失败 错误码:3" << "2s";

    s = {};
    s.progress = 150;
    s.progressText = "15KiB/10KiB(150%)";
    s.userState = "下载失败 错误码:5";
    QTest::newRow("idle past 100 percent") << s << true << "15KiB/10KiB(150%)" << "";

    s = {};
    s.isIdle = false;
    s.progress = 100;
    s.progressText = "4.0MiB/4.0MiB(100%)";
    s.etaText = "0s";
    QTest::newRow("running, completion line seen") << s << false << "4.0MiB/4.0MiB(100%)" << "";
}

void UserControlDownloadItemTest::loadByTaskState()
{
    QFETCH(TaskState, state);
    QFETCH(bool, running);
    DownloaddoNot10& task = newTask();
    state.applyTo(task);

    auto* row = new UserControlDownloadItem;
    row->setFileSize(2048);
    row->progressBar1->setValue(37);
    row->downloadUrl = QStringLiteral("http://127.0.0.1:1/x");
    row->downloader = &task;
    QCOMPARE(row->labelAllProgress->text(), QStringLiteral("0B/2KB"));
    QVERIFY(!task.progressBar);  // nothing happens before the row comes on screen
    Controls::add(host_, row);

    QCOMPARE(row->isDownloading, running);
    QVERIFY(invariantHolds(row));
    QTEST(row->labelAllProgress->text(), "allProgress");
    QTEST(row->labelETA->text(), "eta");
    QCOMPARE(row->labelSpeed->text(), QString());
    // Load leaves the bar at the creator's value, and attaches it: the task drives it from now on.
    QCOMPARE(row->progressBar1->value(), 37);
    QVERIFY(task.progressBar);
    task.UpdateUI(64);
    QCOMPARE(row->progressBar1->value(), 64);

    // Load runs once: hiding and showing again reads nothing anew.
    task.setUserStateText(QStringLiteral("later"));
    task.progress = 0;
    task.isIdle = true;
    host_->hide();
    host_->show();
    QTEST(row->labelAllProgress->text(), "allProgress");
    delete row;
}

void UserControlDownloadItemTest::snapshot_data()
{
    QTest::addColumn<bool>("startRunning");
    QTest::addColumn<TaskState>("state");
    QTest::addColumn<QString>("allProgress");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<bool>("running");

    TaskState s;
    s.isIdle = false;
    s.progress = 1;
    s.progressText = "400.0KiB/33.2MiB(1%)";
    s.etaText = "4m51s";
    s.speedText = "115.7KiB";
    QTest::newRow("readout") << true << s << "400.0KiB/33.2MiB(1%)" << "115.7KiB/s" << "4m51s" << true;
    QTest::newRow("first event of a task started elsewhere")
        << false << s << "400.0KiB/33.2MiB(1%)" << "115.7KiB/s" << "4m51s" << true;

    s.speedText = "";
    QTest::newRow("empty speed is no \"/s\"") << true << s << "400.0KiB/33.2MiB(1%)" << "" << "4m51s" << true;

    s = {};
    s.isIdle = false;
    s.progress = 100;
    s.progressText = "33.2MiB/33.2MiB(100%)";
    s.etaText = "1s";
    s.speedText = "";
    QTest::newRow("completion line while running") << true << s << "33.2MiB/33.2MiB(100%)" << "" << "" << false;
    s.isIdle = true;
    s.userState = "下载完成";
    QTest::newRow("final event of a completed run") << true << s << "33.2MiB/33.2MiB(100%)" << "" << "" << false;

    s = {};
    s.progress = 1;
    s.progressText = "400.0KiB/33.2MiB(1%)";
    s.etaText = "4m51s";
    s.speedText = "115.7KiB";
    s.userState = "400.0KiB/33.2MiB(1%)";
    QTest::newRow("final event of a stopped run")
        << true << s << "400.0KiB/33.2MiB(1%)" << "115.7KiB/s" << "4m51s" << false;

    s = {};
    s.userState = "找不到 aria2c.exe";
    QTest::newRow("downloader missing") << true << s << "找不到 aria2c.exe" << "0B/s" << "" << false;

    s = {};
    s.progress = 150;
    s.progressText = "15KiB/10KiB(150%)";
    s.speedText = "1KiB";
    s.userState = "下载失败 错误码:5";
    QTest::newRow("idle past 100 percent, running look stays")
        << true << s << "15KiB/10KiB(150%)" << "1KiB/s" << "" << true;
    QTest::newRow("idle past 100 percent, idle look stays")
        << false << s << "15KiB/10KiB(150%)" << "1KiB/s" << "" << false;
}

void UserControlDownloadItemTest::snapshot()
{
    QFETCH(bool, startRunning);
    QFETCH(TaskState, state);
    DownloaddoNot10& task = newTask();
    TaskState start;
    start.isIdle = !startRunning;
    start.applyTo(task);
    UserControlDownloadItem* row = addRow(&task, QStringLiteral("http://127.0.0.1:1/x"));
    QCOMPARE(row->isDownloading, startRunning);

    state.applyTo(task);
    task.NotifyUpdate();
    QTEST(row->labelAllProgress->text(), "allProgress");
    QTEST(row->labelSpeed->text(), "speed");
    QTEST(row->labelETA->text(), "eta");
    QTEST(row->isDownloading, "running");
    QVERIFY(invariantHolds(row));
    for (QLabel* label : {row->labelAllProgress, row->labelSpeed, row->labelETA})
        QCOMPARE(label->size(), label->sizeHint());
    delete row;
    // A destroyed row is no longer called.
    task.NotifyUpdate();
}

void UserControlDownloadItemTest::rowWithoutAddress()
{
    QVERIFY(writeFakeAria2("echo started > started"));
    QFile::remove("started");
    MessageBoxCapture boxes;
    DownloaddoNot10& task = newTask();
    UserControlDownloadItem* row = addRow(&task, QString());
    QVERIFY(!row->isDownloading);

    QTest::mouseClick(row->button1, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    const MessageBoxRouter::Request& box = boxes.boxes().first();
    QCOMPARE(box.text, QStringLiteral("获取下载地址失败，请联系客服解决。"));
    QCOMPARE(box.caption, QString());
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.owner, row);
    QVERIFY(!row->isDownloading);
    QVERIFY(invariantHolds(row));
    QVERIFY(task.isIdle);
    QCOMPARE(task.processId, 0);
    QTest::qWait(100);
    QVERIFY(!QFileInfo::exists("started"));
}

void UserControlDownloadItemTest::pauseAndResume()
{
    // One readout, then the child waits until it is killed; with the file "finish" present it completes.
    QVERIFY(writeFakeAria2(R"(printf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\n'
if [ -e finish ]; then
  printf '[#a 3.0MiB/4.0MiB(75%%) CN:1 DL:2.0MiB ETA:1s]\n'
  printf '\n12/21 16:04:57 [NOTICE] Download complete: %s/DuvArov/f.bin\n' "$PWD"
  exit 0
fi
exec sleep 30)"));
    QFile::remove("finish");
    const QString url = QStringLiteral("http://127.0.0.1:1/f.bin");
    DownloaddoNot10& task = newTask();
    UserControlDownloadItem* row = addRow(&task, url, 80);
    QVERIFY(!row->isDownloading);

    // Start: the row shows the running look at once, the task runs with the row's address.
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(row->isDownloading);
    QVERIFY(showsPauseImage(row));
    QVERIFY(!task.isIdle);
    const int firstChild = task.processId;
    QCOMPARE(row->progressBar1->value(), 0);  // the new run resets the attached bar
    QTRY_COMPARE(row->labelAllProgress->text(), QStringLiteral("1.0MiB/4.0MiB(25%)"));
    QCOMPARE(row->labelSpeed->text(), QStringLiteral("1.0MiB/s"));
    QCOMPARE(row->labelETA->text(), QStringLiteral("3s"));
    QCOMPARE(row->progressBar1->value(), 25);
    QCOMPARE(childArguments(firstChild).value(1), url);

    // Pause: the idle look at once, before the stopped run reports its end.
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(!row->isDownloading);
    QVERIFY(showsDownloadImage(row));
    QVERIFY(!task.isIdle);
    QTRY_VERIFY(task.isIdle);
    QCOMPARE(task.exitCode, -1);
    // The stopped run's outcome is its last readout.
    QCOMPARE(row->labelAllProgress->text(), QStringLiteral("1.0MiB/4.0MiB(25%)"));
    QVERIFY(!row->isDownloading);
    QVERIFY(!processAlive(firstChild));

    // Resume: a new child with the same address, which this time completes.
    QFile finish("finish");
    QVERIFY(finish.open(QIODevice::WriteOnly));
    finish.close();
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(row->isDownloading);
    QVERIFY(task.processId != firstChild);
    QTRY_COMPARE(childArguments(task.processId).value(1), url);
    QTRY_VERIFY(task.isIdle);
    QCOMPARE(task.exitCode, 0);
    QCOMPARE(row->labelAllProgress->text(), QStringLiteral("4.0MiB/4.0MiB(100%)"));
    QCOMPARE(row->labelETA->text(), QString());
    QCOMPARE(row->labelSpeed->text(), QString());
    QVERIFY(!row->isDownloading);
    QVERIFY(showsDownloadImage(row));
    QCOMPARE(row->progressBar1->value(), 100);

    // A click on a finished task runs it again with the row's address.
    const int secondChild = task.processId;
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(task.processId != secondChild);
    QTRY_COMPARE(childArguments(task.processId).value(1), url);
    QTRY_VERIFY(task.isIdle);
}

void UserControlDownloadItemTest::startClickOnTaskStartedElsewhere()
{
    // The child is silent for a while, so the row has no event yet when it is clicked.
    QVERIFY(writeFakeAria2("sleep 0.5\nprintf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\\n'\nexec sleep 30"));
    DownloaddoNot10& task = newTask();
    UserControlDownloadItem* row = addRow(&task, QStringLiteral("http://127.0.0.1:1/row"));
    task.Run(QStringLiteral("http://127.0.0.1:1/package-row"), QStringLiteral("DuvArov"), QString());
    const int child = task.processId;
    QVERIFY(!row->isDownloading);

    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(row->isDownloading);
    QVERIFY(showsPauseImage(row));
    QCOMPARE(task.processId, child);  // no second run
    QTRY_COMPARE(row->labelAllProgress->text(), QStringLiteral("1.0MiB/4.0MiB(25%)"));
    QCOMPARE(childArguments(child).value(1), QStringLiteral("http://127.0.0.1:1/package-row"));

    // The next click pauses it.
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QVERIFY(!row->isDownloading);
    QTRY_VERIFY(task.isIdle);
    QVERIFY(!processAlive(child));
}

void UserControlDownloadItemTest::failedRunShowsItsOutcome()
{
    QVERIFY(writeFakeAria2(R"(printf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\n'
printf 'Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://127.0.0.1:1/f.bin\n'
exit 3)"));
    MessageBoxCapture boxes;
    DownloaddoNot10& task = newTask();
    UserControlDownloadItem* row = addRow(&task, QStringLiteral("http://127.0.0.1:1/f.bin"));
    const int oneLine = row->labelAllProgress->height();
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QTRY_VERIFY(task.isIdle);
    QCOMPARE(row->labelAllProgress->text(),
             QStringLiteral("下载失败 错误码:3\r\nException: [AbstractCommand.cc:351] errorCode=3 URI=http://127.0.0.1:1/f.bin"));
    QVERIFY2(row->labelAllProgress->height() > oneLine, "the error line shows on a second line");
    QVERIFY(!row->isDownloading);
    QVERIFY(showsDownloadImage(row));
    QVERIFY(boxes.boxes().isEmpty());
}

void UserControlDownloadItemTest::contextMenuDeletesTheRow()
{
    DownloaddoNot10& task = newTask();
    QPointer<UserControlDownloadItem> row = addRow(&task, QStringLiteral("http://127.0.0.1:1/x"));
    const QList<QAction*> actions = row->contextMenuStrip1->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first(), row->删除ToolStripMenuItem);
    QCOMPARE(actions.first()->text(), QStringLiteral("删除"));

    // A right click anywhere on the row, on one of its labels too, opens the row's menu.
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->labelAllProgress->mapToGlobal(at));
    QApplication::sendEvent(row->labelAllProgress, &event);
    QTRY_VERIFY(row->contextMenuStrip1->isVisible());
    row->contextMenuStrip1->hide();

    row->删除ToolStripMenuItem->trigger();
    QVERIFY(!Controls::list(host_).contains(row.data()));
    QTRY_VERIFY(row.isNull());
    // The task no longer reaches the row, and its bar is gone for it.
    task.progress = 10;
    task.NotifyUpdate();
    task.UpdateUI(10);
    QVERIFY(!task.progressBar->isAlive());
}

QTEST_MAIN(UserControlDownloadItemTest)
#include "tst_download_item.moc"
