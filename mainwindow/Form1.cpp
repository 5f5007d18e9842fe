#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "FlowPanel.h"
#include "MessageBoxRouter.h"
#include "PlatformPaths.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "UserControlDownloadItem.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

float Form1::dpiScale = 0.0f;
CatalogDocument Form1::catalogDoc;
OrderedMap<QString, DownloaddoNot10*> Form1::downloaders;
OrderedMap<QString, TaskStorage::DownloadTaskInfo> Form1::taskInfos;
OrderedMap<QString, bool> Form1::listedTasks;

namespace {
constexpr AnchorStyles kTopLeftRight = AnchorStyles(Anchor::Top) | Anchor::Left | Anchor::Right;
constexpr AnchorStyles kBottomRight = AnchorStyles(Anchor::Bottom) | Anchor::Right;
constexpr AnchorStyles kTopRight = AnchorStyles(Anchor::Top) | Anchor::Right;

QLabel* makeLabel(const char* name, const QString& text, const QRect& designRect, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(Dpi::scale(designRect));
    return label;
}

ZoomPictureBox* makePictureBox(const char* name, const QRect& designRect)
{
    auto* box = new ZoomPictureBox;
    box->setObjectName(QLatin1String(name));
    box->setGeometry(Dpi::scale(designRect));
    return box;
}

QComboBox* makeDropDownList(const char* name, const QRect& designRect)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    combo->setGeometry(Dpi::scale(designRect));
    return combo;
}
} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent)
{
    InitializeComponent();
}

Form1::~Form1() = default;

void Form1::InitializeComponent()
{
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment middleRight = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment middleLeft = Qt::AlignLeft | Qt::AlignVCenter;

    // The window's own properties come first, so that the anchors below are taken against its designed size.
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zuva资源库"));
    QFont designerFont(QStringLiteral("Microsoft YaHei UI"));
    designerFont.setPointSizeF(10.5);
    setFont(designerFont);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(Dpi::scale(QSize(984, 1521)));
    m_minimumOuterSize = Dpi::scale(QSize(900, 500));
    WindowFrame::setOuterMinimumSize(this, m_minimumOuterSize);

    // Navigation column.
    pictureBox1 = makePictureBox("pictureBox1", QRect(12, 80, 90, 60));
    label22 = makeLabel("label22", QStringLiteral("软件库"), QRect(10, 141, 94, 30), Qt::AlignCenter);
    pictureBox2 = makePictureBox("pictureBox2", QRect(12, 225, 90, 60));
    label13 = makeLabel("label13", QStringLiteral("下载任务"), QRect(10, 286, 94, 30), Qt::AlignCenter);
    pictureBox4 = makePictureBox("pictureBox4", QRect(12, 383, 90, 60));
    label1 = makeLabel("label1", QStringLiteral("远程服务"), QRect(10, 444, 94, 30), Qt::AlignCenter);

    // The software-library panel and its children.
    panel2 = new QWidget;
    panel2->setObjectName(QStringLiteral("panel2"));
    panel2->setGeometry(Dpi::scale(QRect(108, 12, 864, 481)));

    label8 = makeLabel("label8", QStringLiteral("名称"), QRect(310, 10, 37, 20), topLeft);
    label9 = makeLabel("label9", QStringLiteral("大小"), QRect(731, 10, 37, 20), topLeft);
    label10 = makeLabel("label10", QStringLiteral("操作"), QRect(816, 10, 37, 20), topLeft);

    flowLayoutPanel1 = new FlowPanel;
    flowLayoutPanel1->setObjectName(QStringLiteral("flowLayoutPanel1"));
    flowLayoutPanel1->setGeometry(Dpi::scale(QRect(0, 35, 147, 446)));

    panel3 = new AutoScrollPanel;
    panel3->setObjectName(QStringLiteral("panel3"));
    panel3->setGeometry(Dpi::scale(QRect(150, 35, 714, 410)));

    label11 = makeLabel("label11", QStringLiteral("每页"), QRect(530, 446, 37, 33), middleRight);
    comboBox3 = makeDropDownList("comboBox3", QRect(568, 450, 50, 28));
    comboBox3->addItems({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("50"),
                         QStringLiteral("100")});
    comboBox3->setCurrentIndex(-1);
    label12 = makeLabel("label12", QStringLiteral("行"), QRect(619, 446, 33, 33), middleLeft);
    label6 = makeLabel("label6", QStringLiteral("第"), QRect(652, 446, 37, 33), middleRight);
    comboBox4 = makeDropDownList("comboBox4", QRect(690, 450, 50, 28));
    label7 = makeLabel("label7", QStringLiteral("页"), QRect(741, 446, 33, 33), middleLeft);

    for (QWidget* child : {static_cast<QWidget*>(label7), static_cast<QWidget*>(label12), static_cast<QWidget*>(label6),
                           static_cast<QWidget*>(comboBox4), static_cast<QWidget*>(label11),
                           static_cast<QWidget*>(comboBox3), static_cast<QWidget*>(panel3),
                           static_cast<QWidget*>(flowLayoutPanel1), static_cast<QWidget*>(label10),
                           static_cast<QWidget*>(label9), static_cast<QWidget*>(label8)})
        Controls::add(panel2, child);
    Anchors::set(label9, kTopRight);
    Anchors::set(flowLayoutPanel1, AnchorStyles(Anchor::Top) | Anchor::Bottom | Anchor::Left);
    Anchors::set(panel3, Anchors::all());

    // The download-task and remote-service panels; their content is made at run time.
    panel1 = new AutoScrollPanel;
    panel1->setObjectName(QStringLiteral("panel1"));
    panel1->setGeometry(Dpi::scale(QRect(108, 520, 864, 481)));
    panel5 = new QWidget;
    panel5->setObjectName(QStringLiteral("panel5"));
    panel5->setGeometry(Dpi::scale(QRect(108, 1032, 864, 481)));

    for (QWidget* child : {panel5, static_cast<QWidget*>(label1), static_cast<QWidget*>(label13),
                           static_cast<QWidget*>(label22), static_cast<QWidget*>(pictureBox4),
                           static_cast<QWidget*>(pictureBox2), static_cast<QWidget*>(pictureBox1), panel2,
                           static_cast<QWidget*>(panel1)})
        Controls::add(this, child);
    Anchors::set(panel2, kTopLeftRight);
    Anchors::set(panel1, kTopLeftRight);
    Anchors::set(panel5, kTopLeftRight);

    connect(ClickSource::of(pictureBox1), &ClickSource::clicked, this, &Form1::pictureBox1_Click);
    connect(ClickSource::of(label22), &ClickSource::clicked, this, &Form1::label22_Click);
    connect(ClickSource::of(pictureBox2), &ClickSource::clicked, this, &Form1::pictureBox2_Click);
    connect(ClickSource::of(label13), &ClickSource::clicked, this, &Form1::label13_Click);
    connect(ClickSource::of(pictureBox4), &ClickSource::clicked, this, &Form1::pictureBox4_Click);
    connect(ClickSource::of(label1), &ClickSource::clicked, this, &Form1::label1_Click);
    // Load, Shown, Deactivate and FormClosing are raised by setVisible, event and closeEvent below.
}

const QImage& Form1::pauseImage()
{
    static const QImage image = LoadEmbeddedImage(QStringLiteral("Pause.png"));
    return image;
}

const QImage& Form1::downloadImage()
{
    static const QImage image = LoadEmbeddedImage(QStringLiteral("download.png"));
    return image;
}

void Form1::InitializeSharedState()
{
    // The row images are decoded here, at the first use of the shared state, so that a missing one fails
    // the window's Load rather than the first row.
    pauseImage();
    downloadImage();
}

QByteArray Form1::GetEmbeddedFile(const QString& name)
{
    const QString resourceName = QStringLiteral("Zuva资源库.") + name;
    QFile resource(QStringLiteral(":/") + resourceName);
    if (!resource.open(QIODevice::ReadOnly))
        throw ZuvaError(QStringLiteral("找不到嵌入的资源“%1”。").arg(resourceName));
    return resource.readAll();
}

QImage Form1::LoadEmbeddedImage(const QString& name)
{
    QImage image;
    if (!image.loadFromData(GetEmbeddedFile(name)))
        throw ZuvaError(QStringLiteral("嵌入的资源“Zuva资源库.%1”不是有效的图像。").arg(name));
    return image;
}

void Form1::setVisible(bool visible)
{
    if (visible && !m_loaded) {
        m_loaded = true;
        // The native window first, so that the frame is known when Load sets the outer height.
        (void)winId();
        WindowFrame::setOuterMinimumSize(this, m_minimumOuterSize);
        Form1_Load();
        QWidget::setVisible(true);
        QMetaObject::invokeMethod(this, [this] { Form1_Shown(); }, Qt::QueuedConnection);
        return;
    }
    QWidget::setVisible(visible);
}

bool Form1::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate)
        Form1_Deactivate();
    return handled;
}

void Form1::closeEvent(QCloseEvent* event)
{
    Form1_FormClosing();
    event->accept();  // the closing is never cancelled
}

void Form1::Form1_Load()
{
    InitializeSharedState();

    // 1. Scale factor from the window's horizontal DPI (the process uses the system DPI throughout).
    dpiScale = static_cast<float>(logicalDpiX()) / 96.0f;

    // 2. A lower window first: the anchors of step 9 are taken at this height.
    WindowFrame::setOuterHeight(this, Dpi::mul(540, dpiScale));

    // 3. The program's own icon.
    setWindowIcon(QIcon(QStringLiteral(":/zuva/app-icon.png")));

    // 4. Title with the product version.
    setWindowTitle(windowTitle() + QStringLiteral(" -- ") + QString::fromLatin1(zuva::config::productVersion));

    // 5. Code pages: Qt's decoders know the Windows code pages by name already, so nothing is registered;
    // the catalogue reader picks the decoder from the document's own declaration.

    // 6. Navigation icons.
    pictureBox1->setImage(LoadEmbeddedImage(QStringLiteral("soft.png")));
    pictureBox2->setImage(LoadEmbeddedImage(QStringLiteral("downloadlist.png")));
    pictureBox4->setImage(LoadEmbeddedImage(QStringLiteral("Remote.png")));

    // 7. The designer's sample package rows are not built, so there is nothing to remove from panel3.

    // 8. "10" rows per page, selected before the handler is attached, so that this runs no handler.
    comboBox3->setCurrentIndex(0);
    comboBox3SelectedIndexChangedConnection = connect(comboBox3, &QComboBox::currentIndexChanged, this,
                                                      [this] { comboBox3_SelectedIndexChanged(); });

    // 9. Anchors of the starting layout.
    Anchors::set(panel2, Anchors::all());
    Anchors::set(panel1, Anchors::all());
    Anchors::set(panel5, Anchors::all());
    for (QWidget* pageBar : {static_cast<QWidget*>(label7), static_cast<QWidget*>(comboBox4),
                             static_cast<QWidget*>(label6), static_cast<QWidget*>(comboBox3),
                             static_cast<QWidget*>(label12), static_cast<QWidget*>(label11)})
        Anchors::set(pageBar, kBottomRight);
    Anchors::set(label10, kTopRight);

    // 10. Only the library panel is shown.
    panel1->hide();
    panel5->hide();

    // 11. Empty child lists (the sample category buttons are not built either).
    Controls::clear(panel1);
    Controls::clear(flowLayoutPanel1);

    // 12. The final height: the panels anchored in step 9 grow, and the page bar moves down, by the difference.
    WindowFrame::setOuterHeight(this, Dpi::mul(600, dpiScale));
}

void Form1::Form1_Deactivate()
{
    label22->setFocus(Qt::OtherFocusReason);
}

void Form1::Form1_Shown()
{
    // The start-up sequence (highlight, customer-service panel, catalogue fetch, categories, first page,
    // task restore, update check) comes with the start-up work.
}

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
        // With no rows an existing file keeps what it holds (deleted rows come back at the next start).
        if (!tasks.isEmpty())
            TaskStorage::SaveTasks(tasks, path);
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, QString::fromUtf8(e.what()), QString(), QMessageBox::Ok, QMessageBox::Critical);
    }
}

void Form1::pictureBox1_Click()
{
    label22_Click();
}

void Form1::label22_Click()
{
    if (panel2->isVisible())
        return;
    SetNormalLook(label13);
    SetNormalLook(label1);
    SetHighlightedLook(label22);
    panel1->hide();
    panel5->hide();
    panel2->show();
}

void Form1::pictureBox2_Click()
{
    label13_Click();
}

void Form1::label13_Click()
{
    if (panel1->isVisible())
        return;
    SetNormalLook(label1);
    SetNormalLook(label22);
    SetHighlightedLook(label13);
    panel2->hide();
    panel5->hide();
    SyncGeometry::move(panel1, panel2->pos());
    UiPump::pump();
    panel1->show();
    ListRegisteredTasks();
}

void Form1::pictureBox4_Click()
{
    label1_Click();
}

void Form1::label1_Click()
{
    if (panel5->isVisible())
        return;
    SetNormalLook(label13);
    SetNormalLook(label22);
    SetHighlightedLook(label1);
    panel2->hide();
    panel1->hide();
    SyncGeometry::move(panel5, panel2->pos());
    panel5->show();
}

void Form1::comboBox3_SelectedIndexChanged()
{
    // Refilling the page list for the new page size comes with the paging work.
}

// Navigation and download-task panel

void Form1::RestoreSavedTasks()
{
    const QList<TaskStorage::DownloadTaskInfo> records = TaskStorage::LoadTasks(TaskFilePath());
    int rowIndex = 0;
    for (const TaskStorage::DownloadTaskInfo& record : records) {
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
    row->setGeometry(0, rowIndex * rowHeight, panel1->width(), rowHeight);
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

void Form1::SetHighlightedLook(QLabel* label) const
{
    // The colour is ARGB(30, 0, 120, 215); labels draw their text with its red, green and blue only, so the
    // entry shows in solid blue.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 120, 215));
    label->setPalette(pal);
    QFont highlighted(font().family());
    highlighted.setPointSizeF(font().pointSizeF() + 3);
    highlighted.setBold(true);
    label->setFont(highlighted);
}

void Form1::SetNormalLook(QLabel* label) const
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    label->setPalette(pal);
    label->setFont(font());
}

QString Form1::TaskFilePath()
{
    return QDir(PlatformPaths::programFolder()).filePath(QStringLiteral("tasks.dat"));
}
