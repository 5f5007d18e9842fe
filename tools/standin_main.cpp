// zuva-standin-server: the stand-in maker's server for the demo and for manual runs.
#include "StandInServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

// Turns the command line into a configured StandInServer and then hands control to the Qt event
// loop, where all requests are answered. Options are parsed and checked first, next the catalogue
// and optional installer are loaded, and only then does the server start listening, so the first
// client already meets the final settings. The exit code is 2 for a bad option value or a missing
// catalogue option, and 1 when a file or the port cannot be used.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuva-standin-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in maker's server on 127.0.0.1 (catalogue, download "
                                                    "addresses, package files, remote-assistance installer)."));
    parser.addHelpOption();
    const QCommandLineOption catalogue(QStringLiteral("catalogue"), QStringLiteral("Catalogue XML file to serve."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Per-connection rate limit of file bodies."),
                                  QStringLiteral("BYTES_PER_S"), QStringLiteral("0"));
    const QCommandLineOption noRange(QStringLiteral("no-range"), QStringLiteral("Ignore Range; always send whole files."));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port number to this file once listening."),
                                      QStringLiteral("F"));
    const QCommandLineOption installer(QStringLiteral("installer"),
                                       QStringLiteral("File served as the remote-assistance installer."),
                                       QStringLiteral("FILE"));
    parser.addOptions({catalogue, port, rate, noRange, portFile, installer});
    // Ends the process itself on --help or an unknown option, so the code below sees only
    // recognised options.
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(catalogue)) {
        err << "--catalogue FILE is required\n";
        return 2;
    }
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    // The range check must come before the cast to quint16 further down: 65536 would wrap to 0
    // there and quietly mean "any free port".
    if (!ok || portNumber > 65535) {
        err << "--port needs a number from 0 to 65535\n";
        return 2;
    }
    const qint64 bytesPerSecond = parser.value(rate).toLongLong(&ok);
    if (!ok || bytesPerSecond < 0) {
        err << "--rate needs a non-negative number\n";
        return 2;
    }

    StandInServer server;
    if (!server.loadCatalogueFile(parser.value(catalogue))) {
        err << "cannot read " << parser.value(catalogue) << '\n';
        return 1;
    }
    if (parser.isSet(installer)) {
        QFile file(parser.value(installer));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << parser.value(installer) << '\n';
            return 1;
        }
        server.setInstaller(file.readAll());
    }
    server.setRateLimit(bytesPerSecond);
    server.setRangeSupported(!parser.isSet(noRange));
    if (!server.listen(static_cast<quint16>(portNumber))) {
        err << "cannot listen on 127.0.0.1:" << portNumber << '\n';
        return 1;
    }
    // Written only after listen() has succeeded, because with --port 0 the number is not known
    // earlier. The QFile closes at the end of this block, before the line on stdout is printed.
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QByteArray::number(server.port()) + '\n') < 0) {
            err << "cannot write " << parser.value(portFile) << '\n';
            return 1;
        }
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    // When stdout is a pipe it is block-buffered, and exec() keeps running, so without the flush a
    // waiting script might not see the line.
    std::fflush(stdout);
    return app.exec();
}
