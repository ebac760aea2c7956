/*
 * Only the transitions with a precondition live here; a refused one leaves the state unchanged.
 */
#include "job_state.h"

namespace vellum::frontend {

bool JobStateMachine::Start() {
    if (state_ != JobState::Idle) return false;
    state_ = JobState::Running;
    return true;
}

bool JobStateMachine::RequestStop() {
    if (state_ != JobState::Running) return false;
    state_ = JobState::Stopping;
    return true;
}

}  // namespace vellum::frontend
