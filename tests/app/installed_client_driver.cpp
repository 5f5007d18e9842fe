// Plays the user of an installed client for tst_installed_client. It runs the client's own start-up
// (Program::Main, which passes no arguments on) from the installed program folder, where the test puts a
// copy of it, and reports what the user saw on standard output, one line each:
//   box <caption>|<text>        a message box (answered at once with its first button)
//   row <name>|<progress>       a row of the download-task panel
//   done                        the window has been closed
// The first argument says what the user does once the start-up sequence has ended:
//   download NAME   starts NAME from its package row, waits until it is complete, opens the download-task
//                   panel (which lists the task) and closes the window;
//   look            opens the download-task panel and closes the window.
#include "Controls.h"
#include "EllipsisLabel.h"
#include "Form1.h"
#include "ImageButton.h"
#include "MessageBoxCapture.h"
#include "Program.h"
#include "UserControlDownloadItem.h"
#include "UserControlSoftItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
QString g_action;
QString g_package;

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window is shown by Program::Main; its start-up sequence runs from the event loop.
        if (event->type() == QEvent::Show && !m_form) {
            if (auto* form = qobject_cast<Form1*>(watched)) {
                m_form = form;
                connect(form, &Form1::startupSequenceEnded, this, &Driver::act, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void act()
    {
        if (g_action == QLatin1String("download")) {
            UserControlSoftItem* row = nullptr;
            for (auto* candidate : m_form->findChildren<UserControlSoftItem*>())
                if (candidate->label1->text() == g_package)
                    row = candidate;
            if (!row) {
                report(QStringLiteral("error no package row ") + g_package);
                finish();
                return;
            }
            row->button1->click();
            waitForDownload();
            return;
        }
        finish();
    }

    void waitForDownload()
    {
        DownloaddoNot10* task = Form1::downloaders.contains(g_package) ? Form1::downloaders.at(g_package) : nullptr;
        if (task && task->isIdle) {
            if (task->progress != 100)
                report(QStringLiteral("error download ended: ") + task->UserStateText());
            finish();
            return;
        }
        QTimer::singleShot(50, this, &Driver::waitForDownload);
    }

    // Opens the download-task panel, reports its rows and closes the window (which saves them).
    void finish()
    {
        QTest::mouseClick(m_form->findChild<QWidget*>(QStringLiteral("label13")), Qt::LeftButton);
        for (QWidget* child : Controls::list(m_form->findChild<QWidget*>(QStringLiteral("panel1"))))
            if (auto* row = qobject_cast<UserControlDownloadItem*>(child))
                report(QStringLiteral("row %1|%2").arg(row->label2->text()).arg(row->progressBar1->value()));
        m_form->close();
        report(QStringLiteral("done"));
    }

    QPointer<Form1> m_form;
};

void startDriver()
{
    static MessageBoxCapture boxes;
    boxes.onBox([](const MessageBoxRouter::Request& box) {
        report(QStringLiteral("box %1|%2").arg(box.caption, box.text));
    });
    qApp->installEventFilter(new Driver(qApp));
    // However the run goes, it does not outlive the test's patience.
    QTimer::singleShot(20000, [] {
        report(QStringLiteral("error timed out"));
        std::_Exit(3);
    });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)

int main(int argc, char** argv)
{
    if (argc > 1)
        g_action = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        g_package = QString::fromLocal8Bit(argv[2]);
    Program::Main();
    return 0;
}
