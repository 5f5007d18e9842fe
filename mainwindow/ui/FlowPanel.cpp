/*
 * Places visible controls in lines during the base class's layout, which calls arrangeControls()
 * again with a smaller width once a vertical bar is needed.
 */
#include "FlowPanel.h"

#include "Controls.h"
#include "SyncGeometry.h"

#include <algorithm>

FlowPanel::FlowPanel(QWidget* parent) : AutoScrollPanel(parent)
{
    // Also runs the first layout that reaches this class's arrangeControls().
    setAutoScroll(true);
}

void FlowPanel::arrangeControls(int displayWidth)
{
    int x = 0, y = 0, lineHeight = 0;
    bool lineEmpty = true;
    for (QWidget* c : Controls::list(this)) {
        if (c->isHidden())
            continue;
        const QMargins m = Controls::margin(c);
        const QSize s = c->size();
        const int outerWidth = m.left() + s.width() + m.right();
        // At width 100, two controls 60 wide need 120, so the second wraps. The very first control
        // never wraps, however wide.
        if (!lineEmpty && x + outerWidth > displayWidth) {
            y += lineHeight;
            x = 0;
            lineHeight = 0;
        }
        SyncGeometry::move(c, QPoint(x + m.left(), y + m.top()));
        x += outerWidth;
        lineHeight = std::max(lineHeight, m.top() + s.height() + m.bottom());
        lineEmpty = false;
    }
}
