#pragma once
#include <QByteArray>
#include <QString>

// Installers for the tests: a small Windows program file, signed with a throw-away certificate authority made
// with openssl and osslsigncode in a folder of the test's own. One authority is the test's trusted root
// (caBundle()); a second one is trusted by nobody.
class SignedInstallers {
public:
    // Makes both authorities and their signing certificates below `folder`. False (with the reason in
    // *error) when a tool fails.
    bool create(const QString& folder, QString* error);

    QString caBundle() const { return m_folder + QStringLiteral("/trusted-ca.crt"); }

    // A program file of about `payloadBytes` bytes, not signed.
    static QByteArray unsignedProgram(int payloadBytes);
    // The same signed by the trusted authority's signer, or by the other authority's.
    QByteArray signedByTrusted(const QByteArray& program) const { return sign(program, QStringLiteral("trusted")); }
    QByteArray signedByForeign(const QByteArray& program) const { return sign(program, QStringLiteral("foreign")); }

private:
    bool makeAuthority(const QString& name, QString* error);
    QByteArray sign(const QByteArray& program, const QString& authority) const;

    QString m_folder;
};
