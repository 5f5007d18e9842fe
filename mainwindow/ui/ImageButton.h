#pragma once
#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

// A flat button without border or background of its own (transparent also under the mouse and while
// pressed) that shows its background image scaled to fit with its proportions kept (zoom), centred.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // The image shown; rows compare it by cacheKey() with the shared images they set.
    const QImage& backgroundImage() const { return m_image; }
    void setBackgroundImage(const QImage& image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPixmap m_scaled;  // the image at the size last drawn
};
