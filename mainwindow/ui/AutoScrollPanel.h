#pragma once
#include <QWidget>

class QScrollBar;

// A panel whose controls are placed with absolute geometry and which, with automatic scrolling on, shows
// scroll bars when its controls reach past the visible area (the classic toolkit's auto-scroll panel).
//
// The controls live in contents() (use Controls::add/list/clear with the panel itself). The contents'
// origin is the top-left corner of the scrollable area, so a control keeps its place whatever the scroll
// position. The contents are as wide and as high as the visible area, or as far as the controls reach
// where that is more; controls anchored to the right (bottom) edge do not count for the width (height),
// so rows anchored left and right narrow when the vertical scroll bar appears instead of widening the area.
// Turning automatic scrolling off hides the bars and scrolls back to the top-left corner.
// Everything is computed at once, also while the panel is hidden.
class AutoScrollPanel : public QWidget {
    Q_OBJECT
public:
    explicit AutoScrollPanel(QWidget* parent = nullptr);

    QWidget* contents() const { return m_contents; }
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool on);

    // The part of the contents shown at the panel's top-left corner.
    QPoint scrollPosition() const;
    void setScrollPosition(const QPoint& position);
    QScrollBar* verticalScrollBar() const { return m_vbar; }
    QScrollBar* horizontalScrollBar() const { return m_hbar; }

    // Recomputes the scroll bars and the contents' size now (it happens by itself on every change of the
    // panel's size and of its controls' geometry or visibility), unless the layout is suspended.
    void relayout();

    // The classic toolkit's SuspendLayout / ResumeLayout: while suspended, changes are only noted; the
    // outermost resume lays the panel out once if anything changed.
    void suspendLayout();
    void resumeLayout();

    // Adds many controls at the cost of a few: for its lifetime the layout is suspended and the contents are
    // hidden, so that neither the layout nor the repaint runs once per control; at its end the panel is laid
    // out once and repainted once. Nothing runs the event loop in between, so the user sees no difference.
    class ControlBatch {
    public:
        explicit ControlBatch(AutoScrollPanel* panel);
        ~ControlBatch();
        ControlBatch(const ControlBatch&) = delete;
        ControlBatch& operator=(const ControlBatch&) = delete;

    private:
        AutoScrollPanel* m_panel;
        bool m_contentsShown;
    };

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Lets a subclass place the controls for the given display width before the extent is measured.
    virtual void arrangeControls(int displayWidth);

private:
    void layoutOnce();
    QSize extent() const;
    void scrolled();

    QWidget* m_contents;
    QScrollBar* m_vbar;
    QScrollBar* m_hbar;
    bool m_autoScroll = false;
    int m_depth = 0;
    bool m_again = false;
    int m_suspended = 0;
    bool m_pending = false;
};
