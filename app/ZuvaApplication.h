#pragma once
#include <QApplication>
#include <QTranslator>

#include <exception>
#include <functional>

// The application object, with Qt's own texts in Chinese. An exception that escapes an event handler or any
// other callback run by the UI thread's event loop (slots, posted calls, continuations) goes to the UI-thread
// exception handler, and the loop goes on with the next event. Events of other threads are delivered
// untouched: what escapes there ends in std::terminate.
class ZuvaApplication : public QApplication {
    Q_OBJECT
public:
    using ThreadExceptionHandler = std::function<void(QObject* sender, std::exception_ptr exception)>;

    ZuvaApplication(int& argc, char** argv);

    // May be set before the application object exists.
    static void setThreadExceptionHandler(ThreadExceptionHandler handler);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_toolkitTranslation;
};
