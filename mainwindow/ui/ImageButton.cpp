#include "ImageButton.h"

#include "ZoomPictureBox.h"

#include <QPainter>

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {}

void ImageButton::setBackgroundImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_scaled = QPixmap();
    update();
}

QSize ImageButton::sizeHint() const
{
    return size();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    const QRect target = ZoomPictureBox::zoomRect(size(), m_image.size());
    if (target.isEmpty())
        return;
    if (m_scaled.size() != target.size())
        m_scaled = QPixmap::fromImage(m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter p(this);
    p.drawPixmap(target.topLeft(), m_scaled);
}
