#pragma once
#include <QColor>
#include <QList>
#include <QMargins>

class QWidget;

// The child-control collection of the classic toolkit on top of Qt's widget tree.
// Order: a control added earlier comes first and lies above the ones added after it; bringToFront moves a
// control to the first place and on top. (Qt stacks a later child above an earlier one, so add() lowers it.)
// Auto-scroll panels keep their controls in their scrolled contents; every function here takes the panel
// itself and works on its contents.
class Controls {
public:
    // The widget that holds the controls of `container`: the contents of an auto-scroll panel, else itself.
    static QWidget* host(QWidget* container);
    // Appends `child` to the controls of `container` and makes it visible (a control is visible unless it
    // is hidden on purpose).
    static void add(QWidget* container, QWidget* child);
    // The controls of `container`, first added first.
    static QList<QWidget*> list(QWidget* container);
    // Removes every control of `container` and destroys it at once. Not to be called from a handler of one
    // of those controls.
    static void clear(QWidget* container);
    // Takes `child` off its container; it is not destroyed and belongs to the caller from then on.
    static void remove(QWidget* child);
    // Puts `child` first among its siblings and above them.
    static void bringToFront(QWidget* child);

    // The outer margin of a control, as the flow panel uses it (3 pixels on each side unless set).
    static QMargins margin(const QWidget* control);
    static void setMargin(QWidget* control, const QMargins& margin);

    // The background colour of a control: its palette's colour of its background role (Window for panels
    // and labels, Button for buttons). Setting it changes that colour only; whether the control fills its
    // background with it is its own affair.
    static QColor backColor(const QWidget* control);
    static void setBackColor(QWidget* control, const QColor& color);
};
