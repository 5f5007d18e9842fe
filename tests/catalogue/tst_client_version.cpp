#include "ClientVersion.h"

#include <QTest>

class ClientVersionTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
};

void ClientVersionTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("two parts") << "2.0" << true << "2.0";
    QTest::newRow("four parts") << "1.2.3.4" << true << "1.2.3.4";
    QTest::newRow("leading zeros") << "01.002.0003.00" << true << "1.2.3.0";
    QTest::newRow("white space and plus") << " +1 .\t2 . +3\n. 4 " << true << "1.2.3.4";
    QTest::newRow("largest part") << "2147483647.0" << true << "2147483647.0";
    QTest::newRow("one part") << "2" << false << "";
    QTest::newRow("five parts") << "1.2.3.4.5" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("empty part") << "1..2" << false << "";
    QTest::newRow("trailing dot") << "1.2." << false << "";
    QTest::newRow("blank part") << "1. .2" << false << "";
    QTest::newRow("negative part") << "1.-2" << false << "";
    QTest::newRow("sign then space") << "+ 1.2" << false << "";
    QTest::newRow("two signs") << "++1.2" << false << "";
    QTest::newRow("space inside number") << "1 0.2" << false << "";
    QTest::newRow("part too large") << "2147483648.0" << false << "";
    QTest::newRow("letters") << "1.2-beta" << false << "";
    QTest::newRow("v prefix") << "v1.2" << false << "";
    QTest::newRow("full-width digits") << QString::fromUtf8("１.２") << false << "";
}

void ClientVersionTest::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normalised);
    const std::optional<ClientVersion> version = ClientVersion::parse(text);
    QCOMPARE(version.has_value(), valid);
    if (version)
        QCOMPARE(version->toString(), normalised);
}

void ClientVersionTest::compare_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("order"); // sign of own <=> server

    QTest::newRow("2.0 above 1.x") << "1.9.9.9" << "2.0" << -1;
    QTest::newRow("2.0 above 1.0.0.0") << "1.0.0.0" << "2.0" << -1;
    QTest::newRow("1.2 below 1.2.0.0") << "1.2.0.0" << "1.2" << 1;
    QTest::newRow("1.2 below 1.2.0") << "1.2" << "1.2.0" << -1;
    QTest::newRow("1.2.0 below 1.2.0.0") << "1.2.0" << "1.2.0.0" << -1;
    QTest::newRow("equal") << "1.2.3.4" << "1.2.3.4" << 0;
    QTest::newRow("leading zeros equal") << "1.0.0.0" << "01.00.0.000" << 0;
    QTest::newRow("leading zero revision") << "1.0.0.0" << "1.0.0.01" << -1;
    QTest::newRow("numeric not textual") << "1.9.0.0" << "1.10" << -1;
    QTest::newRow("minor decides over build") << "1.3.0.0" << "1.2.99.99" << 1;
    QTest::newRow("revision decides") << "1.2.3.5" << "1.2.3.4" << 1;
}

void ClientVersionTest::compare()
{
    QFETCH(QString, own);
    QFETCH(QString, server);
    QFETCH(int, order);
    const std::optional<ClientVersion> a = ClientVersion::parse(own);
    const std::optional<ClientVersion> b = ClientVersion::parse(server);
    QVERIFY(a && b);
    const std::strong_ordering result = *a <=> *b;
    QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, order);
    QCOMPARE(*a == *b, order == 0);
}

QTEST_APPLESS_MAIN(ClientVersionTest)
#include "tst_client_version.moc"
