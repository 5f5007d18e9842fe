#pragma once
#include "DownloaddoNot10.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class EllipsisLabel;
class ImageButton;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class ZoomPictureBox;

// One row of the download-task panel: a task's name, a thin progress bar, its progress text, speed and
// remaining time, and a button that pauses the task or runs it again. The context menu's "删除" takes the
// row off the panel and nothing else: the task goes on and stays registered.
//
// The panel sets FileSize, label2's text, progressBar1's value, downloadUrl and downloader before it adds
// the row; the row's Load (its first show) attaches the bar to the task and subscribes to its status.
class UserControlDownloadItem : public QWidget {
    Q_OBJECT
public:
    explicit UserControlDownloadItem(QWidget* parent = nullptr);
    ~UserControlDownloadItem() override;

    // The row's task; not owned (tasks live for the whole run). Set before the row is shown.
    DownloaddoNot10* downloader = nullptr;
    // The address the button hands to Run.
    QString downloadUrl;
    // Package size in bytes; setting it writes "0B/" and the size text into labelAllProgress.
    qint64 FileSize() const { return m_fileSize; }
    void setFileSize(qint64 bytes);
    // The row takes its task to be running; the button shows the pause image exactly while it is true.
    bool isDownloading = false;

    // Designer controls; each one's objectName is its field name.
    ZoomPictureBox* pictureBox1 = nullptr;
    QLabel* labelETA = nullptr;
    QLabel* labelSpeed = nullptr;
    EllipsisLabel* label2 = nullptr;
    QProgressBar* progressBar1 = nullptr;
    QLabel* labelAllProgress = nullptr;
    ImageButton* button1 = nullptr;
    QMenu* contextMenuStrip1 = nullptr;
    QAction* 删除ToolStripMenuItem = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();

    void UserControlDownloadItem_Load();
    void button1_Click();
    void DownloaddoNot10_OnStatusUpdated(const DownloaddoNot10::DownloadStatus& status);
    void 删除ToolStripMenuItem_Click();

    // The two row states; the image and the flag always change together.
    void showRunning();
    void showIdle();
    void unsubscribe();

    qint64 m_fileSize = 0;
    quint64 m_subscription = 0;
    bool m_loaded = false;
};
