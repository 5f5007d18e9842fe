#pragma once

#include <QByteArray>
#include <QString>

// Finds the character encoding of an XML document and turns it into UTF-8 for the parser. The
// parser itself would read GBK and the other code pages as if they were UTF-8, so the text is decoded
// first. A byte order mark decides; without one the encoding of the XML declaration, else UTF-8.
class XmlEncoding
{
public:
    struct Decoded
    {
        // The document as UTF-8. A UTF-8 document is passed on as it came (byte order mark included,
        // the parser skips it), so offsets in it are offsets in the original bytes.
        QByteArray utf8;
        // The encoding the bytes were read in ("UTF-8", "UTF-16LE", "GB18030", "windows-1252", ...).
        QString encoding;
        // Empty when decoding succeeded, else the reason, for the user.
        QString error;
        qsizetype bomLength = 0;

        bool ok() const { return error.isEmpty(); }
        // The offset in the original bytes of the character at byteOffset in utf8.
        qsizetype originalOffset(qsizetype byteOffset) const;
    };

    static Decoded toUtf8(const QByteArray& document);

    // The encoding of a document from its first bytes (all of them, or at least the 512 that hold a
    // declaration): the decoder's name and the length of its byte order mark, or the reason there is
    // none (error not empty).
    struct Detection
    {
        QString decoder;
        qsizetype bomLength = 0;
        QString error;
    };
    static Detection detect(const QByteArray& head);
    static const QString& utf8Encoding();

    // The encoding name of the XML declaration at the start of a document stored in an ASCII
    // superset, or an empty text when there is no declaration or it names no encoding.
    static QString declaredEncoding(const QByteArray& document, qsizetype start = 0);

    // The decoder name for an encoding label as XML declarations write it ("gbk", "GB2312",
    // "windows-1252", "big5", ...), or an empty text when the label is unknown. Chinese labels all read
    // as GB18030: GB2312 decoders reject the many GBK characters that servers send under that label.
    static QString decoderFor(const QString& label);
};
