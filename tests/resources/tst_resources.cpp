// The embedded pictures reach the program through a static library; each must come out byte for byte as
// committed, under its exact name, and decode to the size the window's layout was drawn for.
#include "ResourceConsumer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void embeddedFile_data();
    void embeddedFile();
    void windowsProgramIcon();
};

void TestResources::embeddedFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("resourcePath");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    const auto row = [](const char* file, const char* format, int w, int h) {
        const QString name = QString::fromUtf8(file);
        QTest::newRow(file) << name << (u":/Zuva资源库."_qs + name) << QByteArray(format) << QSize(w, h);
    };
    row("soft.png", "png", 132, 136);
    row("downloadlist.png", "png", 132, 132);
    row("Remote.png", "png", 132, 134);
    row("Pause.png", "png", 132, 131);
    row("download.png", "png", 132, 132);
    row("客服1QQ.jpg", "jpeg", 600, 1089);
    row("客服2微信.jpg", "jpeg", 600, 819);
    row("alipay_公司.jpg", "jpeg", 1080, 1680);
    row("weixinpay.jpg", "jpeg", 600, 814);
    QTest::newRow("application icon") << u"app-icon.png"_qs << u":/zuva/app-icon.png"_qs << QByteArray("png")
                                      << QSize(256, 256);
}

void TestResources::embeddedFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, resourcePath);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    const QByteArray bytes = ResourceConsumer::read(resourcePath);
    QVERIFY2(!bytes.isEmpty(), qPrintable(resourcePath + u" is not embedded"_qs));

    QFile original(QStringLiteral(ZUVA_RESOURCES_DIR "/") + fileName);
    QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(original.fileName()));
    QVERIFY(bytes == original.readAll());

    // Decoded from the bytes, as the window does, so the content is checked rather than the file name.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);

    // The icons sit on the window's own background: their corners must be see-through.
    if (format == "png") {
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    }
}

void TestResources::windowsProgramIcon()
{
    // The resource script of a Windows build (written here too, compiled there only) names an icon file.
    QFile script(QStringLiteral(ZUVA_RC_FILE));
    QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(script.fileName()));
    const QRegularExpression iconLine(QStringLiteral("^\\s*(\\w+)\\s+ICON\\s+\"([^\"]+)\"\\s*$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = iconLine.match(QString::fromUtf8(script.readAll()));
    QVERIFY2(match.hasMatch(), "no ICON resource");

    // An icon file whose one image is the 256 x 256, 32-bit application icon, stored as PNG.
    QFile icon(match.captured(2));
    QVERIFY2(icon.open(QIODevice::ReadOnly), qPrintable(icon.fileName()));
    const QByteArray bytes = icon.readAll();
    QVERIFY(bytes.size() > 22);
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    QCOMPARE(u16(0), quint16(0));  // reserved
    QCOMPARE(u16(2), quint16(1));  // an icon
    QCOMPARE(u16(4), quint16(1));  // one image
    QCOMPARE(quint8(bytes[6]), quint8(0));  // width 256
    QCOMPARE(quint8(bytes[7]), quint8(0));  // height 256
    QCOMPARE(u16(10), quint16(1));  // planes
    QCOMPARE(u16(12), quint16(32));  // bits per pixel
    const quint32 size = u32(14);
    const quint32 offset = u32(18);
    QCOMPARE(qint64(offset) + size, qint64(bytes.size()));
    const QByteArray png = bytes.mid(offset, size);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QFile original(QStringLiteral(ZUVA_RESOURCES_DIR "/app-icon.png"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(png, original.readAll());
    QCOMPARE(QImage::fromData(png).size(), QSize(256, 256));
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
