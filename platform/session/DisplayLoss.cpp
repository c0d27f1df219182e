#include "platform/session/DisplayLoss.h"

#include "platform/base/Log.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

struct DisplayLoss::Watch {
    std::function<void(const std::string&, bool)> lost;
    std::thread::id ownThread = std::this_thread::get_id();
    std::mutex mutex;
    std::string why;  // the toolkit's last word on its display connection
    bool told = false;

    void Tell(const std::string& reason)
    {
        const std::lock_guard lock(mutex);
        if (told)
            return;
        told = true;
        // The process ends right after: the lines `lost` writes stay the log's last, though
        // another thread may find the broken connection too and warn again.
        const LogLastWords lastWords;
        lost(reason, std::this_thread::get_id() == ownThread);
    }
};

namespace {

// The watch in effect; exit() reads it, and a handler of exit() cannot be taken back.
std::atomic<DisplayLoss::Watch*> current{nullptr};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void AtExit()
{
    DisplayLoss::Watch* watch = current.load();
    if (!watch)
        return;  // the program's own end, after its watch ended
    std::string why;
    {
        const std::lock_guard lock(watch->mutex);
        why = watch->why.empty() ? std::string("the toolkit ended the program") : watch->why;
    }
    watch->Tell(why);
    // Qt's statics would be torn down over a dead connection next; the code stated is the code.
    _exit(DisplayLoss::kExitCode);
}

}  // namespace

DisplayLoss::DisplayLoss(std::function<void(const std::string& why, bool onOwnThread)> lost)
    : watch_(std::make_unique<Watch>())
{
    watch_->lost = std::move(lost);
    static const bool registered = std::atexit(&AtExit) == 0;
    (void)registered;
    current.store(watch_.get());
    ListenToToolkitWarnings([watch = watch_.get()](const std::string& message) {
        if (StartsWith(message, "The Wayland connection")) {
            // _exit follows at once: now or never.
            watch->Tell(message);
        } else if (StartsWith(message, "The X11 connection broke")) {
            const std::lock_guard lock(watch->mutex);
            watch->why = message;
        }
    });
}

DisplayLoss::~DisplayLoss()
{
    ListenToToolkitWarnings({});
    current.store(nullptr);
}
