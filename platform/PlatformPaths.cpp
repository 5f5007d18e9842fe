/*
 * Builds the paths of the program, its aria2c helper, the program files folder and the desktop,
 * each returned with native separators.
 */
#include "PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString PlatformPaths::programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString PlatformPaths::programFile()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString PlatformPaths::downloaderPath()
{
#ifdef Q_OS_WIN
    const QString relative = QStringLiteral("aria2\\x64\\aria2c.exe");
#else
    const QString relative = QStringLiteral("aria2/x64/aria2c");
#endif
    // Resolved against the executable's folder, not the working directory; whether the file exists
    // is not checked here.
    return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(relative));
}

QString PlatformPaths::programFilesFolder()
{
    const QString fromEnv = qEnvironmentVariable("ProgramFiles");
    // A variable that is set but empty counts as not set.
    return QDir::toNativeSeparators(fromEnv.isEmpty() ? QStringLiteral("/opt") : fromEnv);
}

QString PlatformPaths::desktopFolder()
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}
