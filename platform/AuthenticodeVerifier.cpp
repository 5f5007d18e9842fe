/*
 * Runs osslsigncode as a child process and turns its exit code into a finished() signal. verify()
 * prepares for three endings: the process finishes, cannot start or exceeds the time limit. Each
 * goes through report(), where the first one wins and stops the timer.
 */
#include "AuthenticodeVerifier.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

QString AuthenticodeVerifier::systemCaBundle()
{
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

AuthenticodeVerifier::AuthenticodeVerifier(QString caBundle, QObject* parent)
    : QObject(parent), m_caBundle(std::move(caBundle))
{
}

AuthenticodeVerifier::~AuthenticodeVerifier()
{
    if (m_process) {
        // Disconnected first, so that the kill cannot call the handlers of an object being
        // destroyed; the child then gets up to one second to end.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void AuthenticodeVerifier::verify(const QString& file)
{
    const QString checker = QStandardPaths::findExecutable(QStringLiteral("osslsigncode"));
    if (checker.isEmpty()) {
        // Reported from the event loop, like every other outcome, so the caller's state is always settled.
        QTimer::singleShot(0, this, [this] { report(false, QStringLiteral("找不到签名检查程序 osslsigncode。")); });
        return;
    }

    m_process = new QProcess(this);
    // Only the exit code decides; the report text is not read.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // The status is checked as well because the exit code means nothing after a crash.
        if (status == QProcess::NormalExit && exitCode == 0)
            report(true, QString());
        else
            report(false, QStringLiteral("签名检查未通过（退出代码 %1）。").arg(exitCode));
    });
    // QProcess emits no finished() for a program that could not be started, so this case needs its
    // own report; other errors are left to the finished handler or the timer.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false, QStringLiteral("签名检查程序无法启动：%1").arg(m_process->errorString()));
    });

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Disconnected before the kill, so that the killed process is not reported as a failed
        // check ahead of the timeout message.
        m_process->disconnect(this);
        m_process->kill();
        report(false, QStringLiteral("签名检查超时。"));
    });
    m_timer->start(timeLimitMs);

    m_process->start(checker, {QStringLiteral("verify"), QStringLiteral("-CAfile"), m_caBundle, QStringLiteral("-in"), file});
}

void AuthenticodeVerifier::report(bool trusted, const QString& detail)
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_timer)
        m_timer->stop();
    emit finished(trusted, detail);
}
