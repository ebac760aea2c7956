#include "qt_window_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>

namespace vellum::ui {

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How long the GUI thread sleeps on the queue for the next hand-off after serving one: longer
// than a small file takes to read from the cache, so a run of such files costs no trip through
// the event loop each.
constexpr auto kGuiLinger = std::chrono::microseconds(500);
// How long each side watches for the other before it sleeps. On a virtual machine a sleep and
// its wake-up cost tens of microseconds of CPU on each side, more than the notification itself.
// The job thread's wait for a notification to run is mostly shorter than kJobSpin. The GUI thread
// watches for kGuiExpected when the job has said that a hand-off is near (before the last read
// of a file), waking it if it slept, so that its wake-up overlaps the read; and, when the job
// says nothing (a run of files that cannot be opened), for kGuiSpin while the gaps between
// hand-offs have been that short (see HandoffQueue::Serve).
constexpr auto kJobSpin = std::chrono::microseconds(50);
constexpr auto kGuiSpin = std::chrono::microseconds(60);
constexpr auto kGuiExpected = std::chrono::microseconds(60);
// How long the GUI thread serves hand-offs in one go before it lets other events through.
constexpr auto kGuiBudget = std::chrono::milliseconds(10);

}  // namespace

QtWindowThread::QtWindowThread(QObject* parent)
    : QObject(parent), HandoffQueue({kJobSpin, kGuiSpin, kGuiExpected}) {
    SetWake([this] { Wake(); });
}

void QtWindowThread::RunAndWait(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        // Waiting here for the GUI thread would never end.
        fn();
        return;
    }
    HandoffQueue::RunAndWait(fn);
}

void QtWindowThread::Wake() {
    if (!wake_posted_.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kServeEvent));
}

bool QtWindowThread::event(QEvent* event) {
    if (event->type() != kServeEvent) return QObject::event(event);
    wake_posted_.store(false);
    const auto end = Clock::now() + kGuiBudget;
    while (Serve(std::min(end, Clock::now() + kGuiLinger)) > 0 && Clock::now() < end) {
    }
    // Work queued after the last Serve gave up finds the GUI thread not sleeping, so it posts a
    // new event itself.
    return true;
}

void QtWindowThread::ServeNow() {
    Serve(Clock::now());
}

}  // namespace vellum::ui
