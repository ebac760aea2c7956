/*
 * Hands out memory aligned to whole blocks of kBulkBlockSize, advising the kernel on Linux to back
 * it with huge pages, and cuts fixed-size pieces from such blocks once a few ordinary allocations
 * are used up. BulkFree must pass the same alignment that AllocateBulk gave operator new[].
 */
#include "platform/bulk_memory.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vellum {

BulkPieces::~BulkPieces() = default;

void BulkFree::operator()(std::byte* memory) const {
    ::operator delete[](memory, std::align_val_t{kBulkBlockSize});
}

BulkMemory AllocateBulk(std::size_t bytes) {
    // Rounds up to whole blocks: 1 byte becomes 2 MiB, and 2 MiB plus 1 becomes 4 MiB.
    bytes = (bytes + kBulkBlockSize - 1) / kBulkBlockSize * kBulkBlockSize;
    auto* memory =
        static_cast<std::byte*>(::operator new[](bytes, std::align_val_t{kBulkBlockSize}));
#ifdef __linux__
    // Only advice: where transparent huge pages are off the memory is used as it is.
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return BulkMemory(memory);
}

void PrefaultForWriting(std::byte* memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

std::byte* BulkPieces::Take() {
    if (ordinary_left_ > 0) {
        --ordinary_left_;
        ordinary_.push_back(std::make_unique_for_overwrite<std::byte[]>(piece_size_));
        return ordinary_.back().get();
    }
    // block_used_ starts at kBulkBlockSize, so the first call past the ordinary pieces opens a
    // block; with piece_size_ a divisor, each block is used to its end.
    if (kBulkBlockSize - block_used_ < piece_size_) {
        blocks_.push_back(AllocateBulk(kBulkBlockSize));
        block_used_ = 0;
    }
    std::byte* piece = blocks_.back().get() + block_used_;
    block_used_ += piece_size_;
    return piece;
}

std::size_t BulkPieces::bytes() const {
    // Includes the two vectors' own slot storage, counted by capacity.
    return ordinary_.size() * piece_size_ + blocks_.size() * kBulkBlockSize +
           ordinary_.capacity() * sizeof(ordinary_[0]) + blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace vellum
