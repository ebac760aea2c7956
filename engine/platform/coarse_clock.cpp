/*
 * Reads a coarse monotonic clock (a millisecond tick count on Windows) scaled to nanoseconds; the
 * added 1 keeps the result from being 0.
 */
#include "platform/coarse_clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace vellum {

std::int64_t CoarseNowNs() {
#ifdef _WIN32
    return static_cast<std::int64_t>(GetTickCount64()) * 1000000 + 1;
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec + 1;
#endif
}

}  // namespace vellum
