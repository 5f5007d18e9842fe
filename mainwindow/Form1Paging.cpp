// Paging of the library panel: the package rows of a page, the page list and the rows-per-page list.
#include "Form1.h"

#include "Anchors.h"
#include "AutoScrollPanel.h"
#include "Controls.h"
#include "Dpi.h"
#include "EllipsisLabel.h"
#include "FlowPanel.h"
#include "SyncGeometry.h"
#include "UiPump.h"
#include "UserControlSoftItem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

namespace {
constexpr AnchorStyles kTopLeftRight = AnchorStyles(Anchor::Top) | Anchor::Left | Anchor::Right;
} // namespace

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
