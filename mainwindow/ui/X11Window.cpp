#include "X11Window.h"

#include <QWidget>

#ifdef ZUVA_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {
// How long a window that is about to be shown waits for the window manager to tell its frame. Openbox
// answers within a few milliseconds.
constexpr int kFrameAnswerMs = 200;
const char kAskedProperty[] = "_zuva_frameExtentsAskedFor";

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct Atoms {
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
};

const Atoms& atoms(xcb_connection_t* c)
{
    static xcb_connection_t* internedFor = nullptr;
    static Atoms atoms;
    if (internedFor == c)
        return atoms;
    const char* names[] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
                           "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK"};
    xcb_atom_t* targets[] = {&atoms.netWmName, &atoms.utf8String, &atoms.frameExtents, &atoms.requestFrameExtents,
                           &atoms.supported, &atoms.supportingWmCheck};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    for (size_t i = 0; i < std::size(names); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        *targets[i] = reply ? reply->atom : XCB_ATOM_NONE;
    }
    internedFor = c;
    return atoms;
}

xcb_window_t nativeWindow(const QWidget* window)
{
    return window && window->isWindow() ? static_cast<xcb_window_t>(window->internalWinId()) : XCB_WINDOW_NONE;
}

std::optional<QMargins> readFrameExtents(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atoms(c).frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A running window manager (its check window names itself) that says it answers frame-extent requests.
bool managerAnswersFrameRequests(xcb_connection_t* c, xcb_window_t root)
{
    const Atoms& a = atoms(c);
    const std::optional<xcb_window_t> check = windowProperty(c, root, a.supportingWmCheck);
    if (!check || windowProperty(c, *check, a.supportingWmCheck) != check)
        return false;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, a.supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* supported = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(supported, supported + count, a.requestFrameExtents) != supported + count;
}

bool isUnmapped(xcb_connection_t* c, xcb_window_t window, xcb_window_t* root)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!attributes || !geometry)
        return false;
    *root = geometry->root;
    return attributes->map_state == XCB_MAP_STATE_UNMAPPED;
}

// Tells a window that the window manager has changed its frame extents.
// Owned by the application object: destroyed with it, it takes itself off the event dispatcher.
class FrameExtentsWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FrameExtentsWatch(QEvent::Type type, QCoreApplication* app) : QObject(app), m_type(type)
    {
        app->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* c = connection();
        if (!c || notify->atom != atoms(c).frameExtents)
            return false;
        if (QWidget* window = QWidget::find(notify->window))
            QCoreApplication::postEvent(window, new QEvent(m_type));
        return false;
    }

private:
    QEvent::Type m_type;
};
} // namespace

void X11Window::clearTitle(QWidget* window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || id == XCB_WINDOW_NONE)
        return;
    // WM_NAME already holds the empty title; _NET_WM_NAME, which window managers prefer, gets it too.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms(c).netWmName, atoms(c).utf8String, 8, 0, "");
    xcb_flush(c);
}

std::optional<QMargins> X11Window::frameExtents(const QWidget* window)
{
    xcb_connection_t* c = connection();
    const xcb_window_t id = nativeWindow(window);
    if (!c || id == XCB_WINDOW_NONE)
        return std::nullopt;
    if (std::optional<QMargins> known = readFrameExtents(c, id))
        return known;

    // Asked once per native window: a window manager that does not answer is not waited for again.
    auto* asking = const_cast<QWidget*>(window);
    if (asking->property(kAskedProperty).toULongLong() == id)
        return std::nullopt;
    asking->setProperty(kAskedProperty, QVariant::fromValue<qulonglong>(id));
    xcb_window_t root = XCB_WINDOW_NONE;
    if (!isUnmapped(c, id, &root) || !managerAnswersFrameRequests(c, root))
        return std::nullopt;

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = atoms(c).requestFrameExtents;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    // The answer is a property on the window; each look is a round trip to the server.
    const QDeadlineTimer deadline(kFrameAnswerMs);
    do {
        if (std::optional<QMargins> answered = readFrameExtents(c, id))
            return answered;
        QThread::usleep(200);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

QEvent::Type X11Window::frameExtentsChangedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    static QPointer<QCoreApplication> watched;
    if (watched != QCoreApplication::instance() && connection()) {
        // One watch per application object, living as long as it.
        new FrameExtentsWatch(type, QCoreApplication::instance());
        watched = QCoreApplication::instance();
    }
    return type;
}

#else

void X11Window::clearTitle(QWidget*) {}

std::optional<QMargins> X11Window::frameExtents(const QWidget*)
{
    return std::nullopt;
}

QEvent::Type X11Window::frameExtentsChangedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

#endif
