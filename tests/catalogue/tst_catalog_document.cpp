#include "CatalogDocument.h"
#include "ZuvaConfig.h"

#include <QTest>

// The queries on a loaded catalogue: server message, update offer, categories, items and their
// paging, sizes, the remote tool's installer address; and what an empty document answers.
class CatalogDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void notLoaded();
    void serverMessage_data();
    void serverMessage();
    void categoriesInFirstOccurrenceOrder();
    void categoryWithQuotes_data();
    void categoryWithQuotes();
    void foreignStructureFindsNothing_data();
    void foreignStructureFindsNothing();
    void itemsAndPaging();
    void sizeText_data();
    void sizeText();
    void itemAttributes();
    void leadingByteOrderMarkInValues_data();
    void leadingByteOrderMarkInValues();
    void installerAddress_data();
    void installerAddress();
    void updateOffer_data();
    void updateOffer();
    void copiesShareTheDocument();
};

namespace {

CatalogDocument load(const QByteArray& xml)
{
    CatalogDocument document;
    QString error;
    if (!document.setContent(xml, &error))
        qFatal("fixture does not parse: %s", qPrintable(error));
    return document;
}

QStringList names(const QList<CatalogDocument::Item>& items)
{
    QStringList list;
    for (const CatalogDocument::Item& item : items)
        list << item.name;
    return list;
}

} // namespace

void CatalogDocumentTest::notLoaded()
{
    const CatalogDocument document;
    QVERIFY(!document.isLoaded());
    QVERIFY(document.serverMessage().isEmpty());
    QVERIFY(!document.updateOffer());
    QVERIFY(document.categories().isEmpty());
    QCOMPARE(document.itemCount(QString()), 0);
    QVERIFY(document.items(QString()).isEmpty());
    QVERIFY(!document.catalogueInstallerUrl());
    QCOMPARE(document.remoteToolInstallerUrl(), QString::fromUtf8(zuva::config::remoteToolInstallerUrl));

    // A failed load leaves it in the same state, also after a good one.
    CatalogDocument reloaded = load("<DuvArov><Pack><Item Sort='A'/></Pack></DuvArov>");
    QVERIFY(reloaded.isLoaded());
    QVERIFY(!reloaded.setContent("<DuvArov>"));
    QVERIFY(!reloaded.isLoaded());
    QVERIFY(reloaded.categories().isEmpty());
}

void CatalogDocumentTest::serverMessage_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");

    QTest::newRow("absent") << QByteArray("<DuvArov><Pack/></DuvArov>") << QString();
    QTest::newRow("empty element") << QByteArray("<DuvArov><Msg/></DuvArov>") << QString();
    QTest::newRow("spaces and line breaks") << QByteArray("<DuvArov><Msg>  \r\n\t \n  </Msg></DuvArov>") << QString();
    QTest::newRow("blank nested elements") << QByteArray("<DuvArov><Msg> <p> </p>\n<p/> </Msg></DuvArov>") << QString();
    QTest::newRow("ideographic spaces") << QByteArray("<DuvArov><Msg>\xE3\x80\x80 \xE3\x80\x80</Msg></DuvArov>")
                                        << QString();
    QTest::newRow("plain text, kept as written") << QByteArray("<DuvArov><Msg>  服务器维护中\n请稍后再试 </Msg></DuvArov>")
                                                 << QString::fromUtf8("  服务器维护中\n请稍后再试 ");
    QTest::newRow("nested elements concatenated")
        << QByteArray("<DuvArov><Msg>今晚<b>22:00</b>起<i>维护<u>两</u>小时</i>。<br/></Msg></DuvArov>")
        << QString::fromUtf8("今晚22:00起维护两小时。");
    QTest::newRow("CDATA and entities") << QByteArray("<DuvArov><Msg><![CDATA[<注意>]]> &amp; &#x4F60;</Msg></DuvArov>")
                                        << QString::fromUtf8("<注意> & 你");
    QTest::newRow("comments are not text") << QByteArray("<DuvArov><Msg><!-- 草稿 --></Msg></DuvArov>") << QString();
    QTest::newRow("first Msg counts") << QByteArray("<DuvArov><Msg> </Msg><Msg>second</Msg></DuvArov>") << QString();
    QTest::newRow("Msg below another element") << QByteArray("<DuvArov><Notice><Msg>hidden</Msg></Notice></DuvArov>")
                                               << QString();
    QTest::newRow("names are case-sensitive") << QByteArray("<DuvArov><msg>lower</msg></DuvArov>") << QString();
}

void CatalogDocumentTest::serverMessage()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QCOMPARE(load(xml).serverMessage(), message);
}

void CatalogDocumentTest::categoriesInFirstOccurrenceOrder()
{
    const CatalogDocument document = load(R"(<DuvArov>
        <Pack>
          <Item Name="b1" Sort="B"/>
          <Item Name="a1" Sort="A"/>
          <Item Name="b2" Sort="B"/>
          <Item Name="none"/>
          <Item Name="lower" Sort="a"/>
        </Pack>
      </DuvArov>)");
    QCOMPARE(document.categories(), (QStringList{"B", "A", "", "a"}));
    QCOMPARE(document.itemCount("B"), 2);
    QCOMPARE(names(document.items("B")), (QStringList{"b1", "b2"}));
    QCOMPARE(names(document.items("A")), QStringList{"a1"});
    QCOMPARE(names(document.items("a")), QStringList{"lower"});
    // The empty category came from an item without Sort, which belongs to no category.
    QCOMPARE(document.itemCount(""), 0);
    QVERIFY(document.items("").isEmpty());
    QCOMPARE(document.itemCount("b"), 0);
    QCOMPARE(document.itemCount(" B"), 0);

    // A Sort that is present and empty is the empty category; items of several Packs are read in
    // document order; items outside Pack, or nested deeper, are not packages.
    const CatalogDocument second = load(R"(<DuvArov>
        <Item Name="outside" Sort="T"/>
        <Pack><Item Name="t1" Sort="T"/><Item Name="empty" Sort=""/><Group><Item Name="deep" Sort="T"/></Group></Pack>
        <Other><Item Name="other" Sort="U"/></Other>
        <Pack><Item Name="t2" Sort="T"/><item Name="lower-case" Sort="T"/></Pack>
      </DuvArov>)");
    QCOMPARE(second.categories(), (QStringList{"T", ""}));
    QCOMPARE(names(second.items("T")), (QStringList{"t1", "t2"}));
    QCOMPARE(names(second.items("")), QStringList{"empty"});
}

void CatalogDocumentTest::categoryWithQuotes_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("count");

    QTest::newRow("apostrophe") << "Editor's choice" << 2;
    QTest::newRow("double quote") << "The \"best\"" << 1;
    QTest::newRow("both") << "it's \"new\"" << 1;
    QTest::newRow("query text is no query") << "x' or '1'='1" << 0;
    QTest::newRow("prefix only") << "Editor" << 0;
}

void CatalogDocumentTest::categoryWithQuotes()
{
    QFETCH(QString, category);
    QFETCH(int, count);
    const CatalogDocument document = load(R"(<DuvArov><Pack>
        <Item Name="1" Sort="Editor's choice"/>
        <Item Name="2" Sort='The "best"'/>
        <Item Name="3" Sort="it&apos;s &quot;new&quot;"/>
        <Item Name="4" Sort="Editor&#39;s choice"/>
        <Item Name="5" Sort="Editor&quot;s choice"/>
        <Item Name="6" Sort="x"/>
      </Pack></DuvArov>)");
    QVERIFY(document.categories().contains(category) == (count > 0));
    QCOMPARE(document.itemCount(category), count);
    QCOMPARE(document.items(category).size(), count);
}

void CatalogDocumentTest::foreignStructureFindsNothing_data()
{
    QTest::addColumn<QByteArray>("xml");

    const QByteArray body = R"(<Msg>维护</Msg><Update Version="9.0" Url="http://x/"/>
        <Pack><Item Name="n" Sort="A" Size="5"/></Pack><Cache><Item ID="RazOrev" Url="http://x/r.exe"/></Cache>)";
    QTest::newRow("no Pack") << QByteArray("<DuvArov><Msg> </Msg></DuvArov>");
    QTest::newRow("Pack without Item") << QByteArray("<DuvArov><Pack><Other Sort='A'/></Pack><Pack/></DuvArov>");
    QTest::newRow("other root") << "<Library>" + body + "</Library>";
    QTest::newRow("root of other case") << "<duvarov>" + body + "</duvarov>";
    QTest::newRow("root in a namespace") << "<DuvArov xmlns=\"urn:other\">" + body + "</DuvArov>";
    QTest::newRow("prefixed root") << "<o:DuvArov xmlns:o=\"urn:other\">" + body + "</o:DuvArov>";
    QTest::newRow("DuvArov below the root") << "<Library><DuvArov>" + body + "</DuvArov></Library>";
}

void CatalogDocumentTest::foreignStructureFindsNothing()
{
    QFETCH(QByteArray, xml);
    const CatalogDocument document = load(xml);
    QVERIFY(document.isLoaded());
    QVERIFY(document.categories().isEmpty());
    QCOMPARE(document.itemCount("A"), 0);
    QVERIFY(document.items("A").isEmpty());
    QVERIFY(document.serverMessage().isEmpty());
    QVERIFY(!document.updateOffer());
    QVERIFY(!document.catalogueInstallerUrl());
    QCOMPARE(document.remoteToolInstallerUrl(), QString::fromUtf8(zuva::config::remoteToolInstallerUrl));
}

void CatalogDocumentTest::itemsAndPaging()
{
    // 25 items of A between 7 of B.
    QByteArray xml = "<DuvArov><Pack>";
    for (int i = 1; i <= 25; ++i) {
        xml += "<Item Name=\"A" + QByteArray::number(i) + "\" Sort=\"A\" Size=\"" + QByteArray::number(i * 1000) + "\"/>";
        if (i % 4 == 0)
            xml += "<Item Name=\"B" + QByteArray::number(i) + "\" Sort=\"B\"/>";
    }
    xml += "</Pack></DuvArov>";
    const CatalogDocument document = load(xml);

    QCOMPARE(document.itemCount("A"), 25);
    QCOMPARE(document.itemCount("B"), 6);
    QCOMPARE(names(document.items("A", 0, 10)), (QStringList{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}));
    // Page 3 of 10: the last five.
    const QList<CatalogDocument::Item> last = document.items("A", 20, 10);
    QCOMPARE(names(last), (QStringList{"A21", "A22", "A23", "A24", "A25"}));
    QCOMPARE(last.first().size, 21000);
    QCOMPARE(document.items("A").size(), 25);
    QVERIFY(document.items("A", 25, 10).isEmpty());
    QVERIFY(document.items("A", 3, 0).isEmpty());

    QCOMPARE(document.itemAt("A", 0)->name, "A1");
    QCOMPARE(document.itemAt("A", 24)->name, "A25");
    QCOMPARE(document.itemAt("B", 5)->name, "B24");
    QVERIFY(!document.itemAt("A", 25));
    QVERIFY(!document.itemAt("A", -1));
    QVERIFY(!document.itemAt("C", 0));
}

void CatalogDocumentTest::sizeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("size"); // -1: not a size
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << "1048576" << qint64(1048576) << true;
    QTest::newRow("zero") << "0" << qint64(0) << true;
    QTest::newRow("leading zeros") << "000123" << qint64(123) << true;
    QTest::newRow("white space around") << " \t42 \n" << qint64(42) << true;
    QTest::newRow("plus sign") << "+7" << qint64(7) << true;
    QTest::newRow("minus sign") << " -5 " << qint64(-5) << true;
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max() << true;
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min() << true;
    QTest::newRow("above largest") << "9223372036854775808" << qint64(0) << false;
    QTest::newRow("below smallest") << "-9223372036854775809" << qint64(0) << false;
    QTest::newRow("far too long") << "123456789012345678901234567890" << qint64(0) << false;
    QTest::newRow("empty") << "" << qint64(0) << false;
    QTest::newRow("blank") << "  " << qint64(0) << false;
    QTest::newRow("sign only") << "-" << qint64(0) << false;
    QTest::newRow("two signs") << "+-1" << qint64(0) << false;
    QTest::newRow("sign after space after sign") << "+ 1" << qint64(0) << false;
    QTest::newRow("trailing sign") << "1-" << qint64(0) << false;
    QTest::newRow("space inside") << "1 024" << qint64(0) << false;
    QTest::newRow("decimal point") << "1.5" << qint64(0) << false;
    QTest::newRow("thousands separator") << "1,024" << qint64(0) << false;
    QTest::newRow("exponent") << "1e3" << qint64(0) << false;
    QTest::newRow("hexadecimal") << "0x10" << qint64(0) << false;
    QTest::newRow("unit") << "10MB" << qint64(0) << false;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << qint64(0) << false;
}

void CatalogDocumentTest::sizeText()
{
    QFETCH(QString, text);
    QFETCH(qint64, size);
    QFETCH(bool, valid);

    const std::optional<qint64> parsed = CatalogDocument::parseSize(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, size);

    // In the catalogue an unusable Size reads as 0 bytes; the item is still listed.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(u'\t', "&#9;").replace(u'\n', "&#10;");
    const CatalogDocument document = load("<DuvArov><Pack><Item Name=\"n\" Sort=\"S\" Size=\"" + escaped.toUtf8()
                                          + "\"/></Pack></DuvArov>");
    QCOMPARE(document.itemAt("S", 0)->size, valid ? size : 0);
}

void CatalogDocumentTest::itemAttributes()
{
    const CatalogDocument document = load(R"(<DuvArov><Pack>
        <Item Sort="S" Size="12" Path="ignored"/>
        <Item Name="微信 WeChat" Sort="S"/>
        <Item Name="" Sort="S" Size=" 3 "/>
      </Pack></DuvArov>)");
    const QList<CatalogDocument::Item> items = document.items("S");
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].name, QString());
    QCOMPARE(items[0].size, 12);
    QCOMPARE(items[1].name, QString::fromUtf8("微信 WeChat"));
    QCOMPARE(items[1].size, 0);
    QCOMPARE(items[2].size, 3);
}

void CatalogDocumentTest::leadingByteOrderMarkInValues_data()
{
    QTest::addColumn<QByteArray>("mark"); // how the document writes U+FEFF
    QTest::addColumn<QByteArray>("documentStart");

    QTest::newRow("UTF-8 bytes") << QByteArray("\xEF\xBB\xBF") << QByteArray();
    QTest::newRow("character reference") << QByteArray("&#xFEFF;") << QByteArray();
    QTest::newRow("after a byte order mark of the document") << QByteArray("\xEF\xBB\xBF") << QByteArray("\xEF\xBB\xBF");
}

void CatalogDocumentTest::leadingByteOrderMarkInValues()
{
    // U+FEFF is a character like any other inside a value: kept, compared and returned as written.
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, documentStart);
    const CatalogDocument document = load(documentStart + "<DuvArov><Msg>" + mark + "</Msg>"
                                          + "<Update Version=\"2.0\" Url=\"" + mark + "http://d/\"/><Pack>"
                                          + "<Item Name=\"" + mark + "N1\" Sort=\"" + mark + "A\" Size=\"1\"/>"
                                          + "<Item Name=\"N2\" Sort=\"A\" Size=\"2\"/>"
                                          + "<Item Name=\"" + mark + "\" Sort=\"" + mark + "A\" Size=\"3\"/>"
                                          + "</Pack><Cache><Item ID=\"RazOrev\" Url=\"" + mark + "x\"/></Cache></DuvArov>");
    const QString bom(QChar(0xFEFF));
    QCOMPARE(document.categories(), (QStringList{bom + "A", "A"}));
    QCOMPARE(names(document.items(bom + "A")), (QStringList{bom + "N1", bom}));
    QCOMPARE(names(document.items("A")), QStringList{"N2"});
    QCOMPARE(document.itemCount(bom + "A"), 2);
    QCOMPARE(document.itemAt(bom + "A", 1)->size, 3);
    // A message of only U+FEFF is not blank: it is no white space.
    QCOMPARE(document.serverMessage(), bom);
    QCOMPARE(document.updateOfferFor("1.0.0.0")->url, bom + "http://d/");
    QCOMPARE(document.catalogueInstallerUrl(), bom + "x");
}

void CatalogDocumentTest::installerAddress_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("url");

    QTest::newRow("present") << QByteArray(R"(<DuvArov><Cache><Item ID="Other" Url="http://o/"/><Item ID="RazOrev" Url="http://h/r.exe"/></Cache></DuvArov>)")
                             << true << "http://h/r.exe";
    QTest::newRow("present but empty") << QByteArray(R"(<DuvArov><Cache><Item ID="RazOrev" Url=""/></Cache></DuvArov>)")
                                       << true << "";
    QTest::newRow("first item without Url is skipped")
        << QByteArray(R"(<DuvArov><Cache><Item ID="RazOrev"/></Cache><Cache><Item ID="RazOrev" Url="http://second/"/></Cache></DuvArov>)")
        << true << "http://second/";
    QTest::newRow("ID compared exactly") << QByteArray(R"(<DuvArov><Cache><Item ID="razorev" Url="http://x/"/><Item ID="RazOrev " Url="http://y/"/></Cache></DuvArov>)")
                                         << false << "";
    QTest::newRow("not in Cache") << QByteArray(R"(<DuvArov><Pack><Item ID="RazOrev" Url="http://x/"/></Pack></DuvArov>)")
                                  << false << "";
    QTest::newRow("no Cache") << QByteArray("<DuvArov/>") << false << "";
}

void CatalogDocumentTest::installerAddress()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, present);
    QFETCH(QString, url);
    const CatalogDocument document = load(xml);
    QCOMPARE(document.catalogueInstallerUrl().has_value(), present);
    QCOMPARE(document.remoteToolInstallerUrl(), present ? url : QString::fromUtf8(zuva::config::remoteToolInstallerUrl));
}

void CatalogDocumentTest::updateOffer_data()
{
    QTest::addColumn<QByteArray>("update");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("url"); // "-": no Url

    QTest::newRow("2.0 against 1.x") << QByteArray(R"(<Update Version="2.0" Url="http://d/"/>)") << "1.0.0.0" << true
                                     << "2.0" << "http://d/";
    QTest::newRow("1.2 against 1.2.0.0") << QByteArray(R"(<Update Version="1.2" Url="http://d/"/>)") << "1.2.0.0"
                                         << false << "" << "";
    QTest::newRow("equal") << QByteArray(R"(<Update Version="1.0.0.0" Url="http://d/"/>)") << "1.0.0.0" << false << ""
                           << "";
    QTest::newRow("older") << QByteArray(R"(<Update Version="0.9" Url="http://d/"/>)") << "1.0.0.0" << false << "" << "";
    QTest::newRow("leading zero kept as written") << QByteArray(R"(<Update Version="1.0.0.07" Url="http://d/"/>)")
                                                  << "1.0.0.0" << true << "1.0.0.07" << "http://d/";
    QTest::newRow("leading zero is no newer version") << QByteArray(R"(<Update Version="1.00.0.0" Url="http://d/"/>)")
                                                      << "1.0.0.0" << false << "" << "";
    QTest::newRow("white space and plus kept as written") << QByteArray(R"(<Update Version=" 2 .+1" Url="http://d/"/>)")
                                                          << "1.0.0.0" << true << " 2 .+1" << "http://d/";
    QTest::newRow("junk version") << QByteArray(R"(<Update Version="2.0 beta" Url="http://d/"/>)") << "1.0.0.0" << false
                                  << "" << "";
    QTest::newRow("one part") << QByteArray(R"(<Update Version="2" Url="http://d/"/>)") << "1.0.0.0" << false << "" << "";
    QTest::newRow("no Version") << QByteArray(R"(<Update Url="http://d/"/>)") << "1.0.0.0" << false << "" << "";
    QTest::newRow("no Url") << QByteArray(R"(<Update Version="3.0"/>)") << "1.0.0.0" << true << "3.0" << "-";
    QTest::newRow("empty Url") << QByteArray(R"(<Update Version="3.0" Url=""/>)") << "1.0.0.0" << true << "3.0" << "";
    QTest::newRow("first Update only") << QByteArray(R"(<Update Version="0.1" Url="a"/><Update Version="9.0" Url="b"/>)")
                                       << "1.0.0.0" << false << "" << "";
    QTest::newRow("own version unusable") << QByteArray(R"(<Update Version="2.0" Url="http://d/"/>)") << "dev" << false
                                          << "" << "";
    QTest::newRow("no Update") << QByteArray("<Msg/>") << "1.0.0.0" << false << "" << "";
}

void CatalogDocumentTest::updateOffer()
{
    QFETCH(QByteArray, update);
    QFETCH(QString, own);
    QFETCH(bool, offered);
    QFETCH(QString, versionText);
    QFETCH(QString, url);

    const CatalogDocument document = load("<DuvArov>" + update + "</DuvArov>");
    const std::optional<CatalogDocument::UpdateOffer> offer = document.updateOfferFor(own);
    QCOMPARE(offer.has_value(), offered);
    if (!offer)
        return;
    QCOMPARE(offer->versionText, versionText);
    QCOMPARE(offer->url.has_value(), url != "-");
    if (url != "-")
        QCOMPARE(*offer->url, url);
}

void CatalogDocumentTest::copiesShareTheDocument()
{
    CatalogDocument original = load("<DuvArov><Pack><Item Sort='A'/></Pack></DuvArov>");
    const CatalogDocument copy = original;
    original.clear();
    QVERIFY(!original.isLoaded());
    QCOMPARE(copy.categories(), QStringList{"A"});
}

QTEST_APPLESS_MAIN(CatalogDocumentTest)
#include "tst_catalog_document.moc"
