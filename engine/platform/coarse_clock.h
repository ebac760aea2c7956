#pragma once

#include <cstdint>

namespace vellum {

// Monotonic time in nanoseconds, cheap enough to take around every read request (no system call
// on Linux); its resolution is a few milliseconds, plenty for telling slow reads and stalls.
// Never 0, so that 0 can stand for "no time".
std::int64_t CoarseNowNs();

}  // namespace vellum
