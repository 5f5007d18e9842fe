#include "AddressSpaceCap.h"
#include "CatalogDocument.h"
#include "CatalogueError.h"
#include "CatalogueLoader.h"
#include "CatalogueParser.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QSemaphore>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

// A fetch that runs out of memory while the body arrives or is parsed ends as a failed load with the
// out-of-memory message, like any other failure, instead of an exception that escapes to the
// window's last-chance handler. The client runs in a child process whose address space is capped;
// this process is its server.
class CatalogueFetchMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void outOfMemory_data();
    void outOfMemory();
};

namespace {

QByteArray smallCatalogue()
{
    return "<DuvArov><Pack><Item Name=\"n\" Sort=\"A\"/></Pack></DuvArov>";
}

// About 12 MB of GBK: decoded, checked and built, it needs several times that.
QByteArray largeCatalogue()
{
    QByteArray items;
    for (int i = 0; i < 100000; ++i)
        items += "<Item Name=\"软件包 " + QByteArray::number(i) + " 安装程序\" Sort=\"分类" + QByteArray::number(i % 20)
               + "\" Size=\"" + QByteArray::number(i) + "\"/>\n";
    QByteArray gbk = QStringEncoder("GB18030").encode(
        QString::fromUtf8("<?xml version=\"1.0\" encoding=\"gbk\"?><DuvArov><Pack>\n" + items + "</Pack></DuvArov>"));
    return gbk;
}

// Serves the small catalogue to the first request, the large one to every later one.
class TwoCatalogueServer : public QTcpServer
{
public:
    QByteArray large = largeCatalogue();
    int requests = 0;

    TwoCatalogueServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& seen = buffers[socket];
                    seen += socket->readAll();
                    while (seen.contains("\r\n\r\n")) {
                        seen.remove(0, seen.indexOf("\r\n\r\n") + 4);
                        const QByteArray body = requests++ == 0 ? smallCatalogue() : large;
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n");
                        socket->write(body);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QHash<QTcpSocket*, QByteArray> buffers;
};

// The message of a load, or "loaded".
QString outcome(CatalogueLoader& loader, CatalogDocument& document)
{
    QFuture<void> future = loader.LoadCatalogue(document);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    try {
        future.waitForFinished();
    } catch (const CatalogueError& error) {
        return error.message();
    }
    return QStringLiteral("loaded");
}

// The child: one load to start the network and worker threads while memory is plenty, then the
// capped one. Prints its outcome; an exception that escapes ends it with a non-zero code.
int runClient(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1",
                                   quint16(qEnvironmentVariableIntValue("ZUVA_OOM_PORT"))));
    CatalogueLoader loader(&network);
    CatalogDocument document;
    if (outcome(loader, document) != QStringLiteral("loaded"))
        return 10;
    // Every worker the pool may use is started now and kept: under the cap no thread could start (its
    // stack is new address space), which is this test's doing, not the client's.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    QSemaphore started;
    QSemaphore release;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    started.acquire(workers);
    release.release(workers);
    while (pool->activeThreadCount() > 0)
        QThread::msleep(1);
    if (!test_support::capAddressSpace(qEnvironmentVariableIntValue("ZUVA_OOM_HEADROOM_MIB"), true))
        return 11;
    const QByteArray text = outcome(loader, document).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

void CatalogueFetchMemoryTest::outOfMemory_data()
{
    QTest::addColumn<int>("headroomMiB");
    for (const int headroom : {12, 24})
        QTest::addRow("%d MiB to spare", headroom) << headroom;
}

void CatalogueFetchMemoryTest::outOfMemory()
{
    if (!test_support::kAddressSpaceCapWorks)
        QSKIP("the address space cannot be capped under AddressSanitizer");
    QFETCH(int, headroomMiB);
    TwoCatalogueServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZUVA_OOM_CLIENT", "1");
    environment.insert("ZUVA_OOM_PORT", QString::number(server.serverPort()));
    environment.insert("ZUVA_OOM_HEADROOM_MIB", QString::number(headroomMiB));
    // One heap for all threads: a worker's own arena would hold address space reserved beyond the cap.
    environment.insert("MALLOC_ARENA_MAX", "1");
    // Where the allocation that fails lies is up to the threads' timing. It may lie in Qt's own network
    // thread, whose event loop ends the process ("Qt has caught an exception thrown from an event
    // handler"), beyond the reach of any code of ours (the client's main thread runs no such loop): that
    // run proves nothing either way, and the client is run again.
    QString output;
    for (int attempt = 1;; ++attempt) {
        QProcess client;
        client.setProcessEnvironment(environment);
        server.requests = 0;
        client.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(client.waitForStarted());
        // The server answers from this event loop while the client loads.
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 60000));
        output = QString::fromUtf8(client.readAllStandardOutput());
        const QString errors = QString::fromUtf8(client.readAllStandardError());
        const bool inQtsThread = client.exitStatus() == QProcess::CrashExit && output.isEmpty()
            && errors.contains(QStringLiteral("Qt has caught an exception thrown from an event handler"));
        if (inQtsThread && attempt < 5) {
            qWarning("attempt %d: memory ran out in Qt's network thread; running the client again", attempt);
            continue;
        }
        QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 qPrintable(QStringLiteral("client ended with %1 (%2): %3")
                                .arg(client.exitCode())
                                .arg(client.exitStatus() == QProcess::CrashExit ? "crash" : "exit")
                                .arg(errors.right(6000))));
        break;
    }
    QCOMPARE(output, CatalogueParser::outOfMemoryMessage());
    QCOMPARE(server.requests, 2);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("ZUVA_OOM_CLIENT"))
        return runClient(argc, argv);
    QCoreApplication app(argc, argv);
    CatalogueFetchMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue_fetch_memory.moc"
