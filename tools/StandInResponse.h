#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the stand-in server answers to one request; the connection writes it out, streaming the body.
struct StandInResponse
{
    int status = 200;
    // Headers besides Content-Length and Connection, which the connection adds itself.
    QList<std::pair<QByteArray, QByteArray>> headers;
    // The representation the body is cut from: either these bytes or, when `generatedName` is set, the
    // package bytes of that name (made on the fly, never held whole).
    QByteArray bytes;
    std::optional<QString> generatedName;
    qint64 offset = 0;          // first byte of the representation to send
    qint64 length = 0;          // number of body bytes (the Content-Length)
    bool sendBody = true;       // false for HEAD, 204 and 304
    bool contentLength = true;  // false: no Content-Length, the body ends when the connection closes
    bool rateLimited = false;
    bool close = false;         // close the connection after this response

    static StandInResponse text(int status, const QByteArray& text, bool close = false)
    {
        StandInResponse r;
        r.status = status;
        r.headers.emplaceBack("Content-Type", "text/plain; charset=utf-8");
        r.bytes = text;
        r.length = text.size();
        r.close = close;
        return r;
    }
};
