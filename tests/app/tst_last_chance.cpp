// The two last-chance handlers and the text they show. Runs under our own application object, whose
// notify() catches what escapes a UI-thread handler.
#include "ExceptionText.h"
#include "MessageBoxCapture.h"
#include "Program.h"
#include "StackTrace.h"
#include "ZuvaApplication.h"
#include "ZuvaError.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

// Named, externally visible functions, so that the stack traces can name them.
namespace lastchance_test {
// Declared in a named namespace on purpose: the expected first line is
// "lastchance_test::CustomFailure: custom failure", so the qualified name has to come out of the
// demangling.
struct CustomFailure : std::exception {
    const char* what() const noexcept override { return "custom failure"; }
};
// Inlined, this function could lose its frame, and the search for "lastchance_test::throwOurs()"
// in the stack text would fail. The same reason holds for the other two noinline functions here.
[[gnu::noinline]] void throwOurs()
{
    throw ZuvaError(QStringLiteral("磁盘已满"));
}
// Returns the stack as seen from inside this function, so its own name is expected in the topmost
// frame.
[[gnu::noinline]] std::vector<void*> stackOfTheThrowSite()
{
    return StackTrace::capture();
}
// Called from a lambda connected to clicked. The exception leaves through the signal emission and
// reaches the application's notify().
[[gnu::noinline]] void failFromHandler()
{
    throw ZuvaError(QStringLiteral("按钮失败"));
}
} // namespace lastchance_test

// Makes the function type usable in a QVariant, which the "thrower" column needs for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {
// Runs the thrower and hands back what it threw. Catching with an ellipsis lets a plain int
// through as well as exception classes, and the returned pointer keeps the exception object alive
// after the handler has ended. A thrower that returns normally yields null.
std::exception_ptr captured(const std::function<void()>& thrower)
{
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}
} // namespace

class LastChanceTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the tests below find the handlers
    // installed.
    void initTestCase() { Program::InstallLastChanceHandlers(); }

    // "firstLine" is compared exactly, the "contains" parts may stand anywhere in the text, and
    // "hasStack" says whether some line starting with "   at " is expected. The test passes no
    // stack of its own, so frames can come only from a ZuvaError in the chain.
    void exceptionText_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<bool>("hasStack");

        QTest::newRow("ours, with the stack where thrown")
            << std::function<void()>(&lastchance_test::throwOurs) << QStringLiteral("ZuvaError: 磁盘已满")
            << QStringList{QStringLiteral("lastchance_test::throwOurs()")} << true;
        QTest::newRow("standard type")
            << std::function<void()>([] { throw std::runtime_error("plain failure"); })
            << QStringLiteral("std::runtime_error: plain failure") << QStringList{} << false;
        QTest::newRow("demangled library type")
            << std::function<void()>([] { throw std::out_of_range("index 7"); })
            << QStringLiteral("std::out_of_range: index 7") << QStringList{} << false;
        QTest::newRow("demangled own type") << std::function<void()>([] { throw lastchance_test::CustomFailure(); })
                                            << QStringLiteral("lastchance_test::CustomFailure: custom failure")
                                            << QStringList{} << false;
        // An int has no what(), so the type name stands alone, without a colon after it.
        QTest::newRow("not an exception class")
            << std::function<void()>([] { throw 42; }) << QStringLiteral("int") << QStringList{} << false;
        // The inner exception is made without being thrown and brings no frames: its end marker
        // follows its header directly. The frames that make hasStack true belong to the outer
        // ZuvaError.
        QTest::newRow("inner exception carried")
            << std::function<void()>([] {
                   throw ZuvaError(QStringLiteral("outer"), std::make_exception_ptr(std::logic_error("inner")));
               })
            << QStringLiteral("ZuvaError: outer")
            << QStringList{QStringLiteral("\n ---> std::logic_error: inner\n   --- End of inner exception stack trace ---")}
            << true;
        // Headers run from the outside in: top, middle, 磁盘已满. Stacks then close from the inside
        // out: the frames of throwOurs(), an end marker, nothing for "middle" because a
        // std::runtime_error has no stack, the second end marker, and last the frames of "top".
        QTest::newRow("nested with throw_with_nested, two levels")
            << std::function<void()>([] {
                   try {
                       try {
                           lastchance_test::throwOurs();
                       } catch (...) {
                           std::throw_with_nested(std::runtime_error("middle"));
                       }
                   } catch (...) {
                       std::throw_with_nested(ZuvaError(QStringLiteral("top")));
                   }
               })
            << QStringLiteral("ZuvaError: top")
            << QStringList{QStringLiteral("\n ---> std::runtime_error: middle\n ---> ZuvaError: 磁盘已满\n   at "),
                           QStringLiteral("lastchance_test::throwOurs()"),
                           QStringLiteral("   --- End of inner exception stack trace ---\n   --- End of inner "
                                          "exception stack trace ---\n   at ")}
            << true;
    }
    void exceptionText()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(QString, firstLine);
        QFETCH(QStringList, contains);
        QFETCH(bool, hasStack);
        const QString text = ExceptionText::describe(captured(thrower));
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), firstLine);
        for (const QString& part : contains)
            QVERIFY2(text.contains(part), qPrintable(text));
        // Checked in both directions: a standard exception described without a given stack must
        // not show any frame.
        QCOMPARE(text.contains(QStringLiteral("\n   at ")), hasStack);
    }

    void foreignExceptionTakesTheStackGivenForIt()
    {
        // At std::terminate nothing is unwound yet: the current stack is where the exception was thrown.
        const std::vector<void*> here = lastchance_test::stackOfTheThrowSite();
        // The text has to begin with the function that called capture(), so the capturing code
        // must not appear as a frame above it.
        const QString text = ExceptionText::describe(std::make_exception_ptr(std::runtime_error("x")), here);
        QVERIFY2(text.startsWith(QStringLiteral("std::runtime_error: x\n   at lastchance_test::stackOfTheThrowSite()")),
                 qPrintable(text));
        // A ZuvaError keeps its own stack.
        const QString ours = ExceptionText::describe(captured(&lastchance_test::throwOurs), here);
        QVERIFY2(ours.startsWith(QStringLiteral("ZuvaError: 磁盘已满\n   at lastchance_test::throwOurs()")),
                 qPrintable(ours));
    }

    void threadExceptionFromAButtonShowsOneBoxAndTheWindowGoesOn()
    {
        // Has to exist before the first click, because the checks below read the requested boxes
        // from it.
        MessageBoxCapture capture;
        QWidget window;
        auto* failing = new QPushButton(QStringLiteral("fail"));
        auto* working = new QPushButton(QStringLiteral("ok"));
        // The layout belongs to the window and makes the added buttons its children, so the window
        // deletes them when it goes out of scope.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(failing);
        layout->addWidget(working);
        int worked = 0;
        connect(failing, &QPushButton::clicked, [] { lastchance_test::failFromHandler(); });
        connect(working, &QPushButton::clicked, [&] { ++worked; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The simulated click is delivered before mouseClick returns, so the box can be counted at
        // once, without waiting.
        QTest::mouseClick(failing, Qt::LeftButton);
        QCOMPARE(capture.boxes().size(), 1);
        const MessageBoxRouter::Request box = capture.boxes().at(0);
        QCOMPARE(box.caption, QStringLiteral("ThreadException"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // No owner is expected, although the failure came from a button in a visible window.
        QCOMPARE(box.owner, nullptr);
        QVERIFY2(box.text.startsWith(QStringLiteral("ZuvaError: 按钮失败\n   at ")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("lastchance_test::failFromHandler()")), qPrintable(box.text));

        // The window goes on: other handlers run, and the next failure gets a box of its own.
        QTest::mouseClick(working, Qt::LeftButton);
        QCOMPARE(worked, 1);
        QVERIFY(window.isVisible());
        QTest::mouseClick(failing, Qt::LeftButton);
        QCOMPARE(capture.boxes().size(), 2);
    }

    void threadExceptionFromPostedWork()
    {
        MessageBoxCapture capture;
        bool after = false;
        // The first timer throws inside the event loop. The flag set by the second one shows that
        // the loop keeps delivering events after that exception.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("posted work failed"); });
        QTimer::singleShot(0, this, [&] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(capture.boxes().size(), 1);
        QCOMPARE(capture.boxes().at(0).caption, QStringLiteral("ThreadException"));
        // Only the start is compared; whether a stack follows for a standard exception is left
        // open here.
        QVERIFY(capture.boxes().at(0).text.startsWith(QStringLiteral("std::runtime_error: posted work failed")));
    }

    // "mode" is passed to the child as its first argument and picks the place of failure.
    // "thrower" is the function that must be named in the printed stack.
    void unhandledExceptionShowsItsBoxAndEndsTheProcess_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("thrower");
        QTest::newRow("worker thread") << "worker" << QStringLiteral("ZuvaError: 工作线程失败")
                                       << "unhandled_child::failOnAWorkerThread()";
        QTest::newRow("event of a worker thread's object")
            << "qt-worker" << QStringLiteral("ZuvaError: 工作线程事件失败")
            << "unhandled_child::failInAWorkerThreadEvent()";
        QTest::newRow("UI thread before the event loop")
            << "before-loop" << QStringLiteral("ZuvaError: 窗口构造失败") << "unhandled_child::failBeforeTheLoop()";
        QTest::newRow("before the application object")
            << "before-app" << QStringLiteral("ZuvaError: 应用对象之前失败")
            << "unhandled_child::failBeforeTheApplication()";
    }
    // Needs a process of its own, since the handler ends the process it runs in and would take the
    // test run with it.
    void unhandledExceptionShowsItsBoxAndEndsTheProcess()
    {
        QFETCH(QString, mode);
        QFETCH(QString, firstLine);
        QFETCH(QString, thrower);
        QProcess child;
        child.start(QStringLiteral(UNHANDLED_CHILD), {mode});
        QVERIFY(child.waitForStarted());
        // Longer than the 5 seconds after which a surviving child prints AFTER and exits. Such a
        // child is then reported by the AFTER check and not as a timeout.
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(!out.contains(QStringLiteral("AFTER")), qPrintable(out));
        // The child's own fallback leaves with code 0, which would be a NormalExit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);  // ended right after the box
        QCOMPARE(out.count(QStringLiteral("BOX ")), 1);
        // Icon and buttons are compared as integers because the child prints them with the same
        // casts.
        QVERIFY2(out.contains(QStringLiteral("BOX caption=UnhandledException icon=%1 buttons=%2 owner=none\n")
                                  .arg(int(QMessageBox::Critical))
                                  .arg(int(QMessageBox::Ok))),
                 qPrintable(out));
        // Nothing may stand between the marker and the first line, nor between that line and the
        // first frame.
        QVERIFY2(out.contains(QStringLiteral("TEXT-BEGIN\n") + firstLine + QStringLiteral("\n   at ")), qPrintable(out));
        QVERIFY2(out.contains(thrower), qPrintable(out));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, without the notify() that the
// ThreadException tests depend on.
int main(int argc, char** argv)
{
    ZuvaApplication app(argc, argv);
    LastChanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_last_chance.moc"
