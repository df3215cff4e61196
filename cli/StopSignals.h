// Ctrl-C, SIGTERM and SIGHUP for the whole program, taken in one place: the signals are blocked in
// every thread and one thread waits for them, so no handler runs in the middle of a job.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class StopSignals {
public:
    // Blocks the signals in the calling thread, whose mask every thread made later inherits, and
    // starts the waiting thread. Make it before any other thread. On the first signal: Stopping()
    // turns true, every running decoder is ended and no other starts, then on_stop runs (in the
    // waiting thread).
    explicit StopSignals(std::function<void()> on_stop);
    // Ends the waiting thread; the signals stay blocked, so a late one changes nothing.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::atomic<bool>& Stopping() const { return stopping_; }

private:
    void Wait();

    std::function<void()> on_stop_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> closing_{false};
    std::thread waiter_;
};
