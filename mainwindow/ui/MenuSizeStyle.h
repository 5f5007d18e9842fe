#pragma once
#include <QProxyStyle>
#include <QSize>

class QMenu;

// The classic toolkit gives a context menu and its items designer sizes; the toolkit here sizes menus from
// its style's metrics. This style keeps the application style's look for a menu but makes every item one
// fixed size and leaves the menu's frame and margins to its contents margins, so that the menu takes the
// size it is given.
class MenuSizeStyle : public QProxyStyle {
public:
    // Gives `menu` the outer size `menuSize` with each item `itemSize`, the spare pixels split around the
    // items. The style belongs to `owner`, which must outlive the menu's use of it (its parent, say,
    // created before the style).
    static void apply(QMenu* menu, const QSize& menuSize, const QSize& itemSize, QObject* owner);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

private:
    explicit MenuSizeStyle(const QSize& itemSize);

    QSize m_itemSize;
};
