#pragma once
#include <QLabel>

// A one-line label whose text, when it is too long for the label, is drawn cut off with an ellipsis at its
// end; the full text stays the label's text and shows as a tool tip while it is cut.
class EllipsisLabel : public QLabel {
    Q_OBJECT
public:
    explicit EllipsisLabel(QWidget* parent = nullptr);

    // The text as drawn in the label's current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
