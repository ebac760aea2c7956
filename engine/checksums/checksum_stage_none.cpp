// A build without checksums: every job's stage is the one that does nothing.

#include "checksums/checksum_stage.h"

namespace vellum {

std::unique_ptr<ChecksumStage> MakeChecksumStage(ChecksumSettings settings,
                                                 std::uint32_t buffer_size,
                                                 ChecksumStage::Sink sink) {
    (void)settings;
    (void)buffer_size;
    (void)sink;
    return std::make_unique<ChecksumStage>();
}

}  // namespace vellum
