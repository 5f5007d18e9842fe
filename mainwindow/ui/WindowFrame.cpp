#include "WindowFrame.h"

#include "SyncGeometry.h"
#include "X11Window.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
const char kFollowerName[] = "_zuva_windowFrame";

QMargins reportedByQt(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// Keeps the outer sizes of one window when its frame changes: the frame that a window manager tells only
// when the window is shown (or after it has been mapped), and a frame changed while the window is shown.
class FrameFollower : public QObject {
public:
    static FrameFollower* of(QWidget* window)
    {
        if (auto* existing = window->findChild<QObject*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly))
            return static_cast<FrameFollower*>(existing);
        return new FrameFollower(window);
    }

    void setOuterHeight(int outerHeight)
    {
        m_outerHeight = outerHeight;
        m_heightSet = m_window->height();  // applied now, whatever the height is
        apply();
    }
    void setOuterMinimumSize(const QSize& outerSize)
    {
        m_outerMinimum = outerSize;
        apply();
    }
    void addLayout(std::function<void()> layout)
    {
        if (!m_applied)
            m_applied = WindowFrame::margins(m_window);  // the frame the caller has just laid out for
        m_layouts.push_back(std::move(layout));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Shown: sent before the native window is mapped, which is when a window manager can be asked.
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == m_frameChanged)) {
            if (WindowFrame::margins(m_window) != m_applied) {
                apply();
                for (const std::function<void()>& layout : m_layouts)
                    layout();
            }
        }
        return false;
    }

private:
    explicit FrameFollower(QWidget* window)
        : QObject(window), m_window(window), m_frameChanged(X11Window::frameExtentsChangedEvent())
    {
        setObjectName(QLatin1String(kFollowerName));
        window->installEventFilter(this);
    }

    void apply()
    {
        const QMargins m = WindowFrame::margins(m_window);
        m_applied = m;
        if (m_outerMinimum)
            m_window->setMinimumSize(std::max(0, m_outerMinimum->width() - m.left() - m.right()),
                                     std::max(0, m_outerMinimum->height() - m.top() - m.bottom()));
        // A height that the user or the program has changed since is theirs.
        if (m_outerHeight && m_window->height() == m_heightSet) {
            m_heightSet = std::max(0, *m_outerHeight - m.top() - m.bottom());
            SyncGeometry::resize(m_window, QSize(m_window->width(), m_heightSet));
        }
    }

    QWidget* m_window;
    QEvent::Type m_frameChanged;
    std::optional<QMargins> m_applied;
    std::optional<int> m_outerHeight;
    int m_heightSet = -1;
    std::optional<QSize> m_outerMinimum;
    std::vector<std::function<void()>> m_layouts;
};
} // namespace

QMargins WindowFrame::margins(const QWidget* window)
{
    if (const std::optional<QMargins> extents = X11Window::frameExtents(window))
        return *extents;
    return reportedByQt(window);
}

QSize WindowFrame::outerSize(const QWidget* window)
{
    return window->size().grownBy(margins(window));
}

void WindowFrame::setOuterHeight(QWidget* window, int outerHeight)
{
    FrameFollower::of(window)->setOuterHeight(outerHeight);
}

void WindowFrame::setOuterMinimumSize(QWidget* window, const QSize& outerSize)
{
    FrameFollower::of(window)->setOuterMinimumSize(outerSize);
}

void WindowFrame::moveOuter(QWidget* window, const QPoint& position)
{
    const QMargins m = margins(window);
    SyncGeometry::set(window, QRect(position + QPoint(m.left(), m.top()), window->size()));
}

void WindowFrame::onFrameChange(QWidget* window, std::function<void()> layout)
{
    FrameFollower::of(window)->addLayout(std::move(layout));
}
