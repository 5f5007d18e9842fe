#pragma once

#include <QFuture>
#include <QObject>
#include <QUrl>

class CatalogDocument;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the catalogue from the maker's server into a CatalogDocument. The GET and its reply are
// handled on the thread this object lives on (the UI thread); the body is decoded and checked on a
// worker while it arrives, its tree is built there once it is in, and the result is published on
// this object's thread before the returned future finishes. A body longer than bodyLimit is refused
// while it arrives; running out of memory fails the load like any other failure.
//
// The request goes out with the platform's defaults: the system's proxy configuration (switched on
// here for the whole process), no header, credentials or time-out of its own, redirects followed.
class CatalogueLoader : public QObject
{
    Q_OBJECT

public:
    // Far above any real catalogue (100,000 items are about 10 MB).
    static constexpr qint64 bodyLimit = 64ll << 20;

    // Uses a network access manager of its own.
    explicit CatalogueLoader(QObject* parent = nullptr);
    // Uses network, which must outlive this loader.
    explicit CatalogueLoader(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~CatalogueLoader() override;

    // Empties target at once, then GETs a newly built script URL and fills target when the document
    // has been read. The future finishes on this object's thread: without a result on success, with a
    // CatalogueError (its message says what went wrong) on failure, when target stays empty.
    // target must outlive the load; destroying the loader abandons it (the future is cancelled).
    //
    //   loader->LoadCatalogue(catalogDoc)
    //       .then(window, [window] { /* loaded: message, categories, first page ... */ })
    //       .onFailed(window, [window](const CatalogueError& e) { /* error box with e.message() */ });
    QFuture<void> LoadCatalogue(CatalogDocument& target);
    // The same for a given address (the stand-in server in tests).
    QFuture<void> LoadCatalogue(CatalogDocument& target, const QUrl& url);

    // The address of the most recent request.
    QUrl lastUrl() const { return lastUrl_; }

private:
    // The reason a finished reply is no catalogue body, or an empty text when it is one.
    static QString replyFailure(QNetworkReply* reply);

    QNetworkAccessManager* network_;
    QUrl lastUrl_;
};
