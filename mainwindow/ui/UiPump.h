#pragma once
#include <functional>

// Pumping the UI message queue: every event waiting for the UI thread (input, paint, posted work) is handled
// and then control returns to the caller.
class UiPump {
public:
    static void pump();
    // Called at each pump before the queue is handled (tests count and place the pumps); returns the previous.
    static std::function<void()> setObserver(std::function<void()> observer);
};
