/*
 * Draws a label's text on one line, shortened to the current width at each paint.
 */
#include "EllipsisLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

EllipsisLabel::EllipsisLabel(QWidget* parent) : EllipsisLabel(QString(), parent) {}

EllipsisLabel::EllipsisLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

QString EllipsisLabel::shownText() const
{
    // A negative indent, QLabel's default, counts as 0. With contents 100 wide and margin 2, 96
    // pixels remain, the same width that paintEvent() leaves for the text.
    const int width = contentsRect().width() - 2 * std::max(indent(), 0) - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(width, 0));
}

void EllipsisLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const int inset = std::max(indent(), 0) + margin();
    const QRect area = contentsRect().adjusted(inset, margin(), -inset, -margin());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shownText(),
                          foregroundRole());
}
