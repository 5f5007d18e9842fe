#pragma once
#include <QMargins>
#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// Outer sizes of top-level windows (frame included), which the classic toolkit uses for Size, Height and
// MinimumSize. The frame is known once the native window exists and the platform reports it: Windows and
// the offscreen platform at creation; under an X11 window manager as soon as the manager tells it, which it
// is asked to do before the window is first mapped. Until then, and on a bare X server, it counts as zero.
// Outer sizes set here stay outer sizes: when the frame becomes known later or changes, they are set again.
class WindowFrame {
public:
    static QMargins margins(const QWidget* window);
    static QSize outerSize(const QWidget* window);
    // Sets the outer height; width and position stay. The resize reaches the window's layouts at once. A
    // later frame change sets it again, unless the window's height has been changed since.
    static void setOuterHeight(QWidget* window, int outerHeight);
    static void setOuterMinimumSize(QWidget* window, const QSize& outerSize);
    // Places the window so that its frame's top-left corner lies at `position`.
    static void moveOuter(QWidget* window, const QPoint& position);
    // Calls `layout` whenever the frame changes after this call (its widths become known, or differ).
    static void onFrameChange(QWidget* window, std::function<void()> layout);
};
