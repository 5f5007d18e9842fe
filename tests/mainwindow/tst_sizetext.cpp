// The size text of the rows: unit chosen before rounding, halves away from zero, shortest form, the
// locale's decimal separator and minus sign.
#include "SizeText.h"

#include <QTest>

#include <limits>

// Checks SizeText::format against a table of byte counts, locales and expected texts, and then
// once without a locale argument. The table cases pass their locale, so they do not depend on the
// machine's settings; the last test changes the process default and puts it back.
class SizeTextTest : public QObject {
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        const QLocale c(QLocale::C);
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale swedish(QLocale::Swedish, QLocale::Sweden);

        // The casts matter: Qt Test matches the type streamed in against the column's type, so a
        // plain int would be rejected at run time.
        QTest::newRow("zero") << qint64(0) << c << "0B";
        QTest::newRow("one byte") << qint64(1) << c << "1B";
        QTest::newRow("1023 stays bytes") << qint64(1023) << c << "1023B";
        QTest::newRow("1024 is 1KB") << qint64(1024) << c << "1KB";
        QTest::newRow("1536") << qint64(1536) << c << "1.5KB";
        // 1048575 / 1024 is 1023.999, still below 1024 when the unit is picked; rounding to two
        // decimals then gives 1024KB and not 1MB.
        QTest::newRow("unit before rounding") << qint64(1048575) << c << "1024KB";
        QTest::newRow("rounds up to a whole") << qint64(10239) << c << "10KB";
        QTest::newRow("exactly 1023KB") << qint64(1047552) << c << "1023KB";
        QTest::newRow("5000000000") << qint64(5000000000) << c << "4.66GB";
        QTest::newRow("sample row 1") << qint64(6163546204) << c << "5.74GB";
        QTest::newRow("sample row 2") << qint64(1069700001) << c << "1020.15MB";
        QTest::newRow("1.25TB") << qint64(1374389534720) << c << "1.25TB";
        // Just under 8 times 2^60, so rounding gives a whole 8.
        QTest::newRow("INT64_MAX") << std::numeric_limits<qint64>::max() << c << "8EB";
        QTest::newRow("negative stays bytes") << qint64(-5) << c << "-5B";
        QTest::newRow("negative never divided") << qint64(-5000) << c << "-5000B";
        // Third decimal exactly 5 (dyadic fractions): halves go away from zero.
        QTest::newRow("1.125KB") << qint64(1152) << c << "1.13KB";
        // 1.125 and 1.625 tell this rule from rounding halves to even, which would give 1.12 and
        // 1.62; 1.375 and 1.875 come out the same either way.
        QTest::newRow("1.375KB") << qint64(1408) << c << "1.38KB";
        QTest::newRow("1.625KB") << qint64(1664) << c << "1.63KB";
        QTest::newRow("1.875KB") << qint64(1920) << c << "1.88KB";
        QTest::newRow("1.125MB") << qint64(1179648) << c << "1.13MB";
        // Decimal comma and the locale's own minus sign.
        QTest::newRow("de 1536") << qint64(1536) << german << "1,5KB";
        QTest::newRow("de 5000000000") << qint64(5000000000) << german << "4,66GB";
        QTest::newRow("de whole") << qint64(2048) << german << "2KB";
        QTest::newRow("de negative") << qint64(-5) << german << "-5B";
        QTest::newRow("sv negative") << qint64(-5) << swedish << QString(QChar(0x2212)) + "5B";
        QTest::newRow("sv decimal") << qint64(1152) << swedish << "1,13KB";
    }
    void format()
    {
        QFETCH(qint64, bytes);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(SizeText::format(bytes, locale), expected);
    }

    void defaultLocaleIsUsed()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString text = SizeText::format(1536);
        // Restored before the comparison, since a failing QCOMPARE returns from the function at
        // once and would leave German set.
        QLocale::setDefault(previous);
        QCOMPARE(text, QStringLiteral("1,5KB"));
    }
};

// Formatting needs no widgets, so the program runs without a GUI application or a display.
QTEST_GUILESS_MAIN(SizeTextTest)
#include "tst_sizetext.moc"
