#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class ZoomPictureBox;

// The paid remote-support dialog: what the service is, the two payment QR pictures, the price range, a
// warning, and a button that copies the support contact number and shows the support account's WeChat QR
// picture over the whole dialog (a click on the picture hides it again). Modal, fixed size, closed only
// through its frame.
class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    // The WeChat QR picture's caption, drawn over its bottom part.
    static QString qrCaption();

protected:
    void setVisible(bool visible) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitializeComponent();
    void SetupUI();
    // Step 2 of SetupUI: the labels, the pictures and the buttons centred on the outer width.
    void CentreOnOuterWidth();
    void InitQRPopup();
    void ShowQRPopup();

    void contactButton_Click();
    void qrPopup_Paint();
    void qrPopup_Click();

    ZoomPictureBox* qrPopup = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    ZoomPictureBox* pictureBox1 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;
    ZoomPictureBox* pictureBox2 = nullptr;
    QPushButton* button1 = nullptr;
};
