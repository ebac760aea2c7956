#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "handoff/handoff_queue.h"

namespace vellum::ui {

// The Qt event loop in the role of the job's window thread. A notification runs on the GUI
// thread while the job thread sleeps until it has finished; the end-of-thread handler is queued
// the same way. Lives on the GUI thread, as long as any job that uses it.
//
// Work queued while the GUI thread is in its event loop wakes it with one posted event; the GUI
// thread then serves the queue and, for a short while, waits on it for the next hand-off (first
// watching, then asleep), so that a run of small files costs no trip through the event loop per
// file. It returns to the loop
// after a few milliseconds at the latest, so input and painting go on.
class QtWindowThread final : public QObject, public HandoffQueue {
    Q_OBJECT

public:
    explicit QtWindowThread(QObject* parent = nullptr);

    // Job thread only: runs fn on the GUI thread and returns when it has finished there.
    void RunAndWait(const std::function<void()>& fn) override;

    // GUI thread: runs the work the job has queued, outside the event loop. For a window that
    // must see its job end before it goes.
    void ServeNow();

protected:
    bool event(QEvent* event) override;

private:
    void Wake();

    std::atomic<bool> wake_posted_{false};  // a serve event is queued and not yet begun
};

}  // namespace vellum::ui
