// The main window's start-up sequence against the stand-in maker's server: the highlight, the server
// message, a failed fetch, and the update offer with its answers. Runs under the application object of the
// program, so that a failure after the fetch reaches the last-chance handler, and Qt's own texts read in
// Chinese, as they do in the client.
#include "BoxAnswerer.h"
#include "ClientVersion.h"
#include "LibraryWindow.h"
#include "MessageBoxCapture.h"
#include "Program.h"
#include "ShellOpen.h"
#include "ZuvaApplication.h"
#include "ZuvaConfig.h"

#include <QLabel>
#include <QNetworkProxyFactory>

using namespace library_test;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const QString kOwnVersion = QString::fromLatin1(zuva::config::productVersion);

QList<Item> someItems()
{
    return {{QStringLiteral("工具"), QStringLiteral("工具 A"), 1024}, {QStringLiteral("工具"), QStringLiteral("工具 B"), 2048}};
}

QString updateElement(const QString& version, const std::optional<QString>& url = QStringLiteral("https://www.zuvasoft.cn/download/"))
{
    QString element = QStringLiteral("<Update") + attribute("Version", version);
    if (url)
        element += attribute("Url", *url);
    return element + QStringLiteral("/>");
}

QString offerText(const QString& version)
{
    return QStringLiteral("找到新的版本：") + version + QStringLiteral("\n当前版本：") + kOwnVersion
         + QStringLiteral("\n请问是否打开下载网站？");
}

// A version newer than the program's own by one in the revision.
QString newerVersion()
{
    const ClientVersion own = *ClientVersion::parse(kOwnVersion);
    return QStringLiteral("%1.%2.%3.%4").arg(own.part(0)).arg(own.part(1)).arg(std::max(own.part(2), 0))
        .arg(std::max(own.part(3), 0) + 1);
}
} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    StandInServer server;
    QList<QUrl> opened;
    bool shellSucceeds = true;

    void useCatalogue(const QString& msgElement, const QString& updateElement)
    {
        server.setCatalogue(catalogueXml(someItems(), msgElement, updateElement));
    }

private slots:
    void initTestCase()
    {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QVERIFY(server.listen());
        ShellOpen::setHandler([this](const QUrl& url) {
            opened.append(url);
            return shellSucceeds;
        });
    }

    void init()
    {
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        server.clearCatalogueReply();
        opened.clear();
        shellSucceeds = true;
    }

    void serverMessage_data()
    {
        QTest::addColumn<QString>("msgElement");
        QTest::addColumn<QString>("shownText");  // empty: no message
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("<Msg></Msg>") << QString();
        QTest::newRow("spaces only") << QStringLiteral("<Msg>     </Msg>") << QString();
        QTest::newRow("spaces and line breaks") << QStringLiteral("<Msg>  \r\n\t \n </Msg>") << QString();
        QTest::newRow("text") << QStringLiteral("<Msg>服务器维护中，请稍后再试</Msg>")
                              << QStringLiteral("服务器维护中，请稍后再试");
        QTest::newRow("kept unchanged") << QStringLiteral("<Msg>  注意：\n新版本已发布 </Msg>")
                                        << QStringLiteral("  注意：\n新版本已发布 ");
        QTest::newRow("nested elements") << QStringLiteral("<Msg>请<b>升级</b>客户端</Msg>")
                                         << QStringLiteral("请升级客户端");
    }
    void serverMessage()
    {
        QFETCH(QString, msgElement);
        QFETCH(QString, shownText);
        // An offer is due, so the boxes tell how far the sequence went.
        useCatalogue(msgElement, updateElement(newerVersion()));
        MessageBoxCapture boxes;
        boxes.answerWith(QMessageBox::No);
        LibraryWindow window;
        QVERIFY(window.start());

        // Step 1 runs in any case: the library entry in solid blue, bold, 3 points larger.
        auto* label22 = window.child<QLabel>("label22");
        QCOMPARE(label22->palette().color(QPalette::WindowText), QColor(0, 120, 215));
        QVERIFY(label22->font().bold());
        QCOMPARE(label22->font().pointSizeF(), window.form->font().pointSizeF() + 3);
        QCOMPARE(label22->font().family(), window.form->font().family());

        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        if (shownText.isEmpty()) {
            QCOMPARE(box.caption, QStringLiteral("更新提醒"));
            QCOMPARE(window.categoryButtons().size(), 1);
            QCOMPARE(window.rows().size(), 2);
            return;
        }
        QCOMPARE(box.text, shownText);
        QCOMPARE(box.caption, QStringLiteral("提示"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.owner, nullptr);
        // The sequence ended there: the library stays empty.
        QVERIFY(window.categoryButtons().isEmpty());
        QVERIFY(window.rows().isEmpty());
        QCOMPARE(window.pages()->count(), 0);
    }

    void failedFetch_data()
    {
        QTest::addColumn<int>("status");  // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("internal error");
        QTest::newRow("not found") << 404 << QByteArray();
        QTest::newRow("not well-formed") << 200 << QByteArray("<DuvArov><Pack><Item Name=\"a\"></Pack>");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("server down") << 0 << QByteArray();
    }
    void failedFetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (status == 0)
            qputenv("http_proxy", refusingProxyUrl());
        else
            server.setCatalogueReply(status, body);
        MessageBoxCapture boxes;
        LibraryWindow window;
        QVERIFY(window.start());

        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        QCOMPARE(box.caption, QString());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.owner, window.form.get());
        QVERIFY(!box.text.trimmed().isEmpty());
        QVERIFY(window.categoryButtons().isEmpty());
        QVERIFY(window.rows().isEmpty());
        QCOMPARE(window.pages()->count(), 0);
        QVERIFY(!Form1::catalogDoc.isLoaded());
        // The window stays usable.
        window.pageSizes()->setCurrentIndex(1);
        QVERIFY(window.form->isVisible());
    }

    void updateOffer_data()
    {
        QTest::addColumn<QString>("update");   // the Update element, empty for none
        QTest::addColumn<QString>("shownVersion");  // empty: no offer
        const ClientVersion own = *ClientVersion::parse(kOwnVersion);
        const QString major = QString::number(own.part(0));
        const QString minor = QString::number(own.part(1));
        QTest::newRow("newer major, two parts") << updateElement(QString::number(own.part(0) + 1) + QStringLiteral(".0"))
                                                << QString::number(own.part(0) + 1) + QStringLiteral(".0");
        QTest::newRow("newer revision") << updateElement(newerVersion()) << newerVersion();
        QTest::newRow("leading zero, shown as written") << updateElement(QStringLiteral("0") + newerVersion())
                                                        << QStringLiteral("0") + newerVersion();
        QTest::newRow("blanks and plus signs, shown as written")
            << updateElement(QStringLiteral(" +") + newerVersion().replace(u'.', QStringLiteral(" . ")) + u' ')
            << QStringLiteral(" +") + newerVersion().replace(u'.', QStringLiteral(" . ")) + u' ';
        QTest::newRow("the same version") << updateElement(kOwnVersion) << QString();
        QTest::newRow("two parts of the same: lower") << updateElement(major + u'.' + minor) << QString();
        QTest::newRow("older") << updateElement(QStringLiteral("0.0.0.1")) << QString();
        QTest::newRow("no Update") << QString() << QString();
        QTest::newRow("no Version") << QStringLiteral("<Update Url=\"https://www.zuvasoft.cn/\"/>") << QString();
        QTest::newRow("not a version") << updateElement(QStringLiteral("最新版")) << QString();
        QTest::newRow("five parts") << updateElement(QStringLiteral("99.0.0.0.0")) << QString();
        QTest::newRow("negative part") << updateElement(QStringLiteral("99.-1")) << QString();
    }
    void updateOffer()
    {
        QFETCH(QString, update);
        QFETCH(QString, shownVersion);
        useCatalogue(QString(), update);
        MessageBoxCapture boxes;
        boxes.answerWith(QMessageBox::No);
        LibraryWindow window;
        QVERIFY(window.start());
        QCOMPARE(window.rows().size(), 2);  // the steps before the check all ran

        if (shownVersion.isEmpty()) {
            QVERIFY(boxes.boxes().isEmpty());
            return;
        }
        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRouter::Request box = boxes.boxes().first();
        QCOMPARE(box.text, offerText(shownVersion));
        QCOMPARE(box.caption, QStringLiteral("更新提醒"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.owner, window.form.get());
        QVERIFY(opened.isEmpty());
    }

    void offerAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QString>("expectedOpen");  // empty: nothing is opened
        const auto yes = int(QMessageBox::Yes);
        const auto no = int(QMessageBox::No);
        const QString page = QStringLiteral("https://www.zuvasoft.cn/download/?from=client");
        QTest::newRow("yes opens the page") << yes << std::optional<QString>(page) << page;
        QTest::newRow("no opens nothing") << no << std::optional<QString>(page) << QString();
        QTest::newRow("yes without Url") << yes << std::optional<QString>() << QString();
        QTest::newRow("upper-case web address") << yes << std::optional<QString>(QStringLiteral("HTTP://Www.Example.com/Dl"))
                                                << QStringLiteral("http://www.example.com/Dl");
        // Web addresses only: the shell would start anything else, and the client runs elevated.
        QTest::newRow("a program") << yes << std::optional<QString>(QStringLiteral("C:\\Windows\\System32\\cmd.exe"))
                                   << QString();
        QTest::newRow("a file address") << yes << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << QString();
        QTest::newRow("a file on a share") << yes
                                           << std::optional<QString>(QStringLiteral("file://server/share/setup.exe"))
                                           << QString();
        QTest::newRow("another scheme with a host") << yes
                                                    << std::optional<QString>(QStringLiteral("ftp://files.example/a.exe"))
                                                    << QString();
        QTest::newRow("a share") << yes << std::optional<QString>(QStringLiteral("\\\\server\\share\\setup.exe"))
                                 << QString();
        QTest::newRow("script") << yes << std::optional<QString>(QStringLiteral("javascript:alert(1)")) << QString();
        QTest::newRow("no host") << yes << std::optional<QString>(QStringLiteral("http:///setup.exe")) << QString();
        QTest::newRow("empty Url") << yes << std::optional<QString>(QString()) << QString();
    }
    void offerAnswer()
    {
        QFETCH(int, answer);
        QFETCH(std::optional<QString>, url);
        QFETCH(QString, expectedOpen);
        useCatalogue(QString(), updateElement(newerVersion(), url));
        MessageBoxCapture boxes;
        boxes.answerWith(QMessageBox::StandardButton(answer));
        LibraryWindow window;
        QVERIFY(window.start());
        QCOMPARE(boxes.boxes().size(), 1);  // the offer is shown in every case
        if (expectedOpen.isEmpty()) {
            QVERIFY(opened.isEmpty());
            return;
        }
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(), expectedOpen);
    }

    void realBoxesReadChinese_data()
    {
        QTest::addColumn<bool>("refused");  // the catalogue's server refuses the connection
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("update offer") << false << QStringLiteral("更新提醒") << offerText(newerVersion())
                                      << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
        // The platform's message comes from Qt, translated.
        QTest::newRow("refused catalogue") << true << QString() << QStringLiteral("获取目录失败：连接被拒绝")
                                           << QStringList{QStringLiteral("确定")};
    }
    void realBoxesReadChinese()
    {
        QFETCH(bool, refused);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        useCatalogue(QString(), updateElement(newerVersion()));
        if (refused)
            qputenv("http_proxy", refusingProxyUrl());
        BoxAnswerer answerer(QMessageBox::No);  // the boxes as the user sees them, not captured
        LibraryWindow window;
        QVERIFY(window.start());
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().caption, caption);
        QCOMPARE(answerer.seen.first().text, text);
        QCOMPARE(answerer.seen.first().buttons, buttons);
        QVERIFY(opened.isEmpty());
    }

    void shellThatCannotOpenGoesToTheLastChanceHandler()
    {
        useCatalogue(QString(), updateElement(newerVersion()));
        shellSucceeds = false;
        MessageBoxCapture boxes;
        boxes.answerWith(QMessageBox::Yes);
        LibraryWindow window;
        QVERIFY(window.start());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(boxes.boxes().size(), 2);
        const MessageBoxRouter::Request failure = boxes.boxes().at(1);
        QCOMPARE(failure.caption, QStringLiteral("ThreadException"));
        QVERIFY2(failure.text.startsWith(QStringLiteral("ZuvaError: 无法打开下载网站")), qPrintable(failure.text));
        // The window goes on.
        QCOMPARE(window.rows().size(), 2);
        window.pageSizes()->setCurrentIndex(1);
        QCOMPARE(window.pageEntries(), QStringList{QStringLiteral("1")});
    }
};


int main(int argc, char** argv)
{
    ZuvaApplication app(argc, argv);
    Program::InstallLastChanceHandlers();
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
