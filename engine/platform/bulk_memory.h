#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vellum {

// Memory for large structures that are filled once and then kept, such as the index of a
// manifest of millions of lines. Where the system allows it such memory is backed by huge pages,
// so that filling it costs one page fault per 2 MiB instead of one per 4 KiB: under
// virtualisation a fault may cost 10 microseconds, and a million-line manifest's load spent a
// third of its time in them.
inline constexpr std::size_t kBulkBlockSize = std::size_t{2} << 20;

struct BulkFree {
    void operator()(std::byte* memory) const;
};
using BulkMemory = std::unique_ptr<std::byte[], BulkFree>;

// bytes (rounded up to a multiple of kBulkBlockSize) aligned to kBulkBlockSize, not zeroed, for
// memory that is filled over and over, such as a hashing pool's slots: backed by huge pages where
// the system allows it.
BulkMemory AllocateBulk(std::size_t bytes);

// Makes the pages of [memory, memory + bytes) present and writable without writing to them, so
// that another thread may read into them meanwhile: the faults are taken here, not there. Where
// the system cannot, nothing.
void PrefaultForWriting(std::byte* memory, std::size_t bytes);

// Pieces of piece_size bytes (a divisor of kBulkBlockSize), not zeroed, that never move and are
// all freed with the pool. The first ordinary_pieces come from ordinary allocations, so that a
// structure that stays small holds only what it fills and touches; the rest are cut from blocks
// of huge pages.
class BulkPieces {
public:
    BulkPieces(std::size_t piece_size, std::size_t ordinary_pieces)
        : piece_size_(piece_size), ordinary_left_(ordinary_pieces) {}
    BulkPieces(BulkPieces&&) noexcept = default;
    BulkPieces& operator=(BulkPieces&&) noexcept = default;
    ~BulkPieces();

    std::byte* Take();

    // The bytes allocated, all told, whether handed out yet or not.
    std::size_t bytes() const;

private:
    std::size_t piece_size_;
    std::size_t ordinary_left_;
    std::vector<std::unique_ptr<std::byte[]>> ordinary_;
    std::vector<BulkMemory> blocks_;
    std::size_t block_used_ = kBulkBlockSize;  // of the last block
};

}  // namespace vellum
