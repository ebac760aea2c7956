#include "qt_window_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLUM_CPU_RELAX() _mm_pause()
#else
#define VELLUM_CPU_RELAX() ((void)0)
#endif

namespace vellum::ui {

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the job spins for its hand-off to be served before it sleeps: about what waking the
// GUI thread through its event loop costs.
constexpr auto kJobSpin = std::chrono::microseconds(200);
// How long the GUI thread waits, spinning, for the next hand-off after serving one: longer than
// a small file takes to read from the cache, so a run of such files costs no wake-ups at all.
constexpr auto kGuiLinger = std::chrono::microseconds(1000);
// How long the GUI thread serves hand-offs in one go before it lets other events through.
constexpr auto kGuiBudget = std::chrono::milliseconds(10);

// One step of waiting for the other thread: a few pauses first, then giving the processor away,
// since on a busy machine the thread waited for may be the one that needs it.
void Relax(unsigned step) {
    if (step < 64) {
        VELLUM_CPU_RELAX();
    } else {
        std::this_thread::yield();
    }
}

}  // namespace

QtWindowThread::QtWindowThread(QObject* parent) : QObject(parent) {}

void QtWindowThread::RunAndWait(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        // Waiting here for the GUI thread would never end.
        fn();
        return;
    }
    pending_ = &fn;
    state_.store(kPending);
    if (!serving_.load()) Wake();
    const auto spin_until = Clock::now() + kJobSpin;
    for (unsigned i = 0; state_.load(std::memory_order_acquire) == kPending; ++i) {
        Relax(i);
        if ((i & 15) == 15 && Clock::now() >= spin_until) {
            while (state_.load(std::memory_order_acquire) == kPending) {
                state_.wait(kPending, std::memory_order_acquire);
            }
            break;
        }
    }
    pending_ = nullptr;
    state_.store(kEmpty, std::memory_order_relaxed);
}

void QtWindowThread::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void QtWindowThread::Wake() {
    if (!wake_posted_.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kServeEvent));
}

bool QtWindowThread::event(QEvent* event) {
    if (event->type() != kServeEvent) return QObject::event(event);
    wake_posted_.store(false);
    Serve();
    return true;
}

void QtWindowThread::ServeNow() {
    if (state_.load(std::memory_order_acquire) != kPending) return;
    (*pending_)();
    state_.store(kDone, std::memory_order_release);
    state_.notify_one();
}

void QtWindowThread::Serve() {
    serving_.store(true);
    const auto start = Clock::now();
    auto last = start;
    for (unsigned i = 0;; ++i) {
        if (state_.load(std::memory_order_acquire) == kPending) {
            ServeNow();
            last = Clock::now();
            if (last - start >= kGuiBudget) break;
            continue;
        }
        Relax(i);
        if ((i & 15) == 15 && Clock::now() - last >= kGuiLinger) break;
    }
    serving_.store(false);
    // A hand-off that came while serving_ was still set found no one to wake it.
    if (state_.load() == kPending) Wake();
}

}  // namespace vellum::ui
