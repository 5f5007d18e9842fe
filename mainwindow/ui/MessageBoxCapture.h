#pragma once
#include "MessageBoxRouter.h"

#include <QList>

// Takes the message boxes shown while it exists instead of showing them: records each one and answers it
// with the chosen button (the box's first button unless set). Restores the previous handler when destroyed.
class MessageBoxCapture {
public:
    MessageBoxCapture();
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    void answerWith(QMessageBox::StandardButton button) { m_answer = button; }
    // Called for each box as it arrives (before it is answered).
    void onBox(std::function<void(const MessageBoxRouter::Request&)> callback) { m_callback = std::move(callback); }
    const QList<MessageBoxRouter::Request>& boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    QList<MessageBoxRouter::Request> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::NoButton;
    std::function<void(const MessageBoxRouter::Request&)> m_callback;
    MessageBoxRouter::Handler m_previous;
};
