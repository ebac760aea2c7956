#pragma once

#include <atomic>

#include "controls/window.h"
#include "handoff/handoff_queue.h"

namespace vellum::win32 {

// The Win32 message loop in the role of the job's window thread. A notification runs on the
// window thread while the job thread sleeps until it has finished; the end-of-thread handler is
// queued the same way. Work queued while the window thread is in its message loop wakes it with
// one posted message to a message-only window; the window thread then serves the queue and, for
// a short while, waits on it for the next hand-off, so that a run of small files costs no trip
// through the message loop per file. It goes back to the loop after a few milliseconds at the
// latest, so input and painting go on. Created on the window thread; lives as long as any job
// that uses it.
class Win32WindowThread final : public HandoffQueue {
public:
    Win32WindowThread();
    ~Win32WindowThread() override;
    Win32WindowThread(const Win32WindowThread&) = delete;
    Win32WindowThread& operator=(const Win32WindowThread&) = delete;

    // Job thread only: runs fn on the window thread and returns when it has finished there.
    void RunAndWait(const std::function<void()>& fn) override;

    // Window thread: runs the work the job has queued, outside the message loop.
    void ServeNow();

    // Window thread: nothing queued is run any more (for a job left running when its window
    // has gone); a job then waits at its next hand-off until the process ends.
    void Disconnect() { SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0); }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void Wake();
    void ServeBatch();

    HWND hwnd_ = nullptr;  // message-only, owned
    DWORD thread_id_ = 0;
    std::atomic<bool> wake_posted_{false};  // a serve message is queued and not yet begun
};

}  // namespace vellum::win32
