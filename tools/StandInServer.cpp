/*
 * Answers HTTP requests on the loopback address with a catalogue, package addresses, package files
 * and an installer, as m_settings says. acceptConnections() hands each socket to a
 * StandInConnection, which calls respond() for the answer and log() for the record. respond()
 * routes by path and method, and serveBytes() applies Range to both kinds of download. Packages
 * are kept as name and size only; their bytes are computed from the name. Settings and log are
 * shared under m_mutex, while listen() and close() run their work in the object's own thread.
 */
#include "StandInServer.h"

#include "StandInConnection.h"
#include "StandInResponse.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

// respond() matches a pattern instead of this constant, so a changed path must still end in a
// segment that starts with "RazOrev" and ends in ".exe".
const char* const StandInServer::installerPath = "/RazOrev/RazOrev_Setup.exe";

namespace {

quint64 nameSeed(const QString& name)
{
    quint64 h = 14695981039346656037ull;   // FNV-1a over the UTF-8 bytes
    for (char c : name.toUtf8()) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the hash would differ between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Scrambles a 64-bit value so that neighbouring inputs, such as successive block numbers, give
// unrelated outputs. The unsigned products are meant to wrap.
quint64 splitMix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Text of the catalogue for reading its package list: the BOM or the XML declaration names the encoding.
QString decodeDocument(const QByteArray& xml)
{
    if (xml.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(xml.mid(3));
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(xml.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return utf16.decode(xml.mid(2));
    }
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    // Latin-1 turns each byte into one character whatever the real encoding is, so an ASCII
    // declaration can be matched before the encoding is known.
    const auto match = declaration.match(QString::fromLatin1(xml.left(256)));
    if (match.hasMatch()) {
        QString label = match.captured(1).toLower();
        if (label == u"gb2312" || label == u"gbk")
            label = QStringLiteral("GB18030");   // GB2312 labels carry GBK bytes in practice
        QStringDecoder decoder(label.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(xml);
    }
    return QString::fromUtf8(xml);
}

// Unreadable, zero and negative sizes become 0, so the package exists but is empty: " 12 " gives
// 12, "12 KB" and "-5" give 0.
qint64 parseSize(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Names and sizes of /DuvArov/Pack/Item.
QList<std::pair<QString, qint64>> cataloguePackages(const QByteArray& xml)
{
    QList<std::pair<QString, qint64>> packages;
    QString text = decodeDocument(xml);
    // The reader gets text, not bytes: the declaration's encoding has already been applied.
    static const QRegularExpression declaration(QStringLiteral(R"(^\s*<\?xml[^?]*\?>)"));
    text.remove(declaration);
    QXmlStreamReader reader(text);
    int depth = 0;
    bool inRoot = false, inPack = false;
    // atEnd() is also true after a parse error, so malformed text ends the loop and the items
    // found until then are kept.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Depth fixes the position in the tree: root 1, Pack 2, Item 3. inPack is set anew by
            // each element at depth 2, so items under a sibling of Pack, or nested deeper, are not
            // taken.
            ++depth;
            if (depth == 1)
                inRoot = reader.name() == u"DuvArov";
            else if (depth == 2)
                inPack = inRoot && reader.name() == u"Pack";
            else if (depth == 3 && inPack && reader.name() == u"Item") {
                const auto attributes = reader.attributes();
                packages.emplaceBack(attributes.value(QStringLiteral("Name")).toString(),
                                     parseSize(attributes.value(QStringLiteral("Size")).toString()));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return packages;
}

// Whole means the Range header is to be ignored; first and last are both inclusive and count only
// for Part.
struct ByteRange
{
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    qint64 first = 0, last = 0;
};

// One "bytes=" range; anything else (several ranges, other units, bad syntax) is ignored and the whole
// representation is sent, as a server may.
ByteRange parseRange(const QByteArray& header, qint64 size)
{
    ByteRange r;
    const QByteArray spec = header.trimmed();
    if (!spec.toLower().startsWith("bytes="))
        return r;
    const QByteArray set = spec.mid(6).trimmed();
    if (set.contains(','))
        return r;
    const qsizetype dash = set.indexOf('-');
    if (dash < 0)
        return r;
    const QByteArray a = set.left(dash).trimmed(), b = set.mid(dash + 1).trimmed();
    const auto digits = [](const QByteArray& s) {
        return !s.isEmpty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (a.isEmpty()) {   // suffix: the last N bytes
        if (!digits(b))
            return r;
        const qint64 n = b.toLongLong();
        if (n == 0 || size == 0)
            return {ByteRange::Unsatisfiable};
        // With size 1000, "-300" gives 700 to 999, and "-5000" is capped to 0 to 999.
        return {ByteRange::Part, size - std::min(n, size), size - 1};
    }
    if (!digits(a) || (!b.isEmpty() && !digits(b)))
        return r;
    const qint64 first = a.toLongLong();
    if (!b.isEmpty() && b.toLongLong() < first)
        return r;   // syntactically invalid: ignored
    if (first >= size)
        return {ByteRange::Unsatisfiable};
    // With size 1000, "990-2000" becomes 990 to 999, while "1000-" was refused just above, as is
    // any start when size is 0.
    const qint64 last = b.isEmpty() ? size - 1 : std::min(b.toLongLong(), size - 1);
    return {ByteRange::Part, first, last};
}

// A GET or HEAD of a byte representation of `size` bytes, honouring Range when supported.
StandInResponse serveBytes(const StandInServer::LoggedRequest& request, qint64 size, const QByteArray& etag,
                           bool rangeSupported)
{
    // Describes which bytes to send but attaches none: the caller sets bytes or generatedName
    // afterwards, except on a 416, whose text is already in place.
    StandInResponse r;
    r.headers.emplaceBack("Content-Type", "application/octet-stream");
    r.headers.emplaceBack("ETag", etag);
    r.headers.emplaceBack("Accept-Ranges", rangeSupported ? "bytes" : "none");
    r.rateLimited = true;
    r.length = size;
    const QByteArray rangeHeader = request.header("Range");
    const QByteArray ifRange = request.header("If-Range");
    // A resumed download whose If-Range tag is not the current one gets the whole representation
    // with status 200, so old and new bytes are not joined.
    if (!rangeSupported || rangeHeader.isEmpty() || (!ifRange.isEmpty() && ifRange != etag))
        return r;
    const ByteRange range = parseRange(rangeHeader, size);
    if (range.kind == ByteRange::Unsatisfiable) {
        StandInResponse u = StandInResponse::text(416, "range not satisfiable\n");
        u.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        u.headers.emplaceBack("Accept-Ranges", "bytes");
        return u;
    }
    if (range.kind == ByteRange::Part) {
        r.status = 206;
        r.offset = range.first;
        // Both ends are inclusive: 700 to 999 is 300 bytes.
        r.length = range.last - range.first + 1;
        r.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                               + QByteArray::number(range.last) + '/' + QByteArray::number(size));
    }
    return r;
}

StandInResponse methodNotAllowed(const QByteArray& allow)
{
    StandInResponse r = StandInResponse::text(405, "method not allowed\n");
    r.headers.emplaceBack("Allow", allow);
    return r;
}

// Form fields of an application/x-www-form-urlencoded body: '+' is a space, %XX a byte, UTF-8 text.
QString formField(const QByteArray& body, const QByteArray& key)
{
    // The first field with the key wins. The body is split before decoding, so an encoded "%26"
    // stays inside its value.
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs go first, while an encoded plus is still "%2B": "a+b%2Bc" becomes "a b+c".
        k.replace('+', ' ');
        v.replace('+', ' ');
        if (QByteArray::fromPercentEncoding(k) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return QString();
}

bool hasFormField(const QByteArray& body, const QByteArray& key)
{
    for (const QByteArray& pair : body.split('&')) {
        QByteArray k = pair.left(pair.indexOf('=') < 0 ? pair.size() : pair.indexOf('='));
        k.replace('+', ' ');
        if (QByteArray::fromPercentEncoding(k) == key)
            return true;
    }
    return false;
}

} // namespace

// The first matching header wins, and a missing one looks like an empty one; headerCount() tells
// these cases apart.
QByteArray StandInServer::LoggedRequest::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return QByteArray();
}

int StandInServer::LoggedRequest::headerCount(const QByteArray& name) const
{
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    }));
}

StandInServer::StandInServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &StandInServer::acceptConnections);
}

StandInServer::~StandInServer() = default;

// Binds in the object's own thread and waits for the result. A blocking queued call to the current
// thread would deadlock, hence the direct branch; from another thread, the object's thread needs a
// running event loop or the call does not return.
bool StandInServer::listen(quint16 port)
{
    bool ok = false;
    if (QThread::currentThread() == thread())
        doListen(port, &ok);
    else
        QMetaObject::invokeMethod(this, [&] { doListen(port, &ok); }, Qt::BlockingQueuedConnection);
    return ok;
}

void StandInServer::doListen(quint16 port, bool* ok)
{
    *ok = m_server->listen(QHostAddress::LocalHost, port);
    // With port 0 the system picks a free one, so the real number is asked back. A failed attempt
    // leaves 0.
    m_port = *ok ? m_server->serverPort() : 0;
}

void StandInServer::close()
{
    if (QThread::currentThread() == thread())
        doClose();
    else
        QMetaObject::invokeMethod(this, [this] { doClose(); }, Qt::BlockingQueuedConnection);
}

// Listening stops first, then each connection is deleted with its socket, which cuts off a
// response in progress. findChildren() returns a separate list, so the deletions do not disturb
// the loop.
void StandInServer::doClose()
{
    m_server->close();
    m_port = 0;
    for (StandInConnection* c : findChildren<StandInConnection*>(Qt::FindDirectChildrenOnly))
        delete c;
}

quint16 StandInServer::port() const
{
    return m_port;
}

QString StandInServer::proxyUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void StandInServer::acceptConnections()
{
    // One signal may stand for several waiting sockets. Each connection is owned by this object
    // and deletes itself on disconnect, so no pointer is kept.
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new StandInConnection(socket, this);
}

// Parsing happens before locking, so requests are not held up by it. Packages are only added or
// overwritten: names from an earlier catalogue or from addPackage() stay available.
void StandInServer::setCatalogue(const QByteArray& xml)
{
    const auto packages = cataloguePackages(xml);
    QMutexLocker lock(&m_mutex);
    m_settings.catalogue = xml;
    m_settings.haveCatalogue = true;
    for (const auto& [name, size] : packages)
        m_settings.packages.insert(name, size);
}

bool StandInServer::loadCatalogueFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    setCatalogue(file.readAll());
    return true;
}

void StandInServer::setCatalogueReply(int status, const QByteArray& body)
{
    QMutexLocker lock(&m_mutex);
    m_settings.catalogueReply = std::pair{status, body};
}

void StandInServer::clearCatalogueReply()
{
    QMutexLocker lock(&m_mutex);
    m_settings.catalogueReply.reset();
}

void StandInServer::setAddressReply(const QString& text)
{
    setAddressReply(200, text);
}

// While set, POST requests for an address get this reply whatever name they carry, even none.
void StandInServer::setAddressReply(int status, const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_settings.addressReply = std::pair{status, text};
}

void StandInServer::clearAddressReply()
{
    QMutexLocker lock(&m_mutex);
    m_settings.addressReply.reset();
}

// Negative sizes are raised to 0, because -1 is what packageSize() returns for an unknown name.
void StandInServer::addPackage(const QString& name, qint64 size)
{
    QMutexLocker lock(&m_mutex);
    m_settings.packages.insert(name, std::max<qint64>(0, size));
}

bool StandInServer::hasPackage(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.packages.contains(name);
}

qint64 StandInServer::packageSize(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.packages.value(name, -1);
}

// Computes any section of a package without the bytes before it, so a ranged response matches the
// same section of a full one. Blocks are 8 bytes: offset 10 and length 3 take bytes 2 to 4 of
// block 1.
QByteArray StandInServer::packageBytes(const QString& name, qint64 offset, qint64 length)
{
    QByteArray out;
    if (offset < 0 || length <= 0)
        return out;
    out.resize(length);
    const quint64 seed = nameSeed(name);
    char* p = out.data();
    qint64 pos = offset;
    const qint64 end = offset + length;
    while (pos < end) {
        // Mixing the block number before combining it keeps names whose seeds differ only in low
        // bits from sharing the same blocks in another order.
        const quint64 block = splitMix(seed ^ splitMix(static_cast<quint64>(pos / 8)));
        for (int i = static_cast<int>(pos % 8); i < 8 && pos < end; ++i, ++pos)
            *p++ = static_cast<char>((block >> (8 * i)) & 0xff);
    }
    return out;
}

// A '/' in the name is percent-encoded as well, so the name stays one path segment; respondFile()
// decodes it again.
QString StandInServer::packageUrl(const QString& name) const
{
    return proxyUrl() + QStringLiteral("/files/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// A status other than 0 answers GET and HEAD for all names under /files/, known or not; 0 restores
// normal service.
void StandInServer::setFilesReply(int status)
{
    QMutexLocker lock(&m_mutex);
    m_settings.filesReply = status;
}

// 0 means unlimited. Rate-limited responses ask for the value before each chunk, so a change also
// reaches those under way.
void StandInServer::setRateLimit(qint64 bytesPerSecond)
{
    m_rate = std::max<qint64>(0, bytesPerSecond);
}

qint64 StandInServer::rateLimit() const
{
    return m_rate;
}

void StandInServer::setRangeSupported(bool supported)
{
    QMutexLocker lock(&m_mutex);
    m_settings.rangeSupported = supported;
}

void StandInServer::setInstaller(const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    m_settings.installer = bytes;
}

void StandInServer::setInstallerContentLength(bool send)
{
    QMutexLocker lock(&m_mutex);
    m_settings.installerContentLength = send;
}

QString StandInServer::installerUrl() const
{
    return proxyUrl() + QString::fromLatin1(installerPath);
}

void StandInServer::setIdleTimeout(int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_settings.idleTimeoutMs = std::max(0, milliseconds);
}

int StandInServer::idleTimeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings.idleTimeoutMs;
}

QList<StandInServer::LoggedRequest> StandInServer::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

void StandInServer::clearLog()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

void StandInServer::log(LoggedRequest request)
{
    {
        QMutexLocker lock(&m_mutex);
        m_log.append(std::move(request));
        if (m_log.size() > maxLoggedRequests)
            m_log.removeFirst();
    }
    // Emitted after the lock is released, so a directly connected slot can call requestLog(),
    // which takes the same mutex.
    emit requestLogged();
}

StandInResponse StandInServer::respond(const LoggedRequest& request) const
{
    static const QRegularExpression script(QStringLiteral("^/Client/Msg/[^/]+/DuvArov\\.php$"));
    static const QRegularExpression installer(QStringLiteral("(^|/)RazOrev[^/]*\\.exe$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString path = QString::fromLatin1(request.path);
    if (script.match(path).hasMatch()) {
        if (request.method == "GET" || request.method == "HEAD")
            return respondCatalogue(request);
        if (request.method == "POST")
            return respondAddress(request);
        return methodNotAllowed("GET, HEAD, POST");
    }
    // Tested before the installer pattern, so a package named like an installer is still served as
    // a package. "/files/" has 7 characters, hence mid(7).
    if (request.path.startsWith("/files/")) {
        if (request.method != "GET" && request.method != "HEAD")
            return methodNotAllowed("GET, HEAD");
        return respondFile(request, request.path.mid(7));
    }
    if (installer.match(path).hasMatch()) {
        if (request.method != "GET" && request.method != "HEAD")
            return methodNotAllowed("GET, HEAD");
        return respondInstaller(request);
    }
    return StandInResponse::text(404, "not found\n");
}

StandInResponse StandInServer::respondCatalogue(const LoggedRequest&) const
{
    QMutexLocker lock(&m_mutex);
    if (m_settings.catalogueReply) {
        const auto& [status, body] = *m_settings.catalogueReply;
        StandInResponse r = StandInResponse::text(status, body);
        // Replaces the list that text() filled; appending would leave two Content-Type headers.
        r.headers = {{"Content-Type", status >= 200 && status < 300 ? "application/xml" : "text/plain"}};
        return r;
    }
    if (!m_settings.haveCatalogue)
        return StandInResponse::text(404, "no catalogue\n");
    StandInResponse r = StandInResponse::text(200, m_settings.catalogue);
    // No charset: the document's own declaration decides its encoding.
    r.headers = {{"Content-Type", "application/xml"}};
    return r;
}

StandInResponse StandInServer::respondAddress(const LoggedRequest& request) const
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_settings.addressReply)
            return StandInResponse::text(m_settings.addressReply->first, m_settings.addressReply->second.toUtf8());
    }
    // Only the presence of the field is checked. An unknown package still gets a URL here and
    // shows as 404 when that URL is fetched.
    if (!hasFormField(request.body, "name"))
        return StandInResponse::text(400, "missing name\n");
    return StandInResponse::text(200, packageUrl(formField(request.body, "name")).toUtf8());
}

StandInResponse StandInServer::respondFile(const LoggedRequest& request, const QByteArray& rest) const
{
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(rest));
    qint64 size = -1;
    bool rangeSupported = true;
    {
        QMutexLocker lock(&m_mutex);
        if (m_settings.filesReply != 0)
            return StandInResponse::text(m_settings.filesReply, "files answer " + QByteArray::number(m_settings.filesReply) + '\n');
        size = m_settings.packages.value(name, -1);
        rangeSupported = m_settings.rangeSupported;
    }
    if (name.isEmpty() || size < 0)
        return StandInResponse::text(404, "no such package\n");
    // The bytes follow from the name and end at the size, so these two identify the content.
    const QByteArray etag = '"' + QByteArray::number(nameSeed(name), 16) + '-' + QByteArray::number(size) + '"';
    StandInResponse r = serveBytes(request, size, etag, rangeSupported);
    // A 416 keeps its text in bytes; with generatedName set, pump() would send package bytes
    // instead.
    if (r.status != 416)
        r.generatedName = name;
    return r;
}

StandInResponse StandInServer::respondInstaller(const LoggedRequest& request) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_settings.installer)
        return StandInResponse::text(404, "no installer\n");
    const QByteArray& bytes = *m_settings.installer;
    const QByteArray etag = '"' + QByteArray::number(qHash(bytes), 16) + '-' + QByteArray::number(bytes.size()) + '"';
    StandInResponse r = serveBytes(request, bytes.size(), etag, m_settings.rangeSupported);
    if (r.status != 416)
        r.bytes = bytes;
    // Applies to the 416 text too; without a length, the connection marks the end of the body by
    // closing.
    r.contentLength = m_settings.installerContentLength;
    return r;
}
