#include "TaskStorageError.h"

#include <QDir>

namespace {

// What the user reads in the closing save's error box: which file, then the platform's reason.
std::string shownText(const QString& message, const QString& path)
{
    if (path.isEmpty())
        return message.toStdString();
    return QStringLiteral("无法保存任务列表 %1：%2").arg(QDir::toNativeSeparators(path), message).toStdString();
}

} // namespace

TaskStorageError::TaskStorageError(const QString& message, const QString& path)
    : std::runtime_error(shownText(message, path)), message_(message), path_(path)
{
}
