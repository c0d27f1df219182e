/*
 * Turns SIGTERM, SIGINT and SIGHUP into ordinary calls from the Qt event loop by way of a pipe.
 * The handler writes one byte, the notifier wakes the loop, and the connected function reads the
 * pipe empty and passes each number to `stop`, which may then do work that a signal handler must
 * not.
 */
#include "platform/runtime/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

// The write end of the pipe the handler writes the signal's number to: a signal handler may
// do no more than that.
int signalPipe = -1;

void OnSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = write(signalPipe, &number, 1);
    (void)written;
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

struct StopSignals::Pipe {
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
};

StopSignals::StopSignals(std::function<void(int signal)> stop) : pipe_(std::make_unique<Pipe>())
{
    // Non-blocking, so that the read loop below ends at an empty pipe and a full one cannot stall
    // the handler. Without a pipe the signals keep the handling they had.
    if (pipe2(pipe_->ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipe = pipe_->ends[1];
    pipe_->notifier = std::make_unique<QSocketNotifier>(pipe_->ends[0], QSocketNotifier::Read);
    QObject::connect(pipe_->notifier.get(), &QSocketNotifier::activated, [this, stop = std::move(stop)] {
        unsigned char number = 0;
        while (read(pipe_->ends[0], &number, 1) == 1)
            stop(number);
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // The handlers go first, then the notifier, and the descriptors both use are closed last.
    for (int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
    pipe_->notifier.reset();
    signalPipe = -1;
    for (int end : pipe_->ends)
        if (end >= 0)
            close(end);
}
