#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

// Checks that UTF-8 text is a well-formed XML 1.0 document, as a conforming non-validating parser
// (libxml2) sees it, without building a tree. The tree itself is built by a faster parser that is
// lenient: it takes a bare "&", an undefined entity, a duplicated attribute, "--" in a comment or
// "&#0;" as they come. A document type declaration is refused outright: no catalogue needs one, and
// refusing it keeps entity expansion and external loads out.
//
// The text can be given in pieces as it arrives; the encoding declaration is not followed (the
// caller has decoded the bytes already), but its form is checked.
class XmlConformanceCheck
{
public:
    struct Failure
    {
        QString reason;     // the parser's own words, or the refusal of a DTD
        bool documentType = false;
        qsizetype line = 0;   // from 1
        qsizetype column = 0; // from 1, in characters
    };

    XmlConformanceCheck();
    ~XmlConformanceCheck();
    XmlConformanceCheck(const XmlConformanceCheck&) = delete;
    XmlConformanceCheck& operator=(const XmlConformanceCheck&) = delete;

    // The next piece of the text (a leading byte order mark is skipped). Pieces may split a character.
    // Once a fault has been found, later pieces are ignored.
    void feed(QByteArrayView utf8);
    // The end of the text: the first fault, or nullopt for a well-formed document. Call once.
    // Given in pieces, the parser may report a fault where a piece ended (it decides by looking ahead
    // whether a construct is complete, and "<!--->" fools that): a fault is only a hint, to be
    // confirmed by checkWhole().
    std::optional<Failure> finish();

    // Checks the whole text at once, which is not affected by where pieces end.
    static std::optional<Failure> checkWhole(QByteArrayView utf8);

    // The reason of a failure that is the parser running out of memory, not a fault of the text.
    static const QString& outOfMemory();

    struct State;  // the parser and what its callbacks found; defined with them

private:
    std::unique_ptr<State> state_;
};
