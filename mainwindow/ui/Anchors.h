#pragma once
#include <QFlags>

class QWidget;

// The edges of its parent that a child control keeps its distance to when the parent changes size.
enum class Anchor { None = 0x0, Top = 0x1, Bottom = 0x2, Left = 0x4, Right = 0x8 };
Q_DECLARE_FLAGS(AnchorStyles, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(AnchorStyles)

// Anchoring of child widgets placed with absolute geometry, with the classic toolkit's rules:
// - left and right: the child keeps both distances, so it stretches with the parent's width;
// - right alone: the child keeps its width and its distance to the right edge, so it moves;
// - left alone: nothing changes horizontally;
// - neither: the child keeps its offset from the parent's horizontal centre (it moves by half the change);
// and the same vertically with top and bottom.
// The distances are taken when the anchors are set, from the child's geometry and the parent's size at that
// moment; anchors set before the child has a parent take their distances when it is added to one. When code later moves or resizes an anchored child, the new geometry counts from then on (the
// distances are taken again, for the parent size of the last layout), as the classic toolkit does.
// The layout runs on every resize event of the parent and, through layout(), at once — also while the
// parent is hidden, when the toolkit holds its resize events back until it is shown.
class Anchors {
public:
    static constexpr AnchorStyles defaultAnchors() { return AnchorStyles(Anchor::Top) | Anchor::Left; }
    static constexpr AnchorStyles all() { return AnchorStyles(Anchor::Top) | Anchor::Bottom | Anchor::Left | Anchor::Right; }

    // Anchors `child` to the given edges of its parent (now, or when it gets one).
    static void set(QWidget* child, AnchorStyles anchors);
    // The anchors of `child`; top and left when none were set.
    static AnchorStyles of(const QWidget* child);
    // Docks `child` to fill its parent: it always takes the parent's whole area.
    static void dockFill(QWidget* child);
    // Applies the anchors of the children of `parent` for its current size now, and then of their children.
    static void layout(QWidget* parent);
};
