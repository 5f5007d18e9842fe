#pragma once
#include <QLabel>

// A label whose text, when it is too long for the label, is cut at the end and ends in an ellipsis. text()
// keeps the whole text; only the drawing is shortened.
class EllipsisLabel : public QLabel {
    Q_OBJECT
public:
    explicit EllipsisLabel(QWidget* parent = nullptr);
    explicit EllipsisLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it is drawn at the label's current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
