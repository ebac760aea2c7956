#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "window_thread.h"

namespace vellum {

// A worker thread in the manner of a desktop class library's thread class: created suspended,
// started once, asked to stop through a flag its body polls, and able to hand a function to the
// window thread synchronously. After the body returns, the end-of-thread handler runs on the window
// thread. One object serves one run and is never restarted.
//
// Threads: Start, Terminate and the destructor are called on the window thread; Execute, Terminated
// and Synchronize run on the job thread.
class JobThread {
public:
    explicit JobThread(WindowThread& window);
    virtual ~JobThread();

    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Starts the suspended thread. Call once.
    void Start();

    // Asks the body to stop at its next poll. Never waits.
    void Terminate() { stop_requested_.store(true, std::memory_order_relaxed); }

    // True once a stop was requested.
    bool Terminated() const { return stop_requested_.load(std::memory_order_relaxed); }

    // True once the body has returned (the end-of-thread handler may still be pending).
    bool Finished() const { return finished_.load(std::memory_order_acquire); }

    // Lets the thread run on by itself: the destructor then neither waits for it nor ends the
    // process. For a program that is quitting while the body is stuck in the OS; the object and
    // everything the body uses must then live until the process ends.
    void Detach();

    // Run on the window thread after the body has returned. Set before Start.
    std::function<void()> OnTerminate;

protected:
    // The thread body.
    virtual void Execute() = 0;

    // Runs fn on the window thread while this thread waits. Job thread only.
    void Synchronize(const std::function<void()>& fn) { window_.RunAndWait(fn); }

    // Tells the window thread that a Synchronize follows shortly. Job thread only.
    void ExpectSynchronize() { window_.Expect(); }

private:
    void Run();

    WindowThread& window_;
    std::thread thread_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace vellum
