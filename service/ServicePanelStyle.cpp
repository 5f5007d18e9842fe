#include "ServicePanelStyle.h"

#include "Dpi.h"
#include "Form1.h"

#include <QLabel>
#include <QPalette>

namespace ServicePanelStyle {

int S(int designValue)
{
    return Dpi::mul(designValue, Form1::dpiScale);
}

QFont serviceFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QLabel* serviceLabel(const QString& text, qreal points, bool bold, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(serviceFont(points, bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->adjustSize();
    return label;
}

} // namespace ServicePanelStyle
