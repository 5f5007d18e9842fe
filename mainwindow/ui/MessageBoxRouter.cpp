#include "MessageBoxRouter.h"

#include "X11Window.h"

#include <QCoreApplication>
#include <QThread>

namespace {
MessageBoxRouter::Handler& handlerSlot()
{
    static MessageBoxRouter::Handler handler;
    return handler;
}

QMessageBox::StandardButton showOnUiThread(const MessageBoxRouter::Request& r)
{
    if (const MessageBoxRouter::Handler& h = handlerSlot())
        return h(r);
    QString shown = r.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(r.icon, r.caption, shown, r.buttons, r.owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(MessageBoxRouter::firstButton(r.buttons));
    if (r.caption.isEmpty()) {
        // Qt titles a window without a title after the program; an empty caption is shown empty.
        (void)box.winId();
        X11Window::clearTitle(&box);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
} // namespace

QMessageBox::StandardButton MessageBoxRouter::show(QWidget* owner, const QString& text, const QString& caption,
                                                   QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    const Request request{owner, text, caption, buttons, icon};
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no box can be shown, so the default button is the answer.
    if (!app)
        return firstButton(buttons);
    if (QThread::currentThread() == app->thread())
        return showOnUiThread(request);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // The blocking call keeps request and answer alive on this stack until the UI thread has
    // written the result. Made on the UI thread itself it would deadlock, hence the direct call
    // above.
    QMetaObject::invokeMethod(app, [&] { answer = showOnUiThread(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

MessageBoxRouter::Handler MessageBoxRouter::setHandler(Handler handler)
{
    Handler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

QMessageBox::StandardButton MessageBoxRouter::firstButton(QMessageBox::StandardButtons buttons)
{
    // Yes and No together give Yes, Retry and Cancel give Retry; a set with none of these gives
    // NoButton.
    for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Yes,
                                          QMessageBox::No, QMessageBox::Ignore, QMessageBox::Cancel}) {
        if (buttons.testFlag(b))
            return b;
    }
    return QMessageBox::NoButton;
}
