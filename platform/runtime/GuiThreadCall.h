#pragma once
#include <atomic>
#include <chrono>
#include <functional>

// Runs `call` on the GUI thread, from its message loop (a running show's nested loop included:
// at its pauses, frames and boxes), and waits for it. False when it had not started within
// `timeout`, or `giveUp` became true while waiting; it then never runs. A call that has
// started is always waited for, so it may refer to the caller's locals. An exception the call
// throws is thrown again here, in the waiting thread, once the call has ended.
bool CallOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds timeout,
                     const std::atomic<bool>* giveUp = nullptr);

// Hands `call` to the GUI thread from any thread without waiting: it runs from the message loop
// (a show's nested loop included) as an event's handler does. Dropped when no application runs.
void PostToGuiThread(std::function<void()> call);
