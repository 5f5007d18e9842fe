#pragma once
#include "AutoScrollPanel.h"

// The classic toolkit's flow panel: its controls are placed left to right in the order of the collection,
// each inside its outer margin (Controls::margin), and a control that does not fit into the rest of a line
// starts the next one (a line's height is that of its highest control with margins). Automatic scrolling
// is on, as the designer sets it; the lines wrap at the width left beside the vertical scroll bar.
class FlowPanel : public AutoScrollPanel {
    Q_OBJECT
public:
    explicit FlowPanel(QWidget* parent = nullptr);

protected:
    void arrangeControls(int displayWidth) override;
};
