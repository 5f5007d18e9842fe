#pragma once
#include <QUrl>

#include <functional>

// Opening an address through the shell: the system's handler for it, the default web browser for a web
// address (ShellExecute on Windows, the desktop's URL handler elsewhere).
class ShellOpen {
public:
    using Handler = std::function<bool(const QUrl&)>;

    // False when the platform could not open it.
    static bool open(const QUrl& address);
    // Installs `handler` in place of the shell (tests capture the addresses); an empty handler restores
    // the shell. Returns the previous one.
    static Handler setHandler(Handler handler);
};
