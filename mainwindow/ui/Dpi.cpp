/*
 * Converts design pixels to device pixels, truncating each value separately. At 120 DPI the scale
 * is 1.25, so 7 becomes 8.
 */
#include "Dpi.h"

#include <QGuiApplication>
#include <QScreen>

double Dpi::systemScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() / 96.0 : 1.0;
}

int Dpi::scale(int designPixels)
{
    return static_cast<int>(designPixels * systemScale());
}

QPoint Dpi::scale(const QPoint& p)
{
    return QPoint(scale(p.x()), scale(p.y()));
}

QSize Dpi::scale(const QSize& s)
{
    return QSize(scale(s.width()), scale(s.height()));
}

QRect Dpi::scale(const QRect& r)
{
    // Position and size are truncated separately, so edges can shift: at 1.25, x 3 and width 3
    // give 3 and 3, ending at 6, although 6 alone scales to 7.
    return QRect(scale(r.topLeft()), scale(r.size()));
}

int Dpi::mul(int value, float factor)
{
    const float product = static_cast<float>(value) * factor;
    return static_cast<int>(product);
}
