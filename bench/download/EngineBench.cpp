// (a) ParseOutputLine throughput over one million recorded aria2c lines of mixed kinds;
// (b) wall time of a 200 MiB download from the local stand-in server through a DownloaddoNot10 against the
//     same aria2c command line run alone (median of several runs each, as a ratio).
#include "DownloaddoNot10.h"
#include "PlatformPaths.h"
#include "StandInServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

class CountingSink : public ProgressSink {
public:
    long long calls = 0;
    bool isAlive() const override { return true; }
    void setMaximum(int) override { ++calls; }
    void setValue(int) override { ++calls; }
};

QStringList recordedLines()
{
    const QString e = QStringLiteral("\x1b");
    const QString notice = "12/21 16:04:57 [" + e + "[1;32mNOTICE" + e + "[0m] ";
    QStringList lines{"", notice + "Downloading 1 item(s)", "[#3ebcc9 0B/0B CN:1 DL:0B]"};
    for (int i = 1; i < 30; ++i)
        lines << QStringLiteral("[#3ebcc9 %1.%2MiB/200MiB(%3%) CN:10 DL:%4.1MiB ETA:%5s]")
                     .arg(i * 6)
                     .arg(i % 10)
                     .arg(i * 3)
                     .arg(30 + i)
                     .arg(60 - i);
    lines << "" << notice + "CUID#7 - Redirecting to http://127.0.0.1/mirror/f.bin"
          << " *** Download Progress Summary as of Mon Dec 21 16:05:58 2026 *** "
          << "===============================================================================" << "FILE: /tmp/out/f.bin"
          << "-------------------------------------------------------------------------------" << ""
          << "12/21 16:04:57 [" + e + "[1;31mERROR" + e + "[0m] CUID#7 - Download aborted. URI=http://127.0.0.1/x"
          << "Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://127.0.0.1/x"
          << "  -> [HttpSkipResponseCommand.cc:218] errorCode=3 Resource not found" << ""
          << notice + "Download complete: /tmp/out/f.bin" << "" << "Download Results:"
          << "gid   |stat|avg speed  |path/URI" << "======+====+===========+=============================="
          << "3ebcc9|OK  |   143MiB/s|/tmp/out/f.bin" << "" << "Status Legend:" << "(OK):download completed."
          << "(ERR):error occurred." << "aria2 will resume download if the transfer is restarted.";
    return lines;
}

void benchParsing()
{
    const QStringList sample = recordedLines();
    constexpr int total = 1000000;
    QList<QString> lines;
    lines.reserve(total);
    for (int i = 0; i < total; ++i)
        lines << sample[i % sample.size()];

    for (bool subscribed : {false, true}) {
        DownloaddoNot10 task;
        auto sink = std::make_shared<CountingSink>();
        task.progressBar = sink;
        long long events = 0;
        if (subscribed)
            task.add_OnStatusUpdated([&](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
                events += s->progress >= 0 ? 1 : 0;
            });
        task.ResetState();
        QElapsedTimer timer;
        timer.start();
        for (const QString& line : lines)
            task.ParseOutputLine(line);
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("ParseOutputLine, %s: %d lines (%lld kinds) in %.3f s = %.2f M lines/s, %lld events, %lld bar "
                    "calls\n",
                    subscribed ? "one subscriber" : "no subscriber", total, (long long)sample.size(), seconds,
                    total / seconds / 1e6, events, sink->calls);
    }
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void benchDownload(int runs)
{
    constexpr qint64 size = 200LL * 1024 * 1024;
    const QString name = QStringLiteral("bench-200MiB.bin");

    // The server gets a thread of its own, as a remote host would not share our UI thread.
    QThread serverThread;
    serverThread.start();
    auto* server = new StandInServer;
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(server, [&] { listening = server->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::printf("server failed to listen\n");
        return;
    }
    server->addPackage(name, size);
    const QString url = server->packageUrl(name);

    QTemporaryDir work(QDir::currentPath() + "/bench-engine-XXXXXX");
    const QString folder = QDir::toNativeSeparators(work.path() + "/DuvArov");
    QDir().mkpath(folder);
    const QString target = folder + "/" + name;
    auto clean = [&] {
        QFile::remove(target);
        QFile::remove(target + ".aria2");
    };

    QList<double> engineTimes, aloneTimes;
    bool allOk = true;
    for (int run = 0; run < runs; ++run) {
        // aria2c alone: the task's own argument list, output thrown away.
        clean();
        {
            DownloaddoNot10 builder;
            QProcess alone;
            alone.setProgram(PlatformPaths::downloaderPath());
            alone.setArguments(builder.BuildArguments(url, folder, QString()));
            alone.setStandardOutputFile(QProcess::nullDevice());
            alone.setStandardErrorFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            alone.start();
            alone.waitForFinished(-1);
            aloneTimes << timer.nsecsElapsed() / 1e9;
            allOk = allOk && alone.exitCode() == 0 && QFileInfo(target).size() == size;
        }
        // Through a task, with one subscriber and a bar, as in the client.
        clean();
        {
            DownloaddoNot10 task;
            auto sink = std::make_shared<CountingSink>();
            task.progressBar = sink;
            QEventLoop loop;
            task.add_OnStatusUpdated([&](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
                if (s->isIdle)
                    loop.quit();
            });
            QElapsedTimer timer;
            timer.start();
            task.Run(url, folder, QString());
            if (!task.isIdle)
                loop.exec();
            engineTimes << timer.nsecsElapsed() / 1e9;
            allOk = allOk && task.exitCode == 0 && QFileInfo(target).size() == size;
        }
        std::printf("run %d: aria2c alone %.3f s, through DownloaddoNot10 %.3f s\n", run + 1, aloneTimes.last(),
                    engineTimes.last());
        std::fflush(stdout);
    }
    clean();
    const double engine = median(engineTimes), alone = median(aloneTimes);
    std::printf("200 MiB download, median of %d: aria2c alone %.3f s, through DownloaddoNot10 %.3f s, ratio %.3f "
                "(%+.1f %%)%s\n",
                runs, alone, engine, engine / alone, (engine / alone - 1) * 100, allOk ? "" : "  [SOME RUNS FAILED]");

    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    const int runs = argc > 1 ? std::max(0, atoi(argv[1])) : 5;
    benchParsing();
    if (runs > 0)
        benchDownload(runs);
    return 0;
}
