/*
 * Calls the installed observer, if there is one, and then lets Qt process the calling thread's
 * pending events.
 */
#include "UiPump.h"

#include <QCoreApplication>

namespace {
std::function<void()>& observerSlot()
{
    static std::function<void()> observer;
    return observer;
}
} // namespace

void UiPump::pump()
{
    if (const auto& observer = observerSlot())
        observer();
    // Without a time limit or WaitForMoreEvents this does not wait for new events when the queue
    // is empty.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::function<void()> UiPump::setObserver(std::function<void()> observer)
{
    std::function<void()> previous = std::move(observerSlot());
    observerSlot() = std::move(observer);
    return previous;
}
