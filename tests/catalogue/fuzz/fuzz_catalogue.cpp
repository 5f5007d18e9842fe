// libFuzzer target for the catalogue: encoding detection, decoding, the well-formedness check, the
// tree and every query, on arbitrary reply bodies.
//
// Properties, each ending the run with abort() when broken:
//   - a body either fails with a message, or gives a document and no message;
//   - the same body given in pieces (as a fetch receives it, split anywhere) has the same outcome;
//   - a loaded document answers every query, and its categories and items are the document's values
//     character for character: each category is a distinct Sort value as written, and selects exactly
//     the items whose Sort equals it (checked against an XPath reading of the same tree).
#include "CatalogDocument.h"
#include "CatalogueParser.h"
#include "XmlEncoding.h"

#include <QStringDecoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Names the broken property before the run ends.
#define check(condition)                                                                          \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "property broken (line %d): %s\n", __LINE__, #condition);        \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

// A value as text, every character kept (a leading U+FEFF too).
QString asText(const char* utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8));
}

// Piece lengths drawn from the body itself, so that a crash replays.
CatalogDocument::Parsed parseInPieces(const QByteArray& body)
{
    CatalogueParser parser;
    quint32 state = 2166136261u;
    for (const char c : body)
        state = (state ^ quint8(c)) * 16777619u;
    for (qsizetype at = 0; at < body.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(body.size() - at, 1 + (state >> 16) % 7);
        parser.feed(body.mid(at, length));
        at += length;
    }
    return parser.finish();
}

// The Items of the catalogue as an XPath query on the same tree finds them: /DuvArov/Pack/Item, each
// of the three elements in no namespace (no xmlns attribute of its own, or an empty one).
struct Reference
{
    std::vector<std::string> sorts;  // the raw Sort values, in document order
    std::vector<bool> hasSort;
    std::vector<std::string> names;
};

Reference referenceOf(const QByteArray& body)
{
    Reference reference;
    const XmlEncoding::Decoded decoded = XmlEncoding::toUtf8(body);
    check(decoded.ok());
    pugi::xml_document document;
    check(bool(document.load_buffer(decoded.utf8.constData(), size_t(decoded.utf8.size()),
                                    pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)));
    // XPath does not see xmlns attributes; they are tested on the nodes found.
    const auto inNoNamespace = [](pugi::xml_node element) { return *element.attribute("xmlns").value() == '\0'; };
    for (const pugi::xpath_node& node : document.select_nodes("/DuvArov/Pack/Item")) {
        const pugi::xml_node item = node.node();
        if (!inNoNamespace(item) || !inNoNamespace(item.parent()) || !inNoNamespace(item.parent().parent()))
            continue;
        const pugi::xml_attribute sort = item.attribute("Sort");
        reference.sorts.emplace_back(sort.value());
        reference.hasSort.push_back(bool(sort));
        reference.names.emplace_back(item.attribute("Name").value());
    }
    return reference;
}

void queryEverything(const CatalogDocument& document, const QByteArray& body)
{
    check(document.isLoaded());
    (void)document.serverMessage();
    (void)document.updateOffer();
    (void)document.updateOfferFor(QStringLiteral("1.0.0.0"));
    (void)document.catalogueInstallerUrl();
    (void)document.remoteToolInstallerUrl();

    const Reference reference = referenceOf(body);
    // The expected categories: distinct raw values, first occurrence first.
    std::vector<std::string> expected;
    for (const std::string& sort : reference.sorts)
        if (std::find(expected.begin(), expected.end(), sort) == expected.end())
            expected.push_back(sort);

    const QStringList categories = document.categories();
    check(categories.size() == qsizetype(expected.size()));
    for (qsizetype c = 0; c < categories.size(); ++c) {
        const QString& category = categories[c];
        // Character for character: the text goes back to exactly the bytes of the document.
        check(category.toUtf8() == QByteArray::fromStdString(expected[size_t(c)]));
        check(category == asText(expected[size_t(c)].c_str()));

        QStringList wanted;
        for (size_t i = 0; i < reference.sorts.size(); ++i)
            if (reference.hasSort[i] && reference.sorts[i] == expected[size_t(c)])
                wanted << asText(reference.names[i].c_str());
        const QList<CatalogDocument::Item> items = document.items(category);
        check(document.itemCount(category) == items.size());
        check(items.size() == wanted.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            check(items[i].name == wanted[i]);
            if (i < 8) {
                const std::optional<CatalogDocument::Item> one = document.itemAt(category, int(i));
                check(one && one->name == items[i].name && one->size == items[i].size);
            }
        }
        check(!document.itemAt(category, int(items.size())));
        // Pages of three put together are the whole list.
        qsizetype seen = 0;
        for (int first = 0; first < items.size(); first += 3) {
            const QList<CatalogDocument::Item> page = document.items(category, first, 3);
            check(!page.isEmpty() && page.size() <= 3);
            for (const CatalogDocument::Item& item : page)
                check(item.name == items[seen++].name);
        }
        check(seen == items.size());
    }
    // A text that is no category selects nothing.
    check(document.itemCount(QStringLiteral("\u0001 none")) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)XmlEncoding::toUtf8(body);

    const CatalogDocument::Parsed whole = CatalogDocument::parse(body);
    check(whole.document ? whole.error.isEmpty() : !whole.error.isEmpty());
    const CatalogDocument::Parsed pieces = parseInPieces(body);
    check(bool(pieces.document) == bool(whole.document));
    check(pieces.error == whole.error);

    CatalogDocument document;
    QString error;
    const bool loaded = document.setContent(body, &error);
    check(loaded == bool(whole.document) && error == whole.error);
    if (!loaded) {
        check(document.categories().isEmpty() && document.serverMessage().isEmpty());
        return 0;
    }
    queryEverything(document, body);
    return 0;
}
