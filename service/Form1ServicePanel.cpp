// The customer-service content of the remote-service panel: cards, contact buttons, the remote-assistance
// button with its progress bar and the paid-support button.
#include "Form1.h"

#include "Controls.h"
#include "Form2.h"
#include "RemoteAssistanceTool.h"
#include "ServicePanelStyle.h"
#include "WidgetEvents.h"
#include "ZoomPictureBox.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <memory>

using ServicePanelStyle::S;
using ServicePanelStyle::serviceLabel;

void Form1::InitializeControls()
{
    const int w = panel5->width();
    const int y1 = S(50);
    const int y2 = y1 + S(40);
    const int y3 = y2 + S(110);
    const int y4 = y3 + S(70);
    const int y5 = y4 + S(250);
    const QColor black(Qt::black);
    const QColor cardColor(245, 247, 250);

    QLabel* heading = serviceLabel(QStringLiteral("官方在线客服中心"), 24, true, black);
    heading->move((w - heading->width()) / 2, 0);
    Controls::add(panel5, heading);

    QLabel* hours = serviceLabel(QStringLiteral("服务时间：每日 09:00–22:00 | 官方唯一客服渠道"), 11, false,
                                 QColor(100, 100, 100));
    hours->move((w - hours->width()) / 2, y1);
    Controls::add(panel5, hours);

    // The card that says the support is online.
    onlineCard = CreateRoundedPanel(S(700), S(90), 45);
    onlineCard->setObjectName(QStringLiteral("onlineCard"));
    onlineCard->move((w - S(700)) / 2, y2);
    Controls::setBackColor(onlineCard, cardColor);
    auto* icon = new ZoomPictureBox;
    icon->setGeometry(20, 25, 50, 50);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setImage(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize).toImage());
    Controls::add(onlineCard, icon);
    QLabel* online = serviceLabel(QStringLiteral("客服当前在线，可立即咨询"), 14, true, black);
    online->move(90, 25);
    Controls::add(onlineCard, online);
    QLabel* warning = serviceLabel(QStringLiteral("拒绝私下转账，认准官方渠道"), 10, false, QColor(120, 120, 120));
    warning->move(90, S(55));
    Controls::add(onlineCard, warning);
    WidgetEvents::of(onlineCard)->on(QEvent::Paint, [this](QEvent*) { onlineCard_Paint(); });
    Controls::add(panel5, onlineCard);

    // The row of three buttons below the card, spread over the card's width.
    const int buttonWidth = S(220);
    const int buttonHeight = S(50);
    const int gap = (onlineCard->width() - 3 * buttonWidth) / 4;
    const int left = onlineCard->x();

    QPushButton* qqChatButton = CreateColorButton(QStringLiteral("一键发起QQ会话"), QColor(30, 136, 229), buttonWidth,
                                                  buttonHeight, buttonHeight);
    qqChatButton->setObjectName(QStringLiteral("qqChatButton"));
    qqChatButton->move(left + gap, y3);
    connect(qqChatButton, &QPushButton::clicked, this, &Form1::qqChatButton_Click);
    Controls::add(panel5, qqChatButton);

    QPushButton* wechatButton = CreateColorButton(QStringLiteral("复制官方微信号"), QColor(46, 204, 113), buttonWidth,
                                                  buttonHeight, buttonHeight);
    wechatButton->setObjectName(QStringLiteral("wechatButton"));
    wechatButton->move(left + 2 * gap + buttonWidth, y3);
    connect(wechatButton, &QPushButton::clicked, this, &Form1::wechatButton_Click);
    Controls::add(panel5, wechatButton);

    QPushButton* remoteToolButton = CreateColorButton(QStringLiteral("安装远程软件"), cardColor, buttonWidth,
                                                      buttonHeight, buttonHeight);
    remoteToolButton->setObjectName(QStringLiteral("remoteToolButton"));
    remoteToolButton->move(left + 3 * gap + 2 * buttonWidth, y3);

    // The remote-assistance progress, shown in the button's place while the tool is installed.
    remoteProgressBar = new QProgressBar;
    remoteProgressBar->setObjectName(QStringLiteral("remoteProgressBar"));
    remoteProgressBar->setGeometry(remoteToolButton->geometry());
    remoteProgressBar->setTextVisible(false);  // a plain bar, as the classic toolkit draws it
    // One pill: the unfilled part is the pill's track, in the colour of the button the bar covers. The
    // style's own frame and white groove would show as a white bar with a stray border cut by the pill.
    remoteProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background-color: %1; }"
                       "QProgressBar::chunk { background-color: palette(highlight); }")
            .arg(cardColor.name()));
    remoteProgressBar->setMask(GetRoundRegion(remoteProgressBar, remoteProgressBar->height()));
    WidgetEvents::of(remoteProgressBar)->on(QEvent::Resize, [this](QEvent*) { remoteProgressBar_SizeChanged(); });
    Controls::add(panel5, remoteProgressBar);
    remoteProgressBar->hide();  // after adding, which shows a control
    connect(remoteToolButton, &QPushButton::clicked, this, &Form1::remoteToolButton_Click);
    Controls::add(panel5, remoteToolButton);  // after the bar, so that the bar lies above it

    // The card with the business scope and the paid-support button.
    QWidget* scopeCard = CreateRoundedPanel(S(700), S(240), 25);
    scopeCard->setObjectName(QStringLiteral("scopeCard"));
    scopeCard->move((w - S(700)) / 2, y4);
    Controls::setBackColor(scopeCard, cardColor);
    QLabel* scopeHeading = serviceLabel(QStringLiteral("可咨询业务范围"), 14, true, black);
    scopeHeading->move(S(12), S(20));
    Controls::add(scopeCard, scopeHeading);
    const QString tiles[][2] = {
        {QStringLiteral("软件资源下载问题"), QStringLiteral("资源获取、下载错误排查")},
        {QStringLiteral("远程协助预约对接"), QStringLiteral("远程协助预约对接")},
        {QStringLiteral("功能使用故障排查"), QStringLiteral("功能使用故障排查")},
    };
    for (int i = 0; i < 3; ++i) {
        QWidget* tile = CreateRoundedPanel(S(160), S(80), 15);
        tile->move(S(12) + i * (S(12) + S(160)), S(60));
        QLabel* title = serviceLabel(tiles[i][0], 10, true, black);
        title->move(S(10), S(15));
        Controls::add(tile, title);
        QLabel* detail = serviceLabel(tiles[i][1], 8, false, QColor(120, 120, 120));
        detail->move(S(10), S(40));
        Controls::add(tile, detail);
        Controls::add(scopeCard, tile);
    }
    Controls::add(panel5, scopeCard);
    QPushButton* paidSupportButton = CreateColorButton(
        QStringLiteral("需要专业远程调试、安装调试可直接咨询客服下单\n统一收费标准"), QColor(231, 76, 60), S(660), S(60), 15);
    paidSupportButton->setObjectName(QStringLiteral("paidSupportButton"));
    paidSupportButton->move(S(20), S(160));
    connect(paidSupportButton, &QPushButton::clicked, this, &Form1::paidSupportButton_Click);
    Controls::add(scopeCard, paidSupportButton);

    QLabel* footer = serviceLabel(QStringLiteral("所有付费仅通过官方客服对接，谨防第三方冒充诈骗"), 10, false,
                                  QColor(100, 100, 100));
    footer->move((w - footer->width()) / 2, y5);
    Controls::add(panel5, footer);
}

void Form1::onlineCard_Paint()
{
    QPainter painter(onlineCard);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 2));
    const int x = onlineCard->width() - 50;
    const int middle = onlineCard->height() / 2;
    const int k = S(12);
    painter.drawLine(QPoint(x, middle - k), QPoint(x + k, middle));
    painter.drawLine(QPoint(x + k, middle), QPoint(x, middle + k));
}

void Form1::remoteProgressBar_SizeChanged()
{
    remoteProgressBar->setMask(GetRoundRegion(remoteProgressBar, remoteProgressBar->height()));
}

void Form1::remoteToolButton_Click()
{
    RemoteAssistanceTool::start(this, remoteProgressBar, catalogDoc);
}

void Form1::paidSupportButton_Click()
{
    // A fresh dialog for every click, modal, without an explicit owner; it is deleted when its modal loop
    // returns, also when showing it throws.
    const auto dialog = std::make_unique<Form2>();
    dialog->exec();
}
