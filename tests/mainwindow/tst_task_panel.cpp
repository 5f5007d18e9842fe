// The main window's navigation and its download-task panel: the task restore from "tasks.dat", the listing
// pass, the 100-row limit, "删除" and the save at closing. The task file and a scripted aria2c are written
// beside this test's executable, so the test has an output folder of its own.
#include "AutoScrollPanel.h"
#include "MessageBoxCapture.h"
#include "TaskStorage.h"
#include "TaskTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace TaskTest;
using Record = TaskStorage::DownloadTaskInfo;

namespace {
const QString kLimitText =
    QStringLiteral("未完成的任务数量超过了100个，可能会出错，剩余任务暂停加载，等这些任务完成后，再下载新任务。");

QString taskFile()
{
    return QDir(PlatformPaths::programFolder()).filePath(QStringLiteral("tasks.dat"));
}

Record record(const QString& name, qint64 size = 1024, qint32 progress = 0)
{
    Record r;
    r.name = name;
    r.url = QStringLiteral("http://127.0.0.1:1/files/") + name;
    r.fileSize = size;
    r.progress = progress;
    return r;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TaskPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void navigation_data();
    void navigation();
    void clickOnTheShownEntryChangesNothing_data();
    void clickOnTheShownEntryChangesNothing();
    void otherEntryChosenWhileTheTaskPanelOpens_data();
    void otherEntryChosenWhileTheTaskPanelOpens();
    void restore();
    void restoreSkipsNamesRegisteredDuringItsPumps();
    void restoreWithoutUsableFile_data();
    void restoreWithoutUsableFile();
    void restoreRowLimit_data();
    void restoreRowLimit();
    void listingPass();
    void listingPassRowLimit_data();
    void listingPassRowLimit();
    void deleteTakesOnlyTheRow();
    void rowsAfterADeletedOneNeverOverlap();
    void closingSavesTheRows();
    void closingDuringTheRestoreKeepsTheRecordsNotReached();
    void closingWithoutRowsLeavesTheFile_data();
    void closingWithoutRowsLeavesTheFile();
    void failedSaveIsShownAndTheWindowCloses();
    void closingTheWindowLeavesDownloadsRunning();

private:
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        T* w = form_->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }
    QWidget* panel1() const { return control("panel1"); }
    void click(const char* name) const { QTest::mouseClick(control(name), Qt::LeftButton, {}, QPoint(5, 5)); }
    // A name no earlier test has used: the shared maps keep every key for the whole run.
    QString key(const QString& name) const
    {
        return QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                              QString::fromLatin1(QTest::currentDataTag()), name);
    }
    QList<Record> records(int count, const QString& stem = QStringLiteral("r")) const
    {
        QList<Record> list;
        for (int i = 0; i < count; ++i)
            list << record(key(stem + QString::number(i)), 1000 + i, i % 101);
        return list;
    }
    // A task registered the way the package row does it, not listed yet.
    DownloaddoNot10* registerTask(const QString& name, qint64 size = 2048, int progress = 0) const
    {
        auto* task = new DownloaddoNot10;  // tasks live for the whole run
        task->progress = progress;
        Form1::downloaders.insert(name, task);
        Record info;
        info.name = name;
        info.url = QStringLiteral("http://127.0.0.1:1/files/") + name;
        info.fileSize = size;
        Form1::taskInfos.insert(name, info);
        return task;
    }
    int limitBoxes() const
    {
        int n = 0;
        for (const auto& box : capture_->boxes()) {
            if (box.text == kLimitText) {
                ++n;
                if (box.caption != QString() || box.icon != QMessageBox::Warning
                    || box.buttons != QMessageBox::StandardButtons(QMessageBox::Ok) || box.owner != form_)
                    qWarning("row limit box with the wrong looks");
            }
        }
        return n;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (UserControlDownloadItem* row : rowsOf(panel1()))
            names << row->objectName();
        return names;
    }
    void checkHighlighted(const char* selected) const;

    ScratchDirectory work_;
    Form1* form_ = nullptr;
    MessageBoxCapture* capture_ = nullptr;
};

void TaskPanelTest::initTestCase()
{
    QVERIFY(work_.enter());
}

void TaskPanelTest::cleanupTestCase()
{
    QFile::remove(PlatformPaths::downloaderPath());
    QFile::remove(taskFile());
}

void TaskPanelTest::init()
{
    QFile::remove(taskFile());
    capture_ = new MessageBoxCapture;
    form_ = new Form1;
    new StartupBlocker(form_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QCOMPARE(Form1::dpiScale, 1.0f);
}

void TaskPanelTest::cleanup()
{
    delete form_;
    form_ = nullptr;
    delete capture_;
    capture_ = nullptr;
    // What a test registered must not be listed by the next one.
    for (const auto& entry : std::as_const(Form1::downloaders))
        Form1::listedTasks.insert(entry.first, true);
}

void TaskPanelTest::checkHighlighted(const char* selected) const
{
    const QColor systemText = QApplication::palette().color(QPalette::WindowText);
    for (const char* name : {"label22", "label13", "label1"}) {
        const QLabel* label = control<QLabel>(name);
        const QColor colour = label->palette().color(QPalette::WindowText);
        if (qstrcmp(name, selected) == 0) {
            QCOMPARE(colour, QColor(0, 120, 215));
            QCOMPARE(label->font().family(), form_->font().family());
            QCOMPARE(label->font().pointSizeF(), 13.5);
            QVERIFY(label->font().bold());
        } else {
            QCOMPARE(colour, systemText);
            QCOMPARE(label->font(), form_->font());
        }
    }
}

void TaskPanelTest::navigation_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("labels") << QStringList{"label13", "label1", "label22", "label1", "label13"};
    QTest::newRow("icons") << QStringList{"pictureBox2", "pictureBox4", "pictureBox1", "pictureBox2"};
    QTest::newRow("mixed") << QStringList{"pictureBox4", "label13", "pictureBox1", "label1", "pictureBox2", "label22"};
}

void TaskPanelTest::navigation()
{
    QFETCH(QStringList, clicks);
    struct Entry {
        const char* label;
        const char* panel;
    };
    const QHash<QString, Entry> entries{
        {"label22", {"label22", "panel2"}}, {"pictureBox1", {"label22", "panel2"}},
        {"label13", {"label13", "panel1"}}, {"pictureBox2", {"label13", "panel1"}},
        {"label1", {"label1", "panel5"}},   {"pictureBox4", {"label1", "panel5"}}};
    QWidget* panel2 = control("panel2");
    const QRect libraryPlace = panel2->geometry();

    for (const QString& name : clicks) {
        const Entry entry = entries.value(name);
        QWidget* shown = control(entry.panel);
        // The download-task entry pumps once, with the panel already in place but not yet shown.
        bool pumpedHidden = true;
        PumpCounter pumps([&](int) { pumpedHidden = !shown->isVisible() && shown->pos() == libraryPlace.topLeft(); });
        click(name.toLatin1().constData());
        for (const char* panel : {"panel2", "panel1", "panel5"})
            QCOMPARE(control(panel)->isVisible(), qstrcmp(panel, entry.panel) == 0);
        // Every panel shows in the library's place and covers it exactly.
        QCOMPARE(shown->geometry(), libraryPlace);
        checkHighlighted(entry.label);
        QCOMPARE(pumps.count, qstrcmp(entry.panel, "panel1") == 0 ? 1 : 0);
        QVERIFY(pumpedHidden);
    }
}

void TaskPanelTest::clickOnTheShownEntryChangesNothing_data()
{
    QTest::addColumn<QString>("open");  // how to get there first ("" for the library, shown from the start)
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("icon");
    QTest::newRow("library") << "" << "label22" << "pictureBox1";
    QTest::newRow("download tasks") << "label13" << "label13" << "pictureBox2";
    QTest::newRow("remote service") << "label1" << "label1" << "pictureBox4";
}

void TaskPanelTest::clickOnTheShownEntryChangesNothing()
{
    QFETCH(QString, open);
    QFETCH(QString, label);
    QFETCH(QString, icon);
    if (!open.isEmpty())
        click(open.toLatin1().constData());
    QLabel* entry = control<QLabel>(label.toLatin1().constData());
    QFont marker(QStringLiteral("Serif"));
    marker.setPointSize(30);
    entry->setFont(marker);
    registerTask(key("waiting"));

    PumpCounter pumps;
    click(label.toLatin1().constData());
    click(icon.toLatin1().constData());
    QCOMPARE(entry->font(), marker);
    QCOMPARE(pumps.count, 0);
    QVERIFY(rowsOf(panel1()).isEmpty());  // no listing pass
}

void TaskPanelTest::otherEntryChosenWhileTheTaskPanelOpens_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("panel");
    QTest::newRow("library") << "label22" << "panel2";
    QTest::newRow("remote service") << "label1" << "panel5";
}

void TaskPanelTest::otherEntryChosenWhileTheTaskPanelOpens()
{
    // The user picks another entry while the download-task entry pumps before its panel shows: the entry
    // picked last is the one shown, alone, and the task panel is not filled behind it.
    QFETCH(QString, label);
    QFETCH(QString, panel);
    const QString waiting = key("waiting");
    registerTask(waiting);
    PumpCounter pumps([&](int n) {
        if (n == 1)
            click(label.toLatin1().constData());
    });
    click("label13");
    for (const char* name : {"panel2", "panel1", "panel5"})
        QCOMPARE(control(name)->isVisible(), panel == QLatin1String(name));
    checkHighlighted(label.toLatin1().constData());
    QVERIFY(rowsOf(panel1()).isEmpty());
    QVERIFY(!Form1::listedTasks.contains(waiting));

    // Opened again, the panel lists the task.
    click("label13");
    QCOMPARE(rowNames(), QStringList{waiting});
}

void TaskPanelTest::restore()
{
    // Saved progress outside 0..100 is clamped for the bar; a name that occurs twice gets one row; a name
    // that is registered already (started from the library) is skipped without touching its entry.
    Record first = record(key("甲 软件"), 6163546204, 40);
    first.filePath = QStringLiteral("/tmp/DuvArov/甲.zip");
    first.speedText = QStringLiteral("0B");
    first.etaText = QStringLiteral("4m51s");
    first.reservedText = QStringLiteral("kept");
    const Record over = record(key("over"), 10, 250);
    const Record under = record(key("under"), 20, -5);
    Record again = record(key("甲 软件"), 1, 1);
    again.url = QStringLiteral("http://elsewhere/");
    const Record registered = record(key("registered"), 30, 30);
    const QList<Record> saved{first, over, again, registered, under};
    TaskStorage::SaveTasks(saved, taskFile());
    DownloaddoNot10* before = registerTask(registered.name);

    PumpCounter pumps;
    form_->RestoreSavedTasks();
    QCOMPARE(pumps.count, 2);  // after row 0, and once at the end
    QVERIFY(capture_->boxes().isEmpty());
    auto* panel = qobject_cast<AutoScrollPanel*>(panel1());
    QVERIFY(panel->autoScroll());
    QVERIFY(!panel->isVisible());

    const QList<UserControlDownloadItem*> rows = rowsOf(panel);
    QCOMPARE(rowNames(), (QStringList{first.name, over.name, under.name}));
    const QList<Record> shown{first, over, under};
    const QList<int> bars{40, 100, 0};
    for (int i = 0; i < rows.size(); ++i) {
        UserControlDownloadItem* row = rows[i];
        const Record& r = shown[i];
        QCOMPARE(row->label2->text(), r.name);
        QCOMPARE(row->FileSize(), r.fileSize);
        QCOMPARE(row->downloadUrl, r.url);
        QCOMPARE(row->progressBar1->value(), bars[i]);
        QVERIFY(row->downloader);
        QVERIFY(row->downloader->isIdle);
        QCOMPARE(row->downloader->processId, 0);  // not started
        QCOMPARE(Form1::downloaders.value(r.name), row->downloader);
        QVERIFY(Form1::listedTasks.value(r.name));
        // The record as read, with the fields the row does not take.
        const Record info = Form1::taskInfos.at(r.name);
        QCOMPARE(info.url, r.url);
        QCOMPARE(info.filePath, r.filePath);
        QCOMPARE(info.etaText, r.etaText);
        QCOMPARE(info.reservedText, r.reservedText);
        QCOMPARE(info.progress, r.progress);
        // Placed one below the other, 70 pixels high at 96 DPI, as wide as the panel, light green on odd rows.
        QCOMPARE(row->geometry(), QRect(0, 70 * i, panel->width(), 70));
        QCOMPARE(row->autoFillBackground(), i % 2 == 1);
        if (i % 2 == 1)
            QCOMPARE(row->palette().color(QPalette::Window), QColor(230, 255, 230));
    }
    QCOMPARE(rows[0]->labelAllProgress->text(), QStringLiteral("0B/5.74GB"));  // Load has not run yet
    QVERIFY(!rows[0]->downloader->progressBar);
    QCOMPARE(Form1::downloaders.value(registered.name), before);
    QVERIFY(!Form1::listedTasks.contains(registered.name));
    QCOMPARE(Form1::taskInfos.at(registered.name).progress, 0);

    // Opened, the rows load: idle, download image, the empty state text in place of the size, the bars
    // still at the saved values.
    click("label13");
    QCOMPARE(rowNames(), (QStringList{first.name, over.name, under.name, registered.name}));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!rows[i]->isDownloading);
        QVERIFY(showsDownloadImage(rows[i]));
        QCOMPARE(rows[i]->labelAllProgress->text(), QString());
        QCOMPARE(rows[i]->labelSpeed->text(), QString());
        QCOMPARE(rows[i]->labelETA->text(), QString());
        QCOMPARE(rows[i]->progressBar1->value(), bars[i]);
    }
    // The rows render their backgrounds: the window's white on even rows, light green on odd ones.
    const QImage image = panel->grab().toImage();
    QCOMPARE(QColor(image.pixel(3, 3)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(3, 73)), QColor(230, 255, 230));
    QCOMPARE(QColor(image.pixel(3, 143)), QColor(Qt::white));
}

void TaskPanelTest::restoreSkipsNamesRegisteredDuringItsPumps()
{
    // The user starts a package of the same name while the restore pumps after its first row.
    const QList<Record> saved = records(3);
    TaskStorage::SaveTasks(saved, taskFile());
    DownloaddoNot10* started = nullptr;
    PumpCounter pumps([&](int n) {
        if (n == 1)
            started = registerTask(saved[1].name);
    });
    form_->RestoreSavedTasks();
    QCOMPARE(rowNames(), (QStringList{saved[0].name, saved[2].name}));
    QCOMPARE(rowsOf(panel1())[1]->y(), 70);
    QCOMPARE(Form1::downloaders.value(saved[1].name), started);
    QVERIFY(!Form1::listedTasks.contains(saved[1].name));
    QCOMPARE(Form1::taskInfos.at(saved[1].name).progress, 0);  // not replaced by the saved record
}

void TaskPanelTest::restoreWithoutUsableFile_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("damaged file") << QByteArray(64, 'x');
}

void TaskPanelTest::restoreWithoutUsableFile()
{
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        QFile f(taskFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    PumpCounter pumps;
    form_->RestoreSavedTasks();
    QVERIFY(rowsOf(panel1()).isEmpty());
    QVERIFY(capture_->boxes().isEmpty());
    QVERIFY(qobject_cast<AutoScrollPanel*>(panel1())->autoScroll());
    QCOMPARE(pumps.count, 1);
}

void TaskPanelTest::restoreRowLimit_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("pumps");
    QTest::newRow("99 records") << 99 << 99 << 0 << 11;
    QTest::newRow("exactly 100 records") << 100 << 100 << 1 << 11;
    QTest::newRow("150 records") << 150 << 100 << 1 << 11;
}

void TaskPanelTest::restoreRowLimit()
{
    QFETCH(int, saved);
    QFETCH(int, rows);
    const QList<Record> list = records(saved);
    TaskStorage::SaveTasks(list, taskFile());
    // Each pump comes after a row whose index is a multiple of ten, and one more at the end.
    QList<int> rowsAtPump;
    PumpCounter pumps([&](int) { rowsAtPump << int(rowsOf(panel1()).size()); });
    form_->RestoreSavedTasks();
    QCOMPARE(rowsOf(panel1()).size(), rows);
    QTEST(limitBoxes(), "boxes");
    QTEST(pumps.count, "pumps");
    QCOMPARE(rowsAtPump.mid(0, 10), (QList<int>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91}));
    QCOMPARE(rowsAtPump.last(), rows);
    for (int i = 0; i < saved; ++i)
        QCOMPARE(Form1::downloaders.contains(list[i].name), i < 100);
    QCOMPARE(rowsOf(panel1()).last()->y(), 70 * (rows - 1));

    // The records held back are gone from the file after the closing.
    form_->close();
    const QList<Record> back = TaskStorage::LoadTasks(taskFile());
    QCOMPARE(back.size(), rows);
    QCOMPARE(back.last().name, list[rows - 1].name);
}

void TaskPanelTest::listingPass()
{
    // Nine restored rows; three tasks started from the library then, one of them running.
    TaskStorage::SaveTasks(records(9), taskFile());
    form_->RestoreSavedTasks();
    DownloaddoNot10* a = registerTask(key("a"), 111, 150);
    DownloaddoNot10* b = registerTask(key("b"), 222, -4);
    DownloaddoNot10* c = registerTask(key("c"), 333, 30);
    c->isIdle = false;
    c->progressText = QStringLiteral("1.0MiB/3.0MiB(30%)");
    c->etaText = QStringLiteral("2s");

    QList<int> rowsAtPump;
    PumpCounter pumps([&](int) { rowsAtPump << int(rowsOf(panel1()).size()); });
    click("label13");
    // Once before the panel shows, once after the row with index 10.
    QCOMPARE(rowsAtPump, (QList<int>{9, 11}));
    const QList<UserControlDownloadItem*> rows = rowsOf(panel1());
    QCOMPARE(rows.size(), 12);
    const QList<DownloaddoNot10*> tasks{a, b, c};
    const QList<qint64> sizes{111, 222, 333};
    const QList<int> bars{100, 0, 30};
    for (int i = 0; i < 3; ++i) {
        UserControlDownloadItem* row = rows[9 + i];
        const QString name = key(QStringList{"a", "b", "c"}[i]);
        QCOMPARE(row->objectName(), name);
        QCOMPARE(row->label2->text(), name);
        QCOMPARE(row->FileSize(), sizes[i]);
        QCOMPARE(row->downloadUrl, Form1::taskInfos.at(name).url);
        QCOMPARE(row->downloader, tasks[i]);
        QCOMPARE(row->progressBar1->value(), bars[i]);
        QVERIFY(Form1::listedTasks.value(name));
        QCOMPARE(row->geometry(), QRect(0, 70 * (9 + i), panel1()->width(), 70));
        QCOMPARE(row->autoFillBackground(), (9 + i) % 2 == 1);
    }
    // Added to the shown panel, the rows have loaded: the running task shows the pause image.
    QVERIFY(rows[11]->isDownloading);
    QVERIFY(showsPauseImage(rows[11]));
    QCOMPARE(rows[11]->labelAllProgress->text(), QStringLiteral("1.0MiB/3.0MiB(30%)"));
    QCOMPARE(rows[11]->labelETA->text(), QStringLiteral("2s"));
    QVERIFY(showsDownloadImage(rows[10]));
    QVERIFY(showsPauseImage(rows[9]));  // idle past 100 %: the running look stays
    c->isIdle = true;

    // Opened again with every task listed: only the panels switch, with one pump.
    click("label22");
    PumpCounter again;
    click("label13");
    QCOMPARE(rowsOf(panel1()).size(), 12);
    QCOMPARE(again.count, 1);
}

void TaskPanelTest::listingPassRowLimit_data()
{
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QList<int>>("addedPerOpening");
    QTest::addColumn<QList<int>>("boxesPerOpening");
    QTest::addColumn<int>("firstPumps");
    QTest::newRow("99 rows, three waiting") << 99 << 3 << QList<int>{1, 1, 1, 0} << QList<int>{1, 1, 1, 0} << 1;
    QTest::newRow("no rows, 150 waiting") << 0 << 150 << QList<int>{100, 1, 1} << QList<int>{1, 1, 1} << 11;
    QTest::newRow("no rows, exactly 100 waiting") << 0 << 100 << QList<int>{100, 0} << QList<int>{1, 0} << 11;
}

void TaskPanelTest::listingPassRowLimit()
{
    QFETCH(int, restored);
    QFETCH(int, waiting);
    QFETCH(QList<int>, addedPerOpening);
    QFETCH(QList<int>, boxesPerOpening);
    if (restored > 0) {
        TaskStorage::SaveTasks(records(restored), taskFile());
        form_->RestoreSavedTasks();
    }
    QStringList names;
    for (int i = 0; i < waiting; ++i) {
        names << key(QStringLiteral("w%1").arg(i));
        registerTask(names.last());
    }
    int expectedRows = restored;
    for (int opening = 0; opening < addedPerOpening.size(); ++opening) {
        capture_->clear();
        PumpCounter pumps;
        click("label13");
        if (opening == 0)
            QTEST(pumps.count, "firstPumps");
        expectedRows += addedPerOpening[opening];
        QCOMPARE(rowsOf(panel1()).size(), expectedRows);
        QCOMPARE(limitBoxes(), boxesPerOpening[opening]);
        // The waiting tasks come in the order they were registered; the others are not listed yet.
        const int listed = expectedRows - restored;
        for (int i = 0; i < waiting; ++i)
            QCOMPARE(Form1::listedTasks.contains(names[i]), i < listed);
        // A row added past the hundredth goes below the others.
        QCOMPARE(rowsOf(panel1()).last()->y(), 70 * (expectedRows - 1));
        click("label22");
    }
}

void TaskPanelTest::deleteTakesOnlyTheRow()
{
    QVERIFY(writeFakeAria2("printf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\\n'\nexec sleep 30"));
    const QList<Record> saved = records(2);
    TaskStorage::SaveTasks(saved, taskFile());
    form_->RestoreSavedTasks();
    const QString libraryTask = key("library");
    registerTask(libraryTask);
    click("label13");
    QCOMPARE(rowNames(), (QStringList{saved[0].name, saved[1].name, libraryTask}));

    // The first row's task runs; its package row follows it too.
    QPointer<UserControlDownloadItem> row = rowsOf(panel1()).first();
    DownloaddoNot10* task = row->downloader;
    int packageRowEvents = 0;
    bool packageRowSawEnd = false;
    task->add_OnStatusUpdated([&](std::shared_ptr<const DownloaddoNot10::DownloadStatus> s) {
        ++packageRowEvents;
        packageRowSawEnd = packageRowSawEnd || s->isIdle;
    });
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QTRY_COMPARE(packageRowEvents, 1);
    const int child = task->processId;

    row->删除ToolStripMenuItem->trigger();
    QCOMPARE(rowNames(), (QStringList{saved[1].name, libraryTask}));
    QTRY_VERIFY(row.isNull());
    // The download goes on, registered and listed as before.
    QVERIFY(!task->isIdle);
    QVERIFY(processAlive(child));
    QCOMPARE(Form1::downloaders.value(saved[0].name), task);
    QVERIFY(Form1::taskInfos.contains(saved[0].name));
    QVERIFY(Form1::listedTasks.value(saved[0].name));
    // The rows are not moved: the gap stays.
    QCOMPARE(rowsOf(panel1()).first()->y(), 70);

    // Reopening gives it no new row; the closing does not save it.
    click("label22");
    click("label13");
    QCOMPARE(rowNames(), (QStringList{saved[1].name, libraryTask}));
    form_->close();
    QStringList savedNames;
    for (const Record& r : TaskStorage::LoadTasks(taskFile()))
        savedNames << r.name;
    QCOMPARE(savedNames, (QStringList{saved[1].name, libraryTask}));

    // The package row still learns of the end.
    task->Stop();
    QTRY_VERIFY(packageRowSawEnd);
}

void TaskPanelTest::rowsAfterADeletedOneNeverOverlap()
{
    // Three rows, the middle one deleted, then two tasks started from the library: the new rows go below
    // the lowest row (never onto it), the rows in place stay, and the background still follows the index.
    TaskStorage::SaveTasks(records(3), taskFile());
    form_->RestoreSavedTasks();
    click("label13");
    QList<UserControlDownloadItem*> rows = rowsOf(panel1());
    QCOMPARE(rows.size(), 3);
    rows[1]->删除ToolStripMenuItem->trigger();
    QCOMPARE(rowsOf(panel1()).size(), 2);
    click("label22");
    registerTask(key("fourth"));
    registerTask(key("fifth"));
    click("label13");

    rows = rowsOf(panel1());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0]->y(), 0);
    QCOMPARE(rows[1]->y(), 140);
    QCOMPARE(rows[2]->geometry(), QRect(0, 210, panel1()->width(), 70));
    QCOMPARE(rows[3]->geometry(), QRect(0, 280, panel1()->width(), 70));
    // The pass numbered them 2 and 3 (the rows it found, counted on).
    QVERIFY(!rows[2]->autoFillBackground());
    QVERIFY(rows[3]->autoFillBackground());
    for (int i = 0; i < rows.size(); ++i)
        for (int j = i + 1; j < rows.size(); ++j)
            QVERIFY2(!rows[i]->geometry().intersects(rows[j]->geometry()), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
}

void TaskPanelTest::closingSavesTheRows()
{
    Record first = record(key("first"), 5000, 250);
    first.filePath = QStringLiteral("/old/path");
    const Record second = record(key("second"), 6000, 60);
    TaskStorage::SaveTasks({first, second}, taskFile());
    form_->RestoreSavedTasks();
    DownloaddoNot10* listed = registerTask(key("listed"), 7000, 70);
    click("label13");
    const QList<UserControlDownloadItem*> rows = rowsOf(panel1());
    QCOMPARE(rows.size(), 3);

    // What the tasks and the bars hold at closing is what goes into the file.
    DownloaddoNot10* restored = rows[0]->downloader;
    restored->filePath = QStringLiteral("/new/DuvArov/first.bin");
    restored->speedText = QString();
    restored->etaText = QStringLiteral("1s");
    rows[1]->progressBar1->setValue(65);
    listed->speedText = QStringLiteral("2.0MiB");
    listed->etaText = QStringLiteral("9s");
    rows[2]->downloadUrl = QStringLiteral("http://127.0.0.1:1/changed");

    form_->close();
    QVERIFY(!form_->isVisible());
    const QList<Record> back = TaskStorage::LoadTasks(taskFile());
    QCOMPARE(back.size(), 3);
    struct Expected {
        QString name, url, filePath;
        qint64 size;
        QString speed, eta;
        int progress;
    };
    const QList<Expected> expected{
        {first.name, first.url, "/new/DuvArov/first.bin", 5000, "", "1s", 100},
        {second.name, second.url, "", 6000, "0B", "", 65},
        {key("listed"), "http://127.0.0.1:1/changed", "", 7000, "2.0MiB", "9s", 70},
    };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(back[i].name, expected[i].name);
        QCOMPARE(back[i].url, expected[i].url);
        QCOMPARE(back[i].filePath, expected[i].filePath);
        QCOMPARE(back[i].fileSize, expected[i].size);
        QCOMPARE(back[i].reservedNumber, qint64(0));
        QCOMPARE(back[i].reservedText, QString());
        QCOMPARE(back[i].speedText, expected[i].speed);
        QCOMPARE(back[i].etaText, expected[i].eta);
        QCOMPARE(back[i].progress, expected[i].progress);
    }
    QVERIFY(capture_->boxes().isEmpty());
}

void TaskPanelTest::closingDuringTheRestoreKeepsTheRecordsNotReached()
{
    // The user closes the window while the restore pumps after its first row. The records it has not
    // reached yet must stay in the file after the rows; a name that has a row already is not written twice.
    QList<Record> saved = records(4);
    Record twice = saved[0];
    twice.url = QStringLiteral("http://elsewhere/");
    saved << twice;
    saved[2].filePath = QStringLiteral("/tmp/DuvArov/r2.zip");
    saved[2].etaText = QStringLiteral("7s");
    TaskStorage::SaveTasks(saved, taskFile());
    PumpCounter pumps([&](int n) {
        if (n == 1)
            form_->close();
    });
    form_->RestoreSavedTasks();
    QVERIFY(!form_->isVisible());

    const QList<Record> back = TaskStorage::LoadTasks(taskFile());
    QStringList names;
    for (const Record& r : back)
        names << r.name;
    QCOMPARE(names, (QStringList{saved[0].name, saved[1].name, saved[2].name, saved[3].name}));
    // A record not reached is written as it was read.
    QCOMPARE(back[0].url, saved[0].url);
    QCOMPARE(back[2].filePath, saved[2].filePath);
    QCOMPARE(back[2].etaText, saved[2].etaText);
    QCOMPARE(back[2].progress, saved[2].progress);
    QCOMPARE(back[3].fileSize, saved[3].fileSize);
    QVERIFY(capture_->boxes().isEmpty());
}

void TaskPanelTest::closingWithoutRowsLeavesTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("start-up did not restore") << "no restore";
    QTest::newRow("every row deleted") << "delete all";
    QTest::newRow("task started from the library only") << "library";
}

void TaskPanelTest::closingWithoutRowsLeavesTheFile()
{
    QFETCH(QString, how);
    TaskStorage::SaveTasks(records(2), taskFile());
    const QByteArray before = fileBytes(taskFile());
    QVERIFY(!before.isEmpty());
    if (how == "delete all") {
        form_->RestoreSavedTasks();
        click("label13");
        for (UserControlDownloadItem* row : rowsOf(panel1()))
            row->删除ToolStripMenuItem->trigger();
        QVERIFY(rowsOf(panel1()).isEmpty());
    } else if (how == "library") {
        registerTask(key("started"));
    }
    form_->close();
    QCOMPARE(fileBytes(taskFile()), before);
    QVERIFY(capture_->boxes().isEmpty());
}

void TaskPanelTest::failedSaveIsShownAndTheWindowCloses()
{
    // A folder in the file's place: the new file cannot be put there.
    QFile::remove(taskFile());
    QVERIFY(QDir().mkpath(taskFile()));
    registerTask(key("one"));
    click("label13");
    form_->close();
    QDir(taskFile()).removeRecursively();
    QVERIFY(!form_->isVisible());
    QCOMPARE(capture_->boxes().size(), 1);
    const MessageBoxRouter::Request box = capture_->boxes().first();
    QVERIFY2(!box.text.isEmpty(), "the failure's message");
    QCOMPARE(box.caption, QString());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.owner, form_);
}

void TaskPanelTest::closingTheWindowLeavesDownloadsRunning()
{
    QVERIFY(writeFakeAria2("printf '[#a 1.0MiB/4.0MiB(25%%) CN:1 DL:1.0MiB ETA:3s]\\n'\nexec sleep 30"));
    TaskStorage::SaveTasks(records(1), taskFile());
    form_->RestoreSavedTasks();
    click("label13");
    UserControlDownloadItem* row = rowsOf(panel1()).first();
    DownloaddoNot10* task = row->downloader;
    QTest::mouseClick(row->button1, Qt::LeftButton);
    QTRY_VERIFY(!task->progressText.isEmpty());
    const int child = task->processId;

    form_->close();
    delete form_;
    form_ = nullptr;
    QTest::qWait(100);
    QVERIFY(processAlive(child));
    QVERIFY(!task->isIdle);
    // With its row gone, the task still runs and reports its end without harm.
    task->Stop();
    QTRY_VERIFY(task->isIdle);
    QCOMPARE(task->exitCode, -1);
}

QTEST_MAIN(TaskPanelTest)
#include "tst_task_panel.moc"
