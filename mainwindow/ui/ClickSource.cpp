/*
 * Turns a widget's mouse events into a clicked() signal through an event filter that never
 * consumes them.
 */
#include "ClickSource.h"

#include <QMouseEvent>
#include <QWidget>

ClickSource* ClickSource::of(QWidget* widget)
{
    if (auto* existing = widget->findChild<ClickSource*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ClickSource(widget);
}

ClickSource::ClickSource(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool ClickSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = true;
        break;
    case QEvent::MouseButtonDblClick:
        // Qt sends press, release, double click, release. Clearing the flag here keeps the last
        // release from counting as a second click.
        m_pressed = false;
        break;
    case QEvent::MouseButtonRelease: {
        const bool inside = m_widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool click = m_pressed && inside;
        // Cleared before the signal, so a handler that runs its own event loop starts without a
        // pending press.
        m_pressed = false;
        if (click)
            emit clicked();
        break;
    }
    default:
        break;
    }
    return false;
}
