#include "ClientVersion.h"

#include "IntegerText.h"

#include <QStringList>

namespace {

// A part is a whole number as sizes are written, but without a minus sign and within 0..2^31-1.
std::optional<int> parsePart(QStringView part)
{
    if (part.contains(u'-'))
        return std::nullopt;
    const std::optional<qint64> value = IntegerText::parse(part);
    if (!value || *value > 2147483647)
        return std::nullopt;
    return int(*value);
}

} // namespace

std::optional<ClientVersion> ClientVersion::parse(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() < 2 || parts.size() > 4)
        return std::nullopt;
    ClientVersion version;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int> value = parsePart(parts[i]);
        if (!value)
            return std::nullopt;
        version.parts_[i] = *value;
    }
    return version;
}

int ClientVersion::partCount() const
{
    int count = 0;
    while (count < 4 && parts_[count] >= 0)
        ++count;
    return count;
}

QString ClientVersion::toString() const
{
    QStringList written;
    for (int i = 0; i < partCount(); ++i)
        written << QString::number(parts_[i]);
    return written.join(u'.');
}
