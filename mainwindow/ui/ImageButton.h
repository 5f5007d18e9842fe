#pragma once
#include <QImage>
#include <QPixmap>
#include <QPushButton>

// A flat button of the rows: no border, no text, and no background of its own in any state (under the
// mouse and while pressed included); it shows its background image scaled to fit with its aspect ratio
// kept and centred (zoom), as ZoomPictureBox does.
class ImageButton : public QPushButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // The image as it was set: a copy shares the bitmap, so callers can tell images apart by cacheKey().
    const QImage& backgroundImage() const { return m_image; }
    void setBackgroundImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPixmap m_scaled;  // the image at the size last drawn
    qint64 m_scaledKey = 0;
};
