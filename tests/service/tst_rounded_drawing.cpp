// The rounded drawing functions of the main window: colour arithmetic, the two outlines, the rounded
// panel and the colour button (colours, states, painting), and the per-widget event handlers they use.
#include "Controls.h"
#include "Form1.h"
#include "WidgetEvents.h"
#include "WidgetProbe.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cmath>

// Test data columns are stored by meta type, so the point lists in the outline and region tables
// need QList<QPoint> to be registered as one.
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {
QImage render(QWidget* widget)
{
    return WidgetProbe::render(widget, Qt::magenta);  // a colour nothing here paints
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Delivers one synthetic event synchronously, so the caller can read the widget's new state on the
// next line. Types with a subclass of their own are built as that subclass, because a handler may
// cast the event it receives.
void send(QWidget* w, QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter: {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &e);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The right button is used because QPushButton itself reacts to the left one only; the
        // colours seen afterwards therefore come from the added handlers. buttons() describes the
        // state after the event, hence no button for a release, while button() still names the one
        // that changed.
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        break;
    }
    case QEvent::FocusOut: {
        // This is the reason Qt gives when another window, such as a dialog, becomes active.
        QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(w, &e);
        break;
    }
    // Leave ends up here: it carries no data beyond its type, so a plain QEvent is enough.
    default: {
        QEvent e(type);
        QCoreApplication::sendEvent(w, &e);
        break;
    }
    }
}

// Reduces a colour to 8 bits per channel, alpha included. QColor's own comparison also looks at
// the colour spec and 16-bit channels, while a lost or kept alpha value still shows up here.
QRgb rgb(const QColor& c)
{
    return c.rgba();
}

// The corner arcs of an outline: for each corner square (top-left corner and side), points just inside
// the quarter circle lie in the figure and points just outside do not. A square one pixel off fails this.
void checkCornerArcs(const QPainterPath& path, const QList<QPoint>& squares, int side)
{
    // The side is the diameter of the arc: a square of side 45 gives a radius of 22.5.
    const qreal radius = side / 2.0;
    // Outward directions of the four corners (top-left, top-right, bottom-right, bottom-left), y down.
    const int quadrant[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // squares must hold four entries in the order of quadrant. A failed QVERIFY2 returns from this
    // helper only; the test is marked as failed, but the calling slot runs on.
    for (int corner = 0; corner < 4; ++corner) {
        // For the bottom-right square (654, 44) of the 700 x 90 card the centre is (676.5, 66.5).
        const QPointF centre(squares[corner].x() + radius, squares[corner].y() + radius);
        // The angles stay away from 0 and 90 degrees, where a shift along one axis would hardly
        // change the distance to the arc. At 65 degrees a shift of one pixel in x still counts for
        // about cos 65° = 0.42 pixels, more than the 0.3 margin on either side.
        for (double degrees : {25.0, 45.0, 65.0}) {
            const double a = degrees * M_PI / 180.0;
            const QPointF direction(quadrant[corner][0] * std::cos(a), quadrant[corner][1] * std::sin(a));
            const QPointF inside = centre + direction * (radius - 0.3);
            const QPointF outside = centre + direction * (radius + 0.3);
            QVERIFY2(path.contains(inside), qPrintable(QStringLiteral("corner %1 at %2°: (%3, %4) should be inside")
                                                           .arg(corner).arg(degrees).arg(inside.x()).arg(inside.y())));
            QVERIFY2(!path.contains(outside), qPrintable(QStringLiteral("corner %1 at %2°: (%3, %4) should be outside")
                                                             .arg(corner).arg(degrees).arg(outside.x()).arg(outside.y())));
        }
    }
}
} // namespace

// Has no members: the slots build their own forms and widgets, so they can be run singly or in
// another order. Qt Test calls a slot once for each row made by the function of the same name with
// _data appended.
class RoundedDrawingTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Colour arithmetic ----
    void buttonColors_data()
    {
        // QFETCH finds a column by this name and by its exact type, so a renamed column has to be
        // renamed in the test as well.
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("hover");
        QTest::addColumn<QColor>("pressed");
        QTest::addColumn<QColor>("text");
        // The two possible text colours: white on coloured buttons, dark grey on light ones.
        const QColor white(255, 255, 255), dark(45, 45, 45);
        QTest::newRow("blue") << QColor(30, 136, 229) << QColor(81, 187, 255) << QColor(0, 97, 190) << white;
        QTest::newRow("green") << QColor(46, 204, 113) << QColor(97, 255, 164) << QColor(7, 165, 74) << white;
        QTest::newRow("teal") << QColor(0, 196, 128) << QColor(51, 247, 179) << QColor(0, 157, 89) << white;
        // Red alone reaches 231, which is not enough: a colour counts as light when its three
        // channels are all above 230. The next rows check the border from both sides.
        QTest::newRow("red: green and blue below 231")
            << QColor(231, 76, 60) << QColor(255, 127, 111) << QColor(192, 37, 21) << white;
        // Colours that are not light are brightened by 51 (0.2 × 255) and darkened by 38.25 (0.15
        // × 255): 230 + 51 stops at 255, and 230 − 38.25 = 191.75 becomes 191.
        QTest::newRow("red channel 230 is not light")
            << QColor(230, 240, 250) << QColor(255, 255, 255) << QColor(191, 201, 211) << white;
        // A light colour cannot get much brighter, so its hover colour is darker than the base. It
        // equals a blend of 18 % towards (211, 211, 211), the case worked out in
        // colorFunctions_data.
        QTest::newRow("light grey-blue") << QColor(245, 247, 250) << QColor(238, 240, 242) << QColor(212, 213, 215) << dark;
        QTest::newRow("231 everywhere is light") << QColor(231, 231, 231) << QColor(227, 227, 227) << QColor(202, 202, 202) << dark;
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(247, 247, 247) << QColor(219, 219, 219) << dark;
        // Alpha plays no part in the light test, and the computed colours are opaque.
        QTest::newRow("translucent blue") << QColor(30, 136, 229, 100) << QColor(81, 187, 255) << QColor(0, 97, 190) << white;
        QTest::newRow("translucent white") << QColor(255, 255, 255, 10) << QColor(247, 247, 247) << QColor(219, 219, 219) << dark;
    }
    void buttonColors()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, hover);
        QFETCH(QColor, pressed);
        QFETCH(QColor, text);
        // The button comes back without a parent, so the test has to own it.
        std::unique_ptr<QPushButton> button(Form1::CreateColorButton(QStringLiteral("x"), base, 220, 50, 50));
        // The comparison includes alpha: at rest the translucent rows keep the alpha they were
        // created with, while their hover and pressed colours are opaque.
        QCOMPARE(rgb(Controls::backColor(button.get())), rgb(base));
        QCOMPARE(rgb(button->palette().color(QPalette::ButtonText)), rgb(text));
        send(button.get(), QEvent::Enter);
        QCOMPARE(rgb(Controls::backColor(button.get())), rgb(hover));
        send(button.get(), QEvent::MouseButtonPress);
        QCOMPARE(rgb(Controls::backColor(button.get())), rgb(pressed));
        // The text colour is fixed at creation.
        QCOMPARE(rgb(button->palette().color(QPalette::ButtonText)), rgb(text));
    }

    void colorFunctions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QColor>("input");
        QTest::addColumn<QColor>("other");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QColor>("expected");
        // An invalid colour as filler: darken and brighten take no second colour.
        const QColor none;
        // 136 − 38.25 = 97.75 truncates to 97; 30 − 38.25 stops at 0.
        QTest::newRow("darken truncates") << "darken" << QColor(30, 136, 229) << none << 0.15f << QColor(0, 97, 190);
        // Even a factor of 0 drops the alpha of 7: the expected colour is opaque, and rgb()
        // compares alpha too.
        QTest::newRow("darken by nothing") << "darken" << QColor(1, 2, 3, 7) << none << 0.0f << QColor(1, 2, 3);
        // 0.2 × 255 = 51 is added to each channel: 250 + 51 stops at 255, 100 becomes 151 and 0
        // becomes 51.
        QTest::newRow("brighten stops at 255") << "brighten" << QColor(250, 100, 0) << none << 0.2f << QColor(255, 151, 51);
        // 245 × 0.82 + 211 × 0.18 = 238.88 truncates to 238.
        QTest::newRow("blend truncates") << "blend" << QColor(245, 247, 250) << QColor(211, 211, 211) << 0.18f
                                         << QColor(238, 240, 242);
        // The factor is the weight of the second colour, so 0 gives the first one, made opaque,
        // and 1 gives the second.
        QTest::newRow("blend at 0 is the first") << "blend" << QColor(10, 20, 30, 0) << QColor(200, 200, 200) << 0.0f
                                                 << QColor(10, 20, 30);
        QTest::newRow("blend at 1 is the second") << "blend" << QColor(10, 20, 30) << QColor(200, 201, 202, 50) << 1.0f
                                                  << QColor(200, 201, 202);
    }
    void colorFunctions()
    {
        QFETCH(QString, function);
        QFETCH(QColor, input);
        QFETCH(QColor, other);
        QFETCH(float, factor);
        QFETCH(QColor, expected);
        QColor result;
        // A function name other than these two falls through to BlendColor, so a misspelt row
        // would test a blend instead of being reported.
        if (function == QLatin1String("darken"))
            result = Form1::DarkenColor(input, factor);
        else if (function == QLatin1String("brighten"))
            result = Form1::BrightenColor(input, factor);
        else
            result = Form1::BlendColor(input, other, factor);
        QCOMPARE(rgb(result), rgb(expected));
    }

    // ---- Outlines ----
    void paintedOutline_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QList<QPoint>>("squares");
        // The far squares start at size − 1 − side: 700 − 1 − 45 = 654 and 90 − 1 − 45 = 44. The
        // order is top-left, top-right, bottom-right, bottom-left, as checkCornerArcs expects.
        QTest::newRow("card 700 x 90, 45") << QSize(700, 90) << 45
                                           << QList<QPoint>{{0, 0}, {654, 0}, {654, 44}, {0, 44}};
        // Radius equal to the height: a pill whose bottom squares start at y = -1.
        QTest::newRow("pill 220 x 50, 50") << QSize(220, 50) << 50
                                           << QList<QPoint>{{0, 0}, {169, 0}, {169, -1}, {0, -1}};
        QTest::newRow("tile 160 x 80, 15") << QSize(160, 80) << 15
                                           << QList<QPoint>{{0, 0}, {144, 0}, {144, 64}, {0, 64}};
    }
    void paintedOutline()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        QFETCH(QList<QPoint>, squares);
        const QPainterPath path = Form1::PaintedOutline(size.width(), size.height(), radius);
        // What the drawing functions call the radius is the side of the corner square, so the arcs
        // have half that radius.
        checkCornerArcs(path, squares, radius);
        // It spans 0 to w − 1 and 0 to h − 1.
        const QRectF bounds = path.boundingRect();
        // This holds for the pill as well. Its bottom squares start at y = -1, but only their
        // lower halves are drawn, ending at -1 + 50 = 49, which is h − 1.
        QVERIFY(std::abs(bounds.left()) < 0.01 && std::abs(bounds.top()) < 0.01);
        QVERIFY(std::abs(bounds.right() - (size.width() - 1)) < 0.01);
        QVERIFY(std::abs(bounds.bottom() - (size.height() - 1)) < 0.01);
    }

    void regionOutline()
    {
        // Without the −1: a control of 275 x 62 with radius 62 gets squares at (0, 0) and (213, 0) only.
        const QPainterPath path = Form1::RegionOutline(275, 62, 62);
        // 275 − 62 = 213 and 62 − 62 = 0, so the bottom squares coincide with the top ones and
        // each end is a full half circle of radius 31.
        checkCornerArcs(path, {{0, 0}, {213, 0}, {213, 0}, {0, 0}}, 62);
        // toAlignedRect() rounds outwards, so an outline reaching past the control's edge would
        // add a pixel here.
        QCOMPARE(path.boundingRect().toAlignedRect(), QRect(0, 0, 275, 62));
    }

    void roundRegion_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QList<QPoint>>("inside");
        QTest::addColumn<QList<QPoint>>("outside");
        // The corner points lie close to the arc. (3, 3) has its pixel centre 27.5 from the arc's
        // centre (31, 31) in both directions, a distance of 38.9 against a radius of 31. The last
        // two outside points are the first column and row beyond the control.
        QTest::newRow("pill 275 x 62")
            << QSize(275, 62) << 62
            << QList<QPoint>{{137, 31}, {137, 0}, {137, 61}, {1, 31}, {273, 31}, {31, 1}, {243, 60}}
            << QList<QPoint>{{0, 0}, {3, 3}, {274, 0}, {271, 3}, {0, 61}, {3, 58}, {274, 61}, {271, 58}, {275, 31}, {137, 62}};
        QTest::newRow("card 700 x 90, 45")
            << QSize(700, 90) << 45
            << QList<QPoint>{{350, 45}, {0, 45}, {699, 45}, {350, 0}, {350, 89}, {10, 10}, {689, 79}}
            << QList<QPoint>{{0, 0}, {2, 2}, {699, 0}, {697, 2}, {0, 89}, {2, 87}, {699, 89}, {697, 87}};
    }
    void roundRegion()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        QFETCH(QList<QPoint>, inside);
        QFETCH(QList<QPoint>, outside);
        Form1 form;
        QWidget control;
        control.resize(size);
        const QRegion region = form.GetRoundRegion(&control, radius);
        // The rounding must not cost a row or column: the region still touches the four edges of
        // the control.
        QCOMPARE(region.boundingRect(), QRect(QPoint(0, 0), size));
        for (const QPoint& p : inside)
            QVERIFY2(region.contains(p), qPrintable(QStringLiteral("(%1, %2) inside").arg(p.x()).arg(p.y())));
        for (const QPoint& p : outside)
            QVERIFY2(!region.contains(p), qPrintable(QStringLiteral("(%1, %2) outside").arg(p.x()).arg(p.y())));
    }

    // ---- Rounded panel ----
    void roundedPanelPaintsOverItsParent()
    {
        Form1 form;
        QWidget parent;
        parent.resize(200, 100);
        parent.setAutoFillBackground(true);
        Controls::setBackColor(&parent, QColor(200, 0, 0));
        QWidget* panel = form.CreateRoundedPanel(120, 60, 40);
        QCOMPARE(panel->size(), QSize(120, 60));
        QCOMPARE(rgb(Controls::backColor(panel)), rgb(Qt::white));
        panel->move(10, 10);
        Controls::add(&parent, panel);

        QImage image = render(&parent);
        // Corners show the parent's colour, the middle the panel's.
        QCOMPARE(rgb(at(image, 10, 10)), rgb(QColor(200, 0, 0)));
        // The panel's last pixel: 10 + 120 − 1 = 129 and 10 + 60 − 1 = 69.
        QCOMPARE(rgb(at(image, 129, 69)), rgb(QColor(200, 0, 0)));
        QCOMPARE(rgb(at(image, 70, 40)), rgb(Qt::white));
        // One row below the panel's top edge, halfway along it: the fill reaches the edge between
        // the corners.
        QCOMPARE(rgb(at(image, 70, 11)), rgb(Qt::white));

        // A later background colour is painted at the next paint.
        Controls::setBackColor(panel, QColor(0, 0, 180));
        image = render(&parent);
        QCOMPARE(rgb(at(image, 70, 40)), rgb(QColor(0, 0, 180)));
        QCOMPARE(rgb(at(image, 10, 10)), rgb(QColor(200, 0, 0)));
    }

    void laterPaintHandlerDrawsOverTheRoundedFill()
    {
        Form1 form;
        QWidget parent;
        parent.resize(100, 50);
        QWidget* panel = form.CreateRoundedPanel(100, 50, 20);
        Controls::add(&parent, panel);
        // Registered after CreateRoundedPanel has set up the fill, so it runs later and draws on
        // top. The painter has to end with the handler, since a widget takes one active painter at
        // a time.
        WidgetEvents::of(panel)->on(QEvent::Paint, [panel](QEvent*) {
            QPainter p(panel);
            p.fillRect(40, 20, 10, 10, QColor(0, 150, 0));
        });
        const QImage image = render(&parent);
        QCOMPARE(rgb(at(image, 45, 25)), rgb(QColor(0, 150, 0)));
        // Outside the green square the rounded fill is still there, so the added handler did not
        // replace it.
        QCOMPARE(rgb(at(image, 60, 25)), rgb(Qt::white));
    }

    // ---- Colour button ----
    void buttonProperties()
    {
        // The sizes are taken as given, with no scaling by the function; the caller passes pixels.
        std::unique_ptr<QPushButton> button(
            Form1::CreateColorButton(QStringLiteral("一键发起QQ会话"), QColor(30, 136, 229), 275, 62, 62));
        QCOMPARE(button->text(), QStringLiteral("一键发起QQ会话"));
        QCOMPARE(button->size(), QSize(275, 62));
        QVERIFY(button->isFlat());
        QCOMPARE(button->font().family(), QFont(QStringLiteral("微软雅黑")).family());
        QCOMPARE(button->font().pointSize(), 12);
        QVERIFY(button->font().bold());
        QVERIFY(!button->parentWidget());
        QCOMPARE(button->pos(), QPoint(0, 0));
    }

    void buttonStates_data()
    {
        // Event types travel as plain ints, since a list of QEvent::Type would need a registration
        // of its own, and are cast back when sent.
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QString>("state");
        using E = QEvent;
        QTest::newRow("at rest") << QList<int>{} << "base";
        QTest::newRow("pointer enters") << QList<int>{E::Enter} << "hover";
        QTest::newRow("pointer leaves") << QList<int>{E::Enter, E::Leave} << "base";
        QTest::newRow("button down") << QList<int>{E::Enter, E::MouseButtonPress} << "pressed";
        QTest::newRow("after a click: hover until it leaves")
            << QList<int>{E::Enter, E::MouseButtonPress, E::MouseButtonRelease} << "hover";
        // Qt sends MouseButtonDblClick in place of the second press. If it were not handled, the
        // button would keep its hover colour while held down.
        QTest::newRow("second press of a double click")
            << QList<int>{E::Enter, E::MouseButtonPress, E::MouseButtonRelease, E::MouseButtonDblClick} << "pressed";
        // A dialog opened by the click can cover the button without a Leave event arriving, so
        // losing the focus has to end the hover colour.
        QTest::newRow("focus lost to a dialog after the click")
            << QList<int>{E::Enter, E::MouseButtonPress, E::MouseButtonRelease, E::FocusOut} << "base";
        // The colour follows the latest event and does not depend on an Enter having come before.
        QTest::newRow("release without enter") << QList<int>{E::MouseButtonRelease} << "hover";
    }
    void buttonStates()
    {
        QFETCH(QList<int>, events);
        QFETCH(QString, state);
        const QColor base(46, 204, 113);
        // Any state name other than base and hover means pressed. For this green, hover is (97,
        // 255, 164) and pressed is (7, 165, 74); colorFunctions checks the arithmetic itself.
        const QColor expected = state == QLatin1String("base")    ? base
                                : state == QLatin1String("hover") ? Form1::BrightenColor(base, 0.2f)
                                                                  : Form1::DarkenColor(base, 0.15f);
        QWidget parent;
        parent.resize(300, 100);
        QPushButton* button = Form1::CreateColorButton(QStringLiteral("复制官方微信号"), base, 220, 50, 50);
        Controls::add(&parent, button);
        for (int e : events)
            send(button, static_cast<QEvent::Type>(e));
        QCOMPARE(rgb(Controls::backColor(button)), rgb(expected));
        // What is painted is that colour, in a pill over the parent's background.
        const QImage image = render(button);
        // Near the top edge and above the line of text, so the pixel shows the fill and not a
        // letter.
        QCOMPARE(rgb(at(image, 110, 3)), rgb(expected));
        QCOMPARE(rgb(at(image, 0, 0)), rgb(Controls::backColor(&parent)));
        QCOMPARE(rgb(at(image, 219, 49)), rgb(Controls::backColor(&parent)));
    }

    void multiLineTextIsCentredLineByLine()
    {
        QWidget parent;
        parent.resize(400, 100);
        Controls::setBackColor(&parent, Qt::black);  // only the text is light
        QPushButton* button = Form1::CreateColorButton(QStringLiteral("WWWWWWWWWWWW\nWW"), QColor(231, 76, 60), 300, 80, 15);
        Controls::add(&parent, button);
        const QImage image = render(button);
        // White ink: rows and columns of the two lines.
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The fill (231, 76, 60) has a lightness of about 145, so the limit of 235 lets
                // through white text but neither the fill nor most of the blended letter edges.
                // The break records a row once.
                if (at(image, x, y).lightness() > 235) {
                    rows.append(y);
                    break;
                }
            }
        }
        QVERIFY(!rows.isEmpty());
        // Split into two bands at the first gap.
        int split = -1;
        // A row that does not follow directly on the previous one starts a new band. Two lines of
        // capital letters leave one gap, so split is the first row of the lower line; it stays at
        // -1 if the text came out as one band.
        for (int i = 1; i < rows.size(); ++i)
            if (rows[i] > rows[i - 1] + 1)
                split = rows[i];
        QVERIFY2(split > 0, "two lines");
        const auto columns = [&](int fromRow, int toRow) {
            // Starting values beyond both edges, so the first light pixel replaces both.
            int left = image.width(), right = -1;
            for (int y = fromRow; y <= toRow; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (at(image, x, y).lightness() > 235) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return std::make_pair(left, right);
        };
        // The range includes the empty rows between the lines, which add nothing to the columns.
        const auto [l1, r1] = columns(rows.first(), split - 1);
        const auto [l2, r2] = columns(split, rows.last());
        // Measured between pixel indexes: a width of 300 runs from 0 to 299, so the centre is
        // 149.5.
        const double centre = (button->width() - 1) / 2.0;
        QVERIFY2(std::abs((l1 + r1) / 2.0 - centre) <= 2, qPrintable(QStringLiteral("line 1 %1..%2").arg(l1).arg(r1)));
        QVERIFY2(std::abs((l2 + r2) / 2.0 - centre) <= 2, qPrintable(QStringLiteral("line 2 %1..%2").arg(l2).arg(r2)));
        // Two letters against twelve is about a sixth of the width, well under a third.
        QVERIFY(r2 - l2 < (r1 - l1) / 3);  // not wrapped: the long line stays one line
        const double middle = (button->height() - 1) / 2.0;
        // The tolerance is wider than for the columns, because capitals do not fill the height of
        // a text line evenly.
        QVERIFY2(std::abs((rows.first() + rows.last()) / 2.0 - middle) <= 3,
                 qPrintable(QStringLiteral("ink rows %1..%2").arg(rows.first()).arg(rows.last())));
    }

    // ---- Handlers per widget ----
    void paintHandlersRunAfterTheWidgetsOwnPainting()
    {
        struct Painted : QWidget {
            QStringList* log;
            explicit Painted(QStringList* l) : log(l) {}
            void paintEvent(QPaintEvent*) override
            {
                // The temporary painter ends with this statement, so the handlers that follow can
                // open their own on the same widget.
                QPainter(this).fillRect(rect(), Qt::red);
                log->append(QStringLiteral("own"));
            }
        };
        QStringList log;
        Painted widget(&log);
        widget.resize(20, 20);
        WidgetEvents::of(&widget)->on(QEvent::Paint, [&](QEvent*) {
            // Covers just the left half, so the pixels prove the order as well as the log does:
            // blue lies over the widget's own red, which remains on the right.
            QPainter(&widget).fillRect(0, 0, 10, 20, Qt::blue);
            log.append(QStringLiteral("first"));
        });
        WidgetEvents::of(&widget)->on(QEvent::Paint, [&](QEvent*) { log.append(QStringLiteral("second")); });
        int resizes = 0;
        WidgetEvents::of(&widget)->on(QEvent::Resize, [&](QEvent*) { ++resizes; });
        const QImage image = render(&widget);
        resizes = 0;  // rendering delivered the resize held back while hidden
        QCOMPARE(log, (QStringList{"own", "first", "second"}));
        QCOMPARE(rgb(at(image, 5, 5)), rgb(Qt::blue));
        QCOMPARE(rgb(at(image, 15, 5)), rgb(Qt::red));
        // Other events still reach the widget.
        QResizeEvent resize(QSize(30, 30), QSize(20, 20));
        // Sent by hand, so the widget keeps its size of 20 x 20; the test is whether the handler
        // sees the event.
        QCoreApplication::sendEvent(&widget, &resize);
        QCOMPARE(resizes, 1);
    }
};

QTEST_MAIN(RoundedDrawingTest)
#include "tst_rounded_drawing.moc"
