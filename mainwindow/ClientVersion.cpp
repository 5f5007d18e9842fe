#include "ClientVersion.h"

#include <QStringList>

namespace {

// The white space a number may carry around it: tab, line feed, vertical tab, form feed, carriage
// return and space.
bool isNumberSpace(QChar c)
{
    return c == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0D);
}

std::optional<int> parsePart(QStringView part)
{
    qsizetype i = 0;
    const qsizetype n = part.size();
    while (i < n && isNumberSpace(part[i]))
        ++i;
    if (i < n && part[i] == u'+')
        ++i;
    const qsizetype digitsStart = i;
    qint64 value = 0;
    while (i < n && part[i] >= u'0' && part[i] <= u'9') {
        value = value * 10 + (part[i].unicode() - u'0');
        if (value > 2147483647)
            return std::nullopt;
        ++i;
    }
    if (i == digitsStart)
        return std::nullopt;
    while (i < n && isNumberSpace(part[i]))
        ++i;
    if (i != n)
        return std::nullopt;
    return int(value);
}

} // namespace

std::optional<ClientVersion> ClientVersion::parse(QStringView text)
{
    // Empty parts are kept by the split, so "1..2" has three and fails on the middle one.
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
    // Writes the numbers, not the original text: "01.2" becomes "1.2".
    QStringList written;
    for (int i = 0; i < partCount(); ++i)
        written << QString::number(parts_[i]);
    return written.join(u'.');
}
