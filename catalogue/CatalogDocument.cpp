#include "CatalogDocument.h"

#include "CatalogueParser.h"
#include "IntegerText.h"
#include "ZuvaConfig.h"

#include <pugixml.hpp>

#include <QStringDecoder>

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

namespace {

// A value of the document as text, character for character. QString::fromUtf8 would drop a leading
// U+FEFF, as if it were a byte order mark, and so merge "\uFEFFA" with "A".
QString text(const char* utf8)
{
    if (static_cast<unsigned char>(*utf8) != 0xEF)
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8));
}

// Element names of the catalogue carry no namespace: an element under a default namespace
// (xmlns="...") is not one of ours even when its local name matches. Only children of our own
// elements are looked at, so an element's own xmlns attribute decides.
bool inNoNamespace(pugi::xml_node element)
{
    return *element.attribute("xmlns").value() == '\0';
}

// Visits each child element of parent called name, in document order, until visit returns false.
template <typename F>
bool forEachChild(pugi::xml_node parent, const char* name, F&& visit)
{
    for (pugi::xml_node child = parent.child(name); child; child = child.next_sibling(name)) {
        if (inNoNamespace(child) && !visit(child))
            return false;
    }
    return true;
}

pugi::xml_node firstChild(pugi::xml_node parent, const char* name)
{
    pugi::xml_node found;
    forEachChild(parent, name, [&](pugi::xml_node child) {
        found = child;
        return false;
    });
    return found;
}

pugi::xml_node catalogueRoot(const pugi::xml_document& document)
{
    return firstChild(document, "DuvArov");
}

// Visits every Item of every Pack of the root, in document order, until visit returns false.
template <typename F>
void forEachPackItem(const pugi::xml_document& document, F&& visit)
{
    forEachChild(catalogueRoot(document), "Pack",
                 [&](pugi::xml_node pack) { return forEachChild(pack, "Item", visit); });
}

// Visits the items of one category: those whose Sort exists and equals the category byte for byte
// (the document holds UTF-8, so this is character-for-character equality).
template <typename F>
void forEachItemOf(const pugi::xml_document& document, const QString& category, F&& visit)
{
    const QByteArray wanted = category.toUtf8();
    forEachPackItem(document, [&](pugi::xml_node item) {
        const pugi::xml_attribute sort = item.attribute("Sort");
        if (!sort || std::strcmp(sort.value(), wanted.constData()) != 0)
            return true;
        return visit(item);
    });
}

CatalogDocument::Item toItem(pugi::xml_node item)
{
    CatalogDocument::Item result;
    result.name = text(item.attribute("Name").value());
    result.size = IntegerText::parse(std::string_view(item.attribute("Size").value())).value_or(0);
    return result;
}

// The text of all descendants of node, concatenated in document order (text and CDATA sections).
QString innerText(pugi::xml_node node)
{
    QByteArray content;
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            content += current.value();
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling())
            current = current.parent();
        current = current == node ? pugi::xml_node() : current.next_sibling();
    }
    return text(content.constData());
}

} // namespace

CatalogDocument::CatalogDocument() = default;
CatalogDocument::~CatalogDocument() = default;
CatalogDocument::CatalogDocument(const CatalogDocument&) = default;
CatalogDocument& CatalogDocument::operator=(const CatalogDocument&) = default;

CatalogDocument::Parsed CatalogDocument::parse(const QByteArray& body)
{
    try {
        CatalogueParser parser;
        parser.feed(body);
        return parser.finish();
    } catch (const std::bad_alloc&) {
        Parsed parsed;
        parsed.error = CatalogueParser::outOfMemoryMessage();
        return parsed;
    }
}

void CatalogDocument::publish(std::shared_ptr<const pugi::xml_document> document)
{
    document_ = std::move(document);
}

void CatalogDocument::clear()
{
    document_.reset();
}

bool CatalogDocument::setContent(const QByteArray& body, QString* error)
{
    Parsed parsed = parse(body);
    if (error)
        *error = parsed.error;
    publish(std::move(parsed.document));
    return isLoaded();
}

bool CatalogDocument::isLoaded() const
{
    return document_ && document_->first_child();
}

QString CatalogDocument::serverMessage() const
{
    if (!document_)
        return {};
    const pugi::xml_node message = firstChild(catalogueRoot(*document_), "Msg");
    const QString text = innerText(message);
    return text.trimmed().isEmpty() ? QString() : text;
}

std::optional<CatalogDocument::UpdateOffer> CatalogDocument::updateOffer() const
{
    if (!document_)
        return std::nullopt;
    const pugi::xml_node update = firstChild(catalogueRoot(*document_), "Update");
    const pugi::xml_attribute version = update.attribute("Version");
    if (!version)
        return std::nullopt;
    UpdateOffer offer;
    offer.versionText = text(version.value());
    const std::optional<ClientVersion> parsed = ClientVersion::parse(offer.versionText);
    if (!parsed)
        return std::nullopt;
    offer.version = *parsed;
    if (const pugi::xml_attribute url = update.attribute("Url"))
        offer.url = text(url.value());
    return offer;
}

std::optional<CatalogDocument::UpdateOffer> CatalogDocument::updateOfferFor(const QString& ownVersion) const
{
    const std::optional<ClientVersion> own = ClientVersion::parse(ownVersion);
    std::optional<UpdateOffer> offer = updateOffer();
    if (!own || !offer || !(*own < offer->version))
        return std::nullopt;
    return offer;
}

QStringList CatalogDocument::categories() const
{
    QStringList list;
    if (!document_)
        return list;
    // Views into the document, which lives at least as long as this call.
    std::unordered_set<std::string_view> seen;
    forEachPackItem(*document_, [&](pugi::xml_node item) {
        const char* sort = item.attribute("Sort").value();
        if (seen.insert(sort).second)
            list.append(text(sort));
        return true;
    });
    return list;
}

int CatalogDocument::itemCount(const QString& category) const
{
    int count = 0;
    if (document_)
        forEachItemOf(*document_, category, [&](pugi::xml_node) { return ++count, true; });
    return count;
}

QList<CatalogDocument::Item> CatalogDocument::items(const QString& category, int first, int count) const
{
    QList<Item> list;
    if (!document_ || count == 0)
        return list;
    int position = 0;
    forEachItemOf(*document_, category, [&](pugi::xml_node item) {
        if (position++ < first)
            return true;
        list.append(toItem(item));
        return count < 0 || list.size() < count;
    });
    return list;
}

std::optional<CatalogDocument::Item> CatalogDocument::itemAt(const QString& category, int index) const
{
    if (index < 0)
        return std::nullopt;
    const QList<Item> found = items(category, index, 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QString> CatalogDocument::catalogueInstallerUrl() const
{
    if (!isLoaded())
        return std::nullopt;
    std::optional<QString> url;
    forEachChild(catalogueRoot(*document_), "Cache", [&](pugi::xml_node cache) {
        return forEachChild(cache, "Item", [&](pugi::xml_node item) {
            if (std::strcmp(item.attribute("ID").value(), "RazOrev") != 0)
                return true;
            if (const pugi::xml_attribute attribute = item.attribute("Url"))
                url = text(attribute.value());
            return !url;
        });
    });
    return url;
}

QString CatalogDocument::remoteToolInstallerUrl() const
{
    return catalogueInstallerUrl().value_or(QString::fromUtf8(zuva::config::remoteToolInstallerUrl));
}

std::optional<qint64> CatalogDocument::parseSize(QStringView text)
{
    return IntegerText::parse(text);
}
