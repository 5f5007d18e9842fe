/*
 * Paints a zoomed image as the whole face of a button, keeping the scaled pixmap between paints
 * and rebuilding it when the image or the target size changes.
 */
#include "ImageButton.h"

#include "ZoomPictureBox.h"

#include <QPainter>

ImageButton::ImageButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setText(QString());
}

void ImageButton::setBackgroundImage(const QImage& image)
{
    // An equal cacheKey means the same bitmap, so no repaint is needed; a null image passes
    // through and drops the scaled pixmap.
    if (image.cacheKey() == m_image.cacheKey() && !image.isNull())
        return;
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    const QRect target = ZoomPictureBox::zoomRect(size(), m_image.size());
    if (target.isEmpty())
        return;
    if (m_scaled.size() != target.size() || m_scaledKey != m_image.cacheKey()) {
        m_scaled = QPixmap::fromImage(m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaledKey = m_image.cacheKey();
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}
