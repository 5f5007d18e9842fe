// The package row: its layout, the download-address request it sends to the maker's server (the stand-in,
// in this process, reached through http_proxy), the reply test and its boxes, the registration of the
// package's task, and real downloads through aria2c that the row starts and pauses.
#include "DownloaddoNot10.h"
#include "EllipsisLabel.h"
#include "Form1.h"
#include "ImageButton.h"
#include "LibraryWindow.h"
#include "MessageBoxCapture.h"
#include "StandInServer.h"
#include "SyncGeometry.h"
#include "UserControlSoftItem.h"
#include "ZuvaConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kScriptPath = QStringLiteral("/Client/Msg/%1/DuvArov.php").arg(QLatin1String(zuva::config::clientId));

bool showsPause(const UserControlSoftItem& row)
{
    return row.button1->backgroundImage().cacheKey() == Form1::pauseImage().cacheKey();
}
bool showsDownload(const UserControlSoftItem& row)
{
    return row.button1->backgroundImage().cacheKey() == Form1::downloadImage().cacheKey();
}

// A row as the page build makes it, shown so that its Load has run.
std::unique_ptr<UserControlSoftItem> makeRow(const QString& name, qint64 size = 0)
{
    auto row = std::make_unique<UserControlSoftItem>();
    row->label1->setText(name);
    row->setFileSize(size);
    row->show();
    return row;
}

// A row started on a registered task that runs as far as the row can tell (the task has no child: the test
// drives its status by hand).
std::unique_ptr<UserControlSoftItem> startedRow(const QString& name, DownloaddoNot10** task)
{
    *task = new DownloaddoNot10;
    (*task)->isIdle = false;
    Form1::downloaders.insert(name, *task);
    auto row = makeRow(name);
    QTest::mouseClick(row->button1, Qt::LeftButton);
    return row;
}

// Counts the runs of a task that have ended (its final events).
struct RunEnds {
    int count = 0;
    explicit RunEnds(DownloaddoNot10* task)
    {
        task->add_OnStatusUpdated([this](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
            if (s->isIdle)
                ++count;
        });
    }
};
} // namespace

class PackageRowTest : public QObject {
    Q_OBJECT

    StandInServer server;
    QTemporaryDir work;
    QString runFolder;      // aria2c downloads into ./DuvArov here
    QString blockedFolder;  // here "DuvArov" is a file, so every run ends at once without a child

    // The address requests the server has seen since the last clearLog().
    QList<StandInServer::LoggedRequest> addressRequests() const
    {
        QList<StandInServer::LoggedRequest> found;
        for (const auto& r : server.requestLog())
            if (r.method == "POST")
                found.append(r);
        return found;
    }

private slots:
    void initTestCase()
    {
        QNetworkProxyFactory::setUseSystemConfiguration(true);  // as the application configures it
        QVERIFY(server.listen());
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        qputenv("no_proxy", "");
        QVERIFY(work.isValid());
        runFolder = work.filePath(QStringLiteral("run"));
        blockedFolder = work.filePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(runFolder));
        QVERIFY(QDir().mkpath(blockedFolder));
        QFile blocker(blockedFolder + QStringLiteral("/DuvArov"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    void init()
    {
        QVERIFY(QDir::setCurrent(blockedFolder));
        server.clearLog();
        server.clearAddressReply();
        server.setRateLimit(0);
    }

    void layout()
    {
        UserControlSoftItem row;
        QCOMPARE(row.objectName(), QStringLiteral("UserControlSoftItem"));
        QCOMPARE(row.size(), QSize(710, 37));
        QCOMPARE(row.label1->geometry(), QRect(0, 0, 560, 37));
        QCOMPARE(row.label2->geometry(), QRect(570, 0, 93, 37));
        QCOMPARE(row.button1->geometry(), QRect(673, 0, 37, 37));
        QVERIFY(row.button1->backgroundImage().isNull());  // until the first Load

        // The page build widens the row: the name takes the extra width, size and button keep to the right.
        SyncGeometry::resize(&row, QSize(900, 37));  // as the page build sets it, also while hidden
        QCOMPARE(row.label1->geometry(), QRect(0, 0, 750, 37));
        QCOMPARE(row.label2->geometry(), QRect(760, 0, 93, 37));
        QCOMPARE(row.button1->geometry(), QRect(863, 0, 37, 37));

        row.setFileSize(1536);
        QCOMPARE(row.FileSize(), qint64(1536));
        QCOMPARE(row.label2->text(), QStringLiteral("1.5KB"));

        const QString longName = QStringLiteral("很长的软件包名称").repeated(20);
        row.label1->setText(longName);
        QCOMPARE(row.label1->text(), longName);  // the task key stays whole
        QVERIFY(row.label1->shownText().endsWith(QChar(0x2026)));
        QVERIFY(row.label1->shownText().size() < longName.size());

        row.show();
        QVERIFY(showsDownload(row));
        QVERIFY(!row.downloading());
    }

    void requestNamesThePackage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Tool 1.0");
        QTest::newRow("reserved characters") << QStringLiteral("R&D=1+1 100% a&b=c");
        QTest::newRow("chinese and spaces") << QStringLiteral("晨光 系统清理 大师 6.2");
        QTest::newRow("encoded look-alike") << QStringLiteral("%41+%2B~*'()!");
    }
    void requestNamesThePackage()
    {
        QFETCH(QString, name);
        auto row = makeRow(name);
        QTest::mouseClick(row->button1, Qt::LeftButton);

        const auto requests = addressRequests();
        QCOMPARE(requests.size(), 1);
        const StandInServer::LoggedRequest& r = requests.first();
        QCOMPARE(r.path, kScriptPath.toUtf8());
        QCOMPARE(r.query, QByteArray("token="));
        QVERIFY2(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]*)\\.%1$")
                                        .arg(QRegularExpression::escape(QLatin1String(zuva::config::serverHost))))
                     .match(QString::fromLatin1(r.host))
                     .hasMatch(),
                 r.host.constData());
        QCOMPARE(r.headerCount("User-Agent"), 1);
        QCOMPARE(r.header("User-Agent"), QByteArray("Zuva"));
        QCOMPARE(r.headerCount("Content-Type"), 1);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(r.body.startsWith("name="));
        QVERIFY2(!r.body.mid(5).contains('&') && !r.body.mid(5).contains('='), r.body.constData());
        // The server's form parser got the name unchanged: its address names the package.
        QCOMPARE(row->downloadAddress(), server.packageUrl(name));
        QCOMPARE(Form1::taskInfos.at(name).url, server.packageUrl(name));
    }

    void replyTest_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper case") << QStringLiteral("HTTP://files.example/a.zip") << true;
        QTest::newRow("mixed case https") << QStringLiteral("Https://files.example/a.zip") << true;
        QTest::newRow("exactly http") << QStringLiteral("http") << true;
        QTest::newRow("blank before") << QStringLiteral(" http://files.example/a.zip") << false;
        QTest::newRow("three characters") << QStringLiteral("htt") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://files.example/a.zip") << false;
        QTest::newRow("an option") << QStringLiteral("--input-file=/etc/passwd") << false;
        QTest::newRow("full-width letters") << QStringLiteral("ｈｔｔｐ://files.example/") << false;
        QTest::newRow("server error text") << QStringLiteral("错误：软件不存在") << false;
    }
    void replyTest()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        const QString name = QStringLiteral("reply test ") + QString::fromLatin1(QTest::currentDataTag());
        server.setAddressReply(reply);
        MessageBoxCapture boxes;
        auto row = makeRow(name, 4096);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 1);

        if (accepted) {
            QVERIFY(boxes.boxes().isEmpty());
            QCOMPARE(row->downloadAddress(), reply);
            QVERIFY(Form1::downloaders.contains(name));
            return;
        }
        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        QCOMPARE(box.text, QStringLiteral("返回值错误，请联系客服解决\r\n") + reply);
        QCOMPARE(box.caption, QString());
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.owner, row.get());
        QVERIFY(row->downloadAddress().isEmpty());
        QVERIFY(!row->downloading());
        QVERIFY(showsDownload(*row));
        QVERIFY(!Form1::downloaders.contains(name));
        QVERIFY(!Form1::taskInfos.contains(name));

        // Nothing is kept: the next click asks again, and a good answer now starts the task.
        server.clearAddressReply();
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 2);
        QCOMPARE(row->downloadAddress(), server.packageUrl(name));
        QVERIFY(Form1::downloaders.contains(name));
    }

    void longReplyIsCutToWhatABoxCanShow_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");  // after the first line of the box
        QString page = QStringLiteral("<html><body>\n");
        while (page.size() < 24 * 1024)
            page += QStringLiteral("<p class=\"error\">服务器内部错误 Internal error</p>\n");
        QString fifteenLines;
        for (int i = 0; i < 15; ++i)
            fifteenLines += QStringLiteral("l%1\n").arg(i);
        const QString x300(300, u'x');
        QTest::newRow("error page") << page << page.left(300) + u'…';
        QTest::newRow("2 MB without a break") << QString(2 * 1024 * 1024, u'x') << x300 + u'…';
        QTest::newRow("many short lines") << QStringLiteral("a\n").repeated(5000) << QStringLiteral("a\n").repeated(14) + u'a' + u'…';
        QTest::newRow("exactly 300") << x300 << x300;
        QTest::newRow("301") << x300 + u'y' << x300 + u'…';
        QTest::newRow("fifteen lines are kept") << fifteenLines << fifteenLines.left(fifteenLines.size() - 1) + u'…';
        QTest::newRow("no half character") << QString(299, u'x') + QStringLiteral("😀z") << QString(299, u'x') + u'…';
    }
    void longReplyIsCutToWhatABoxCanShow()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        server.setAddressReply(reply);
        MessageBoxCapture boxes;
        auto row = makeRow(QStringLiteral("long reply ") + QString::fromLatin1(QTest::currentDataTag()));
        QTest::mouseClick(row->button1, Qt::LeftButton);
        server.clearAddressReply();
        QCOMPARE(boxes.boxes().size(), 1);
        const QString text = boxes.boxes().first().text;
        QCOMPARE(text, QStringLiteral("返回值错误，请联系客服解决\r\n") + shown);
        // A real box with that text fits the screen, its button included.
        QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok);
        box.show();
        const QRect screen = box.screen()->availableGeometry();
        QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    }

    void requestFailure_data()
    {
        QTest::addColumn<int>("status");  // 0: nothing listens
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
        QTest::newRow("server down") << 0;
    }
    void requestFailure()
    {
        QFETCH(int, status);
        const QString name = QStringLiteral("failing request ") + QString::fromLatin1(QTest::currentDataTag());
        if (status == 0)
            qputenv("http_proxy", library_test::refusingProxyUrl());
        else
            server.setAddressReply(status, server.packageUrl(name));
        MessageBoxCapture boxes;
        auto row = makeRow(name);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        qputenv("http_proxy", server.proxyUrl().toUtf8());

        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        QCOMPARE(box.caption, QStringLiteral("异常"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.owner, row.get());
        QVERIFY(!box.text.isEmpty());
        QVERIFY(!row->downloading());
        QVERIFY(showsDownload(*row));
        QVERIFY(row->downloadAddress().isEmpty());
        QVERIFY(!Form1::downloaders.contains(name));

        // No retry of its own; the next click sends a new request.
        server.clearAddressReply();
        server.clearLog();
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 1);
        QCOMPARE(row->downloadAddress(), server.packageUrl(name));
    }

    void requestThatIsNeverAnsweredTimesOut()
    {
        // A server that takes the connection and never answers must not hold the window for good.
        QTcpServer silent;
        QList<QTcpSocket*> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] { held.append(silent.nextPendingConnection()); });
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(silent.serverPort()));
        const int timeout = UserControlSoftItem::requestTimeoutMs;
        UserControlSoftItem::requestTimeoutMs = 300;
        MessageBoxCapture boxes;
        auto row = makeRow(QStringLiteral("never answered"));
        UserControlSoftItem::requestTimeoutMs = timeout;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(row->button1, Qt::LeftButton);
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(held.size(), 1);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().caption, QStringLiteral("异常"));
        // Said in words the user can act on, not as the client's "operation canceled".
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("服务器在 1 秒内没有回应，请稍后再试。"));
        QVERIFY(!row->downloading());
    }

    void firstStartRegistersTheTaskAndLaterStartsReuseTheAddress()
    {
        const QString name = QStringLiteral("首次下载 registers");
        auto row = makeRow(name, 123456);
        QVERIFY(!row->Tag.isValid());
        QTest::mouseClick(row->button1, Qt::LeftButton);

        QCOMPARE(addressRequests().size(), 1);
        QVERIFY(Form1::downloaders.contains(name));
        DownloaddoNot10* task = Form1::downloaders.at(name);
        const TaskStorage::DownloadTaskInfo info = Form1::taskInfos.at(name);
        QCOMPARE(info.name, name);
        QCOMPARE(info.url, server.packageUrl(name));
        QCOMPARE(info.fileSize, qint64(123456));
        QVERIFY(info.filePath.isEmpty() && info.reservedText.isEmpty() && info.speedText.isEmpty()
                && info.etaText.isEmpty());
        QCOMPARE(info.reservedNumber, qint64(0));
        QCOMPARE(info.progress, 0);
        QCOMPARE(row->Tag.toString(), name);
        // "DuvArov" cannot be made here, so the run ended inside Run; the row got its final event already.
        QVERIFY(task->isIdle);
        QVERIFY(!task->UserStateText().isEmpty());
        QVERIFY(!row->downloading());
        QVERIFY(showsDownload(*row));

        // A later start: no request, the same address, one more run, and still one subscription.
        RunEnds ends(task);
        server.clearLog();
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 0);
        QCOMPARE(ends.count, 1);
        QCOMPARE(Form1::taskInfos.at(name).url, server.packageUrl(name));
        QVERIFY(!row->downloading());

        // Still one subscription: once it is removed, the row no longer hears its task.
        task->isIdle = false;  // running, as far as the row can tell: the click only follows it
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QVERIFY(row->downloading());
        row->DisposeTask();
        task->progress = 100;
        task->NotifyUpdate();
        QVERIFY(row->downloading());
        task->isIdle = true;
    }

    void startOnARegisteredTask_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("restored and idle") << false;
        QTest::newRow("running already") << true;
    }
    void startOnARegisteredTask()
    {
        QFETCH(bool, running);
        const QString name = QStringLiteral("registered ") + QString::fromLatin1(QTest::currentDataTag());
        auto* task = new DownloaddoNot10;
        task->isIdle = !running;  // a run in progress, as far as the row can tell
        Form1::downloaders.insert(name, task);
        TaskStorage::DownloadTaskInfo restored;
        restored.name = name;
        restored.url = QStringLiteral("http://old.example/saved");
        restored.progress = 42;
        Form1::taskInfos.insert(name, restored);
        RunEnds ends(task);

        auto row = makeRow(name);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 1);  // a new row has no address yet
        QCOMPARE(row->Tag.toString(), name);
        QCOMPARE(Form1::taskInfos.at(name).url, restored.url);  // the saved record stays
        QCOMPARE(Form1::taskInfos.at(name).progress, 42);
        if (running) {
            // Only followed: no run, and the row takes the task to be running.
            QCOMPARE(ends.count, 0);
            QVERIFY(row->downloading());
            QVERIFY(showsPause(*row));
        } else {
            QCOMPARE(ends.count, 1);  // ran (and ended at once here)
            QVERIFY(!row->downloading());
        }
    }

    void statusSnapshots_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("backToIdle");
        QTest::newRow("100 while running") << 100 << false << true;
        QTest::newRow("100 at the end") << 100 << true << true;
        QTest::newRow("ended unfinished") << 40 << true << true;
        QTest::newRow("ended above 100") << 150 << true << false;
        QTest::newRow("running") << 40 << false << false;
        QTest::newRow("running above 100") << 101 << false << false;
    }
    void statusSnapshots()
    {
        QFETCH(int, progress);
        QFETCH(bool, idle);
        QFETCH(bool, backToIdle);
        DownloaddoNot10* task = nullptr;
        auto row = startedRow(QStringLiteral("snapshot ") + QString::fromLatin1(QTest::currentDataTag()), &task);
        QVERIFY(row->downloading());

        task->progress = progress;
        task->isIdle = idle;
        task->NotifyUpdate();
        QCOMPARE(row->downloading(), !backToIdle);
        QCOMPARE(showsPause(*row), !backToIdle);
        QCOMPARE(showsDownload(*row), backToIdle);

        // A running snapshot never switches an idle row to the pause image.
        if (backToIdle) {
            task->progress = 10;
            task->isIdle = false;
            task->NotifyUpdate();
            QVERIFY(showsDownload(*row));
            QVERIFY(!row->downloading());
        }
    }

    void disposedRowNoLongerFollowsItsTask()
    {
        // A row that never started: nothing to undo.
        auto idle = makeRow(QStringLiteral("never started"));
        idle->DisposeTask();
        QVERIFY(!Form1::downloaders.contains(QStringLiteral("never started")));

        const QString name = QStringLiteral("disposed row");
        DownloaddoNot10* task = nullptr;
        auto row = startedRow(name, &task);
        QVERIFY(row->downloading());
        row->DisposeTask();
        QCOMPARE(row->Tag.toString(), name);  // kept
        task->progress = 100;
        task->NotifyUpdate();
        QVERIFY(row->downloading());
        QVERIFY(showsPause(*row));

        // A destroyed row is unsubscribed too, so the task's next event reaches nobody.
        task->isIdle = true;
        auto other = makeRow(name);
        QTest::mouseClick(other->button1, Qt::LeftButton);
        other.reset();
        task->NotifyUpdate();
    }

    void downloadFromTheRowThroughAria2c()
    {
        QVERIFY(QDir::setCurrent(runFolder));
        const QString name = QStringLiteral("小工具 download 1.0");
        const qint64 size = 192 * 1024;
        server.addPackage(name, size);
        server.setRateLimit(256 * 1024);
        auto row = makeRow(name, size);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QVERIFY(row->downloading());
        QVERIFY(showsPause(*row));
        DownloaddoNot10* task = Form1::downloaders.at(name);
        QVERIFY(!task->isIdle);

        // The final event of the run switches the row back.
        QTRY_VERIFY_WITH_TIMEOUT(task->isIdle, 15000);
        QCOMPARE(task->progress, 100);
        QVERIFY(!row->downloading());
        QVERIFY(showsDownload(*row));
        QFile file(runFolder + QStringLiteral("/DuvArov/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), StandInServer::packageBytes(name, 0, size));
        QCOMPARE(QFileInfo(task->filePath).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    }

    void pauseFromTheRowThroughAria2c()
    {
        QVERIFY(QDir::setCurrent(runFolder));
        const QString name = QStringLiteral("pause me 2.0");
        const qint64 size = 4 * 1024 * 1024;
        server.addPackage(name, size);
        server.setRateLimit(64 * 1024);  // far from done when paused
        auto row = makeRow(name, size);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        DownloaddoNot10* task = Form1::downloaders.at(name);
        QTRY_VERIFY_WITH_TIMEOUT(task->progress > 0 || !task->progressText.isEmpty(), 15000);

        // A click on the pause image stops the task; the row waits for the run's final event.
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QVERIFY(row->downloading());
        QVERIFY(showsPause(*row));
        QTRY_VERIFY_WITH_TIMEOUT(task->isIdle, 10000);
        QCOMPARE(task->exitCode, -1);
        QVERIFY(task->progress < 100);
        QVERIFY(!row->downloading());
        QVERIFY(showsDownload(*row));

        // And starts again from the row with the same address, without a request.
        server.clearLog();
        server.setRateLimit(0);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        QCOMPARE(addressRequests().size(), 0);
        QVERIFY(showsPause(*row));
        QTRY_VERIFY_WITH_TIMEOUT(task->isIdle, 15000);
        QCOMPARE(task->progress, 100);
        QVERIFY(showsDownload(*row));
    }

    void requestCutShortByQuittingIsNoAddress()
    {
        // Quitting ends every event loop, the request's wait included. What arrived of the answer by then is
        // not the address: a cut-off "http…" must never reach aria2c. Runs last: once the application is
        // quitting, every later event loop of this process returns at once.
        QTcpServer partial;
        QList<QTcpSocket*> held;
        connect(&partial, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = partial.nextPendingConnection();
            held.append(socket);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\nhttp://127.0.0.1/files/cut");
                QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
            });
        });
        QVERIFY(partial.listen(QHostAddress::LocalHost));
        qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(partial.serverPort()));
        MessageBoxCapture boxes;
        const QString name = QStringLiteral("cut short");
        auto row = makeRow(name);
        QTest::mouseClick(row->button1, Qt::LeftButton);
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        QCOMPARE(held.size(), 1);
        QVERIFY(row->downloadAddress().isEmpty());
        QVERIFY(!Form1::downloaders.contains(name));
        QVERIFY(!row->downloading());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().caption, QStringLiteral("异常"));
    }
};

QTEST_MAIN(PackageRowTest)
#include "tst_package_row.moc"
