#include "Anchors.h"

#include "SyncGeometry.h"

#include <QChildEvent>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace {

struct AnchorRecord {
    // Distances to the parent's edges; `centreX`/`centreY` are offsets from the parent's centre, used when
    // neither edge of that direction is anchored.
    int left = 0, top = 0, right = 0, bottom = 0, centreX = 0, centreY = 0;
    QSize parentSize;  // the parent size the distances belong to
    QRect applied;     // the geometry the child had then
};

void takeDistances(AnchorRecord& r, const QRect& g, const QSize& parentSize)
{
    r.left = g.x();
    r.top = g.y();
    r.right = parentSize.width() - (g.x() + g.width());
    r.bottom = parentSize.height() - (g.y() + g.height());
    r.centreX = g.x() - parentSize.width() / 2;
    r.centreY = g.y() - parentSize.height() / 2;
    r.parentSize = parentSize;
    r.applied = g;
}

// One axis: position and length for the new parent length.
void place(bool nearEdge, bool farEdge, int nearDist, int farDist, int centreOffset, int length, int parentLength,
           int& pos, int& len)
{
    if (nearEdge && farEdge) {
        pos = nearDist;
        len = std::max(0, parentLength - nearDist - farDist);
    } else if (farEdge) {
        len = length;
        pos = parentLength - farDist - length;
    } else if (nearEdge) {
        pos = nearDist;
        len = length;
    } else {
        len = length;
        pos = parentLength / 2 + centreOffset;
    }
}

QRect target(AnchorStyles a, bool fill, const AnchorRecord& r, const QSize& ps)
{
    if (fill)
        return QRect(QPoint(0, 0), ps);
    int x, w, y, h;
    place(a.testFlag(Anchor::Left), a.testFlag(Anchor::Right), r.left, r.right, r.centreX, r.applied.width(),
          ps.width(), x, w);
    place(a.testFlag(Anchor::Top), a.testFlag(Anchor::Bottom), r.top, r.bottom, r.centreY, r.applied.height(),
          ps.height(), y, h);
    return QRect(x, y, w, h);
}

class ParentWatch;
QHash<const QWidget*, ParentWatch*>& watches()
{
    static QHash<const QWidget*, ParentWatch*> all;
    return all;
}

// Lives as a child object of an anchored widget: keeps its anchors, also before it has a parent, and takes
// its distances when it joins one (as the classic toolkit does when a control is added to a parent).
class ChildAnchors;
QHash<const QWidget*, ChildAnchors*>& childAnchors()
{
    static QHash<const QWidget*, ChildAnchors*> all;
    return all;
}

class ChildAnchors : public QObject {
public:
    explicit ChildAnchors(QWidget* widget) : QObject(widget), widget(widget)
    {
        childAnchors().insert(widget, this);
        widget->installEventFilter(this);
    }
    ~ChildAnchors() override { childAnchors().remove(widget); }
    static ChildAnchors* of(const QWidget* widget) { return childAnchors().value(widget); }
    void attach();

    QWidget* widget;
    AnchorStyles anchors = Anchors::defaultAnchors();
    bool fill = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget && event->type() == QEvent::ParentChange)
            attach();
        return false;
    }
};

// Lives as a child object of a parent widget: follows its resizes and forgets children that leave it.
class ParentWatch : public QObject {
public:
    explicit ParentWatch(QWidget* parent) : QObject(parent), m_parent(parent)
    {
        watches().insert(parent, this);
        parent->installEventFilter(this);
    }
    ~ParentWatch() override { watches().remove(m_parent); }

    QHash<const QObject*, AnchorRecord> records;
    // Children in the order they were anchored. Kept as objects: a child leaves from inside ~QObject, when it
    // is no longer a widget, and must not be converted to one then.
    QList<const QObject*> order;

    void take(QWidget* child)
    {
        AnchorRecord r;
        takeDistances(r, child->geometry(), m_parent->size());
        if (!records.contains(child))
            order.append(child);
        records.insert(child, r);
    }
    void forget(const QObject* child)
    {
        if (records.remove(child))
            order.removeOne(child);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_parent) {
            if (event->type() == QEvent::Resize)
                Anchors::layout(m_parent);
            else if (event->type() == QEvent::ChildRemoved)
                forget(static_cast<QChildEvent*>(event)->child());
        }
        return false;
    }

private:
    QWidget* m_parent;
};

ParentWatch* watchOf(QWidget* parent)
{
    if (ParentWatch* w = watches().value(parent))
        return w;
    return new ParentWatch(parent);
}

void ChildAnchors::attach()
{
    QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow())
        return;
    if (!fill && anchors == Anchors::defaultAnchors()) {
        if (ParentWatch* w = watches().value(parent))
            w->forget(widget);
        return;
    }
    watchOf(parent)->take(widget);
    if (fill)
        SyncGeometry::set(widget, QRect(QPoint(0, 0), parent->size()));
}

ChildAnchors* anchorsOf(QWidget* widget)
{
    if (ChildAnchors* a = ChildAnchors::of(widget))
        return a;
    return new ChildAnchors(widget);
}

} // namespace

void Anchors::set(QWidget* child, AnchorStyles anchors)
{
    ChildAnchors* a = anchorsOf(child);
    a->anchors = anchors;
    a->fill = false;
    a->attach();
}

AnchorStyles Anchors::of(const QWidget* child)
{
    const ChildAnchors* a = ChildAnchors::of(child);
    return a ? a->anchors : defaultAnchors();
}

void Anchors::dockFill(QWidget* child)
{
    ChildAnchors* a = anchorsOf(child);
    a->anchors = all();
    a->fill = true;
    a->attach();
}

void Anchors::layout(QWidget* parent)
{
    QPointer<ParentWatch> watch = watches().value(parent);
    if (!watch)
        return;
    const QSize ps = parent->size();
    const QList<const QObject*> order = watch->order;
    for (const QObject* object : order) {
        if (!watch || !watch->records.contains(object))
            continue;
        // Still recorded, so still a live child widget: it is forgotten when it leaves.
        QWidget* child = static_cast<QWidget*>(const_cast<QObject*>(object));
        const ChildAnchors* a = ChildAnchors::of(child);
        if (!a)
            continue;
        AnchorRecord& r = watch->records[child];
        if (!a->fill && child->geometry() != r.applied)
            takeDistances(r, child->geometry(), r.parentSize);  // moved or resized by code since
        const QRect g = target(a->anchors, a->fill, r, ps);
        r.applied = g;
        r.parentSize = ps;
        // The child's resize event lays out its own children (anchors, scroll panels), also while hidden.
        SyncGeometry::set(child, g);
    }
}
