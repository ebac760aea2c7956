/*
 * Defines the process's two aligned read buffers and asks the system for the size of a memory
 * page.
 */
#include "platform/read_buffers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vellum {

alignas(kBufferAlignment) std::byte BigBuffer[kBigBufferSize];
alignas(kBufferAlignment) std::byte SmallBuffer[kSmallBufferSize];

std::uint32_t PageSize() {
#ifdef _WIN32
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, so anything not positive falls back to 4096.
    return page > 0 ? static_cast<std::uint32_t>(page) : 4096;
#endif
}

}  // namespace vellum
