/*
 * Starts programs through QProcess with the list that commandLine() builds, which puts the runner
 * in front of Windows program files when one is configured. The first item of that list becomes
 * the program and the rest its arguments.
 */
#include "ProgramStarter.h"

#include <QFile>
#include <QProcess>

QStringList ProgramStarter::commandLine(const QString& program, const QStringList& arguments)
{
#ifndef Q_OS_WIN
    const QString runner = qEnvironmentVariable("ZUVA_WINDOWS_PROGRAM_RUNNER");
    if (!runner.isEmpty()) {
        QFile file(program);
        // A file that cannot be opened or is shorter than two bytes does not match and is started
        // directly.
        if (file.open(QIODevice::ReadOnly) && file.read(2) == "MZ")
            return QStringList{runner, program} + arguments;
    }
#endif
    return QStringList{program} + arguments;
}

QProcess* ProgramStarter::start(const QString& program, const QStringList& arguments, QObject* parent)
{
    QStringList command = commandLine(program, arguments);
    auto* process = new QProcess(parent);
    // QProcess pipes a child's channels by default; forwarding makes it use this process's own.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->setProgram(command.takeFirst());
    process->setArguments(command);
    process->start();
    return process;
}

bool ProgramStarter::startDetached(const QString& program, const QStringList& arguments, QString* error)
{
    QStringList command = commandLine(program, arguments);
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}
