// libFuzzer target for TaskStorage::LoadTasks.
//
// The first input byte picks what the rest becomes, so that the parser behind the cipher is reached too:
//   0: the file's bytes as they are (cipher, padding and length checks);
//   1: a body, sealed with its digest and encrypted as this program writes it (the record parser);
//   2: a plain text, encrypted without a digest of its own (digest and length checks).
// Whatever loads must encode and decode again to the same records.
#include "TaskFileBody.h"
#include "TaskFileCipher.h"
#include "TaskStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

QString g_file;

bool sameRecords(const QList<TaskStorage::DownloadTaskInfo>& a, const QList<TaskStorage::DownloadTaskInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.name != y.name || x.url != y.url || x.filePath != y.filePath || x.fileSize != y.fileSize
            || x.reservedNumber != y.reservedNumber || x.reservedText != y.reservedText
            || x.speedText != y.speedText || x.etaText != y.etaText || x.progress != y.progress)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_file = QDir::tempPath() + QStringLiteral("/zuva-fuzz-%1-tasks.dat").arg(QCoreApplication::applicationPid());
    std::atexit([] { QFile::remove(g_file); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray file;
    switch (data[0] % 3) {
    case 0:
        file = payload;
        break;
    case 1:
        file = TaskFileCipher::encrypt(TaskFileCipher::sha256(payload) + payload);
        break;
    default:
        file = TaskFileCipher::encrypt(payload);
        break;
    }

    {
        QFile out(g_file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            std::abort();
    }
    const auto tasks = TaskStorage::LoadTasks(g_file);
    if (tasks.isEmpty())
        return 0;

    // In memory: the save itself adds only the file handling (and an fsync per input) to this.
    const auto again = TaskFileBody::decode(TaskFileBody::encode(tasks));
    if (!again || !sameRecords(*again, tasks))
        std::abort();
    return 0;
}
