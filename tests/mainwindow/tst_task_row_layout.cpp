// Task rows at the DPI this process runs at (QT_FONT_DPI; CTest runs it at 96, 120 and 144): the rows'
// heights and places in the download-task panel, their backgrounds, and the designer layout inside a row.
#include "Dpi.h"
#include "TaskTestSupport.h"
#include "ZoomPictureBox.h"

#include <QProgressBar>

using namespace TaskTest;

namespace {
struct Expected {
    int dpi;
    int rowHeight;
};
const Expected kTable[] = {{96, 70}, {120, 87}, {144, 105}};
} // namespace

class TaskRowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void rowsInThePanel();
    void layoutInsideARow();
};

void TaskRowLayoutTest::rowsInThePanel()
{
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    const Expected* e = nullptr;
    for (const Expected& row : kTable)
        if (row.dpi == dpi)
            e = &row;
    QVERIFY2(e, "run with QT_FONT_DPI set to 96, 120 or 144");

    Form1 form;
    new StartupBlocker(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"a", "b", "c"}) {
        Form1::downloaders.insert(QString::fromLatin1(name), new DownloaddoNot10);
        TaskStorage::DownloadTaskInfo info;
        info.name = QString::fromLatin1(name);
        Form1::taskInfos.insert(info.name, info);
    }
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("label13")), Qt::LeftButton);
    QWidget* panel = form.findChild<QWidget*>(QStringLiteral("panel1"));
    QVERIFY(panel->isVisible());
    const QList<UserControlDownloadItem*> rows = rowsOf(panel);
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

QTEST_MAIN(TaskRowLayoutTest)
#include "tst_task_row_layout.moc"
