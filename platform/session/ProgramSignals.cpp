#include "platform/session/ProgramSignals.h"

#include "platform/base/Log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The write end of the pipe the handler writes the signal's number to: a signal handler may
// do no more than that.
int signalPipe = -1;

void OnSignal(int signal)
{
    // The interrupted code may be about to read errno: the write must not change it.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = write(signalPipe, &number, 1);
    (void)written;
    errno = savedErrno;
}

// The stop signals, then the reload signal.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What CatchEarly set up, for the ProgramSignals made later to take over: the pipe the
// handler writes to, and the handlers in place before it.
struct Early {
    int ends[2] = {-1, -1};
    struct sigaction previous[kSignalCount] = {};
    bool replaced[kSignalCount] = {};
};
Early early;

struct sigaction Handler()
{
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

}  // namespace

void ProgramSignals::CatchEarly()
{
    if (early.ends[0] >= 0)
        return;
    // Held back while the pipe and the handlers are put in place, then let through: one that
    // came meanwhile (or before, blocked by the parent) reaches the handler.
    sigset_t taken;
    sigemptyset(&taken);
    for (const int signal : kSignals)
        sigaddset(&taken, signal);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    if (pipe2(early.ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        signalPipe = early.ends[1];
        const struct sigaction action = Handler();
        for (std::size_t i = 0; i < kSignalCount; ++i)
            early.replaced[i] = sigaction(kSignals[i], &action, &early.previous[i]) == 0;
    }
    sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

struct ProgramSignals::Pipe {
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    // The handlers in place before, put back at the end; only those that were replaced.
    struct sigaction previous[kSignalCount] = {};
    bool replaced[kSignalCount] = {};
};

ProgramSignals::ProgramSignals(std::function<void(int signal)> stop, std::function<void()> reload)
    : pipe_(std::make_unique<Pipe>())
{
    if (early.ends[0] >= 0) {
        // Taken over from CatchEarly, with what waits in it; the handlers before it are the
        // ones to put back at the end.
        std::swap(pipe_->ends, early.ends);
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            pipe_->previous[i] = early.previous[i];
            pipe_->replaced[i] = early.replaced[i];
            early.replaced[i] = false;
        }
    } else if (pipe2(pipe_->ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogError(LogTopic::Program, std::string("cannot take stop signals (pipe2: ") + std::strerror(errno) +
                                        "); SIGTERM and SIGINT end the booth at once");
        return;
    }
    signalPipe = pipe_->ends[1];
    pipe_->notifier = std::make_unique<QSocketNotifier>(pipe_->ends[0], QSocketNotifier::Read);
    QObject::connect(pipe_->notifier.get(), &QSocketNotifier::activated, [this, stop = std::move(stop), reload] {
        unsigned char number = 0;
        while (read(pipe_->ends[0], &number, 1) == 1) {
            if (number == SIGUSR1) {
                if (reload)
                    reload();
            } else
                stop(number);
        }
    });
    const struct sigaction action = Handler();
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == SIGUSR1 && !reload) {
            // Put back as it was before CatchEarly took it.
            if (pipe_->replaced[i])
                sigaction(kSignals[i], &pipe_->previous[i], nullptr);
            pipe_->replaced[i] = false;
            continue;
        }
        struct sigaction before {};
        if (sigaction(kSignals[i], &action, &before) == 0) {
            if (!pipe_->replaced[i])
                pipe_->previous[i] = before;
            pipe_->replaced[i] = true;
        } else
            LogError(LogTopic::Program, "cannot take the signal " + std::to_string(kSignals[i]) + " (sigaction: " +
                                            std::strerror(errno) + ")");
    }
}

ProgramSignals::~ProgramSignals()
{
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (pipe_->replaced[i])
            sigaction(kSignals[i], &pipe_->previous[i], nullptr);
    pipe_->notifier.reset();
    signalPipe = -1;
    for (int end : pipe_->ends)
        if (end >= 0)
            close(end);
}
