/*
 * Sends each address to one process-wide replaceable handler, or to QDesktopServices while none is
 * set.
 */
#include "ShellOpen.h"

#include <QDesktopServices>

namespace {
ShellOpen::Handler& handlerSlot()
{
    static ShellOpen::Handler handler;
    return handler;
}
} // namespace

bool ShellOpen::open(const QUrl& address)
{
    if (const Handler& handler = handlerSlot())
        return handler(address);
    return QDesktopServices::openUrl(address);
}

ShellOpen::Handler ShellOpen::setHandler(Handler handler)
{
    // Moved out first, because the next line overwrites the slot.
    Handler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}
