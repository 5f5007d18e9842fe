#pragma once
// What the X server and its window manager say about a window, read with xprop and xwininfo, apart from Qt
// and from the program's own code. Tests run on an X server of their own through xvfb-openbox.sh; under the offscreen
// platform there is no frame and no window manager.
#include <QGuiApplication>
#include <QMargins>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <optional>

namespace DesktopProbe {

inline bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The value xprop prints for a property of a window ("root" for the root window), without its name and
// type: texts in double quotes, an empty text as nothing at all; nullopt when the window has no such property.
inline std::optional<QString> property(const QString& window, const char* name)
{
    QProcess xprop;
    QStringList args{QStringLiteral("-notype")};
    if (window == QLatin1String("root"))
        args << QStringLiteral("-root");
    else
        args << QStringLiteral("-id") << window;
    xprop.start(QStringLiteral("xprop"), args << QLatin1String(name));
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return std::nullopt;
    QString out = QString::fromUtf8(xprop.readAllStandardOutput());  // "NAME = value\n"
    if (out.endsWith(u'\n'))
        out.chop(1);
    const QString prefix = QLatin1String(name) + QStringLiteral(" = ");
    if (!out.startsWith(prefix))
        return std::nullopt;  // "NAME:  not found."
    return out.mid(prefix.size());
}

inline std::optional<QString> property(const QWidget* window, const char* name)
{
    return property(QString::number(window->winId()), name);
}

inline bool windowManagerRuns()
{
    if (!onX11())
        return false;
    QProcess xprop;  // prints "_NET_SUPPORTING_WM_CHECK: window id # 0x…" while a window manager runs
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id #");
}

// The frame the window manager has put around the window (left, top, right, bottom); none without one.
inline QMargins frameExtents(const QWidget* window)
{
    if (!onX11())
        return {};
    const std::optional<QString> value = property(window, "_NET_FRAME_EXTENTS");
    if (!value)
        return {};
    const QStringList parts = value->split(QStringLiteral(", "));
    if (parts.size() != 4)
        return {};
    return QMargins(parts[0].toInt(), parts[2].toInt(), parts[1].toInt(), parts[3].toInt());
}

// The window's client area on the screen as the X server has it; nullopt off X11.
inline std::optional<QRect> clientGeometry(const QWidget* window)
{
    if (!onX11())
        return std::nullopt;
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto field = [&out](const char* label) {
        const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// The window with its frame on the screen: the X server's client area and the window manager's frame on X11,
// Qt's frame geometry elsewhere.
inline QRect outerGeometry(const QWidget* window)
{
    if (const std::optional<QRect> client = clientGeometry(window))
        return client->marginsAdded(frameExtents(window));
    return window->frameGeometry();
}

// Waits until the window is on the screen and, under a window manager, framed.
inline bool waitForFrame(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    return !windowManagerRuns() || QTest::qWaitFor([window] { return !frameExtents(window).isNull(); });
}

} // namespace DesktopProbe
