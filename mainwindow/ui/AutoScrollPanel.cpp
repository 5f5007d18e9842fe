#include "AutoScrollPanel.h"

#include "Anchors.h"
#include "Controls.h"
#include "SyncGeometry.h"

#include <QChildEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

AutoScrollPanel::AutoScrollPanel(QWidget* parent)
    : QWidget(parent), m_contents(new QWidget(this)), m_vbar(new QScrollBar(Qt::Vertical, this)),
      m_hbar(new QScrollBar(Qt::Horizontal, this))
{
    m_contents->setObjectName(QStringLiteral("contents"));
    m_vbar->setObjectName(QStringLiteral("verticalScrollBar"));
    m_hbar->setObjectName(QStringLiteral("horizontalScrollBar"));
    m_vbar->hide();
    m_hbar->hide();
    m_vbar->setSingleStep(20);
    m_hbar->setSingleStep(20);
    m_contents->installEventFilter(this);
    connect(m_vbar, &QScrollBar::valueChanged, this, &AutoScrollPanel::scrolled);
    connect(m_hbar, &QScrollBar::valueChanged, this, &AutoScrollPanel::scrolled);
    // Virtual calls made here still reach this class's empty arrangeControls(); a subclass that
    // places controls needs another relayout from its own constructor.
    relayout();
}

void AutoScrollPanel::setAutoScroll(bool on)
{
    if (m_autoScroll == on)
        return;
    m_autoScroll = on;
    if (!on) {
        m_vbar->setValue(0);
        m_hbar->setValue(0);
    }
    relayout();
}

QPoint AutoScrollPanel::scrollPosition() const
{
    return QPoint(m_hbar->value(), m_vbar->value());
}

void AutoScrollPanel::setScrollPosition(const QPoint& position)
{
    m_hbar->setValue(position.x());
    m_vbar->setValue(position.y());
}

void AutoScrollPanel::suspendLayout()
{
    ++m_suspended;
}

void AutoScrollPanel::resumeLayout()
{
    if (m_suspended > 0 && --m_suspended == 0 && m_pending) {
        m_pending = false;
        relayout();
    }
}

AutoScrollPanel::ControlBatch::ControlBatch(AutoScrollPanel* panel)
    : m_panel(panel), m_contentsShown(!panel->contents()->isHidden())
{
    m_panel->suspendLayout();
    m_panel->contents()->hide();
}

AutoScrollPanel::ControlBatch::~ControlBatch()
{
    // Laid out while hidden: the controls are moved without a repaint each.
    m_panel->resumeLayout();
    if (!m_contentsShown)
        return;
    // The polish each new control has queued, delivered first: a control with an event still queued makes
    // the toolkit search the whole queue for every further event posted to it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    m_panel->contents()->show();
    // Showing the contents queued one deferred repaint per control, and the toolkit's repaint of many
    // separately dirty siblings costs the square of their number. One repaint of each shown window covers
    // them all, and any other deferred repaint dropped with them.
    QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->update();
}

void AutoScrollPanel::relayout()
{
    if (m_suspended > 0) {
        m_pending = true;
        return;
    }
    if (m_depth > 0) {
        m_again = true;  // a control moved while we were placing things: measure once more afterwards
        return;
    }
    ++m_depth;
    for (int pass = 0; pass < 4; ++pass) {
        m_again = false;
        layoutOnce();
        if (!m_again)
            break;
    }
    --m_depth;
}

void AutoScrollPanel::layoutOnce()
{
    const QSize full = size();
    const int barWidth = m_vbar->sizeHint().width();
    const int barHeight = m_hbar->sizeHint().height();
    bool needV = false, needH = false;
    int cw = full.width(), ch = full.height();
    QSize ext;
    // A bar once needed stays needed within this loop, so the flags change at most twice and the
    // third round works with the final sizes. Example: panel 200x100, bars 16 thick, controls
    // reaching 190x150. Round one finds 150 > 100 and adds the vertical bar, round two finds 190 >
    // 184 and adds the horizontal one, round three changes nothing.
    for (int i = 0; i < 3; ++i) {
        cw = std::max(0, full.width() - (needV ? barWidth : 0));
        ch = std::max(0, full.height() - (needH ? barHeight : 0));
        arrangeControls(cw);
        if (!m_autoScroll)
            break;
        ext = extent();
        const bool v = needV || ext.height() > ch;
        const bool h = needH || ext.width() > cw;
        if (v == needV && h == needH)
            break;
        needV = v;
        needH = h;
    }
    const QSize area = m_autoScroll ? QSize(std::max(cw, ext.width()), std::max(ch, ext.height())) : QSize(cw, ch);

    // The ranges come before the contents are placed: a smaller range can clamp the bar's value,
    // and the last line below reads that value. In the example above the vertical range is 0 to
    // 150 - 84 = 66.
    m_vbar->setRange(0, std::max(0, area.height() - ch));
    m_vbar->setPageStep(std::max(1, ch));
    m_hbar->setRange(0, std::max(0, area.width() - cw));
    m_hbar->setPageStep(std::max(1, cw));
    SyncGeometry::set(m_vbar, QRect(full.width() - barWidth, 0, barWidth, ch));
    SyncGeometry::set(m_hbar, QRect(0, full.height() - barHeight, cw, barHeight));
    m_vbar->setVisible(needV);
    m_hbar->setVisible(needH);
    SyncGeometry::set(m_contents, QRect(-m_hbar->value(), -m_vbar->value(), area.width(), area.height()));
}

QSize AutoScrollPanel::extent() const
{
    int w = 0, h = 0;
    for (QWidget* c : Controls::list(m_contents)) {
        // isHidden() looks at the control's own state, so controls still count while the panel
        // itself is not shown.
        if (c->isHidden())
            continue;
        const AnchorStyles a = Anchors::of(c);
        const QRect g = c->geometry();
        if (!a.testFlag(Anchor::Right))
            w = std::max(w, g.x() + g.width());
        if (!a.testFlag(Anchor::Bottom))
            h = std::max(h, g.y() + g.height());
    }
    return QSize(w, h);
}

void AutoScrollPanel::scrolled()
{
    SyncGeometry::move(m_contents, QPoint(-m_hbar->value(), -m_vbar->value()));
}

void AutoScrollPanel::arrangeControls(int) {}

void AutoScrollPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AutoScrollPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void AutoScrollPanel::wheelEvent(QWheelEvent* event)
{
    // The horizontal bar gets the wheel only when there is no vertical one; with neither, the base
    // class leaves the event to the parent.
    QScrollBar* bar = m_vbar->isVisibleTo(this) ? m_vbar : (m_hbar->isVisibleTo(this) ? m_hbar : nullptr);
    if (bar)
        QCoreApplication::sendEvent(bar, event);
    else
        QWidget::wheelEvent(event);
}

bool AutoScrollPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contents) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
            relayout();
        } else if (event->type() == QEvent::ChildRemoved) {
            relayout();
        }
    } else if (watched->parent() == m_contents) {
        // The filter stays installed on a control that has left the contents; the parent check
        // above keeps its later events from causing a layout.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:  // sent also while the panel is hidden, unlike Show and Hide
        case QEvent::HideToParent:
            relayout();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
