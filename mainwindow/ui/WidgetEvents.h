#pragma once
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// Event handlers of the classic toolkit for any widget (Paint, MouseEnter, SizeChanged ...), subscribed per
// event type and run in the order of subscription:
//     WidgetEvents::of(card)->on(QEvent::Paint, [card](QEvent*) { QPainter p(card); ... });
// Paint handlers run after the widget has painted itself, each opening a painter of its own, so that they
// draw over the widget's own painting (a picture box's picture, a button's face); the paint event does
// not reach event filters installed on the widget before these handlers. Handlers of every other event
// type run just before the widget's own handling and leave the event to it and to other filters.
class WidgetEvents : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QEvent* event)>;

    // The handlers of `widget`, created on first use and owned by the widget.
    static WidgetEvents* of(QWidget* widget);
    void on(QEvent::Type type, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WidgetEvents(QWidget* widget);
    void run(QEvent* event);

    QWidget* m_widget;
    std::vector<std::pair<QEvent::Type, Handler>> m_handlers;
};
