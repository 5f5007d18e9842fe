#include "UserControlDownloadItem.h"

#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "Form1.h"
#include "ImageButton.h"
#include "MenuSizeStyle.h"
#include "MessageBoxRouter.h"
#include "ProgressBarSink.h"
#include "SizeText.h"
#include "ZoomPictureBox.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

namespace {
// Labels that size themselves to their text.
void setAutoSizedText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

QLabel* makeAutoSizedLabel(const char* name, const QString& placeholder, const QPoint& designLocation)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(Dpi::scale(designLocation));
    setAutoSizedText(label, placeholder);
    return label;
}
} // namespace

UserControlDownloadItem::UserControlDownloadItem(QWidget* parent) : QWidget(parent)
{
    InitializeComponent();
}

UserControlDownloadItem::~UserControlDownloadItem()
{
    // Tasks outlive their rows; a destroyed row must not be called back.
    unsubscribe();
}

void UserControlDownloadItem::InitializeComponent()
{
    setObjectName(QStringLiteral("UserControlDownloadItem"));
    resize(Dpi::scale(QSize(851, 70)));

    pictureBox1 = new ZoomPictureBox;
    pictureBox1->setObjectName(QStringLiteral("pictureBox1"));
    pictureBox1->setGeometry(Dpi::scale(QRect(0, 5, 60, 60)));
    pictureBox1->setFocusPolicy(Qt::NoFocus);

    label2 = new EllipsisLabel;
    label2->setObjectName(QStringLiteral("label2"));
    label2->setGeometry(Dpi::scale(QRect(73, 10, 700, 17)));
    label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label2->setText(QStringLiteral("label2"));

    progressBar1 = new QProgressBar;
    progressBar1->setObjectName(QStringLiteral("progressBar1"));
    progressBar1->setGeometry(Dpi::scale(QRect(73, 35, 700, 4)));
    progressBar1->setRange(0, 100);
    progressBar1->setTextVisible(false);

    labelAllProgress = makeAutoSizedLabel("labelAllProgress", QStringLiteral("0B/0B"), QPoint(73, 44));
    labelETA = makeAutoSizedLabel("labelETA", QStringLiteral("ETA"), QPoint(591, 44));
    labelSpeed = makeAutoSizedLabel("labelSpeed", QStringLiteral("0B/s"), QPoint(690, 44));

    button1 = new ImageButton;
    button1->setObjectName(QStringLiteral("button1"));
    button1->setGeometry(Dpi::scale(QRect(811, 5, 37, 37)));

    contextMenuStrip1 = new QMenu(this);
    contextMenuStrip1->setObjectName(QStringLiteral("contextMenuStrip1"));
    删除ToolStripMenuItem = contextMenuStrip1->addAction(QStringLiteral("删除"));
    删除ToolStripMenuItem->setObjectName(QStringLiteral("删除ToolStripMenuItem"));
    // The row owns the style after the menu, so the menu goes first when the row is destroyed.
    MenuSizeStyle::apply(contextMenuStrip1, Dpi::scale(QSize(101, 26)), Dpi::scale(QSize(100, 22)), this);

    for (QWidget* child : {static_cast<QWidget*>(pictureBox1), static_cast<QWidget*>(labelETA),
                           static_cast<QWidget*>(labelSpeed), static_cast<QWidget*>(label2),
                           static_cast<QWidget*>(progressBar1), static_cast<QWidget*>(labelAllProgress),
                           static_cast<QWidget*>(button1)})
        Controls::add(this, child);

    // The menu opens anywhere on the row: the children leave context-menu requests to it. A menu is a
    // window of its own, which takes the toolkit's menu font; it shows the row's (the main window's) font.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        contextMenuStrip1->setFont(font());
        contextMenuStrip1->popup(mapToGlobal(pos));
    });
    connect(删除ToolStripMenuItem, &QAction::triggered, this, [this] { 删除ToolStripMenuItem_Click(); });
    connect(button1, &QAbstractButton::clicked, this, [this] { button1_Click(); });
}

void UserControlDownloadItem::setFileSize(qint64 bytes)
{
    m_fileSize = bytes;
    setAutoSizedText(labelAllProgress, QStringLiteral("0B/") + SizeText::format(bytes));
}

void UserControlDownloadItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Load: once, when the row first comes on screen (when it is added to the shown panel, or when the
    // panel it was added to while hidden is first shown).
    if (!m_loaded) {
        m_loaded = true;
        UserControlDownloadItem_Load();
    }
}

void UserControlDownloadItem::showRunning()
{
    isDownloading = true;
    button1->setBackgroundImage(Form1::pauseImage());
}

void UserControlDownloadItem::showIdle()
{
    isDownloading = false;
    button1->setBackgroundImage(Form1::downloadImage());
}

void UserControlDownloadItem::unsubscribe()
{
    if (downloader && m_subscription != 0)
        downloader->remove_OnStatusUpdated(m_subscription);
    m_subscription = 0;
}

void UserControlDownloadItem::UserControlDownloadItem_Load()
{
    showRunning();
    if (!downloader)
        return;
    // From now on the task sets the bar itself; its value is the one the creator set until then.
    downloader->progressBar = std::make_shared<ProgressBarSink>(progressBar1);
    setAutoSizedText(labelAllProgress, downloader->progressText);
    setAutoSizedText(labelSpeed, QString());
    setAutoSizedText(labelETA, downloader->etaText);
    if (downloader->progress == 100) {
        setAutoSizedText(labelETA, QString());
        showIdle();
    } else if (downloader->isIdle && downloader->progress < 100) {
        setAutoSizedText(labelAllProgress, downloader->UserStateText());
        showIdle();
    }
    // A running task, or an idle one whose readout went past 100 %, keeps the running look.
    m_subscription = downloader->add_OnStatusUpdated(
        [this](std::shared_ptr<const DownloaddoNot10::DownloadStatus> status) { DownloaddoNot10_OnStatusUpdated(*status); });
}

void UserControlDownloadItem::button1_Click()
{
    if (isDownloading) {
        // The stopped run reports its own end later; the row shows the pause at once.
        if (downloader)
            downloader->Stop();
        showIdle();
        return;
    }
    showRunning();
    if (downloadUrl.isEmpty()) {
        MessageBoxRouter::show(this, QStringLiteral("获取下载地址失败，请联系客服解决。"), QString(), QMessageBox::Ok,
                               QMessageBox::Information);
        showIdle();
        return;
    }
    // A task that is already running (started from its package row) is only followed from now on.
    if (downloader && downloader->isIdle)
        downloader->Run(downloadUrl, QStringLiteral("DuvArov"), QString());
}

void UserControlDownloadItem::DownloaddoNot10_OnStatusUpdated(const DownloaddoNot10::DownloadStatus& status)
{
    setAutoSizedText(labelAllProgress, status.progressText);
    setAutoSizedText(labelSpeed, status.speedText.isEmpty() ? QString() : status.speedText + QStringLiteral("/s"));
    setAutoSizedText(labelETA, status.etaText);
    if (status.progress == 100) {
        setAutoSizedText(labelETA, QString());
        showIdle();
        return;
    }
    if (!status.isIdle) {
        // A task started from its package row switches the row to the running look with its first event.
        if (button1->backgroundImage().cacheKey() != Form1::pauseImage().cacheKey())
            showRunning();
        return;
    }
    if (status.progress < 100) {
        // The run has ended unfinished: its outcome replaces the progress text.
        setAutoSizedText(labelAllProgress, status.userStateText);
        showIdle();
    }
}

void UserControlDownloadItem::删除ToolStripMenuItem_Click()
{
    // Only the row goes: the task keeps running or stays idle, stays registered and keeps its key among the
    // listed tasks, so no later listing gives it a row again, and the closing does not save it.
    Controls::remove(this);
    unsubscribe();
    deleteLater();
}
