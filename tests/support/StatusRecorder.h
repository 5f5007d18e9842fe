#pragma once
#include "DownloaddoNot10.h"

#include <QList>
#include <memory>

// Subscribes to a task and keeps every snapshot it raises.
class StatusRecorder {
public:
    explicit StatusRecorder(DownloaddoNot10& task)
        : task_(task)
    {
        id_ = task_.add_OnStatusUpdated([this](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
            events << s;
        });
    }
    ~StatusRecorder() { task_.remove_OnStatusUpdated(id_); }

    QList<std::shared_ptr<const DownloaddoNot10::DownloadStatus>> events;

    qsizetype idleCount() const
    {
        qsizetype n = 0;
        for (const auto& e : events)
            n += e->isIdle ? 1 : 0;
        return n;
    }
    const DownloaddoNot10::DownloadStatus& last() const { return *events.last(); }
    // Every event but the last carries isIdle false, and the last one true.
    bool onlyLastIdle() const
    {
        if (events.isEmpty() || !events.last()->isIdle)
            return false;
        return idleCount() == 1;
    }

private:
    DownloaddoNot10& task_;
    quint64 id_ = 0;
};
