#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

class QTcpServer;
class StandInConnection;
struct StandInResponse;

// A small HTTP/1.1 server on 127.0.0.1 that plays the maker's server for tests and the demo.
//
// Routes (origin-form "/path" and proxy-form "http://any.host/path" targets alike):
//   GET|HEAD /Client/Msg/<id>/DuvArov.php[?…]  the catalogue (setCatalogue / loadCatalogueFile), or the
//                                              status and body chosen with setCatalogueReply
//   POST     /Client/Msg/<id>/DuvArov.php[?…]  form body "name=…"; answers packageUrl(name) as text, or the
//                                              text chosen with setAddressReply
//   GET|HEAD /files/<percent-encoded name>     packageBytes() of the registered size; Range (206/416),
//                                              per-connection rate limit, optional no-Range mode
//   GET|HEAD any path whose last segment is RazOrev*.exe (e.g. installerPath())
//                                              the bytes given to setInstaller (404 until then)
//
// Fully event-driven on the thread the object lives in; it may be moved to a QThread (listen() and close()
// then run on that thread; every setter and the log are safe to use from any thread).
class StandInServer : public QObject
{
    Q_OBJECT
public:
    struct LoggedRequest
    {
        QByteArray method, target, path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Added beside the agreed fields: the authority of a proxy-form target (else the Host header),
        // the query without '?', the protocol version ("HTTP/1.1") and the status the server answered.
        QByteArray host, query, version;
        int status = 0;

        // First value of the header (name compared case-insensitively); empty when absent.
        QByteArray header(const QByteArray& name) const;
        int headerCount(const QByteArray& name) const;
    };

    static constexpr qint64 maxHeaderBytes = 16 * 1024;   // request line + headers; more gets 431
    static constexpr qint64 maxBodyBytes = 1024 * 1024;   // request body; more gets 413
    static constexpr int maxLoggedRequests = 10000;       // oldest entries are dropped beyond this
    static const char* const installerPath;               // "/RazOrev/RazOrev_Setup.exe"

    explicit StandInServer(QObject* parent = nullptr);
    ~StandInServer() override;

    bool listen(quint16 port = 0);
    void close();                       // stops listening and drops every connection
    quint16 port() const;
    QString proxyUrl() const;           // "http://127.0.0.1:PORT"

    void setCatalogue(const QByteArray& xml);
    bool loadCatalogueFile(const QString& path);
    void setCatalogueReply(int status, const QByteArray& body);
    void clearCatalogueReply();

    void setAddressReply(const QString& text);
    void setAddressReply(int status, const QString& text);
    void clearAddressReply();

    void addPackage(const QString& name, qint64 size);
    bool hasPackage(const QString& name) const;
    qint64 packageSize(const QString& name) const;   // -1 when not registered
    static QByteArray packageBytes(const QString& name, qint64 offset, qint64 length);
    QString packageUrl(const QString& name) const;
    // Every /files request answers this status with a short text body instead of the bytes; 0 restores.
    void setFilesReply(int status);

    void setRateLimit(qint64 bytesPerSecond);        // per connection, 0 = unlimited; applies at once
    qint64 rateLimit() const;
    void setRangeSupported(bool supported);

    void setInstaller(const QByteArray& bytes);
    void setInstallerContentLength(bool send);        // false: no Content-Length, the body ends with the connection
    QString installerUrl() const;                     // "http://127.0.0.1:PORT" + installerPath

    void setIdleTimeout(int milliseconds);            // closes a connection quiet this long; 0 = never

    QList<LoggedRequest> requestLog() const;
    void clearLog();

signals:
    void requestLogged();

private:
    friend class StandInConnection;

    struct Settings
    {
        QByteArray catalogue;
        bool haveCatalogue = false;
        std::optional<std::pair<int, QByteArray>> catalogueReply;
        std::optional<std::pair<int, QString>> addressReply;
        QHash<QString, qint64> packages;
        int filesReply = 0;
        bool rangeSupported = true;
        std::optional<QByteArray> installer;
        bool installerContentLength = true;
        int idleTimeoutMs = 60000;
    };

    void acceptConnections();
    void doListen(quint16 port, bool* ok);
    void doClose();
    // Called by connections on the server's thread.
    StandInResponse respond(const LoggedRequest& request) const;
    StandInResponse respondCatalogue(const LoggedRequest& request) const;
    StandInResponse respondAddress(const LoggedRequest& request) const;
    StandInResponse respondFile(const LoggedRequest& request, const QByteArray& rest) const;
    StandInResponse respondInstaller(const LoggedRequest& request) const;
    void log(LoggedRequest request);
    int idleTimeout() const;

    QTcpServer* m_server;
    std::atomic<quint16> m_port{0};
    std::atomic<qint64> m_rate{0};
    mutable QMutex m_mutex;
    Settings m_settings;
    QList<LoggedRequest> m_log;
};
