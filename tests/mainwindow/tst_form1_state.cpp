// The window's shared state, its embedded files, its title and its Deactivate handler; the ordered map
// that holds the task maps.
#include "Form1.h"
#include "MessageBoxCapture.h"
#include "OrderedMap.h"
#include "ProgressBarSink.h"
#include "ZuvaError.h"

#include "DownloaddoNot10.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

class Form1StateTest : public QObject {
    Q_OBJECT
    MessageBoxCapture boxes;  // the failed catalogue fetch's error box

private slots:
    void sharedStateStartsEmpty()
    {
        // Runs first: no window has been loaded in this process yet.
        QCOMPARE(Form1::dpiScale, 0.0f);
        QVERIFY(!Form1::catalogDoc.isLoaded());
        QVERIFY(Form1::downloaders.isEmpty());
        QVERIFY(Form1::taskInfos.isEmpty());
        QVERIFY(Form1::listedTasks.isEmpty());
    }

    void embeddedFileIsTheStoredFile_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"soft.png", "downloadlist.png", "Remote.png", "Pause.png", "download.png",
                                 "客服1QQ.jpg", "客服2微信.jpg", "alipay_公司.jpg", "weixinpay.jpg"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void embeddedFileIsTheStoredFile()
    {
        QFETCH(QString, name);
        QFile stored(QStringLiteral(ZUVA_RESOURCES_DIR "/") + name);
        QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray expected = stored.readAll();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(Form1::GetEmbeddedFile(name), expected);
    }

    void unknownEmbeddedFileThrows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("missing.png");
        QTest::newRow("case differs") << QStringLiteral("SOFT.png");
        QTest::newRow("no extension") << QStringLiteral("soft");
        QTest::newRow("empty") << QString();
        QTest::newRow("the icon's own path") << QStringLiteral("app-icon.png");
    }
    void unknownEmbeddedFileThrows()
    {
        QFETCH(QString, name);
        try {
            Form1::GetEmbeddedFile(name);
            QFAIL("no exception");
        } catch (const ZuvaError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Zuva资源库.") + name), qPrintable(e.message()));
        }
    }

    void rowImagesAreDecodedAndDistinct()
    {
        const QImage& pause = Form1::pauseImage();
        const QImage& download = Form1::downloadImage();
        QCOMPARE(pause.size(), QSize(132, 131));
        QCOMPARE(download.size(), QSize(132, 132));
        QVERIFY(pause.cacheKey() != download.cacheKey());
        // Decoded once: every call hands out the same bitmap (a new decode would carry a new cache key).
        QCOMPARE(Form1::pauseImage().cacheKey(), pause.cacheKey());
        QCOMPARE(Form1::downloadImage().cacheKey(), download.cacheKey());
    }

    void titleCarriesTheProductVersion()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString title = form.windowTitle();
        QVERIFY2(title.startsWith(QStringLiteral("Zuva资源库 -- ")), qPrintable(title));
        const QString version = title.mid(QStringLiteral("Zuva资源库 -- ").size());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
                 qPrintable(title));
        QVERIFY(!form.windowIcon().isNull());
    }

    void deactivationGivesTheFocusToTheLibraryEntry()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* combo = form.findChild<QComboBox*>(QStringLiteral("comboBox3"));
        combo->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), combo);

        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(form.focusWidget(), form.findChild<QLabel*>(QStringLiteral("label22")));
    }

    void progressSinkOutlivesItsBar()
    {
        // A task keeps its sink after the row with the bar is gone (deleted from the panel).
        auto* bar = new QProgressBar;
        DownloaddoNot10 task;
        task.progressBar = std::make_shared<ProgressBarSink>(bar);
        task.UpdateUI(150);
        QCOMPARE(bar->value(), 100);
        QVERIFY(task.progressBar->isAlive());
        delete bar;
        QVERIFY(!task.progressBar->isAlive());
        task.UpdateUI(40);  // nothing to reach, and nothing breaks
    }

    void orderedMapKeepsInsertionOrderAndExactKeys()
    {
        OrderedMap<QString, int> map;
        map.insert(QStringLiteral("b"), 1);
        map.insert(QStringLiteral("a"), 2);
        map.insert(QStringLiteral("B"), 3);  // keys differ in case only: two entries
        map.insert(QStringLiteral("c"), 4);
        map.insert(QStringLiteral("a"), 5);  // an existing key keeps its place
        map[QStringLiteral("d")];            // the indexer adds a default value at the end
        QCOMPARE(map.keys(), (QStringList{"b", "a", "B", "c", "d"}));
        QCOMPARE(map.at(QStringLiteral("a")), 5);
        QCOMPARE(map.at(QStringLiteral("B")), 3);
        QCOMPARE(map.value(QStringLiteral("d"), -1), 0);
        QCOMPARE(map.value(QStringLiteral("A"), -1), -1);
        QVERIFY(!map.contains(QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, map.at(QStringLiteral("A")));

        QStringList walked;
        for (const auto& [key, value] : std::as_const(map))
            walked << key + QString::number(value);
        QCOMPARE(walked, (QStringList{"b1", "a5", "B3", "c4", "d0"}));
    }

    void orderedMapValuesStayPutWhileEntriesAreAdded()
    {
        // A task row keeps a reference into the map while a pump lets more tasks register.
        OrderedMap<QString, int> map;
        int& first = map[QStringLiteral("first")];
        first = 7;
        for (int i = 0; i < 5000; ++i)
            map.insert(QString::number(i), i);
        first = 8;
        QCOMPARE(map.at(QStringLiteral("first")), 8);
        QCOMPARE(map.keyAt(0), QStringLiteral("first"));
        QCOMPARE(map.keyAt(5000), QStringLiteral("4999"));
        QCOMPARE(map.size(), 5001);
    }
};

QTEST_MAIN(Form1StateTest)
#include "tst_form1_state.moc"
