#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "FlowPanel.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include "CatalogueLoader.h"
#include "EllipsisLabel.h"
#include "MessageBoxRouter.h"
#include "ShellOpen.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "UserControlSoftItem.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFutureWatcher>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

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

// The message of a failure as the user sees it.
QString messageOf(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const ZuvaError*>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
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
    // 1. The library entry gets the navigation's highlight. Labels draw the highlight colour
    // ARGB(30, 0, 120, 215) with its red, green and blue only: solid blue.
    QPalette highlighted = label22->palette();
    highlighted.setColor(QPalette::WindowText, QColor(0, 120, 215));
    label22->setPalette(highlighted);
    QFont highlightFont(font().family());
    highlightFont.setPointSizeF(font().pointSizeF() + 3);
    highlightFont.setBold(true);
    label22->setFont(highlightFont);

    // step 2: InitializeControls()
    // step 3: InitQRPopup()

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
        MessageBoxRouter::show(this, messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        emit startupSequenceEnded();
    }
}

void Form1::Form1_FormClosing()
{
    // Saving the task rows to "tasks.dat" comes with the download-task panel.
}

void Form1::pictureBox1_Click()
{
    // Navigation comes with the navigation work: the icon does what its label does.
}

void Form1::label22_Click()
{
    // Navigation to the software library comes with the navigation work.
}

void Form1::pictureBox2_Click()
{
    // Navigation comes with the navigation work: the icon does what its label does.
}

void Form1::label13_Click()
{
    // Navigation to the download-task panel and its listing pass come with the navigation work.
}

void Form1::pictureBox4_Click()
{
    // Navigation comes with the navigation work: the icon does what its label does.
}

void Form1::label1_Click()
{
    // Navigation to the remote-service panel comes with the navigation work.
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
        MessageBoxRouter::show(this, messageOf(e), QString(), QMessageBox::Ok, QMessageBox::Critical);
        return;
    }

    CreateCategoryButtons();  // 6
    ShowFirstPage();          // 7 and 8
    FillPageListAtStartup();  // 9
    // step 10: RestoreSavedTasks()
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
