#include "Form2.h"

#include "Anchors.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "Form1.h"
#include "WidgetEvents.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWindow>

namespace {
// An auto-sized label: its size follows its text and font from the designer's position on.
QLabel* makeLabel(const char* name, const QString& text, const QFont& font, const QColor& color, const QPoint& designPos,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setAlignment(alignment);
    label->move(Dpi::scale(designPos));
    label->adjustSize();
    return label;
}

QFont designerFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The system's window-frame colour (the classic frame grey of current Windows versions).
const QColor windowFrameColor(100, 100, 100);
} // namespace

Form2::Form2(QWidget* parent) : QDialog(parent)
{
    InitializeComponent();
    setWindowIcon(QIcon(QStringLiteral(":/zuva/app-icon.png")));
    SetupUI();
}

Form2::~Form2() = default;

void Form2::InitializeComponent()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("收费服务说明"));
    resize(Dpi::scale(QSize(484, 561)));

    const QFont defaultFont = QApplication::font();
    label1 = makeLabel("label1", QStringLiteral("专业远程调试服务"), designerFont(16, true), QColor(30, 30, 30),
                       QPoint(162, 20), Qt::AlignLeft | Qt::AlignTop);
    label2 = makeLabel("label2", QStringLiteral("提供软件安装、远程调试、故障排查等一对一技术支持"), designerFont(10, false),
                       windowFrameColor, QPoint(62, 60), Qt::AlignCenter);
    pictureBox1 = new ZoomPictureBox;
    pictureBox1->setObjectName(QStringLiteral("pictureBox1"));
    pictureBox1->setGeometry(Dpi::scale(QRect(29, 100, 200, 310)));
    label3 = makeLabel("label3", QStringLiteral("根据服务内容不同：¥20--¥100 / 次"), designerFont(12, true),
                       QColor(220, 50, 50), QPoint(96, 425), Qt::AlignCenter);
    label4 = makeLabel("label4", QStringLiteral("⚠️ 请先联系客服确认服务内容与订单信息\r\n付款时请备注您的账号或订单号"),
                       defaultFont, QColor(150, 150, 150), QPoint(62, 455), Qt::AlignCenter);
    pictureBox2 = new ZoomPictureBox;
    pictureBox2->setObjectName(QStringLiteral("pictureBox2"));
    pictureBox2->setGeometry(Dpi::scale(QRect(251, 100, 200, 310)));
    button1 = new QPushButton(QStringLiteral("button1"));
    button1->setObjectName(QStringLiteral("button1"));
    button1->setFont(defaultFont);
    button1->setGeometry(Dpi::scale(QRect(114, 500, 200, 50)));

    for (QWidget* child : {static_cast<QWidget*>(button1), static_cast<QWidget*>(pictureBox2),
                           static_cast<QWidget*>(label4), static_cast<QWidget*>(label3),
                           static_cast<QWidget*>(pictureBox1), static_cast<QWidget*>(label2),
                           static_cast<QWidget*>(label1)})
        Controls::add(this, child);
}

void Form2::SetupUI()
{
    // 1. White, fixed dialog frame without minimise and maximise boxes; centred over its owner when shown.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    Controls::setBackColor(this, Qt::white);
    setAutoFillBackground(true);

    // 2. Horizontal centring on the outer width, frame included. The native window first, so that the frame
    // is known (a window manager is asked for it before the first showing).
    (void)winId();
    CentreOnOuterWidth();
    const QSize buttonSize = button1->size().expandedTo(button1->sizeHint());
    button1->hide();

    // 3. Payment pictures.
    pictureBox1->setImage(Form1::LoadEmbeddedImage(QStringLiteral("alipay_公司.jpg")));
    pictureBox2->setImage(Form1::LoadEmbeddedImage(QStringLiteral("weixinpay.jpg")));

    // 4. The contact button in the placeholder's place; its radius stays 14 at every DPI.
    QPushButton* contactButton =
        Form1::CreateColorButton(QStringLiteral("联系客服确认"), QColor(0, 196, 128), 200, 50, 14);
    contactButton->setObjectName(QStringLiteral("contactButton"));
    contactButton->setGeometry(QRect(button1->pos(), buttonSize));
    connect(contactButton, &QPushButton::clicked, this, &Form2::contactButton_Click);
    Controls::add(this, contactButton);

    // 5.
    InitQRPopup();

    // A frame that becomes known only later, or changes, moves the centred controls with it.
    WindowFrame::onFrameChange(this, [this] { CentreOnOuterWidth(); });
}

void Form2::CentreOnOuterWidth()
{
    const int outerWidth = WindowFrame::outerSize(this).width();
    for (QLabel* label : {label1, label2, label3})
        label->move((outerWidth - label->sizeHint().width()) / 2, label->y());
    const int p1 = pictureBox1->width();
    const int p2 = pictureBox2->width();
    pictureBox1->move((outerWidth - p1 - p2) / 2, pictureBox1->y());
    pictureBox2->move(pictureBox1->x() + p1, pictureBox2->y());
    const QSize buttonSize = button1->size().expandedTo(button1->sizeHint());
    button1->move((outerWidth - buttonSize.width()) / 2, button1->y());
    // The contact button keeps the placeholder's place.
    if (auto* contactButton = findChild<QPushButton*>(QStringLiteral("contactButton"), Qt::FindDirectChildrenOnly))
        contactButton->move(button1->pos());
}

void Form2::InitQRPopup()
{
    qrPopup = new ZoomPictureBox;
    qrPopup->setObjectName(QStringLiteral("qrPopup"));
    // The caption is drawn after the picture box has drawn its picture. The rounded corners (the painted
    // outline with radius 12) are set when the size changes, so that setting them never asks for a paint.
    WidgetEvents::of(qrPopup)->on(QEvent::Paint, [this](QEvent*) { qrPopup_Paint(); });
    WidgetEvents::of(qrPopup)->on(QEvent::Resize, [this](QEvent*) {
        qrPopup->setMask(QRegion(Form1::PaintedOutline(qrPopup->width(), qrPopup->height(), 12).toFillPolygon().toPolygon()));
    });
    connect(ClickSource::of(qrPopup), &ClickSource::clicked, this, &Form2::qrPopup_Click);
    Controls::add(this, qrPopup);
    qrPopup->hide();
    Anchors::dockFill(qrPopup);
    Controls::bringToFront(qrPopup);
}

void Form2::ShowQRPopup()
{
    if (qrPopup->image().isNull())
        qrPopup->setImage(Form1::LoadEmbeddedImage(QStringLiteral("客服2微信.jpg")));
    qrPopup->show();
}

QString Form2::qrCaption()
{
    return QStringLiteral("微信号") + QString::fromUtf8(zuva::config::supportContactNumber)
           + QStringLiteral("已复制到剪切板\n      （点击图片任意位置关闭）");
}

void Form2::contactButton_Click()
{
    Form1::InvokeOnFirstOpenWindow([] { Form1::CopySupportNumber(); });
    ShowQRPopup();
}

void Form2::qrPopup_Paint()
{
    QPainter painter(qrPopup);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    font.setBold(true);
    const QString text = qrCaption();
    const QSizeF measured = QFontMetricsF(font, qrPopup).size(0, text);
    const float x = (static_cast<float>(qrPopup->width()) - static_cast<float>(measured.width())) * 0.5f;
    const int y = qrPopup->height() - static_cast<int>(Form1::dpiScale * 50.0f);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 60));
    // Drawn from its top-left corner; the line feed starts the second line at the same x.
    painter.drawText(QRectF(x, y, measured.width(), measured.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text);
}

void Form2::qrPopup_Click()
{
    qrPopup->hide();
}

void Form2::setVisible(bool visible)
{
    // Shown without an owner, the dialog belongs to the window that is active when it opens and is centred
    // over it.
    if (visible && !isVisible() && !parentWidget()) {
        QWidget* owner = QApplication::activeWindow();
        if (owner && owner != this) {
            if (QWindow* handle = windowHandle())
                handle->setTransientParent(owner->windowHandle());
            const QRect ownerFrame = owner->geometry().marginsAdded(WindowFrame::margins(owner));
            const QSize outer = WindowFrame::outerSize(this);
            WindowFrame::moveOuter(this, QPoint(ownerFrame.x() + (ownerFrame.width() - outer.width()) / 2,
                                                ownerFrame.y() + (ownerFrame.height() - outer.height()) / 2));
        }
    }
    QDialog::setVisible(visible);
}

void Form2::keyPressEvent(QKeyEvent* event)
{
    // The dialog has no cancel button: only the close box of its frame closes it, not Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
