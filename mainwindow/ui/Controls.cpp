/*
 * Maps an ordered collection of controls onto Qt's child list, which is also the stacking order.
 * add() puts each new child at the front of that list and list() reads it backwards, so the two
 * must change together. Margins are kept as a dynamic property and colours in the palette.
 */
#include "Controls.h"

#include "AutoScrollPanel.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
constexpr char kMarginProperty[] = "zuvaMargin";
}

QWidget* Controls::host(QWidget* container)
{
    if (auto* panel = qobject_cast<AutoScrollPanel*>(container))
        return panel->contents();
    return container;
}

void Controls::add(QWidget* container, QWidget* child)
{
    QWidget* parent = host(container);
    if (child->parentWidget() != parent)
        child->setParent(parent);
    child->lower();
    // Needed after setParent(), which hides the widget.
    child->show();
}

QList<QWidget*> Controls::list(QWidget* container)
{
    QList<QWidget*> result;
    const QObjectList& children = host(container)->children();
    // Adding A, B and C leaves the children as C, B, A; the reverse walk gives A, B, C.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->isWidgetType())
            continue;
        auto* w = static_cast<QWidget*>(*it);
        if (!w->isWindow())
            result.append(w);
    }
    return result;
}

void Controls::clear(QWidget* container)
{
    // Works on a separate list, because each delete changes the parent's child list.
    const QList<QWidget*> all = list(container);
    for (QWidget* w : all)
        delete w;
}

void Controls::remove(QWidget* child)
{
    child->setParent(nullptr);
}

void Controls::bringToFront(QWidget* child)
{
    child->raise();
}

QMargins Controls::margin(const QWidget* control)
{
    const QVariant v = control->property(kMarginProperty);
    return v.isValid() ? v.value<QMargins>() : QMargins(3, 3, 3, 3);
}

void Controls::setMargin(QWidget* control, const QMargins& margin)
{
    control->setProperty(kMarginProperty, QVariant::fromValue(margin));
}

QColor Controls::backColor(const QWidget* control)
{
    return control->palette().color(control->backgroundRole());
}

void Controls::setBackColor(QWidget* control, const QColor& color)
{
    QPalette pal = control->palette();
    pal.setColor(control->backgroundRole(), color);
    control->setPalette(pal);
}
