#include "XmlEncoding.h"

#include "XmlStreamDecoder.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

const QString utf8Name = QStringLiteral("UTF-8");

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype length)
{
    return bytes.size() >= length && std::memcmp(bytes.constData(), prefix, size_t(length)) == 0;
}

// A document in a 16- or 32-bit encoding, found by its byte order mark or, without one, by the
// pattern "<?" makes in it.
struct WideForm
{
    QString encoding;
    qsizetype bomLength = 0;
};

WideForm wideForm(const QByteArray& bytes)
{
    struct Signature
    {
        const char* bytes;
        qsizetype length;
        const char* encoding;
        bool isBom;
    };
    // Longer signatures first: FF FE 00 00 is UTF-32 LE, not UTF-16 LE.
    static constexpr Signature signatures[] = {
        {"\x00\x00\xFE\xFF", 4, "UTF-32BE", true}, {"\xFF\xFE\x00\x00", 4, "UTF-32LE", true},
        {"\xFE\xFF", 2, "UTF-16BE", true},         {"\xFF\xFE", 2, "UTF-16LE", true},
        {"\x00\x00\x00\x3C", 4, "UTF-32BE", false}, {"\x3C\x00\x00\x00", 4, "UTF-32LE", false},
        {"\x00\x3C\x00\x3F", 4, "UTF-16BE", false}, {"\x3C\x00\x3F\x00", 4, "UTF-16LE", false},
    };
    for (const Signature& s : signatures) {
        if (startsWith(bytes, s.bytes, s.length))
            return {QString::fromLatin1(s.encoding), s.isBom ? s.length : 0};
    }
    return {};
}

bool isWideLabel(const QString& label)
{
    return label.startsWith(u"utf-16") || label.startsWith(u"utf-32") || label.startsWith(u"utf16")
        || label.startsWith(u"utf32") || label == u"ucs-2" || label == u"ucs-4" || label == u"unicode"
        || label == u"unicodefffe";
}

} // namespace

qsizetype XmlEncoding::Decoded::originalOffset(qsizetype byteOffset) const
{
    if (encoding == utf8Name)
        return byteOffset;
    const QString prefix = QString::fromUtf8(utf8.constData(), qMin(byteOffset, utf8.size()));
    QStringEncoder encoder(qPrintable(encoding));
    const QByteArray original = encoder.encode(prefix);
    return bomLength + original.size();
}

QString XmlEncoding::declaredEncoding(const QByteArray& document, qsizetype start)
{
    // The declaration must open the document; it is short, so a few hundred bytes hold it.
    const QByteArray head = document.mid(start, 512);
    if (!head.startsWith("<?xml"))
        return {};
    const qsizetype end = head.indexOf("?>");
    if (end < 0)
        return {};
    static const QRegularExpression encodingPattern(
        QStringLiteral(R"(^<\?xml\s[^?]*?\bencoding\s*=\s*(["'])([^"']*)\1)"));
    const QRegularExpressionMatch match = encodingPattern.match(QString::fromLatin1(head.left(end)));
    return match.hasMatch() ? match.captured(2) : QString();
}

QString XmlEncoding::decoderFor(const QString& label)
{
    const QString name = label.trimmed().toLower();
    if (name == u"utf-8" || name == u"utf8")
        return utf8Name;
    static constexpr QStringView chinese[] = {u"gb2312", u"gbk", u"gb18030", u"cp936", u"windows-936",
                                              u"x-gbk", u"euc-cn", u"csgb2312", u"gb_2312-80",
                                              u"csgb231280"};
    if (std::find(std::begin(chinese), std::end(chinese), name) != std::end(chinese))
        return QStringLiteral("GB18030");
    static constexpr QStringView traditional[] = {u"big5", u"cp950", u"windows-950", u"x-x-big5",
                                                  u"csbig5"};
    if (std::find(std::begin(traditional), std::end(traditional), name) != std::end(traditional))
        return QStringLiteral("Big5");
    static const QRegularExpression windowsPage(QStringLiteral(R"(^(?:windows-|x-cp|cp)(125[0-8])$)"));
    if (const QRegularExpressionMatch m = windowsPage.match(name); m.hasMatch())
        return QStringLiteral("windows-") + m.captured(1);
    if (isWideLabel(name) || name.isEmpty())
        return {};
    // Other labels the platform's converters know (ISO-8859-x, Shift_JIS, EUC-KR, US-ASCII, ...).
    QStringDecoder decoder(qPrintable(name));
    return decoder.isValid() ? name : QString();
}

const QString& XmlEncoding::utf8Encoding()
{
    return utf8Name;
}

XmlEncoding::Detection XmlEncoding::detect(const QByteArray& head)
{
    Detection result;
    if (const WideForm wide = wideForm(head); !wide.encoding.isEmpty()) {
        result.decoder = wide.encoding;
        result.bomLength = wide.bomLength;
        return result;
    }
    const bool utf8Bom = startsWith(head, "\xEF\xBB\xBF", 3);
    const QString label = utf8Bom ? QString() : declaredEncoding(head);
    if (utf8Bom || label.isEmpty()) {
        result.decoder = utf8Name;
        return result;
    }
    result.decoder = decoderFor(label);
    if (result.decoder.isEmpty()) {
        result.error = isWideLabel(label.trimmed().toLower())
            ? QStringLiteral("目录声明的字符编码“%1”与它实际的存储方式不符").arg(label)
            : QStringLiteral("目录使用了无法识别的字符编码“%1”").arg(label);
    }
    return result;
}

XmlEncoding::Decoded XmlEncoding::toUtf8(const QByteArray& document)
{
    XmlStreamDecoder decoder;
    Decoded result;
    result.utf8 = decoder.feed(document);
    result.utf8 += decoder.finish();
    result.encoding = decoder.encoding();
    result.bomLength = decoder.bomLength();
    result.error = decoder.error();
    if (!result.ok())
        result.utf8.clear();
    return result;
}
