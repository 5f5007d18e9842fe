/*
 * Draws an image centred and scaled into the widget, keeping the scaled pixmap until the image or
 * the target size changes. zoomRect() holds the fitting rule and also serves ImageButton.
 */
#include "ZoomPictureBox.h"

#include <QPainter>

#include <algorithm>

ZoomPictureBox::ZoomPictureBox(QWidget* parent) : QWidget(parent) {}

void ZoomPictureBox::setImage(const QImage& image)
{
    m_image = image;
    // paintEvent() compares sizes alone, so without this a new image of the same size would still
    // show the old pixmap.
    m_scaled = QPixmap();
    update();
}

QRect ZoomPictureBox::zoomRect(const QSize& boxSize, const QSize& imageSize)
{
    if (imageSize.isEmpty())
        return QRect();
    const float ratio = std::min(static_cast<float>(boxSize.width()) / static_cast<float>(imageSize.width()),
                                 static_cast<float>(boxSize.height()) / static_cast<float>(imageSize.height()));
    // A 200x100 image in a 100x100 box has the ratio 0.5 and is drawn at (0, 25) with the size
    // 100x50.
    const int w = static_cast<int>(static_cast<float>(imageSize.width()) * ratio);
    const int h = static_cast<int>(static_cast<float>(imageSize.height()) * ratio);
    return QRect((boxSize.width() - w) / 2, (boxSize.height() - h) / 2, w, h);
}

void ZoomPictureBox::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    const QRect target = zoomRect(size(), m_image.size());
    if (target.isEmpty())
        return;
    if (m_scaled.size() != target.size())
        m_scaled = QPixmap::fromImage(
            m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter p(this);
    p.drawPixmap(target.topLeft(), m_scaled);
}
