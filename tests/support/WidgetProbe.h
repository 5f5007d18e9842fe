#pragma once
// What the customer-service tests use to look at built widgets without showing a window.
#include <QImage>
#include <QWidget>

namespace WidgetProbe {
// The descendant of `parent` whose objectName is `name`; fails the test process when there is none.
template <typename T = QWidget>
T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no control named %s", name);
    return w;
}

// The widget painted onto a picture of `background` (rendering also works for widgets never shown).
inline QImage render(QWidget* widget, const QColor& background = Qt::white)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(background);
    widget->render(&image);
    return image;
}
} // namespace WidgetProbe
