#include "platform/bulk_memory.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vellum {

BulkPieces::~BulkPieces() = default;

void BulkPieces::BlockFree::operator()(std::byte* block) const {
    ::operator delete[](block, std::align_val_t{kBulkBlockSize});
}

std::byte* BulkPieces::Take() {
    if (ordinary_left_ > 0) {
        --ordinary_left_;
        ordinary_.push_back(std::make_unique_for_overwrite<std::byte[]>(piece_size_));
        return ordinary_.back().get();
    }
    if (kBulkBlockSize - block_used_ < piece_size_) {
        auto* block = static_cast<std::byte*>(
            ::operator new[](kBulkBlockSize, std::align_val_t{kBulkBlockSize}));
        blocks_.emplace_back(block);
#ifdef __linux__
        // Only advice: where transparent huge pages are off the block is used as it is.
        madvise(block, kBulkBlockSize, MADV_HUGEPAGE);
#endif
        block_used_ = 0;
    }
    std::byte* piece = blocks_.back().get() + block_used_;
    block_used_ += piece_size_;
    return piece;
}

std::size_t BulkPieces::bytes() const {
    return ordinary_.size() * piece_size_ + blocks_.size() * kBulkBlockSize +
           ordinary_.capacity() * sizeof(ordinary_[0]) + blocks_.capacity() * sizeof(blocks_[0]);
}

}  // namespace vellum
