#include "CatalogueLoader.h"

#include "CatalogDocument.h"
#include "CatalogueError.h"
#include "ScriptUrl.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QtConcurrent>

#include <memory>

namespace {

void fail(QPromise<void>& promise, const QString& message)
{
    promise.setException(std::make_exception_ptr(CatalogueError(message)));
    promise.finish();
}

} // namespace

CatalogueLoader::CatalogueLoader(QObject* parent)
    : CatalogueLoader(nullptr, parent)
{
}

CatalogueLoader::CatalogueLoader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), network_(network ? network : new QNetworkAccessManager(this))
{
}

CatalogueLoader::~CatalogueLoader() = default;

QFuture<void> CatalogueLoader::LoadCatalogue(CatalogDocument& target)
{
    return LoadCatalogue(target, ScriptUrl::build());
}

QFuture<void> CatalogueLoader::LoadCatalogue(CatalogDocument& target, const QUrl& url)
{
    target.clear();
    lastUrl_ = url;

    // Shared by the callbacks below; when they are dropped unrun (this loader destroyed) the last
    // copy cancels the future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, &target] {
        reply->deleteLater();
        if (const QString failure = replyFailure(reply); !failure.isEmpty()) {
            fail(*promise, failure);
            return;
        }
        const QByteArray body = reply->readAll();
        auto* watcher = new QFutureWatcher<CatalogDocument::Parsed>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, promise, &target] {
            watcher->deleteLater();
            CatalogDocument::Parsed parsed = watcher->result();
            if (!parsed.document) {
                fail(*promise, parsed.error);
                return;
            }
            target.publish(std::move(parsed.document));
            promise->finish();
        });
        watcher->setFuture(QtConcurrent::run(&CatalogDocument::parse, body));
    });
    return future;
}

QString CatalogueLoader::replyFailure(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code < 200 || code > 299) {
            const QString reason =
                QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            return QStringLiteral("获取目录失败：服务器回复 HTTP %1%2")
                .arg(code)
                .arg(reason.isEmpty() ? QString() : u' ' + reason);
        }
    }
    if (reply->error() != QNetworkReply::NoError)
        return QStringLiteral("获取目录失败：%1").arg(reply->errorString());
    return {};
}
