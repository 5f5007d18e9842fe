/*
 * Builds a readable report from an exception by rethrowing it and sorting it by type in a chain of
 * handlers. Each level yields a type name, a message, an inner exception and stack frames, and
 * inner exceptions are described by recursion before the outer frames are added.
 */
#include "ExceptionText.h"

#include "StackTrace.h"
#include "ZuvaError.h"

#include <cstdlib>
#include <memory>
#include <string>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define ZUVA_HAVE_CXXABI 1
#endif

namespace {
std::exception_ptr nestedOf(const std::exception& e)
{
    // The cast finds the nested part that std::throw_with_nested adds to the thrown object, and
    // gives null for other exceptions.
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
        return nested->nested_ptr();
    return nullptr;
}

QString describeLevel(const std::exception_ptr& exception, const std::vector<void*>& fallbackStack)
{
    QString type, message;
    std::exception_ptr inner;
    std::vector<void*> frames = fallbackStack;
    try {
        // Rethrowing is how the object behind the pointer is reached. The ZuvaError handler must
        // stay ahead of the std::exception one, which would otherwise catch it and lose its
        // frames.
        std::rethrow_exception(exception);
    } catch (const ZuvaError& e) {
        type = ExceptionText::typeName(typeid(e));
        message = e.message();
        // An inner exception carried by the error itself wins over a nested one.
        inner = e.innerException() ? e.innerException() : nestedOf(e);
        frames = e.stackFrames();
    } catch (const std::exception& e) {
        type = ExceptionText::typeName(typeid(e));
        message = QString::fromUtf8(e.what());
        inner = nestedOf(e);
    } catch (const std::nested_exception& e) {
        type = ExceptionText::typeName(typeid(e));
        inner = e.nested_ptr();
    } catch (const QString& e) {
        type = QStringLiteral("QString");
        message = e;
    } catch (const std::string& e) {
        type = QStringLiteral("std::string");
        message = QString::fromStdString(e);
    } catch (const char* e) {
        type = QStringLiteral("const char*");
        message = QString::fromUtf8(e);
    } catch (...) {
#ifdef ZUVA_HAVE_CXXABI
        // Gives the type of a thrown value that no handler above names, such as an int.
        if (const std::type_info* t = abi::__cxa_current_exception_type())
            type = ExceptionText::typeName(*t);
#endif
        if (type.isEmpty())
            type = QStringLiteral("unknown exception");
    }

    QString text = type;
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    if (inner) {
        // The inner level gets no fallback stack, since that stack belongs to the outermost
        // failure.
        text += QStringLiteral("\n ---> ") + describeLevel(inner, {});
        text += QStringLiteral("\n   --- End of inner exception stack trace ---");
    }
    for (const QString& line : StackTrace::describe(frames))
        text += QStringLiteral("\n   at ") + line;
    return text;
}
} // namespace

QString ExceptionText::describe(std::exception_ptr exception, const std::vector<void*>& fallbackStack)
{
    // Rethrowing a null pointer is undefined, so it is answered here.
    if (!exception)
        return QStringLiteral("(no exception)");
    return describeLevel(exception, fallbackStack);
}

QString ExceptionText::typeName(const std::type_info& type)
{
    QString name;
#ifdef ZUVA_HAVE_CXXABI
    int status = 0;
    // The demangler returns a buffer from malloc, hence the std::free deleter.
    std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                  &std::free);
    name = (status == 0 && d) ? QString::fromUtf8(d.get()) : QString::fromUtf8(type.name());
#else
    name = QString::fromUtf8(type.name());
#endif
    // std::throw_with_nested wraps the thrown type; show the type the code named.
    static const QString wrapper = QStringLiteral("std::_Nested_exception<");
    // For std::_Nested_exception<Foo>, 27 characters with a 23-character prefix, this keeps the 3
    // characters of Foo.
    if (name.startsWith(wrapper) && name.endsWith(QLatin1Char('>')))
        name = name.mid(wrapper.size(), name.size() - wrapper.size() - 1);
    return name;
}

QString ExceptionText::messageOf(const std::exception& exception)
{
    return QString::fromUtf8(exception.what());
}
