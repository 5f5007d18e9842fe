#pragma once
#include <QRect>

class QWidget;

// Geometry changes whose resize and move events arrive at once. The toolkit holds these events back while a
// widget is hidden and delivers them when it is shown; layouts of our own (anchors, auto-scroll panels, the
// flow panel) must follow a size change at once, also while the window is still being prepared.
class SyncGeometry {
public:
    static void set(QWidget* widget, const QRect& geometry);
    static void resize(QWidget* widget, const QSize& size);
    static void move(QWidget* widget, const QPoint& position);
};
