#include "platform/read_buffers.h"

namespace vellum {

alignas(kBufferAlignment) std::byte BigBuffer[kBigBufferSize];
alignas(kBufferAlignment) std::byte SmallBuffer[kSmallBufferSize];

}  // namespace vellum
