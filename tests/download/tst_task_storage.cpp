#include "AddressSpaceCap.h"
#include "TaskStorage.h"
#include "TaskStorageError.h"
#include "ZuvaConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Info = TaskStorage::DownloadTaskInfo;
Q_DECLARE_METATYPE(Info)

namespace {

// The file format is checked against OpenSSL's AES and Qt's SHA-256 directly, not through the code under test.
const QByteArray kKey = QByteArray::fromHex(zuva::config::taskFileKeyHex);
const QByteArray kIv = QByteArray::fromHex(zuva::config::taskFileIvHex);

QByteArray aes(const QByteArray& in, bool encrypt, const QByteArray& key = kKey, const QByteArray& iv = kIv)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(in.size() + 16, '\0');
    int n = 0, total = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                            reinterpret_cast<const unsigned char*>(in.data()), int(in.size())) == 1;
    total = n;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return "<decryption failed>";
    out.truncate(total + n);
    return out;
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// A file as this program writes it, around any body (well-formed or not).
QByteArray sealed(const QByteArray& body, const QByteArray& key = kKey, const QByteArray& iv = kIv)
{
    return aes(sha256(body) + body, true, key, iv);
}

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// name "a", fileSize 1024, speedText "0B", progress 50, everything else empty or 0.
const QByteArray kRecordA = hex("0161 00 00 0004000000000000 0000000000000000 00 023042 00 32000000");

Info recordA()
{
    Info t;
    t.name = "a";
    t.fileSize = 1024;
    t.speedText = "0B";
    t.progress = 50;
    return t;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString describe(const Info& t)
{
    return QStringLiteral("{%1|%2|%3|%4|%5|%6|%7|%8|%9}")
        .arg(t.name, t.url, t.filePath)
        .arg(t.fileSize)
        .arg(t.reservedNumber)
        .arg(t.reservedText, t.speedText, t.etaText)
        .arg(t.progress);
}

// Field by field; a text read back must be a real (non-null) string even where an unset one was saved.
void compareLists(const QList<Info>& actual, const QList<Info>& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(describe(actual[i]), describe(expected[i]));
        const Info& a = actual[i];
        for (const QString* s : {&a.name, &a.url, &a.filePath, &a.reservedText, &a.speedText, &a.etaText})
            QVERIFY(!s->isNull());
    }
}

enum DamageSetup { File, Folder, Missing, Unreadable };

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

#ifdef Q_OS_UNIX
// Runs LoadTasks on `path` in a forked child, so that a load that blocks or reads without end cannot take
// this test with it. The child gets five seconds and 512 MiB of address space more than it has.
// Returns "N records", "blocked", or "memory" when the load grew the child by more than 64 MiB.
QString loadInChild(const QString& path)
{
    const pid_t child = fork();
    if (child < 0)
        return QStringLiteral("fork failed");
    if (child == 0) {
        test_support::capAddressSpace(512, false);
        alarm(5);
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        const qsizetype count = TaskStorage::LoadTasks(path).size();
        getrusage(RUSAGE_SELF, &after);
        if (after.ru_maxrss - before.ru_maxrss > 64 * 1024)
            _exit(250);
        _exit(int(std::min<qsizetype>(count, 200)));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return QStringLiteral("lost the child");
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? QStringLiteral("blocked") : QStringLiteral("crashed");
    if (WEXITSTATUS(status) == 250)
        return QStringLiteral("memory");
    return QStringLiteral("%1 records").arg(WEXITSTATUS(status));
}
#endif

} // namespace

class TaskStorageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path(const QString& name = QStringLiteral("tasks.dat")) const { return dir_.filePath(name); }

private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void cleanup()
    {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void writesOneRecordExactly()
    {
        TaskStorage::SaveTasks({recordA()}, path());
        const QByteArray file = readFile(path());
        QCOMPARE(file.size(), 80);

        const QByteArray body = le32(1) + kRecordA;
        QCOMPARE(body.size(), 33);
        const QByteArray plain = aes(file, false);
        QCOMPARE(plain.size(), 65);
        QCOMPARE(plain.toHex(), (sha256(body) + body).toHex());
        compareLists(TaskStorage::LoadTasks(path()), {recordA()});
    }

    void writesEmptyListExactly()
    {
        TaskStorage::SaveTasks({}, path());
        const QByteArray file = readFile(path());
        QCOMPARE(file.size(), 48);
        const QByteArray plain = aes(file, false);
        QCOMPARE(plain.size(), 36);
        QCOMPARE(plain.toHex(), (sha256(le32(0)) + le32(0)).toHex());
        QVERIFY(TaskStorage::LoadTasks(path()).isEmpty());
    }

    void encodesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("readBack");

        QTest::newRow("unset") << QString() << hex("00") << QString("");
        QTest::newRow("empty") << QString("") << hex("00") << QString("");
        QTest::newRow("Chinese") << QString("软件") << hex("06 E8BDAF E4BBB6") << QString("软件");
        QTest::newRow("127 bytes") << QString(127, 'x') << hex("7F") + QByteArray(127, 'x') << QString(127, 'x');
        QTest::newRow("128 bytes") << QString(128, 'x') << hex("8001") + QByteArray(128, 'x') << QString(128, 'x');
        QTest::newRow("300 bytes") << QString(300, 'x') << hex("AC02") + QByteArray(300, 'x') << QString(300, 'x');
        QTest::newRow("16384 bytes") << QString(16384, 'x') << hex("808001") + QByteArray(16384, 'x')
                                     << QString(16384, 'x');
        QTest::newRow("pair outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << hex("04 F09F9880")
                                              << QString::fromUtf8("\xF0\x9F\x98\x80");
        const QChar high(0xD800), low(0xDC00);
        QTest::newRow("unpaired high surrogate")
            << QString("a") + high + "b" << hex("05 61 EFBFBD 62") << QString::fromUtf8("a\xEF\xBF\xBD" "b");
        QTest::newRow("unpaired low surrogate at the end")
            << QString("a") + low << hex("04 61 EFBFBD") << QString::fromUtf8("a\xEF\xBF\xBD");
        QTest::newRow("swapped pair") << QString(low) + high << hex("06 EFBFBD EFBFBD")
                                      << QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD");
        // The encoder writes no byte-order mark, and a text that starts with U+FEFF keeps it.
        QTest::newRow("leading U+FEFF") << QString(QChar(0xFEFF)) + "a" << hex("04 EFBBBF 61")
                                        << QString(QChar(0xFEFF)) + "a";
    }

    void encodesText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QFETCH(QString, readBack);

        Info t;
        t.name = text;
        TaskStorage::SaveTasks({t}, path());
        const QByteArray expectedBody = le32(1) + encoded + hex("00 00") + QByteArray(16, '\0') + hex("00 00 00")
            + QByteArray(4, '\0');
        const QByteArray plain = aes(readFile(path()), false);
        QCOMPARE(plain.mid(32).toHex(), expectedBody.toHex());
        QCOMPARE(plain.left(32).toHex(), sha256(expectedBody).toHex());

        const QList<Info> loaded = TaskStorage::LoadTasks(path());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].name, readBack);
    }

    void roundTripKeepsRecordsAndOrder()
    {
        QList<Info> tasks;
        Info full;
        full.name = "微信 8.0.49 安装包";
        full.url = "http://127.0.0.1:8080/files/%E5%BE%AE%E4%BF%A1.exe?a=1&b=2";
        full.filePath = "/home/用户/DuvArov/微信.exe";
        full.fileSize = std::numeric_limits<qint64>::max();
        full.reservedNumber = std::numeric_limits<qint64>::min();
        full.reservedText = "保留";
        full.speedText = "1.5MiB";
        full.etaText = "3m2s";
        full.progress = std::numeric_limits<qint32>::max();
        tasks << full;

        Info unset; // every text unset, every number 0
        tasks << unset;

        Info empties;
        empties.name = "";
        empties.url = "";
        empties.filePath = "";
        empties.reservedText = "";
        empties.speedText = "";
        empties.etaText = "";
        empties.fileSize = -1;
        empties.reservedNumber = -1;
        empties.progress = std::numeric_limits<qint32>::min();
        tasks << empties;

        for (int i = 0; i < 20; ++i) {
            Info t;
            t.name = QStringLiteral("包%1").arg(i);
            t.url = QString(130 + i, QChar(u'链'));
            t.fileSize = qint64(i) << 40;
            t.progress = i * 5;
            tasks << t;
        }

        TaskStorage::SaveTasks(tasks, path());
        QList<Info> expected = tasks;
        compareLists(TaskStorage::LoadTasks(path()), expected);
    }

    // Records that this program never writes, and trailing bytes, come back as stored.
    void readsWhatIsStored_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<Info>>("expected");

        Info a = recordA();
        QTest::newRow("extra bytes after the last record") << le32(1) + kRecordA + hex("DEADBEEF00") << QList<Info> {a};
        QTest::newRow("the same name twice") << le32(2) + kRecordA + kRecordA << QList<Info> {a, a};

        Info p250 = a;
        p250.progress = 250;
        QByteArray r250 = kRecordA;
        r250[r250.size() - 4] = char(250);
        QTest::newRow("progress 250") << le32(1) + r250 << QList<Info> {p250};

        Info odd;
        odd.name = QString::fromUtf8("\xEF\xBF\xBD(");
        odd.url = QString::fromUtf8("x\xEF\xBF\xBD");
        odd.filePath = QString::fromUtf8("\xEF\xBF\xBD");
        odd.reservedText = QString(QChar(0xFEFF)) + "b";
        odd.reservedNumber = 7;
        QTest::newRow("invalid UTF-8 and a leading U+FEFF")
            << le32(1) + hex("02 C328  02 78FF  01 80") + QByteArray(8, '\0') + hex("0700000000000000")
                + hex("04 EFBBBF62 00 00 00000000")
            << QList<Info> {odd};
    }

    void readsWhatIsStored()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<Info>, expected);
        writeFile(path(), sealed(body));
        compareLists(TaskStorage::LoadTasks(path()), expected);
    }

    // Every kind of damage reads as an empty list. The control rows show that the undamaged forms load.
    void damageReadsAsEmpty_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expectedCount");

        const QByteArray body3 = le32(3) + kRecordA + kRecordA + kRecordA;
        const QByteArray good = sealed(body3);
        QVERIFY(good.size() > 64);
        auto flipped = [&](qsizetype at) {
            QByteArray f = good;
            f[at] = char(f[at] ^ 0x01);
            return f;
        };

        QTest::newRow("control: intact file") << int(File) << good << 3;
        QTest::newRow("control: two records") << int(File) << sealed(le32(2) + kRecordA + kRecordA) << 2;
        QTest::newRow("0 bytes") << int(File) << QByteArray() << 0;
        QTest::newRow("one byte appended") << int(File) << good + 'x' << 0;
        QTest::newRow("last byte cut") << int(File) << good.chopped(1) << 0;
        QTest::newRow("15 bytes") << int(File) << good.left(15) << 0;
        QTest::newRow("byte changed in the first block") << int(File) << flipped(3) << 0;
        QTest::newRow("byte changed in a middle block") << int(File) << flipped(40) << 0;
        QTest::newRow("byte changed in the last block") << int(File) << flipped(good.size() - 5) << 0;
        QTest::newRow("cut at a block boundary") << int(File) << good.chopped(16) << 0;
        QTest::newRow("only the first two blocks") << int(File) << good.left(32) << 0;
        QTest::newRow("another key") << int(File) << sealed(body3, hex("000102030405060708090A0B0C0D0E0F")) << 0;
        QTest::newRow("another initialisation vector")
            << int(File) << sealed(body3, kKey, hex("F0E0D0C0B0A090807060504030201000")) << 0;
        QTest::newRow("plain text shorter than the digest") << int(File) << aes(QByteArray(31, 'd'), true) << 0;
        QTest::newRow("digest of another body") << int(File) << aes(sha256(body3 + 'x') + body3, true) << 0;
        QTest::newRow("body shorter than the count") << int(File) << sealed(hex("010000")) << 0;
        QTest::newRow("count 0") << int(File) << sealed(le32(0) + kRecordA) << 0;
        QTest::newRow("count -1") << int(File) << sealed(le32(-1) + kRecordA) << 0;
        QTest::newRow("count 3 with two records") << int(File) << sealed(le32(3) + kRecordA + kRecordA) << 0;
        QTest::newRow("huge count with one record")
            << int(File) << sealed(le32(std::numeric_limits<qint32>::max()) + kRecordA) << 0;
        QTest::newRow("string length past the end") << int(File) << sealed(le32(1) + hex("0561")) << 0;
        QTest::newRow("string length past the end in a later field")
            << int(File) << sealed(le32(1) + kRecordA.left(20) + hex("7F3042")) << 0;
        QTest::newRow("record cut inside an integer") << int(File) << sealed(le32(1) + kRecordA.left(10)) << 0;
        QTest::newRow("length prefix of six bytes")
            << int(File) << sealed(le32(1) + hex("808080808000") + kRecordA.mid(2)) << 0;
        QTest::newRow("five-byte length beyond 2^31")
            << int(File) << sealed(le32(1) + hex("8080808008") + QByteArray(64, 'x')) << 0;
        QTest::newRow("a folder at the path") << int(Folder) << QByteArray() << 0;
        QTest::newRow("missing file") << int(Missing) << QByteArray() << 0;
        QTest::newRow("unreadable file") << int(Unreadable) << good << 0;
    }

    void damageReadsAsEmpty()
    {
        QFETCH(int, setup);
        QFETCH(QByteArray, file);
        QFETCH(int, expectedCount);

        switch (setup) {
        case Folder:
            QVERIFY(QDir().mkpath(path()));
            QVERIFY(QDir().mkpath(path() + "/inner"));
            break;
        case Missing:
            break;
        case Unreadable:
            if (runningAsRoot())
                QSKIP("file permissions do not bind root");
            writeFile(path(), file);
            QVERIFY(QFile::setPermissions(path(), QFile::WriteOwner));
            break;
        default:
            writeFile(path(), file);
        }
        const QList<Info> loaded = TaskStorage::LoadTasks(path());
        QCOMPARE(loaded.size(), expectedCount);
        for (const Info& t : loaded)
            QCOMPARE(describe(t), describe(recordA()));
    }

#ifdef Q_OS_UNIX
    // Only a regular file is read (a symbolic link to one is fine); anything else is an empty list at once.
    void readsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("result");

        QTest::newRow("control: symbolic link to a task file") << "link to file" << "1 records";
        QTest::newRow("FIFO") << "fifo" << "0 records";
        QTest::newRow("symbolic link to a FIFO") << "link to fifo" << "0 records";
        QTest::newRow("symbolic link to /dev/zero") << "link to /dev/zero" << "0 records";
    }

    void readsOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, result);

        const QString elsewhere = path("elsewhere");
        if (kind == "link to file") {
            writeFile(elsewhere, sealed(le32(1) + kRecordA));
            QVERIFY(QFile::link(elsewhere, path()));
        } else if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        } else if (kind == "link to fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
            QVERIFY(QFile::link(elsewhere, path()));
        } else {
            QVERIFY(QFile::link("/dev/zero", path()));
        }
        QCOMPARE(loadInChild(path()), result);
    }
#endif

    // Up to 64 MiB is read; a longer file, even a valid one, is an empty list. Extra bytes after the last
    // record make valid files of any size.
    void sizeLimit_data()
    {
        QTest::addColumn<qsizetype>("fileSize");
        QTest::addColumn<int>("expectedCount");

        QTest::newRow("exactly 64 MiB") << qsizetype(64) * 1024 * 1024 << 1;
        QTest::newRow("one block more") << qsizetype(64) * 1024 * 1024 + 16 << 0;
    }

    void sizeLimit()
    {
        QFETCH(qsizetype, fileSize);
        QFETCH(int, expectedCount);

        // The file is 16 * (plain / 16 + 1) bytes long; the plain text is the digest and the body.
        const qsizetype plainSize = fileSize - 16;
        QByteArray body = le32(1) + kRecordA;
        body.append(QByteArray(plainSize - 32 - body.size(), '\0'));
        const QByteArray file = sealed(body);
        QCOMPARE(file.size(), fileSize);
        writeFile(path(), file);
        const QList<Info> loaded = TaskStorage::LoadTasks(path());
        QCOMPARE(loaded.size(), expectedCount);
        if (expectedCount == 1)
            compareLists(loaded, {recordA()});
    }

    // A save killed between linking its new file and renaming it leaves the file's name, a dot and six
    // letters of mixed case behind; the next successful save removes such names and nothing else. A word in
    // one case (a user's "tasks.dat.backup") is no such name.
    void successfulSaveRemovesItsLeftovers()
    {
        const QStringList leftovers{"tasks.dat.AbCdEf", "tasks.dat.zzzzzQ", "tasks.dat.qWERTY"};
        const QStringList kept{"tasks.dat.bak", "tasks.dat.backup", "tasks.dat.BROKEN", "tasks.dat.zzzzzz",
                               "tasks.dat.XXXXXXX", "tasks.dat.AbCdE", "tasks.dat.AbC1Ef",
                               "tasks.dat.AbCdEf.x", "tasks.dat.\u00C4bCdEf", "tasks.datAbCdEfg", "tasks.dat.ab-cde",
                               "other.dat.AbCdEf", "xtasks.dat.AbCdEf"};
        for (const QString& name : leftovers + kept)
            writeFile(path(name), "keep?");
        // Only files: a folder or a symbolic link of that name is nothing a save leaves.
        QVERIFY(QDir().mkpath(path("tasks.dat.FoLdEr")));
        QVERIFY(QFile::link(path("tasks.dat.bak"), path("tasks.dat.SyMlNk")));

        TaskStorage::SaveTasks({recordA()}, path());

        QStringList expected = kept + QStringList{"tasks.dat", "tasks.dat.FoLdEr", "tasks.dat.SyMlNk"};
        expected.sort();
        QStringList actual = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        actual.sort();
        QCOMPARE(actual, expected);
        for (const QString& name : kept)
            QCOMPARE(readFile(path(name)), QByteArray("keep?"));
        compareLists(TaskStorage::LoadTasks(path()), {recordA()});
    }

    void saveReplacesLongerFileWhole()
    {
        QList<Info> many;
        for (int i = 0; i < 40; ++i) {
            Info t = recordA();
            t.url = QStringLiteral("http://example.invalid/%1").arg(i);
            many << t;
        }
        TaskStorage::SaveTasks(many, path());
        QVERIFY(readFile(path()).size() > 1000);

        TaskStorage::SaveTasks({recordA()}, path());
        TaskStorage::SaveTasks({recordA()}, path("fresh.dat"));
        QCOMPARE(readFile(path()).toHex(), readFile(path("fresh.dat")).toHex());
        compareLists(TaskStorage::LoadTasks(path()), {recordA()});
    }

    // A failed save raises the platform's message and leaves the previous state exactly as it was:
    // the old file's bytes, and no temporary file beside it.
    void failedSaveKeepsPreviousFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("target");

        QTest::newRow("folder not writable") << "read-only folder" << QString::fromLocal8Bit(strerror(EACCES))
                                             << "tasks.dat";
#ifdef Q_OS_UNIX
        QTest::newRow("write fails mid-way (file size limit)")
            << "size limit" << QString::fromLocal8Bit(strerror(EFBIG)) << "tasks.dat";
#endif
        QTest::newRow("missing parent folder") << "none" << QString::fromLocal8Bit(strerror(ENOENT))
                                               << "no-such-folder/tasks.dat";
        QTest::newRow("a folder at the path") << "folder at the path" << "Filename refers to a directory"
                                              << "tasks.dat";
    }

    void failedSaveKeepsPreviousFile()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, target);

        if (setup == "read-only folder" && runningAsRoot())
            QSKIP("folder permissions do not bind root; the size-limit row covers a failing write");

        QList<Info> bigger;
        for (int i = 0; i < 50; ++i)
            bigger << recordA();

        QByteArray before;
        if (setup == "folder at the path") {
            QVERIFY(QDir().mkpath(path(target)));
        } else {
            TaskStorage::SaveTasks({recordA()}, path());
            before = readFile(path());
        }
        // A failed save removes nothing, not even what looks like an earlier save's leftover.
        writeFile(path("tasks.dat.QwErTy"), "leftover");
        const QStringList entriesBefore = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        QString caught;
        QString shown;
        bool wasTaskStorageError = false;
        {
#ifdef Q_OS_UNIX
            rlimit saved {};
            const bool limitSize = setup == "size limit";
            if (limitSize) {
                std::signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &saved);
                rlimit small = saved;
                small.rlim_cur = 100;
                setrlimit(RLIMIT_FSIZE, &small);
            }
#endif
            if (setup == "read-only folder")
                QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
            try {
                TaskStorage::SaveTasks(bigger, path(target));
            } catch (const TaskStorageError& e) {
                wasTaskStorageError = true;
                caught = e.message();
                shown = QString::fromUtf8(e.what());
                QCOMPARE(e.path(), path(target));
            } catch (const std::runtime_error& e) {
                caught = QString::fromUtf8(e.what());
            }
            QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef Q_OS_UNIX
            if (limitSize)
                setrlimit(RLIMIT_FSIZE, &saved);
#endif
        }

        QVERIFY2(wasTaskStorageError, qPrintable("no TaskStorageError; caught: " + caught));
        QCOMPARE(caught, message);
        // What the closing save's error box shows: which file, and the platform's reason.
        QCOMPARE(shown, QStringLiteral("无法保存任务列表 %1：%2").arg(QDir::toNativeSeparators(path(target)), message));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
        if (setup == "folder at the path") {
            QVERIFY(QFileInfo(path(target)).isDir());
        } else {
            QCOMPARE(readFile(path()).toHex(), before.toHex());
            compareLists(TaskStorage::LoadTasks(path()), {recordA()});
        }
    }
};

QTEST_GUILESS_MAIN(TaskStorageTest)
#include "tst_task_storage.moc"
