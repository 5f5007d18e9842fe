// Category buttons, the first page at start-up, page builds, the page list and the category switch, through
// the main window against the stand-in maker's server. CTest runs it at 96 and at 120 DPI (QT_FONT_DPI).
#include "LibraryWindow.h"
#include "MessageBoxCapture.h"
#include "UiPump.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

using namespace library_test;

namespace {
struct Scale {
    int dpi;
    int rowHeight;
    QSize categoryButton;
    QSize pageList;  // the box of comboBox4, 50 × 28 at 96 DPI
};
const Scale kScales[] = {{96, 37, {130, 32}, {50, 28}}, {120, 46, {162, 40}, {62, 35}}};

const QString kTools = QStringLiteral("工具");
const QString kQuoted = QStringLiteral("它's \"引号\"");
const QString kAmpersand = QStringLiteral("R&D");

QString toolName(int n)
{
    return QStringLiteral("工具 %1").arg(n, 2, 10, QLatin1Char('0'));
}
QStringList toolNames(int first, int last)
{
    QStringList names;
    for (int n = first; n <= last; ++n)
        names.append(toolName(n));
    return names;
}

// 25 tools, two items of a category with both quotes, one item without Sort (its empty category has no
// items), three items of a category with an ampersand.
QByteArray libraryCatalogue()
{
    QList<Item> items;
    for (int n = 1; n <= 25; ++n)
        items.append({kTools, toolName(n), n * 1024});
    items.append({kQuoted, QStringLiteral("引号 1"), 5});
    items.append({std::nullopt, QStringLiteral("无分类"), 6});
    items.append({kQuoted, QStringLiteral("引号 2"), 1536});
    for (int n = 1; n <= 3; ++n)
        items.append({kAmpersand, QStringLiteral("R&D %1").arg(n), 7});
    return catalogueXml(items);
}

// Each pump of the UI queue: how many rows panel3 held and whether it scrolled.
struct PumpLog {
    struct Entry {
        int rows;
        bool autoScroll;
    };
    QList<Entry> entries;
    std::function<void()> extra;  // runs once, at the pump numbered extraAt (1 = the first)
    int extraAt = 1;
    LibraryWindow* window = nullptr;
    std::function<void()> previous;

    explicit PumpLog(LibraryWindow* w) : window(w)
    {
        previous = UiPump::setObserver([this] {
            entries.append({int(window->rows().size()), window->panel3()->autoScroll()});
            if (extra && entries.size() == extraAt)
                std::exchange(extra, nullptr)();
        });
    }
    ~PumpLog() { UiPump::setObserver(previous); }
    QList<int> rowCounts() const
    {
        QList<int> counts;
        for (const Entry& e : entries)
            counts.append(e.rows);
        return counts;
    }
};

// Counts package rows added to and removed from panel3.
struct RowTraffic : QObject {
    int added = 0;
    int removed = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded
            && qobject_cast<UserControlSoftItem*>(static_cast<QChildEvent*>(event)->child()))
            ++added;
        if (event->type() == QEvent::ChildRemoved)
            ++removed;
        return false;
    }
};

QList<QPointer<UserControlSoftItem>> tracked(const QList<UserControlSoftItem*>& rows)
{
    return {rows.begin(), rows.end()};
}
} // namespace

class PagingTest : public QObject {
    Q_OBJECT

    StandInServer server;
    const Scale* scale = nullptr;
    MessageBoxCapture boxes;

    // The rows show the given names, in order, laid out and coloured by their index.
    void verifyRows(const LibraryWindow& window, const QStringList& names)
    {
        const QList<UserControlSoftItem*> rows = window.rows();
        QCOMPARE(window.rowNames(), names);
        for (int i = 0; i < rows.size(); ++i) {
            UserControlSoftItem* row = rows.at(i);
            QCOMPARE(row->y(), i * scale->rowHeight);
            QCOMPARE(row->x(), 0);
            QCOMPARE(row->height(), scale->rowHeight);
            QCOMPARE(row->x() + row->width(), window.panel3()->contents()->width());
            const QColor background = row->palette().color(QPalette::Window);
            if (i % 2 == 1)
                QCOMPARE(background, QColor(230, 255, 230));
            else
                QCOMPARE(background.alpha(), 0);
        }
    }

private slots:
    void initTestCase()
    {
        const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
        for (const Scale& s : kScales)
            if (s.dpi == dpi)
                scale = &s;
        QVERIFY2(scale, "run with QT_FONT_DPI set to 96 or 120");
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QVERIFY(server.listen());
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        server.setCatalogue(libraryCatalogue());
    }

    void startupShowsTheFirstPageOnce()
    {
        LibraryWindow window;
        window.create();
        RowTraffic traffic;
        window.panel3()->contents()->installEventFilter(&traffic);
        PumpLog pumps(&window);
        QVERIFY(window.show());
        QVERIFY(boxes.boxes().isEmpty());

        // One button per category in catalogue order; the first is checked.
        const QList<QAbstractButton*> buttons = window.categoryButtons();
        QCOMPARE(buttons.size(), 4);
        QStringList shown;
        for (QAbstractButton* b : buttons) {
            shown.append(QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
            QVERIFY(b->isCheckable() && b->autoExclusive());
            QCOMPARE(b->size(), scale->categoryButton);
            QCOMPARE(Controls::margin(b), QMargins(0, 0, 0, 3));
            QVERIFY(b->shortcut().isEmpty());  // an ampersand is shown, not taken for a mnemonic
            QCOMPARE(b->font().family(), window.form->font().family());  // the window's font
            QCOMPARE(b->font().pointSizeF(), window.form->font().pointSizeF());
        }
        QCOMPARE(shown, (QStringList{kTools, kQuoted, QString(), kAmpersand}));
        QVERIFY(buttons.at(0)->isChecked());
        QVERIFY(!buttons.at(1)->isChecked() && !buttons.at(2)->isChecked() && !buttons.at(3)->isChecked());
        // Painted flat in the library's blue, the checked one darker; white text.
        const QImage unchecked = buttons.at(1)->grab().toImage();
        QCOMPARE(unchecked.pixelColor(1, 1), QColor(9, 163, 220));
        QCOMPARE(buttons.at(0)->grab().toImage().pixelColor(1, 1), QColor(9, 140, 188));
        QCOMPARE(buttons.at(1)->palette().color(QPalette::ButtonText), QColor(Qt::white));

        verifyRows(window, toolNames(1, 10));
        QCOMPARE(window.rows().at(0)->label2->text(), QStringLiteral("1KB"));
        QCOMPARE(window.rows().at(9)->label2->text(), QStringLiteral("10KB"));
        QCOMPARE(window.rows().at(0)->FileSize(), qint64(1024));
        QVERIFY(window.panel3()->autoScroll());
        QCOMPARE(window.pageEntries(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(window.pages()->currentIndex(), 0);
        QCOMPARE(window.pageSizes()->currentText(), QStringLiteral("10"));

        // Built exactly once: checking the first button and selecting page 1 built nothing more, and the
        // page was pumped only after its last row, with scrolling on.
        QCOMPARE(traffic.added, 10);
        QCOMPARE(traffic.removed, 0);
        QVERIFY(!pumps.entries.isEmpty());
        for (const PumpLog::Entry& e : pumps.entries) {
            QCOMPARE(e.rows, 10);
            QVERIFY(e.autoScroll);
        }
    }

    void pageBuild_data()
    {
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QStringList>("pageList");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("pumpedRows");
        const QStringList three{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        const QStringList two{QStringLiteral("1"), QStringLiteral("2")};
        QTest::newRow("10 per page, last page") << "10" << three << 3 << toolNames(21, 25) << QList<int>{0, 1, 5};
        QTest::newRow("10 per page, page 2") << "10" << three << 2 << toolNames(11, 20) << QList<int>{0, 1, 10};
        QTest::newRow("20 per page, page 1") << "20" << two << 1 << toolNames(1, 20) << QList<int>{0, 1, 11, 20};
        QTest::newRow("20 per page, page 2") << "20" << two << 2 << toolNames(21, 25) << QList<int>{0, 1, 5};
        QTest::newRow("30 per page") << "30" << QStringList{QStringLiteral("1")} << 1 << toolNames(1, 25)
                                     << QList<int>{0, 1, 11, 21, 25};
    }
    void pageBuild()
    {
        QFETCH(QString, pageSize);
        QFETCH(QStringList, pageList);
        QFETCH(int, page);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, pumpedRows);
        LibraryWindow window;
        QVERIFY(window.start());
        const auto firstPage = tracked(window.rows());

        // A new page size refills the page list and selects nothing; the rows stay until a page is picked.
        if (pageSize != window.pageSizes()->currentText()) {
            PumpLog pumps(&window);
            window.pageSizes()->setCurrentText(pageSize);
            QCOMPARE(window.pageEntries(), pageList);
            QCOMPARE(window.pages()->currentIndex(), -1);
            QCOMPARE(window.rows().size(), 10);
            QVERIFY(std::all_of(firstPage.begin(), firstPage.end(), [](const auto& row) { return !row.isNull(); }));
            QVERIFY(pumps.entries.isEmpty());
        }
        QCOMPARE(window.pageEntries(), pageList);

        PumpLog pumps(&window);
        window.pages()->setCurrentIndex(page - 1);
        verifyRows(window, names);
        QVERIFY(window.panel3()->autoScroll());
        // Every old row is gone, destroyed.
        QVERIFY(std::all_of(firstPage.begin(), firstPage.end(), [](const auto& row) { return row.isNull(); }));
        // Pumped after the clearing, after the rows with index 0, 10, 20, and after the last row, all while
        // scrolling was off.
        QCOMPARE(pumps.rowCounts(), pumpedRows);
        for (const PumpLog::Entry& e : pumps.entries)
            QVERIFY(!e.autoScroll);
    }

    void categorySwitch()
    {
        LibraryWindow window;
        QVERIFY(window.start());
        const QList<QAbstractButton*> buttons = window.categoryButtons();
        window.pageSizes()->setCurrentText(QStringLiteral("20"));

        // The category with both quotes: its own items, page 1, the page size kept.
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QVERIFY(buttons.at(1)->isChecked() && !buttons.at(0)->isChecked());
        verifyRows(window, {QStringLiteral("引号 1"), QStringLiteral("引号 2")});
        QCOMPARE(window.rows().at(1)->label2->text(), QStringLiteral("1.5KB"));
        QCOMPARE(window.pageEntries(), QStringList{QStringLiteral("1")});
        QCOMPARE(window.pages()->currentIndex(), 0);

        // Clicking the checked category again changes nothing.
        {
            const auto before = window.rows();
            PumpLog pumps(&window);
            QTest::mouseClick(buttons.at(1), Qt::LeftButton);
            QVERIFY(buttons.at(1)->isChecked());
            QCOMPARE(window.rows(), before);
            QVERIFY(pumps.entries.isEmpty());
        }

        // The empty category has no items: an empty list and page list, and the others stay reachable.
        QTest::mouseClick(buttons.at(2), Qt::LeftButton);
        QVERIFY(window.rows().isEmpty());
        QVERIFY(window.pageEntries().isEmpty());
        QTest::mouseClick(buttons.at(3), Qt::LeftButton);
        verifyRows(window, {QStringLiteral("R&D 1"), QStringLiteral("R&D 2"), QStringLiteral("R&D 3")});

        QTest::mouseClick(buttons.at(0), Qt::LeftButton);
        verifyRows(window, toolNames(1, 20));
        QCOMPARE(window.pageEntries(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        window.pages()->setCurrentIndex(1);
        verifyRows(window, toolNames(21, 25));
    }

    void pickingAgainDuringABuild_data()
    {
        QTest::addColumn<int>("atPump");
        QTest::addColumn<QList<int>>("pumpedRows");
        QTest::newRow("after the clearing") << 1 << QList<int>{0, 0, 1, 5};
        QTest::newRow("after the first row") << 2 << QList<int>{0, 1, 0, 1, 5};
        QTest::newRow("after the last row") << 3 << QList<int>{0, 1, 10, 0, 1, 5};
    }
    void pickingAgainDuringABuild()
    {
        // The user picks page 3 while page 2 is being built: the list ends with page 3's rows only.
        QFETCH(int, atPump);
        QFETCH(QList<int>, pumpedRows);
        LibraryWindow window;
        QVERIFY(window.start());
        PumpLog pumps(&window);
        pumps.extraAt = atPump;
        bool picked = false;
        // This runs page 3's build right inside page 2's pump.
        pumps.extra = [&] { picked = true, window.pages()->setCurrentIndex(2); };
        window.pages()->setCurrentIndex(1);
        QVERIFY(picked);
        verifyRows(window, toolNames(21, 25));
        QCOMPARE(window.pages()->currentIndex(), 2);
        QVERIFY(window.panel3()->autoScroll());
        // Page 2 stopped at the pump of the pick; page 3 was built whole.
        QCOMPARE(pumps.rowCounts(), pumpedRows);
    }

    void userChangesDuringStartup_data()
    {
        QTest::addColumn<int>("category");       // button checked by the user during the first page's pump
        QTest::addColumn<QString>("pageSize");   // chosen then
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("pageList");
        QTest::newRow("another category") << 1 << QStringLiteral("10")
                                          << QStringList{QStringLiteral("引号 1"), QStringLiteral("引号 2")}
                                          << QStringList{QStringLiteral("1")};
        QTest::newRow("another page size") << 0 << QStringLiteral("20") << toolNames(1, 20)
                                           << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    }
    void userChangesDuringStartup()
    {
        QFETCH(int, category);
        QFETCH(QString, pageSize);
        QFETCH(QStringList, names);
        QFETCH(QStringList, pageList);
        LibraryWindow window;
        window.create();
        PumpLog pumps(&window);
        pumps.extra = [&] {
            window.categoryButtons().at(category)->click();
            window.pageSizes()->setCurrentText(pageSize);
        };
        QVERIFY(window.show());
        // Start-up shows what the selectors say once it is done.
        QVERIFY(window.categoryButtons().at(category)->isChecked());
        verifyRows(window, names);
        QCOMPARE(window.pageEntries(), pageList);
        QCOMPARE(window.pages()->currentIndex(), 0);
    }

    void pageListReadsFiveDigits_data()
    {
        // Styles whose open list is a menu beside the box (Fusion) and a list below it with a scroll bar,
        // as wide as the box unless told otherwise (Windows).
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << QStringLiteral("Fusion");
        QTest::newRow("Windows") << QStringLiteral("Windows");
    }
    void pageListReadsFiveDigits()
    {
        QFETCH(QString, style);
        const QString previousStyle = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(style));
        const auto restore = qScopeGuard([&] {
            QApplication::setStyle(QStyleFactory::create(previousStyle));
            server.setCatalogue(libraryCatalogue());
        });
        // 100000 items at 10 a page: pages 1 to 10000.
        QList<Item> items;
        for (int n = 1; n <= 100000; ++n)
            items.append({kTools, QString::number(n), n});
        server.setCatalogue(catalogueXml(items));
        LibraryWindow window;
        QVERIFY(window.start());
        QComboBox* pages = window.pages();
        QCOMPARE(pages->count(), 10000);
        QCOMPARE(pages->size(), scale->pageList);  // the box keeps its size

        // The open list shows the last page number whole: its ink is as wide as the text's.
        pages->showPopup();
        QAbstractItemView* list = pages->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex last = list->model()->index(9999, 0);
        list->scrollTo(last);
        QTest::qWait(0);
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(last) & list->viewport()->rect();
        QVERIFY(!row.isEmpty());
        int left = image.width(), right = -1;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (image.pixelColor(x, y).lightness() < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const int textWidth = QFontMetrics(list->font()).boundingRect(QStringLiteral("10000")).width();
        QVERIFY2(right - left + 1 >= textWidth * 9 / 10,
                 qPrintable(QStringLiteral("ink %1 px wide, the text %2").arg(right - left + 1).arg(textWidth)));
        QVERIFY2(right < row.right(), "not cut at the list's edge");
        pages->hidePopup();
    }

    void pageSizeChangedWhileTheCatalogueIsFetched()
    {
        // Before the catalogue is in, a new page size changes no page list; start-up then uses it, and
        // the page handler is attached once.
        LibraryWindow window;
        window.create();
        window.form->show();
        window.pageSizes()->setCurrentText(QStringLiteral("20"));
        QCOMPARE(window.pages()->count(), 0);
        QSignalSpy ended(window.form.get(), &Form1::startupSequenceEnded);
        QVERIFY(ended.wait(10000));
        verifyRows(window, toolNames(1, 20));
        QCOMPARE(window.pageEntries(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        RowTraffic traffic;
        window.panel3()->contents()->installEventFilter(&traffic);
        window.pages()->setCurrentIndex(1);
        QCOMPARE(traffic.added, 5);  // one build
        verifyRows(window, toolNames(21, 25));
    }

    void manyCategoriesAreLaidOutOnce()
    {
        // A catalogue with hundreds of categories: the column is laid out once at the end, not again for
        // every button added (which made start-up take the square of the count), and looks as with a few.
        const int count = 600;
        QList<Item> items;
        for (int i = 0; i < count; ++i)
            items.append({QStringLiteral("类别 %1").arg(i), QStringLiteral("包 %1").arg(i), 1024});
        server.setCatalogue(catalogueXml(items));
        struct Resizes : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::Resize;
                return false;
            }
        } resizes;
        LibraryWindow window;
        window.create();
        auto* column = window.child<AutoScrollPanel>("flowLayoutPanel1");
        column->contents()->installEventFilter(&resizes);
        const bool started = window.show();
        server.setCatalogue(libraryCatalogue());
        QVERIFY(started);
        QVERIFY2(resizes.count <= 4, qPrintable(QString::number(resizes.count)));

        const QList<QAbstractButton*> buttons = window.categoryButtons();
        QCOMPARE(buttons.size(), count);
        const int step = scale->categoryButton.height() + 3;
        for (int i : {0, 1, count / 2, count - 1}) {
            QCOMPARE(buttons.at(i)->text(), QStringLiteral("类别 %1").arg(i));
            QCOMPARE(buttons.at(i)->geometry(), QRect(QPoint(0, i * step), scale->categoryButton));
            QCOMPARE(buttons.at(i)->font(), window.form->font());
            QVERIFY(buttons.at(i)->isVisible());
        }
        QVERIFY(column->verticalScrollBar()->isVisibleTo(column));
        QCOMPARE(column->contents()->height(), (count - 1) * step + scale->categoryButton.height());
        QCOMPARE(buttons.at(count - 1)->grab().toImage().pixelColor(1, 1), QColor(9, 163, 220));
        buttons.at(count - 1)->click();
        QCOMPARE(window.rowNames(), QStringList{QStringLiteral("包 %1").arg(count - 1)});
    }
};

QTEST_MAIN(PagingTest)
#include "tst_paging.moc"
