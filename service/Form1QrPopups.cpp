// The QR-code popups over the remote-service panel.
#include "Form1.h"

#include "Anchors.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "ServicePanelStyle.h"
#include "WidgetEvents.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"

#include <QPainter>

using ServicePanelStyle::serviceFont;

void Form1::InitQRPopup()
{
    wechatQrPopup = new ZoomPictureBox;
    wechatQrPopup->setObjectName(QStringLiteral("wechatQrPopup"));
    qqQrPopup = new ZoomPictureBox;
    qqQrPopup->setObjectName(QStringLiteral("qqQrPopup"));
    for (ZoomPictureBox* popup : {wechatQrPopup, qqQrPopup}) {
        popup->hide();
        Anchors::dockFill(popup);
        // "Transparent" as the classic toolkit means it: around the picture the panel's own background
        // shows (the colour inherited from panel5), not the cards and buttons beneath the popup.
        popup->setAutoFillBackground(true);
    }

    WidgetEvents::of(wechatQrPopup)->on(QEvent::Paint, [this](QEvent*) {
        paintQRCaption(wechatQrPopup, QStringLiteral("微信号"), 50);
    });
    WidgetEvents::of(qqQrPopup)->on(QEvent::Paint, [this](QEvent*) {
        paintQRCaption(qqQrPopup, QStringLiteral("QQ号"), 100);
    });
    connect(ClickSource::of(wechatQrPopup), &ClickSource::clicked, this, &Form1::HideQRPopup);
    connect(ClickSource::of(qqQrPopup), &ClickSource::clicked, this, &Form1::HideQRPopup);

    Controls::add(panel5, wechatQrPopup);
    Controls::add(panel5, qqQrPopup);
    Controls::bringToFront(wechatQrPopup);
    Controls::bringToFront(qqQrPopup);
    // Adding showed them; they stay hidden until a contact button shows one.
    wechatQrPopup->hide();
    qqQrPopup->hide();

    if (wechatQrPopup->image().isNull())
        wechatQrPopup->setImage(LoadEmbeddedImage(QStringLiteral("客服2微信.jpg")));
    if (qqQrPopup->image().isNull())
        qqQrPopup->setImage(LoadEmbeddedImage(QStringLiteral("客服1QQ.jpg")));
}

void Form1::HideQRPopup()
{
    wechatQrPopup->setVisible(false);
    qqQrPopup->setVisible(false);
}

void Form1::paintQRCaption(ZoomPictureBox* popup, const QString& label, int offsetFromBottom)
{
    const QString text = label + QString::fromLatin1(zuva::config::supportContactNumber) +
                         QStringLiteral("已复制到剪切板\n      （点击图片任意位置关闭）");
    QPainter painter(popup);
    painter.setFont(serviceFont(10, true));
    painter.setPen(QColor(60, 60, 60));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    const float measured = static_cast<float>(painter.boundingRect(QRectF(), flags, text).width());
    const float x = (static_cast<float>(popup->width()) - measured) * 0.5f;
    const int y = popup->height() - Dpi::mul(offsetFromBottom, dpiScale);
    // Top-left corner at (x, y); the second line starts at the same x.
    painter.drawText(QRectF(x, y, 0, 0), flags, text);
}
