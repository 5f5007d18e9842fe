#include "CatalogDocument.h"
#include "CatalogueError.h"
#include "CatalogueLoader.h"
#include "ScriptUrl.h"
#include "StandInServer.h"
#include "ZuvaConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The script URL and the fetch through the stand-in maker's server, reached as the system proxy
// (http_proxy), the way the client reaches it in the demo.
class CatalogueFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void urlShape();
    void labelsAreDrawnAnew();
    void requestsCarryIndependentLabels();
    void publishedOnlyOnCompletion();
    void failures_data();
    void failures();
    void connectionRefused();
    void bodyInManyPieces_data();
    void bodyInManyPieces();
    void bodyLimit_data();
    void bodyLimit();
    void destroyedLoaderCancels();

private:
    StandInServer server;
};

namespace {

const QByteArray gbkCatalogue = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<DuvArov><Msg>\r\n</Msg>"
                                "<Update Version=\"2.0\" Url=\"http://example.invalid/\"/><Pack>"
                                "<Item Name=\"\xCE\xA2\xD0\xC5\" Sort=\"\xC1\xC4\xCC\xEC\" Size=\"4096\"/>"  // 微信, 聊天
                                "<Item Name=\"QQ\" Sort=\"\xC1\xC4\xCC\xEC\" Size=\"2048\"/>"
                                "<Item Name=\"7-Zip\" Sort=\"\xB9\xA4\xBE\xDF\" Size=\"bad\"/>"             // 工具
                                "</Pack></DuvArov>";

// Answers every request with a body of comments that never ends (or ends after declaredLength bytes
// it never sends), and counts what it wrote. It stops by itself after writing stopAfter bytes.
class EndlessServer : public QTcpServer
{
public:
    qint64 declaredLength = -1;  // -1: no Content-Length, the body ends with the connection
    bool sendBody = true;
    qint64 written = 0;
    static constexpr qint64 stopAfter = 256ll << 20;

    EndlessServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
                    head += declaredLength >= 0 ? "Content-Length: " + QByteArray::number(declaredLength) + "\r\n"
                                                : QByteArray("Connection: close\r\n");
                    socket->write(head + "\r\n<DuvArov>");
                    if (sendBody)
                        writeMore(socket);
                });
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (sendBody && socket->bytesToWrite() < (1 << 20))
                        writeMore(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void writeMore(QTcpSocket* socket)
    {
        static const QByteArray filler = QByteArray("<!--") + QByteArray(1 << 20, 'x') + "-->";
        if (written >= stopAfter || socket->state() != QAbstractSocket::ConnectedState)
            return;
        written += socket->write(filler);
    }
};

bool waitFor(const QFuture<void>& future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10000);
}

// The message of a failed load, or an empty text when it succeeded.
QString failureOf(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (const CatalogueError& error) {
        return error.message();
    }
    return {};
}

} // namespace

void CatalogueFetchTest::initTestCase()
{
    QVERIFY(server.listen());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    qputenv("http_proxy", server.proxyUrl().toUtf8());
}

void CatalogueFetchTest::init()
{
    server.clearCatalogueReply();
    server.setCatalogue(gbkCatalogue);
    server.clearLog();
}

void CatalogueFetchTest::urlShape()
{
    const QString tail = QStringLiteral(".%1/Client/Msg/%2/DuvArov.php?token=")
                             .arg(QLatin1String(zuva::config::serverHost), QLatin1String(zuva::config::clientId));
    QCOMPARE(ScriptUrl::text(0), "http://0" + tail);
    QCOMPARE(ScriptUrl::text(2147483646), "http://2147483646" + tail);

    const QUrl url = ScriptUrl::build();
    QVERIFY(url.isValid());
    const QRegularExpression shape("^http://(0|[1-9][0-9]*)" + QRegularExpression::escape(tail) + "$");
    const QRegularExpressionMatch match = shape.match(url.toString(QUrl::FullyEncoded));
    QVERIFY2(match.hasMatch(), qPrintable(url.toString()));
    QVERIFY(match.captured(1).toULongLong() < ScriptUrl::labelBound);
    QCOMPARE(url.host(), match.captured(1) + '.' + QLatin1String(zuva::config::serverHost));
    QCOMPARE(url.path(), QStringLiteral("/Client/Msg/%1/DuvArov.php").arg(QLatin1String(zuva::config::clientId)));
    QCOMPARE(url.query(), "token=");
}

void CatalogueFetchTest::labelsAreDrawnAnew()
{
    // Drawn in a tight loop, as two requests of one run may be: a generator seeded from the clock
    // would repeat itself here.
    QSet<quint32> labels;
    bool upperHalf = false;
    for (int i = 0; i < 200; ++i) {
        const quint32 label = ScriptUrl::drawLabel();
        QVERIFY(label < ScriptUrl::labelBound);
        upperHalf = upperHalf || label >= (1u << 30);
        labels.insert(label);
    }
    QVERIFY(labels.size() >= 199);
    QVERIFY(upperHalf);
}

void CatalogueFetchTest::requestsCarryIndependentLabels()
{
    CatalogueLoader loader;
    CatalogDocument first;
    CatalogDocument second;
    const QFuture<void> a = loader.LoadCatalogue(first);
    const QUrl firstUrl = loader.lastUrl();
    const QFuture<void> b = loader.LoadCatalogue(second);
    QVERIFY(waitFor(a) && waitFor(b));
    QCOMPARE(failureOf(a), QString());
    QCOMPARE(failureOf(b), QString());

    const QList<StandInServer::LoggedRequest> log = server.requestLog();
    QCOMPARE(log.size(), 2);
    QSet<QByteArray> hosts;
    for (const StandInServer::LoggedRequest& request : log) {
        QCOMPARE(request.method, "GET");
        // Through the proxy the server sees the absolute URL, random label included.
        QVERIFY2(request.target.startsWith("http://"), request.target.constData());
        const QUrl target(QString::fromLatin1(request.target));
        QCOMPARE(ScriptUrl::text(target.host().section('.', 0, 0).toUInt()), target.toString(QUrl::FullyEncoded));
        QCOMPARE(target.path(), QStringLiteral("/Client/Msg/%1/DuvArov.php").arg(QLatin1String(zuva::config::clientId)));
        QCOMPARE(target.query(), "token=");
        QVERIFY(request.body.isEmpty());
        hosts.insert(target.host().toLatin1());
    }
    QCOMPARE(hosts.size(), 2);
    QVERIFY(hosts.contains(firstUrl.host().toLatin1()));
    QVERIFY(hosts.contains(loader.lastUrl().host().toLatin1()));
}

void CatalogueFetchTest::publishedOnlyOnCompletion()
{
    CatalogDocument document;
    QVERIFY(document.setContent("<DuvArov><Pack><Item Sort='old'/></Pack></DuvArov>"));

    CatalogueLoader loader;
    QFuture<void> future = loader.LoadCatalogue(document);
    // The old content is gone at once and the new one is not there before the load has completed.
    QVERIFY(!document.isLoaded());
    bool seenEarly = false;
    bool loadedInContinuation = false;
    QFuture<void> continued = future.then(&loader, [&] { loadedInContinuation = document.isLoaded(); });
    while (!future.isFinished()) {
        seenEarly = seenEarly || document.isLoaded();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QVERIFY(!seenEarly);
    QCOMPARE(failureOf(future), QString());
    QVERIFY(waitFor(continued));
    QVERIFY(loadedInContinuation);

    // The GBK document reads as the catalogue: message blank, categories, items, sizes, offer.
    QVERIFY(document.serverMessage().isEmpty());
    QCOMPARE(document.categories(), (QStringList{QString::fromUtf8("聊天"), QString::fromUtf8("工具")}));
    const QList<CatalogDocument::Item> chat = document.items(QString::fromUtf8("聊天"));
    QCOMPARE(chat.size(), 2);
    QCOMPARE(chat[0].name, QString::fromUtf8("微信"));
    QCOMPARE(chat[0].size, 4096);
    QCOMPARE(document.itemAt(QString::fromUtf8("工具"), 0)->size, 0);
    QVERIFY(document.updateOfferFor(QLatin1String(zuva::config::productVersion)));
}

void CatalogueFetchTest::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messageParts");

    QTest::newRow("404") << 404 << QByteArray("<DuvArov/>") << QStringList{"HTTP 404", "Not Found"};
    QTest::newRow("500") << 500 << QByteArray("oops") << QStringList{"HTTP 500"};
    QTest::newRow("empty body") << 200 << QByteArray() << QStringList{"空"};
    QTest::newRow("malformed body") << 200 << QByteArray("<DuvArov><Pack></DuvArov>")
                                    << QStringList{"Start-end tags mismatch", "偏移 17 字节"};
    QTest::newRow("unknown encoding") << 200 << QByteArray("<?xml version='1.0' encoding='x-unknown'?><DuvArov/>")
                                      << QStringList{"x-unknown"};
}

void CatalogueFetchTest::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messageParts);

    server.setCatalogueReply(status, body);
    CatalogDocument document;
    QVERIFY(document.setContent("<DuvArov/>"));
    CatalogueLoader loader;
    // Handled the way the start-up sequence handles it: a continuation on the loader's thread.
    QString message;
    const QFuture<void> handled = loader.LoadCatalogue(document)
                                      .then(&loader, [] { QFAIL("the load succeeded"); })
                                      .onFailed(&loader, [&](const CatalogueError& e) { message = e.message(); });
    QVERIFY(waitFor(handled));
    for (const QString& part : messageParts)
        QVERIFY2(message.contains(part), qPrintable(message + " lacks " + part));
    QVERIFY(!document.isLoaded());
    QCOMPARE(server.requestLog().size(), 1);
}

void CatalogueFetchTest::connectionRefused()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
    CatalogueLoader loader(&network);
    CatalogDocument document;
    const QFuture<void> future = loader.LoadCatalogue(document);
    QVERIFY(waitFor(future));
    const QString message = failureOf(future);
    QVERIFY2(message.startsWith(QString::fromUtf8("获取目录失败：")) && message.contains("refused", Qt::CaseInsensitive),
             qPrintable(message));
    QVERIFY(!document.isLoaded());
}

void CatalogueFetchTest::bodyInManyPieces_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fault");  // empty: well-formed

    // About 2 MB, so the body reaches the parser in many pieces that split characters anywhere.
    QByteArray items;
    for (int i = 0; i < 12000; ++i)
        items += "<Item Name=\"软件 " + QByteArray::number(i) + " 😀\" Sort=\"分类" + QByteArray::number(i % 7)
               + "\" Size=\"" + QByteArray::number(i) + "\" Path=\"/路径/" + QByteArray::number(i) + "\"/>\n";
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DuvArov><Pack>\n" + items + "</Pack></DuvArov>";
    QByteArray gbk = QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
    gbk.replace("encoding=\"UTF-8\"", "encoding=\"GBK\"");
    const QByteArray utf16 = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                 .encode(QString::fromUtf8(utf8).replace("UTF-8", "UTF-16"));
    QTest::newRow("UTF-8") << utf8 << QString();
    QTest::newRow("GBK") << gbk << QString();
    QTest::newRow("UTF-16") << utf16 << QString();
    // A fault near the end, on line 11,003: found in the last pieces, told by its line.
    QByteArray late = gbk;
    late.insert(late.indexOf("<Item Name=\"" + QStringEncoder("GB18030").encode(QString::fromUtf8("软件 11000"))),
                "<Item Name=\"&#0;\"/>");
    QTest::newRow("GBK, fault near the end") << late << QString::fromUtf8("第 11003 行");
}

void CatalogueFetchTest::bodyInManyPieces()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, fault);

    CatalogDocument whole;
    QString wholeError;
    const bool wellFormed = whole.setContent(body, &wholeError);
    QCOMPARE(wellFormed, fault.isEmpty());

    server.setCatalogue(body);
    CatalogueLoader loader;
    CatalogDocument fetched;
    const QFuture<void> future = loader.LoadCatalogue(fetched);
    QVERIFY(waitFor(future));
    const QString message = failureOf(future);
    if (!wellFormed) {
        QCOMPARE(message, wholeError);
        QVERIFY2(message.contains(fault), qPrintable(message));
        return;
    }
    QCOMPARE(message, QString());
    const QStringList categories = fetched.categories();
    QCOMPARE(categories.size(), 7);
    QCOMPARE(categories, whole.categories());
    for (const QString& category : categories) {
        const QList<CatalogDocument::Item> items = fetched.items(category);
        const QList<CatalogDocument::Item> expected = whole.items(category);
        QCOMPARE(items.size(), expected.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].name, expected[i].name);
            QCOMPARE(items[i].size, expected[i].size);
        }
    }
    QCOMPARE(fetched.itemAt(QString::fromUtf8("分类3"), 1)->name, QString::fromUtf8("软件 10 😀"));
}

void CatalogueFetchTest::bodyLimit_data()
{
    QTest::addColumn<qint64>("declaredLength");
    QTest::addColumn<bool>("sendBody");

    QTest::newRow("a body that never ends") << qint64(-1) << true;
    QTest::newRow("a length above the limit, announced") << qint64(100) << false;
}

void CatalogueFetchTest::bodyLimit()
{
    QFETCH(qint64, declaredLength);
    QFETCH(bool, sendBody);

    EndlessServer endless;
    endless.declaredLength = declaredLength < 0 ? -1 : (declaredLength << 20);
    endless.sendBody = sendBody;
    QVERIFY(endless.listen(QHostAddress::LocalHost));
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", endless.serverPort()));
    CatalogueLoader loader(&network);
    CatalogDocument document;
    const QFuture<void> future = loader.LoadCatalogue(document);
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
    const QString message = failureOf(future);
    QVERIFY2(message.startsWith(QString::fromUtf8("获取目录失败：")) && message.contains("64 MiB"), qPrintable(message));
    QVERIFY(!document.isLoaded());
    // Refused while it arrives: the client stopped reading soon after the limit.
    QVERIFY2(endless.written < (96ll << 20), qPrintable(QString::number(endless.written)));
}

void CatalogueFetchTest::destroyedLoaderCancels()
{
    CatalogDocument document;
    QFuture<void> future;
    {
        CatalogueLoader loader;
        future = loader.LoadCatalogue(document);
    }
    QVERIFY(waitFor(future));
    QVERIFY(future.isCanceled());
    QTest::qWait(50);
    QVERIFY(!document.isLoaded());
}

QTEST_GUILESS_MAIN(CatalogueFetchTest)
#include "tst_catalogue_fetch.moc"
