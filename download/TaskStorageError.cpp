/*
 * Keeps the message as UTF-8 in the base class and decodes it on demand.
 */
#include "TaskStorageError.h"

TaskStorageError::TaskStorageError(const QString& message, const QString& path)
    : std::runtime_error(message.toStdString()), path_(path)
{
}

QString TaskStorageError::message() const
{
    return QString::fromUtf8(what());
}
