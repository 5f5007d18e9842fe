#pragma once
#include <QObject>

class QWidget;

// The Click event of the classic toolkit for any widget (labels, picture boxes, panels): a mouse button
// pressed and released again over the widget. The second click of a double click is not a Click.
//     connect(ClickSource::of(label22), &ClickSource::clicked, this, &Form1::label22_Click);
class ClickSource : public QObject {
    Q_OBJECT
public:
    // The click source of `widget`, created on first use and owned by the widget.
    static ClickSource* of(QWidget* widget);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ClickSource(QWidget* widget);
    QWidget* m_widget;
    bool m_pressed = false;
};
