#pragma once
#include <QMessageBox>
#include <QString>

#include <functional>

// Every standard message box of the program goes through show(): a box with exactly the given text,
// caption, buttons and icon, owned by `owner` (nullptr: no owner), the first button as the default.
// Tests install a handler that takes the boxes instead of showing them (see MessageBoxCapture).
class MessageBoxRouter {
public:
    struct Request {
        QWidget* owner = nullptr;
        QString text;
        QString caption;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    using Handler = std::function<QMessageBox::StandardButton(const Request&)>;

    // Shows the box modally and returns the button chosen. Called off the UI thread, the box is shown on
    // the UI thread and the caller waits for it.
    static QMessageBox::StandardButton show(QWidget* owner, const QString& text, const QString& caption = QString(),
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::Icon icon = QMessageBox::NoIcon);
    // Installs `handler` in place of real boxes (an empty handler restores them); returns the previous one.
    static Handler setHandler(Handler handler);
    // The first button of a button set in the classic order (OK, Abort, Retry, Yes, No, Ignore, Cancel).
    static QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons);
};
