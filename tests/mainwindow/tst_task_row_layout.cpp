// Task rows at the DPI this process runs at (QT_FONT_DPI; CTest runs it at 96, 120 and 144): the rows'
// heights and places in the download-task panel, their backgrounds, and the designer layout inside a row.
#include "Dpi.h"
#include "TaskTestSupport.h"
#include "ZoomPictureBox.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QMenu>
#include <QProgressBar>

using namespace TaskTest;

namespace {
struct Expected {
    int dpi;
    int rowHeight;
    QSize menu;      // the context menu, 101 × 26 at 96 DPI
    QSize menuItem;  // its one item, 100 × 22 at 96 DPI
};
const Expected kTable[] = {
    {96, 70, {101, 26}, {100, 22}},
    {120, 87, {126, 32}, {125, 27}},
    {144, 105, {151, 39}, {150, 33}},
};

const Expected* expectedForThisDpi()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    for (const Expected& row : kTable)
        if (row.dpi == dpi)
            return &row;
    return nullptr;
}

// A window whose download-task panel is open with one row for each name.
QList<UserControlDownloadItem*> openPanelWithRows(Form1& form, const QStringList& names)
{
    new StartupBlocker(&form);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return {};
    for (const QString& name : names) {
        Form1::downloaders.insert(name, new DownloaddoNot10);
        TaskStorage::DownloadTaskInfo info;
        info.name = name;
        Form1::taskInfos.insert(info.name, info);
    }
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("label13")), Qt::LeftButton);
    return rowsOf(form.findChild<QWidget*>(QStringLiteral("panel1")));
}
} // namespace

class TaskRowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void rowsInThePanel();
    void layoutInsideARow();
    void contextMenuInTheRowsFont();
};

void TaskRowLayoutTest::rowsInThePanel()
{
    const Expected* e = expectedForThisDpi();
    QVERIFY2(e, "run with QT_FONT_DPI set to 96, 120 or 144");

    Form1 form;
    const QList<UserControlDownloadItem*> rows = openPanelWithRows(form, {"a", "b", "c"});
    QWidget* panel = form.findChild<QWidget*>(QStringLiteral("panel1"));
    QVERIFY(panel->isVisible());
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rows[i]->geometry(), QRect(0, i * e->rowHeight, panel->width(), e->rowHeight));

    // Row 0 transparent (the window's white shows), row 1 light green, row 2 transparent; the picture box
    // at the row's left has no image, so the row's own background shows there.
    const QImage image = panel->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const QColor expected = i == 1 ? QColor(230, 255, 230) : QColor(Qt::white);
        QCOMPARE(QColor(image.pixel(2, i * e->rowHeight + 2)), expected);
        QCOMPARE(QColor(image.pixel(2, i * e->rowHeight + e->rowHeight - 3)), expected);
    }

    // Anchored left and right: a wider window widens the rows, and the children keep their places.
    const QRect button = rows[0]->button1->geometry();
    form.resize(form.width() + 100, form.height());
    QCOMPARE(rows[0]->width(), panel->width());
    QCOMPARE(rows[0]->button1->geometry(), button);
}

void TaskRowLayoutTest::layoutInsideARow()
{
    UserControlDownloadItem row;
    QCOMPARE(row.objectName(), QStringLiteral("UserControlDownloadItem"));
    QCOMPARE(row.size(), Dpi::scale(QSize(851, 70)));
    // The first child added lies on top of the later ones.
    QStringList order;
    for (QWidget* child : Controls::list(&row))
        order << child->objectName();
    QCOMPARE(order, (QStringList{"pictureBox1", "labelETA", "labelSpeed", "label2", "progressBar1",
                                 "labelAllProgress", "button1"}));
    QCOMPARE(row.pictureBox1->geometry(), Dpi::scale(QRect(0, 5, 60, 60)));
    QVERIFY(row.pictureBox1->image().isNull());
    QCOMPARE(row.label2->geometry(), Dpi::scale(QRect(73, 10, 700, 17)));
    QCOMPARE(row.progressBar1->geometry(), Dpi::scale(QRect(73, 35, 700, 4)));
    QCOMPARE(row.progressBar1->minimum(), 0);
    QCOMPARE(row.progressBar1->maximum(), 100);
    QCOMPARE(row.button1->geometry(), Dpi::scale(QRect(811, 5, 37, 37)));
    QVERIFY(row.button1->backgroundImage().isNull());
    QCOMPARE(row.labelAllProgress->pos(), Dpi::scale(QPoint(73, 44)));
    QCOMPARE(row.labelETA->pos(), Dpi::scale(QPoint(591, 44)));
    QCOMPARE(row.labelSpeed->pos(), Dpi::scale(QPoint(690, 44)));

    // A name too long for its label is drawn with an ellipsis, and stays whole as the label's text.
    const QString longName = QString(300, QChar(u'软'));
    row.label2->setText(longName);
    QCOMPARE(row.label2->text(), longName);
    QVERIFY(row.label2->shownText().endsWith(QChar(0x2026)));
    QVERIFY(row.label2->fontMetrics().horizontalAdvance(row.label2->shownText()) <= row.label2->width());
    row.label2->setText(QStringLiteral("short"));
    QCOMPARE(row.label2->shownText(), QStringLiteral("short"));
}

void TaskRowLayoutTest::contextMenuInTheRowsFont()
{
    const Expected* e = expectedForThisDpi();
    QVERIFY2(e, "run with QT_FONT_DPI set to 96, 120 or 144");
    Form1 form;
    const QList<UserControlDownloadItem*> rows = openPanelWithRows(form, {"menu"});
    QCOMPARE(rows.size(), 1);
    UserControlDownloadItem* row = rows.first();

    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &event);
    QMenu* menu = row->contextMenuStrip1;
    QTRY_VERIFY(menu->isVisible());

    // The window's font, which the row shows, with its Chinese stand-in; not the toolkit's menu font.
    QCOMPARE(row->font().family(), QStringLiteral("Microsoft YaHei UI"));
    QCOMPARE(menu->font().family(), row->font().family());
    QCOMPARE(menu->font().pointSizeF(), 10.5);
    QCOMPARE(QFontInfo(menu->font()).family(), QFontInfo(row->font()).family());

    // The designer sizes at this DPI; the item lies inside the menu.
    QCOMPARE(menu->size(), e->menu);
    const QRect item = menu->actionGeometry(row->删除ToolStripMenuItem);
    QCOMPARE(item.size(), e->menuItem);
    QVERIFY(menu->rect().contains(item));
    QCOMPARE(menu->actionAt(item.center()), row->删除ToolStripMenuItem);
    menu->hide();
}

QTEST_MAIN(TaskRowLayoutTest)
#include "tst_task_row_layout.moc"
