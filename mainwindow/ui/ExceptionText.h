#pragma once
#include <QString>

#include <exception>
#include <typeinfo>
#include <vector>

// The full text form of an exception, as the last-chance handlers show it:
//     Type: message
//      ---> InnerType: inner message
//        at <frames where the inner exception was thrown>
//        --- End of inner exception stack trace ---
//        at <frames where this exception was thrown>
// Types are demangled. Inner exceptions are those a ZuvaError carries and those nested with
// std::throw_with_nested. The stack is the one a ZuvaError recorded; for other types `fallbackStack`, when
// given (the stack at a failure where nothing was unwound yet).
class ExceptionText {
public:
    static QString describe(std::exception_ptr exception, const std::vector<void*>& fallbackStack = {});
    static QString typeName(const std::type_info& type);
    // The message of a failure as the user sees it. Every exception type of ours keeps it in what() as UTF-8.
    static QString messageOf(const std::exception& exception);
};
