#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

// Sizes, fonts and labels of the panels the customer-service side builds in code.
namespace ServicePanelStyle {
// A run-time size or position: the design value times Form1::dpiScale, truncated (each value on its own).
int S(int designValue);
// The family "微软雅黑" at the given size.
QFont serviceFont(qreal points, bool bold);
// An auto-sized label on its parent's background.
QLabel* serviceLabel(const QString& text, qreal points, bool bold, const QColor& color);
} // namespace ServicePanelStyle
