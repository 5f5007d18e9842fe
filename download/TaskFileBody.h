#pragma once
#include "TaskStorage.h"
#include <QByteArray>
#include <optional>

// The body of the task file: a little-endian signed 32-bit record count, then the records. A text is its
// UTF-8 byte count as a 7-bit-encoded integer (at most five bytes) followed by those bytes; the integers are
// little-endian two's complement.
class TaskFileBody {
public:
    TaskFileBody() = delete;

    // Throws TaskStorageError for a text whose UTF-8 form does not fit a 32-bit length.
    static QByteArray encode(const QList<TaskStorage::DownloadTaskInfo>& tasks);
    // A count of 0 or less gives an empty list; a malformed or short body gives an empty optional.
    // Bytes after the last record are ignored.
    static std::optional<QList<TaskStorage::DownloadTaskInfo>> decode(const QByteArray& body);
};
