#include "SignedInstallers.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {
bool run(const QString& program, const QStringList& arguments, const QString& folder, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
                     + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

template <typename T> void put(QByteArray& bytes, int offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
}
} // namespace

bool SignedInstallers::create(const QString& folder, QString* error)
{
    m_folder = folder;
    if (!writeFile(folder + QStringLiteral("/signer.ext"),
                   "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"))
        return false;
    return makeAuthority(QStringLiteral("trusted"), error) && makeAuthority(QStringLiteral("foreign"), error);
}

bool SignedInstallers::makeAuthority(const QString& name, QString* error)
{
    const QString openssl = QStringLiteral("openssl");
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    return run(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral("-ca.key"), QStringLiteral("-out"),
                                 name + QStringLiteral("-ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=Test Root ") + name,
                                 QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                 QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")},
               m_folder, error)
           && run(openssl,
                  QStringList{QStringLiteral("req")} + ec
                      + QStringList{QStringLiteral("-keyout"), name + QStringLiteral("-signer.key"),
                                    QStringLiteral("-out"), name + QStringLiteral("-signer.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=Test Signer ") + name},
                  m_folder, error)
           && run(openssl,
                  {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral("-signer.csr"),
                   QStringLiteral("-CA"), name + QStringLiteral("-ca.crt"), QStringLiteral("-CAkey"),
                   name + QStringLiteral("-ca.key"), QStringLiteral("-set_serial"), QStringLiteral("2"),
                   QStringLiteral("-out"), name + QStringLiteral("-signer.crt"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("signer.ext")},
                  m_folder, error);
}

QByteArray SignedInstallers::unsignedProgram(int payloadBytes)
{
    // A minimal PE32+ image: DOS header, PE signature, file header, optional header with its 16 (empty) data
    // directories, and one code section holding the payload. Enough for the signing tools.
    const int fileAlignment = 0x200;
    const int rawSize = (payloadBytes + fileAlignment - 1) / fileAlignment * fileAlignment;
    QByteArray image(fileAlignment + rawSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    put<quint32>(image, 0x3C, 0x40);
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    int at = 0x44;
    put<quint16>(image, at, 0x8664);           // machine: x64
    put<quint16>(image, at + 2, 1);            // one section
    put<quint16>(image, at + 16, 0xF0);        // optional header size
    put<quint16>(image, at + 18, 0x22);        // executable, large-address aware
    at += 20;
    put<quint16>(image, at, 0x20B);            // PE32+
    put<quint32>(image, at + 4, rawSize);      // size of code
    put<quint32>(image, at + 16, 0x1000);      // entry point
    put<quint32>(image, at + 20, 0x1000);      // base of code
    put<quint64>(image, at + 24, 0x140000000); // image base
    put<quint32>(image, at + 32, 0x1000);      // section alignment
    put<quint32>(image, at + 36, fileAlignment);
    put<quint16>(image, at + 40, 6);           // operating system version
    put<quint16>(image, at + 48, 6);           // subsystem version
    put<quint32>(image, at + 56, 0x1000 + (rawSize + 0xFFF) / 0x1000 * 0x1000); // size of image
    put<quint32>(image, at + 60, fileAlignment); // size of headers
    put<quint16>(image, at + 68, 2);           // GUI subsystem
    put<quint16>(image, at + 70, 0x8160);
    put<quint64>(image, at + 72, 0x100000);
    put<quint64>(image, at + 80, 0x1000);
    put<quint64>(image, at + 88, 0x100000);
    put<quint64>(image, at + 96, 0x1000);
    put<quint32>(image, at + 108, 16);         // data directories
    at += 0xF0;
    image.replace(at, 8, QByteArray(".text\0\0\0", 8));
    put<quint32>(image, at + 8, rawSize);
    put<quint32>(image, at + 12, 0x1000);
    put<quint32>(image, at + 16, rawSize);
    put<quint32>(image, at + 20, fileAlignment);
    put<quint32>(image, at + 36, 0x60000020);  // code, readable, executable
    for (int i = 0; i < payloadBytes; ++i)
        image[fileAlignment + i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return image;
}

QByteArray SignedInstallers::sign(const QByteArray& program, const QString& authority) const
{
    const QString in = m_folder + QStringLiteral("/to-sign.exe");
    const QString out = m_folder + QStringLiteral("/signed.exe");
    QFile::remove(out);
    if (!writeFile(in, program))
        return {};
    QString error;
    if (!run(QStringLiteral("osslsigncode"),
             {QStringLiteral("sign"), QStringLiteral("-certs"), authority + QStringLiteral("-signer.crt"),
              QStringLiteral("-key"), authority + QStringLiteral("-signer.key"), QStringLiteral("-h"),
              QStringLiteral("sha256"), QStringLiteral("-in"), in, QStringLiteral("-out"), out},
             m_folder, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
