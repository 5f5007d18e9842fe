#include "Program.h"

#include "ApplicationConfiguration.h"
#include "ExceptionText.h"
#include "Form1.h"
#include "MessageBoxRouter.h"
#include "StackTrace.h"
#include "ZuvaApplication.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {
std::thread::id g_uiThread;
std::atomic<bool> g_terminating{false};

char g_programName[] = "zuva";
char* g_argv[] = {g_programName, nullptr};
int g_argc = 1;

void showErrorBox(const QString& text, const QString& caption)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Failed before the application object existed: make one to show the box, if this is the UI thread.
        if (std::this_thread::get_id() != g_uiThread) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        app = new ZuvaApplication(g_argc, g_argv);  // the process ends right after the box
    }
    if (QThread::currentThread() == app->thread()) {
        MessageBoxRouter::show(nullptr, text, caption, QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    // Widgets live on the UI thread only: the box is shown there while this thread waits. If the UI thread
    // does not take it up (blocked, or its loop has ended), the text goes to standard error instead.
    struct Handshake {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool done = false;
    };
    auto handshake = std::make_shared<Handshake>();
    QMetaObject::invokeMethod(
        app,
        [handshake, text, caption] {
            {
                std::lock_guard<std::mutex> lock(handshake->mutex);
                handshake->started = true;
            }
            handshake->changed.notify_all();
            MessageBoxRouter::show(nullptr, text, caption, QMessageBox::Ok, QMessageBox::Critical);
            {
                std::lock_guard<std::mutex> lock(handshake->mutex);
                handshake->done = true;
            }
            handshake->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(handshake->mutex);
    if (!handshake->changed.wait_for(lock, std::chrono::seconds(10), [&] { return handshake->started; })) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(caption), qPrintable(text));
        return;
    }
    handshake->changed.wait(lock, [&] { return handshake->done; });
}

[[noreturn]] void onTerminate()
{
    if (g_terminating.exchange(true)) {
        // Another thread is reporting its failure already and ends the process after its box.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    Program::UnhandledExceptionEventArgs args;
    args.exceptionObject = std::current_exception();
    args.stackAtFailure = StackTrace::capture(0);
    Program::CurrentDomain_UnhandledException(nullptr, args);
    std::abort();
}
} // namespace

void Program::InstallLastChanceHandlers()
{
    g_uiThread = std::this_thread::get_id();
    ZuvaApplication::setThreadExceptionHandler([](QObject* sender, std::exception_ptr exception) {
        Application_ThreadException(sender, ThreadExceptionEventArgs{std::move(exception)});
    });
    std::set_terminate(&onTerminate);
}

void Program::Main()
{
    InstallLastChanceHandlers();
    ApplicationConfiguration::Initialize();
    // On Windows the application object also puts the UI thread into the single-threaded apartment.
    ZuvaApplication app(g_argc, g_argv);
    Form1 form;
    form.show();  // Load runs here; Shown follows from the event loop
    app.exec();
}

void Program::Application_ThreadException(QObject*, const ThreadExceptionEventArgs& e)
{
    MessageBoxRouter::show(nullptr, ExceptionText::describe(e.exception), QStringLiteral("ThreadException"),
                           QMessageBox::Ok, QMessageBox::Critical);
}

void Program::CurrentDomain_UnhandledException(QObject*, const UnhandledExceptionEventArgs& e)
{
    QString text;
    if (e.exceptionObject) {
        text = ExceptionText::describe(e.exceptionObject, e.stackAtFailure);
    } else {
        text = QStringLiteral("std::terminate was called without an active exception");
        for (const QString& line : StackTrace::describe(e.stackAtFailure))
            text += QStringLiteral("\n   at ") + line;
    }
    showErrorBox(text, QStringLiteral("UnhandledException"));
}
