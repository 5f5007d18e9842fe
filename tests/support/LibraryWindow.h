#pragma once
// The main window run against the stand-in maker's server in this process: a catalogue built from a list of
// items, the window shown, and its start-up awaited.
#include "AutoScrollPanel.h"
#include "Controls.h"
#include "EllipsisLabel.h"
#include "Form1.h"
#include "StandInServer.h"
#include "UserControlSoftItem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>

namespace library_test {

struct Item {
    std::optional<QString> sort;  // nullopt: no Sort attribute
    QString name;
    qint64 size = 0;
};

inline QString attribute(const char* name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

// A catalogue document: the given Msg and Update elements (as written, may be empty), then the items.
inline QByteArray catalogueXml(const QList<Item>& items, const QString& msgElement = QString(),
                               const QString& updateElement = QString())
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov>") + msgElement + updateElement
                + QStringLiteral("<Pack>");
    for (const Item& item : items) {
        xml += QStringLiteral("<Item");
        if (item.sort)
            xml += attribute("Sort", *item.sort);
        xml += attribute("Name", item.name) + attribute("Size", QString::number(item.size)) + QStringLiteral("/>");
    }
    xml += QStringLiteral("</Pack></DuvArov>");
    return xml.toUtf8();
}

// A proxy address on a local port where nothing listens (bound, then closed again): requests through it are
// refused at once.
inline QByteArray refusingProxyUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return "http://127.0.0.1:9";
    const quint16 port = probe.serverPort();
    probe.close();
    return QByteArray("http://127.0.0.1:") + QByteArray::number(port);
}

class LibraryWindow {
public:
    std::unique_ptr<Form1> form;

    // Creates and shows the window, then waits until its start-up sequence has ended.
    bool start()
    {
        create();
        return show();
    }
    void create() { form = std::make_unique<Form1>(); }
    bool show()
    {
        QSignalSpy ended(form.get(), &Form1::startupSequenceEnded);
        form->show();
        return ended.count() == 1 || (ended.wait(10000) && ended.count() == 1);
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return form->findChild<T*>(QLatin1String(name));
    }
    AutoScrollPanel* panel3() const { return child<AutoScrollPanel>("panel3"); }
    QComboBox* pageSizes() const { return child<QComboBox>("comboBox3"); }
    QComboBox* pages() const { return child<QComboBox>("comboBox4"); }

    QList<UserControlSoftItem*> rows() const
    {
        QList<UserControlSoftItem*> found;
        for (QWidget* w : Controls::list(panel3()))
            if (auto* row = qobject_cast<UserControlSoftItem*>(w))
                found.append(row);
        return found;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (UserControlSoftItem* row : rows())
            names.append(row->label1->text());
        return names;
    }
    QList<QAbstractButton*> categoryButtons() const
    {
        QList<QAbstractButton*> found;
        for (QWidget* w : Controls::list(child("flowLayoutPanel1")))
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                found.append(b);
        return found;
    }
    QStringList pageEntries() const
    {
        QStringList entries;
        for (int i = 0; i < pages()->count(); ++i)
            entries.append(pages()->itemText(i));
        return entries;
    }
};

} // namespace library_test
