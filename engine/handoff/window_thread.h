#pragma once

#include <functional>

namespace vellum {

// The front end's thread, as the job sees it. The GUI implements it on the Qt event loop, the CLI
// on its main thread's own loop. All calls are made from the job thread only.
class WindowThread {
public:
    virtual ~WindowThread() = default;

    // Runs fn on the window thread and returns once it has finished there. The caller blocks
    // meanwhile, so fn may read the job's fields freely. Must not be called on the window thread.
    virtual void RunAndWait(const std::function<void()>& fn) = 0;

    // Queues fn to run on the window thread after the caller goes on; used once per job, for the
    // end-of-thread handler. fn must still run if the window thread is idle.
    virtual void Post(std::function<void()> fn) = 0;

    // Runs fn on the window thread without waiting for it, in order with the hand-offs made
    // before and after it: fn owns copies of what it shows, since the caller goes on writing its
    // own fields meanwhile. A window thread whose hand-offs run on the caller's thread may run it
    // at once. The default queues it as Post does.
    virtual void RunLater(std::function<void()> fn) { Post(std::move(fn)); }

    // A hint: the caller will hand off shortly (it is starting the last read of a file). A window
    // thread that sleeps between hand-offs may wake now and watch for it, so that the wake-up
    // overlaps the read instead of being waited for. Cheap when it does nothing.
    virtual void Expect() {}
};

}  // namespace vellum
