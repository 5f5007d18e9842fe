// Set-up of the main window and its shared state: construction, the embedded resources, the window's own
// events (show, deactivate, close) and Load.
#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "CatalogueLoader.h"
#include "Controls.h"
#include "Dpi.h"
#include "FlowPanel.h"
#include "UserControlDownloadItem.h"
#include "UserControlSoftItem.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"
#include "ZuvaConfig.h"
#include "ZuvaError.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLabel>

float Form1::dpiScale = 0.0f;
CatalogDocument Form1::catalogDoc;
OrderedMap<QString, DownloaddoNot10*> Form1::downloaders;
OrderedMap<QString, TaskStorage::DownloadTaskInfo> Form1::taskInfos;
OrderedMap<QString, bool> Form1::listedTasks;

namespace {
constexpr AnchorStyles kBottomRight = AnchorStyles(Anchor::Bottom) | Anchor::Right;
constexpr AnchorStyles kTopRight = AnchorStyles(Anchor::Top) | Anchor::Right;
} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent)
{
    InitializeComponent();
}

Form1::~Form1() = default;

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
