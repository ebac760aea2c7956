#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_priority.h"

namespace vellum {

namespace {

// From the kernel's ioprio interface, which the C library does not wrap.
constexpr int kIoprioWhoProcess = 1;  // "who" is a thread id (0: the caller)
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

}  // namespace

void LowerCurrentThreadPriority() {
#ifdef SYS_ioprio_set
    syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
#endif
    // On Linux the nice value is the thread's own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

}  // namespace vellum
