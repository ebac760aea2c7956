#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "handoff/window_thread.h"
#include "platform/io_canceller.h"

namespace vellum {

// A worker thread in the manner of a desktop class library's thread class: created suspended,
// started once, asked to stop through a flag its body polls, and able to hand a function to the
// window thread synchronously. After the body returns, the end-of-thread handler runs on the window
// thread. One object serves one run and is never restarted.
//
// A request to the OS that may never return (a read from a drive that retries for minutes, a
// dead network share) is bracketed by EnterRequest and LeaveRequest. Once a stop was requested,
// the window thread may give up on such a request (AbandonRequest): the job is then the window
// thread's, which ends it itself, and the job thread, when its request returns at last, unwinds
// at once without touching the job's state, the view or the window thread again. The object
// then belongs to whichever of the two lets go of it last (Release).
//
// Threads: Start, Terminate, AbandonRequest, CancelRequest, Release and the destructor are called
// on the window thread; Execute, Terminated, Synchronize, EnterRequest and LeaveRequest run on
// the job thread.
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

    // True once the window thread gave up on the job's request (AbandonRequest succeeded): the
    // body never returns normally. Window thread only.
    bool Abandoned() const { return abandoned_; }

    // Lets the thread run on by itself: the destructor then neither waits for it nor ends the
    // process. For a program that is quitting while the body is stuck in the OS; the object and
    // everything the body uses must then live until the process ends.
    void Detach();

    // Ends a front end's ownership of job once its end-of-thread handler has run (or before it
    // was started): deletes it; one that was abandoned in a request is left to its thread, which
    // deletes it when the request returns (or never, if the process ends first). job is null
    // afterwards.
    template <typename Job>
    static void Release(std::unique_ptr<Job>& job) {
        if (job) job.release()->ReleaseOwnership();
    }

    // Run on the window thread after the body has returned. Set before Start.
    std::function<void()> OnTerminate;

protected:
    // The thread body.
    virtual void Execute() = 0;

    // Runs fn on the window thread while this thread waits. Job thread only; once the job was
    // abandoned, the window thread ends it through the same code, and fn then runs inline.
    void Synchronize(const std::function<void()>& fn) {
        if (abandoned_) {
            fn();
        } else {
            window_.RunAndWait(fn);
        }
    }

    // Runs fn on the window thread without waiting for it (WindowThread::RunLater); fn must not
    // touch the job. Job thread only; once the job was abandoned, fn runs inline.
    void Notify(std::function<void()> fn) {
        if (abandoned_) {
            fn();
        } else {
            window_.RunLater(std::move(fn));
        }
    }

    // Tells the window thread that a Synchronize follows shortly. Job thread only.
    void ExpectSynchronize() { window_.Expect(); }

    // Posts the end-of-thread handler, for a job ended on the window thread after AbandonRequest.
    void PostTerminate() {
        if (OnTerminate) window_.Post(OnTerminate);
    }

    // Job thread: a request that may not return begins; everything this thread wrote before it
    // is then the window thread's to read should it abandon the request.
    void EnterRequest() { request_.store(kInRequest, std::memory_order_release); }

    // Thrown by LeaveRequest when the request was cancelled by CancelRequest: the body is to end
    // the job as stopped during that request. Not a std::exception, so that handlers of the
    // file layer's failures let it pass.
    struct RequestCancelled {};

    // Job thread: the request has returned. Throws (a type the body does not catch) when the
    // window thread has abandoned it, and RequestCancelled when it was cancelled.
    void LeaveRequest();

    // Window thread, after a stop was requested: makes the request under way return by itself
    // where the OS can cancel a blocking read (CancelSynchronousIo on Windows). Returns whether
    // one was under way and a cancellation was sent; AbandonRequest may follow if it still has
    // not returned. Returns false where the OS cannot cancel.
    bool CancelRequest();

    // Window thread, after a stop was requested: gives up on the request under way. Returns true
    // when there was one: the job's fields are then this thread's, which must end the job (the
    // notifications run inline) and post the end-of-thread handler (PostTerminate).
    bool AbandonRequest();

private:
    // The request word. Idle and InRequest are the job thread's to set; Cancelling, Cancelled and
    // Abandoned the window thread's, each from InRequest (Abandoned also from Cancelled).
    enum : int { kIdle, kInRequest, kCancelling, kCancelled, kAbandoned };
    struct RequestAbandoned {};

    void Run();
    void ReleaseOwnership();

    WindowThread& window_;
    std::thread thread_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> request_{kIdle};
    // Set by the window thread once AbandonRequest succeeded; read by the job thread only
    // before its request began, which the request word orders.
    bool abandoned_ = false;
    // Who let go of an abandoned job first: the second deletes it.
    std::atomic<bool> let_go_{false};
    IoCanceller canceller_;  // bound to the job thread as it starts
};

}  // namespace vellum
