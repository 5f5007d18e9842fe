// The main window's geometry before and after Load, at the DPI this process runs at (QT_FONT_DPI; CTest
// runs it at 96, 120 and 144, and at 144 on an X server with and without a window manager, where outer
// sizes include a real frame). Expected values are worked out by hand from the designer layout.
#include "AutoScrollPanel.h"
#include "Controls.h"
#include "DesktopProbe.h"
#include "Form1.h"
#include "MessageBoxCapture.h"
#include "WidgetEvents.h"
#include "ZoomPictureBox.h"

#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>
#include <QTest>
#include <QWindow>

namespace {
// One row of expected numbers for one DPI, in pixels at that DPI. A Designer value is read from a
// form that has been built but not shown, a Loaded value after it has been shown and Load has run.
// Positions count from the control's parent, as QWidget::geometry() gives them.
struct Expected {
    int dpi;
    float scale;
    int outerHeight;     // after Load
    int clientWidth;
    QSize minimumOuter;
    QRect panel2Designer, panel2Loaded;  // in the window
    QRect panel3Designer, panel3Loaded;  // in panel2
    QRect flowDesigner, flowLoaded;      // in panel2
    QRect comboBox3Designer, comboBox3Loaded;
    QPoint comboBox4Loaded;
    QPoint label11Loaded;
    // Load changes panel2's height but not its width, so a control tied to the right edge stays
    // put here. It does move when the user widens the window, as userResizeFollowsTheAnchors
    // checks.
    QRect label10;                       // never moves
    QRect panel1Loaded, panel5Loaded;
};

// The rows are the 96 DPI numbers times the scale with the fraction dropped: at 1.25 a width of
// 714 gives 892.5 and is listed as 892, and a y of 35 gives 43.75 and is listed as 43. Load makes
// panel2, panel3 and the flow panel taller by 60, 75 or 90 pixels (60 times the scale) and moves
// comboBox3 down by the same amount.
const Expected kTable[] = {
    {96, 1.0f, 600, 984, {900, 500},
     {108, 12, 864, 481}, {108, 12, 864, 541},
     {150, 35, 714, 410}, {150, 35, 714, 470},
     {0, 35, 147, 446}, {0, 35, 147, 506},
     {568, 450, 50, 28}, {568, 510, 50, 28},
     {690, 510}, {530, 506},
     {816, 10, 37, 20},
     {108, 520, 864, 541}, {108, 1032, 864, 541}},
    {120, 1.25f, 750, 1230, {1125, 625},
     {135, 15, 1080, 601}, {135, 15, 1080, 676},
     {187, 43, 892, 512}, {187, 43, 892, 587},
     {0, 43, 183, 557}, {0, 43, 183, 632},
     {710, 562, 62, 35}, {710, 637, 62, 35},
     {862, 637}, {662, 632},
     {1020, 12, 46, 25},
     {135, 650, 1080, 676}, {135, 1290, 1080, 676}},
    {144, 1.5f, 900, 1476, {1350, 750},
     {162, 18, 1296, 721}, {162, 18, 1296, 811},
     {225, 52, 1071, 615}, {225, 52, 1071, 705},
     {0, 52, 220, 669}, {0, 52, 220, 759},
     {852, 675, 75, 42}, {852, 765, 75, 42},
     {1035, 765}, {795, 759},
     {1224, 15, 55, 30},
     {162, 780, 1296, 811}, {162, 1548, 1296, 811}},
};

// Looks through all descendants, so controls nested in panel2 are found from the form too. A
// missing name, or a control of another type than T, ends the whole run through qFatal, so callers
// use the result without a null check.
template <typename T = QWidget>
T* child(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control named %s", name);
    return w;
}
} // namespace

class Form1LayoutTest : public QObject {
    Q_OBJECT
    const Expected* e = nullptr;
    MessageBoxCapture boxes;  // the failed catalogue fetch's error box

private slots:
    void initTestCase()
    {
        // The DPI the process was given: QT_FONT_DPI offscreen, Xft.dpi on an X server of its own.
        const int dpi = qEnvironmentVariableIsSet("QT_FONT_DPI") ? qEnvironmentVariableIntValue("QT_FONT_DPI")
                                                                 : qEnvironmentVariableIntValue("XFT_DPI");
        for (const Expected& row : kTable)
            if (row.dpi == dpi)
                e = &row;
        QVERIFY2(e, "run with QT_FONT_DPI or XFT_DPI set to 96, 120 or 144");
        QWidget probe;
        QCOMPARE(probe.logicalDpiX(), dpi);  // Qt's own scaling is off: the widget sees the system DPI
    }

    void designerLayoutBeforeLoad()
    {
        // The form is never shown here, so the numbers are those its constructor leaves.
        Form1 form;
        QCOMPARE(child(form, "panel2")->geometry(), e->panel2Designer);
        QCOMPARE(child(form, "panel3")->geometry(), e->panel3Designer);
        QCOMPARE(child(form, "flowLayoutPanel1")->geometry(), e->flowDesigner);
        QCOMPARE(child(form, "comboBox3")->geometry(), e->comboBox3Designer);
        QCOMPARE(child(form, "label10")->geometry(), e->label10);

        auto* comboBox3 = child<QComboBox>(form, "comboBox3");
        QCOMPARE(comboBox3->count(), 5);
        QCOMPARE(comboBox3->itemText(0), QStringLiteral("10"));
        QCOMPARE(comboBox3->itemText(4), QStringLiteral("100"));
        // No entry is chosen yet; stateAfterLoad finds "10" selected once the form has been shown.
        QCOMPARE(comboBox3->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(form, "comboBox4")->count(), 0);
        QVERIFY(Controls::list(child(form, "panel1")).isEmpty());
        QVERIFY(Controls::list(child(form, "panel5")).isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("Zuva资源库"));
    }

    void layoutAfterLoad()
    {
        Form1 form;
        // Sizes the window takes while it is on the screen: it is sized before it is first mapped, so that it
        // shows no jump.
        QList<QSize> shownSizes;
        WidgetEvents::of(&form)->on(QEvent::Resize, [&](QEvent* e) {
            if (form.windowHandle() && form.windowHandle()->isExposed())
                shownSizes.append(static_cast<QResizeEvent*>(e)->size());
        });
        form.show();
        QVERIFY(DesktopProbe::waitForFrame(&form));

        QCOMPARE(Form1::dpiScale, e->scale);
        QTRY_COMPARE(DesktopProbe::outerGeometry(&form).height(), e->outerHeight);
        QCOMPARE(form.width(), e->clientWidth);
        for (const QSize& shown : shownSizes)
            QCOMPARE(shown, form.size());

        QCOMPARE(child(form, "panel2")->geometry(), e->panel2Loaded);
        QCOMPARE(child(form, "panel3")->geometry(), e->panel3Loaded);
        QCOMPARE(child(form, "flowLayoutPanel1")->geometry(), e->flowLoaded);
        QCOMPARE(child(form, "comboBox3")->geometry(), e->comboBox3Loaded);
        QCOMPARE(child(form, "comboBox4")->pos(), e->comboBox4Loaded);
        QCOMPARE(child(form, "label11")->pos(), e->label11Loaded);
        QCOMPARE(child(form, "label10")->geometry(), e->label10);
        // The page bar labels moved down with the drop-downs.
        QCOMPARE(child(form, "label7")->y(), e->label11Loaded.y());
        QCOMPARE(child(form, "label12")->y(), e->label11Loaded.y());
        // All three big panels end with the same size, so a panel moved to panel2's place covers it.
        QCOMPARE(child(form, "panel1")->geometry(), e->panel1Loaded);
        QCOMPARE(child(form, "panel5")->geometry(), e->panel5Loaded);
    }

    void stateAfterLoad()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(child(form, "panel2")->isVisible());
        QVERIFY(!child(form, "panel1")->isVisible());
        QVERIFY(!child(form, "panel5")->isVisible());
        auto* comboBox3 = child<QComboBox>(form, "comboBox3");
        QCOMPARE(comboBox3->currentText(), QStringLiteral("10"));
        QCOMPARE(child<QComboBox>(form, "comboBox4")->count(), 0);
        // The catalogue fetch fails in this test, so there is nothing to fill these lists with.
        QVERIFY(Controls::list(child(form, "flowLayoutPanel1")).isEmpty());
        QVERIFY(Controls::list(child(form, "panel3")).isEmpty());
        // Navigation icons from the embedded pictures.
        QCOMPARE(child<ZoomPictureBox>(form, "pictureBox1")->image().size(), QSize(132, 136));
        // The bitmaps keep their own pixel size at each tested DPI; fitting them into the box is
        // left to the painting.
        QCOMPARE(child<ZoomPictureBox>(form, "pictureBox2")->image().size(), QSize(132, 132));
        QCOMPARE(child<ZoomPictureBox>(form, "pictureBox4")->image().size(), QSize(132, 134));
    }

    void minimumOuterSize()
    {
        Form1 form;
        form.show();
        QVERIFY(DesktopProbe::waitForFrame(&form));
        form.resize(10, 10);
        QTRY_COMPARE(DesktopProbe::outerGeometry(&form).size(), e->minimumOuter);
    }

    void userResizeFollowsTheAnchors()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* panel2 = child(form, "panel2");
        // The positions after Load are the baseline, so the checks below are plain differences and
        // need no numbers from the table.
        const QRect panel2Before = panel2->geometry();
        const QRect panel3Before = child(form, "panel3")->geometry();
        const QRect flowBefore = child(form, "flowLayoutPanel1")->geometry();
        const QPoint combo4Before = child(form, "comboBox4")->pos();
        const QPoint label9Before = child(form, "label9")->pos();
        const QPoint label8Before = child(form, "label8")->pos();
        const QPoint label10Before = child(form, "label10")->pos();
        const QPoint picture4Before = child(form, "pictureBox4")->pos();

        form.resize(form.width() + 100, form.height() + 50);

        QCOMPARE(panel2->geometry(), panel2Before.adjusted(0, 0, 100, 50));
        // panel1 and panel5 are hidden at this point and must still follow, or they would no
        // longer cover panel2's place when moved there.
        QCOMPARE(child(form, "panel1")->size(), panel2->size());
        QCOMPARE(child(form, "panel5")->size(), panel2->size());
        QCOMPARE(child(form, "panel3")->geometry(), panel3Before.adjusted(0, 0, 100, 50));
        QCOMPARE(child(form, "flowLayoutPanel1")->geometry(), flowBefore.adjusted(0, 0, 0, 50));
        QCOMPARE(child(form, "comboBox4")->pos(), combo4Before + QPoint(100, 50));
        QCOMPARE(child(form, "label9")->pos(), label9Before + QPoint(100, 0));
        QCOMPARE(child(form, "label10")->pos(), label10Before + QPoint(100, 0));
        QCOMPARE(child(form, "label8")->pos(), label8Before);
        QCOMPARE(child(form, "pictureBox4")->pos(), picture4Before);
    }
};

QTEST_MAIN(Form1LayoutTest)
#include "tst_form1_layout.moc"
