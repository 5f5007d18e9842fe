// The paid remote-support dialog: its layout at the system DPI (one process per DPI; at 144 DPI also on an
// X server of its own, with a window manager's frame and without), texts, pictures, the contact button's
// clipboard copy and the WeChat QR popup with its caption and rounded corners.
#include "Controls.h"
#include "DesktopProbe.h"
#include "Dpi.h"
#include "Form1.h"
#include "Form2.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
template <typename T> T* child(const QWidget& form, const char* name)
{
    return form.findChild<T*>(QLatin1String(name));
}

bool sameImage(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class Form2Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFont::insertSubstitution(QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"));
        QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
        Form1::dpiScale = static_cast<float>(Dpi::systemScale());
    }

    void dialogProperties()
    {
        Form2 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("收费服务说明"));
        QVERIFY(!form.windowIcon().isNull());
        const QSize client = Dpi::scale(QSize(484, 561));
        QCOMPARE(form.size(), client);
        QCOMPARE(form.minimumSize(), client);
        QCOMPARE(form.maximumSize(), client);
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(Controls::backColor(&form), QColor(Qt::white));
    }

    void onlyTheCloseBoxClosesIt()
    {
        // No cancel button: Esc leaves the dialog open; closing the frame ends it.
        Form2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");  // empty: the application's default font
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("color");
        QTest::newRow("label1") << "label1" << QString::fromUtf8("专业远程调试服务") << "Microsoft YaHei UI" << 16 << true
                                << QColor(30, 30, 30);
        QTest::newRow("label2") << "label2"
                                << QString::fromUtf8("提供软件安装\u3001远程调试\u3001故障排查等一对一技术支持")
                                << "Microsoft YaHei UI" << 10 << false << QColor(100, 100, 100);
        QTest::newRow("label3") << "label3" << QString::fromUtf8("根据服务内容不同\uFF1A\u00A520--\u00A5100 / 次")
                                << "Microsoft YaHei UI" << 12 << true << QColor(220, 50, 50);
        QTest::newRow("label4") << "label4"
                                << QString::fromUtf8("\u26A0\uFE0F 请先联系客服确认服务内容与订单信息\r\n付款时请备注您的账号或订单号")
                                << QString() << 0 << false << QColor(150, 150, 150);
    }
    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QColor, color);
        Form2 form;
        auto* label = child<QLabel>(form, name.toLatin1().constData());
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        if (family.isEmpty()) {
            QCOMPARE(label->font(), QApplication::font());
        } else {
            QCOMPARE(label->font().family(), family);
            QCOMPARE(label->font().pointSize(), points);
            QCOMPARE(label->font().bold(), bold);
        }
        QCOMPARE(label->palette().color(QPalette::WindowText), color);
        QCOMPARE(label->size(), label->sizeHint());  // auto-sized
        if (name != u"label1")
            QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
    }

    void layout()
    {
        Form2 form;
        form.show();
        QVERIFY(DesktopProbe::waitForFrame(&form));
        // The centring takes the outer width, which a window manager's frame makes wider than the client area:
        // the centred controls sit right of the client centre by one side of the frame.
        const int W = DesktopProbe::outerGeometry(&form).width();
        for (const char* name : {"label1", "label2", "label3"}) {
            auto* label = child<QLabel>(form, name);
            QCOMPARE(label->x(), (W - label->width()) / 2);
        }
        QCOMPARE(child<QLabel>(form, "label1")->y(), Dpi::scale(20));
        QCOMPARE(child<QLabel>(form, "label2")->y(), Dpi::scale(60));
        QCOMPARE(child<QLabel>(form, "label3")->y(), Dpi::scale(425));
        QCOMPARE(child<QLabel>(form, "label4")->pos(), Dpi::scale(QPoint(62, 455)));

        auto* left = child<ZoomPictureBox>(form, "pictureBox1");
        auto* right = child<ZoomPictureBox>(form, "pictureBox2");
        const QSize picture = Dpi::scale(QSize(200, 310));
        QCOMPARE(left->geometry(), QRect(QPoint((W - 2 * picture.width()) / 2, Dpi::scale(100)), picture));
        QCOMPARE(right->geometry(), QRect(QPoint(left->x() + picture.width(), Dpi::scale(100)), picture));

        auto* placeholder = child<QPushButton>(form, "button1");
        auto* contact = child<QPushButton>(form, "contactButton");
        QVERIFY(placeholder->isHidden());
        const QSize button = Dpi::scale(QSize(200, 50));
        const QRect expected(QPoint((W - button.width()) / 2, Dpi::scale(500)), button);
        QCOMPARE(placeholder->geometry(), expected);
        QCOMPARE(contact->geometry(), expected);
        QVERIFY(!contact->isHidden());
        QCOMPARE(contact->text(), QStringLiteral("联系客服确认"));
        QCOMPARE(Controls::backColor(contact), QColor(0, 196, 128));
        QCOMPARE(contact->palette().color(QPalette::ButtonText), QColor(Qt::white));
        QCOMPARE(contact->font().pointSize(), 12);

        // Front to back: the popup, then the designer controls in the order they were added, the contact button last.
        QStringList order;
        for (QWidget* w : Controls::list(&form))
            order << w->objectName();
        QCOMPARE(order, QStringList({"qrPopup", "button1", "pictureBox2", "label4", "label3", "pictureBox1", "label2",
                                     "label1", "contactButton"}));
    }

    void picturesAndPopupAtStart()
    {
        Form2 form;
        QVERIFY(sameImage(child<ZoomPictureBox>(form, "pictureBox1")->image(), Form1::LoadEmbeddedImage(QStringLiteral("alipay_公司.jpg"))));
        QVERIFY(sameImage(child<ZoomPictureBox>(form, "pictureBox2")->image(), Form1::LoadEmbeddedImage(QStringLiteral("weixinpay.jpg"))));
        auto* popup = child<ZoomPictureBox>(form, "qrPopup");
        QVERIFY(popup->isHidden());
        QVERIFY(popup->image().isNull());
        QCOMPARE(popup->geometry(), form.rect());
    }

    void contactButtonCopiesTheNumberAndShowsThePopup()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        Form2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* contact = child<QPushButton>(form, "contactButton");
        auto* popup = child<ZoomPictureBox>(form, "qrPopup");

        QTest::mouseClick(contact, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(zuva::config::supportContactNumber));
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry(), form.rect());
        QVERIFY(sameImage(popup->image(), Form1::LoadEmbeddedImage(QStringLiteral("客服2微信.jpg"))));
        const qint64 decoded = popup->image().cacheKey();

        // A click on the caption closes it as any other click on the picture does.
        const int captionY = popup->height() - static_cast<int>(Form1::dpiScale * 50.0f) + 5;
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(popup->width() / 2, captionY));
        QVERIFY(popup->isHidden());

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(contact, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(zuva::config::supportContactNumber));
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->image().cacheKey(), decoded);  // not decoded again

        // A new dialog starts afresh and decodes its pictures anew.
        Form2 second;
        auto* secondPopup = child<ZoomPictureBox>(second, "qrPopup");
        QVERIFY(secondPopup->isHidden());
        QVERIFY(secondPopup->image().isNull());
        QVERIFY(child<ZoomPictureBox>(second, "pictureBox1")->image().cacheKey()
                != child<ZoomPictureBox>(form, "pictureBox1")->image().cacheKey());
    }

    void popupCaptionAndCorners()
    {
        Form2 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(child<QPushButton>(form, "contactButton"), Qt::LeftButton);
        auto* popup = child<ZoomPictureBox>(form, "qrPopup");
        QVERIFY(popup->isVisible());

        // The caption is what the popup draws beyond the picture itself.
        ZoomPictureBox plain;
        plain.setImage(popup->image());
        plain.resize(popup->size());
        const QImage withCaption = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage pictureOnly = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(withCaption.size(), pictureOnly.size());
        QRect drawn;
        bool captionColour = false;
        const QRegion shown = popup->mask();
        // Compared over the picture only: what lies around it is the background of two different windows.
        const QRect picture = ZoomPictureBox::zoomRect(popup->size(), popup->image().size());
        for (int y = picture.top(); y <= picture.bottom(); ++y) {
            for (int x = picture.left(); x <= picture.right(); ++x) {
                if (!shown.contains(QPoint(x, y)) || withCaption.pixel(x, y) == pictureOnly.pixel(x, y))
                    continue;
                drawn |= QRect(x, y, 1, 1);
                captionColour |= withCaption.pixel(x, y) == qRgb(60, 60, 60);
            }
        }
        QVERIFY(!drawn.isEmpty());
        QVERIFY(captionColour);
        const int top = popup->height() - static_cast<int>(Form1::dpiScale * 50.0f);
        QVERIFY2(drawn.top() >= top && drawn.top() <= top + Dpi::scale(8), qPrintable(QString::number(drawn.top() - top)));
        const QFontMetrics metrics(QFont(QStringLiteral("微软雅黑"), 10, QFont::Bold), popup);
        QVERIFY(drawn.bottom() <= top + 2 * metrics.lineSpacing() + 2);
        QVERIFY(drawn.height() > metrics.lineSpacing());  // two lines
        QVERIFY2(qAbs(drawn.center().x() - popup->width() / 2) <= Dpi::scale(12),
                 qPrintable(QString::number(drawn.center().x() - popup->width() / 2)));

        // Rounded corners of visible radius 6, the painted outline of radius 12.
        const QRegion& mask = shown;
        const int w = popup->width(), h = popup->height();
        for (const QPoint outside : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(1, 1)})
            QVERIFY2(!mask.contains(outside), qPrintable(QStringLiteral("%1,%2").arg(outside.x()).arg(outside.y())));
        for (const QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(6, 6)})
            QVERIFY2(mask.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    }

    void centredOverTheActiveWindow()
    {
        QWidget owner;
        owner.setGeometry(100, 80, 1200, 1000);  // room for the dialog at every DPI, frames included
        owner.show();
        QVERIFY(DesktopProbe::waitForFrame(&owner));
        QApplication::setActiveWindow(&owner);
        QTRY_COMPARE(QApplication::activeWindow(), &owner);
        Form2 form;
        form.show();
        QVERIFY(DesktopProbe::waitForFrame(&form));
        const QRect o = DesktopProbe::outerGeometry(&owner);
        const QRect f = DesktopProbe::outerGeometry(&form);
        QCOMPARE(f.x(), o.x() + (o.width() - f.width()) / 2);
        QCOMPARE(f.y(), o.y() + (o.height() - f.height()) / 2);
    }

    void captionText()
    {
        QCOMPARE(Form2::qrCaption(), QString::fromUtf8("微信号") + QString::fromUtf8(zuva::config::supportContactNumber)
                                         + QString::fromUtf8("已复制到剪切板\n      \uFF08点击图片任意位置关闭\uFF09"));
    }
};

QTEST_MAIN(Form2Test)
#include "tst_form2.moc"
