// Top-level windows on an X server of their own, with the openbox window manager and without one (CTest runs
// both): the titles of message boxes as the window manager shows them, and outer sizes, which only a window
// manager's frame makes differ from client sizes.
#include "BoxAnswerer.h"
#include "DesktopProbe.h"
#include "MessageBoxRouter.h"
#include "WidgetEvents.h"
#include "WindowFrame.h"

#include <QResizeEvent>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// Switches openbox's decorations of a shown window off or on, as its window menu does.
void setDecorated(QWidget* window, bool decorated)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = decorated ? 0 : 1;  // remove, add
    message.data.data32[1] = atom("_OB_WM_STATE_UNDECORATED");
    message.data.data32[3] = 1;  // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

QString quoted(const QString& text)
{
    return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(DesktopProbe::onX11(), "run on an X server (tests/support/xvfb-openbox.sh)");
    }

    void boxTitles_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("owned");
        QTest::newRow("empty caption, owned") << QString() << true;
        QTest::newRow("empty caption, no owner") << QString() << false;
        QTest::newRow("caption, owned") << QStringLiteral("更新提醒") << true;
        QTest::newRow("caption, no owner") << QStringLiteral("ThreadException") << false;
    }
    void boxTitles()
    {
        QFETCH(QString, caption);
        QFETCH(bool, owned);
        QWidget owner;
        if (owned) {
            owner.resize(400, 300);
            owner.setWindowTitle(QStringLiteral("Zuva资源库"));
            owner.show();
            QVERIFY(DesktopProbe::waitForFrame(&owner));
        }
        // What the X server holds for the box, and what the window manager makes of it, while it is shown.
        bool framed = false;
        QMap<QString, QString> titles;
        BoxAnswerer answerer(QMessageBox::Ok, [&](QMessageBox* box) {
            framed = DesktopProbe::waitForFrame(box);
            for (const char* name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_VISIBLE_NAME"})
                titles[QLatin1String(name)] = DesktopProbe::property(box, name).value_or(QStringLiteral("(none)"));
        });
        MessageBoxRouter::show(owned ? &owner : nullptr, QStringLiteral("文本"), caption, QMessageBox::Ok,
                               QMessageBox::Critical);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(framed);
        QCOMPARE(answerer.seen.first().caption, caption);
        QCOMPARE(titles.value(QStringLiteral("_NET_WM_NAME")), quoted(caption));
        QCOMPARE(titles.value(QStringLiteral("WM_NAME")), quoted(caption));
        if (DesktopProbe::windowManagerRuns())
            QCOMPARE(titles.value(QStringLiteral("_NET_WM_VISIBLE_NAME")), quoted(caption));
    }

    void outerSizesFromTheFirstShowing_data()
    {
        QTest::addColumn<bool>("nativeFirst");
        QTest::newRow("set on the native window") << true;
        QTest::newRow("set before the native window exists") << false;
    }
    void outerSizesFromTheFirstShowing()
    {
        QFETCH(bool, nativeFirst);
        QWidget window;
        window.resize(400, 300);
        if (nativeFirst)
            (void)window.winId();
        WindowFrame::setOuterHeight(&window, 250);
        WindowFrame::setOuterMinimumSize(&window, QSize(300, 200));
        QList<QSize> shownSizes;
        WidgetEvents::of(&window)->on(QEvent::Resize, [&](QEvent* e) {
            if (window.windowHandle() && window.windowHandle()->isExposed())
                shownSizes.append(static_cast<QResizeEvent*>(e)->size());
        });
        window.show();
        QVERIFY(DesktopProbe::waitForFrame(&window));

        QCOMPARE(DesktopProbe::outerGeometry(&window).height(), 250);
        QCOMPARE(window.width(), 400);
        QVERIFY2(shownSizes.isEmpty(), "sized before it was mapped: no jump on the screen");
        window.resize(10, 10);
        QTRY_COMPARE(DesktopProbe::outerGeometry(&window).size(), QSize(300, 200));
    }

    void outerSizesFollowAChangedFrame()
    {
        if (!DesktopProbe::windowManagerRuns())
            QSKIP("a bare X server draws no frame");
        QWidget window;
        window.resize(400, 300);
        WindowFrame::setOuterHeight(&window, 250);
        WindowFrame::setOuterMinimumSize(&window, QSize(300, 200));
        int layouts = 0;
        WindowFrame::onFrameChange(&window, [&] { ++layouts; });
        window.show();
        QVERIFY(DesktopProbe::waitForFrame(&window));
        const QMargins decorated = DesktopProbe::frameExtents(&window);
        QCOMPARE(window.height() + decorated.top() + decorated.bottom(), 250);
        const int layoutsShown = layouts;

        setDecorated(&window, false);
        QTRY_VERIFY(DesktopProbe::frameExtents(&window) != decorated);
        const QMargins bare = DesktopProbe::frameExtents(&window);
        QTRY_COMPARE(window.height() + bare.top() + bare.bottom(), 250);
        QCOMPARE(window.minimumSize().grownBy(bare), QSize(300, 200));
        QCOMPARE(window.width(), 400);
        QTRY_VERIFY(layouts > layoutsShown);

        // A height the user has chosen stays when the frame changes again.
        window.resize(400, 280);
        setDecorated(&window, true);
        QTRY_COMPARE(DesktopProbe::frameExtents(&window), decorated);
        QTRY_COMPARE(window.minimumSize().grownBy(decorated), QSize(300, 200));
        QCOMPARE(window.height(), 280);
    }
};

QTEST_MAIN(WindowManagerTest)

#include "tst_window_manager.moc"
