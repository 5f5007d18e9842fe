// Child process of tst_last_chance: starts like the client, then fails where nothing catches the
// exception. Message boxes are printed to standard output instead of being shown.
#include "ApplicationConfiguration.h"
#include "MessageBoxCapture.h"
#include "Program.h"
#include "ZuvaApplication.h"
#include "ZuvaError.h"

#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

namespace unhandled_child {
// As in the parent test, noinline keeps a frame for each of these functions, whose names the
// parent looks up in the printed stack.
[[gnu::noinline]] void failBeforeTheApplication()
{
    throw ZuvaError(QStringLiteral("应用对象之前失败"));
}
[[gnu::noinline]] void failBeforeTheLoop()
{
    throw ZuvaError(QStringLiteral("窗口构造失败"));
}
[[gnu::noinline]] void failOnAWorkerThread()
{
    throw ZuvaError(QStringLiteral("工作线程失败"));
}
[[gnu::noinline]] void failInAWorkerThreadEvent()
{
    throw ZuvaError(QStringLiteral("工作线程事件失败"));
}
} // namespace unhandled_child

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    MessageBoxCapture capture;
    // Set before the handlers are installed and before any mode can fail, so that even the
    // earliest failure is printed.
    capture.onBox([](const MessageBoxRouter::Request& r) {
        std::printf("BOX caption=%s icon=%d buttons=%d owner=%s\n", r.caption.toUtf8().constData(),
                    static_cast<int>(r.icon), static_cast<int>(r.buttons), r.owner ? "set" : "none");
        std::printf("TEXT-BEGIN\n%s\nTEXT-END\n", r.text.toUtf8().constData());
        // Output to a pipe is buffered and a crash does not flush it; without this the parent
        // could read nothing.
        std::fflush(stdout);
    });
    Program::InstallLastChanceHandlers();
    ApplicationConfiguration::Initialize();
    if (std::strcmp(mode, "before-app") == 0)
        unhandled_child::failBeforeTheApplication();

    ZuvaApplication app(argc, argv);
    if (std::strcmp(mode, "before-loop") == 0)
        unhandled_child::failBeforeTheLoop();

    std::thread worker;
    // An exception that leaves a thread's function calls std::terminate.
    if (std::strcmp(mode, "worker") == 0)
        worker = std::thread([] { unhandled_child::failOnAWorkerThread(); });

    QThread qtWorker;
    QObject target;
    if (std::strcmp(mode, "qt-worker") == 0) {
        // Moved before the call is queued, so the lambda runs in the event loop of qtWorker and
        // not in the UI thread.
        target.moveToThread(&qtWorker);
        qtWorker.start();
        QMetaObject::invokeMethod(&target, [] { unhandled_child::failInAWorkerThreadEvent(); }, Qt::QueuedConnection);
    }

    // Still running after the failure: the process was meant to have ended.
    QTimer::singleShot(5000, &app, [] {
        std::puts("AFTER");
        std::fflush(stdout);
        std::_Exit(0);
    });
    app.exec();
    return 0;
}
