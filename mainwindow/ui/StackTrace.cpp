#include "StackTrace.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <memory>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define ZUVA_HAVE_EXECINFO 1
#endif
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define ZUVA_HAVE_CXXABI 1
#endif

namespace {
QString demangle(const QByteArray& symbol)
{
#ifdef ZUVA_HAVE_CXXABI
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    // A plain C name such as main does not demangle and is returned unchanged.
    return QString::fromUtf8(symbol);
}

// glibc's form: "/path/module(symbol+0x1c) [0x55d0c1a2b3c4]", symbol possibly empty.
QString readable(const QByteArray& line)
{
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return QString::fromUtf8(line);
    const QString module = QFileInfo(QString::fromUtf8(line.left(open))).fileName();
    const QByteArray inside = line.mid(open + 1, close - open - 1);
    const int plus = inside.lastIndexOf('+');
    const QByteArray symbol = plus >= 0 ? inside.left(plus) : inside;
    const QByteArray offset = plus >= 0 ? inside.mid(plus + 1) : QByteArray();
    QString text = symbol.isEmpty() ? QStringLiteral("??") : demangle(symbol);
    if (!offset.isEmpty())
        text += QStringLiteral(" + ") + QString::fromLatin1(offset);
    return text + QStringLiteral(" in ") + module;
}
} // namespace

#if defined(__GNUC__)
__attribute__((noinline))
#endif
std::vector<void*> StackTrace::capture(int skip)
{
#ifdef ZUVA_HAVE_EXECINFO
    void* frames[128];
    const int n = backtrace(frames, 128);
    // The caller's frame is the one that returns to where it called us. Counting frames instead would
    // depend on the build: a sanitizer's interceptor of backtrace() adds a frame of its own.
    void* const returnAddress = __builtin_extract_return_addr(__builtin_return_address(0));
    int caller = 0;
    while (caller < n && frames[caller] != returnAddress)
        ++caller;
    if (caller == n)
        caller = 1;  // not found (a stripped unwinder): backtrace() leaves only this function in front
    const int first = caller + std::max(0, skip);
    if (n <= first)
        return {};
    return std::vector<void*>(frames + first, frames + n);
#else
    Q_UNUSED(skip);
    return {};
#endif
}

QStringList StackTrace::describe(const std::vector<void*>& frames)
{
    QStringList lines;
#ifdef ZUVA_HAVE_EXECINFO
    if (frames.empty())
        return lines;
    // The array and its strings are one malloc'ed block, so a single free releases both. On
    // failure it is null, and bare addresses are listed instead.
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        backtrace_symbols(frames.data(), static_cast<int>(frames.size())), &std::free);
    for (size_t i = 0; i < frames.size(); ++i)
        lines.append(symbols ? readable(QByteArray(symbols.get()[i]))
                             : QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(frames[i]), 0, 16));
#else
    Q_UNUSED(frames);
#endif
    return lines;
}
