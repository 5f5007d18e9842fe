// The designer layout of the main window: its named controls with their design geometry.
#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "ClickSource.h"
#include "Controls.h"
#include "Dpi.h"
#include "FlowPanel.h"
#include "WindowFrame.h"
#include "ZoomPictureBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QStyle>

#include <cmath>

namespace {
constexpr AnchorStyles kTopLeftRight = AnchorStyles(Anchor::Top) | Anchor::Left | Anchor::Right;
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

// The open list of `combo` at least wide enough for numbers of `digits` digits in the box's font, next to
// its scroll bar. A list as wide as a narrow box cuts such numbers short; the box keeps its size.
void fitOpenListToNumbers(QComboBox* combo, int digits)
{
    QAbstractItemView* list = combo->view();
    QStyle* style = list->style();
    const QFontMetricsF metrics(combo->font(), combo);
    QChar widest = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest))
            widest = QChar(digit);
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(QString(digits, widest))));
    // The item's text margins on both sides, as the list's items draw them.
    const int textMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(textWidth + textMargins + scrollBar + 2 * list->frameWidth());
}
} // namespace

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
    // Measured in the window's font, which the page list has from here on.
    fitOpenListToNumbers(comboBox4, 5);

    connect(ClickSource::of(pictureBox1), &ClickSource::clicked, this, &Form1::pictureBox1_Click);
    connect(ClickSource::of(label22), &ClickSource::clicked, this, &Form1::label22_Click);
    connect(ClickSource::of(pictureBox2), &ClickSource::clicked, this, &Form1::pictureBox2_Click);
    connect(ClickSource::of(label13), &ClickSource::clicked, this, &Form1::label13_Click);
    connect(ClickSource::of(pictureBox4), &ClickSource::clicked, this, &Form1::pictureBox4_Click);
    connect(ClickSource::of(label1), &ClickSource::clicked, this, &Form1::label1_Click);
    // Load, Shown, Deactivate and FormClosing are raised by setVisible, event and closeEvent below.
}
