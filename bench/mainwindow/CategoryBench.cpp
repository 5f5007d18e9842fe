// Times start-up on catalogues with many categories: from showing the window until its start-up sequence has
// ended (fetch, parse, one button per category, first page, page list). One item per category. Runs offscreen
// unless a platform is given; the catalogue comes from the stand-in server in-process.
//
// bench_categories [count ...]   (default: 100 1000 5000 20000)

#include "Form1.h"
#include "MessageBoxCapture.h"
#include "StandInServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace {
QByteArray generate(int categories)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov><Pack>\n";
    for (int i = 0; i < categories; ++i)
        xml += "<Item Sort=\"类别 " + QByteArray::number(i) + "\" Name=\"软件包 " + QByteArray::number(i) +
               "\" Size=\"1024\"/>\n";
    xml += "</Pack></DuvArov>\n";
    return xml;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {100, 1000, 5000, 20000};
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    MessageBoxCapture boxes;
    QTextStream out(stdout);
    for (int count : counts) {
        StandInServer server;
        server.setCatalogue(generate(count));
        if (!server.listen())
            return 1;
        qputenv("http_proxy", server.proxyUrl().toUtf8());
        auto form = std::make_unique<Form1>();
        QEventLoop ended;
        QObject::connect(form.get(), &Form1::startupSequenceEnded, &ended, &QEventLoop::quit);
        QTimer::singleShot(600000, &ended, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        form->show();
        ended.exec();
        out << count << " categories: start-up " << double(clock.nsecsElapsed()) / 1e6 << " ms\n";
        out.flush();
    }
    return 0;
}
