#pragma once
#include <QEvent>
#include <QMargins>

#include <optional>

class QWidget;

// What top-level windows need from the X11 window system beyond Qt: a title that is really empty (for an
// empty title Qt writes the application's name into _NET_WM_NAME, which the window manager shows), and the
// window manager's frame before the window is first mapped, so that outer sizes are right from the first
// showing. On other platforms nothing is done and no frame is known here.
class X11Window {
public:
    // Empties the title the window manager shows for the window's native window (which must exist).
    static void clearTitle(QWidget* window);

    // The frame the window manager puts, or will put, around the window (_NET_FRAME_EXTENTS). For a native
    // window that is not mapped yet and has no frame yet, the window manager is asked for it
    // (_NET_REQUEST_FRAME_EXTENTS), once per window, and its answer awaited briefly. nullopt: not X11, no
    // native window, no window manager or no answer (yet).
    static std::optional<QMargins> frameExtents(const QWidget* window);

    // Posted to a top-level window when its frame extents have changed: a late answer of the window manager,
    // or a frame changed while the window is shown.
    static QEvent::Type frameExtentsChangedEvent();
};
