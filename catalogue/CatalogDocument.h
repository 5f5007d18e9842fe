#pragma once

#include "ClientVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace pugi {
class xml_document;
}

// The library's catalogue as the maker's server publishes it: an XML document with the root element
// DuvArov. It starts empty ("not loaded") and receives a document only once a load has completed, so
// a reader that runs while the fetch is under way never sees a half-built tree. After that it is only
// read; every query reads the document afresh and nothing derived from it is kept.
// Copies share the same read-only document. Use it from one thread (the UI thread).
class CatalogDocument
{
public:
    struct Item
    {
        QString name;   // empty when the item has no Name
        qint64 size = 0; // bytes; 0 when Size is absent or not a signed 64-bit decimal
    };

    struct UpdateOffer
    {
        QString versionText;        // the Version attribute as written, for the offer's text
        ClientVersion version;      // the same, parsed
        std::optional<QString> url; // the download page; nullopt when the Update has no Url
    };

    // The outcome of a parse: a document, or the reason it is none.
    struct Parsed
    {
        std::shared_ptr<const pugi::xml_document> document;
        QString error;
    };

    CatalogDocument();
    ~CatalogDocument();
    CatalogDocument(const CatalogDocument&);
    CatalogDocument& operator=(const CatalogDocument&);

    // Decodes (byte order mark or XML declaration, Chinese and Windows code pages included) and
    // parses a reply body. Safe to call on any thread: it touches no CatalogDocument.
    static Parsed parse(const QByteArray& body);

    // Replaces the content by a parsed document (null: empty, not loaded).
    void publish(std::shared_ptr<const pugi::xml_document> document);
    void clear();
    // parse() and publish() in one step; on failure the document stays empty and the reason goes to
    // *error.
    bool setContent(const QByteArray& body, QString* error = nullptr);

    // Loaded: a document has been published and it has at least one node.
    bool isLoaded() const;

    // The inner text of the first /DuvArov/Msg (the text of all its descendants, concatenated),
    // unchanged; empty when there is none or it is blank.
    QString serverMessage() const;

    // The first /DuvArov/Update, when it has a usable Version. An Update without one offers nothing.
    std::optional<UpdateOffer> updateOffer() const;
    // The offer, only when it names a newer version than ownVersion (also nullopt when ownVersion is
    // not a version).
    std::optional<UpdateOffer> updateOfferFor(const QString& ownVersion) const;

    // Categories in the order they first occur among /DuvArov/Pack/Item; an item without Sort
    // contributes the empty text. Compared character for character.
    QStringList categories() const;

    // Items of a category: the Item children of the root's Pack children whose Sort exists and equals
    // category exactly (any characters, quotes included). An item without Sort is in no category.
    int itemCount(const QString& category) const;
    // The items of category from position first on, at most count of them (count < 0: all).
    QList<Item> items(const QString& category, int first = 0, int count = -1) const;
    std::optional<Item> itemAt(const QString& category, int index) const;

    // Url of the first /DuvArov/Cache/Item[@ID='RazOrev'], as written (also when empty); nullopt
    // when the catalogue is not loaded or has none.
    std::optional<QString> catalogueInstallerUrl() const;
    // The installer address of the remote-assistance tool: the catalogue's when it has one, else the
    // built-in address.
    QString remoteToolInstallerUrl() const;

    // Size as the catalogue writes it: a decimal signed 64-bit integer with optional white space
    // around it and one leading sign. nullopt for anything else.
    static std::optional<qint64> parseSize(QStringView text);

private:
    std::shared_ptr<const pugi::xml_document> document_;
};
