#include "StandInConnection.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

constexpr qint64 chunkBytes = 64 * 1024;
// Tested before each chunk is written, so up to one chunk more can be queued: just under 256 + 64
// = 320 KiB.
constexpr qint64 maxWriteBacklog = 256 * 1024;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// True when the comma-separated header value holds the token (case-insensitive).
bool hasToken(const QByteArray& value, QByteArrayView token)
{
    // Whole list items are compared after trimming: "Keep-Alive, Upgrade" holds "keep-alive",
    // while "closed" does not hold "close".
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

StandInConnection::StandInConnection(QTcpSocket* socket, StandInServer* server)
    : QObject(server), m_socket(socket), m_server(server), m_idleTimer(new QTimer(this)),
      m_rateTimer(new QTimer(this))
{
    // Takes the socket over from the QTcpServer, so that deleting the connection deletes the
    // socket too.
    m_socket->setParent(this);
    // While a response streams, unread requests wait in the socket; this bounds how much it takes in.
    m_socket->setReadBufferSize(64 * 1024);
    m_idleTimer->setSingleShot(true);
    m_rateTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, m_socket, &QTcpSocket::abort);
    connect(m_rateTimer, &QTimer::timeout, this, &StandInConnection::pump);
    connect(m_socket, &QTcpSocket::readyRead, this, &StandInConnection::readIncoming);
    // Written bytes count as activity. The signal can still come after the last chunk was queued,
    // when nothing is left to pump, hence the state check.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        touch();
        if (m_state == State::Responding)
            pump();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    touch();
    // Data that came in before readyRead was connected may not be signalled again, so a read is
    // queued to run once the constructor has returned.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &StandInConnection::readIncoming, Qt::QueuedConnection);
}

// Restarts the idle countdown. The timeout is read anew each time, so a changed setting takes
// effect at the next activity, and 0 switches the timer off.
void StandInConnection::touch()
{
    const int ms = m_server->idleTimeout();
    if (ms > 0)
        m_idleTimer->start(ms);
    else
        m_idleTimer->stop();
}

void StandInConnection::readIncoming()
{
    touch();
    if (m_state == State::Closing) {
        m_socket->readAll();   // nothing more will be answered on this connection
        return;
    }
    if (m_state == State::Responding)
        return;                // taken up after the current response
    processBuffer();
}

// Loops because one read can hold several requests, and a short response may be finished before
// finishRequest() returns, leaving the state at ReadingHead again. An incomplete head or body
// stays in m_in until more data arrives.
void StandInConnection::processBuffer()
{
    while (m_state == State::ReadingHead || m_state == State::ReadingBody) {
        m_in += m_socket->readAll();
        if (m_state == State::ReadingHead) {
            // Empty lines before a request line are tolerated.
            qsizetype skip = 0;
            while (skip < m_in.size() && (m_in[skip] == '\r' || m_in[skip] == '\n'))
                ++skip;
            m_in.remove(0, skip);
            // The head ends at the first empty line, with LF or CRLF endings. For "GET /
            // HTTP/1.0\r\n\r\n" crlf2 is 15, so head gets 16 bytes including the first LF, and 15
            // + 3 = 18 bytes leave the buffer.
            qsizetype lf2 = m_in.indexOf("\n\n");
            qsizetype crlf2 = m_in.indexOf("\n\r\n");
            qsizetype end = -1, endLen = 0;
            if (lf2 >= 0 && (crlf2 < 0 || lf2 < crlf2)) {
                end = lf2;
                endLen = 2;
            } else if (crlf2 >= 0) {
                end = crlf2;
                endLen = 3;
            }
            // A terminator beyond the limit is refused like a missing one: the buffer is then
            // longer than the limit too, so the size test below catches both.
            if (end < 0 || end + endLen > StandInServer::maxHeaderBytes) {
                if (m_in.size() > StandInServer::maxHeaderBytes)
                    fail(431, "request head too large");
                return;   // wait for more
            }
            const QByteArray head = m_in.left(end + 1);
            m_in.remove(0, end + endLen);
            if (!parseHead(head))
                return;
            if (m_bodyExpected == 0) {
                finishRequest();
                continue;
            }
            m_state = State::ReadingBody;
            // The interim reply is sent only while no body byte has arrived; a client already
            // sending its body is not waiting for it.
            if (m_request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0
                && m_in.isEmpty())
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (m_state == State::ReadingBody) {
            if (m_in.size() < m_bodyExpected)
                return;   // wait for more
            m_request.body = m_in.left(m_bodyExpected);
            m_in.remove(0, m_bodyExpected);
            finishRequest();
        }
    }
}

// Fills m_request, m_bodyExpected and m_keepAlive. On false, fail() has already logged and
// answered the request, so the caller must just return.
bool StandInConnection::parseHead(const QByteArray& head)
{
    m_request = {};
    m_bodyExpected = 0;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        fail(400, "empty request");
        return false;
    }

    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() == 3) {
        m_request.method = parts[0];
        m_request.target = parts[1];
        m_request.version = parts[2];
    }
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()) {
        m_request.target = lines.first().left(256);
        fail(400, "malformed request line");
        return false;
    }
    for (char c : m_request.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            fail(400, "malformed request target");
            return false;
        }
    const QByteArray& v = m_request.version;
    if (v.size() != 8 || !v.startsWith("HTTP/") || v[6] != '.' || !std::isdigit(static_cast<unsigned char>(v[5]))
        || !std::isdigit(static_cast<unsigned char>(v[7]))) {
        fail(400, "malformed protocol version");
        return false;
    }
    if (v[5] != '1') {
        fail(505, "only HTTP/1.x is spoken here");
        return false;
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0 || !isToken(line.left(colon))) {
            fail(400, "malformed header line");
            return false;
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
                fail(400, "control character in a header");
                return false;
            }
        m_request.headers.emplaceBack(line.left(colon), value);
    }

    // Target: origin form "/path?query" or absolute form "http://authority/path?query".
    QByteArray rest = m_request.target;
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0)
        rest.truncate(hash);
    // Has to precede the form checks below: a CONNECT target such as "host:443" has no scheme and
    // would get 400 instead of 501.
    if (m_request.method == "CONNECT") {
        fail(501, "tunnelling is not offered");
        return false;
    }
    if (!rest.startsWith('/')) {
        const qsizetype sep = rest.indexOf("://");
        const QByteArray scheme = sep > 0 ? rest.left(sep).toLower() : QByteArray();
        if (scheme != "http" && scheme != "https") {
            fail(400, "malformed request target");
            return false;
        }
        rest = rest.mid(sep + 3);
        // The authority runs to the first '/' or '?'. After the scheme, "h:80?x=1" gives host
        // "h:80" and leaves "?x=1", which becomes "/?x=1": path "/", query "x=1".
        qsizetype authorityEnd = rest.size();
        for (char stop : {'/', '?'})
            if (const qsizetype at = rest.indexOf(stop); at >= 0)
                authorityEnd = std::min(authorityEnd, at);
        m_request.host = rest.left(authorityEnd);
        rest = rest.mid(authorityEnd);
        if (m_request.host.isEmpty()) {
            fail(400, "absolute target without a host");
            return false;
        }
        if (!rest.startsWith('/'))
            rest.prepend('/');
    }
    if (const qsizetype q = rest.indexOf('?'); q >= 0) {
        m_request.query = rest.mid(q + 1);
        rest.truncate(q);
    }
    m_request.path = rest;

    const bool http11 = v[7] != '0';
    const int hostCount = m_request.headerCount("Host");
    if (hostCount > 1 || (http11 && hostCount == 0)) {
        fail(400, "one Host header is required");
        return false;
    }
    if (m_request.host.isEmpty())
        m_request.host = m_request.header("Host");

    const QByteArray connection = m_request.header("Connection");
    m_keepAlive = http11 ? !hasToken(connection, "close") : hasToken(connection, "keep-alive");

    // The end of a coded body cannot be found without decoding it, so the request is refused and
    // the connection closed.
    if (m_request.headerCount("Transfer-Encoding") > 0) {
        fail(m_request.headerCount("Content-Length") > 0 ? 400 : 501, "transfer codings are not accepted");
        return false;
    }
    std::optional<qint64> length;
    for (const auto& [name, value] : m_request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // At most 18 digits always fit a qint64. Repeated headers pass if their numbers agree: "5"
        // and "05" do, "5" and "6" do not.
        bool ok = !value.isEmpty() && value.size() <= 18
                  && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        const qint64 n = ok ? value.toLongLong(&ok) : 0;
        if (!ok || (length && *length != n)) {
            fail(400, "malformed Content-Length");
            return false;
        }
        length = n;
    }
    if (length && *length > StandInServer::maxBodyBytes) {
        fail(413, "request body too large");
        return false;
    }
    m_bodyExpected = length.value_or(0);
    return true;
}

void StandInConnection::finishRequest()
{
    StandInResponse response = m_server->respond(m_request);
    if (m_request.method == "HEAD")
        response.sendBody = false;
    // The entry is logged with its status before the response is written, so it is in place by the
    // time the client sees an answer.
    m_request.status = response.status;
    m_server->log(m_request);
    startResponse(std::move(response));
}

void StandInConnection::fail(int status, const QByteArray& reason)
{
    m_request.status = status;
    m_server->log(m_request);
    m_in.clear();
    StandInResponse response = StandInResponse::text(status, reason + '\n', true);
    // The answer to a HEAD has no body, a refusal too: the client would read the text as another response.
    if (m_request.method == "HEAD")
        response.sendBody = false;
    startResponse(std::move(response));
}

void StandInConnection::startResponse(StandInResponse response)
{
    m_response = std::move(response);
    // Clearing both flags also keeps the next test from closing the connection for lack of a
    // length.
    if (m_response.status == 204 || m_response.status == 304 || m_response.status < 200) {
        m_response.sendBody = false;
        m_response.contentLength = false;
    }
    if (!m_response.contentLength && m_response.sendBody)
        m_response.close = true;   // the end of the body is the end of the connection
    if (!m_keepAlive)
        m_response.close = true;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' '
                      + reasonPhrase(m_response.status) + "\r\nServer: zuva-standin\r\n";
    for (const auto& [name, value] : m_response.headers)
        head += name + ": " + value + "\r\n";
    if (m_response.contentLength)
        head += "Content-Length: " + QByteArray::number(m_response.length) + "\r\n";
    if (m_response.close)
        head += "Connection: close\r\n";
    else if (m_request.version == "HTTP/1.0")
        head += "Connection: keep-alive\r\n";
    head += "\r\n";

    m_state = State::Responding;
    m_socket->write(head);
    m_sent = 0;
    m_rateSent = 0;
    m_rateUsed = m_server->rateLimit();
    m_clock.start();
    // Done only after Content-Length was written: HEAD reports the full length, yet pump() finds
    // nothing to send.
    if (!m_response.sendBody)
        m_response.length = 0;
    pump();
}

// m_sent holds the position between calls, so it does not matter whether bytesWritten or the timer
// resumes the body, or whether a call comes early.
void StandInConnection::pump()
{
    if (m_state != State::Responding)
        return;
    while (m_sent < m_response.length) {
        if (m_socket->bytesToWrite() >= maxWriteBacklog)
            return;   // resumed by bytesWritten
        qint64 n = std::min(chunkBytes, m_response.length - m_sent);
        const qint64 rate = m_response.rateLimited ? m_server->rateLimit() : 0;
        if (rate > 0) {
            if (rate != m_rateUsed) {   // a new limit counts from now
                m_rateUsed = rate;
                m_rateSent = 0;
                m_clock.restart();
            }
            // Allow what the rate has earned so far plus a burst of 1/20 s.
            const qint64 burst = std::max<qint64>(1, rate / 20);
            // At 1000 bytes/s the burst is 50: at 0 ms, 50 bytes are earned and sent; then earned
            // is 0 and the wait is (0 + 50) * 1000 / 1000 = 50 ms.
            const qint64 earned = rate * m_clock.elapsed() / 1000 + burst - m_rateSent;
            if (earned <= 0) {
                const qint64 wait = (-earned + std::min(n, burst)) * 1000 / rate;
                // The lower bound avoids a run of tiny timer steps; the upper one lets a raised
                // limit be noticed within about a second.
                m_rateTimer->start(static_cast<int>(std::clamp<qint64>(wait, 5, 1000)));
                return;
            }
            n = std::min(n, earned);
        }
        const qint64 at = m_response.offset + m_sent;
        const QByteArray chunk = m_response.generatedName
                                     ? StandInServer::packageBytes(*m_response.generatedName, at, n)
                                     : m_response.bytes.mid(at, n);
        m_socket->write(chunk);
        m_sent += n;
        m_rateSent += n;
    }
    responseDone();
}

void StandInConnection::responseDone()
{
    // The timer may still be running if bytesWritten led to the last chunk.
    m_rateTimer->stop();
    const bool close = m_response.close;
    m_response = {};
    if (close) {
        m_state = State::Closing;
        // Unlike abort(), this lets the queued bytes go out before the connection closes.
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::ReadingHead;
    m_request = {};
    // Pipelined requests already waiting are answered in order; queued so that the call chain stays flat.
    QMetaObject::invokeMethod(this, &StandInConnection::processBuffer, Qt::QueuedConnection);
}
