#include "XmlConformanceCheck.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

struct XmlConformanceCheck::State
{
    xmlSAXHandler handler{};
    xmlParserCtxtPtr context = nullptr;
    std::optional<Failure> failure;
    bool started = false;  // a first character has been passed on (a byte order mark is skipped before)
    QByteArray head;       // the first bytes, held until it is known whether they begin with a mark
    bool finished = false;
    bool whole = false;    // the text comes in one piece, with its end

    void stop(Failure found)
    {
        if (failure)
            return;
        failure = std::move(found);
        xmlStopParser(context);
    }
};

namespace {

XmlConformanceCheck::State* stateOf(void* user)
{
    return static_cast<XmlConformanceCheck::State*>(user);
}

// Only fatal errors make a document not well-formed; namespace faults and warnings (an undeclared
// prefix, an unknown version 1.x) do not, since the catalogue uses no namespaces.
void onError(void* user, xmlErrorPtr error)
{
    if (!error || error->level != XML_ERR_FATAL)
        return;
    XmlConformanceCheck::Failure failure;
    failure.reason = QString::fromUtf8(error->message ? error->message : "").trimmed();
    if (error->code == XML_ERR_NO_MEMORY)
        failure.reason = XmlConformanceCheck::outOfMemory();
    failure.line = qMax(1, error->line);
    failure.column = qMax(1, error->int2);
    stateOf(user)->stop(std::move(failure));
}

// Called at "<!DOCTYPE name ..." before anything of the declaration's subset is read.
void onDocumentType(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    XmlConformanceCheck::State* state = stateOf(user);
    XmlConformanceCheck::Failure failure;
    failure.documentType = true;
    failure.reason = QStringLiteral("目录带有文档类型定义（DOCTYPE），本程序不接受 DTD");
    failure.line = qMax(1, xmlSAX2GetLineNumber(state->context));
    failure.column = qMax(1, xmlSAX2GetColumnNumber(state->context));
    state->stop(std::move(failure));
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

XmlConformanceCheck::XmlConformanceCheck()
    : state_(std::make_unique<State>())
{
    initialiseOnce();
    // SAX2 with no content handlers: nothing is built, errors go to onError.
    state_->handler.initialized = XML_SAX2_MAGIC;
    state_->handler.serror = onError;
    state_->handler.internalSubset = onDocumentType;
    state_->handler.externalSubset = onDocumentType;
    state_->context = xmlCreatePushParserCtxt(&state_->handler, state_.get(), nullptr, 0, nullptr);
    if (!state_->context)
        throw std::bad_alloc();
    // No network, no entity substitution; the declared encoding is not followed (the text is UTF-8
    // already). HUGE lifts the parser's own caps on the length of a text or value, which the body
    // limit bounds anyway; a DTD, against which those caps guard, never gets this far.
    xmlCtxtUseOptions(state_->context, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
    xmlSwitchEncoding(state_->context, XML_CHAR_ENCODING_UTF8);
}

XmlConformanceCheck::~XmlConformanceCheck()
{
    if (state_->context) {
        xmlFreeDoc(state_->context->myDoc);
        state_->context->myDoc = nullptr;
        xmlFreeParserCtxt(state_->context);
    }
}

const QString& XmlConformanceCheck::outOfMemory()
{
    static const QString reason = QStringLiteral("out of memory");
    return reason;
}

void XmlConformanceCheck::feed(QByteArrayView utf8)
{
    State& s = *state_;
    if (s.failure || s.finished)
        return;
    if (!s.started) {
        // The mark is no character of the document; skip it so that columns count from the first one.
        s.head.append(utf8.data(), utf8.size());
        if (s.head.size() < 3 && QByteArrayView("\xEF\xBB\xBF").startsWith(s.head))
            return;
        s.started = true;
        const QByteArray head = std::exchange(s.head, QByteArray());
        feed(QByteArrayView(head).sliced(head.startsWith("\xEF\xBB\xBF") ? 3 : 0));
        return;
    }
    // In moderate pieces: the parser copies what it is given into a buffer of its own, which then
    // stays small instead of growing to the size of the document.
    constexpr qsizetype piece = 256 * 1024;
    if (s.whole) {
        // With its end, the parser reads each construct to its end instead of looking ahead.
        s.finished = true;
        xmlParseChunk(s.context, utf8.data(), int(utf8.size()), 1);
        return;
    }
    for (qsizetype at = 0; at < utf8.size() && !s.failure; at += piece) {
        const int size = int(std::min(piece, utf8.size() - at));
        xmlParseChunk(s.context, utf8.data() + at, size, 0);
    }
}

std::optional<XmlConformanceCheck::Failure> XmlConformanceCheck::checkWhole(QByteArrayView utf8)
{
    // The body limit keeps any decoded catalogue far below the parser's int sizes.
    if (utf8.size() > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    XmlConformanceCheck check;
    check.state_->whole = true;
    check.feed(utf8);
    return check.finish();
}

std::optional<XmlConformanceCheck::Failure> XmlConformanceCheck::finish()
{
    State& s = *state_;
    if (!s.started && !s.failure) {
        // Fewer than three bytes, all of them the start of a mark: no mark, and no document.
        s.started = true;
        const QByteArray head = std::exchange(s.head, QByteArray());
        feed(head);
    }
    if (!s.finished && !s.failure)
        xmlParseChunk(s.context, nullptr, 0, 1);
    s.finished = true;
    if (!s.failure && !s.context->wellFormed) {
        // A fault the parser noted without reporting it as fatal (should not happen).
        Failure failure;
        failure.reason = QStringLiteral("not well-formed");
        failure.line = qMax(1, xmlSAX2GetLineNumber(s.context));
        failure.column = qMax(1, xmlSAX2GetColumnNumber(s.context));
        s.failure = failure;
    }
    return s.failure;
}
