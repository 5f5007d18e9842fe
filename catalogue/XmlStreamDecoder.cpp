#include "XmlStreamDecoder.h"

#include "XmlEncoding.h"

namespace {

constexpr qsizetype declarationWindow = 512;  // XmlEncoding::declaredEncoding reads no further

// The bytes at the end of utf8 that start a character but do not finish it (at most three).
qsizetype incompleteTail(QByteArrayView utf8)
{
    const qsizetype size = utf8.size();
    for (qsizetype back = 1; back <= qMin<qsizetype>(4, size); ++back) {
        const auto c = static_cast<unsigned char>(utf8[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back for its lead
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

bool XmlStreamDecoder::decide(bool atEnd)
{
    if (!atEnd) {
        // A 32-bit byte order mark is four bytes, and FF FE alone could start one.
        if (head_.size() < 4)
            return false;
        // A declaration is read from at most the first 512 bytes: wait for its end or for all of those.
        constexpr char opening[] = "<?xml";
        const qsizetype compared = qMin<qsizetype>(head_.size(), 5);
        const bool mayDeclare = QByteArrayView(head_).first(compared) == QByteArrayView(opening, compared)
            || head_.startsWith("\xEF\xBB\xBF");
        if (mayDeclare && head_.size() < declarationWindow && !head_.contains("?>"))
            return false;
    }
    const XmlEncoding::Detection detection = XmlEncoding::detect(head_);
    decided_ = true;
    encoding_ = detection.decoder;
    bomLength_ = detection.bomLength;
    error_ = detection.error;
    if (error_.isEmpty() && encoding_ != XmlEncoding::utf8Encoding())
        decoder_.emplace(qPrintable(encoding_));  // drops a leading byte order mark by itself
    return true;
}

QByteArray XmlStreamDecoder::feed(const QByteArray& bytes)
{
    if (!error_.isEmpty())
        return {};
    if (!decided_) {
        head_ += bytes;
        if (!decide(false))
            return {};
        return convert(std::exchange(head_, QByteArray()), false);
    }
    return convert(bytes, false);
}

QByteArray XmlStreamDecoder::finish()
{
    if (!error_.isEmpty())
        return {};
    if (!decided_) {
        decide(true);
        if (!error_.isEmpty())
            return {};
        return convert(std::exchange(head_, QByteArray()), true);
    }
    return convert({}, true);
}

QByteArray XmlStreamDecoder::convert(const QByteArray& bytes, bool atEnd)
{
    if (!error_.isEmpty())
        return {};
    if (encoding_ == XmlEncoding::utf8Encoding()) {
        // Passed on unchanged; checked a whole character at a time. A character split between two
        // pieces is checked on its own, so the piece itself is not copied.
        qsizetype from = 0;
        if (!utf8Tail_.isEmpty()) {
            const auto lead = static_cast<unsigned char>(utf8Tail_.front());
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            while (utf8Tail_.size() < length && from < bytes.size()
                   && (static_cast<unsigned char>(bytes[from]) & 0xC0) == 0x80)
                utf8Tail_ += bytes[from++];
            if (utf8Tail_.size() < length && !atEnd && from == bytes.size())
                return bytes;  // still incomplete
            if (!utf8Tail_.isValidUtf8()) {
                error_ = QStringLiteral("目录中有不符合字符编码 UTF-8 的字节");
                return {};
            }
            utf8Tail_.clear();
        }
        const QByteArrayView rest = QByteArrayView(bytes).sliced(from);
        const qsizetype held = atEnd ? 0 : incompleteTail(rest);
        if (!QByteArray::fromRawData(rest.data(), rest.size() - held).isValidUtf8()) {
            error_ = QStringLiteral("目录中有不符合字符编码 UTF-8 的字节");
            return {};
        }
        utf8Tail_ = rest.last(held).toByteArray();
        return bytes;
    }

    QString text = heldSurrogate_ + QString(decoder_->decode(bytes));
    heldSurrogate_.clear();
    if (decoder_->hasError() || (atEnd && !text.isEmpty() && text.back().isHighSurrogate())) {
        error_ = QStringLiteral("目录中有不符合字符编码 %1 的字节").arg(encoding_);
        return {};
    }
    // Both halves of a pair go into the UTF-8 text together.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        heldSurrogate_ = text.back();
        text.chop(1);
    }
    return text.toUtf8();
}
