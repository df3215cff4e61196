/*
 * Blocks the stop signals before starting the waiter thread, which inherits that mask and takes
 * the signals with sigwait.
 */
#include "StopSignals.h"

#include "Process.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace {

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop))
{
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread([this] { Wait(); });
}

StopSignals::~StopSignals()
{
    // Set before the wake-up signal, so the waiter returns instead of treating that signal as a
    // stop.
    closing_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);  // wakes the waiter, which sees it is closing
    waiter_.join();
}

void StopSignals::Wait()
{
    const sigset_t set = StopSignalSet();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || closing_) return;
        // Only the first signal acts, and later ones go back to waiting.
        if (stopping_.exchange(true)) continue;  // already stopping
        EndStartedProcesses();
        if (on_stop_) on_stop_();
    }
}
