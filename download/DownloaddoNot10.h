#pragma once
#include "OutputLineSplitter.h"
#include "ProgressSink.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcess;

// One download task: runs aria2c as a child process, follows its console output, keeps the task's status
// in plain fields, drives the attached progress bar and reports every change through OnStatusUpdated.
// A task can be stopped and run again any number of times; each run starts a new child.
//
// Everything runs on the UI thread: the child's output arrives through Qt's event-driven process I/O, so
// the lines of both streams are handled one at a time without any lock.
//
// The child's process object is never destroyed while the child runs, neither when the task is destroyed
// nor when the client shuts down: a download goes on after the client has exited.
class DownloaddoNot10 {
public:
    // A snapshot of one task's status at one moment; every event carries a fresh one.
    class DownloadStatus {
    public:
        QString speedText = QStringLiteral("0B");
        QString etaText;
        QString progressText;
        QString userStateText;
        QString filePath;
        int progress = 0;
        bool isIdle = false;
    };

    using StatusHandler = std::function<void(std::shared_ptr<const DownloadStatus>)>;

    DownloaddoNot10();
    ~DownloaddoNot10();
    // Tasks are never deleted (their children outlive the window). Their own allocation function gives the
    // sanitizer build's leak check one name for exactly these allocations (tests/lsan.supp).
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer) noexcept;
    DownloaddoNot10(const DownloaddoNot10&) = delete;
    DownloaddoNot10& operator=(const DownloaddoNot10&) = delete;

    // Full path of the finished file, from aria2c's completion line.
    QString filePath;
    // Downloaded size, "/", total size and the percentage, as aria2c prints them: 400.0KiB/33.2MiB(1%).
    QString progressText;
    // Remaining time as aria2c prints it: 4m51s.
    QString etaText;
    // Speed as aria2c prints it: 115.7KiB (the rows add "/s"). Emptied at completion.
    QString speedText = QStringLiteral("0B");
    // Percentage of the last line that carried one; not clamped. 100 after a successful run.
    int progress = 0;
    // The child's exit code once the run has ended; -1 until then (and after a stop). A child killed by a
    // signal that Stop did not send ends with 128 + the signal's number.
    int exitCode = 0;
    // Process id of the child of the last run.
    int processId = 0;
    // No run in progress.
    bool isIdle = true;
    // The bar of the row showing this task; set by the row, not owned by the task.
    std::shared_ptr<ProgressSink> progressBar;

    // During a run the child's last error line, after it the run's outcome.
    QString UserStateText() const;
    void setUserStateText(const QString& text);

    // Subscribers are called in the order they subscribed. The id unsubscribes.
    quint64 add_OnStatusUpdated(StatusHandler handler);
    void remove_OnStatusUpdated(quint64 id);

    // Starts a run that downloads url into folder (relative folders are taken against the current
    // directory), as outputName when that is not blank. Returns once the child has started or the run has
    // ended at once; never reports an error to its caller. Call it only on an idle task.
    void Run(const QString& url, const QString& folder, const QString& outputName);
    // Kills the running child; the run then reports its own end. Does nothing on an idle task.
    void Stop();
    // Puts the status fields to their start values for a new run.
    void ResetState();
    // Shows value, clamped to 0..100, on the attached bar.
    void UpdateUI(int value);
    // Raises OnStatusUpdated with a new snapshot (none is built without subscribers).
    void NotifyUpdate();

    // aria2c's own argument list for one run; folder is already a full path.
    QStringList BuildArguments(const QString& url, const QString& folder, const QString& outputName) const;
    // Handles one line of the child's output; std::nullopt is a stream's end notice.
    void ParseOutputLine(std::optional<QString> line);

    static QString UserAgent();
    static bool asyncDns;
    static QString asyncDnsServers;

private:
    struct Subscriber {
        quint64 id;
        StatusHandler handler;
    };
    using SubscriberList = std::vector<Subscriber>;

    // How a run ended: the child's exit (code -1 for Stop's kill), or a failure with the platform's message.
    struct RunEnd {
        bool failed;
        QString message;
        int code;
    };

    void RunDownloadAsync(const QString& url, const QString& folder, const QString& outputName);
    void readStream(bool standardError);
    void onFinished(int code, bool crashed);
    int crashCode(int signalNumber) const;
    void failRun(const QString& message);
    void drain();
    void completeRun(const RunEnd& end);
    void endSteps();
    void releaseProcess();
    void detachProcess();

    QString userStateText_;
    // Replaced whole on every change, so a raise keeps the list it started with.
    std::shared_ptr<const SubscriberList> subscribers_;
    quint64 nextSubscriberId_ = 1;

    QProcess* process_ = nullptr;
    std::vector<QMetaObject::Connection> processConnections_;
    OutputLineSplitter stdoutLines_;
    OutputLineSplitter stderrLines_;
    // Lines (and end notices) waiting to be handled, then the run's end.
    std::deque<std::optional<QString>> pendingLines_;
    std::optional<RunEnd> pendingEnd_;
    bool draining_ = false;
    // Stop has killed the child of this run: its death by that kill is the stop's -1, not a failure.
    bool stopRequested_ = false;
};
