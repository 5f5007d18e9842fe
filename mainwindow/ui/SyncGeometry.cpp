#include "SyncGeometry.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWidget>

namespace {
void deliverHeldBack(QWidget* widget, const QRect& old)
{
    if (widget->isVisible())
        return;  // the toolkit has sent the events itself
    const QRect now = widget->geometry();
    if (now.topLeft() != old.topLeft()) {
        QMoveEvent e(now.topLeft(), old.topLeft());
        QCoreApplication::sendEvent(widget, &e);
        // Delivered: the toolkit need not send it again when the widget is shown.
        widget->setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (now.size() != old.size()) {
        QResizeEvent e(now.size(), old.size());
        QCoreApplication::sendEvent(widget, &e);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}
} // namespace

void SyncGeometry::set(QWidget* widget, const QRect& geometry)
{
    const QRect old = widget->geometry();
    widget->setGeometry(geometry);
    deliverHeldBack(widget, old);
}

void SyncGeometry::resize(QWidget* widget, const QSize& size)
{
    const QRect old = widget->geometry();
    widget->resize(size);
    deliverHeldBack(widget, old);
}

void SyncGeometry::move(QWidget* widget, const QPoint& position)
{
    const QRect old = widget->geometry();
    widget->move(position);
    deliverHeldBack(widget, old);
}
