#include "job_thread.h"

namespace vellum {

JobThread::JobThread(WindowThread& window) : window_(window) {}

JobThread::~JobThread() {
    // A job is released only after its end-of-thread handler ran, so the body has returned and
    // the join is immediate.
    if (thread_.joinable()) thread_.join();
}

void JobThread::Start() {
    thread_ = std::thread([this] { Run(); });
}

void JobThread::Detach() {
    if (thread_.joinable()) thread_.detach();
}

void JobThread::Run() {
    Execute();
    finished_.store(true, std::memory_order_release);
    if (OnTerminate) window_.Post(OnTerminate);
}

}  // namespace vellum
