/*
 * A file's begin, reads and end are passed on to a HashPool of one hashing thread. At most one
 * ticket is kept, for a file ended with EndLater, until Collect takes it or the next End drops it.
 */
#include "checksums/hash_pipeline.h"

#include <stdexcept>

namespace vellum {

// The third argument caps the pool at one hashing thread.
HashPipeline::HashPipeline(std::size_t slot_size, int slot_count)
    : pool_(slot_size, slot_count, 1) {}

HashPipeline::~HashPipeline() = default;

void HashPipeline::Begin(const std::vector<DigestAlgorithm>& algorithms) {
    pool_.Begin(algorithms);
}

std::byte* HashPipeline::Acquire(std::uint32_t n) {
    return pool_.Acquire(n);
}

void HashPipeline::Submit(std::uint32_t n) {
    pool_.Submit(n);
}

std::vector<std::string> HashPipeline::End() {
    if (later_) {
        // The file before this one was ended later and not collected: its digests are dropped.
        pool_.Drop(*later_);
        later_.reset();
    }
    return pool_.End();
}

void HashPipeline::EndLater() {
    if (later_) throw std::logic_error("hash pipeline: the file before is not collected");
    later_ = pool_.EndLater();
}

std::vector<std::string> HashPipeline::Collect() {
    if (!later_) throw std::logic_error("hash pipeline: no file ended to collect");
    // later_ is cleared before pool_.Collect, so a rethrown failure leaves no file marked as
    // waiting.
    const HashPool::Ticket ticket = *later_;
    later_.reset();
    return pool_.Collect(ticket);
}

}  // namespace vellum
