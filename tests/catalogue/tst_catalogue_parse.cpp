#include "AddressSpaceCap.h"
#include "CatalogDocument.h"
#include "CatalogueParser.h"
#include "XmlEncoding.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    void notWellFormed_data();
    void notWellFormed();
    void documentTypeRefused_data();
    void documentTypeRefused();
    void wellFormedAccepted_data();
    void wellFormedAccepted();
    void foreignRootIsAccepted();
    void piecesSplitAnywhere_data();
    void piecesSplitAnywhere();
    void outOfMemory_data();
    void outOfMemory();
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
    // E8 33 starts a four-byte sequence that 34 cannot go on with.
    QTest::newRow("invalid GBK") << catalogue("<?xml version=\"1.0\" encoding=\"GB2312\"?>", "\xE8\x33\x34\x38", "b")
                                 << QStringList{"不符合字符编码 GB18030"};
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

void CatalogueParseTest::notWellFormed_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("line");

    // Each is accepted by a lenient parser and would show as a library. The fault sits on the given line.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov>\n<Pack>\n";
    const QByteArray tail = "\n</Pack>\n</DuvArov>\n";
    const auto item = [&](const QByteArray& attributes) { return head + "<Item " + attributes + "/>" + tail; };
    QTest::newRow("bare & in attribute") << item("Name=\"Tom & Jerry\" Sort=\"A\"") << 4;
    QTest::newRow("bare & in text") << QByteArray("<DuvArov>\n<Msg>a & b</Msg></DuvArov>") << 2;
    QTest::newRow("undefined entity in attribute") << item("Name=\"&nbsp;x\" Sort=\"A\"") << 4;
    QTest::newRow("undefined entity in text") << QByteArray("<DuvArov>\n<Msg>&copy; 2024</Msg></DuvArov>") << 2;
    QTest::newRow("duplicated attribute") << item("Name=\"a\" Sort=\"A\" Sort=\"B\"") << 4;
    QTest::newRow("< in attribute value") << item("Name=\"a<b\" Sort=\"A\"") << 4;
    QTest::newRow("-- in comment") << head + "<!-- old -- list -->" + tail << 4;
    QTest::newRow("comment ending in --->") << head + "<!-- old --->" + tail << 4;
    QTest::newRow("]]> in text") << QByteArray("<DuvArov>\n<Msg>a ]]> b</Msg></DuvArov>") << 2;
    QTest::newRow("&#0;") << item("Name=\"a&#0;\" Sort=\"A\"") << 4;
    QTest::newRow("&#xD800;") << item("Name=\"&#xD800;\" Sort=\"A\"") << 4;
    QTest::newRow("&#xFFFE;") << item("Name=\"&#xFFFE;\" Sort=\"A\"") << 4;
    QTest::newRow("&#x110000;") << item("Name=\"&#x110000;\" Sort=\"A\"") << 4;
    QTest::newRow("control character") << item("Name=\"a\x01\" Sort=\"A\"") << 4;
    QTest::newRow("U+FFFF as UTF-8") << item("Name=\"a\xEF\xBF\xBF\" Sort=\"A\"") << 4;
    QTest::newRow("declaration inside the root")
        << QByteArray("<DuvArov>\n<?xml version=\"1.0\"?>\n</DuvArov>") << 2;
    QTest::newRow("declaration repeated")
        << QByteArray("<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>\n<DuvArov/>") << 2;
    QTest::newRow("declaration after a comment") << QByteArray("<!-- c -->\n<?xml version=\"1.0\"?><DuvArov/>") << 2;
    QTest::newRow("white space before the declaration") << QByteArray(" <?xml version=\"1.0\"?><DuvArov/>") << 1;
    QTest::newRow("declaration without version") << QByteArray("<?xml encoding=\"utf-8\"?><DuvArov/>") << 1;
    // In a GBK document the fault is found in the decoded text; the offset still counts the bytes as received.
    QTest::newRow("GBK, &#0; after Chinese")
        << QByteArray("<?xml version=\"1.0\" encoding=\"gbk\"?>\n<DuvArov><Msg>\xC4\xE3\xBA\xC3&#0;</Msg></DuvArov>")
        << 2;
}

void CatalogueParseTest::notWellFormed()
{
    QFETCH(QByteArray, body);
    QFETCH(int, line);

    const CatalogDocument::Parsed parsed = CatalogDocument::parse(body);
    QVERIFY2(!parsed.document, "accepted");
    QVERIFY2(parsed.error.startsWith(QStringLiteral("目录不是格式正确的 XML 文档：")), qPrintable(parsed.error));
    // The parser's own words, then where: line and column, and the offset in the bytes as received.
    static const QRegularExpression where(QStringLiteral("：(.+)（第 (\\d+) 行第 (\\d+) 列，偏移 (\\d+) 字节）$"));
    const QRegularExpressionMatch match = where.match(parsed.error);
    QVERIFY2(match.hasMatch(), qPrintable(parsed.error));
    QVERIFY(!match.captured(1).trimmed().isEmpty());
    QCOMPARE(match.captured(2).toInt(), line);
    QVERIFY(match.captured(3).toInt() >= 1);
    QVERIFY(match.captured(4).toLongLong() <= body.size());

    CatalogDocument document;
    QVERIFY(document.setContent("<DuvArov><Pack><Item Sort='old'/></Pack></DuvArov>"));
    QString error;
    QVERIFY(!document.setContent(body, &error));
    QCOMPARE(error, parsed.error);
    QVERIFY(!document.isLoaded());
    QVERIFY(document.categories().isEmpty());
}

void CatalogueParseTest::documentTypeRefused_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("internal entity") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE DuvArov [\n<!ENTITY n \"QQ\">\n]>\n"
                                                   "<DuvArov><Pack><Item Name=\"&n;\" Sort=\"A\"/></Pack></DuvArov>");
    QTest::newRow("entity expansion bomb")
        << QByteArray("<!DOCTYPE DuvArov [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><DuvArov><Msg>&c;&c;&c;</Msg></DuvArov>");
    QTest::newRow("external subset") << QByteArray("<!DOCTYPE DuvArov SYSTEM \"http://example.invalid/d.dtd\"><DuvArov/>");
    QTest::newRow("name only") << QByteArray("<!DOCTYPE DuvArov><DuvArov/>");
}

void CatalogueParseTest::documentTypeRefused()
{
    QFETCH(QByteArray, body);
    const CatalogDocument::Parsed parsed = CatalogDocument::parse(body);
    QVERIFY2(!parsed.document, "accepted");
    QVERIFY2(parsed.error.contains(QStringLiteral("DTD")) && parsed.error.contains(QStringLiteral("不接受")),
             qPrintable(parsed.error));
    QVERIFY2(parsed.error.contains(QRegularExpression(QStringLiteral("第 \\d+ 行第 \\d+ 列"))), qPrintable(parsed.error));
}

void CatalogueParseTest::wellFormedAccepted_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");

    const auto item = [](const QByteArray& name) {
        return "<DuvArov><Pack><Item Name=\"" + name + "\" Sort=\"A\"/></Pack></DuvArov>";
    };
    QTest::newRow("predefined and character references")
        << item("&lt;&gt;&amp;&apos;&quot;&#x4F60;&#22909;&#x1F600;") << QString::fromUtf8("<>&'\"你好😀");
    QTest::newRow("> and ' in a double-quoted value") << item("a>b 'c'") << "a>b 'c'";
    QTest::newRow("comment, PI and CDATA around")
        << "<?xml version=\"1.0\" standalone=\"yes\"?><!-- c - d --><?pi data?>" + item("n") + "<!-- end --><?pi?>\n"
        << "n";
    QTest::newRow("declaration with single quotes and white space")
        << "<?xml  version='1.0'   encoding='UTF-8' ?>\r\n" + item("n") << "n";
    QTest::newRow("tab and line break in a value are normalised") << item("a\tb\r\nc") << "a b c";
    QTest::newRow("character outside the BMP") << item("\xF0\x9F\x98\x80") << QString::fromUtf8("😀");
}

void CatalogueParseTest::wellFormedAccepted()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    CatalogDocument document;
    QString error;
    QVERIFY2(document.setContent(body, &error), qPrintable(error));
    const std::optional<CatalogDocument::Item> item = document.itemAt("A", 0);
    QVERIFY(item);
    QCOMPARE(item->name, name);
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

void CatalogueParseTest::piecesSplitAnywhere_data()
{
    QTest::addColumn<QByteArray>("body");

    // "<!--->" opens a comment that the next "-->" closes; a parser that looks ahead for the end of a
    // construct may take it as complete where a piece ends.
    QTest::newRow("comment starting with -") << QByteArray("<?xml version=\"1.0\"?><!---> c --><DuvArov><Pack>"
                                                           "<Item Name=\"n\" Sort=\"A\"/></Pack></DuvArov>");
    QTest::newRow("CDATA, PI and references")
        << QByteArray("<DuvArov><Msg><![CDATA[a]]]]><![CDATA[>]]><?p x?>&#x4F60;&lt;</Msg><Pack>"
                      "<Item Name=\"\xE4\xBD\xA0\" Sort=\"A\"/></Pack></DuvArov>");
    QTest::newRow("not well-formed") << QByteArray("<DuvArov><!-- a -- b --><Pack><Item Sort=\"A\"/></Pack></DuvArov>");
    QTest::newRow("GBK") << QByteArray("<?xml version=\"1.0\" encoding=\"gbk\"?><DuvArov><Pack>"
                                       "<Item Name=\"\xC4\xE3\xBA\xC3\" Sort=\"\x81\x40\"/></Pack></DuvArov>");
}

void CatalogueParseTest::piecesSplitAnywhere()
{
    // The body as a fetch receives it, in two pieces split at every byte: the same outcome as whole.
    QFETCH(QByteArray, body);
    const CatalogDocument::Parsed whole = CatalogDocument::parse(body);
    for (qsizetype split = 1; split < body.size(); ++split) {
        CatalogueParser parser;
        parser.feed(body.left(split));
        parser.feed(body.mid(split));
        const CatalogDocument::Parsed pieces = parser.finish();
        QVERIFY2(bool(pieces.document) == bool(whole.document) && pieces.error == whole.error,
                 qPrintable(QStringLiteral("split at %1: %2").arg(split).arg(pieces.error)));
        if (!pieces.document)
            continue;
        CatalogDocument a;
        CatalogDocument b;
        a.publish(whole.document);
        b.publish(pieces.document);
        QCOMPARE(b.categories(), a.categories());
        QCOMPARE(b.itemAt(a.categories().first(), 0)->name, a.itemAt(a.categories().first(), 0)->name);
    }
}

void CatalogueParseTest::outOfMemory_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("headroomMiB");

    // About 12 MB: the decoded text, the parser's copy and the tree need several times that.
    QByteArray items;
    for (int i = 0; i < 100000; ++i)
        items += "<Item Name=\"软件包 " + QByteArray::number(i) + " 安装程序\" Sort=\"分类" + QByteArray::number(i % 20)
               + "\" Size=\"" + QByteArray::number(i) + "\"/>\n";
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><DuvArov><Pack>\n" + items + "</Pack></DuvArov>";
    QByteArray gbk = QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
    gbk.replace("utf-8", "gbk");
    for (const int headroom : {1, 8, 20}) {
        QTest::addRow("UTF-8, %d MiB to spare", headroom) << utf8 << headroom;
        QTest::addRow("GBK, %d MiB to spare", headroom) << gbk << headroom;
    }
}

void CatalogueParseTest::outOfMemory()
{
    if (!test_support::kAddressSpaceCapWorks)
        QSKIP("the address space cannot be capped under AddressSanitizer");
    // In a child process whose address space is capped just above what it has mapped already, so that
    // an allocation of the parse fails wherever it happens to be: the parse must end with the message,
    // not with an exception that escapes or a crash.
    QFETCH(QByteArray, body);
    QFETCH(int, headroomMiB);

    int channel[2];
    QVERIFY(pipe(channel) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(channel[0]);
        // The child never returns to the test library, which would wait for threads the child lacks:
        // an exception that escapes, or a crash, ends it at once.
        for (const int fatal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
            std::signal(fatal, SIG_DFL);
        if (!test_support::capAddressSpace(headroomMiB, true))
            _exit(3);
        CatalogDocument::Parsed parsed;
        try {
            parsed = CatalogDocument::parse(body);
        } catch (...) {
            _exit(5);
        }
        const QByteArray message = parsed.error.toUtf8();
        const bool written = write(channel[1], message.constData(), size_t(message.size())) == message.size();
        _exit(parsed.document ? 2 : written ? 0 : 4);
    }
    close(channel[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    close(channel[0]);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("the child ended by signal %1").arg(WTERMSIG(status))));
    QVERIFY2(WEXITSTATUS(status) != 5, "an exception escaped the parse");
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(QString::fromUtf8(message), CatalogueParser::outOfMemoryMessage());
}

QTEST_APPLESS_MAIN(CatalogueParseTest)
#include "tst_catalogue_parse.moc"
