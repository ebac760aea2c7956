#include "checksums/hash_pipeline.h"

#include <new>
#include <stdexcept>

namespace vellum {

namespace {

std::size_t CheckedSlotSize(std::size_t slot_size, int slot_count) {
    if (slot_size == 0 || slot_size % kBufferAlignment != 0 || slot_count < 2) {
        throw std::invalid_argument(
            "hash pipeline: slots of a multiple of 4096 bytes, two or more");
    }
    return slot_size;
}

std::byte* AllocateSlots(std::size_t bytes) {
    return static_cast<std::byte*>(::operator new[](bytes, std::align_val_t{kBufferAlignment}));
}

void FreeSlots(std::byte* memory) {
    ::operator delete[](memory, std::align_val_t{kBufferAlignment});
}

}  // namespace

HashPipeline::HashPipeline(std::size_t slot_size, int slot_count)
    : slot_size_(CheckedSlotSize(slot_size, slot_count)),
      memory_(AllocateSlots(slot_size * static_cast<std::size_t>(slot_count)), FreeSlots),
      slots_(static_cast<std::size_t>(slot_count)) {
    for (int i = 0; i < slot_count; ++i) {
        slots_[static_cast<std::size_t>(i)].data =
            memory_.get() + slot_size * static_cast<std::size_t>(i);
        free_.push_back(i);
    }
    hasher_ = std::thread([this] { HashSlots(); });
}

HashPipeline::~HashPipeline() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    to_hash_.notify_one();
    hasher_.join();
}

void HashPipeline::Begin(const std::vector<DigestAlgorithm>& algorithms) {
    if (open_) {
        // A file given up before its end: what it handed over is hashed and dropped, its slot
        // is emptied, and its digests start again from nothing.
        WaitIdle();
        if (current_ >= 0) slots_[static_cast<std::size_t>(current_)].fill = 0;
    } else if (later_ >= 0) {
        file_ = 1 - later_;  // the other one is still being finished
    }
    open_ = true;
    FileDigests& file = files_[file_];
    {
        std::lock_guard lock(mutex_);
        file.finished = false;
        file.failure = nullptr;
    }
    file.hex.clear();
    bool same = file.digests.size() == algorithms.size();
    for (std::size_t i = 0; same && i < algorithms.size(); ++i) {
        same = file.digests[i].algorithm() == algorithms[i];
    }
    if (same) {
        for (Digest& digest : file.digests) digest.Reset();
    } else {
        file.digests.clear();
        for (const DigestAlgorithm algorithm : algorithms) file.digests.emplace_back(algorithm);
    }
}

std::byte* HashPipeline::Acquire(std::uint32_t n) {
    if (n > slot_size_) throw std::length_error("hash pipeline: a read larger than a slot");
    if (current_ >= 0 && slots_[static_cast<std::size_t>(current_)].fill + n > slot_size_) {
        HandOff();
    }
    if (current_ < 0) {
        std::unique_lock lock(mutex_);
        hashed_.wait(lock, [this] { return !free_.empty(); });
        current_ = free_.back();
        free_.pop_back();
        slots_[static_cast<std::size_t>(current_)].fill = 0;
    }
    requested_ = n;
    Slot& slot = slots_[static_cast<std::size_t>(current_)];
    return slot.data + slot.fill;
}

void HashPipeline::Submit(std::uint32_t n) {
    Slot& slot = slots_[static_cast<std::size_t>(current_)];
    slot.fill += n;
    // A short read ends the file: End hashes that slot. After a full one, the slot goes as soon
    // as another request of the same size would not fit.
    if (n == requested_ && slot.fill + requested_ > slot_size_) HandOff();
}

void HashPipeline::HandOff(bool last) {
    Work work{-1, file_, last};
    if (current_ >= 0 && slots_[static_cast<std::size_t>(current_)].fill > 0) {
        work.slot = current_;
        current_ = -1;
    }
    if (work.slot < 0 && !last) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(work);
    }
    to_hash_.notify_one();
}

void HashPipeline::WaitIdle() {
    std::unique_lock lock(mutex_);
    hashed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::vector<std::string> HashPipeline::End() {
    if (later_ >= 0) {
        // The file before this one was ended later and not collected: its digests are dropped.
        later_ = -1;
    }
    WaitIdle();
    open_ = false;
    FileDigests& file = files_[file_];
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = file.failure;
    }
    if (failure) std::rethrow_exception(failure);
    // The hashing thread is idle and has nothing queued: the digests are this thread's now.
    if (current_ >= 0) {
        Slot& slot = slots_[static_cast<std::size_t>(current_)];
        for (Digest& digest : file.digests) digest.Update(slot.data, slot.fill);
        slot.fill = 0;
    }
    std::vector<std::string> hex;
    hex.reserve(file.digests.size());
    for (Digest& digest : file.digests) hex.push_back(digest.FinalHex());
    return hex;
}

void HashPipeline::EndLater() {
    if (later_ >= 0) throw std::logic_error("hash pipeline: the file before is not collected");
    HandOff(true);
    open_ = false;
    later_ = file_;
}

std::vector<std::string> HashPipeline::Collect() {
    if (later_ < 0) throw std::logic_error("hash pipeline: no file ended to collect");
    FileDigests& file = files_[later_];
    later_ = -1;
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        hashed_.wait(lock, [&] { return file.finished; });
        failure = file.failure;
    }
    if (failure) std::rethrow_exception(failure);
    return file.hex;
}

void HashPipeline::HashSlots() {
    std::unique_lock lock(mutex_);
    for (;;) {
        to_hash_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        const Work work = queue_.front();
        queue_.pop_front();
        busy_ = true;
        FileDigests& file = files_[work.file];
        const bool skip = static_cast<bool>(file.failure);
        lock.unlock();
        std::exception_ptr failure;
        if (!skip) {
            try {
                if (work.slot >= 0) {
                    const Slot& slot = slots_[static_cast<std::size_t>(work.slot)];
                    for (Digest& digest : file.digests) digest.Update(slot.data, slot.fill);
                }
                if (work.last) {
                    file.hex.clear();
                    for (Digest& digest : file.digests) file.hex.push_back(digest.FinalHex());
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        lock.lock();
        if (failure) file.failure = failure;
        if (work.last) file.finished = true;
        busy_ = false;
        if (work.slot >= 0) free_.push_back(work.slot);
        hashed_.notify_all();
    }
}

}  // namespace vellum
