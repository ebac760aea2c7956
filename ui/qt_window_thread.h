#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "window_thread.h"

namespace vellum::ui {

// The Qt event loop in the role of the job's window thread. A notification runs on the GUI
// thread while the job thread waits for it; the end-of-thread handler is queued to the GUI
// thread. Lives on the GUI thread, as long as any job that uses it.
//
// A notification per file is a thread round trip, so neither side goes through the kernel while
// notifications come in quick succession: the job posts an event only when the GUI thread is not
// already serving, the GUI thread keeps serving hand-offs that follow within a short while before
// it returns to the event loop (and returns at the latest after a few milliseconds, so input and
// painting go on), and the job spins briefly before it sleeps on its hand-off.
class QtWindowThread final : public QObject, public WindowThread {
    Q_OBJECT

public:
    explicit QtWindowThread(QObject* parent = nullptr);

    // Job thread only: runs fn on the GUI thread and returns when it has finished there.
    void RunAndWait(const std::function<void()>& fn) override;

    // Any thread: queues fn to run on the GUI thread.
    void Post(std::function<void()> fn) override;

    // GUI thread: runs the hand-off the job is waiting on, if there is one, outside the event
    // loop. For a window that must see its job end before it goes.
    void ServeNow();

protected:
    bool event(QEvent* event) override;

private:
    enum : int { kEmpty = 0, kPending = 1, kDone = 2 };

    // GUI thread: serves hand-offs until none has come for a short while or the time is up.
    void Serve();
    void Wake();

    const std::function<void()>* pending_ = nullptr;  // set by the job before kPending
    std::atomic<int> state_{kEmpty};
    std::atomic<bool> serving_{false};      // the GUI thread is inside Serve
    std::atomic<bool> wake_posted_{false};  // a serve event is queued and not yet begun
};

}  // namespace vellum::ui
