// libFuzzer target for the stand-in server's request parser (StandInConnection), over a real loopback
// connection: the input's bytes, then a well-formed request (the probe), on one connection.
//
// What "answers" means here, from the connection's rules: every request it takes (complete, or refused) gets
// exactly one response, in order, each a well-formed HTTP/1.1 response whose status is the one logged for
// that request; a response that says "Connection: close" is the last, and the server then closes. So after
// the input and the probe, one of these must hold:
// - the connection is open and the last response is the probe's answer, with nothing after it;
// - the server has closed cleanly: the last response said "Connection: close" and arrived whole.
// The input may leave a request legitimately unfinished: its head took the probe in as a header, or its
// body (Content-Length) swallows the probe. Then the probe is sent once more and must be answered, unless a
// body is still open; then bytes enough to finish any body and overrun any head must end with the close.
#include "StandInConnection.h"
#include "StandInServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

StandInServer* g_server = nullptr;
const QByteArray probeName = "fuzz-probe";
const QByteArray probe = "GET /files/fuzz-probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr qint64 probeSize = 7;

[[noreturn]] void fail(const char* what, const QByteArray& received)
{
    std::fprintf(stderr, "property failed: %s\nreceived: %s\n", what,
                 received.left(2000).toPercentEncoding(" :/()-.,;").constData());
    std::abort();
}

struct Response {
    int status = 0;
    bool close = false;
    QByteArray body;
};

// The responses in what the client received, matched in order to the requests the server logged.
struct Reading {
    QList<Response> responses;
    bool partial = false;   // bytes after the last whole response
};

Reading readResponses(const QByteArray& in, const QList<StandInServer::LoggedRequest>& log, bool ended)
{
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 ([0-9]{3}) [^\\r\\n]*$"));
    Reading r;
    qsizetype at = 0;
    while (at < in.size()) {
        const qsizetype headEnd = in.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            r.partial = true;
            break;
        }
        const QList<QByteArray> lines = in.mid(at, headEnd - at).split('\n');
        const auto match = statusLine.match(QString::fromLatin1(lines.first().chopped(lines.first().endsWith('\r'))));
        if (!match.hasMatch())
            fail("a response starts with an HTTP/1.1 status line", in);
        Response response;
        response.status = match.captured(1).toInt();
        qint64 length = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(": ");
            if (colon <= 0)
                fail("a response's header lines are name: value", in);
            const QByteArray name = line.left(colon).toLower(), value = line.mid(colon + 2);
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "connection" && value == "close")
                response.close = true;
        }
        at = headEnd + 4;
        if (response.status >= 100 && response.status < 200)
            continue;   // an interim response (100 Continue) answers no request by itself
        const qsizetype index = r.responses.size();
        if (index >= log.size())
            fail("every response answers a logged request", in);
        if (log[index].status != response.status)
            fail("a response carries the status logged for its request", in);
        if (!r.responses.isEmpty() && r.responses.last().close)
            fail("nothing follows a response that closes the connection", in);
        const bool noBody = log[index].method == "HEAD" || response.status == 204 || response.status == 304;
        if (noBody) {
            length = 0;
        } else if (length < 0) {
            if (!ended) {   // delimited by the close, which has not come
                r.partial = true;
                break;
            }
            length = in.size() - at;
        }
        if (in.size() - at < length) {
            r.partial = true;
            break;
        }
        response.body = in.mid(at, length);
        at += length;
        r.responses << response;
    }
    return r;
}

// Runs the event loop (client and server share this thread) until nothing moves any more.
void settle(QTcpSocket& client, QByteArray& received)
{
    auto signature = [&] {
        return std::tuple{received.size(), g_server->requestLog().size(), client.bytesToWrite(), client.state()};
    };
    auto last = signature();
    for (int quiet = 0, round = 0; quiet < 10; ++round) {
        if (round > 200000)
            fail("the exchange settles", received);
        QCoreApplication::processEvents();
        received += client.readAll();
        const auto now = signature();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

enum class Outcome { Answered, Closed, Waiting };

Outcome judge(QTcpSocket& client, const QByteArray& received)
{
    const bool ended = client.state() == QAbstractSocket::UnconnectedState;
    const QList<StandInServer::LoggedRequest> log = g_server->requestLog();
    const Reading r = readResponses(received, log, ended);
    if (r.partial)
        fail("every response arrives whole", received);
    if (r.responses.size() != log.size())
        fail("every logged request gets its response", received);
    if (ended) {
        if (r.responses.isEmpty() || !r.responses.last().close)
            fail("the server closes only after a response that says so", received);
        return Outcome::Closed;
    }
    if (!r.responses.isEmpty() && r.responses.last().close)
        fail("a response that says close is followed by the close", received);
    if (!log.isEmpty() && log.last().method == "GET" && log.last().path == "/files/" + probeName
        && r.responses.last().status == 200
        && r.responses.last().body == StandInServer::packageBytes(QString::fromLatin1(probeName), 0, probeSize))
        return Outcome::Answered;
    return Outcome::Waiting;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    static int count = 1;
    new QCoreApplication(count, *argv);
    g_server = new StandInServer;
    g_server->setCatalogue("<?xml version=\"1.0\" encoding=\"utf-8\"?><DuvArov><Pack Name=\"a\"></Pack></DuvArov>");
    g_server->addPackage(QString::fromLatin1(probeName), probeSize);
    g_server->setIdleTimeout(0);   // an idle close would hide a connection that hangs
    if (!g_server->listen())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, g_server->port());
    if (!client.waitForConnected(5000))
        std::abort();
    QByteArray received;
    client.write(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + probe);
    settle(client, received);
    Outcome outcome = judge(client, received);
    if (outcome == Outcome::Waiting) {
        // A head that took the probe in as a header has been answered: the next probe must be.
        client.write(probe);
        settle(client, received);
        outcome = judge(client, received);
    }
    if (outcome == Outcome::Waiting) {
        // Only an open body can still wait: finish any body, then overrun the head limit.
        client.write(QByteArray(StandInServer::maxBodyBytes + StandInServer::maxHeaderBytes + 1, 'x'));
        settle(client, received);
        if (judge(client, received) != Outcome::Closed)
            fail("a request still open ends, once finished or overrun, with an answer and the close", received);
    }

    // The server forgets this connection before the next input (and the leak check sees a balanced input).
    client.abort();
    for (int round = 0; !g_server->findChildren<StandInConnection*>().isEmpty(); ++round) {
        if (round > 100000)
            fail("a connection the client dropped goes", received);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    g_server->clearLog();
    return 0;
}
