/*
 * Swaps a recording handler into MessageBoxRouter for the object's lifetime; nested captures must
 * end in reverse order, since each puts back the handler it found.
 */
#include "MessageBoxCapture.h"

MessageBoxCapture::MessageBoxCapture()
{
    m_previous = MessageBoxRouter::setHandler([this](const MessageBoxRouter::Request& r) {
        m_boxes.append(r);
        if (m_callback)
            m_callback(r);
        return m_answer != QMessageBox::NoButton ? m_answer : MessageBoxRouter::firstButton(r.buttons);
    });
}

MessageBoxCapture::~MessageBoxCapture()
{
    MessageBoxRouter::setHandler(std::move(m_previous));
}
