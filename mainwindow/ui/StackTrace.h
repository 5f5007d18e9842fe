#pragma once
#include <QStringList>

#include <vector>

// The calling thread's stack as return addresses, and their readable form. Names of functions in the
// executable itself need it to export its symbols (CMake ENABLE_EXPORTS); otherwise they show as offsets.
class StackTrace {
public:
    // Innermost frame first, without this function and the `skip` frames above it.
    static std::vector<void*> capture(int skip = 0);
    // One line per frame: "function + 0xoffset in module", the function demangled.
    static QStringList describe(const std::vector<void*>& frames);
};
