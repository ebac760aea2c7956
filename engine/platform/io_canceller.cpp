/*
 * Cancels a bound thread's blocking I/O: on Windows a handle to that thread is kept and handed to
 * CancelSynchronousIo; elsewhere every call does nothing.
 */
#include "platform/io_canceller.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vellum {

#ifdef _WIN32

IoCanceller::~IoCanceller() {
    if (thread_ != nullptr) CloseHandle(thread_);
}

bool IoCanceller::Supported() {
    return true;
}

void IoCanceller::BindToCurrentThread() {
    // Must run on the thread to be cancelled, since GetCurrentThreadId names the caller.
    thread_ = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
}

void IoCanceller::Cancel() {
    if (thread_ != nullptr) CancelSynchronousIo(thread_);
}

#else

IoCanceller::~IoCanceller() = default;

bool IoCanceller::Supported() {
    return false;
}

void IoCanceller::BindToCurrentThread() {}

void IoCanceller::Cancel() {}

#endif

}  // namespace vellum
