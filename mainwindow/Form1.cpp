#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "CatalogueLoader.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "ExceptionText.h"
#include "FlowPanel.h"
#include "Form2.h"
#include "MessageBoxRouter.h"
#include "PlatformPaths.h"
#include "ProgramStarter.h"
#include "RegistryKey.h"
#include "RemoteAssistanceTool.h"
#include "ShellOpen.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "UserControlDownloadItem.h"
#include "UserControlSoftItem.h"
#include "WidgetEvents.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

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
    // 1. The library entry gets the navigation's highlight.
    SetHighlightedLook(label22);
    // 2. and 3. The customer-service content of the remote-service panel, then its QR popups.
    InitializeControls();
    InitQRPopup();

    // 4. The catalogue, fetched while the window goes on; the rest runs when it is in.
    try {
        if (!catalogueLoader)
            catalogueLoader = new CatalogueLoader(this);
        auto* fetched = new QFutureWatcher<void>(this);
        connect(fetched, &QFutureWatcherBase::finished, this, [this, fetched] {
            fetched->deleteLater();
            Form1_ShownAfterCatalogue(fetched->future());
        });
        fetched->setFuture(catalogueLoader->LoadCatalogue(catalogDoc));
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, ExceptionText::messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        emit startupSequenceEnded();
    }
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
    // The pump may have let the user pick another entry, whose panel is shown now: that one stays, alone.
    if (panel2->isVisible() || panel5->isVisible())
        return;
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
    // Before start-up step 9 (the catalogue still on its way, or the first page just made) the page list
    // is left to that step, which takes the page size selected then.
    if (!pageListReady)
        return;
    DetachPageHandler();
    comboBox4->clear();
    AddPageNumbers();
    comboBox4->setCurrentIndex(-1);  // no page: the rows on display stay until one is picked
    AttachPageHandler();
}

// Start-up sequence, package list, categories and paging

void Form1::Form1_ShownAfterCatalogue(const QFuture<void>& fetch)
{
    // However the sequence ends, also by a failure on its way to the last-chance handler.
    struct Ended {
        Form1* window;
        ~Ended()
        {
            try {
                emit window->startupSequenceEnded();
            } catch (...) {
                // Nothing may escape while a failure unwinds.
            }
        }
    } ended{this};

    // One catch covers the fetch and the server message; a failure anywhere after it goes on to the
    // last-chance handler of the UI thread.
    try {
        QFuture<void>(fetch).waitForFinished();  // rethrows the fetch's failure
        // 5. A server message ends start-up.
        const QString message = catalogDoc.serverMessage();
        if (!message.isEmpty()) {
            MessageBoxRouter::show(nullptr, message, QStringLiteral("提示"), QMessageBox::Ok, QMessageBox::Warning);
            return;
        }
    } catch (const std::exception& e) {
        MessageBoxRouter::show(this, ExceptionText::messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        return;
    }

    CreateCategoryButtons();  // 6
    ShowFirstPage();          // 7 and 8
    FillPageListAtStartup();  // 9
    RestoreSavedTasks();      // 10
    CheckForUpdate();         // 11
}

void Form1::CreateCategoryButtons()
{
    const int width = Dpi::mul(130, dpiScale);
    const int height = Dpi::mul(32, dpiScale);
    QAbstractButton* first = nullptr;
    for (const QString& category : catalogDoc.categories()) {
        // A radio button drawn as a push button: the buttons of the one panel exclude each other.
        auto* button = new QPushButton;
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // Shown as written: an ampersand is no mnemonic here.
        button->setText(QString(category).replace(u'&', QStringLiteral("&&")));
        button->setProperty("category", category);
        Controls::setMargin(button, QMargins(0, 0, 0, 3));
        SyncGeometry::resize(button, QSize(width, height));
        connect(button, &QAbstractButton::toggled, this,
                [this, category](bool checked) { CategoryButton_CheckedChanged(category, checked); });
        Controls::add(flowLayoutPanel1, button);
        // Set once the button sits in the panel: a style sheet set before takes the application's font
        // for good instead of the window's.
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(9, 163, 220); color: white; border: none; }"
            "QPushButton:checked { background-color: rgb(9, 140, 188); }"
            "QPushButton:hover, QPushButton:pressed { background-color: rgb(9, 140, 188); }"));
        if (!first)
            first = button;
    }
    if (first) {
        // Its check-state change is ignored: the page list is not filled yet.
        first->setChecked(true);
        currentSort = first->property("category").toString();
    }
}

void Form1::ShowFirstPage()
{
    // panel3 is empty and does not scroll yet. The page's items are taken in one walk.
    firstPageSize = PageSize();
    const QList<CatalogDocument::Item> items =
        currentSort ? catalogDoc.items(*currentSort, 0, firstPageSize) : QList<CatalogDocument::Item>();
    for (int i = 0; i < items.size(); ++i)
        Controls::add(panel3, MakePackageRow(items.at(i), i));
    panel3->setAutoScroll(true);
    UiPump::pump();
}

void Form1::FillPageListAtStartup()
{
    DetachPageHandler();
    comboBox4->clear();
    AddPageNumbers();
    // Page 1 is on display already: the handler is attached only after it has been selected.
    comboBox4->setCurrentIndex(comboBox4->count() > 0 ? 0 : -1);
    AttachPageHandler();
    pageListReady = true;

    // The pump after the first page may have let the user check another category or pick another page
    // size, both of which start-up left alone so far: show what the selectors say now.
    for (QWidget* control : Controls::list(flowLayoutPanel1)) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button || !button->isChecked())
            continue;
        const QString category = button->property("category").toString();
        if (category != currentSort || PageSize() != firstPageSize)
            SwitchToCategory(category);
        break;
    }
}

void Form1::CheckForUpdate()
{
    const QString ownVersion = QString::fromLatin1(zuva::config::productVersion);
    const std::optional<CatalogDocument::UpdateOffer> offer = catalogDoc.updateOfferFor(ownVersion);
    if (!offer)
        return;
    const QString text = QStringLiteral("找到新的版本：") + offer->versionText + QStringLiteral("\n当前版本：")
                       + ownVersion + QStringLiteral("\n请问是否打开下载网站？");
    if (MessageBoxRouter::show(this, text, QStringLiteral("更新提醒"), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Information)
        != QMessageBox::Yes)
        return;
    if (!offer->url)
        return;
    // The address comes from the network and the client runs elevated: the shell gets web addresses only,
    // never a program, a file or a share it would start.
    const QUrl address(*offer->url, QUrl::TolerantMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return;
    if (!ShellOpen::open(address))
        throw ZuvaError(QStringLiteral("无法打开下载网站“%1”。").arg(*offer->url));
}

void Form1::CategoryButton_CheckedChanged(const QString& category, bool checked)
{
    if (!checked)
        return;  // the button losing the check
    if (!pageListReady)
        return;  // start-up has not filled the page list yet
    SwitchToCategory(category);
}

void Form1::SwitchToCategory(const QString& category)
{
    currentSort = category;
    comboBox3_SelectedIndexChanged();
    if (comboBox4->count() > 0) {
        comboBox4->setCurrentIndex(0);  // builds page 1
        return;
    }
    // A category without items (the empty one, when only items without Sort made it): an empty list, and
    // the other categories stay reachable.
    ReleasePackageRows();
    panel3->setAutoScroll(true);
}

void Form1::ComboBox4_SelectedIndexChanged()
{
    // 1 and 2. The old rows go, each unsubscribed from its task first.
    const quint64 generation = ReleasePackageRows();
    // The pumps below may run another page build (the user picking again); this one then stops, and the
    // list shows the rows of the page selected last.
    const auto superseded = [&] { return generation != pageBuildGeneration; };
    panel3->setAutoScroll(false);
    UiPump::pump();
    if (superseded())
        return;

    const int size = PageSize();
    const int page = comboBox4->currentIndex() >= 0 ? comboBox4->currentText().toInt() : 0;
    QList<CatalogDocument::Item> items;
    if (currentSort && page >= 1 && size >= 1)
        items = catalogDoc.items(*currentSort, int(qint64(page - 1) * size), size);
    for (int i = 0; i < items.size(); ++i) {
        Controls::add(panel3, MakePackageRow(items.at(i), i));
        if (i % 10 == 0) {
            UiPump::pump();
            if (superseded())
                return;
        }
    }
    UiPump::pump();
    panel3->setAutoScroll(true);
}

void Form1::AttachPageHandler()
{
    DetachPageHandler();  // never attached twice
    comboBox4SelectedIndexChangedConnection = connect(comboBox4, &QComboBox::currentIndexChanged, this,
                                                      [this] { ComboBox4_SelectedIndexChanged(); });
}

void Form1::DetachPageHandler()
{
    if (comboBox4SelectedIndexChangedConnection)
        disconnect(comboBox4SelectedIndexChangedConnection);
    comboBox4SelectedIndexChangedConnection = {};
}

void Form1::AddPageNumbers()
{
    const int count = currentSort ? catalogDoc.itemCount(*currentSort) : 0;
    const int size = PageSize();
    const qint64 pages = size > 0 ? (qint64(count) + size - 1) / size : 0;
    QStringList numbers;
    numbers.reserve(pages);
    for (qint64 page = 1; page <= pages; ++page)
        numbers.append(QString::number(page));
    comboBox4->addItems(numbers);
}

int Form1::PageSize() const
{
    return comboBox3->currentText().toInt();
}

quint64 Form1::ReleasePackageRows()
{
    for (QWidget* control : Controls::list(panel3)) {
        if (auto* row = qobject_cast<UserControlSoftItem*>(control))
            row->DisposeTask();
        delete control;  // also takes it out of panel3
    }
    return ++pageBuildGeneration;
}

UserControlSoftItem* Form1::MakePackageRow(const CatalogDocument::Item& item, int index)
{
    auto* row = new UserControlSoftItem;
    Anchors::set(row, kTopLeftRight);
    QPalette background = row->palette();
    background.setColor(QPalette::Window, index % 2 == 1 ? QColor(230, 255, 230) : QColor(Qt::transparent));
    row->setPalette(background);
    row->setAutoFillBackground(true);
    row->setFileSize(item.size);
    const int height = Dpi::mul(37, dpiScale);
    SyncGeometry::move(row, QPoint(0, index * height));
    SyncGeometry::resize(row, QSize(panel3->width(), height));
    row->label1->setText(item.name);
    return row;
}

// Navigation and download-task panel

void Form1::RestoreSavedTasks()
{
    const QList<TaskStorage::DownloadTaskInfo> records = TaskStorage::LoadTasks(TaskFilePath());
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

// Customer-service panel, QR popups, QQ chat

namespace {
// A run-time size or position: the design value times dpiScale, truncated (each value on its own).
int S(int designValue)
{
    return Dpi::mul(designValue, Form1::dpiScale);
}

QFont serviceFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// An auto-sized label on its parent's background.
QLabel* serviceLabel(const QString& text, qreal points, bool bold, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(serviceFont(points, bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->adjustSize();
    return label;
}

QPainterPath roundedOutline(int width, int height, int radius, int inset)
{
    const qreal right = width - inset - radius;
    const qreal bottom = height - inset - radius;
    // The arcs turn clockwise on the screen, which is a negative sweep for the painter.
    QPainterPath path;
    path.arcMoveTo(0, 0, radius, radius, 180);
    path.arcTo(0, 0, radius, radius, 180, -90);
    path.arcTo(right, 0, radius, radius, 90, -90);
    path.arcTo(right, bottom, radius, radius, 0, -90);
    path.arcTo(0, bottom, radius, radius, -90, -90);
    path.closeSubpath();
    return path;
}

int truncated(float channel)
{
    return static_cast<int>(channel);
}

// Relative to a folder, with the platform's separators ("\Bin\Timwp.exe" on Windows).
QString below(const QString& folder, const char* relative)
{
    return folder + QDir::toNativeSeparators(QString::fromLatin1(relative));
}

// The immediate sub-folders of `folder`, in the order the file system lists them. Throws when the folder
// cannot be listed.
QStringList subFolders(const QString& folder)
{
    QStringList result;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.toStdU16String()))) {
        if (entry.is_directory())
            result.append(folder + QDir::separator() + QString::fromStdU16String(entry.path().filename().u16string()));
    }
    return result;
}

// Runs `program` with the one argument, directly and without waiting for it.
void startProgram(const QString& program, const QString& argument)
{
    QString error;
    if (!ProgramStarter::startDetached(program, {argument}, &error))
        throw ZuvaError(QStringLiteral("无法启动“%1”：%2").arg(program, error));
}
} // namespace

QColor Form1::BlendColor(const QColor& c1, const QColor& c2, float t)
{
    const float u = 1.0f - t;
    const auto channel = [t, u](int a, int b) {
        const float fromSecond = static_cast<float>(b) * t;
        const float fromFirst = static_cast<float>(a) * u;
        const float sum = fromSecond + fromFirst;
        return truncated(sum);
    };
    return QColor(channel(c1.red(), c2.red()), channel(c1.green(), c2.green()), channel(c1.blue(), c2.blue()), 255);
}

QColor Form1::BrightenColor(const QColor& c, float amount)
{
    const float k = amount * 255.0f;
    const auto channel = [k](int v) {
        const float sum = static_cast<float>(v) + k;
        return truncated(std::min(255.0f, sum));
    };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()), 255);
}

QColor Form1::DarkenColor(const QColor& c, float amount)
{
    const float k = amount * 255.0f;
    const auto channel = [k](int v) {
        const float difference = static_cast<float>(v) - k;
        return truncated(std::max(difference, 0.0f));
    };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()), 255);
}

QPainterPath Form1::PaintedOutline(int width, int height, int radius)
{
    return roundedOutline(width, height, radius, 1);
}

QPainterPath Form1::RegionOutline(int width, int height, int radius)
{
    return roundedOutline(width, height, radius, 0);
}

QWidget* Form1::CreateRoundedPanel(int width, int height, int radius)
{
    auto* panel = new QWidget;
    panel->resize(width, height);
    panel->setAutoFillBackground(true);
    Controls::setBackColor(panel, Qt::white);
    WidgetEvents::of(panel)->on(QEvent::Paint, [panel, radius](QEvent*) {
        QPainter painter(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        // Outside the rounded shape the panel looks like its parent.
        if (const QWidget* parent = panel->parentWidget())
            painter.fillRect(panel->rect(), Controls::backColor(parent));
        painter.fillPath(PaintedOutline(panel->width(), panel->height(), radius), Controls::backColor(panel));
    });
    return panel;
}

QRegion Form1::GetRoundRegion(QWidget* control, int radius)
{
    const QPainterPath outline = RegionOutline(control->width(), control->height(), radius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

QPushButton* Form1::CreateColorButton(const QString& text, const QColor& baseColor, int width, int height, int radius)
{
    auto* button = new QPushButton(text);
    Controls::setBackColor(button, baseColor);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(pal);
    button->setFont(serviceFont(12, true));
    button->resize(width, height);
    // Flat, no frame: the paint handler below draws the whole face.
    button->setFlat(true);
    button->setAutoFillBackground(false);

    const bool lightBase = baseColor.red() > 230 && baseColor.green() > 230 && baseColor.blue() > 230;
    QColor hover, pressed;
    if (lightBase) {
        hover = BlendColor(baseColor, QColor(211, 211, 211), 0.18f);
        pressed = BlendColor(baseColor, QColor(128, 128, 128), 0.28f);
        pal = button->palette();
        pal.setColor(QPalette::ButtonText, QColor(45, 45, 45));
        button->setPalette(pal);
    } else {
        hover = BrightenColor(baseColor, 0.2f);
        pressed = DarkenColor(baseColor, 0.15f);
    }

    const auto showColor = [button](const QColor& color) {
        Controls::setBackColor(button, color);
        button->update();
    };
    WidgetEvents* events = WidgetEvents::of(button);
    events->on(QEvent::Enter, [showColor, hover](QEvent*) { showColor(hover); });
    events->on(QEvent::Leave, [showColor, baseColor](QEvent*) { showColor(baseColor); });
    // The second press of a double click arrives as a double-click event: it is a press all the same.
    events->on(QEvent::MouseButtonPress, [showColor, pressed](QEvent*) { showColor(pressed); });
    events->on(QEvent::MouseButtonDblClick, [showColor, pressed](QEvent*) { showColor(pressed); });
    events->on(QEvent::MouseButtonRelease, [showColor, hover](QEvent*) { showColor(hover); });
    events->on(QEvent::FocusOut, [showColor, baseColor](QEvent*) { showColor(baseColor); });
    events->on(QEvent::Paint, [button, radius](QEvent*) {
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const QWidget* parent = button->parentWidget())
            painter.fillRect(button->rect(), Controls::backColor(parent));
        painter.fillPath(PaintedOutline(button->width(), button->height(), radius), Controls::backColor(button));
        painter.setFont(button->font());
        painter.setPen(button->palette().color(QPalette::ButtonText));
        // Each line centred; the block of lines centred vertically; no wrapping.
        painter.drawText(QRect(0, 0, button->width() - 1, button->height() - 1), Qt::AlignCenter, button->text());
    });
    return button;
}

void Form1::InitializeControls()
{
    const int w = panel5->width();
    const int y1 = S(50);
    const int y2 = y1 + S(40);
    const int y3 = y2 + S(110);
    const int y4 = y3 + S(70);
    const int y5 = y4 + S(250);
    const QColor black(Qt::black);
    const QColor cardColor(245, 247, 250);

    QLabel* heading = serviceLabel(QStringLiteral("官方在线客服中心"), 24, true, black);
    heading->move((w - heading->width()) / 2, 0);
    Controls::add(panel5, heading);

    QLabel* hours = serviceLabel(QStringLiteral("服务时间：每日 09:00–22:00 | 官方唯一客服渠道"), 11, false,
                                 QColor(100, 100, 100));
    hours->move((w - hours->width()) / 2, y1);
    Controls::add(panel5, hours);

    // The card that says the support is online.
    onlineCard = CreateRoundedPanel(S(700), S(90), 45);
    onlineCard->setObjectName(QStringLiteral("onlineCard"));
    onlineCard->move((w - S(700)) / 2, y2);
    Controls::setBackColor(onlineCard, cardColor);
    auto* icon = new ZoomPictureBox;
    icon->setGeometry(20, 25, 50, 50);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setImage(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize).toImage());
    Controls::add(onlineCard, icon);
    QLabel* online = serviceLabel(QStringLiteral("客服当前在线，可立即咨询"), 14, true, black);
    online->move(90, 25);
    Controls::add(onlineCard, online);
    QLabel* warning = serviceLabel(QStringLiteral("拒绝私下转账，认准官方渠道"), 10, false, QColor(120, 120, 120));
    warning->move(90, S(55));
    Controls::add(onlineCard, warning);
    WidgetEvents::of(onlineCard)->on(QEvent::Paint, [this](QEvent*) { onlineCard_Paint(); });
    Controls::add(panel5, onlineCard);

    // The row of three buttons below the card, spread over the card's width.
    const int buttonWidth = S(220);
    const int buttonHeight = S(50);
    const int gap = (onlineCard->width() - 3 * buttonWidth) / 4;
    const int left = onlineCard->x();

    QPushButton* qqChatButton = CreateColorButton(QStringLiteral("一键发起QQ会话"), QColor(30, 136, 229), buttonWidth,
                                                  buttonHeight, buttonHeight);
    qqChatButton->setObjectName(QStringLiteral("qqChatButton"));
    qqChatButton->move(left + gap, y3);
    connect(qqChatButton, &QPushButton::clicked, this, &Form1::qqChatButton_Click);
    Controls::add(panel5, qqChatButton);

    QPushButton* wechatButton = CreateColorButton(QStringLiteral("复制官方微信号"), QColor(46, 204, 113), buttonWidth,
                                                  buttonHeight, buttonHeight);
    wechatButton->setObjectName(QStringLiteral("wechatButton"));
    wechatButton->move(left + 2 * gap + buttonWidth, y3);
    connect(wechatButton, &QPushButton::clicked, this, &Form1::wechatButton_Click);
    Controls::add(panel5, wechatButton);

    QPushButton* remoteToolButton = CreateColorButton(QStringLiteral("安装远程软件"), cardColor, buttonWidth,
                                                      buttonHeight, buttonHeight);
    remoteToolButton->setObjectName(QStringLiteral("remoteToolButton"));
    remoteToolButton->move(left + 3 * gap + 2 * buttonWidth, y3);

    // The remote-assistance progress, shown in the button's place while the tool is installed.
    remoteProgressBar = new QProgressBar;
    remoteProgressBar->setObjectName(QStringLiteral("remoteProgressBar"));
    remoteProgressBar->setGeometry(remoteToolButton->geometry());
    remoteProgressBar->setTextVisible(false);  // a plain bar, as the classic toolkit draws it
    remoteProgressBar->setMask(GetRoundRegion(remoteProgressBar, remoteProgressBar->height()));
    WidgetEvents::of(remoteProgressBar)->on(QEvent::Resize, [this](QEvent*) { remoteProgressBar_SizeChanged(); });
    Controls::add(panel5, remoteProgressBar);
    remoteProgressBar->hide();  // after adding, which shows a control
    connect(remoteToolButton, &QPushButton::clicked, this, &Form1::remoteToolButton_Click);
    Controls::add(panel5, remoteToolButton);  // after the bar, so that the bar lies above it

    // The card with the business scope and the paid-support button.
    QWidget* scopeCard = CreateRoundedPanel(S(700), S(240), 25);
    scopeCard->setObjectName(QStringLiteral("scopeCard"));
    scopeCard->move((w - S(700)) / 2, y4);
    Controls::setBackColor(scopeCard, cardColor);
    QLabel* scopeHeading = serviceLabel(QStringLiteral("可咨询业务范围"), 14, true, black);
    scopeHeading->move(S(12), S(20));
    Controls::add(scopeCard, scopeHeading);
    const QString tiles[][2] = {
        {QStringLiteral("软件资源下载问题"), QStringLiteral("资源获取、下载错误排查")},
        {QStringLiteral("远程协助预约对接"), QStringLiteral("远程协助预约对接")},
        {QStringLiteral("功能使用故障排查"), QStringLiteral("功能使用故障排查")},
    };
    for (int i = 0; i < 3; ++i) {
        QWidget* tile = CreateRoundedPanel(S(160), S(80), 15);
        tile->move(S(12) + i * (S(12) + S(160)), S(60));
        QLabel* title = serviceLabel(tiles[i][0], 10, true, black);
        title->move(S(10), S(15));
        Controls::add(tile, title);
        QLabel* detail = serviceLabel(tiles[i][1], 8, false, QColor(120, 120, 120));
        detail->move(S(10), S(40));
        Controls::add(tile, detail);
        Controls::add(scopeCard, tile);
    }
    Controls::add(panel5, scopeCard);
    QPushButton* paidSupportButton = CreateColorButton(
        QStringLiteral("需要专业远程调试、安装调试可直接咨询客服下单\n统一收费标准"), QColor(231, 76, 60), S(660), S(60), 15);
    paidSupportButton->setObjectName(QStringLiteral("paidSupportButton"));
    paidSupportButton->move(S(20), S(160));
    connect(paidSupportButton, &QPushButton::clicked, this, &Form1::paidSupportButton_Click);
    Controls::add(scopeCard, paidSupportButton);

    QLabel* footer = serviceLabel(QStringLiteral("所有付费仅通过官方客服对接，谨防第三方冒充诈骗"), 10, false,
                                  QColor(100, 100, 100));
    footer->move((w - footer->width()) / 2, y5);
    Controls::add(panel5, footer);
}

void Form1::onlineCard_Paint()
{
    QPainter painter(onlineCard);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 150, 150), 2));
    const int x = onlineCard->width() - 50;
    const int middle = onlineCard->height() / 2;
    const int k = S(12);
    painter.drawLine(QPoint(x, middle - k), QPoint(x + k, middle));
    painter.drawLine(QPoint(x + k, middle), QPoint(x, middle + k));
}

void Form1::remoteProgressBar_SizeChanged()
{
    remoteProgressBar->setMask(GetRoundRegion(remoteProgressBar, remoteProgressBar->height()));
}

void Form1::remoteToolButton_Click()
{
    RemoteAssistanceTool::start(this, remoteProgressBar, catalogDoc);
}

void Form1::paidSupportButton_Click()
{
    // A fresh dialog for every click, modal, without an explicit owner; it is deleted when its modal loop
    // returns, also when showing it throws.
    const auto dialog = std::make_unique<Form2>();
    dialog->exec();
}

void Form1::InitQRPopup()
{
    wechatQrPopup = new ZoomPictureBox;
    wechatQrPopup->setObjectName(QStringLiteral("wechatQrPopup"));
    qqQrPopup = new ZoomPictureBox;
    qqQrPopup->setObjectName(QStringLiteral("qqQrPopup"));
    for (ZoomPictureBox* popup : {wechatQrPopup, qqQrPopup}) {
        popup->hide();
        Anchors::dockFill(popup);
        // "Transparent" as the classic toolkit means it: around the picture the panel's own background
        // shows (the colour inherited from panel5), not the cards and buttons beneath the popup.
        popup->setAutoFillBackground(true);
    }

    WidgetEvents::of(wechatQrPopup)->on(QEvent::Paint, [this](QEvent*) {
        paintQRCaption(wechatQrPopup, QStringLiteral("微信号"), 50);
    });
    WidgetEvents::of(qqQrPopup)->on(QEvent::Paint, [this](QEvent*) {
        paintQRCaption(qqQrPopup, QStringLiteral("QQ号"), 100);
    });
    connect(ClickSource::of(wechatQrPopup), &ClickSource::clicked, this, &Form1::HideQRPopup);
    connect(ClickSource::of(qqQrPopup), &ClickSource::clicked, this, &Form1::HideQRPopup);

    Controls::add(panel5, wechatQrPopup);
    Controls::add(panel5, qqQrPopup);
    Controls::bringToFront(wechatQrPopup);
    Controls::bringToFront(qqQrPopup);
    // Adding showed them; they stay hidden until a contact button shows one.
    wechatQrPopup->hide();
    qqQrPopup->hide();

    if (wechatQrPopup->image().isNull())
        wechatQrPopup->setImage(LoadEmbeddedImage(QStringLiteral("客服2微信.jpg")));
    if (qqQrPopup->image().isNull())
        qqQrPopup->setImage(LoadEmbeddedImage(QStringLiteral("客服1QQ.jpg")));
}

void Form1::HideQRPopup()
{
    wechatQrPopup->setVisible(false);
    qqQrPopup->setVisible(false);
}

void Form1::paintQRCaption(ZoomPictureBox* popup, const QString& label, int offsetFromBottom)
{
    const QString text = label + QString::fromLatin1(zuva::config::supportContactNumber) +
                         QStringLiteral("已复制到剪切板\n      （点击图片任意位置关闭）");
    QPainter painter(popup);
    painter.setFont(serviceFont(10, true));
    painter.setPen(QColor(60, 60, 60));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    const float measured = static_cast<float>(painter.boundingRect(QRectF(), flags, text).width());
    const float x = (static_cast<float>(popup->width()) - measured) * 0.5f;
    const int y = popup->height() - Dpi::mul(offsetFromBottom, dpiScale);
    // Top-left corner at (x, y); the second line starts at the same x.
    painter.drawText(QRectF(x, y, 0, 0), flags, text);
}

QString Form1::GetTencentInstallDir(const QString& product)
{
    const QString paths[] = {QStringLiteral("SOFTWARE\\WOW6432Node\\Tencent\\") + product,
                             QStringLiteral("SOFTWARE\\Tencent\\") + product};
    for (const QString& path : paths) {
        const std::unique_ptr<RegistryKey> key = RegistryKey::openLocalMachine(path);
        if (!key)
            continue;
        const RegistryKey::Value install = key->value(QStringLiteral("Install"));
        if (install.kind != RegistryKey::Kind::String && install.kind != RegistryKey::Kind::ExpandString)
            continue;
        QString folder = install.data.toString();
        if (folder.trimmed().isEmpty())
            continue;
        while (folder.endsWith(QDir::separator()))
            folder.chop(1);
        return folder;
    }
    return QString();
}

void Form1::CopySupportNumber()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromLatin1(zuva::config::supportContactNumber));
}

void Form1::InvokeOnFirstOpenWindow(const std::function<void()>& work)
{
    // Every window lives on the application's thread, so that is where the work runs.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw ZuvaError(QStringLiteral("没有打开的窗口。"));
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void Form1::qqChatButton_Click()
{
    try {
        InvokeOnFirstOpenWindow(&Form1::CopySupportNumber);
        const QString address =
            QStringLiteral("Tencent://message/?uin=") + QString::fromLatin1(zuva::config::supportContactNumber);
        const QString tim = below(GetTencentInstallDir(QStringLiteral("Tim")), "/Bin/Timwp.exe");
        if (QFileInfo(tim).isFile()) {
            startProgram(tim, address);
        } else {
            // Every installed version of the QQ client gets the chat address.
            const QString versions = below(GetTencentInstallDir(QStringLiteral("QQNT")), "/versions");
            if (QFileInfo(versions).isDir()) {
                for (const QString& version : subFolders(versions))
                    startProgram(below(version, "/resources/app/Timwp.exe"), address);
            }
        }
        qqQrPopup->setVisible(true);
    } catch (...) {
        MessageBoxRouter::show(this, QStringLiteral("请先安装并登录QQ，再发起会话！"), QStringLiteral("提示"),
                               QMessageBox::Ok, QMessageBox::NoIcon);
    }
}

void Form1::wechatButton_Click()
{
    InvokeOnFirstOpenWindow(&Form1::CopySupportNumber);
    wechatQrPopup->setVisible(true);
}
