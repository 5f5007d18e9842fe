#include "TaskStorage.h"

#include "TaskFileBody.h"
#include "TaskFileCipher.h"
#include "TaskStorageError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr qsizetype kDigestSize = 32;

} // namespace

void TaskStorage::SaveTasks(const QList<DownloadTaskInfo>& tasks, const QString& path)
{
    // Everything is built in memory before the file system is touched.
    const QByteArray body = TaskFileBody::encode(tasks);
    const QByteArray file = TaskFileCipher::encrypt(TaskFileCipher::sha256(body) + body);

    // Written beside the old file and renamed over it: a full disk or a crash mid-way must not cost the
    // list saved last time. The temporary file is removed on every failure path.
    // Unbuffered and written until every byte is in, because the buffered QSaveFile takes a short write
    // at its final flush (file size limit, full disk) for success and commits the truncated file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TaskStorageError(out.errorString(), path);
    for (qsizetype at = 0; at < file.size();) {
        // A short write is followed by one more attempt, which fails with the platform's reason.
        const qint64 n = out.write(file.constData() + at, file.size() - at);
        if (n <= 0) {
            const QString message = out.errorString();
            out.cancelWriting();
            throw TaskStorageError(message, path);
        }
        at += n;
    }
    if (!out.commit())
        throw TaskStorageError(out.errorString(), path);
}

QList<TaskStorage::DownloadTaskInfo> TaskStorage::LoadTasks(const QString& path) noexcept
{
    try {
        const QFileInfo info(path);
        if (!info.exists() || info.isDir())
            return {};

        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const QByteArray file = in.readAll();
        const bool readFailed = in.error() != QFileDevice::NoError;
        in.close();
        if (readFailed)
            return {};

        const std::optional<QByteArray> plain = TaskFileCipher::decrypt(file);
        if (!plain || plain->size() < kDigestSize)
            return {};
        const QByteArray body = plain->sliced(kDigestSize);
        if (TaskFileCipher::sha256(body) != plain->first(kDigestSize))
            return {};

        return TaskFileBody::decode(body).value_or(QList<DownloadTaskInfo>());
    } catch (...) {
        // Out of memory for a huge file, or anything else: the caller gets an empty list, as for damage.
        return {};
    }
}
