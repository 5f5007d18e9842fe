// Starts one download task, waits for its first progress readout, prints the child's pid and exits the
// way the client does (the event loop ends, the application object goes, the task is never deleted).
// Usage: engine_detached_runner URL FOLDER
#include "DownloaddoNot10.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    auto* task = new DownloaddoNot10;
    task->add_OnStatusUpdated([task](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
        if (s->isIdle) {
            std::printf("ended early: %s\n", qPrintable(s->userStateText));
            std::fflush(stdout);
            QCoreApplication::exit(1);
        } else if (s->progress > 0) {
            std::printf("%d\n", task->processId);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    task->Run(args[1], args[2], QString());
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    return app.exec();
}
