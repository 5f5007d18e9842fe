#include "CatalogDocument.h"
#include "XmlEncoding.h"

#include <QStringEncoder>
#include <QTest>

// Decoding (byte order mark, XML declaration, Chinese and Windows code pages) and the parse's
// failures with their messages.
class CatalogueParseTest : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data();
    void encodings();
    void failures_data();
    void failures();
    void foreignRootIsAccepted();
};

namespace {

QByteArray utf16(const QString& text, bool bigEndian, bool bom)
{
    QByteArray bytes;
    if (bom)
        bytes += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

QByteArray catalogue(const QByteArray& declaration, const QByteArray& name, const QByteArray& sort)
{
    return declaration + "<DuvArov><Pack><Item Name=\"" + name + "\" Sort=\"" + sort
         + "\" Size=\"1\"/></Pack></DuvArov>";
}

} // namespace

void CatalogueParseTest::encodings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");

    const QString name = QString::fromUtf8("微信 丂冏");
    const QString sort = QString::fromUtf8("聊天工具");
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray sortUtf8 = sort.toUtf8();
    // GBK bytes written out by hand: 丂 (81 40) and 冏 (83 D7) are GBK-only, outside GB2312.
    const QByteArray nameGbk("\xCE\xA2\xD0\xC5 \x81\x40\x83\xD7");
    const QByteArray sortGbk("\xC1\xC4\xCC\xEC\xB9\xA4\xBE\xDF");

    QTest::newRow("UTF-8 without declaration") << catalogue("", nameUtf8, sortUtf8) << "UTF-8" << name << sort;
    QTest::newRow("UTF-8 declared") << catalogue("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", nameUtf8, sortUtf8)
                                    << "UTF-8" << name << sort;
    QTest::newRow("UTF-8 byte order mark") << "\xEF\xBB\xBF" + catalogue("<?xml version='1.0'?>", nameUtf8, sortUtf8)
                                           << "UTF-8" << name << sort;
    QTest::newRow("byte order mark beats declaration")
        << "\xEF\xBB\xBF" + catalogue("<?xml version='1.0' encoding='gbk'?>", nameUtf8, sortUtf8) << "UTF-8" << name
        << sort;
    const QString wide = QString::fromUtf8(catalogue("<?xml version=\"1.0\" encoding=\"utf-16\"?>", nameUtf8, sortUtf8));
    QTest::newRow("UTF-16 LE with mark") << utf16(wide, false, true) << "UTF-16LE" << name << sort;
    QTest::newRow("UTF-16 BE with mark") << utf16(wide, true, true) << "UTF-16BE" << name << sort;
    QTest::newRow("UTF-16 LE without mark") << utf16(wide, false, false) << "UTF-16LE" << name << sort;
    QTest::newRow("UTF-32 LE with mark")
        << QByteArray(QStringEncoder(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom).encode(wide))
        << "UTF-32LE"
        << name << sort;
    QTest::newRow("gbk") << catalogue("<?xml version=\"1.0\" encoding=\"gbk\"?>\r\n", nameGbk, sortGbk) << "GB18030"
                         << name << sort;
    QTest::newRow("GB2312 label with GBK characters")
        << catalogue("<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>", nameGbk, sortGbk) << "GB18030"
        << name << sort;
    QTest::newRow("gb18030") << catalogue("<?xml version='1.0' encoding='gb18030'?>", nameGbk, sortGbk) << "GB18030"
                             << name << sort;
    QTest::newRow("big5") << catalogue("<?xml version=\"1.0\" encoding=\"big5\"?>", "\xA4\xA4\xA4\xE5", "\xB3\x6E\xC5\xE9")
                          << "Big5" << QString::fromUtf8("中文") << QString::fromUtf8("軟體");
    QTest::newRow("windows-1252") << catalogue("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Caf\xE9 \x80", "Outils")
                                  << "windows-1252" << QString::fromUtf8("Café €") << "Outils";
    QTest::newRow("windows-1251") << catalogue("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>",
                                               "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD1\xE5\xF2\xFC")
                                  << "windows-1251" << QString::fromUtf8("Привет") << QString::fromUtf8("Сеть");
}

void CatalogueParseTest::encodings()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, encoding);
    QFETCH(QString, name);
    QFETCH(QString, category);

    QCOMPARE(XmlEncoding::toUtf8(body).encoding, encoding);
    CatalogDocument document;
    QString error;
    QVERIFY2(document.setContent(body, &error), qPrintable(error));
    QCOMPARE(document.categories(), QStringList{category});
    const std::optional<CatalogDocument::Item> item = document.itemAt(category, 0);
    QVERIFY(item);
    QCOMPARE(item->name, name);
}

void CatalogueParseTest::failures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messageParts");

    QTest::newRow("empty body") << QByteArray() << QStringList{"空"};
    QTest::newRow("white space only") << QByteArray(" \r\n ") << QStringList{"没有根元素"};
    QTest::newRow("unknown encoding") << catalogue("<?xml version=\"1.0\" encoding=\"x-klingon\"?>", "a", "b")
                                      << QStringList{"无法识别的字符编码", "x-klingon"};
    QTest::newRow("UTF-16 declared, stored as bytes") << catalogue("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "a", "b")
                                                      << QStringList{"UTF-16", "不符"};
    QTest::newRow("invalid UTF-8") << catalogue("", "\xC4\xE3\xBA\xC3", "b") << QStringList{"UTF-8"};
    // "<DuvArov><Pack></DuvArov>": the parser stops at the name of the closing tag, offset 17.
    QTest::newRow("unclosed element") << QByteArray("<DuvArov><Pack></DuvArov>")
                                      << QStringList{"Start-end tags mismatch", "第 1 行第 18 列", "偏移 17 字节"};
    QTest::newRow("unclosed element after a byte order mark")
        << QByteArray("\xEF\xBB\xBF<DuvArov><Pack></DuvArov>")
        << QStringList{"Start-end tags mismatch", "第 1 行第 18 列", "偏移 20 字节"};
    QTest::newRow("bad attribute") << QByteArray("<?xml version=\"1.0\"?>\n<DuvArov>\n  <Msg a=b/>\n</DuvArov>")
                                   << QStringList{"attribute", "第 3 行", "偏移"};
    QTest::newRow("two root elements") << QByteArray("<DuvArov/>\n<DuvArov/>")
                                       << QStringList{"不止一个根元素", "第 2 行第 1 列", "偏移 11 字节"};
    QTest::newRow("text after the root") << QByteArray("<DuvArov/>oops") << QStringList{"根元素之外有文本", "偏移 10 字节"};
    QTest::newRow("HTML error page") << QByteArray("<html><body>Bad gateway<br></body></html>")
                                     << QStringList{"Start-end tags mismatch"};
    // In GBK 你好 takes four bytes (six in UTF-8): the offset is counted in the bytes as received.
    const QByteArray gbk("<?xml version=\"1.0\" encoding=\"gbk\"?><a n=\"\xC4\xE3\xBA\xC3\"><b></a>");
    QTest::newRow("offset in GBK bytes") << gbk
                                         << QStringList{"Start-end tags mismatch",
                                                        QStringLiteral("偏移 %1 字节").arg(gbk.indexOf("</a>") + 2)};
}

void CatalogueParseTest::failures()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messageParts);

    const CatalogDocument::Parsed parsed = CatalogDocument::parse(body);
    QVERIFY(!parsed.document);
    for (const QString& part : messageParts)
        QVERIFY2(parsed.error.contains(part), qPrintable(parsed.error + " lacks " + part));

    CatalogDocument document;
    QString error;
    QVERIFY(!document.setContent(body, &error));
    QCOMPARE(error, parsed.error);
    QVERIFY(!document.isLoaded());
}

void CatalogueParseTest::foreignRootIsAccepted()
{
    CatalogDocument document;
    QString error;
    QVERIFY2(document.setContent("<?xml version=\"1.0\"?><!-- other --><Library><Pack/></Library>", &error),
             qPrintable(error));
    QVERIFY(document.isLoaded());
    QVERIFY(error.isEmpty());
}

QTEST_APPLESS_MAIN(CatalogueParseTest)
#include "tst_catalogue_parse.moc"
