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
    AnchorStyles anchors;
    bool fill = false;
    // Distances to the parent's edges; `centreX`/`centreY` are offsets from the parent's centre, used when
    // neither edge of that direction is anchored.
    int left = 0, top = 0, right = 0, bottom = 0, centreX = 0, centreY = 0;
    QSize parentSize;  // the parent size the geometry below belongs to
    QRect applied;     // the geometry this helper gave the child last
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

QRect target(const AnchorRecord& r, const QSize& ps)
{
    if (r.fill)
        return QRect(QPoint(0, 0), ps);
    int x, w, y, h;
    place(r.anchors.testFlag(Anchor::Left), r.anchors.testFlag(Anchor::Right), r.left, r.right, r.centreX,
          r.applied.width(), ps.width(), x, w);
    place(r.anchors.testFlag(Anchor::Top), r.anchors.testFlag(Anchor::Bottom), r.top, r.bottom, r.centreY,
          r.applied.height(), ps.height(), y, h);
    return QRect(x, y, w, h);
}

class ParentWatch;
QHash<const QWidget*, ParentWatch*>& watches()
{
    static QHash<const QWidget*, ParentWatch*> all;
    return all;
}

// Lives as a child object of the parent widget: follows its resizes and forgets children that leave it.
class ParentWatch : public QObject {
public:
    explicit ParentWatch(QWidget* parent) : QObject(parent), m_parent(parent)
    {
        watches().insert(parent, this);
        parent->installEventFilter(this);
    }
    ~ParentWatch() override { watches().remove(m_parent); }

    QHash<const QObject*, AnchorRecord> records;
    QList<const QObject*> order;  // children in the order their anchors were first set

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

ParentWatch* watchOf(QWidget* parent, bool create)
{
    if (ParentWatch* w = watches().value(parent))
        return w;
    return create ? new ParentWatch(parent) : nullptr;
}

} // namespace

void Anchors::set(QWidget* child, AnchorStyles anchors)
{
    QWidget* parent = child->parentWidget();
    Q_ASSERT_X(parent, "Anchors::set", "the child needs a parent");
    if (!parent)
        return;
    ParentWatch* watch = watchOf(parent, anchors != defaultAnchors());
    if (!watch)
        return;
    if (anchors == defaultAnchors()) {
        watch->forget(child);
        return;
    }
    AnchorRecord r;
    r.anchors = anchors;
    takeDistances(r, child->geometry(), parent->size());
    if (!watch->records.contains(child))
        watch->order.append(child);
    watch->records.insert(child, r);
}

AnchorStyles Anchors::of(const QWidget* child)
{
    const QWidget* parent = child->parentWidget();
    if (!parent)
        return defaultAnchors();
    const ParentWatch* watch = watches().value(parent);
    if (!watch || !watch->records.contains(child))
        return defaultAnchors();
    return watch->records.value(child).anchors;
}

void Anchors::dockFill(QWidget* child)
{
    QWidget* parent = child->parentWidget();
    Q_ASSERT_X(parent, "Anchors::dockFill", "the child needs a parent");
    if (!parent)
        return;
    ParentWatch* watch = watchOf(parent, true);
    AnchorRecord r;
    r.anchors = all();
    r.fill = true;
    takeDistances(r, QRect(QPoint(0, 0), parent->size()), parent->size());
    if (!watch->records.contains(child))
        watch->order.append(child);
    watch->records.insert(child, r);
    SyncGeometry::set(child, r.applied);
}

void Anchors::layout(QWidget* parent)
{
    QPointer<ParentWatch> watch = watchOf(parent, false);
    if (!watch)
        return;
    const QSize ps = parent->size();
    const QList<const QObject*> order = watch->order;
    for (const QObject* key : order) {
        if (!watch || !watch->records.contains(key))
            continue;
        QWidget* child = const_cast<QWidget*>(static_cast<const QWidget*>(key));
        AnchorRecord& r = watch->records[key];
        if (!r.fill && child->geometry() != r.applied)
            takeDistances(r, child->geometry(), r.parentSize);  // moved or resized by code since
        const QRect g = target(r, ps);
        r.applied = g;
        r.parentSize = ps;
        // The child's resize event lays out its own children (anchors, scroll panels), also while hidden.
        SyncGeometry::set(child, g);
    }
}
