#include "CatalogueParser.h"

#include "XmlEncoding.h"

#include <pugixml.hpp>

#include <new>

namespace {

// Columns on the first line are counted after a byte order mark.
qsizetype textStart(const QByteArray& utf8)
{
    return utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Line and column (both from 1, the column in characters) of a byte offset in UTF-8 text whose
// first line starts at start.
std::pair<qsizetype, qsizetype> lineAndColumn(const QByteArray& utf8, qsizetype start, qsizetype offset)
{
    qsizetype line = 1;
    qsizetype column = 1;
    const qsizetype end = qMin(offset, utf8.size());
    for (qsizetype i = start; i < end; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// The byte offset of a line and column (as lineAndColumn counts them) in UTF-8 text; the end of the
// text, or of the line, when the position lies beyond it.
qsizetype offsetOf(const QByteArray& utf8, qsizetype start, qsizetype line, qsizetype column)
{
    qsizetype i = start;
    for (qsizetype l = 1; l < line && i < utf8.size(); ++l) {
        const qsizetype next = utf8.indexOf('\n', i);
        if (next < 0)
            return utf8.size();
        i = next + 1;
    }
    for (qsizetype c = 1; c < column && i < utf8.size() && utf8[i] != '\n'; ++c) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

QString located(const XmlEncoding::Decoded& decoded, qsizetype offset)
{
    const auto [line, column] = lineAndColumn(decoded.utf8, textStart(decoded.utf8), offset);
    return QStringLiteral("（第 %1 行第 %2 列，偏移 %3 字节）")
        .arg(line)
        .arg(column)
        .arg(decoded.originalOffset(offset));
}

QString notWellFormed(const XmlEncoding::Decoded& decoded, const QString& reason, qsizetype offset)
{
    return QStringLiteral("目录不是格式正确的 XML 文档：") + reason + located(decoded, offset);
}

// The checks the tree parser does not make about what lies around the root: a second root element,
// stray text, no root at all. Empty when there is exactly one root.
QString rootFault(const pugi::xml_document& document, const XmlEncoding::Decoded& decoded)
{
    pugi::xml_node root;
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return notWellFormed(decoded, QStringLiteral("根元素之外有文本"), node.offset_debug());
        if (node.type() != pugi::node_element)
            continue;
        if (root)
            return notWellFormed(decoded, QStringLiteral("有不止一个根元素"), node.offset_debug() - 1);
        root = node;
    }
    if (!root)
        return notWellFormed(decoded, QStringLiteral("没有根元素"), decoded.utf8.size());
    return {};
}

} // namespace

CatalogueParser::CatalogueParser() = default;
CatalogueParser::~CatalogueParser() = default;

QString CatalogueParser::outOfMemoryMessage()
{
    return QStringLiteral("内存不足，无法读取服务器返回的目录");
}

void CatalogueParser::fail(const QString& message)
{
    if (failure_.isEmpty())
        failure_ = message;
    utf8_ = QByteArray();
}

void CatalogueParser::feed(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !failure_.isEmpty())
        return;
    empty_ = false;
    try {
        const QByteArray text = decoder_.feed(bytes);
        if (text.isEmpty())
            return;
        utf8_ += text;
        check_.feed(text);
    } catch (const std::bad_alloc&) {
        fail(outOfMemoryMessage());
    }
}

CatalogDocument::Parsed CatalogueParser::finish()
{
    CatalogDocument::Parsed parsed;
    if (!failure_.isEmpty()) {
        parsed.error = failure_;
        return parsed;
    }
    if (empty_) {
        parsed.error = QStringLiteral("服务器返回的目录是空的");
        return parsed;
    }
    try {
        const QByteArray rest = decoder_.finish();
        if (!decoder_.error().isEmpty()) {
            parsed.error = decoder_.error();
            return parsed;
        }
        utf8_ += rest;
        check_.feed(rest);

        XmlEncoding::Decoded decoded;
        decoded.utf8 = std::exchange(utf8_, QByteArray());
        decoded.encoding = decoder_.encoding();
        decoded.bomLength = decoder_.bomLength();

        auto document = std::make_shared<pugi::xml_document>();
        // Parsed as a fragment so that text outside the root element is kept and can be rejected below;
        // white space that only separates elements is dropped.
        const pugi::xml_parse_result result =
            document->load_buffer(decoded.utf8.constData(), size_t(decoded.utf8.size()),
                                  pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
        if (result.status == pugi::status_out_of_memory)
            throw std::bad_alloc();
        if (!result) {
            parsed.error = notWellFormed(decoded, QString::fromLatin1(result.description()), result.offset);
            return parsed;
        }
        if (const QString fault = rootFault(*document, decoded); !fault.isEmpty()) {
            parsed.error = fault;
            return parsed;
        }

        // What the tree parser lets through, the conforming parser does not. A fault found in pieces
        // is confirmed on the whole text (and located there).
        std::optional<XmlConformanceCheck::Failure> failure = check_.finish();
        if (failure && failure->reason != XmlConformanceCheck::outOfMemory())
            failure = XmlConformanceCheck::checkWhole(decoded.utf8);
        if (failure) {
            if (failure->reason == XmlConformanceCheck::outOfMemory())
                throw std::bad_alloc();
            const qsizetype start = textStart(decoded.utf8);
            const qsizetype offset = offsetOf(decoded.utf8, start, failure->line, failure->column);
            parsed.error = failure->documentType ? failure->reason + located(decoded, offset)
                                                 : notWellFormed(decoded, failure->reason, offset);
            return parsed;
        }
        parsed.document = std::move(document);
    } catch (const std::bad_alloc&) {
        parsed = {};
        parsed.error = outOfMemoryMessage();
    }
    return parsed;
}
