#pragma once
// Helpers shared by the task-row and download-task-panel tests.
#include "Controls.h"
#include "EllipsisLabel.h"
#include "Form1.h"
#include "ImageButton.h"
#include "PlatformPaths.h"
#include "UiPump.h"
#include "UserControlDownloadItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/types.h>

namespace TaskTest {

// Writes a bash script where the task looks for aria2c (beside this test's executable). The script first
// records its arguments in "args-<pid>" in the current directory, then runs `body`.
inline bool writeFakeAria2(const QByteArray& body)
{
    const QString path = PlatformPaths::downloaderPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray text = "#!/bin/bash\nprintf '%s\\0' \"$@\" > \"args-$$\"\n" + body + "\n";
    const QString temporary = path + ".new";
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    file.close();
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    QFile::remove(path);
    return QFile::rename(temporary, path);
}

// The arguments the fake aria2c was started with (its pid names the file).
inline QStringList childArguments(int pid)
{
    QFile file(QStringLiteral("args-%1").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
    args.removeLast();
    return args;
}

// A fresh current directory for the test (downloads land in its "DuvArov"); the old one comes back and
// the scratch folder goes when it is destroyed.
class ScratchDirectory {
public:
    bool enter()
    {
        m_saved = QDir::currentPath();
        return m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~ScratchDirectory()
    {
        if (!m_saved.isEmpty())
            QDir::setCurrent(m_saved);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

// Keeps the window's start-up sequence (Form1_Shown: catalogue fetch, pages, its own task restore) from
// running, so that these tests see only the boxes, pumps and rows of what they do themselves. The
// window runs Form1_Shown as queued work on itself after it is first shown; the first such work is dropped.
class StartupBlocker : public QObject {
public:
    explicit StartupBlocker(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall || watched != parent())
            return false;
        watched->removeEventFilter(this);
        return true;
    }
};

inline bool processAlive(int pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Counts the pumps of the UI message queue while it exists, and runs `atPump` at each one.
class PumpCounter {
public:
    explicit PumpCounter(std::function<void(int)> atPump = {}) : m_atPump(std::move(atPump))
    {
        m_previous = UiPump::setObserver([this] {
            ++count;
            if (m_atPump)
                m_atPump(count);
        });
    }
    ~PumpCounter() { UiPump::setObserver(std::move(m_previous)); }
    int count = 0;

private:
    std::function<void(int)> m_atPump;
    std::function<void()> m_previous;
};

inline QList<UserControlDownloadItem*> rowsOf(QWidget* panel)
{
    QList<UserControlDownloadItem*> rows;
    for (QWidget* w : Controls::list(panel))
        if (auto* row = qobject_cast<UserControlDownloadItem*>(w))
            rows << row;
    return rows;
}

inline bool showsPauseImage(const UserControlDownloadItem* row)
{
    return row->button1->backgroundImage().cacheKey() == Form1::pauseImage().cacheKey();
}

inline bool showsDownloadImage(const UserControlDownloadItem* row)
{
    return row->button1->backgroundImage().cacheKey() == Form1::downloadImage().cacheKey();
}

} // namespace TaskTest
