#include <windows.h>

#include "platform/thread_priority.h"

namespace vellum {

void LowerCurrentThreadPriority() {
    // Background mode lowers the thread's I/O and memory priority with its CPU priority.
    SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}

}  // namespace vellum
