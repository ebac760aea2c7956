#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/file_services.h"
#include "results/file_outcome.h"

namespace vellum::test {

// A file held in memory whose bad ranges fail every request that touches them, sequential or at
// an offset, as a damaged medium does: the same outcome whichever way and however often a range
// is read. Every ReadAt is logged, so a test can see what the damage map tried.
class MemoryFile final : public OpenFile {
public:
    MemoryFile(std::int64_t size, std::vector<ByteRange> bad, std::uint32_t unbuffered_alignment)
        : size_(size), bad_(std::move(bad)), alignment_(unbuffered_alignment) {}

    std::int64_t Size() override { return size_; }

    std::uint32_t Read(void* buffer, std::uint32_t n) override {
        const std::int64_t got = ReadAt(buffer, n, pos_);
        if (got < 0) return 0;
        pos_ += got;
        return static_cast<std::uint32_t>(got);
    }

    std::int64_t ReadAt(void*, std::uint32_t n, std::int64_t offset) override {
        reads.push_back({offset, n});
        const std::int64_t end = std::min<std::int64_t>(offset + n, size_);
        if (end <= offset) return 0;
        for (const ByteRange& r : bad_) {
            if (r.start < end && offset < r.end()) return -1;
        }
        return end - offset;
    }

    std::uint32_t UseUnbuffered() override { return alignment_; }

    std::vector<ByteRange> reads;  // every ReadAt: offset and length asked for

private:
    std::int64_t size_;
    std::vector<ByteRange> bad_;
    std::uint32_t alignment_;
    std::int64_t pos_ = 0;
};

}  // namespace vellum::test
