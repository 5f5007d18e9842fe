// The download-task panel: restore of the saved tasks, rows for registered tasks, and the save at closing.
#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "ExceptionText.h"
#include "MessageBoxRouter.h"
#include "PlatformPaths.h"
#include "UiPump.h"
#include "UserControlDownloadItem.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <exception>

namespace {
constexpr AnchorStyles kTopLeftRight = AnchorStyles(Anchor::Top) | Anchor::Left | Anchor::Right;
} // namespace

void Form1::Form1_FormClosing()
{
    // Saves exactly the rows of the download-task panel, in their order. No download is stopped: the
    // tasks' children go on after the window has gone.
    try {
        const QString path = TaskFilePath();
        QList<TaskStorage::DownloadTaskInfo> tasks;
        for (QWidget* child : Controls::list(panel1)) {
            auto* row = qobject_cast<UserControlDownloadItem*>(child);
            if (!row || !row->downloader)
                continue;
            TaskStorage::DownloadTaskInfo info;
            info.name = row->label2->text();
            info.url = row->downloadUrl;
            info.filePath = row->downloader->filePath;
            info.fileSize = row->FileSize();
            info.reservedNumber = 0;
            info.speedText = row->downloader->speedText;
            info.etaText = row->downloader->etaText;
            info.progress = row->progressBar1->value();
            tasks.append(info);
        }
        // Closed while the restore pumped: the saved tasks it had not reached yet keep their place.
        for (const TaskStorage::DownloadTaskInfo& record : std::as_const(unrestoredTasks))
            if (!listedTasks.contains(record.name))
                tasks.append(record);
        // With no rows an existing file keeps what it holds (deleted rows come back at the next start).
        if (!tasks.isEmpty())
            TaskStorage::SaveTasks(tasks, path);
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, ExceptionText::messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
    }
}

void Form1::RestoreSavedTasks()
{
    const QList<TaskStorage::DownloadTaskInfo> records = TaskStorage::LoadTasks(SavedTaskFilePath());
    unrestoredTasks = records;
    int rowIndex = 0;
    for (const TaskStorage::DownloadTaskInfo& record : records) {
        unrestoredTasks.removeFirst();
        // Checked at every record: a pump below may have let the user start a package of the same name.
        if (listedTasks.contains(record.name) || downloaders.contains(record.name))
            continue;
        // Idle and not started: the user resumes it from the row's button.
        auto* task = new DownloaddoNot10;
        UserControlDownloadItem* row =
            CreateTaskRow(rowIndex, record.name, record.fileSize, record.name, record.progress, record.url, task);
        Controls::add(panel1, row);
        listedTasks.insert(record.name, true);
        taskInfos.insert(record.name, record);
        downloaders.insert(record.name, task);
        // At the limit the records after this one are neither shown nor registered.
        if (!NextRowIndex(rowIndex))
            break;
    }
    unrestoredTasks.clear();
    panel1->setAutoScroll(true);
    UiPump::pump();
}

void Form1::ListRegisteredTasks()
{
    int rowIndex = static_cast<int>(Controls::list(panel1).size());
    // By position: a pump may let tasks register meanwhile, and they are listed in this pass too.
    for (qsizetype i = 0; i < downloaders.size(); ++i) {
        const QString key = downloaders.keyAt(i);
        if (listedTasks.contains(key))
            continue;
        DownloaddoNot10* task = downloaders.valueAt(i);
        const TaskStorage::DownloadTaskInfo info = taskInfos.at(key);
        UserControlDownloadItem* row =
            CreateTaskRow(rowIndex, key, info.fileSize, info.name, task->progress, info.url, task);
        // Everything is set before the row joins the shown panel, where its Load runs at once.
        Controls::add(panel1, row);
        listedTasks.insert(key, true);
        // At the limit the remaining tasks wait for a later opening of the panel.
        if (!NextRowIndex(rowIndex))
            return;
    }
}

UserControlDownloadItem* Form1::CreateTaskRow(int rowIndex, const QString& name, qint64 fileSize,
                                              const QString& label, int progress, const QString& url,
                                              DownloaddoNot10* task) const
{
    const int rowHeight = Dpi::mul(70, dpiScale);
    auto* row = new UserControlDownloadItem;
    Anchors::set(row, kTopLeftRight);
    if (rowIndex % 2 == 1) {
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, QColor(230, 255, 230));
        row->setPalette(pal);
        row->setAutoFillBackground(true);
    }
    // Below the lowest row: rows are never moved, so after a "删除" the count of rows (the row index) would
    // put the new row onto one that is still there.
    int top = 0;
    for (QWidget* other : Controls::list(panel1))
        top = std::max(top, other->geometry().bottom() + 1);
    row->setGeometry(0, top, panel1->width(), rowHeight);
    row->setObjectName(name);
    row->setFileSize(fileSize);
    row->label2->setText(label);
    // A saved value or aria2c's readout can lie outside the bar's range, which the bar would ignore.
    row->progressBar1->setValue(std::clamp(progress, 0, 100));
    row->downloadUrl = url;
    row->downloader = task;
    return row;
}

bool Form1::NextRowIndex(int& rowIndex)
{
    if (rowIndex % 10 == 0)
        UiPump::pump();
    ++rowIndex;
    if (rowIndex < kRowsPerPass)
        return true;
    ShowRowLimitMessage();
    return false;
}

void Form1::ShowRowLimitMessage()
{
    MessageBoxRouter::show(this,
                           QStringLiteral("未完成的任务数量超过了100个，可能会出错，剩余任务暂停加载，等这些任务完成后，再下载新任务。"),
                           QString(), QMessageBox::Ok, QMessageBox::Warning);
}

QString Form1::TaskFilePath()
{
    return PlatformPaths::dataFileToWrite(QStringLiteral("tasks.dat"));
}

QString Form1::SavedTaskFilePath()
{
    return PlatformPaths::dataFileToRead(QStringLiteral("tasks.dat"));
}
