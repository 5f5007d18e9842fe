/*
 * Opens the path with QFile and hands back its bytes, empty on failure.
 */
#include "ResourceConsumer.h"

#include <QFile>

QByteArray ResourceConsumer::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
