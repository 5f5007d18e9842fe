#include "WidgetEvents.h"

#include <QWidget>

#include <algorithm>

WidgetEvents* WidgetEvents::of(QWidget* widget)
{
    if (auto* existing = widget->findChild<WidgetEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WidgetEvents(widget);
}

WidgetEvents::WidgetEvents(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

void WidgetEvents::on(QEvent::Type type, Handler handler)
{
    m_handlers.emplace_back(type, std::move(handler));
}

void WidgetEvents::run(QEvent* event)
{
    // A copy: a handler may subscribe further handlers while it runs.
    const auto handlers = m_handlers;
    for (const auto& [type, handler] : handlers) {
        if (type == event->type())
            handler(event);
    }
}

bool WidgetEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    const QEvent::Type type = event->type();
    if (std::none_of(m_handlers.cbegin(), m_handlers.cend(), [type](const auto& h) { return h.first == type; }))
        return false;
    if (type == QEvent::Paint) {
        // The widget paints itself first (QObject::event is public, so this reaches the widget's own
        // paintEvent); the handlers then paint over it within the same paint event.
        static_cast<QObject*>(m_widget)->event(event);
        run(event);
        return true;
    }
    run(event);
    return false;
}
