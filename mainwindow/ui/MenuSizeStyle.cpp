#include "MenuSizeStyle.h"

#include <QApplication>
#include <QMenu>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

MenuSizeStyle::MenuSizeStyle(const QSize& itemSize)
    // A base of its own, of the application's style: a proxy owns and may adjust its base.
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_itemSize(itemSize)
{
}

void MenuSizeStyle::apply(QMenu* menu, const QSize& menuSize, const QSize& itemSize, QObject* owner)
{
    auto* style = new MenuSizeStyle(itemSize);
    style->setParent(owner);
    menu->setStyle(style);
    const int spareWidth = menuSize.width() - itemSize.width();
    const int spareHeight = menuSize.height() - itemSize.height() * int(menu->actions().size());
    menu->setContentsMargins(spareWidth / 2, spareHeight / 2, spareWidth - spareWidth / 2,
                             spareHeight - spareHeight / 2);
}

QSize MenuSizeStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                      const QWidget* widget) const
{
    if (type == CT_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || item->menuItemType != QStyleOptionMenuItem::Separator)
            return m_itemSize;
    }
    if (type == CT_Menu)
        return contentsSize;
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

int MenuSizeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
