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
#include <QTcpServer>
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
