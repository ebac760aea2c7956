#pragma once

#include <string>

namespace vellum::frontend {

// The job control's states, as READ!/ABORT! shows them: idle (caption "READ!", Tag 0), running
// (caption "ABORT!", Tag 1) and stopping (ABORT! pressed or the window closing: the button
// disabled, caption still "ABORT!", until the job's end-of-thread handler has run).
enum class JobState { Idle, Running, Stopping };

class JobStateMachine {
public:
    JobState state() const { return state_; }

    // A job was started: only from idle. Returns false, changing nothing, otherwise.
    bool Start();
    // A stop was asked for: only while running. Returns false, changing nothing, otherwise.
    bool RequestStop();
    // The job's end-of-thread handler ran: back to idle from running or stopping.
    void Finish() { state_ = JobState::Idle; }

    // What the button shows and whether it can be pressed.
    std::string ButtonCaption() const { return state_ == JobState::Idle ? "READ!" : "ABORT!"; }
    bool ButtonEnabled() const { return state_ != JobState::Stopping; }
    // Button1's Tag: 1 while a job runs (stopping included).
    int Tag() const { return state_ == JobState::Idle ? 0 : 1; }
    // The shell tree and list are usable only while no job runs.
    bool BrowsingEnabled() const { return state_ == JobState::Idle; }

private:
    JobState state_ = JobState::Idle;
};

}  // namespace vellum::frontend
