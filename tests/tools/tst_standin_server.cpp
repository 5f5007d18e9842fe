#include "StandInServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

const QByteArray clientId = "6F1C3A9E5B7D4E20A8C1F3B5D7E9A0C2";
const QByteArray scriptPath = "/Client/Msg/" + clientId + "/DuvArov.php";

struct HttpResult
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

// One request through Qt's client, waited for in a local event loop.
HttpResult fetch(QNetworkAccessManager& nam, const QNetworkRequest& request, const QByteArray& verb = "GET",
                 const QByteArray& body = {})
{
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    r.body = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    reply->abort();
    reply->deleteLater();
    return r;
}

HttpResult get(QNetworkAccessManager& nam, const QString& url, const QByteArray& range = {})
{
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    return fetch(nam, request);
}

struct RawResponse
{
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool complete = false;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    bool hasHeader(const QByteArray& name) const
    {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
};

// Blocking reads: only for a server that runs on another thread.
bool waitFor(QTcpSocket& s, const std::function<bool()>& ready, QElapsedTimer& clock)
{
    while (!ready()) {
        if (clock.hasExpired(5000))
            return false;
        if (!s.waitForReadyRead(50) && s.state() != QAbstractSocket::ConnectedState && !ready())
            return false;
    }
    return true;
}

// Reads one response; its body by Content-Length, else to the end of the connection.
RawResponse readResponse(QTcpSocket& s, bool headRequest = false)
{
    RawResponse r;
    QElapsedTimer clock;
    clock.start();
    if (!waitFor(s, [&] { return s.canReadLine(); }, clock))
        return r;
    const QList<QByteArray> statusLine = s.readLine().trimmed().split(' ');
    if (statusLine.size() < 2 || statusLine[0] != "HTTP/1.1")
        return r;
    r.status = statusLine[1].toInt();
    for (;;) {
        if (!waitFor(s, [&] { return s.canReadLine(); }, clock))
            return r;
        const QByteArray line = s.readLine().trimmed();
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    if (headRequest) {
        r.complete = true;
        return r;
    }
    if (r.hasHeader("Content-Length")) {
        const qint64 n = r.header("Content-Length").toLongLong();
        if (!waitFor(s, [&] { return s.bytesAvailable() >= n; }, clock))
            return r;
        r.body = s.read(n);
        r.complete = true;
    } else {
        while (s.state() == QAbstractSocket::ConnectedState && !clock.hasExpired(5000))
            s.waitForReadyRead(50);
        r.body = s.readAll();
        r.complete = s.state() != QAbstractSocket::ConnectedState;
    }
    return r;
}

bool connectTo(QTcpSocket& s, quint16 port)
{
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(3000);
}

bool waitClosed(QTcpSocket& s)
{
    QElapsedTimer clock;
    clock.start();
    while (s.state() != QAbstractSocket::UnconnectedState && !clock.hasExpired(3000)) {
        s.waitForReadyRead(50);
        s.readAll();
    }
    return s.state() == QAbstractSocket::UnconnectedState;
}

// Resident memory of this process (0 where /proc is not there).
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

QByteArray getRequest(const QByteArray& target, const QByteArray& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

} // namespace

class TestStandInServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rangeRequests_data();
    void rangeRequests();
    void headAnswersHeadersOnly();
    void refusedHeadHasNoBody_data();
    void refusedHeadHasNoBody();
    void packageBytesDependOnNameAndPositionOnly();
    void malformedRequests_data();
    void malformedRequests();
    void proxyFormRequests();
    void addressPost_data();
    void addressPost();
    void addressOverridesAndMissingName();
    void catalogueReplies();
    void catalogueEncodingsRegisterPackages_data();
    void catalogueEncodingsRegisterPackages();
    void sampleCatalogue();
    void keepAliveAndPipelining();
    void slowClientsDoNotBlockOthers();
    void rateLimitPerConnection();
    void filesErrors();
    void installer();
    void aria2cSegmentedDownload_data();
    void aria2cSegmentedDownload();

private:
    QString url(const QByteArray& pathAndQuery) const
    {
        return m_server->proxyUrl() + QString::fromUtf8(pathAndQuery);
    }

    // Runs on a thread of its own, so that blocking raw sockets in the test can talk to it.
    QThread* m_thread = nullptr;
    StandInServer* m_server = nullptr;
    QNetworkAccessManager* m_nam = nullptr;
};

void TestStandInServer::init()
{
    m_thread = new QThread;
    m_server = new StandInServer;
    m_server->moveToThread(m_thread);
    m_thread->start();
    QVERIFY(m_server->listen());
    QVERIFY(m_server->port() != 0);
    m_nam = new QNetworkAccessManager;
    m_nam->setProxy(QNetworkProxy::NoProxy);
}

void TestStandInServer::cleanup()
{
    delete m_nam;
    m_server->deleteLater();   // deferred deletions run when the thread finishes
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void TestStandInServer::rangeRequests_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rangeSupported");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("contentRange");

    QTest::newRow("no range") << 100ll << true << QByteArray() << 200 << 0ll << 100ll << QByteArray();
    QTest::newRow("first bytes") << 100ll << true << QByteArray("bytes=0-9") << 206 << 0ll << 10ll
                                 << QByteArray("bytes 0-9/100");
    QTest::newRow("middle") << 100ll << true << QByteArray("bytes=37-61") << 206 << 37ll << 25ll
                            << QByteArray("bytes 37-61/100");
    QTest::newRow("open end") << 100ll << true << QByteArray("bytes=90-") << 206 << 90ll << 10ll
                              << QByteArray("bytes 90-99/100");
    QTest::newRow("last byte only") << 100ll << true << QByteArray("bytes=99-99") << 206 << 99ll << 1ll
                                    << QByteArray("bytes 99-99/100");
    QTest::newRow("end past size is clipped") << 100ll << true << QByteArray("bytes=95-5000") << 206 << 95ll << 5ll
                                              << QByteArray("bytes 95-99/100");
    QTest::newRow("suffix") << 100ll << true << QByteArray("bytes=-7") << 206 << 93ll << 7ll
                            << QByteArray("bytes 93-99/100");
    QTest::newRow("suffix longer than file") << 100ll << true << QByteArray("bytes=-500") << 206 << 0ll << 100ll
                                             << QByteArray("bytes 0-99/100");
    QTest::newRow("start at size") << 100ll << true << QByteArray("bytes=100-") << 416 << 0ll << 0ll
                                   << QByteArray("bytes */100");
    QTest::newRow("start past size") << 100ll << true << QByteArray("bytes=500-600") << 416 << 0ll << 0ll
                                     << QByteArray("bytes */100");
    QTest::newRow("empty suffix") << 100ll << true << QByteArray("bytes=-0") << 416 << 0ll << 0ll
                                  << QByteArray("bytes */100");
    QTest::newRow("empty file") << 0ll << true << QByteArray("bytes=0-") << 416 << 0ll << 0ll << QByteArray("bytes */0");
    QTest::newRow("reversed range is ignored") << 100ll << true << QByteArray("bytes=50-10") << 200 << 0ll << 100ll
                                               << QByteArray();
    QTest::newRow("several ranges are ignored") << 100ll << true << QByteArray("bytes=0-1,5-6") << 200 << 0ll << 100ll
                                                << QByteArray();
    QTest::newRow("other unit is ignored") << 100ll << true << QByteArray("items=0-5") << 200 << 0ll << 100ll
                                           << QByteArray();
    QTest::newRow("no-range mode sends whole") << 100ll << false << QByteArray("bytes=10-19") << 200 << 0ll << 100ll
                                               << QByteArray();
    // Crosses several generated chunks of the body at an odd offset.
    QTest::newRow("large, unaligned") << 1000003ll << true << QByteArray("bytes=65533-400001") << 206 << 65533ll
                                      << 334469ll << QByteArray("bytes 65533-400001/1000003");
}

void TestStandInServer::rangeRequests()
{
    QFETCH(qint64, size);
    QFETCH(bool, rangeSupported);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(QByteArray, contentRange);

    const QString name = QStringLiteral("演示包 %1.zip").arg(size);
    m_server->addPackage(name, size);
    m_server->setRangeSupported(rangeSupported);
    const HttpResult r = get(*m_nam, m_server->packageUrl(name), range);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Range"), contentRange);
    QCOMPARE(r.header("Accept-Ranges"), rangeSupported ? QByteArray("bytes") : QByteArray("none"));
    if (status != 416) {
        QCOMPARE(r.header("Content-Length").toLongLong(), length);
        QCOMPARE(r.body.size(), length);
        QVERIFY(r.body == StandInServer::packageBytes(name, offset, length));
    }
}

void TestStandInServer::headAnswersHeadersOnly()
{
    const qint64 fiftyGb = 50ll * 1024 * 1024 * 1024;
    m_server->addPackage(QStringLiteral("big.iso"), fiftyGb);
    m_server->addPackage(QStringLiteral("small.bin"), 300);

    // On one keep-alive connection: a body after the HEAD answer would be read as the next response.
    QTcpSocket s;
    QVERIFY(connectTo(s, m_server->port()));
    s.write("HEAD /files/big.iso HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawResponse head = readResponse(s, true);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length"), QByteArray::number(fiftyGb));
    QCOMPARE(head.header("Accept-Ranges"), QByteArray("bytes"));

    s.write("HEAD /files/small.bin HTTP/1.1\r\nHost: x\r\nRange: bytes=100-\r\n\r\n");
    const RawResponse headRange = readResponse(s, true);
    QCOMPARE(headRange.status, 206);
    QCOMPARE(headRange.header("Content-Length"), QByteArray("200"));
    QCOMPARE(headRange.header("Content-Range"), QByteArray("bytes 100-299/300"));

    s.write(getRequest("/files/small.bin", "Range: bytes=0-3\r\n"));
    const RawResponse after = readResponse(s);
    QCOMPARE(after.status, 206);
    QCOMPARE(after.body, StandInServer::packageBytes(QStringLiteral("small.bin"), 0, 4));

    m_server->setCatalogue("<DuvArov/>");
    s.write("HEAD " + scriptPath + "?token= HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawResponse headCatalogue = readResponse(s, true);
    QCOMPARE(headCatalogue.status, 200);
    QCOMPARE(headCatalogue.header("Content-Length"), QByteArray("10"));
    s.write(getRequest("/nothing-here"));
    QCOMPARE(readResponse(s).status, 404);
}

void TestStandInServer::refusedHeadHasNoBody_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("bad version") << QByteArray("HEAD /files/a HTTP/1.H\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("version 2") << QByteArray("HEAD /files/a HTTP/2.0\r\nHost: a\r\n\r\n") << 505;
    QTest::newRow("no Host in 1.1") << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << 400;
}

void TestStandInServer::refusedHeadHasNoBody()
{
    // The client reads the answer to its HEAD without a body, whatever the status: the error text would be
    // taken for the start of another response.
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTcpSocket s;
    QVERIFY(connectTo(s, m_server->port()));
    s.write(request);
    const RawResponse r = readResponse(s, true);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Connection"), QByteArray("close"));
    QByteArray after;
    QElapsedTimer clock;
    clock.start();
    while (s.state() != QAbstractSocket::UnconnectedState && !clock.hasExpired(3000)) {
        s.waitForReadyRead(50);
        after += s.readAll();
    }
    after += s.readAll();
    QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(after, QByteArray());
}

void TestStandInServer::packageBytesDependOnNameAndPositionOnly()
{
    const QString name = QStringLiteral("Tool & Co 1.0.exe");
    const QByteArray whole = StandInServer::packageBytes(name, 0, 4096);
    QCOMPARE(whole.size(), 4096);
    for (qint64 offset : {0, 1, 7, 8, 9, 1001, 4000})
        for (qint64 length : {1, 3, 8, 17, 96})
            QCOMPARE(StandInServer::packageBytes(name, offset, length), whole.mid(offset, length));
    QVERIFY(StandInServer::packageBytes(QStringLiteral("Tool & Co 1.1.exe"), 0, 64) != whole.left(64));
    // Far offsets, as in a file of tens of gigabytes, are as cheap and as stable as near ones.
    const qint64 far = 50ll * 1024 * 1024 * 1024 - 16;
    QCOMPARE(StandInServer::packageBytes(name, far, 16).mid(5), StandInServer::packageBytes(name, far + 5, 11));
    QVERIFY(StandInServer::packageBytes(name, 0, 0).isEmpty());
    // Not a constant fill.
    QVERIFY(QSet<char>(whole.begin(), whole.end()).size() > 200);
}

void TestStandInServer::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("not http") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("binary junk") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16) << 400;
    QTest::newRow("four request-line words") << QByteArray("GET / x HTTP/1.1\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("bad version") << QByteArray("GET / HTTP/one\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("version 2") << QByteArray("GET / HTTP/2.0\r\nHost: a\r\n\r\n") << 505;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nBroken\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n  more\r\n\r\n") << 400;
    QTest::newRow("no Host in 1.1") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two Hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << 400;
    QTest::newRow("relative target") << QByteArray("GET files/a HTTP/1.1\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("absolute target without host") << QByteArray("GET http:///a HTTP/1.1\r\nHost: a\r\n\r\n") << 400;
    QTest::newRow("bad Content-Length")
        << QByteArray("POST " + scriptPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n") << 400;
    QTest::newRow("negative Content-Length")
        << QByteArray("POST " + scriptPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("conflicting Content-Length")
        << QByteArray("POST " + scriptPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd")
        << 400;
    QTest::newRow("chunked body") << QByteArray("POST " + scriptPath
                                                + " HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                  << 501;
    QTest::newRow("body too large")
        << QByteArray("POST " + scriptPath + " HTTP/1.1\r\nHost: a\r\nContent-Length: "
                      + QByteArray::number(StandInServer::maxBodyBytes + 1) + "\r\n\r\n")
        << 413;
    QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nX-Fill: "
                                                  + QByteArray(StandInServer::maxHeaderBytes, 'f') + "\r\n\r\n")
                                    << 431;
    QTest::newRow("head too large, never ended")
        << QByteArray("GET /" + QByteArray(StandInServer::maxHeaderBytes + 10, 'a')) << 431;
    QTest::newRow("tunnel") << QByteArray("CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n") << 501;
}

void TestStandInServer::malformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    m_server->setCatalogue("<DuvArov><Msg>ok</Msg></DuvArov>");

    QTcpSocket bad;
    QVERIFY(connectTo(bad, m_server->port()));
    bad.write(request);
    const RawResponse r = readResponse(bad);
    QCOMPARE(r.status, status);
    QVERIFY(r.complete);
    QCOMPARE(r.header("Connection"), QByteArray("close"));
    QVERIFY(waitClosed(bad));
    const auto log = m_server->requestLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().status, status);

    // The server is still there for the next client.
    const HttpResult next = get(*m_nam, url(scriptPath + "?token="));
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, QByteArray("<DuvArov><Msg>ok</Msg></DuvArov>"));
}

void TestStandInServer::proxyFormRequests()
{
    m_server->setCatalogue("<DuvArov><Msg/></DuvArov>");
    m_server->addPackage(QStringLiteral("a.bin"), 50);
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server->port()));

    QList<quint32> labels;
    for (int i = 0; i < 2; ++i) {
        const quint32 label = QRandomGenerator::global()->bounded(2147483647u);
        labels.append(label);
        const QString target = QStringLiteral("http://%1.zuvasoft.cn/Client/Msg/%2/DuvArov.php?token=")
                                   .arg(label)
                                   .arg(QString::fromLatin1(clientId));
        const HttpResult r = fetch(nam, QNetworkRequest(QUrl(target)));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("<DuvArov><Msg/></DuvArov>"));
    }
    const auto log = m_server->requestLog();
    QCOMPARE(log.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QByteArray host = QByteArray::number(labels[i]) + ".zuvasoft.cn";
        QCOMPARE(log[i].target, "http://" + host + scriptPath + "?token=");
        QCOMPARE(log[i].host, host);
        QCOMPARE(log[i].path, scriptPath);
        QCOMPARE(log[i].query, QByteArray("token="));
        QCOMPARE(log[i].header("Host"), host);
    }

    // A proxy-form target with a port and another scheme spelling reaches the same routes.
    QTcpSocket s;
    QVERIFY(connectTo(s, m_server->port()));
    s.write("GET HTTP://987654321.example.org:8080/files/a.bin HTTP/1.1\r\nHost: 987654321.example.org:8080\r\n\r\n");
    const RawResponse file = readResponse(s);
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, StandInServer::packageBytes(QStringLiteral("a.bin"), 0, 50));
    QCOMPARE(m_server->requestLog().last().host, QByteArray("987654321.example.org:8080"));
}

void TestStandInServer::addressPost_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");

    const auto encoded = [](const QString& n) { return "name=" + QUrl::toPercentEncoding(n); };
    const QString plain = QStringLiteral("Setup-2.0.exe");
    const QString reserved = QStringLiteral("A&B=C+D 100% 完成.zip");
    const QString chinese = QStringLiteral("青松办公套件 2023 专业版");
    QTest::newRow("plain") << plain << encoded(plain);
    QTest::newRow("reserved characters") << reserved << encoded(reserved);
    QTest::newRow("chinese") << chinese << encoded(chinese);
    QTest::newRow("plus for space") << QStringLiteral("a b c") << QByteArray("name=a+b+c");
    QTest::newRow("other fields around") << QStringLiteral("x/y") << QByteArray("token=&name=x%2Fy&extra=1");
    QTest::newRow("empty name") << QString() << QByteArray("name=");
}

void TestStandInServer::addressPost()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);

    // This one runs on the test's own thread, as most users of the library do.
    StandInServer server;
    QVERIFY(server.listen());
    server.addPackage(name, 321);
    QNetworkRequest request(QUrl(server.proxyUrl() + QString::fromLatin1(scriptPath) + QStringLiteral("?token=")));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zuva"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const HttpResult r = fetch(*m_nam, request, "POST", body);
    QCOMPARE(r.status, 200);
    QVERIFY(r.header("Content-Type").startsWith("text/plain"));
    const QString answer = QString::fromUtf8(r.body);
    QCOMPARE(answer, server.packageUrl(name));
    QVERIFY(answer.startsWith(QStringLiteral("http://127.0.0.1:%1/files/").arg(server.port())));

    const auto log = server.requestLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].method, QByteArray("POST"));
    QCOMPARE(log[0].body, body);
    QCOMPARE(log[0].header("user-agent"), QByteArray("Zuva"));
    QCOMPARE(log[0].headerCount("Content-Type"), 1);

    // The address leads to the package's bytes.
    const HttpResult file = get(*m_nam, answer);
    if (name.isEmpty()) {
        QCOMPARE(file.status, 404);
    } else {
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, StandInServer::packageBytes(name, 0, 321));
    }
}

void TestStandInServer::addressOverridesAndMissingName()
{
    QNetworkRequest request{QUrl(url(scriptPath + "?token="))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    m_server->setAddressReply(QStringLiteral("服务器维护中"));
    HttpResult r = fetch(*m_nam, request, "POST", "name=x");
    QCOMPARE(r.status, 200);
    QCOMPARE(QString::fromUtf8(r.body), QStringLiteral("服务器维护中"));

    m_server->setAddressReply(500, QStringLiteral("boom"));
    r = fetch(*m_nam, request, "POST", "name=x");
    QCOMPARE(r.status, 500);
    QCOMPARE(r.body, QByteArray("boom"));

    m_server->clearAddressReply();
    r = fetch(*m_nam, request, "POST", "nom=x");
    QCOMPARE(r.status, 400);
    r = fetch(*m_nam, request, "POST", "name=x");
    QCOMPARE(r.status, 200);
    QCOMPARE(QString::fromUtf8(r.body), m_server->packageUrl(QStringLiteral("x")));

    r = fetch(*m_nam, request, "PUT", "name=x");
    QCOMPARE(r.status, 405);
}

void TestStandInServer::catalogueReplies()
{
    const QString target = url(scriptPath + "?token=");
    QCOMPARE(get(*m_nam, target).status, 404);   // nothing to serve yet

    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<DuvArov><Msg>\xc4\xe3\xba\xc3</Msg></DuvArov>";
    m_server->setCatalogue(xml);
    HttpResult r = get(*m_nam, target);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, xml);                       // byte for byte, the declaration decides the encoding
    QCOMPARE(r.header("Content-Type"), QByteArray("application/xml"));
    // Any client identifier and query answer the same.
    QCOMPARE(get(*m_nam, url("/Client/Msg/0000/DuvArov.php?token=abc&x=1")).body, xml);
    QCOMPARE(get(*m_nam, url("/Client/Msg//DuvArov.php")).status, 404);

    m_server->setCatalogueReply(503, "maintenance");
    r = get(*m_nam, target);
    QCOMPARE(r.status, 503);
    QCOMPARE(r.body, QByteArray("maintenance"));
    m_server->setCatalogueReply(200, QByteArray());
    r = get(*m_nam, target);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());
    m_server->clearCatalogueReply();
    QCOMPARE(get(*m_nam, target).body, xml);
}

void TestStandInServer::catalogueEncodingsRegisterPackages_data()
{
    QTest::addColumn<QByteArray>("document");

    const QString text = QStringLiteral("<DuvArov><Pack><Item Sort=\"工具\" Name=\"系统工具箱 1.0\" Size=\" +1234 \"/>"
                                        "<Item Name=\"bad size\" Size=\"12x\"/></Pack>"
                                        "<Item Name=\"not in Pack\" Size=\"5\"/></DuvArov>");
    QStringEncoder gbk("GB18030");
    QTest::newRow("utf-8") << ("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + text.toUtf8());
    QTest::newRow("gbk by gb2312 label") << ("<?xml version=\"1.0\" encoding=\"gb2312\"?>" + QByteArray(gbk.encode(text)));
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("utf-16 with BOM") << QByteArray(utf16.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>") + text));
}

void TestStandInServer::catalogueEncodingsRegisterPackages()
{
    QFETCH(QByteArray, document);
    m_server->setCatalogue(document);
    QCOMPARE(m_server->packageSize(QStringLiteral("系统工具箱 1.0")), 1234);
    QCOMPARE(m_server->packageSize(QStringLiteral("bad size")), 0);
    QVERIFY(!m_server->hasPackage(QStringLiteral("not in Pack")));
}

void TestStandInServer::sampleCatalogue()
{
    QVERIFY(m_server->loadCatalogueFile(QStringLiteral(ZUVA_SAMPLE_CATALOGUE)));
    QFile file(QStringLiteral(ZUVA_SAMPLE_CATALOGUE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(get(*m_nam, url(scriptPath + "?token=")).body, bytes);

    // Read it independently of the server: what the demo relies on.
    QXmlStreamReader reader(bytes);
    QStringList categories;
    int items = 0;
    qint64 smallest = std::numeric_limits<qint64>::max(), largest = 0;
    bool update = false, remoteTool = false, chineseName = false, englishName = false;
    QString message;
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement())
            path.removeLast();
        if (!reader.isStartElement())
            continue;
        path.append(reader.name().toString());
        const auto a = reader.attributes();
        const QString where = path.join(u'/');
        if (where == u"DuvArov/Msg") {
            message = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            path.removeLast();
        } else if (where == u"DuvArov/Update") {
            update = a.value(QStringLiteral("Version")) == u"1.0.1.0" && a.value(QStringLiteral("Url")).startsWith(u"http");
        } else if (where == u"DuvArov/Cache/Item" && a.value(QStringLiteral("ID")) == u"RazOrev") {
            remoteTool = a.value(QStringLiteral("Url")).startsWith(u"http://");
        } else if (where == u"DuvArov/Pack/Item") {
            ++items;
            const QString name = a.value(QStringLiteral("Name")).toString();
            const qint64 size = a.value(QStringLiteral("Size")).toLongLong();
            if (!categories.contains(a.value(QStringLiteral("Sort")).toString()))
                categories.append(a.value(QStringLiteral("Sort")).toString());
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
            chineseName |= std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x4e00; });
            englishName |= name.front().isLetter() && name.front().unicode() < 128;
            QCOMPARE(m_server->packageSize(name), size);
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QVERIFY(items >= 80);
    QVERIFY(categories.size() >= 6);
    QVERIFY(std::any_of(categories.begin(), categories.end(), [](const QString& c) { return c.contains(u'\''); }));
    QVERIFY(smallest >= 100 * 1024 && smallest < 1024 * 1024);
    QVERIFY(largest <= 50ll * 1024 * 1024 * 1024 && largest > 10ll * 1024 * 1024 * 1024);
    QVERIFY(chineseName && englishName);
    QVERIFY(update);
    QVERIFY(remoteTool);
    QVERIFY(message.trimmed().isEmpty());
}

void TestStandInServer::keepAliveAndPipelining()
{
    m_server->addPackage(QStringLiteral("p.bin"), 64);
    m_server->addPackage(QStringLiteral("q.bin"), 4000);
    // The first answer is slowed, so the requests behind it wait in the connection until it is out.
    m_server->setRateLimit(20000);
    QTcpSocket s;
    QVERIFY(connectTo(s, m_server->port()));
    // Three requests in one write; answered in order on the one connection, then closed as asked.
    s.write(getRequest("/files/q.bin", "Range: bytes=1000-2999\r\n") + getRequest("/files/p.bin", "Range: bytes=10-19\r\n")
            + getRequest("/files/p.bin", "Connection: close\r\n"));
    const RawResponse first = readResponse(s), second = readResponse(s), third = readResponse(s);
    QCOMPARE(first.status, 206);
    QCOMPARE(first.body, StandInServer::packageBytes(QStringLiteral("q.bin"), 1000, 2000));
    QCOMPARE(second.status, 206);
    QCOMPARE(second.body, StandInServer::packageBytes(QStringLiteral("p.bin"), 10, 10));
    QCOMPARE(third.status, 200);
    QCOMPARE(third.header("Connection"), QByteArray("close"));
    QCOMPARE(third.body, StandInServer::packageBytes(QStringLiteral("p.bin"), 0, 64));
    QVERIFY(waitClosed(s));

    // HTTP/1.0 closes unless asked to keep the connection.
    QTcpSocket old;
    QVERIFY(connectTo(old, m_server->port()));
    old.write("GET /files/p.bin HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    QCOMPARE(readResponse(old).header("Connection"), QByteArray("keep-alive"));
    old.write("GET /files/p.bin HTTP/1.0\r\n\r\n");
    QCOMPARE(readResponse(old).status, 200);
    QVERIFY(waitClosed(old));
    QCOMPARE(m_server->requestLog().size(), 5);
}

void TestStandInServer::slowClientsDoNotBlockOthers()
{
    m_server->setCatalogue("<DuvArov/>");
    m_server->addPackage(QStringLiteral("huge.bin"), 1ll << 30);
    const qint64 residentBefore = residentBytes();
    m_server->addPackage(QStringLiteral("p.bin"), 10);

    // One client trickles its request, another asks for gigabytes and reads nothing.
    QTcpSocket trickler, stalled;
    QVERIFY(connectTo(trickler, m_server->port()));
    QVERIFY(connectTo(stalled, m_server->port()));
    stalled.setReadBufferSize(64 * 1024);   // else Qt keeps reading into memory on our side
    trickler.write("GET /files/p.bin HT");
    trickler.flush();
    stalled.write(getRequest("/files/huge.bin"));
    stalled.flush();
    QTest::qWait(200);

    QElapsedTimer clock;
    clock.start();
    const HttpResult other = get(*m_nam, url(scriptPath));
    QCOMPARE(other.status, 200);
    QVERIFY(clock.elapsed() < 2000);
    // The gigabyte for the stalled client is made as it drains, not piled up in memory.
    if (residentBefore > 0)
        QVERIFY2(residentBytes() - residentBefore < 64 << 20, qPrintable(QString::number(residentBytes() - residentBefore)));

    for (char c : QByteArray("TP/1.1\r\nHost: slow\r\n\r\n")) {
        trickler.write(&c, 1);
        trickler.waitForBytesWritten(100);
        QTest::qWait(5);
    }
    const RawResponse slow = readResponse(trickler);
    QCOMPARE(slow.status, 200);
    QCOMPARE(slow.body, StandInServer::packageBytes(QStringLiteral("p.bin"), 0, 10));

    // The stalled download was held back by its own backlog, not generated ahead: its start is intact.
    QByteArray headAndBody;
    QElapsedTimer read;
    read.start();
    while (headAndBody.size() < 1 << 20 && !read.hasExpired(3000)) {
        if (stalled.bytesAvailable() == 0)
            stalled.waitForReadyRead(50);
        headAndBody += stalled.readAll();
    }
    const qsizetype bodyAt = headAndBody.indexOf("\r\n\r\n") + 4;
    QVERIFY(bodyAt > 4);
    QCOMPARE(headAndBody.mid(bodyAt), StandInServer::packageBytes(QStringLiteral("huge.bin"), 0, headAndBody.size() - bodyAt));
}

void TestStandInServer::rateLimitPerConnection()
{
    const qint64 size = 30000;
    m_server->addPackage(QStringLiteral("slow.bin"), size);
    m_server->setRateLimit(60000);
    m_server->setCatalogue("<DuvArov/>");

    QElapsedTimer clock;
    clock.start();
    QNetworkReply* slow = m_nam->get(QNetworkRequest(QUrl(m_server->packageUrl(QStringLiteral("slow.bin")))));
    // The limit applies per connection: the catalogue on another connection is not held up.
    QCOMPARE(get(*m_nam, url(scriptPath)).status, 200);
    QVERIFY(clock.elapsed() < 300);
    QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 5000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(slow->error(), QNetworkReply::NoError);
    QCOMPARE(slow->readAll(), StandInServer::packageBytes(QStringLiteral("slow.bin"), 0, size));
    // 30000 bytes at 60000 B/s, less the initial burst of 1/20 s: about 0.45 s.
    QVERIFY2(elapsed >= 380 && elapsed < 2000, qPrintable(QString::number(elapsed)));
    delete slow;

    m_server->setRateLimit(0);
    clock.restart();
    QCOMPARE(get(*m_nam, m_server->packageUrl(QStringLiteral("slow.bin"))).body.size(), size);
    QVERIFY(clock.elapsed() < 300);
}

void TestStandInServer::filesErrors()
{
    m_server->addPackage(QStringLiteral("p.bin"), 10);
    QCOMPARE(get(*m_nam, m_server->packageUrl(QStringLiteral("unknown.bin"))).status, 404);
    QCOMPARE(get(*m_nam, url("/files/")).status, 404);
    QNetworkRequest post{QUrl(m_server->packageUrl(QStringLiteral("p.bin")))};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QCOMPARE(fetch(*m_nam, post, "POST", "x").status, 405);

    m_server->setFilesReply(500);
    QCOMPARE(get(*m_nam, m_server->packageUrl(QStringLiteral("p.bin"))).status, 500);
    m_server->setFilesReply(0);
    QCOMPARE(get(*m_nam, m_server->packageUrl(QStringLiteral("p.bin"))).status, 200);
}

void TestStandInServer::installer()
{
    QCOMPARE(get(*m_nam, m_server->installerUrl()).status, 404);
    QByteArray exe = "MZ" + QByteArray(70000, '\0');
    for (int i = 0; i < exe.size(); i += 97)
        exe[i] = static_cast<char>(i);
    m_server->setInstaller(exe);
    m_server->setRateLimit(0);

    HttpResult r = get(*m_nam, m_server->installerUrl());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Length"), QByteArray::number(exe.size()));
    QVERIFY(r.body == exe);
    // The vendor's own file names are served too, as a proxied request sees them.
    QCOMPARE(get(*m_nam, url("/windows/RazOrev_Full_v4.0.39.0_20260424_1453.exe")).body.size(), exe.size());
    r = get(*m_nam, url("/RazOrev_Setup.exe"), "bytes=69990-");
    QCOMPARE(r.status, 206);
    QCOMPARE(r.body, exe.mid(69990));

    m_server->setInstallerContentLength(false);
    QTcpSocket s;
    QVERIFY(connectTo(s, m_server->port()));
    s.write(getRequest(StandInServer::installerPath));
    const RawResponse raw = readResponse(s);
    QCOMPARE(raw.status, 200);
    QVERIFY(!raw.hasHeader("Content-Length"));
    QVERIFY(raw.complete);
    QVERIFY(raw.body == exe);
}

void TestStandInServer::aria2cSegmentedDownload_data()
{
    QTest::addColumn<bool>("rangeSupported");
    QTest::newRow("ranges") << true;
    QTest::newRow("no ranges") << false;
}

void TestStandInServer::aria2cSegmentedDownload()
{
    QFETCH(bool, rangeSupported);
    if (!QFile::exists(QStringLiteral(ZUVA_ARIA2C_PATH)))
        QSKIP("aria2c is not installed");
    const QString name = QStringLiteral("分段 下载 & test.bin");
    const qint64 size = 4 * 1024 * 1024 + 123;
    m_server->addPackage(name, size);
    m_server->setRangeSupported(rangeSupported);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess aria;
    aria.setProcessChannelMode(QProcess::MergedChannels);
    aria.start(QStringLiteral(ZUVA_ARIA2C_PATH),
               {QStringLiteral("--no-conf"), QStringLiteral("-x4"), QStringLiteral("-s4"),
                QStringLiteral("--min-split-size=1M"), QStringLiteral("--dir=") + dir.path(),
                QStringLiteral("--allow-overwrite=true"), QStringLiteral("--console-log-level=warn"),
                m_server->packageUrl(name)});
    QVERIFY(aria.waitForFinished(20000));
    QVERIFY2(aria.exitCode() == 0, aria.readAll().constData());

    QFile out(dir.filePath(name));
    QVERIFY2(out.open(QIODevice::ReadOnly), qPrintable(out.fileName()));
    QVERIFY(out.readAll() == StandInServer::packageBytes(name, 0, size));
    const auto log = m_server->requestLog();
    const auto ranged = std::count_if(log.begin(), log.end(), [](const auto& e) { return e.status == 206; });
    if (rangeSupported)
        QVERIFY2(ranged >= 2, qPrintable(QString::number(ranged)));
    else
        QCOMPARE(ranged, 0);
}

QTEST_GUILESS_MAIN(TestStandInServer)
#include "tst_standin_server.moc"
