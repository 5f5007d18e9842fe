#pragma once

#include "CatalogDocument.h"
#include "XmlConformanceCheck.h"
#include "XmlStreamDecoder.h"

#include <QByteArray>

// Reads a catalogue body into a document, given whole or in pieces as it arrives. The decoding and
// the well-formedness check go along with the pieces, so that little is left to do once the last
// one is in: the tree is built at the end, by the fast parser, from the decoded text.
//
// A body that is empty, cannot be decoded, or is not a well-formed XML document with one root
// element gives no document and a message for the user; the message of a fault names its line,
// column and offset in the bytes as received. Running out of memory is a failure like these.
class CatalogueParser
{
public:
    CatalogueParser();
    ~CatalogueParser();
    CatalogueParser(const CatalogueParser&) = delete;
    CatalogueParser& operator=(const CatalogueParser&) = delete;

    // The body's next bytes.
    void feed(const QByteArray& bytes);
    // The end of the body: the document, or the reason there is none. Call once.
    CatalogDocument::Parsed finish();

    // The message for a load that ran out of memory.
    static QString outOfMemoryMessage();

private:
    void fail(const QString& message);

    XmlStreamDecoder decoder_;
    XmlConformanceCheck check_;
    QByteArray utf8_;
    bool empty_ = true;
    QString failure_;  // a failure found on the way (out of memory)
};
