#include "CatalogueLoader.h"

#include "CatalogDocument.h"
#include "CatalogueError.h"
#include "CatalogueParser.h"
#include "ScriptUrl.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <new>

namespace {

// The pieces of the body are handed to the parser in steps of about this size.
constexpr qsizetype handOverSize = 256 * 1024;

// One load: shared by the callbacks on the loader's thread and the parser's steps on a worker.
struct Load : std::enable_shared_from_this<Load>
{
    QPromise<void> promise;
    // Used only by the steps of work, which run one after another.
    CatalogueParser parser;
    QFuture<void> work = QtFuture::makeReadyFuture();
    // On the loader's thread.
    QByteArray pending;
    qint64 received = 0;
    bool ended = false;  // failed (or abandoned) on the loader's thread; nothing more is done

    void fail(const QString& message)
    {
        if (ended)
            return;
        // Ended only once the failure is set: when memory runs out building it, a second try with the
        // out-of-memory message still ends the load.
        promise.setException(std::make_exception_ptr(CatalogueError(message)));
        ended = true;
        promise.finish();
    }

    // Hands the bytes read so far to the parser, behind the pieces before them.
    void handOver()
    {
        if (pending.isEmpty())
            return;
        // The step keeps the load alive: the loader may be gone before it runs.
        work = work.then(QThreadPool::globalInstance(),
                         [self = shared_from_this(), bytes = std::exchange(pending, QByteArray())] {
                             self->parser.feed(bytes);
                         });
    }
};

bool isSuccess(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
}

QString tooLargeMessage()
{
    return QStringLiteral("获取目录失败：服务器发来的目录超过了 %1 MiB 的上限，已停止接收")
        .arg(CatalogueLoader::bodyLimit >> 20);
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

    // Shared by the callbacks below and the parser's steps; when the callbacks are dropped unrun (this
    // loader destroyed), the last copy cancels the future.
    auto load = std::make_shared<Load>();
    load->promise.start();
    QFuture<void> future = load->promise.future();

    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    // The network thread holds at most this much of the body for us: what it buffers on its own is beyond
    // the reach of the failure handling below when memory runs out.
    reply->setReadBufferSize(handOverSize);

    // A body past the limit is refused as soon as it is announced or has arrived that far, so that
    // neither a huge reply nor one that never ends can take the memory.
    const auto refuse = [reply, load](const QString& message) {
        load->fail(message);
        load->pending = QByteArray();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, load, refuse] {
        if (load->ended || !isSuccess(reply))
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > bodyLimit)
            refuse(tooLargeMessage());
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, load, refuse] {
        if (load->ended)
            return;
        try {
            if (load->received + reply->bytesAvailable() > bodyLimit) {
                refuse(tooLargeMessage());
                return;
            }
            const QByteArray bytes = reply->readAll();
            load->received += bytes.size();
            // An error page is not parsed; its status is the failure.
            if (!isSuccess(reply))
                return;
            load->pending += bytes;
            if (load->pending.size() >= handOverSize)
                load->handOver();
        } catch (const std::bad_alloc&) {
            refuse(CatalogueParser::outOfMemoryMessage());
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, load, &target] {
        reply->deleteLater();
        if (load->ended)
            return;
        try {
            if (const QString failure = replyFailure(reply); !failure.isEmpty()) {
                load->fail(failure);
                return;
            }
            load->pending += reply->readAll();
            load->handOver();
            auto* watcher = new QFutureWatcher<CatalogDocument::Parsed>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [watcher, load, &target] {
                watcher->deleteLater();
                try {
                    CatalogDocument::Parsed parsed = watcher->result();
                    if (!parsed.document) {
                        load->fail(parsed.error);
                        return;
                    }
                    target.publish(std::move(parsed.document));
                    load->promise.finish();
                } catch (const std::bad_alloc&) {
                    load->fail(CatalogueParser::outOfMemoryMessage());
                }
            });
            watcher->setFuture(load->work.then(QThreadPool::globalInstance(), [load] {
                try {
                    return load->parser.finish();
                } catch (const std::bad_alloc&) {
                    CatalogDocument::Parsed parsed;
                    parsed.error = CatalogueParser::outOfMemoryMessage();
                    return parsed;
                }
            }));
        } catch (const std::bad_alloc&) {
            load->fail(CatalogueParser::outOfMemoryMessage());
        }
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
