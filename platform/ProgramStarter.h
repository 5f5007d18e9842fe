#pragma once
#include <QString>
#include <QStringList>

class QObject;
class QProcess;

// Starts other programs the way the Windows shell-less start does: directly (never through a shell), with the
// default window settings and without redirecting their input or output.
//
// Stand-in for this platform: a Windows program file (one that begins with the "MZ" signature) cannot be run
// here by itself. When the environment variable ZUVA_WINDOWS_PROGRAM_RUNNER names a program (a Windows
// loader such as wine, or a test double), such a file is handed to it as its first argument, followed by the
// file's own arguments; without it the file is started directly and the start fails. Other files are always
// started directly.
class ProgramStarter {
public:
    // Starts `program` with `arguments` as a child that can be waited for: the returned process (owned by
    // `parent`) reports finished() when the program has exited, or errorOccurred(FailedToStart).
    static QProcess* start(const QString& program, const QStringList& arguments, QObject* parent);
    // Starts `program` on its own, not waited for. Returns false, with the reason in *error, when it could not
    // be started.
    static bool startDetached(const QString& program, const QStringList& arguments, QString* error);

private:
    // The program actually run and its arguments, after the runner rule above.
    static QStringList commandLine(const QString& program, const QStringList& arguments);
};
