// Times the catalogue on generated documents of 1,000, 10,000 and 100,000 items (about 100 bytes
// each): the parse, the category list, the count of one category and one page of 100 items, each as
// the median of several runs. Every query reads the document afresh, as a page build does.
//
// The parse is timed twice: of a whole body (decode, well-formedness check and tree), and as the
// fetch does it, after the body has been fed in 64 KiB pieces as they arrive: the time from the last
// byte to the document, which is what the user waits for.
//
// bench_catalogue [item counts...]

#include "CatalogDocument.h"
#include "CatalogueParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int categoryCount = 20;

// Items are dealt to the categories in turn, so each category is spread over the whole document.
// Item 27, for example, lands in category 27 % 20 = 7 with size 102400 + 27 * 7919 = 316213.
QByteArray generate(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DuvArov>\n  <Msg></Msg>\n"
                     "  <Update Version=\"1.0.0.1\" Url=\"http://example.invalid/download\"/>\n  <Pack>\n";
    xml.reserve(qsizetype(items) * 110 + 512);
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The size is computed in 64 bits because i * 7919 no longer fits an int once i passes
        // about 271,000.
        xml += "    <Item Name=\"软件包 Package " + n + " 安装程序\" Sort=\"分类 " + QByteArray::number(i % categoryCount)
             + "\" Size=\"" + QByteArray::number(102400 + qint64(i) * 7919) + "\" Path=\"/p/" + n + "\"/>\n";
    }
    xml += "  </Pack>\n  <Cache><Item ID=\"RazOrev\" Url=\"http://example.invalid/r.exe\"/></Cache>\n</DuvArov>\n";
    return xml;
}

// The time finish() takes after body has been fed in pieces (not timed).
double afterLastPieceMs(const QByteArray& body, qint64& sink)
{
    constexpr qsizetype piece = 64 * 1024;
    CatalogueParser parser;
    for (qsizetype at = 0; at < body.size(); at += piece)
        parser.feed(body.mid(at, piece));
    QElapsedTimer timer;
    timer.start();
    sink += parser.finish().document != nullptr;
    return double(timer.nsecsElapsed()) / 1e6;
}

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Needs at least one run. For an odd number of runs this is the true middle sample; for an even
// one it is the upper of the two middle samples.
double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{1000, 10000, 100000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }

    QTextStream out(stdout);
    out << "items    MB     parse(UTF-8) parse(GBK)  last piece(UTF-8) last piece(GBK)  categories  count      "
           "page of 100  100 x itemAt\n";
    qint64 sink = 0; // printed at the end so that no query can be optimised away
    for (const int items : sizes) {
        const QByteArray utf8 = generate(items);
        QByteArray gbk = QStringEncoder("GB18030").encode(QString::fromUtf8(utf8));
        gbk.replace("encoding=\"utf-8\"", "encoding=\"gbk\"");
        const int runs = items >= 100000 ? 7 : 21;

        const double parseUtf8 = medianMs(runs, [&] { sink += CatalogDocument::parse(utf8).document != nullptr; });
        const double parseGbk = medianMs(runs, [&] { sink += CatalogDocument::parse(gbk).document != nullptr; });
        std::vector<double> lastUtf8;
        std::vector<double> lastGbk;
        for (int i = 0; i < runs; ++i) {
            lastUtf8.push_back(afterLastPieceMs(utf8, sink));
            lastGbk.push_back(afterLastPieceMs(gbk, sink));
        }

        CatalogDocument document;
        QString error;
        if (!document.setContent(utf8, &error)) {
            out << "generated catalogue does not parse: " << error << '\n';
            return 1;
        }
        const QString category = QString::fromUtf8("分类 7");
        const int inCategory = document.itemCount(category);
        // The last full page of the category: the longest walk a page build makes.
        const int first = qMax(0, inCategory - 100);

        const double categories = medianMs(runs, [&] { sink += document.categories().size(); });
        const double count = medianMs(runs, [&] { sink += document.itemCount(category); });
        const double page = medianMs(runs, [&] { sink += document.items(category, first, 100).size(); });
        const double perRow = medianMs(qMin(runs, 7), [&] {
            for (int i = 0; i < 100; ++i)
                sink += document.itemAt(category, first + i).has_value();
        });
        if (document.categories().size() != categoryCount || document.items(category, first, 100).size() != qMin(100, inCategory)) {
            out << "unexpected query result\n";
            return 1;
        }

        out << QString::asprintf("%-8d %-6.1f %-12.2f %-11.2f %-17.2f %-16.2f %-11.3f %-10.3f %-12.3f %.3f\n", items,
                                 double(utf8.size()) / 1e6, parseUtf8, parseGbk, medianOf(lastUtf8),
                                 medianOf(lastGbk), categories, count, page, perRow);
        out.flush();
    }
    out << "(milliseconds, medians; a category holds 1/" << categoryCount << " of the items; checksum " << sink << ")\n";
    return 0;
}
