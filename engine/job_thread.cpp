#include "job_thread.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vellum {

JobThread::JobThread(WindowThread& window) : window_(window) {}

JobThread::~JobThread() {
    // A job is released only after its end-of-thread handler ran, so the body has returned and
    // the join is immediate; an abandoned one's thread is detached by then.
    if (thread_.joinable()) thread_.join();
#ifdef _WIN32
    if (thread_handle_ != nullptr) CloseHandle(thread_handle_);
#endif
}

void JobThread::Start() {
    thread_ = std::thread([this] { Run(); });
}

void JobThread::Detach() {
    if (thread_.joinable()) thread_.detach();
}

void JobThread::Run() {
#ifdef _WIN32
    // Before the first request, so the window thread sees it whenever it may cancel one.
    thread_handle_ = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
#endif
    try {
        Execute();
    } catch (const RequestAbandoned&) {
        // The window thread has ended the job; the object is no longer this thread's to use,
        // beyond letting go of it.
        if (let_go_.exchange(true, std::memory_order_acq_rel)) delete this;
        return;
    }
    finished_.store(true, std::memory_order_release);
    if (OnTerminate) window_.Post(OnTerminate);
}

void JobThread::LeaveRequest() {
    for (;;) {
        int state = request_.load(std::memory_order_acquire);
        if (state == kCancelling) {
            // The window thread is cancelling this request: a cancellation that came after the
            // request had returned could hit the next one of this thread's calls.
            std::this_thread::yield();
            continue;
        }
        if (request_.compare_exchange_weak(state, kIdle, std::memory_order_acq_rel)) {
            if (state == kAbandoned) throw RequestAbandoned{};
            if (state == kCancelled) throw RequestCancelled{};
            return;
        }
    }
}

bool JobThread::CancelRequest() {
#ifdef _WIN32
    int expected = kInRequest;
    if (!request_.compare_exchange_strong(expected, kCancelling, std::memory_order_acq_rel)) {
        return false;
    }
    if (thread_handle_ != nullptr) CancelSynchronousIo(thread_handle_);
    request_.store(kCancelled, std::memory_order_release);
    return true;
#else
    return false;
#endif
}

bool JobThread::AbandonRequest() {
    for (int from : {kInRequest, kCancelled}) {
        if (request_.compare_exchange_strong(from, kAbandoned, std::memory_order_acq_rel)) {
            abandoned_ = true;
            return true;
        }
    }
    return false;
}

void JobThread::ReleaseOwnership() {
    if (!abandoned_) {
        delete this;
        return;
    }
    Detach();
    if (let_go_.exchange(true, std::memory_order_acq_rel)) delete this;
}

}  // namespace vellum
