// Line handling of the download task without a child: ParseOutputLine, the line splitter, the argument
// list, the bar hand-over, ResetState and the status event.
#include "DownloaddoNot10.h"
#include "OutputLineSplitter.h"
#include "RecordingSink.h"
#include "StatusRecorder.h"
#include "ZuvaConfig.h"

#include <QDir>
#include <QTest>

using Status = DownloaddoNot10::DownloadStatus;

class DownloadLinesTest : public QObject {
    Q_OBJECT

private slots:
    void parseOutputLine_data();
    void parseOutputLine();
    void streamEndNoticeIsIgnored();
    void lineSequences_data();
    void lineSequences();
    void splitter_data();
    void splitter();
    void buildArguments_data();
    void buildArguments();
    void resetStateAndBar();
    void subscribers();
};

namespace {
// The task fields a line changes, as expected-value columns, and their check against a task.
void addFieldColumns()
{
    QTest::addColumn<QString>("progressText");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("userState");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<int>("events");
}

void compareFields(const DownloaddoNot10& task, const StatusRecorder& recorder)
{
    QTEST(task.progressText, "progressText");
    QTEST(task.speedText, "speed");
    QTEST(task.etaText, "eta");
    QTEST(task.progress, "progress");
    QTEST(task.UserStateText(), "userState");
    QTEST(task.filePath, "filePath");
    QTEST(int(recorder.events.size()), "events");
}

const QString esc = QStringLiteral("\x1b");
QString notice(const QString& text)
{
    return QStringLiteral("12/21 16:04:57 [") + esc + QStringLiteral("[1;32mNOTICE") + esc + QStringLiteral("[0m] ")
        + text;
}
} // namespace

void DownloadLinesTest::parseOutputLine_data()
{
    // Start state of every row: progressText P0, speed "S0", eta "E0", progress 7, user state "U0", file "F0".
    QTest::addColumn<QString>("startProgressText");
    QTest::addColumn<QString>("line");
    addFieldColumns();
    QTest::addColumn<QList<int>>("bar");

    const QString p0 = QStringLiteral("400.0KiB/33.2MiB(1%)");
    const QString cwd = QDir::toNativeSeparators(QDir::currentPath());
    using L = QList<int>;

    // Readouts.
    QTest::newRow("readout") << p0 << "[#2089b0 400.0KiB/33.2MiB(1%) CN:1 DL:115.7KiB ETA:4m51s]"
                             << "400.0KiB/33.2MiB(1%)" << "115.7KiB" << "4m51s" << 1 << "U0" << "F0" << 1 << L{1};
    QTest::newRow("readout without percentage") << p0 << "[#2089b0 0B/0B CN:1 DL:0B]" << "0B/0B" << "0B" << "E0" << 7
                                                << "U0" << "F0" << 1 << L{};
    QTest::newRow("readout 100%") << p0 << "[#2089b0 33.2MiB/33.2MiB(100%) CN:1 DL:1.0MiB]"
                                  << "33.2MiB/33.2MiB(100%)" << "1.0MiB" << "E0" << 100 << "U0" << "F0" << 1 << L{100};
    QTest::newRow("real aria2c readout") << p0 << "[#beccd6 2.9MiB/30MiB(9%) CN:1 DL:3.0MiB ETA:8s]"
                                         << "2.9MiB/30MiB(9%)" << "3.0MiB" << "8s" << 9 << "U0" << "F0" << 1 << L{9};
    QTest::newRow("unknown length") << p0 << "[#beccd6 29MiB/0B CN:1 DL:3.0MiB]" << "29MiB/0B" << "3.0MiB" << "E0"
                                    << 7 << "U0" << "F0" << 1 << L{};
    QTest::newRow("single token") << p0 << "[#2089b0]" << "" << "S0" << "E0" << 7 << "U0" << "F0" << 1 << L{};
    QTest::newRow("two spaces give an empty second token")
        << p0 << "[#2089b0  400.0KiB/1MiB(40%) DL:2KiB ETA:3s]" << "" << "2KiB" << "3s" << 40 << "U0" << "F0" << 1
        << L{40};
    QTest::newRow("later ETA wins") << p0 << "[#2089b0 1KiB/2KiB(50%) ETA:4m51s CN:1 ETA:10s]"
                                    << "1KiB/2KiB(50%)" << "S0" << "10s" << 50 << "U0" << "F0" << 1 << L{50};
    QTest::newRow("nested brackets trimmed") << p0 << "[[#a 1KiB/2KiB(50%) DL:1KiB]]" << "1KiB/2KiB(50%)" << "1KiB"
                                             << "E0" << 50 << "U0" << "F0" << 1 << L{50};
    QTest::newRow("150% is kept, bar clamped") << p0 << "[#a 15KiB/10KiB(150%) DL:1KiB]" << "15KiB/10KiB(150%)"
                                               << "1KiB" << "E0" << 150 << "U0" << "F0" << 1 << L{100};

    // Other lines: the percentage only.
    QTest::newRow("leftmost digits before %") << p0 << "Status 5.12% done" << p0 << "S0" << "E0" << 12 << "U0"
                                              << "F0" << 1 << L{12};
    QTest::newRow("digits not before % are skipped") << p0 << "a12b 34% c56%" << p0 << "S0" << "E0" << 34 << "U0"
                                                     << "F0" << 1 << L{34};
    QTest::newRow("largest int") << p0 << "x 2147483647%" << p0 << "S0" << "E0" << 2147483647 << "U0" << "F0" << 1
                                 << L{100};
    QTest::newRow("percentage out of range") << p0 << "x 2147483648%" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 1
                                             << L{};
    QTest::newRow("leading zeros") << p0 << "x 0000000000042%" << p0 << "S0" << "E0" << 42 << "U0" << "F0" << 1
                                   << L{42};
    QTest::newRow("percent sign first") << p0 << "%done 12%" << p0 << "S0" << "E0" << 12 << "U0" << "F0" << 1
                                        << L{12};
    QTest::newRow("percent signs first, digits later") << p0 << "%%% 5 7%" << p0 << "S0" << "E0" << 7 << "U0"
                                                       << "F0" << 1 << L{7};
    QTest::newRow("only a percent sign") << p0 << "%" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 1 << L{};
    QTest::newRow("no brackets, no percentage") << p0 << "hello" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 1 << L{};
    QTest::newRow("non-ASCII digits are no percentage") << p0 << QStringLiteral("x ٤٢%") << p0 << "S0" << "E0" << 7
                                                        << "U0" << "F0" << 1 << L{};
    QTest::newRow("bracket at one end only") << p0 << "[#a 1KiB/2KiB(50%)" << p0 << "S0" << "E0" << 50 << "U0"
                                             << "F0" << 1 << L{50};

    // Ignored lines.
    QTest::newRow("empty") << p0 << "" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0 << L{};
    QTest::newRow("white space") << p0 << " \t " << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0 << L{};
    QTest::newRow("summary head") << p0 << " *** Download Progress Summary as of Mon Dec 21 16:04:58 2026 *** "
                                  << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0 << L{};
    QTest::newRow("equals signs with percentage") << p0 << "====== 50%" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0
                                                  << L{};
    QTest::newRow("marker at the very end") << p0 << "x 50% ==" "=" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0
                                            << L{};
    QTest::newRow("two signs are no marker") << p0 << "x 50% == --" << p0 << "S0" << "E0" << 50 << "U0" << "F0" << 1
                                             << L{50};
    QTest::newRow("dashes") << p0 << "-----------------------" << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 0 << L{};
    QTest::newRow("FILE: with percentage") << p0 << "FILE: /tmp/a.bin 50%" << p0 << "S0" << "E0" << 7 << "U0" << "F0"
                                           << 0 << L{};
    QTest::newRow("redirect") << p0 << notice("CUID#7 - Redirecting to http://b/x 50%") << p0 << "S0" << "E0" << 7
                              << "U0" << "F0" << 0 << L{};

    // Error lines: the user state only.
    QTest::newRow("Exception with percentage")
        << p0 << "Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://h/50%" << p0 << "S0" << "E0" << 7
        << "Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://h/50%" << "F0" << 0 << L{};
    QTest::newRow("error occurred") << p0 << "(ERR):error occurred." << p0 << "S0" << "E0" << 7
                                    << "(ERR):error occurred." << "F0" << 0 << L{};
    QTest::newRow("Network problem kept untrimmed") << p0 << "  Network problem has occurred. " << p0 << "S0" << "E0"
                                                    << 7 << "  Network problem has occurred. " << "F0" << 0 << L{};
    QTest::newRow("aria2 will resume") << p0 << "aria2 will resume download if the transfer is restarted." << p0 << "S0"
                                       << "E0" << 7 << "aria2 will resume download if the transfer is restarted."
                                       << "F0" << 0 << L{};
    QTest::newRow("indented cause line is no error") << p0 << "  -> [HttpSkipResponseCommand.cc:218] errorCode=3 Resource not found"
                                                     << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 1 << L{};

    // Completion lines.
    QTest::newRow("completion") << p0 << "Download complete: /data/DuvArov/setup.zip" << "33.2MiB/33.2MiB(100%)" << ""
                                << "E0" << 7 << "U0" << "/data/DuvArov/setup.zip" << 1 << L{100};
    QTest::newRow("real completion line") << p0 << notice("Download complete: /tmp/out/f.bin ")
                                          << "33.2MiB/33.2MiB(100%)" << "" << "E0" << 7 << "U0" << "/tmp/out/f.bin" << 1
                                          << L{100};
    QTest::newRow("relative completion path") << p0 << "Download complete: DuvArov/./a//b.zip"
                                              << "33.2MiB/33.2MiB(100%)" << "" << "E0" << 7 << "U0"
                                              << cwd + "/DuvArov/a/b.zip" << 1 << L{100};
    QTest::newRow("path ends at the next complete:") << p0 << "Download complete: /a/b complete: /c"
                                                     << "33.2MiB/33.2MiB(100%)" << "" << "E0" << 7 << "U0" << "/a/b"
                                                     << 1 << L{100};
    QTest::newRow("marker after a false start") << p0 << "Download Download complete: /a" << "33.2MiB/33.2MiB(100%)"
                                                << "" << "E0" << 7 << "U0" << "/a" << 1 << L{100};
    QTest::newRow("progress text without slash") << "33.2MiB(99%)" << "Download complete: /a" << "33.2MiB/33.2MiB(100%)"
                                                 << "" << "E0" << 7 << "U0" << "/a" << 1 << L{100};
    QTest::newRow("completion before any readout") << "" << "Download complete: /a/b.zip" << "" << "S0" << "E0" << 7
                                                   << "U0" << "/a/b.zip" << 0 << L{100};
    QTest::newRow("slash after parenthesis") << "1KiB(1%)/2KiB" << "Download complete: /a" << "1KiB(1%)/2KiB" << "S0"
                                             << "E0" << 7 << "U0" << "/a" << 0 << L{100};
    QTest::newRow("already completed holds no complete:")
        << p0 << notice("GID#832356f2144502ba - Download has already completed: /tmp/out/f.bin") << p0 << "S0" << "E0"
        << 7 << "U0" << "F0" << 0 << L{};
    QTest::newRow("completion without a path") << p0 << "Download complete:   " << p0 << "S0" << "E0" << 7 << "U0"
                                                << "F0" << 0 << L{};
    QTest::newRow("not complete: is another line") << p0 << notice("Download GID#1d1497a4a3a0dc90 not complete: ")
                                                   << p0 << "S0" << "E0" << 7 << "U0" << "F0" << 1 << L{};
}

void DownloadLinesTest::parseOutputLine()
{
    QFETCH(QString, startProgressText);
    QFETCH(QString, line);

    DownloaddoNot10 task;
    auto sink = std::make_shared<RecordingSink>();
    task.progressBar = sink;
    task.progressText = startProgressText;
    task.speedText = "S0";
    task.etaText = "E0";
    task.progress = 7;
    task.setUserStateText("U0");
    task.filePath = "F0";
    StatusRecorder recorder(task);

    task.ParseOutputLine(line);

    compareFields(task, recorder);
    if (QTest::currentTestFailed())
        return;
    QTEST(sink->values(), "bar");
    if (!recorder.events.isEmpty()) {
        // The snapshot is taken after the line's changes.
        const Status& s = recorder.last();
        QCOMPARE(s.progressText, task.progressText);
        QCOMPARE(s.speedText, task.speedText);
        QCOMPARE(s.etaText, task.etaText);
        QCOMPARE(s.progress, task.progress);
        QCOMPARE(s.userStateText, task.UserStateText());
        QCOMPARE(s.filePath, task.filePath);
        QCOMPARE(s.isIdle, task.isIdle);
    }
}

void DownloadLinesTest::streamEndNoticeIsIgnored()
{
    DownloaddoNot10 task;
    StatusRecorder recorder(task);
    task.ParseOutputLine(std::nullopt);
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(task.speedText, QStringLiteral("0B"));
    QCOMPARE(task.progress, 0);
}

void DownloadLinesTest::lineSequences_data()
{
    QTest::addColumn<QStringList>("lines");
    addFieldColumns();

    // What aria2c 1.36 prints, through stdbuf with LC_ALL=C, for a download, a re-run after completion and a 404.
    const QStringList results{"", "Download Results:", "gid   |stat|avg speed  |path/URI",
                              "======+====+===========+=================================================="};
    QTest::newRow("download") << (QStringList{"", notice("Downloading 1 item(s)"),
                                              "[#3ebcc9 0B/0B CN:1 DL:0B]",
                                              "[#3ebcc9 1.2MiB/4.0MiB(30%) CN:1 DL:1.1MiB ETA:2s]",
                                              "[#3ebcc9 3.9MiB/4.0MiB(97%) CN:1 DL:1.3MiB]", "",
                                              notice("Download complete: /tmp/out/f.bin")}
                                  + results
                                  + QStringList{"3ebcc9|OK  |   1.3MiB/s|/tmp/out/f.bin", "", "Status Legend:",
                                                "(OK):download completed."})
                              << "4.0MiB/4.0MiB(100%)" << "" << "2s" << 97 << "" << "/tmp/out/f.bin" << 10;
    QTest::newRow("already completed") << (QStringList{"", notice("Downloading 1 item(s)"), "",
                                                       notice("GID#832356f2144502ba - Download has already completed: /tmp/out/f.bin"),
                                                       "", notice("Download complete: /tmp/out/f.bin")}
                                           + results
                                           + QStringList{"832356|OK  |       0B/s|/tmp/out/f.bin", "", "Status Legend:",
                                                         "(OK):download completed."})
                                       << "" << "0B" << "" << 0 << "" << "/tmp/out/f.bin" << 6;
    QTest::newRow("not found") << (QStringList{"", notice("Downloading 1 item(s)"), "",
                                               "12/21 16:04:57 [" + esc + "[1;31mERROR" + esc
                                                   + "[0m] CUID#7 - Download aborted. URI=http://127.0.0.1:1/nope.bin",
                                               "Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://127.0.0.1:1/nope.bin",
                                               "  -> [HttpSkipResponseCommand.cc:218] errorCode=3 Resource not found",
                                               "", notice("Download GID#1d1497a4a3a0dc90 not complete: ")}
                                   + results
                                   + QStringList{"1d1497|ERR |       0B/s|http://127.0.0.1:1/nope.bin", "",
                                                 "Status Legend:", "(ERR):error occurred.", "",
                                                 "aria2 will resume download if the transfer is restarted.",
                                                 "If there are any errors, then see the log file. See '-l' option in help/man page for details."})
                               << "" << "0B" << "" << 0 << "aria2 will resume download if the transfer is restarted."
                               << "" << 9;
}

void DownloadLinesTest::lineSequences()
{
    QFETCH(QStringList, lines);
    DownloaddoNot10 task;
    task.ResetState();
    StatusRecorder recorder(task);
    for (const QString& line : lines)
        task.ParseOutputLine(line);
    compareFields(task, recorder);
    if (QTest::currentTestFailed())
        return;
    for (const auto& e : recorder.events)
        QVERIFY(!e->isIdle);
}

void DownloadLinesTest::splitter_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("tail"); // "<none>" when the stream ends on a line end

    using B = QList<QByteArray>;
    const QString none = QStringLiteral("<none>");
    QTest::newRow("LF, CR LF, CR, tail") << B{"a\nb\r\nc\rd"} << QStringList{"a", "b", "c"} << "d";
    QTest::newRow("CR LF split across reads") << B{"a\r", "\nb\n"} << QStringList{"a", "b"} << none;
    QTest::newRow("CR at a read's end, then text") << B{"a\r", "b\r"} << QStringList{"a", "b"} << none;
    QTest::newRow("CR, empty read, LF") << B{"a\r", "", "\nb"} << QStringList{"a"} << "b";
    QTest::newRow("CR CR is two ends") << B{"a\r\rb\n"} << QStringList{"a", "", "b"} << none;
    QTest::newRow("LF CR is two ends") << B{"a\n\rb\n"} << QStringList{"a", "", "b"} << none;
    QTest::newRow("empty lines") << B{"\r\n\r\n\n"} << QStringList{"", "", ""} << none;
    QTest::newRow("line over many reads") << B{"[#a 1", "KiB/2KiB(5", "0%)]", "\r\n"}
                                          << QStringList{"[#a 1KiB/2KiB(50%)]"} << none;
    const QByteArray chinese = QStringLiteral("下载完成").toUtf8();
    QTest::newRow("UTF-8 character split across reads")
        << B{chinese.left(4), chinese.mid(4) + "\n" + chinese.left(2), chinese.mid(2)} << QStringList{"下载完成"}
        << "下载完成";
    QTest::newRow("nothing") << B{} << QStringList{} << none;
}

void DownloadLinesTest::splitter()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, tail);
    OutputLineSplitter splitter;
    QStringList lines;
    for (const QByteArray& read : reads)
        lines += splitter.feed(read);
    QTEST(lines, "lines");
    const std::optional<QString> rest = splitter.finish();
    QCOMPARE(rest.value_or(QStringLiteral("<none>")), tail);
    QVERIFY(!splitter.finish());
}

void DownloadLinesTest::buildArguments_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("nameArguments");

    QTest::newRow("no name") << "http://h/a.zip" << "" << QStringList{};
    QTest::newRow("blank name") << "http://h/a.zip" << "  \t" << QStringList{};
    QTest::newRow("name") << "http://h/a.zip" << "setup.zip" << QStringList{"-o", "setup.zip"};
    QTest::newRow("spaces and double quotes stay one argument")
        << "http://h/a b\"c\\\".zip" << "my \"file\".zip" << QStringList{"-o", "my \"file\".zip"};
}

void DownloadLinesTest::buildArguments()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QStringList, nameArguments);
    DownloaddoNot10 task;
    const QString folder = QStringLiteral("/data/Duv Arov");
    const QStringList expected = QStringList{"-V", url, "-d", folder} + nameArguments
        + QStringList{"-c",
                      "-s",
                      "20",
                      "-x",
                      "10",
                      "--auto-save-interval=1",
                      "--file-allocation=none",
                      "--check-certificate=true",
                      "--seed-time=0",
                      "--seed-ratio=0",
                      "--async-dns=false",
                      QStringLiteral("--async-dns-server=") + zuva::config::asyncDnsServers,
                      "--user-agent=aria2/1.36.0",
                      "--referer="};
    QCOMPARE(task.BuildArguments(url, folder, name), expected);
    QCOMPARE(DownloaddoNot10::UserAgent(), QStringLiteral("aria2/1.36.0"));
    QCOMPARE(DownloaddoNot10::asyncDnsServers.count(u','), 3);
}

void DownloadLinesTest::resetStateAndBar()
{
    DownloaddoNot10 task;
    QVERIFY(task.isIdle);
    QCOMPARE(task.speedText, QStringLiteral("0B"));
    QCOMPARE(task.exitCode, 0);

    auto sink = std::make_shared<RecordingSink>();
    task.progressBar = sink;
    task.processId = 4242;
    task.progress = 55;
    task.exitCode = 3;
    task.speedText = "1KiB";
    task.etaText = "1s";
    task.progressText = "1/2(50%)";
    task.filePath = "/x";
    task.setUserStateText("old");
    StatusRecorder recorder(task);

    task.ResetState();
    QVERIFY(!task.isIdle);
    QCOMPARE(task.progress, 0);
    QCOMPARE(task.exitCode, -1);
    QCOMPARE(task.processId, 4242);
    QCOMPARE(task.speedText, QStringLiteral("0B"));
    QVERIFY(task.etaText.isEmpty() && task.progressText.isEmpty() && task.filePath.isEmpty());
    QVERIFY(task.UserStateText().isEmpty());
    QCOMPARE(sink->calls, (QList<QString>{"max:100", "value:0"}));
    QVERIFY(recorder.events.isEmpty());
    QVERIFY(task.progressBar == sink);

    sink->calls.clear();
    task.UpdateUI(-5);
    task.UpdateUI(150);
    task.UpdateUI(37);
    QCOMPARE(sink->values(), (QList<int>{0, 100, 37}));
    QCOMPARE(task.progress, 0);

    // A bar whose row has gone is left alone.
    sink->alive = false;
    sink->calls.clear();
    task.UpdateUI(10);
    task.ResetState();
    task.ParseOutputLine(QStringLiteral("[#a 1KiB/2KiB(50%)]"));
    QVERIFY(sink->calls.isEmpty());
    QCOMPARE(task.progress, 50);
}

void DownloadLinesTest::subscribers()
{
    DownloaddoNot10 task;
    task.ParseOutputLine(QStringLiteral("no subscriber yet 5%"));
    QCOMPARE(task.progress, 5);

    QStringList calls;
    std::shared_ptr<const Status> first, second;
    const quint64 a = task.add_OnStatusUpdated([&](std::shared_ptr<const Status> s) {
        calls << "a";
        first = s;
    });
    const quint64 b = task.add_OnStatusUpdated([&](std::shared_ptr<const Status> s) {
        calls << "b";
        second = s;
    });
    task.add_OnStatusUpdated([&](std::shared_ptr<const Status>) { calls << "c"; });
    QVERIFY(a != b);

    task.NotifyUpdate();
    QCOMPARE(calls, (QStringList{"a", "b", "c"}));
    QVERIFY(first && first == second); // one snapshot for all subscribers of a raise
    QCOMPARE(first->progress, 5);
    QCOMPARE(first->isIdle, true);

    task.remove_OnStatusUpdated(b);
    task.remove_OnStatusUpdated(9999);
    calls.clear();
    task.ParseOutputLine(QStringLiteral("6%"));
    QCOMPARE(calls, (QStringList{"a", "c"}));
    QVERIFY(first != second); // a new snapshot per raise
    QCOMPARE(first->progress, 6);
    QCOMPARE(second->progress, 5); // an earlier snapshot never changes

    // A subscriber that leaves during a raise: that raise still reaches the list it started with.
    task.remove_OnStatusUpdated(a);
    calls.clear();
    quint64 self = 0;
    self = task.add_OnStatusUpdated([&](std::shared_ptr<const Status>) {
        calls << "self";
        task.remove_OnStatusUpdated(self);
    });
    task.add_OnStatusUpdated([&](std::shared_ptr<const Status>) { calls << "after"; });
    task.NotifyUpdate();
    task.NotifyUpdate();
    QCOMPARE(calls, (QStringList{"c", "self", "after", "c", "after"}));
}

QTEST_GUILESS_MAIN(DownloadLinesTest)
#include "tst_engine_lines.moc"
