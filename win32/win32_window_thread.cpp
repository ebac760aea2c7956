#include "win32_window_thread.h"

#include <algorithm>
#include <chrono>

namespace vellum::win32 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kServeMessage = WM_APP + 1;

// How long the window thread waits on the queue for the next hand-off after serving one, how
// long each side watches before it sleeps, and how long it serves in one go before it lets other
// messages through: as the Qt front end has them, measured there.
constexpr auto kWindowLinger = std::chrono::microseconds(500);
constexpr auto kJobSpin = std::chrono::microseconds(50);
constexpr auto kWindowSpin = std::chrono::microseconds(60);
constexpr auto kWindowExpected = std::chrono::microseconds(60);
constexpr auto kWindowBudget = std::chrono::milliseconds(10);

}  // namespace

Win32WindowThread::Win32WindowThread()
    : HandoffQueue({kJobSpin, kWindowSpin, kWindowExpected}), thread_id_(GetCurrentThreadId()) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExW(ModuleHandle(), L"VellumWindowThread", &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32WindowThread::Procedure;
        wc.hInstance = ModuleHandle();
        wc.lpszClassName = L"VellumWindowThread";
        RegisterClassExW(&wc);
    }
    hwnd_ = CreateWindowExW(0, L"VellumWindowThread", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            ModuleHandle(), nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWake([this] { Wake(); });
}

Win32WindowThread::~Win32WindowThread() {
    if (hwnd_ != nullptr) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Win32WindowThread::RunAndWait(const std::function<void()>& fn) {
    if (GetCurrentThreadId() == thread_id_) {
        // Waiting here for the window thread would never end.
        fn();
        return;
    }
    HandoffQueue::RunAndWait(fn);
}

void Win32WindowThread::Wake() {
    if (!wake_posted_.exchange(true)) PostMessageW(hwnd_, kServeMessage, 0, 0);
}

void Win32WindowThread::ServeBatch() {
    wake_posted_.store(false);
    const auto end = Clock::now() + kWindowBudget;
    while (Serve(std::min(end, Clock::now() + kWindowLinger)) > 0 && Clock::now() < end) {
    }
    // Work queued after the last Serve gave up finds the window thread not serving, so it posts
    // a new message itself.
}

void Win32WindowThread::ServeNow() {
    Serve(Clock::now());
}

LRESULT CALLBACK Win32WindowThread::Procedure(HWND hwnd, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    if (message == kServeMessage) {
        auto* self = reinterpret_cast<Win32WindowThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr) self->ServeBatch();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace vellum::win32
