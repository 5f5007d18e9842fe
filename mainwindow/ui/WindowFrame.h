#pragma once
#include <QMargins>
#include <QSize>

class QWidget;

// Outer sizes of top-level windows (frame included), which the classic toolkit uses for Size, Height and
// MinimumSize. The frame is known once the native window exists and the platform reports it (Windows and
// the offscreen platform at creation; X11 after the window manager has framed the window); until then it
// counts as zero.
class WindowFrame {
public:
    static QMargins margins(const QWidget* window);
    static QSize outerSize(const QWidget* window);
    // Sets the outer height; width and position stay. The resize reaches the window's layouts at once.
    static void setOuterHeight(QWidget* window, int outerHeight);
    static void setOuterMinimumSize(QWidget* window, const QSize& outerSize);
};
