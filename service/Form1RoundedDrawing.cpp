// Rounded panels and colour buttons of the customer-service side, and the colour arithmetic behind them.
#include "Form1.h"

#include "Controls.h"
#include "ServicePanelStyle.h"
#include "WidgetEvents.h"

#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {
QPainterPath roundedOutline(int width, int height, int radius, int inset)
{
    const qreal right = width - inset - radius;
    const qreal bottom = height - inset - radius;
    // The arcs turn clockwise on the screen, which is a negative sweep for the painter.
    QPainterPath path;
    path.arcMoveTo(0, 0, radius, radius, 180);
    path.arcTo(0, 0, radius, radius, 180, -90);
    path.arcTo(right, 0, radius, radius, 90, -90);
    path.arcTo(right, bottom, radius, radius, 0, -90);
    path.arcTo(0, bottom, radius, radius, -90, -90);
    path.closeSubpath();
    return path;
}

int truncated(float channel)
{
    return static_cast<int>(channel);
}
} // namespace

using ServicePanelStyle::serviceFont;

QColor Form1::BlendColor(const QColor& c1, const QColor& c2, float t)
{
    const float u = 1.0f - t;
    const auto channel = [t, u](int a, int b) {
        const float fromSecond = static_cast<float>(b) * t;
        const float fromFirst = static_cast<float>(a) * u;
        const float sum = fromSecond + fromFirst;
        return truncated(sum);
    };
    return QColor(channel(c1.red(), c2.red()), channel(c1.green(), c2.green()), channel(c1.blue(), c2.blue()), 255);
}

QColor Form1::BrightenColor(const QColor& c, float amount)
{
    const float k = amount * 255.0f;
    const auto channel = [k](int v) {
        const float sum = static_cast<float>(v) + k;
        return truncated(std::min(255.0f, sum));
    };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()), 255);
}

QColor Form1::DarkenColor(const QColor& c, float amount)
{
    const float k = amount * 255.0f;
    const auto channel = [k](int v) {
        const float difference = static_cast<float>(v) - k;
        return truncated(std::max(difference, 0.0f));
    };
    return QColor(channel(c.red()), channel(c.green()), channel(c.blue()), 255);
}

QPainterPath Form1::PaintedOutline(int width, int height, int radius)
{
    return roundedOutline(width, height, radius, 1);
}

QPainterPath Form1::RegionOutline(int width, int height, int radius)
{
    return roundedOutline(width, height, radius, 0);
}

QWidget* Form1::CreateRoundedPanel(int width, int height, int radius)
{
    auto* panel = new QWidget;
    panel->resize(width, height);
    panel->setAutoFillBackground(true);
    Controls::setBackColor(panel, Qt::white);
    WidgetEvents::of(panel)->on(QEvent::Paint, [panel, radius](QEvent*) {
        QPainter painter(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        // Outside the rounded shape the panel looks like its parent.
        if (const QWidget* parent = panel->parentWidget())
            painter.fillRect(panel->rect(), Controls::backColor(parent));
        painter.fillPath(PaintedOutline(panel->width(), panel->height(), radius), Controls::backColor(panel));
    });
    return panel;
}

QRegion Form1::GetRoundRegion(QWidget* control, int radius)
{
    const QPainterPath outline = RegionOutline(control->width(), control->height(), radius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

QPushButton* Form1::CreateColorButton(const QString& text, const QColor& baseColor, int width, int height, int radius)
{
    auto* button = new QPushButton(text);
    Controls::setBackColor(button, baseColor);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(pal);
    button->setFont(serviceFont(12, true));
    button->resize(width, height);
    // Flat, no frame: the paint handler below draws the whole face.
    button->setFlat(true);
    button->setAutoFillBackground(false);

    const bool lightBase = baseColor.red() > 230 && baseColor.green() > 230 && baseColor.blue() > 230;
    QColor hover, pressed;
    if (lightBase) {
        hover = BlendColor(baseColor, QColor(211, 211, 211), 0.18f);
        pressed = BlendColor(baseColor, QColor(128, 128, 128), 0.28f);
        pal = button->palette();
        pal.setColor(QPalette::ButtonText, QColor(45, 45, 45));
        button->setPalette(pal);
    } else {
        hover = BrightenColor(baseColor, 0.2f);
        pressed = DarkenColor(baseColor, 0.15f);
    }

    const auto showColor = [button](const QColor& color) {
        Controls::setBackColor(button, color);
        button->update();
    };
    WidgetEvents* events = WidgetEvents::of(button);
    events->on(QEvent::Enter, [showColor, hover](QEvent*) { showColor(hover); });
    events->on(QEvent::Leave, [showColor, baseColor](QEvent*) { showColor(baseColor); });
    // The second press of a double click arrives as a double-click event: it is a press all the same.
    events->on(QEvent::MouseButtonPress, [showColor, pressed](QEvent*) { showColor(pressed); });
    events->on(QEvent::MouseButtonDblClick, [showColor, pressed](QEvent*) { showColor(pressed); });
    events->on(QEvent::MouseButtonRelease, [showColor, hover](QEvent*) { showColor(hover); });
    events->on(QEvent::FocusOut, [showColor, baseColor](QEvent*) { showColor(baseColor); });
    events->on(QEvent::Paint, [button, radius](QEvent*) {
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const QWidget* parent = button->parentWidget())
            painter.fillRect(button->rect(), Controls::backColor(parent));
        painter.fillPath(PaintedOutline(button->width(), button->height(), radius), Controls::backColor(button));
        painter.setFont(button->font());
        painter.setPen(button->palette().color(QPalette::ButtonText));
        // Each line centred; the block of lines centred vertically; no wrapping.
        painter.drawText(QRect(0, 0, button->width() - 1, button->height() - 1), Qt::AlignCenter, button->text());
    });
    return button;
}
