#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <optional>

// Turns the bytes of an XML document into UTF-8 as they arrive, in the encoding that XmlEncoding
// finds: a byte order mark decides, without one the XML declaration, else UTF-8. The first bytes are
// held until the encoding is known (at most the 512 bytes that hold a declaration). UTF-8 is passed
// on as it came, byte order mark included; every other encoding is decoded. Pieces may split a
// character anywhere: the text returned is the same as for the whole document at once.
class XmlStreamDecoder
{
public:
    // The next bytes; returns the UTF-8 text that they complete (possibly none yet).
    QByteArray feed(const QByteArray& bytes);
    // The end of the document: the rest of the text. Call once.
    QByteArray finish();

    // Known once the first text has been returned (or at finish).
    QString encoding() const { return encoding_; }
    qsizetype bomLength() const { return bomLength_; }
    // Empty while the bytes fit the encoding, else the reason, for the user. Set at finish at the
    // latest; once set, nothing more is returned.
    QString error() const { return error_; }

private:
    // Decides the encoding from head_ (atEnd: no more bytes come). False while it cannot yet.
    bool decide(bool atEnd);
    QByteArray convert(const QByteArray& bytes, bool atEnd);

    QByteArray head_;
    bool decided_ = false;
    QString encoding_;
    qsizetype bomLength_ = 0;
    QString error_;
    // Constructed in place: a decoder assigned from another (ICU's, here) no longer reports errors.
    std::optional<QStringDecoder> decoder_;
    QString heldSurrogate_;  // a high surrogate whose low half is still to come
    QByteArray utf8Tail_;    // the bytes of an incomplete UTF-8 character, held for the validity check
};
