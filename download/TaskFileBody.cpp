#include "TaskFileBody.h"

#include "TaskStorageError.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using Info = TaskStorage::DownloadTaskInfo;

// Six empty texts (one byte each), two 64-bit and one 32-bit integer.
constexpr qsizetype kMinRecordSize = 6 + 8 + 8 + 4;

class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    template <typename T> void integer(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        out_.append(bytes, sizeof bytes);
    }

    // Stateless UTF-8: an unpaired surrogate becomes U+FFFD, and no byte-order mark is written.
    void text(const QString& value)
    {
        const QByteArray utf8 = encoder_.encode(value);
        if (utf8.size() > std::numeric_limits<qint32>::max())
            throw TaskStorageError(QStringLiteral("A text of the task list is too long to be saved."), QString());
        for (quint32 n = quint32(utf8.size());; n >>= 7) {
            if (n < 0x80) {
                out_.append(char(n));
                break;
            }
            out_.append(char((n & 0x7f) | 0x80));
        }
        out_.append(utf8);
    }

private:
    QByteArray& out_;
    QStringEncoder encoder_ {QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

class Reader {
public:
    explicit Reader(const QByteArray& in) : at_(in.constData()), end_(in.constData() + in.size()) {}

    qsizetype remaining() const { return end_ - at_; }

    template <typename T> bool integer(T& value)
    {
        if (remaining() < qsizetype(sizeof(T)))
            return false;
        value = qFromLittleEndian<T>(at_);
        at_ += sizeof(T);
        return true;
    }

    // A byte count of at most five 7-bit groups that fits a signed 32-bit integer, then that many bytes.
    // Invalid UTF-8 reads as U+FFFD; a leading U+FEFF is kept as a character of the text.
    bool text(QString& value)
    {
        quint64 length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift == 35 || at_ == end_)
                return false;
            const auto byte = quint8(*at_++);
            length |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        if (length > quint64(std::numeric_limits<qint32>::max()) || length > quint64(remaining()))
            return false;
        value = decoder_.decode(QByteArrayView(at_, qsizetype(length)));
        if (value.isNull())
            value = QStringLiteral(""); // an unset text comes back as an empty one
        at_ += length;
        return true;
    }

private:
    const char* at_;
    const char* end_;
    QStringDecoder decoder_ {QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace

QByteArray TaskFileBody::encode(const QList<Info>& tasks)
{
    QByteArray body;
    body.reserve(4 + tasks.size() * 64);
    Writer w(body);
    w.integer(qint32(tasks.size()));
    for (const Info& t : tasks) {
        w.text(t.name);
        w.text(t.url);
        w.text(t.filePath);
        w.integer(t.fileSize);
        w.integer(t.reservedNumber);
        w.text(t.reservedText);
        w.text(t.speedText);
        w.text(t.etaText);
        w.integer(t.progress);
    }
    return body;
}

std::optional<QList<Info>> TaskFileBody::decode(const QByteArray& body)
{
    Reader r(body);
    qint32 count = 0;
    if (!r.integer(count))
        return std::nullopt;
    QList<Info> tasks;
    if (count <= 0)
        return tasks;
    // The count comes from the file: reserve no more than the bytes left can hold.
    tasks.reserve(std::min<qsizetype>(count, r.remaining() / kMinRecordSize));
    for (qint32 i = 0; i < count; ++i) {
        Info t;
        if (!(r.text(t.name) && r.text(t.url) && r.text(t.filePath) && r.integer(t.fileSize)
              && r.integer(t.reservedNumber) && r.text(t.reservedText) && r.text(t.speedText)
              && r.text(t.etaText) && r.integer(t.progress)))
            return std::nullopt;
        tasks.append(std::move(t));
    }
    return tasks;
}
