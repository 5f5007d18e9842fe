// The customer-service content of panel5 and its two QR popups, built at the DPI this process runs at
// (QT_FONT_DPI; CTest runs it at 96 and 120). Expected values are worked out by hand from the layout rules.
#include "Controls.h"
#include "Form1.h"
#include "SyncGeometry.h"
#include "WidgetProbe.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// The expected geometry for one DPI, in pixels. The cards, buttonX and y1 to y5 are in panel5's
// coordinates; the other positions are relative to the card or tile that holds the control. Two
// fields repeat others on purpose of the checks: y2 is the online card's y and y4 the scope
// card's.
struct Expected {
    int dpi;
    // The DPI divided by 96; buildForm copies it into Form1::dpiScale.
    float scale;
    int panelWidth;
    int y1, y2, y3, y4, y5;
    QRect onlineCard, scopeCard;
    // One gap right of the card, then a button width plus the same gap each time: 82 + 10 = 92 and
    // 92 + 220 + 10 = 322. At 120 DPI the gap is 12, so 102 + 12 = 114 and 114 + 275 + 12 = 401.
    QList<int> buttonX;
    QSize buttonSize;
    // Positions in scopeCard, again a width plus a gap apart: 12 + 160 + 12 = 184, or 15 + 200 +
    // 15 = 230 at 120 DPI.
    QList<int> tileX;
    QRect tile0;  // in scopeCard
    QRect paidSupport;
    QPoint warning, scopeHeading, tileTitle, tileDetail;
    int chevronHalf;
    // Half of the missing width, truncated towards zero: (600 − 700) / 2 = -50, and (600 − 875) /
    // 2 = -137.5 becomes -137.
    int narrowCardX;  // with panel5 600 wide
};

const Expected kTable[] = {
    {96, 1.0f, 864, 50, 90, 200, 270, 520,
     {82, 90, 700, 90}, {82, 270, 700, 240},
     {92, 322, 552}, {220, 50},
     {12, 184, 356}, {12, 60, 160, 80},
     {20, 160, 660, 60},
     {90, 55}, {12, 20}, {10, 15}, {10, 40},
     12, -50},
    // S(50) + S(40) + ... are truncated one by one: Y5 is 648, not S(520) = 650.
    {120, 1.25f, 1080, 62, 112, 249, 336, 648,
     {102, 112, 875, 112}, {102, 336, 875, 300},
     {114, 401, 688}, {275, 62},
     {15, 230, 445}, {15, 75, 200, 100},
     {25, 200, 825, 75},
     {90, 68}, {15, 25}, {12, 18}, {12, 50},
     15, -137},
};

using WidgetProbe::child;
using WidgetProbe::render;

// Finds a label by its exact text at any depth and returns the first match, so it suits only texts
// that occur once below parent. A missing label ends the whole program through qFatal, which is
// why the callers do not check for null.
QLabel* label(QWidget* parent, const QString& text)
{
    for (QLabel* l : parent->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    qFatal("no label %s", qPrintable(text));
}

// Sends a left press and release straight to w. The events skip Qt's search for the widget under
// the pointer, so a popup gets its click even when another one lies on top of it.
void click(QWidget* w, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Rows and columns of dark ink (the caption) on a white picture.
QRect inkBounds(const QImage& image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both corners are inclusive, so height() is the number of rows from the first to the last
    // ink. Without any ink the result is a null rectangle, which callers can test with isNull().
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
} // namespace

class ServicePanelTest : public QObject {
    Q_OBJECT
    const Expected* e = nullptr;

    // The window is built but not shown: what is tested here does not depend on the start-up sequence.
    std::unique_ptr<Form1> buildForm(int panelWidth = 0)
    {
        auto form = std::make_unique<Form1>();
        // dpiScale is static and shared by all forms. It is set after the constructor and before
        // InitializeControls, which computes the layout from it.
        Form1::dpiScale = e->scale;
        QWidget* panel5 = child(form.get(), "panel5");
        // The width has to be set before the content is built, because the layout is worked out
        // once and does not follow later changes of the panel. A panelWidth of 0 keeps the panel's
        // own width.
        if (panelWidth > 0)
            SyncGeometry::resize(panel5, QSize(panelWidth, panel5->height()));
        form->InitializeControls();
        // The popups come after the content; stackingAndProgressBar expects them in front of it.
        form->InitQRPopup();
        return form;
    }

private slots:
    void initTestCase()
    {
        // An unset or unreadable variable gives 0, which matches no row, so e stays null and the
        // run stops here. Qt reads the variable when the application starts, so one process can
        // test one DPI only.
        const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
        for (const Expected& row : kTable)
            if (row.dpi == dpi)
                e = &row;
        QVERIFY2(e, "run with QT_FONT_DPI set to 96 or 120");
    }

    void layout()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        QCOMPARE(panel5->width(), e->panelWidth);
        const int w = e->panelWidth;

        // The division drops a half pixel: a label 301 wide in a panel of 864 sits at 281. A
        // failed QCOMPARE leaves the lambda, not the slot.
        const auto centredAt = [w](QLabel* l, int y) {
            QCOMPARE(l->pos(), QPoint((w - l->sizeHint().width()) / 2, y));
            QCOMPARE(l->size(), l->sizeHint());  // auto-sized
        };
        centredAt(label(panel5, QStringLiteral("官方在线客服中心")), 0);
        centredAt(label(panel5, QStringLiteral("服务时间：每日 09:00–22:00 | 官方唯一客服渠道")), e->y1);
        centredAt(label(panel5, QStringLiteral("所有付费仅通过官方客服对接，谨防第三方冒充诈骗")), e->y5);

        QWidget* onlineCard = child(form.get(), "onlineCard");
        QCOMPARE(onlineCard->geometry(), e->onlineCard);
        QCOMPARE(onlineCard->y(), e->y2);
        QCOMPARE(Controls::backColor(onlineCard), QColor(245, 247, 250));
        // Fixed pixels inside the online card at every scale, but for the warning's y.
        auto* icon = onlineCard->findChild<ZoomPictureBox*>();
        QVERIFY(icon);
        QCOMPARE(icon->geometry(), QRect(20, 25, 50, 50));
        QVERIFY(!icon->image().isNull());
        QCOMPARE(label(onlineCard, QStringLiteral("客服当前在线，可立即咨询"))->pos(), QPoint(90, 25));
        QCOMPARE(label(onlineCard, QStringLiteral("拒绝私下转账，认准官方渠道"))->pos(), e->warning);

        const char* buttons[] = {"qqChatButton", "wechatButton", "remoteToolButton"};
        const QString texts[] = {QStringLiteral("一键发起QQ会话"), QStringLiteral("复制官方微信号"), QStringLiteral("安装远程软件")};
        // The three buttons share one row at y3 and one size. They are children of panel5, not of
        // the card above them.
        for (int i = 0; i < 3; ++i) {
            auto* b = child<QPushButton>(form.get(), buttons[i]);
            QCOMPARE(b->parentWidget(), panel5);
            QCOMPARE(b->text(), texts[i]);
            QCOMPARE(b->geometry(), QRect(QPoint(e->buttonX[i], e->y3), e->buttonSize));
        }
        QCOMPARE(Controls::backColor(child(form.get(), "qqChatButton")), QColor(30, 136, 229));
        QCOMPARE(Controls::backColor(child(form.get(), "wechatButton")), QColor(46, 204, 113));
        // Dark text is what a light button gets, so this checks indirectly that the third button
        // has a light colour.
        QCOMPARE(child(form.get(), "remoteToolButton")->palette().color(QPalette::ButtonText), QColor(45, 45, 45));

        QWidget* scopeCard = child(form.get(), "scopeCard");
        QCOMPARE(scopeCard->geometry(), e->scopeCard);
        QCOMPARE(scopeCard->y(), e->y4);
        QCOMPARE(label(scopeCard, QStringLiteral("可咨询业务范围"))->pos(), e->scopeHeading);
        const QString titles[] = {QStringLiteral("软件资源下载问题"), QStringLiteral("远程协助预约对接"),
                                  QStringLiteral("功能使用故障排查")};
        const QString details[] = {QStringLiteral("资源获取、下载错误排查"), QStringLiteral("远程协助预约对接"),
                                   QStringLiteral("功能使用故障排查")};
        for (int i = 0; i < 3; ++i) {
            QLabel* title = nullptr;
            // The second and third title have the same text as the detail line below them, so
            // label() could return either. Bold type tells the title apart.
            for (QLabel* l : scopeCard->findChildren<QLabel*>())
                if (l->text() == titles[i] && l->font().bold())
                    title = l;
            QVERIFY2(title, qPrintable(titles[i]));
            QWidget* tile = title->parentWidget();
            QCOMPARE(tile->parentWidget(), scopeCard);
            QCOMPARE(tile->geometry(), QRect(QPoint(e->tileX[i], e->tile0.y()), e->tile0.size()));
            QCOMPARE(Controls::backColor(tile), QColor(Qt::white));
            QCOMPARE(title->pos(), e->tileTitle);
            QLabel* detail = nullptr;
            // A tile holds a title and a detail label, so the label that is not the title is the
            // detail.
            for (QLabel* l : tile->findChildren<QLabel*>())
                if (l != title)
                    detail = l;
            QVERIFY(detail);
            QCOMPARE(detail->text(), details[i]);
            QCOMPARE(detail->pos(), e->tileDetail);
        }
        auto* paid = child<QPushButton>(form.get(), "paidSupportButton");
        QCOMPARE(paid->parentWidget(), scopeCard);
        // Relative to the scope card. At 96 DPI the button ends at 160 + 60 = 220, 20 pixels above
        // the card's lower edge at 240.
        QCOMPARE(paid->geometry(), e->paidSupport);
        // The line break is part of the text; the button draws its two lines as separate centred
        // lines.
        QCOMPARE(paid->text(), QStringLiteral("需要专业远程调试、安装调试可直接咨询客服下单\n统一收费标准"));
        QCOMPARE(Controls::backColor(paid), QColor(231, 76, 60));
    }

    void fontsAndColours_data()
    {
        // The text is also the key by which the label is found, so each row needs one that occurs
        // once in panel5. That is why a tile title is missing from the rows: two of them are
        // repeated by their details.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("color");
        const QColor black(Qt::black), grey100(100, 100, 100), grey120(120, 120, 120);
        QTest::newRow("heading") << QStringLiteral("官方在线客服中心") << 24 << true << black;
        QTest::newRow("hours") << QStringLiteral("服务时间：每日 09:00–22:00 | 官方唯一客服渠道") << 11 << false << grey100;
        QTest::newRow("online") << QStringLiteral("客服当前在线，可立即咨询") << 14 << true << black;
        QTest::newRow("warning") << QStringLiteral("拒绝私下转账，认准官方渠道") << 10 << false << grey120;
        QTest::newRow("scope") << QStringLiteral("可咨询业务范围") << 14 << true << black;
        QTest::newRow("tile detail") << QStringLiteral("资源获取、下载错误排查") << 8 << false << grey120;
        QTest::newRow("footer") << QStringLiteral("所有付费仅通过官方客服对接，谨防第三方冒充诈骗") << 10 << false << grey100;
    }
    void fontsAndColours()
    {
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QColor, color);
        const auto form = buildForm();
        QLabel* l = label(child(form.get(), "panel5"), text);
        QCOMPARE(l->font().family(), QFont(QStringLiteral("微软雅黑")).family());
        // Qt already converts points to pixels by the DPI. Multiplying by dpiScale as well would
        // enlarge the text twice.
        QCOMPARE(l->font().pointSize(), points);  // points, never scaled
        QCOMPARE(l->font().bold(), bold);
        QCOMPARE(l->palette().color(QPalette::WindowText), color);
        // Without a fill of its own the label lets the colour of the card or tile behind it show
        // through.
        QVERIFY(!l->autoFillBackground());
    }

    void stackingAndProgressBar()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        auto* bar = child<QProgressBar>(form.get(), "remoteProgressBar");
        QWidget* button = child(form.get(), "remoteToolButton");
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        // The hidden bar occupies exactly the place of the button, so showing it covers the button
        // without moving anything.
        QCOMPARE(bar->geometry(), button->geometry());
        // With the height as the radius both ends are half circles. The next check makes sure that
        // the mask is not just the full rectangle.
        QCOMPARE(bar->mask(), form->GetRoundRegion(bar, bar->height()));
        QVERIFY(!bar->mask().contains(QPoint(0, 0)));

        // Front to back: the popups, then the content in the order it was added; the bar lies above the button.
        const QList<QWidget*> controls = Controls::list(panel5);
        // Two popups, three labels or cards above the buttons, three buttons with the bar, the
        // scope card and the footer. Indexes 3 and 10 are not compared below.
        QCOMPARE(controls.size(), 11);
        QCOMPARE(controls[0], child(form.get(), "qqQrPopup"));
        QCOMPARE(controls[1], child(form.get(), "wechatQrPopup"));
        QCOMPARE(controls[2], label(panel5, QStringLiteral("官方在线客服中心")));
        QCOMPARE(controls[4], child(form.get(), "onlineCard"));
        QCOMPARE(controls[5], child(form.get(), "qqChatButton"));
        QCOMPARE(controls[6], child(form.get(), "wechatButton"));
        QCOMPARE(controls[7], static_cast<QWidget*>(bar));
        QCOMPARE(controls[8], button);
        QCOMPARE(controls[9], child(form.get(), "scopeCard"));

        // A size change gives the bar a fresh pill of its new height.
        SyncGeometry::resize(bar, QSize(300, 20));
        // The bar is hidden, and for a hidden widget Qt holds back the event of a plain resize()
        // until it is shown. Here the mask must have followed as soon as SyncGeometry::resize
        // returns, or the bar would first appear with a pill of the old size.
        QCOMPARE(bar->mask(), form->GetRoundRegion(bar, 20));
        QCOMPARE(bar->mask().boundingRect(), QRect(0, 0, 300, 20));
    }

    void progressBarIsOnePill_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("empty") << 0;
        QTest::newRow("40 %") << 40;
        QTest::newRow("full") << 100;
    }
    void progressBarIsOnePill()
    {
        QFETCH(int, value);
        const auto form = buildForm();
        auto* bar = child<QProgressBar>(form.get(), "remoteProgressBar");
        bar->show();
        bar->setValue(value);
        // Magenta stays where the bar paints nothing: outside its pill.
        const QImage image = render(bar, Qt::magenta);
        const QRegion pill = bar->mask();
        // The filled part in the highlight colour, the rest in the colour of the button the bar covers (the
        // pill's track): no other colour inside the pill, no frame, nothing outside it.
        const QColor fill = bar->palette().color(QPalette::Highlight);
        const QColor track(245, 247, 250);
        const int filledTo = bar->width() * value / 100;
        int wrong = 0;
        QString first;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor got = image.pixelColor(x, y);
                QColor expected = Qt::magenta;
                if (pill.contains(QPoint(x, y))) {
                    if (std::abs(x - filledTo) <= 1 && (got == fill || got == track))
                        continue;  // where the filled part ends
                    expected = x < filledTo ? fill : track;
                }
                if (got != expected && wrong++ == 0)
                    first = QStringLiteral("(%1, %2) is %3, not %4").arg(x).arg(y).arg(got.name(), expected.name());
            }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels wrong; %2").arg(wrong).arg(first)));
    }

    void narrowPanelGivesNegativeX()
    {
        const auto form = buildForm(600);
        // A card wider than the panel is centred all the same and sticks out on both sides; its x
        // is not held at 0.
        QCOMPARE(child(form.get(), "onlineCard")->x(), e->narrowCardX);
        QCOMPARE(child(form.get(), "scopeCard")->x(), e->narrowCardX);
        // The gap follows the card, not the panel: the first button sits one gap right of the card.
        QCOMPARE(child(form.get(), "qqChatButton")->x(), e->narrowCardX + (e->buttonX[0] - e->onlineCard.x()));
        // A label wider than the panel: negative x, not wrapped.
        QLabel* footer = label(child(form.get(), "panel5"), QStringLiteral("所有付费仅通过官方客服对接，谨防第三方冒充诈骗"));
        // The first form stays alive, since footer still points into it and its width is the
        // reference for the narrow one.
        const auto narrow = buildForm(100);
        QLabel* narrowFooter = label(child(narrow.get(), "panel5"), footer->text());
        QCOMPARE(narrowFooter->width(), footer->width());
        QCOMPARE(narrowFooter->x(), (100 - footer->width()) / 2);
        QVERIFY(narrowFooter->x() < 0);
    }

    void resizingAfterTheBuildMovesNothing()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        QList<QRect> before;
        // The list is taken once and used again after the resize, so the indexes refer to the same
        // controls before and after.
        const QList<QWidget*> controls = Controls::list(panel5);
        for (QWidget* c : controls)
            before.append(c->geometry());
        SyncGeometry::resize(panel5, panel5->size() + QSize(200, 100));
        // Starts at 2 because the first two entries are the popups, which do change.
        for (int i = 2; i < controls.size(); ++i)
            QCOMPARE(controls[i]->geometry(), before[i]);
        // Only the popups follow the panel.
        QCOMPARE(controls[0]->geometry(), panel5->rect());
        QCOMPARE(controls[1]->geometry(), panel5->rect());
    }

    void chevron()
    {
        const auto form = buildForm();
        QWidget* card = child(form.get(), "onlineCard");
        const QImage image = render(card);
        // The tip lies k to the right of x and the two ends lie k above and below the middle. At
        // 96 DPI, with a card of 700 x 90, that is x = 650, middle = 45 and k = 12: the tip is at
        // (662, 45), the ends at (650, 33) and (650, 57). The distance of 50 from the right edge
        // is the same at both scales.
        const int x = card->width() - 50, middle = card->height() / 2, k = e->chevronHalf;
        const QColor cardColor(245, 247, 250);
        // The card colour has a lightness of about 247, so 220 separates the line from the card
        // and ignores faintly blended edge pixels. The points tested lie one pixel inside the ends
        // for the same reason.
        const auto isLine = [&](int px, int py) { return image.pixelColor(px, py).lightness() < 220; };
        QVERIFY(isLine(x + k - 1, middle));               // the tip
        QVERIFY(isLine(x + 1, middle - k + 1));           // upper end
        QVERIFY(isLine(x + 1, middle + k - 1));           // lower end
        QCOMPARE(image.pixelColor(x + k + 4, middle), cardColor);  // nothing right of the tip
        QCOMPARE(image.pixelColor(x - 3, middle), cardColor);      // nor left of the ends
        QCOMPARE(image.pixelColor(x, middle + k + 4), cardColor);
    }

    void paidSupportOpensAFreshModalDialogEachTime()
    {
        const auto form = buildForm();
        auto* button = child<QPushButton>(form.get(), "paidSupportButton");
        // Two rounds, since a dialog kept or left broken by the first click would only show up at
        // the second.
        for (int i = 0; i < 2; ++i) {
            // A QPointer becomes null when its object is deleted, so it can be checked after the
            // dialog is gone.
            QPointer<QWidget> dialog;
            QString kind;
            bool ownerless = false, appModal = false;
            // Has to be queued before the click, which does not return while the dialog is open.
            // The timer then fires inside the dialog's own event loop. The captured locals stay
            // valid because click() is still on the stack.
            QTimer::singleShot(0, [&] {
                dialog = QApplication::activeModalWidget();
                // With no dialog open, kind stays empty and the comparison after the click reports
                // it.
                if (!dialog)
                    return;
                kind = QString::fromLatin1(dialog->metaObject()->className());
                ownerless = !dialog->parentWidget();
                appModal = dialog->windowModality() == Qt::ApplicationModal;
                // Closing the dialog ends its modal loop and lets click() return; without this the
                // test would hang.
                if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                    d->reject();
            });
            button->click();  // returns when the dialog is closed
            QCOMPARE(kind, QStringLiteral("Form2"));
            QVERIFY(ownerless);
            QVERIFY(appModal);  // the main window takes no input meanwhile
            QVERIFY2(dialog.isNull(), "deleted when its modal loop returned");
        }
    }

    // ---- QR popups ----
    void popupsFillThePanelHidden()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        const struct { const char* name; const char* picture; } popups[] = {
            {"wechatQrPopup", "客服2微信.jpg"}, {"qqQrPopup", "客服1QQ.jpg"}};
        for (const auto& p : popups) {
            auto* popup = child<ZoomPictureBox>(form.get(), p.name);
            QCOMPARE(popup->parentWidget(), panel5);
            QVERIFY(popup->isHidden());
            QCOMPARE(popup->geometry(), panel5->rect());
            // QImage compares by content, so the popup must hold the same pixels as the embedded
            // picture.
            QCOMPARE(popup->image(), Form1::LoadEmbeddedImage(QString::fromUtf8(p.picture)));
        }
        // The popups are still hidden here and must follow the panel all the same, as they would
        // otherwise open at an old size.
        SyncGeometry::resize(panel5, QSize(300, 200));
        QCOMPARE(child(form.get(), "qqQrPopup")->geometry(), QRect(0, 0, 300, 200));
    }

    void popupShowsThePanelBackgroundAroundThePicture()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        QWidget* card = child(form.get(), "onlineCard");
        QWidget* button = child(form.get(), "qqChatButton");
        // At half height the rounded corners play no part, and 8 pixels from the edge is still
        // left of the icon, which starts at 20. The point therefore shows the plain card colour.
        const QPoint onCard = card->geometry().topLeft() + QPoint(8, card->height() / 2);  // left of the icon
        const QPoint onButton = button->geometry().center();
        QImage image = render(panel5);
        QCOMPARE(image.pixelColor(onCard), QColor(245, 247, 250));
        // The form is not on screen, so this only clears the hidden flag; that is enough for the
        // popup to be drawn when the panel is rendered.
        child(form.get(), "qqQrPopup")->setVisible(true);
        image = render(panel5);
        // The picture is narrower than the panel: left of it lies the panel's white, not the card or button.
        QCOMPARE(image.pixelColor(onCard), Controls::backColor(panel5));
        // Near the button's left end rather than at its centre, where the picture could cover it.
        QCOMPARE(image.pixelColor(onButton.x() - button->width() / 2 + 5, onButton.y()), Controls::backColor(panel5));
    }

    void clickOnEitherPopupHidesBoth_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("qq, middle") << "qqQrPopup" << QPoint(200, 200);
        // The corner is outside both picture and caption, so the whole area of the popup must
        // react.
        QTest::newRow("qq, corner") << "qqQrPopup" << QPoint(1, 1);
        QTest::newRow("wechat, on the caption") << "wechatQrPopup" << QPoint(400, 470);
    }
    void clickOnEitherPopupHidesBoth()
    {
        QFETCH(QString, clicked);
        QFETCH(QPoint, at);
        const auto form = buildForm();
        auto* wechat = child(form.get(), "wechatQrPopup");
        auto* qq = child(form.get(), "qqQrPopup");
        // Both are made visible first, so the checks at the end show that one click hid the other
        // popup as well.
        wechat->setVisible(true);
        qq->setVisible(true);
        click(clicked == QLatin1String("qqQrPopup") ? qq : wechat, at);
        // isVisible() would be false in any case, because the form itself is not shown. isHidden()
        // reads the widget's own flag.
        QVERIFY(wechat->isHidden());
        QVERIFY(qq->isHidden());
    }

    void captionPlacement_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1") << 1.0f;
        QTest::newRow("1.5") << 1.5f;
    }
    void captionPlacement()
    {
        QFETCH(float, scale);
        const auto form = buildForm();
        // Changed after the build, so the layout keeps the scale of the running DPI and the
        // caption alone uses the new one.
        Form1::dpiScale = scale;  // the caption reads it at every paint
        QWidget* panel5 = child(form.get(), "panel5");
        const int h = panel5->height(), w = panel5->width();
        QRect ink[2];
        const char* names[] = {"qqQrPopup", "wechatQrPopup"};
        for (int i = 0; i < 2; ++i) {
            auto* popup = child<ZoomPictureBox>(form.get(), names[i]);
            QImage blank(10, 10, QImage::Format_RGB32);
            blank.fill(Qt::white);
            // The real picture may contain dark pixels, which inkBounds would take for text. A
            // white one stays white when it is enlarged.
            popup->setImage(blank);  // only the caption is dark
            ink[i] = inkBounds(render(popup));
            QVERIFY(!ink[i].isNull());
            // Centred as a block.
            QVERIFY2(std::abs(ink[i].center().x() - w / 2) <= 3,
                     qPrintable(QStringLiteral("ink %1..%2 in %3").arg(ink[i].left()).arg(ink[i].right()).arg(w)));
        }
        // The QQ caption's top 100 × scale above the bottom, the WeChat caption's 50 × scale: the ink starts
        // a few pixels below the text's top, the same few for both.
        const int qqTop = h - static_cast<int>(100 * scale), wechatTop = h - static_cast<int>(50 * scale);
        QVERIFY2(ink[0].top() >= qqTop && ink[0].top() < qqTop + 8, qPrintable(QString::number(ink[0].top())));
        QCOMPARE(ink[1].top() - ink[0].top(), wechatTop - qqTop);
        // Two lines.
        QVERIFY(ink[0].height() > QFontMetrics(QFont(QStringLiteral("微软雅黑"), 10)).height());
        // The scale is static and would outlast this form. buildForm also sets it again for the
        // next one.
        Form1::dpiScale = e->scale;
    }

    void captionMovesUpForALowPanel()
    {
        const auto form = buildForm();
        QWidget* panel5 = child(form.get(), "panel5");
        // Five pixels lower than the QQ caption's offset: the caption's top lies 5 pixels above the top edge.
        SyncGeometry::resize(panel5, QSize(panel5->width(), static_cast<int>(100 * e->scale) - 5));
        auto* popup = child<ZoomPictureBox>(form.get(), "qqQrPopup");
        QImage blank(10, 10, QImage::Format_RGB32);
        blank.fill(Qt::white);
        popup->setImage(blank);
        const QRect ink = inkBounds(render(popup));
        // The first line is cut off at the top edge.
        QVERIFY(!ink.isNull());
        // Ink in row 0 shows that the caption was cut and not pushed down: a caption starting at
        // the edge would have its first ink a few pixels lower, as in captionPlacement.
        QCOMPARE(ink.top(), 0);
    }
};

QTEST_MAIN(ServicePanelTest)
#include "tst_service_panel.moc"
