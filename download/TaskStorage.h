#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

// Keeps the list of download tasks from one run to the next in one encrypted file ("tasks.dat" beside the
// program). The file is the AES-128-CBC (PKCS#7) ciphertext of the SHA-256 digest of the body followed by the
// body: a little-endian signed 32-bit record count and the records.
class TaskStorage {
public:
    // The saved form of one task. Field order is the order in the file.
    struct DownloadTaskInfo {
        QString name;            // task key: the package name
        QString url;             // download address handed to the task's Run
        QString filePath;        // finished file, empty unless the last run completed
        qint64 fileSize = 0;     // package size in bytes, from the catalogue
        qint64 reservedNumber = 0;
        QString reservedText;
        QString speedText;
        QString etaText;
        qint32 progress = 0;     // progress bar value, 0 to 100 when this program wrote it
    };

    TaskStorage() = delete;

    // Replaces the file at `path` with `tasks`, in list order. The new file is written beside the old one
    // and moved over it in one step, so a failed save leaves the previous file as it was; a successful one
    // removes what earlier saves killed mid-way left beside it (`path` + "." + six letters).
    // Throws TaskStorageError naming the file and carrying the platform's message when the file system fails.
    static void SaveTasks(const QList<DownloadTaskInfo>& tasks, const QString& path);

    // Reads the list back in file order. A missing, unreadable or damaged file, or any other failure,
    // yields an empty list; records read before a failure are dropped. Only a regular file (or a symbolic
    // link to one) of at most 64 MiB is read; anything else is an empty list at once.
    static QList<DownloadTaskInfo> LoadTasks(const QString& path) noexcept;
};
