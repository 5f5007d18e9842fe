// The toolkit helpers the windows are built with: anchors, auto-scroll and flow panels, the control
// collection, the zoom picture box, clicks, message boxes, pumping and run-time scaling.
#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "FlowPanel.h"
#include "MessageBoxCapture.h"
#include "MessageBoxRouter.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"

#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

Q_DECLARE_METATYPE(AnchorStyles)

namespace {
constexpr AnchorStyles T = Anchor::Top, B = Anchor::Bottom, L = Anchor::Left, R = Anchor::Right;

QWidget* addChild(QWidget* parent, const QRect& geometry)
{
    auto* w = new QWidget;
    w->setGeometry(geometry);
    Controls::add(parent, w);
    return w;
}
} // namespace

class ToolkitTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Anchors ----
    void anchorRules_data()
    {
        QTest::addColumn<AnchorStyles>("anchors");
        QTest::addColumn<QSize>("growth");
        QTest::addColumn<QRect>("expected");
        // Parent 200 x 100, child at (20, 10) 50 x 30: 130 to the right edge, 60 to the bottom.
        const QSize grow(40, 20), shrink(-30, -10);
        QTest::newRow("top left: stays") << (T | L) << grow << QRect(20, 10, 50, 30);
        QTest::newRow("left right: stretches") << (T | L | R) << grow << QRect(20, 10, 90, 30);
        QTest::newRow("right alone: moves") << (T | R) << grow << QRect(60, 10, 50, 30);
        QTest::newRow("top bottom: stretches") << (T | B | L) << grow << QRect(20, 10, 50, 50);
        QTest::newRow("bottom right: moves both ways") << (B | R) << grow << QRect(60, 30, 50, 30);
        QTest::newRow("all four") << (T | B | L | R) << grow << QRect(20, 10, 90, 50);
        QTest::newRow("all four shrinking") << (T | B | L | R) << shrink << QRect(20, 10, 20, 20);
        QTest::newRow("bottom right shrinking") << (B | R) << shrink << QRect(-10, 0, 50, 30);
        // Neither edge of an axis: the child keeps its offset from the centre (moves by half).
        QTest::newRow("none: half the growth") << AnchorStyles(Anchor::None) << grow << QRect(40, 20, 50, 30);
        QTest::newRow("none: half the shrink") << AnchorStyles(Anchor::None) << shrink << QRect(5, 5, 50, 30);
        QTest::newRow("left right past zero width") << (T | L | R) << QSize(-190, 0) << QRect(20, 10, 0, 30);
    }
    void anchorRules()
    {
        QFETCH(AnchorStyles, anchors);
        QFETCH(QSize, growth);
        QFETCH(QRect, expected);
        QWidget parent;
        parent.resize(200, 100);
        QWidget* child = addChild(&parent, QRect(20, 10, 50, 30));
        Anchors::set(child, anchors);
        QCOMPARE(Anchors::of(child), anchors);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        parent.resize(parent.size() + growth);
        QCOMPARE(child->geometry(), expected);
        parent.resize(200, 100);  // and back again
        QCOMPARE(child->geometry(), QRect(20, 10, 50, 30));
    }

    void anchorsFollowGeometrySetByCode()
    {
        QWidget parent;
        parent.resize(200, 100);
        QWidget* right = addChild(&parent, QRect(20, 10, 50, 30));
        QWidget* stretch = addChild(&parent, QRect(0, 50, 200, 20));
        Anchors::set(right, T | R);
        Anchors::set(stretch, T | L | R);
        right->move(100, 10);         // now 50 from the right edge
        stretch->resize(150, 20);     // now 50 from the right edge
        SyncGeometry::resize(&parent, QSize(210, 100));
        QCOMPARE(right->geometry(), QRect(110, 10, 50, 30));
        QCOMPARE(stretch->geometry(), QRect(0, 50, 160, 20));
    }

    void anchorsApplyAtOnceWhileHidden()
    {
        // A window resized before it is first shown: its panels and their children follow at once.
        QWidget window;
        window.resize(300, 200);
        QWidget* panel = addChild(&window, QRect(10, 10, 280, 180));
        QWidget* bar = addChild(panel, QRect(200, 150, 60, 20));
        Anchors::set(panel, T | B | L | R);
        Anchors::set(bar, B | R);
        SyncGeometry::resize(&window, QSize(320, 260));
        QVERIFY(!window.isVisible());
        QCOMPARE(panel->geometry(), QRect(10, 10, 300, 240));
        QCOMPARE(bar->geometry(), QRect(220, 210, 60, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->geometry(), QRect(220, 210, 60, 20));  // the held-back events change nothing
    }

    void anchorsSetBeforeTheParentCountFromTheAdding()
    {
        QWidget parent;
        parent.resize(200, 100);
        auto* child = new QWidget;
        Anchors::set(child, B | R);
        child->setGeometry(150, 70, 40, 20);  // 10 from the right, 10 from the bottom once added
        Controls::add(&parent, child);
        SyncGeometry::resize(&parent, QSize(300, 150));
        QCOMPARE(child->geometry(), QRect(250, 120, 40, 20));
    }

    void dockFillAndForgetting()
    {
        QWidget parent;
        parent.resize(100, 80);
        QWidget* fill = addChild(&parent, QRect(5, 5, 10, 10));
        Anchors::dockFill(fill);
        QCOMPARE(fill->geometry(), QRect(0, 0, 100, 80));
        SyncGeometry::resize(&parent, QSize(150, 90));
        QCOMPARE(fill->geometry(), QRect(0, 0, 150, 90));

        QWidget* leaving = addChild(&parent, QRect(0, 0, 10, 10));
        Anchors::set(leaving, T | L | R);
        Controls::remove(leaving);
        SyncGeometry::resize(&parent, QSize(300, 90));
        QCOMPARE(leaving->geometry(), QRect(0, 0, 10, 10));
        delete leaving;
    }

    // ---- Controls ----
    void controlsOrderAndStacking()
    {
        QWidget parent;
        parent.resize(100, 100);
        QWidget* first = addChild(&parent, QRect(0, 0, 50, 50));
        QWidget* second = addChild(&parent, QRect(25, 25, 50, 50));
        QCOMPARE(Controls::list(&parent), (QList<QWidget*>{first, second}));
        // A control added earlier lies above the ones added after it.
        QCOMPARE(parent.childAt(30, 30), first);
        Controls::bringToFront(second);
        QCOMPARE(Controls::list(&parent), (QList<QWidget*>{second, first}));
        QCOMPARE(parent.childAt(30, 30), second);

        QPointer<QWidget> gone = second;
        Controls::remove(first);
        QCOMPARE(Controls::list(&parent), (QList<QWidget*>{second}));
        Controls::clear(&parent);
        QVERIFY(gone.isNull());
        QVERIFY(Controls::list(&parent).isEmpty());
        delete first;
    }

    // ---- Auto-scroll panel ----
    void autoScrollShowsBarsAndNarrowsAnchoredRows()
    {
        // As a page of rows is built: scrolling off, rows as wide as the panel anchored left and right
        // before they are added, then scrolling on.
        AutoScrollPanel panel;
        panel.resize(200, 100);
        QList<QWidget*> rows;
        for (int i = 0; i < 5; ++i) {
            auto* row = new QWidget;
            Anchors::set(row, T | L | R);
            row->setGeometry(0, i * 30, panel.width(), 30);
            Controls::add(&panel, row);
            rows << row;
        }
        QVERIFY(!panel.verticalScrollBar()->isVisibleTo(&panel));
        QCOMPARE(panel.contents()->size(), QSize(200, 100));
        panel.setAutoScroll(true);
        QCOMPARE(Controls::list(&panel), rows);  // the bars are not among the controls
        const int barWidth = panel.verticalScrollBar()->width();
        QVERIFY(barWidth > 0);
        QVERIFY(panel.verticalScrollBar()->isVisibleTo(&panel));
        QVERIFY(!panel.horizontalScrollBar()->isVisibleTo(&panel));
        QCOMPARE(panel.contents()->size(), QSize(200 - barWidth, 150));
        QCOMPARE(rows[0]->width(), 200 - barWidth);
        QCOMPARE(panel.verticalScrollBar()->maximum(), 50);

        // Scrolling moves the contents, not the rows.
        panel.setScrollPosition(QPoint(0, 50));
        QCOMPARE(panel.contents()->pos(), QPoint(0, -50));
        QCOMPARE(rows[4]->geometry(), QRect(0, 120, 200 - barWidth, 30));

        // Fewer rows: the bar goes, the rows widen again.
        delete rows.takeLast();
        delete rows.takeLast();
        QVERIFY(!panel.verticalScrollBar()->isVisibleTo(&panel));
        QCOMPARE(rows[0]->width(), 200);
        QCOMPARE(panel.contents()->geometry(), QRect(0, 0, 200, 100));
    }

    void autoScrollHorizontallyAndOff()
    {
        AutoScrollPanel panel;
        panel.resize(200, 100);
        panel.setAutoScroll(true);
        addChild(&panel, QRect(0, 0, 300, 40));  // not anchored right: it counts for the width
        QVERIFY(panel.horizontalScrollBar()->isVisibleTo(&panel));
        QVERIFY(!panel.verticalScrollBar()->isVisibleTo(&panel));
        QCOMPARE(panel.contents()->width(), 300);
        panel.setScrollPosition(QPoint(100, 0));
        QCOMPARE(panel.contents()->pos(), QPoint(-100, 0));

        // Off: no bars, back at the top-left corner, contents as large as the panel.
        panel.setAutoScroll(false);
        QVERIFY(!panel.horizontalScrollBar()->isVisibleTo(&panel));
        QCOMPARE(panel.contents()->geometry(), QRect(0, 0, 200, 100));
        QCOMPARE(panel.scrollPosition(), QPoint(0, 0));
    }

    void hiddenPanelKeepsItsContentsSized()
    {
        // Rows are given the panel's width while it is hidden; their anchors must be taken against
        // contents of that width, or they come out wrong when the panel is shown.
        QWidget window;
        window.resize(400, 300);
        auto* panel = new AutoScrollPanel;
        panel->setGeometry(0, 0, 100, 50);
        Controls::add(&window, panel);
        panel->hide();
        SyncGeometry::set(panel, QRect(0, 0, 300, 200));
        QCOMPARE(panel->contents()->size(), QSize(300, 200));
        QWidget* row = new QWidget;
        row->setGeometry(0, 0, panel->width(), 40);
        Controls::add(panel, row);
        Anchors::set(row, T | L | R);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        panel->show();
        QCOMPARE(row->width(), 300);
    }

    // ---- Flow panel ----
    void flowPanelPlacesInLinesWithMargins()
    {
        FlowPanel flow;
        flow.resize(147, 300);
        QList<QWidget*> buttons;
        for (int i = 0; i < 3; ++i) {
            auto* b = new QWidget;
            b->resize(130, 32);
            Controls::setMargin(b, QMargins(0, 0, 0, 3));
            Controls::add(&flow, b);
            buttons << b;
        }
        QCOMPARE(buttons[0]->pos(), QPoint(0, 0));
        QCOMPARE(buttons[1]->pos(), QPoint(0, 35));
        QCOMPARE(buttons[2]->pos(), QPoint(0, 70));

        // Default margins of 3: two 60-wide controls share a 147-wide line, the third wraps.
        Controls::clear(&flow);
        QList<QWidget*> small;
        for (int i = 0; i < 3; ++i) {
            auto* w = new QWidget;
            w->resize(60, 20);
            Controls::add(&flow, w);
            small << w;
        }
        QCOMPARE(small[0]->pos(), QPoint(3, 3));
        QCOMPARE(small[1]->pos(), QPoint(69, 3));
        QCOMPARE(small[2]->pos(), QPoint(3, 29));
        small[1]->hide();  // hidden controls take no place
        QCOMPARE(small[2]->pos(), QPoint(69, 3));
    }

    void flowPanelScrollsAndWrapsBesideTheBar()
    {
        FlowPanel flow;
        flow.resize(140, 100);
        QList<QWidget*> items;
        for (int i = 0; i < 10; ++i) {
            auto* w = new QWidget;
            w->resize(62, 20);  // two per line (2 x 68 = 136) only without the scroll bar
            Controls::add(&flow, w);
            items << w;
        }
        QVERIFY(flow.verticalScrollBar()->isVisibleTo(&flow));
        const int display = 140 - flow.verticalScrollBar()->width();
        QVERIFY(display < 136);
        QCOMPARE(items[1]->pos(), QPoint(3, 29));  // one per line beside the bar
        QCOMPARE(flow.contents()->height(), 9 * 26 + 3 + 20);  // as far as the last control reaches
    }

    void flowPanelBatchLaysOutOnceWithTheSameResult()
    {
        // The same 40 controls added one by one and in a batch end up in the same places; the batch lays
        // the panel out a few times in all, not once per control, and leaves its contents shown.
        struct CountingFlow : FlowPanel {
            int arranged = 0;
            void arrangeControls(int displayWidth) override
            {
                ++arranged;
                FlowPanel::arrangeControls(displayWidth);
            }
        };
        const auto fill = [](FlowPanel* flow) {
            for (int i = 0; i < 40; ++i) {
                auto* w = new QWidget;
                SyncGeometry::resize(w, QSize(50 + i % 3 * 10, 20));
                Controls::add(flow, w);
            }
        };
        QWidget window;
        window.resize(400, 300);
        auto* single = new CountingFlow;
        auto* batched = new CountingFlow;
        for (CountingFlow* flow : {single, batched}) {
            flow->setParent(&window);
            flow->resize(140, 200);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        single->arranged = batched->arranged = 0;
        fill(single);
        {
            const AutoScrollPanel::ControlBatch batch(batched);
            fill(batched);
        }
        QVERIFY2(single->arranged >= 40, "the check below would prove nothing");
        QVERIFY2(batched->arranged <= 8, qPrintable(QString::number(batched->arranged)));
        QVERIFY(batched->contents()->isVisible());
        QCOMPARE(batched->verticalScrollBar()->isVisibleTo(batched), single->verticalScrollBar()->isVisibleTo(single));
        QCOMPARE(batched->contents()->size(), single->contents()->size());
        const QList<QWidget*> a = Controls::list(single), b = Controls::list(batched);
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < a.size(); ++i)
            QCOMPARE(b.at(i)->geometry(), a.at(i)->geometry());
    }

    void geometrySetWhileHiddenIsDeliveredOnce()
    {
        // A move and a resize made while the parent is hidden reach the widget at once, and not a second
        // time when the parent is shown (every such event would lay its panel out again).
        struct Counting : QWidget {
            int moves = 0, resizes = 0;
            void moveEvent(QMoveEvent*) override { ++moves; }
            void resizeEvent(QResizeEvent*) override { ++resizes; }
        };
        QWidget parent;
        parent.resize(200, 200);
        auto* child = new Counting;
        child->setParent(&parent);
        child->moves = child->resizes = 0;
        SyncGeometry::move(child, QPoint(10, 20));
        SyncGeometry::resize(child, QSize(30, 40));
        QCOMPARE(child->moves, 1);
        QCOMPARE(child->resizes, 1);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(child->moves, 1);
        QCOMPARE(child->resizes, 1);
        QCOMPARE(child->geometry(), QRect(10, 20, 30, 40));
    }

    // ---- Zoom picture box ----
    void zoomRect_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("navigation icon") << QSize(90, 60) << QSize(132, 136) << QRect(16, 0, 58, 60);
        QTest::newRow("row button") << QSize(37, 37) << QSize(132, 131) << QRect(0, 0, 37, 36);
        QTest::newRow("wide picture in tall box") << QSize(100, 300) << QSize(200, 100) << QRect(0, 125, 100, 50);
        QTest::newRow("enlarged") << QSize(400, 200) << QSize(20, 20) << QRect(100, 0, 200, 200);
        QTest::newRow("same shape") << QSize(66, 66) << QSize(132, 132) << QRect(0, 0, 66, 66);
        QTest::newRow("no image") << QSize(90, 60) << QSize(0, 0) << QRect();
    }
    void zoomRect()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, image);
        QFETCH(QRect, expected);
        QCOMPARE(ZoomPictureBox::zoomRect(box, image), expected);
    }

    void zoomPictureBoxPaintsOnlyThePicture()
    {
        QImage red(40, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ZoomPictureBox box;
        box.resize(80, 80);
        box.setImage(red);
        QImage canvas(80, 80, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        box.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(canvas.pixelColor(40, 40), QColor(Qt::red));   // inside (0, 20, 80, 40)
        QCOMPARE(canvas.pixelColor(40, 10).alpha(), 0);          // above the picture: untouched
        QCOMPARE(canvas.pixelColor(40, 70).alpha(), 0);          // below it
    }

    // ---- Clicks ----
    void clickNeedsPressAndReleaseOverTheWidget()
    {
        QWidget window;
        window.resize(200, 100);
        QWidget* target = addChild(&window, QRect(0, 0, 100, 100));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(ClickSource::of(target), &ClickSource::clicked);
        QCOMPARE(ClickSource::of(target), ClickSource::of(target));

        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.count(), 1);
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(150, 50));  // released outside
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(clicks.count(), 2);
        // A double click as the window system delivers it: press, release, press, double click, release.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.count(), 3);
    }

    // ---- Message boxes ----
    void messageBoxesAreCapturedExactly()
    {
        MessageBoxCapture capture;
        QWidget owner;
        const auto answer = MessageBoxRouter::show(&owner, QStringLiteral("返回值错误\r\n"), QString(),
                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Information);
        QCOMPARE(answer, QMessageBox::Yes);  // the first button is the default answer
        capture.answerWith(QMessageBox::No);
        QCOMPARE(MessageBoxRouter::show(nullptr, QStringLiteral("x"), QStringLiteral("提示")), QMessageBox::No);
        QCOMPARE(capture.boxes().size(), 2);
        const MessageBoxRouter::Request& first = capture.boxes().at(0);
        QCOMPARE(first.owner, &owner);
        QCOMPARE(first.text, QStringLiteral("返回值错误\r\n"));
        QCOMPARE(first.caption, QString());
        QCOMPARE(first.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(first.icon, QMessageBox::Information);
        QCOMPARE(capture.boxes().at(1).owner, nullptr);
        QCOMPARE(capture.boxes().at(1).caption, QStringLiteral("提示"));
    }

    void firstButton_data()
    {
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("expected");
        QTest::newRow("OK") << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok;
        QTest::newRow("OK Cancel") << (QMessageBox::Ok | QMessageBox::Cancel) << QMessageBox::Ok;
        QTest::newRow("Yes No") << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::Yes;
        QTest::newRow("Yes No Cancel") << (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << QMessageBox::Yes;
        QTest::newRow("Retry Cancel") << (QMessageBox::Retry | QMessageBox::Cancel) << QMessageBox::Retry;
        QTest::newRow("Abort Retry Ignore") << (QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)
                                            << QMessageBox::Abort;
    }
    void firstButton()
    {
        QFETCH(QMessageBox::StandardButtons, buttons);
        QFETCH(QMessageBox::StandardButton, expected);
        QCOMPARE(MessageBoxRouter::firstButton(buttons), expected);
    }

    void messageBoxFromAWorkerThreadIsShownOnTheUiThread()
    {
        MessageBoxCapture capture;
        capture.answerWith(QMessageBox::Ok);
        QThread* seenOn = nullptr;
        capture.onBox([&](const MessageBoxRouter::Request&) { seenOn = QThread::currentThread(); });
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QThread* worker = QThread::create(
            [&] { answer = MessageBoxRouter::show(nullptr, QStringLiteral("from worker"), QStringLiteral("c")); });
        worker->start();
        QTRY_VERIFY(worker->isFinished());
        delete worker;
        QCOMPARE(seenOn, QThread::currentThread());
        QCOMPARE(answer, QMessageBox::Ok);
        QCOMPARE(capture.boxes().size(), 1);
    }

    // ---- Pumping ----
    void pumpHandlesWaitingEvents()
    {
        int pumps = 0;
        const auto previous = UiPump::setObserver([&] { ++pumps; });
        bool ran = false;
        QTimer::singleShot(0, this, [&] { ran = true; });
        UiPump::pump();
        UiPump::setObserver(previous);
        QVERIFY(ran);
        QCOMPARE(pumps, 1);
    }

    // ---- Scaling ----
    void runTimeScaling_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<float>("factor");
        QTest::addColumn<int>("expected");
        QTest::newRow("button width 1.25") << 130 << 1.25f << 162;
        QTest::newRow("button height 1.25") << 32 << 1.25f << 40;
        QTest::newRow("row 1.25") << 37 << 1.25f << 46;
        QTest::newRow("task row 1.75") << 70 << 1.75f << 122;
        QTest::newRow("task row 1.5") << 70 << 1.5f << 105;
        QTest::newRow("window 1.25") << 540 << 1.25f << 675;
        QTest::newRow("odd dpi 110/96") << 600 << 110.0f / 96.0f << 687;
        QTest::newRow("identity") << 37 << 1.0f << 37;
    }
    void runTimeScaling()
    {
        QFETCH(int, value);
        QFETCH(float, factor);
        QFETCH(int, expected);
        QCOMPARE(Dpi::mul(value, factor), expected);
    }

    void outerHeightIncludesTheFrame()
    {
        QWidget window;
        window.resize(300, 300);
        (void)window.winId();
        const QMargins frame = WindowFrame::margins(&window);
        WindowFrame::setOuterHeight(&window, 250);
        QCOMPARE(window.height(), 250 - frame.top() - frame.bottom());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(WindowFrame::outerSize(&window).height(), 250);
        QCOMPARE(window.width(), 300);
    }
};

QTEST_MAIN(ToolkitTest)
#include "tst_toolkit.moc"
