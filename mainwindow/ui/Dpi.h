#pragma once
#include <QRect>

// Pixel scaling. Designer layouts are given in pixels at 96 DPI and built at the system DPI: each value
// times (system DPI / 96), truncated. Values computed at run time are a design value times the window's
// scale factor in single precision, truncated toward zero, each product on its own.
class Dpi {
public:
    // System DPI / 96 (the primary screen's logical horizontal DPI; Qt's own scaling is off).
    static double systemScale();
    static int scale(int designPixels);
    static QPoint scale(const QPoint& designPoint);
    static QSize scale(const QSize& designSize);
    static QRect scale(const QRect& designRect);
    // trunc(value × factor) computed in single precision: the run-time rule with Form1::dpiScale.
    static int mul(int value, float factor);
};
