#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

// The size text of a byte count, as both row classes show it: the count is divided by 1024 while it is at
// least 1024, rounded to two decimals with halves away from zero, written in the shortest form that reads
// back as the same number, with the locale's decimal separator and minus sign, and followed by its unit
// ("1.5KB", "4.66GB", "-5B"). The unit is chosen before the rounding, so 1048575 bytes give "1024KB".
class SizeText {
public:
    static QString format(qint64 bytes);                         // in the default locale
    static QString format(qint64 bytes, const QLocale& locale);
    // B, KB, MB, GB, TB, PB, EB, ZB, YB, RB, QB
    static const QStringList& units();
};
