#pragma once
#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture box in zoom mode: the image is scaled to fit the box with its aspect ratio kept and centred;
// the rest of the box shows what lies behind it (no background of its own).
class ZoomPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit ZoomPictureBox(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // Where an image of `imageSize` is drawn in a box of `boxSize` (the classic toolkit's zoom rule:
    // one single-precision ratio for both sides, sizes truncated, the rest split evenly).
    static QRect zoomRect(const QSize& boxSize, const QSize& imageSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPixmap m_scaled;  // the image at the size last drawn
};
