// Median wall-clock time of TaskStorage::SaveTasks and LoadTasks for 100 and 10,000 records.
// Usage: bench_task_storage [folder]   (default: a temporary folder; the file system matters for the save,
// which writes a new file, syncs it and renames it over the old one).
#include "TaskStorage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Info = TaskStorage::DownloadTaskInfo;

// Records shaped like the ones the main window saves: Chinese names, long addresses, a finished path.
QList<Info> makeTasks(int count)
{
    QList<Info> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Info t;
        t.name = QStringLiteral("软件包 %1 安装程序 x64 中文版").arg(i);
        t.url = QStringLiteral("http://dl.example.cn/pack/2024/%1/%E8%BD%AF%E4%BB%B6%E5%8C%85_%1_setup_x64.exe"
                               "?token=6F1C3A9E5B7D4E20A8C1F3B5D7E9A0C2").arg(i);
        if (i % 2)
            t.filePath = QStringLiteral("C:\\Program Files\\Zuva\\DuvArov\\软件包_%1_setup_x64.exe").arg(i);
        t.fileSize = 1000000LL + 7919LL * i;
        t.speedText = QStringLiteral("1.2MiB");
        t.etaText = QStringLiteral("3m12s");
        t.progress = i % 101;
        tasks << t;
    }
    return tasks;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename F> double medianMs(int runs, F&& f)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        f();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString path = tmp.filePath(QStringLiteral("tasks.dat"));
    std::printf("%8s %10s %12s %12s %14s\n", "records", "file bytes", "save ms", "load ms", "load us/record");
    for (int count : {100, 1000, 10000}) {
        const QList<Info> tasks = makeTasks(count);
        const int runs = count <= 100 ? 201 : 21;
        TaskStorage::SaveTasks(tasks, path); // warm-up
        const double save = medianMs(runs, [&] { TaskStorage::SaveTasks(tasks, path); });
        qsizetype loaded = 0;
        const double load = medianMs(runs, [&] { loaded = TaskStorage::LoadTasks(path).size(); });
        if (loaded != count) {
            std::fprintf(stderr, "read back %lld of %d records\n", static_cast<long long>(loaded), count);
            return 1;
        }
        std::printf("%8d %10lld %12.3f %12.3f %14.3f\n", count, static_cast<long long>(QFileInfo(path).size()), save,
                    load, load * 1000 / count);
    }
    return 0;
}
