#include "TaskStorage.h"

#include "TaskFileBody.h"
#include "TaskFileCipher.h"
#include "TaskStorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qsizetype kDigestSize = 32;
// Far above any real list (100 records are about 22 KB), and a bound on what a load may take in.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

// The bytes of the regular file at `path` (a symbolic link to one is followed), if it holds at most
// kMaxFileSize bytes. Anything else, a FIFO or a device above all, is not opened for reading at all: a FIFO
// would block the start-up, /dev/zero would never end.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize)
        return std::nullopt;
#ifdef Q_OS_UNIX
    // Something else may take the name between the look and the open: open without waiting for a writer,
    // and check what was opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 expected = st.st_size;
#else
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 expected = info.size();
#endif
    // One byte more than the file had: a file that grows meanwhile is being written, not a list to read.
    QByteArray bytes(expected + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const qint64 n = in.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    if (got > expected)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

// A save that was killed between linking its new file beside the old one and renaming it over it leaves
// that file behind for good: the file's name, a dot and six random ASCII letters of either case (the save
// file's own pattern). Only such files with both cases are removed, so that a word a user may have chosen
// ("tasks.dat.backup") stays; the few leftovers in one case stay too. Every other name stays.
void removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.(?=[A-Za-z]*[a-z])(?=[A-Za-z]*[A-Z])[A-Za-z]{6}")));
    QDir folder = target.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names)
        if (leftover.match(name).hasMatch())
            folder.remove(name);
}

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
    removeLeftovers(path);
}

QList<TaskStorage::DownloadTaskInfo> TaskStorage::LoadTasks(const QString& path) noexcept
{
    try {
        const std::optional<QByteArray> file = readRegularFile(path);
        if (!file)
            return {};

        const std::optional<QByteArray> plain = TaskFileCipher::decrypt(*file);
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
