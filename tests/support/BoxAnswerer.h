#pragma once
// Answers the real message boxes the program shows while it exists (the QMessageBox that the router builds
// and runs when no capture is installed), after recording what the user sees on each: its caption, its text
// and the texts of its buttons. `look` runs first, while the box is on the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString caption;
    QString text;
    QStringList buttons;  // in the box's order
};

class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer, std::function<void(QMessageBox*)> look = {})
        : m_answer(answer), m_look(std::move(look))
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { answerShownBox(); });
        m_poll.start();
    }

    QList<SeenBox> seen;

private:
    void answerShownBox()
    {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_busy)
            return;
        m_busy = true;
        if (m_look)
            m_look(box);
        if (box) {
            SeenBox s{box->windowTitle(), box->text(), {}};
            for (QAbstractButton* button : box->buttons())
                s.buttons.append(button->text());
            seen.append(s);
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
            else
                box->reject();
        }
        m_busy = false;
    }

    QMessageBox::StandardButton m_answer;
    std::function<void(QMessageBox*)> m_look;
    QTimer m_poll;
    bool m_busy = false;
};
