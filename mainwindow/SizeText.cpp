#include "SizeText.h"

#include <charconv>
#include <cmath>

const QStringList& SizeText::units()
{
    static const QStringList all{QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                 QStringLiteral("TB"), QStringLiteral("PB"), QStringLiteral("EB"), QStringLiteral("ZB"),
                                 QStringLiteral("YB"), QStringLiteral("RB"), QStringLiteral("QB")};
    return all;
}

QString SizeText::format(qint64 bytes)
{
    return format(bytes, QLocale());
}

QString SizeText::format(qint64 bytes, const QLocale& locale)
{
    double x = static_cast<double>(bytes);
    int unit = 0;
    while (x >= 1024.0) {
        x *= 1.0 / 1024.0;
        ++unit;
    }
    if (std::fabs(x) < 1e16) {
        // Halves away from zero; adding the largest double below one half (not one half itself) keeps
        // values just under a half from being carried up by the addition's rounding.
        double y = x * 100.0;
        y += std::copysign(std::nextafter(0.5, 0.0), y);
        y = std::trunc(y);
        x = y / 100.0;
    }
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    const QString digits = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    QString text;
    for (const QChar c : digits) {
        if (c == QLatin1Char('-'))
            text += locale.negativeSign();
        else if (c == QLatin1Char('.'))
            text += locale.decimalPoint();
        else
            text += c;
    }
    return text + units().at(unit);
}
