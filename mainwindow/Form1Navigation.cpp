// The navigation column: the three entries that switch between the panels, and their looks.
#include "Form1.h"

#include "AutoScrollPanel.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "ZoomPictureBox.h"

#include <QApplication>
#include <QLabel>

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
