/*
 * Keeps one process-wide exception handler and wraps event delivery on the UI thread in a
 * catch-all that passes escaped exceptions to it.
 */
#include "ZuvaApplication.h"

#include <QThread>

namespace {
ZuvaApplication::ThreadExceptionHandler& handlerSlot()
{
    static ZuvaApplication::ThreadExceptionHandler handler;
    return handler;
}
} // namespace

ZuvaApplication::ZuvaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ZuvaApplication::setThreadExceptionHandler(ThreadExceptionHandler handler)
{
    handlerSlot() = std::move(handler);
}

bool ZuvaApplication::notify(QObject* receiver, QEvent* event)
{
    const ThreadExceptionHandler& handler = handlerSlot();
    if (!handler || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handler(receiver, std::current_exception());
        // Counts the event as handled, since the receiver's own result was lost with the
        // exception.
        return true;
    }
}
