#pragma once

#include <cstddef>
#include <cstdint>

namespace vellum {

inline constexpr std::uint32_t kBigBufferSize = 2097152;
inline constexpr std::uint32_t kSmallBufferSize = 4096;

// The read buffers' alignment: what unbuffered (direct) reads ask of a buffer's address on devices
// with sectors of up to 4096 bytes. Both sizes are multiples of it.
inline constexpr std::size_t kBufferAlignment = 4096;

// The two read buffers of the process, aligned to kBufferAlignment for direct I/O. Only the job
// thread touches them, and only one job runs at a time. Their contents are never looked at.
extern std::byte BigBuffer[kBigBufferSize];
extern std::byte SmallBuffer[kSmallBufferSize];

// The size of a memory page: the unit of reads through the cache when a file refuses
// unbuffered ones.
std::uint32_t PageSize();

}  // namespace vellum
