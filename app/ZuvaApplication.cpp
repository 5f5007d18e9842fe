#include "ZuvaApplication.h"

#include <QLibraryInfo>
#include <QThread>

namespace {
ZuvaApplication::ThreadExceptionHandler& handlerSlot()
{
    static ZuvaApplication::ThreadExceptionHandler handler;
    return handler;
}
} // namespace

ZuvaApplication::ZuvaApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program speaks Chinese only, and so does the toolkit: standard buttons, Qt's socket and network
    // errors. Installed before any window or box exists; where Qt has no translation its own text stays.
    if (m_toolkitTranslation.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_toolkitTranslation);
}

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
