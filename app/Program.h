#pragma once
#include <QObject>

#include <exception>
#include <vector>

// Process start-up and the two last-chance handlers.
class Program {
public:
    struct ThreadExceptionEventArgs {
        std::exception_ptr exception;
    };
    struct UnhandledExceptionEventArgs {
        std::exception_ptr exceptionObject;  // empty when std::terminate was called without one
        bool isTerminating = true;
        std::vector<void*> stackAtFailure;   // the failing thread's stack, not unwound yet
    };

    // Registers the handlers, configures the GUI, creates the main window and runs the event loop until
    // the window has closed. Reads no command-line arguments.
    static void Main();

    // Steps 1 and 2 of Main: what escapes a UI-thread handler goes to Application_ThreadException; what
    // nothing catches, on any thread, to CurrentDomain_UnhandledException, after which the process ends.
    static void InstallLastChanceHandlers();

    // One error box captioned "ThreadException" with the exception's full text; the window goes on.
    static void Application_ThreadException(QObject* sender, const ThreadExceptionEventArgs& e);
    // One error box captioned "UnhandledException" with the exception's full text.
    static void CurrentDomain_UnhandledException(QObject* sender, const UnhandledExceptionEventArgs& e);
};
