// The QQ chat start and the contact copy: the install folders from the registry stand-in, the programs
// started (small scripts that record how they were called), the notice, the clipboard and the popups.
#include "Form1.h"
#include "MessageBoxCapture.h"
#include "WidgetProbe.h"
#include "ZuvaConfig.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace {
// Both strings are built from the configured number in definition order: kAddress reads kNumber,
// so it has to stay below it in this file.
const QString kNumber = QString::fromLatin1(zuva::config::supportContactNumber);
const QString kAddress = QStringLiteral("Tencent://message/?uin=") + kNumber;
const QString kNotice = QStringLiteral("请先安装并登录QQ，再发起会话！");

// Missing parent folders are created first, so a test can name a deep path at once. QVERIFY
// returns from this helper only, so after a failed open the calling test runs on with the failure
// recorded. The file is closed on return, which lets the caller change its permissions and have it
// executed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program that appends "its path|argument count|first argument" to `record`.
void writeRecorder(const QString& path, const QString& record, bool executable = true)
{
    // arg() replaces only %1; the %s marks stay for the shell's printf. The record path sits in
    // single quotes, so blanks in it do no harm, and >> lets several programs add their lines to
    // one record.
    writeFile(path, QStringLiteral("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$0\" \"$#\" \"$1\" >> '%1'\n").arg(record).toUtf8());
    // Without the execute permission the file still exists, which separates "cannot be run" from
    // "program missing".
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner);
}

QStringList readRecord(const QString& record)
{
    QFile f(record);
    // No record yet means that no program has written, so an empty list is a normal answer and the
    // function can be polled.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The sub-folders of `folder` in the order the file system lists them.
QStringList listed(const QString& folder)
{
    QStringList names;
    // The order of directory_iterator is unspecified and need not be sorted. Tests therefore ask
    // for it here instead of assuming that 9.9.0 comes before 9.9.1.
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
        names.append(QString::fromStdString(entry.path().filename().string()));
    return names;
}

using WidgetProbe::child;
} // namespace

// Each test row works in a temporary folder of its own. A text file there plays the registry and
// is announced through ZUVA_HKLM_FILE, and shell scripts there play the installed programs. The
// button tests build a form, click a button and then compare the clipboard, the captured message
// boxes, the popups and the lines the scripts recorded. Registry and programs must be in place
// before the click.
class QqChatTest : public QObject {
    Q_OBJECT
    QTemporaryDir* dir = nullptr;

    QString path(const QString& relative) const { return dir->filePath(relative); }
    void useRegistry(const QString& text)
    {
        // %ROOT% stands for the temporary folder, whose name is known only at run time while the
        // data rows are fixed text.
        QString content = text;
        content.replace(QLatin1String("%ROOT%"), dir->path());
        writeFile(path(QStringLiteral("hklm.txt")), content.toUtf8());
        qputenv("ZUVA_HKLM_FILE", path(QStringLiteral("hklm.txt")).toLocal8Bit());
    }

    // child() ends the whole process on an unknown name, so the buttons and both popups have to
    // exist before a test looks them up. dpiScale is static and shared by all forms; it is set
    // before the controls are created so that each form starts from the same scale.
    std::unique_ptr<Form1> buildForm()
    {
        auto form = std::make_unique<Form1>();
        Form1::dpiScale = 1.0f;
        form->InitializeControls();
        form->InitQRPopup();
        return form;
    }

private slots:
    // Qt Test calls this before each data row, not just once per test function.
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        qunsetenv("ZUVA_HKLM_FILE");
        // Any text other than the number will do: a later match with kNumber then proves that this
        // row did the copying.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    }
    void cleanup()
    {
        qunsetenv("ZUVA_HKLM_FILE");
        // Deleting the object also removes the folder with its scripts and record, so no line
        // carries over into the next row.
        delete dir;
        dir = nullptr;
    }

    // ---- Install folders from the registry ----
    void installDir_data()
    {
        QTest::addColumn<QString>("registry");  // "-" for no registry file at all
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("expected");
        const QString wow = QStringLiteral("[SOFTWARE\\WOW6432Node\\Tencent\\Tim]\n");
        const QString plain = QStringLiteral("[SOFTWARE\\Tencent\\Tim]\n");
        QTest::newRow("no registry file") << "-" << "Tim" << "";
        QTest::newRow("empty registry") << "" << "Tim" << "";
        QTest::newRow("plain key") << plain + "Install=REG_SZ:/opt/tim\n" << "Tim" << "/opt/tim";
        // The plain key stands first in the text and still loses, so the lookup order decides and
        // not the order in the file.
        QTest::newRow("below WOW6432Node wins")
            << plain + "Install=REG_SZ:/opt/plain\n" + wow + "Install=REG_SZ:/opt/wow\n" << "Tim" << "/opt/wow";
        QTest::newRow("trailing separators go") << wow + "Install=REG_SZ:/opt/tim//\n" << "Tim" << "/opt/tim";
        // Only a value made up entirely of blanks is passed over, as in the next row; blanks
        // around a path belong to it.
        QTest::newRow("blanks at the ends stay") << wow + "Install=REG_SZ: /opt/tim \n" << "Tim" << " /opt/tim ";
        QTest::newRow("blank value: next key")
            << wow + "Install=REG_SZ:   \n" + plain + "Install=REG_SZ:/opt/plain\n" << "Tim" << "/opt/plain";
        QTest::newRow("number value: next key")
            << wow + "Install=REG_DWORD:17\n" + plain + "Install=REG_SZ:/opt/plain\n" << "Tim" << "/opt/plain";
        QTest::newRow("multi-text does not count") << wow + "Install=REG_MULTI_SZ:/a|/b\n" << "Tim" << "";
        QTest::newRow("raw bytes do not count") << wow + "Install=REG_BINARY:2f 61\n" << "Tim" << "";
        QTest::newRow("value missing: next key")
            << wow + "Path=REG_SZ:/elsewhere\n" + plain + "Install=REG_SZ:/opt/plain\n" << "Tim" << "/opt/plain";
        // With ZUVA_TEST_BASE set to "/base dir" the value becomes "/base dir/tim/", and the
        // separator at the end goes as it does for plain text.
        QTest::newRow("expandable text is expanded")
            << wow + "Install=REG_EXPAND_SZ:%ZUVA_TEST_BASE%/tim/\n" << "Tim" << "/base dir/tim";
        QTest::newRow("reference to an unset variable stays")
            << wow + "Install=REG_EXPAND_SZ:%ZUVA_TEST_UNSET%/tim\n" << "Tim" << "%ZUVA_TEST_UNSET%/tim";
        QTest::newRow("names compare without case")
            << "[software\\wow6432node\\TENCENT\\tim]\ninstall = reg_sz:/opt/tim\n" << "Tim" << "/opt/tim";
        // The carriage return must not end up in the value: the expected result is "/new" with
        // nothing after it.
        QTest::newRow("comments, CR LF, a later line wins")
            << "; stand-in\r\n" + wow + "# old\r\nInstall=REG_SZ:/old\r\nInstall=REG_SZ:/new\r\n" << "Tim" << "/new";
        QTest::newRow("default value is not Install") << wow + "@=REG_SZ:/opt/tim\n" << "Tim" << "";
        QTest::newRow("other product") << "[SOFTWARE\\Tencent\\QQNT]\nInstall=REG_SZ:/opt/qq\n" << "Tim" << "";
        QTest::newRow("QQNT") << "[SOFTWARE\\Tencent\\QQNT]\nInstall=REG_SZ:/opt/qq\n" << "QQNT" << "/opt/qq";
    }
    void installDir()
    {
        QFETCH(QString, registry);
        QFETCH(QString, product);
        QFETCH(QString, expected);
        qputenv("ZUVA_TEST_BASE", "/base dir");
        // "-" leaves the variable unset, as init() left it, while an empty text still creates an
        // empty file. The two cases are kept apart on purpose.
        if (registry != QLatin1String("-"))
            useRegistry(registry);
        QCOMPARE(Form1::GetTencentInstallDir(product), expected);
    }

    // A known type that is no single text merely yields no folder in installDir(); text that
    // breaks the format has to raise an exception instead.
    void registryFailuresThrow_data()
    {
        QTest::addColumn<QString>("registry");
        QTest::newRow("unknown type") << "[SOFTWARE\\Tencent\\Tim]\nInstall=REG_TEXT:/opt\n";
        QTest::newRow("value before any key") << "Install=REG_SZ:/opt\n";
        // The bad value is Count, not the Install that is asked for, so a broken line fails the
        // read even when nobody wants its value.
        QTest::newRow("not a number") << "[SOFTWARE\\Tencent\\Tim]\nCount=REG_DWORD:many\n";
        QTest::newRow("no type") << "[SOFTWARE\\Tencent\\Tim]\nInstall=/opt\n";
        QTest::newRow("open key line") << "[SOFTWARE\\Tencent\\Tim\nInstall=REG_SZ:/opt\n";
        QTest::newRow("unreadable file") << "*";
    }
    void registryFailuresThrow()
    {
        QFETCH(QString, registry);
        if (registry == QLatin1String("*")) {
            QDir().mkpath(path(QStringLiteral("hklm-folder")));  // a folder cannot be read as the file
            qputenv("ZUVA_HKLM_FILE", path(QStringLiteral("hklm-folder")).toLocal8Bit());
        } else {
            useRegistry(registry);
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, Form1::GetTencentInstallDir(QStringLiteral("Tim")));
    }

    // ---- The QQ button ----
    void qqChat_data()
    {
        QTest::addColumn<int>("tim");           // 0 not registered, 1 registered without its program, 2 runnable, 3 not runnable
        QTest::addColumn<int>("versions");      // version folders of the QQ client (0: QQ not registered)
        QTest::addColumn<int>("missingAt");     // listing position of the version without the program, -1 none
        QTest::addColumn<int>("started");       // how many programs start, in order (TIM first, else the versions)
        // This column also decides the QQ popup: it appears exactly when there is no notice, even
        // with nothing installed.
        QTest::addColumn<bool>("notice");
        QTest::newRow("nothing installed") << 0 << 0 << -1 << 0 << false;
        QTest::newRow("TIM registered, its program missing, no QQ") << 1 << 0 << -1 << 0 << false;
        QTest::newRow("TIM only, even with QQ installed") << 2 << 2 << -1 << 1 << false;
        // A TIM program that exists but fails to start ends in the notice; the two QQ versions are
        // not tried in its place.
        QTest::newRow("TIM cannot be run") << 3 << 2 << -1 << 0 << true;
        QTest::newRow("QQ with two versions, both started in listing order") << 1 << 2 << -1 << 2 << false;
        QTest::newRow("QQ version without the program listed first") << 0 << 2 << 0 << 0 << true;
        // The first version has already started when the second turns out to lack its program, so
        // one start and the notice occur together.
        QTest::newRow("QQ version without the program listed second") << 0 << 2 << 1 << 1 << true;
    }
    void qqChat()
    {
        QFETCH(int, tim);
        QFETCH(int, versions);
        QFETCH(int, missingAt);
        QFETCH(int, started);
        QFETCH(bool, notice);
        const QString record = path(QStringLiteral("record.txt"));
        QString registry;
        QStringList expected;
        if (tim > 0) {
            registry += QStringLiteral("[SOFTWARE\\WOW6432Node\\Tencent\\Tim]\nInstall=REG_SZ:%ROOT%/TIM/\n");
            // The folder is made for tim == 1 as well, so that only the program itself is missing
            // there.
            QDir().mkpath(path(QStringLiteral("TIM/Bin")));
            if (tim >= 2) {
                writeRecorder(path(QStringLiteral("TIM/Bin/Timwp.exe")), record, tim == 2);
                expected.append(path(QStringLiteral("TIM/Bin/Timwp.exe")));
            }
        }
        if (versions > 0) {
            registry += QStringLiteral("[SOFTWARE\\Tencent\\QQNT]\nInstall=REG_SZ:%ROOT%/QQNT\n");
            for (int i = 0; i < versions; ++i)
                QDir().mkpath(path(QStringLiteral("QQNT/versions/9.9.%1").arg(i)));
            writeFile(path(QStringLiteral("QQNT/versions/not-a-folder")), "x");  // files are no versions
            // Listed only after every entry has been created, since adding one could change the
            // order.
            const QStringList order = listed(path(QStringLiteral("QQNT/versions")));
            QStringList versionPrograms;
            for (const QString& name : order) {
                if (!QFileInfo(path(QStringLiteral("QQNT/versions/") + name)).isDir())
                    continue;
                const QString program = path(QStringLiteral("QQNT/versions/%1/resources/app/Timwp.exe").arg(name));
                // The size before the append is the position of this version, and -1 matches none.
                // With missingAt 1, position 0 gets its script and position 1 does not; the path
                // is appended either way so that the positions keep counting.
                if (versionPrograms.size() != missingAt)
                    writeRecorder(program, record);
                versionPrograms.append(program);
            }
            if (tim < 2)
                expected = versionPrograms;
        }
        // Cuts the candidates down to those that start. For tim 3 the list holds the TIM program,
        // but started is 0, so nothing is expected.
        expected = expected.mid(0, started);
        useRegistry(registry);

        const auto form = buildForm();
        // Must exist before the click so that a box raised by it is captured.
        MessageBoxCapture boxes;
        child<QPushButton>(form.get(), "qqChatButton")->click();

        // Checked in every row: the number is copied whether or not a program starts.
        QCOMPARE(QGuiApplication::clipboard()->text(), kNumber);
        if (notice) {
            QCOMPARE(boxes.boxes().size(), 1);
            const MessageBoxRouter::Request& box = boxes.boxes().first();
            QCOMPARE(box.text, kNotice);
            QCOMPARE(box.caption, QStringLiteral("提示"));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.icon, QMessageBox::NoIcon);
            QCOMPARE(box.owner, static_cast<QWidget*>(form.get()));
        } else {
            QVERIFY(boxes.boxes().isEmpty());
        }
        QCOMPARE(child(form.get(), "qqQrPopup")->isHidden(), notice);
        QVERIFY(child(form.get(), "wechatQrPopup")->isHidden());

        // The programs run on their own; each records its path and its one argument, the chat address.
        QTRY_COMPARE_WITH_TIMEOUT(readRecord(record).size(), expected.size(), 5000);
        // When no start is expected the comparison above passes at once, so only this pause would
        // reveal an unwanted one.
        QTest::qWait(150);  // and no more come
        QStringList calls = readRecord(record);
        QStringList expectedCalls;
        for (const QString& program : expected)
            expectedCalls.append(program + QStringLiteral("|1|") + kAddress);
        QCOMPARE(calls, expectedCalls);
    }

    // Timwp.exe is a Windows program: here it is handed to the configured Windows loader, with the chat
    // address after it, as every Windows program the client starts is.
    void windowsProgramGoesThroughTheRunner_data()
    {
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QString>("program");
        QTest::newRow("TIM") << "[SOFTWARE\\Tencent\\Tim]\nInstall=REG_SZ:%ROOT%/TIM\n" << "TIM/Bin/Timwp.exe";
        QTest::newRow("QQ version") << "[SOFTWARE\\Tencent\\QQNT]\nInstall=REG_SZ:%ROOT%/QQNT\n"
                                    << "QQNT/versions/9.9.1/resources/app/Timwp.exe";
    }
    void windowsProgramGoesThroughTheRunner()
    {
        QFETCH(QString, registry);
        QFETCH(QString, program);
        const QString record = path(QStringLiteral("record.txt"));
        const QString runner = path(QStringLiteral("runner.sh"));
        // Here the first argument is the program and the second the chat address, so an expected
        // line reads "2|program path|address".
        writeFile(runner, QStringLiteral("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" >> '%1'\n").arg(record).toUtf8());
        QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The length is given because the data contains a zero byte, where a plain C string would
        // end. It counts 4 leading bytes, 15 letters and blanks, and the closing zero.
        writeFile(path(program), QByteArray("MZ\x90\0windows program", 20));  // not runnable by itself
        useRegistry(registry);
        qputenv("ZUVA_WINDOWS_PROGRAM_RUNNER", runner.toUtf8());
        const auto form = buildForm();
        MessageBoxCapture boxes;
        child<QPushButton>(form.get(), "qqChatButton")->click();
        // Removed before the first check, because a failing check leaves the function and
        // cleanup() does not clear this variable. The runner therefore has to be read during the
        // click.
        qunsetenv("ZUVA_WINDOWS_PROGRAM_RUNNER");

        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.boxes().value(0).text));
        QVERIFY(!child(form.get(), "qqQrPopup")->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(readRecord(record), QStringList{QStringLiteral("2|") + path(program) + u'|' + kAddress},
                                  5000);
    }

    // REG_NUMBER is an unknown type, so reading the folder throws. The click must turn that into
    // the notice, with the number still copied and the popup kept hidden.
    void failingRegistryShowsTheNotice()
    {
        useRegistry(QStringLiteral("[SOFTWARE\\Tencent\\Tim]\nInstall=REG_NUMBER:1\n"));
        const auto form = buildForm();
        MessageBoxCapture boxes;
        child<QPushButton>(form.get(), "qqChatButton")->click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, kNotice);
        QVERIFY(child(form.get(), "qqQrPopup")->isHidden());
        QCOMPARE(QGuiApplication::clipboard()->text(), kNumber);
    }

    // ---- The WeChat button ----
    void wechatCopiesAndShowsItsPopup_data()
    {
        QTest::addColumn<QString>("registry");
        QTest::newRow("nothing installed") << QString();
        QTest::newRow("TIM installed") << "[SOFTWARE\\Tencent\\Tim]\nInstall=REG_SZ:%ROOT%\n";
        QTest::newRow("broken registry") << "garbage\n";
    }
    void wechatCopiesAndShowsItsPopup()
    {
        QFETCH(QString, registry);
        useRegistry(registry);
        // With %ROOT% itself as the install folder, this is where a TIM program would be found. It
        // is runnable, so an unwanted start would leave a line in the record.
        writeRecorder(path(QStringLiteral("Bin/Timwp.exe")), path(QStringLiteral("record.txt")));
        const auto form = buildForm();
        MessageBoxCapture boxes;
        child<QPushButton>(form.get(), "wechatButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), kNumber);
        QVERIFY(!child(form.get(), "wechatQrPopup")->isHidden());
        QVERIFY(child(form.get(), "qqQrPopup")->isHidden());
        QVERIFY(boxes.boxes().isEmpty());
        QTest::qWait(100);
        QVERIFY(readRecord(path(QStringLiteral("record.txt"))).isEmpty());  // nothing started
    }

    void copyFromAnotherThreadRunsOnTheUiThread()
    {
        // The clipboard belongs to the UI thread; a caller elsewhere waits until the copy has run there.
        QThread* ranOn = nullptr;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            Form1::InvokeOnFirstOpenWindow([&] {
                ranOn = QThread::currentThread();
                Form1::CopySupportNumber();
            });
        }));
        worker->start();
        // This keeps the event loop of the UI thread running while it waits. A blocking wait()
        // would stop the very thread that has to run the copy, and neither side would go on.
        QTRY_VERIFY(worker->isFinished());
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
        QCOMPARE(QGuiApplication::clipboard()->text(), kNumber);
    }
};

// Supplies main() with the application object that widgets and clipboard need. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(QqChatTest)
#include "tst_qq_chat.moc"
