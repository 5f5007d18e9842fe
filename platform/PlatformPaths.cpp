#include "PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString besideProgram(const QString& fileName)
{
    return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(fileName));
}

bool programFolderWritable()
{
    return QFileInfo(QCoreApplication::applicationDirPath()).isWritable();
}

QString inUserDataFolder(const QString& fileName)
{
    return QDir::toNativeSeparators(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(fileName));
}
} // namespace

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

QString PlatformPaths::dataFileToWrite(const QString& fileName)
{
    if (programFolderWritable())
        return besideProgram(fileName);
    const QString path = inUserDataFolder(fileName);
    // A folder that cannot be made shows as the write's own failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString PlatformPaths::dataFileToRead(const QString& fileName)
{
    if (programFolderWritable())
        return besideProgram(fileName);
    const QString own = inUserDataFolder(fileName);
    return QFileInfo::exists(own) ? own : besideProgram(fileName);
}
