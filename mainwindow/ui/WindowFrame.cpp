/*
 * Converts between outer window sizes, frame included, and the client sizes Qt's setters take,
 * using the difference between frameGeometry() and geometry().
 */
#include "WindowFrame.h"

#include "SyncGeometry.h"

#include <QWidget>

#include <algorithm>

QMargins WindowFrame::margins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QSize WindowFrame::outerSize(const QWidget* window)
{
    return window->frameGeometry().size();
}

void WindowFrame::setOuterHeight(QWidget* window, int outerHeight)
{
    const QMargins m = margins(window);
    // With a frame of 30 above and 8 below, an outer height of 600 gives a client height of 562;
    // an outer height smaller than the frame gives 0.
    SyncGeometry::resize(window, QSize(window->width(), std::max(0, outerHeight - m.top() - m.bottom())));
}

void WindowFrame::setOuterMinimumSize(QWidget* window, const QSize& outerSize)
{
    const QMargins m = margins(window);
    window->setMinimumSize(std::max(0, outerSize.width() - m.left() - m.right()),
                           std::max(0, outerSize.height() - m.top() - m.bottom()));
}
