// Times the library panel on a generated catalogue (default 20,000 items in one category, 100 rows a page):
// start-up until the first page and the page list are in place, page builds of 100 rows at the first, the
// middle and the last page, and a switch between two categories. Each figure is the median of several
// runs. Runs offscreen unless a platform is given; the catalogue comes from the stand-in server in-process.
//
// bench_paging [items]

#include "Controls.h"
#include "Form1.h"
#include "MessageBoxCapture.h"
#include "StandInServer.h"
#include "UiPump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
QByteArray generate(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov><Pack>\n";
    for (int i = 0; i < items; ++i)
        xml += "<Item Sort=\"大类\" Name=\"软件包 Package " + QByteArray::number(i) + "\" Size=\""
             + QByteArray::number(102400 + qint64(i) * 7919) + "\"/>\n";
    xml += "<Item Sort=\"小类\" Name=\"单独的包\" Size=\"1\"/>\n</Pack></DuvArov>\n";
    return xml;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& run, int repeat = 9)
{
    std::vector<double> samples;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::max(QByteArray(argv[1]).toInt(), 200) : 20000;
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    StandInServer server;
    server.setCatalogue(generate(items));
    if (!server.listen())
        return 1;
    qputenv("http_proxy", server.proxyUrl().toUtf8());
    MessageBoxCapture boxes;

    QTextStream out(stdout);
    out << "catalogue: " << items << " items in one category, 100 rows a page\n";

    std::unique_ptr<Form1> form;
    const double startup = timeMs(
        [&] {
            form = std::make_unique<Form1>();
            QEventLoop ended;
            QObject::connect(form.get(), &Form1::startupSequenceEnded, &ended, &QEventLoop::quit);
            QTimer::singleShot(60000, &ended, &QEventLoop::quit);
            form->show();
            ended.exec();
        },
        5);
    out << "start-up (fetch, parse, categories, first page of 10, page list): " << startup << " ms\n";

    auto* pageSizes = form->findChild<QComboBox*>(QStringLiteral("comboBox3"));
    auto* pages = form->findChild<QComboBox*>(QStringLiteral("comboBox4"));
    pageSizes->setCurrentText(QStringLiteral("100"));
    const int last = pages->count() - 1;
    for (const auto& [label, index] : {std::pair{"first", 0}, std::pair{"middle", last / 2}, std::pair{"last", last}}) {
        const double ms = timeMs([&] {
            pages->setCurrentIndex(-1);  // the handler then builds nothing
            pages->setCurrentIndex(index);
        });
        out << "page build, 100 rows, " << label << " page: " << ms << " ms\n";
    }

    QList<QAbstractButton*> buttons;
    for (QWidget* w : Controls::list(form->findChild<QWidget*>(QStringLiteral("flowLayoutPanel1"))))
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            buttons.append(b);
    const double switchMs = timeMs([&] {
        buttons.at(1)->click();
        buttons.at(0)->click();
    });
    out << "category switch there and back (refill, page 1 of each): " << switchMs << " ms\n";
    return 0;
}
