// The category buttons of the library panel and the switch between categories.
#include "Form1.h"

#include "AutoScrollPanel.h"
#include "Controls.h"
#include "Dpi.h"
#include "FlowPanel.h"
#include "SyncGeometry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>

void Form1::CreateCategoryButtons()
{
    const int width = Dpi::mul(130, dpiScale);
    const int height = Dpi::mul(32, dpiScale);
    // The buttons' look, set once on their panel: a style sheet of each button's own would be parsed once
    // per button. Under a style sheet the toolkit no longer hands the parents' font down, so each button is
    // given the window's font itself.
    flowLayoutPanel1->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(9, 163, 220); color: white; border: none; }"
        "QPushButton:checked { background-color: rgb(9, 140, 188); }"
        "QPushButton:hover, QPushButton:pressed { background-color: rgb(9, 140, 188); }"));
    QAbstractButton* first = nullptr;
    {
        // A catalogue may have thousands of categories: the column is laid out and painted once, at the end.
        const AutoScrollPanel::ControlBatch batch(flowLayoutPanel1);
        for (const QString& category : catalogDoc.categories()) {
            // A radio button drawn as a push button: the buttons of the one panel exclude each other.
            auto* button = new QPushButton;
            button->setCheckable(true);
            button->setAutoExclusive(true);
            // Shown as written: an ampersand is no mnemonic here.
            button->setText(QString(category).replace(u'&', QStringLiteral("&&")));
            button->setProperty("category", category);
            button->setFont(font());
            Controls::setMargin(button, QMargins(0, 0, 0, 3));
            SyncGeometry::resize(button, QSize(width, height));
            connect(button, &QAbstractButton::toggled, this,
                    [this, category](bool checked) { CategoryButton_CheckedChanged(category, checked); });
            Controls::add(flowLayoutPanel1, button);
            if (!first)
                first = button;
        }
    }
    if (first) {
        // Its check-state change is ignored: the page list is not filled yet.
        first->setChecked(true);
        currentSort = first->property("category").toString();
    }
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
