#pragma once
#include <QObject>
#include <QString>

class QProcess;
class QTimer;

// Checks the Authenticode signature of an executable file: valid, and chained to a root certificate the
// system trusts. The Windows build asks WinVerifyTrust; here `osslsigncode verify` checks the file against a
// PEM bundle of trusted roots (the system's unless another is given, e.g. a test CA).
//
// The check runs in a child process, so the UI thread is never held; finished() reports the outcome once.
// Anything short of a clean "valid" answer (the checker missing, crashing, hanging past the time limit or
// exiting with any other code) counts as not valid.
class AuthenticodeVerifier : public QObject {
    Q_OBJECT
public:
    // The system's bundle of trusted roots.
    static QString systemCaBundle();

    explicit AuthenticodeVerifier(QString caBundle = systemCaBundle(), QObject* parent = nullptr);
    ~AuthenticodeVerifier() override;

    // Starts the check of `file`. Call once per verifier.
    void verify(const QString& file);

    // Milliseconds after which a check that has not answered is stopped and counts as not valid.
    static constexpr int timeLimitMs = 120000;

signals:
    // trusted: the file carries a valid signature chaining to a trusted root. detail: why not, in words.
    void finished(bool trusted, const QString& detail);

private:
    void report(bool trusted, const QString& detail);

    QString m_caBundle;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    bool m_reported = false;
};
