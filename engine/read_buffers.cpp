/*
 * Defines the two read buffers, each aligned to 4096 bytes.
 */
#include "read_buffers.h"

namespace vellum {

alignas(4096) std::byte BigBuffer[kBigBufferSize];
alignas(4096) std::byte SmallBuffer[kSmallBufferSize];

}  // namespace vellum
