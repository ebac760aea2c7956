#include "checksums/hash_pool.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <new>
#include <stdexcept>

namespace vellum {

struct HashPool::File {
    std::vector<Digest> digests;   // the hashing thread's while queued, else the job's
    std::vector<std::string> hex;  // set before finished
    // Guarded by mutex_.
    std::exception_ptr failure;
    Segment* head = nullptr;  // handed over, not yet hashed, oldest first
    Segment* tail = nullptr;
    bool queued = false;            // in ready_ or at a hashing thread
    bool at_thread = false;         // taken from ready_ by a hashing thread
    std::size_t pending_bytes = 0;  // of its spans handed over and not hashed
    bool ended = false;             // no more spans come: ended, or given up
    bool finished = false;          // hex or failure is set
    bool abandoned = false;         // its digests are never asked for
    // The job thread's own.
    bool handed = false;  // a span of it was handed over
    int tail_slot = -1;   // the current slot while that holds its latest span, else -1
    std::int64_t bytes = 0;
};

namespace {

std::size_t CheckedSlotSize(std::size_t slot_size, int slot_count, int max_threads) {
    if (slot_size == 0 || slot_size % kBufferAlignment != 0 || slot_count < 2 || max_threads < 1) {
        throw std::invalid_argument(
            "hash pool: slots of a multiple of 4096 bytes, two or more, and a thread");
    }
    return slot_size;
}

std::size_t RoundUp(std::size_t n) {
    return (n + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}

}  // namespace

HashPool::HashPool(std::size_t slot_size, int slot_count, int max_threads)
    : slot_size_(CheckedSlotSize(slot_size, slot_count, max_threads)),
      // Each file's bytes begin at an aligned offset; empty files add spans without bytes.
      max_segments_(slot_size / kBufferAlignment + 1),
      max_threads_(max_threads),
      // Every byte of the slots is written again and again: in huge pages, the first pass over
      // them costs a fault per 2 MiB, not one per page on the job's thread.
      memory_(AllocateBulk(slot_size * static_cast<std::size_t>(slot_count))),
      slots_(static_cast<std::size_t>(slot_count)) {
    for (int i = 0; i < slot_count; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        slot.data = memory_.get() + slot_size * static_cast<std::size_t>(i);
        slot.segments.reserve(max_segments_);
        free_.push_back(i);
    }
    threads_.reserve(static_cast<std::size_t>(max_threads));
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    if (prefault_.joinable()) prefault_.join();
}

void HashPool::GiveUp() {
    Abandon();
}

int HashPool::DefaultThreads() {
    int cores = 0;
#ifdef __linux__
    // The cores this process may run on (taskset, a container's cpuset), not all the machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 8);
}

HashPool::File* HashPool::NewFile() {
    if (spare_.empty()) {
        std::lock_guard lock(mutex_);
        spare_.insert(spare_.end(), given_up_.begin(), given_up_.end());
        given_up_.clear();
    }
    if (!spare_.empty()) {
        File* file = spare_.back();
        spare_.pop_back();
        return file;
    }
    all_files_.push_back(std::make_unique<File>());
    return all_files_.back().get();
}

void HashPool::Recycle(File* file) {
    spare_.push_back(file);
}

void HashPool::Begin(const std::vector<DigestAlgorithm>& algorithms) {
    if (open_ != nullptr) Abandon();
    File* file = NewFile();
    // No hashing thread knows this file now: its fields are this thread's.
    file->hex.clear();
    file->failure = nullptr;
    file->head = file->tail = nullptr;
    file->queued = file->at_thread = file->ended = file->finished = file->abandoned = false;
    file->pending_bytes = 0;
    file->handed = false;
    file->tail_slot = -1;
    file->bytes = 0;
    bool same = file->digests.size() == algorithms.size();
    for (std::size_t i = 0; same && i < algorithms.size(); ++i) {
        same = file->digests[i].algorithm() == algorithms[i];
    }
    if (same) {
        for (Digest& digest : file->digests) digest.Reset();
    } else {
        file->digests.clear();
        for (const DigestAlgorithm algorithm : algorithms) file->digests.emplace_back(algorithm);
    }
    open_ = file;
}

HashPool::Segment* HashPool::OpenSegment(std::uint32_t n) {
    if (current_ >= 0) {
        Slot& slot = slots_[static_cast<std::size_t>(current_)];
        if (open_->tail_slot == current_) {
            Segment& segment = slot.segments.back();
            if (segment.offset + segment.length + n <= slot_size_) return &segment;
        } else {
            const std::size_t at = RoundUp(slot.fill);
            if (at + n <= slot_size_ && slot.segments.size() < max_segments_) {
                slot.fill = at;
                slot.segments.push_back({open_, at, 0, false, current_, nullptr});
                open_->tail_slot = current_;
                return &slot.segments.back();
            }
        }
        HandOff();
    }
    {
        std::unique_lock lock(mutex_);
        if (free_.empty() && !ready_.empty() && searching_ == 0 && sleeping_ == 0 &&
            static_cast<int>(threads_.size()) < max_threads_) {
            // Every slot waits for hashing, every thread is busy and files wait for one: hashing
            // is what is slow, and another thread can take a file of its own.
            StartThread();
        }
        job_waits_ = true;
        job_.wait(lock, [this] { return !free_.empty(); });
        job_waits_ = false;
        current_ = free_.back();
        free_.pop_back();
    }
    Slot& slot = slots_[static_cast<std::size_t>(current_)];
    slot.fill = 0;
    slot.segments.clear();
    slot.segments.push_back({open_, 0, 0, false, current_, nullptr});
    open_->tail_slot = current_;
    return &slot.segments.back();
}

std::byte* HashPool::Acquire(std::uint32_t n) {
    if (n > slot_size_) throw std::length_error("hash pool: a read larger than a slot");
    if (open_ == nullptr) throw std::logic_error("hash pool: no file begun");
    const Segment* segment = OpenSegment(n);
    requested_ = n;
    return slots_[static_cast<std::size_t>(current_)].data + segment->offset + segment->length;
}

void HashPool::Submit(std::uint32_t n) {
    Slot& slot = slots_[static_cast<std::size_t>(current_)];
    Segment& segment = slot.segments.back();
    segment.length += n;
    slot.fill = segment.offset + segment.length;
    open_->bytes += n;
    // After a full request the slot goes as soon as another of the same size would not fit; a
    // short one ends the file, whose successor may still fit.
    if (n == requested_ && slot.fill + requested_ > slot_size_) HandOff();
}

std::int64_t HashPool::FileBytes() const {
    return open_ != nullptr ? open_->bytes : 0;
}

int HashPool::Threads() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

void HashPool::StartThread() {
    // mutex_ is held: the new thread starts awake, looking for work.
    ++searching_;
    if (threads_.empty()) {
        // The first hand-over: the job is past a slot's worth of bytes and will fill the others.
        // Their first filling would cost the job, the thread that sets the pace, a page fault
        // for every page (the zeroing of it); a thread of its own takes those faults first, from
        // the slot the job takes last, without writing a byte the job may be reading into.
        prefault_ = std::thread([this, free = free_] {
            for (const int index : free) {
                PrefaultForWriting(slots_[static_cast<std::size_t>(index)].data, slot_size_);
            }
        });
    }
    threads_.emplace_back([this] { Work(); });
}

void HashPool::HandOff() {
    const int index = current_;
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    current_ = -1;
    for (Segment& segment : slot.segments) {
        segment.next = nullptr;
        segment.file->handed = true;
        if (segment.file->tail_slot == index) segment.file->tail_slot = -1;
    }
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (slot.segments.empty()) {
            free_.push_back(index);
            return;
        }
        slot.pending = static_cast<int>(slot.segments.size());
        int added = 0;
        for (Segment& segment : slot.segments) {
            File* file = segment.file;
            if (file->tail != nullptr) {
                file->tail->next = &segment;
            } else {
                file->head = &segment;
            }
            file->tail = &segment;
            file->pending_bytes += segment.length;
            if (!file->queued) {
                file->queued = true;
                ready_.push_back(file);
                ++added;
            }
            if (!file->at_thread) ready_bytes_ += segment.length;
        }
        // Spans of a file a thread is at go to that thread, which needs no wake-up.
        if (added == 0 || searching_ > 0) {
            // Nothing new to take, or an awake thread takes it.
        } else if (sleeping_ > 0) {
            wake = true;
        } else if (static_cast<int>(threads_.size()) < max_threads_ &&
                   (threads_.empty() || ready_bytes_ >= kWakeBacklog)) {
            StartThread();
        }
    }
    if (wake) work_.notify_one();
}

std::vector<std::string> HashPool::End() {
    if (open_ == nullptr) throw std::logic_error("hash pool: no file begun");
    File* file = open_;
    open_ = nullptr;
    std::exception_ptr failure;
    if (file->handed) {
        // Its first bytes went to a hashing thread: the rest waits until they are hashed.
        WaitIdle(file);
        std::lock_guard lock(mutex_);
        failure = file->failure;
    }
    std::vector<std::string> hex;
    const bool tail_here = file->tail_slot >= 0;
    try {
        if (!failure) {
            if (tail_here) {
                const Slot& slot = slots_[static_cast<std::size_t>(file->tail_slot)];
                const Segment& segment = slot.segments.back();
                for (Digest& digest : file->digests) {
                    digest.Update(slot.data + segment.offset, segment.length);
                }
            }
            hex.reserve(file->digests.size());
            for (Digest& digest : file->digests) hex.push_back(digest.FinalHex());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (tail_here) {
        // Its last span is hashed: the space is the next file's.
        Slot& slot = slots_[static_cast<std::size_t>(file->tail_slot)];
        slot.segments.pop_back();
        slot.fill =
            slot.segments.empty() ? 0 : slot.segments.back().offset + slot.segments.back().length;
        file->tail_slot = -1;
    }
    Recycle(file);
    if (failure) std::rethrow_exception(failure);
    return hex;
}

HashPool::Ticket HashPool::EndLater() {
    if (open_ == nullptr) throw std::logic_error("hash pool: no file begun");
    File* file = open_;
    open_ = nullptr;
    if (file->tail_slot >= 0) {
        // Its last span goes with the slot, which may take the next files too.
        slots_[static_cast<std::size_t>(file->tail_slot)].segments.back().last = true;
        return file;
    }
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        file->ended = true;
        if (!file->queued) {
            // Everything of it was handed over and hashed: only its digests are left to make.
            file->queued = true;
            ready_.push_back(file);
            if (searching_ == 0 && sleeping_ > 0) {
                wake = true;
            } else if (searching_ == 0 && threads_.empty()) {
                StartThread();
            }
        }
    }
    if (wake) work_.notify_one();
    return file;
}

void HashPool::Abandon() {
    if (open_ == nullptr) return;
    File* file = open_;
    open_ = nullptr;
    if (file->tail_slot >= 0) {
        Slot& slot = slots_[static_cast<std::size_t>(file->tail_slot)];
        slot.segments.pop_back();
        slot.fill =
            slot.segments.empty() ? 0 : slot.segments.back().offset + slot.segments.back().length;
        file->tail_slot = -1;
    }
    Drop(file);
}

bool HashPool::Ready(Ticket ticket) {
    if (ticket->tail_slot >= 0) return false;
    std::lock_guard lock(mutex_);
    return ticket->finished;
}

std::vector<std::string> HashPool::Collect(Ticket ticket) {
    if (ticket->tail_slot >= 0) HandOff();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        job_waits_ = true;
        job_.wait(lock, [ticket] { return ticket->finished; });
        job_waits_ = false;
        failure = ticket->failure;
    }
    std::vector<std::string> hex = std::move(ticket->hex);
    Recycle(ticket);
    if (failure) std::rethrow_exception(failure);
    return hex;
}

void HashPool::Drop(Ticket ticket) {
    bool now = false;
    if (ticket->tail_slot >= 0) {
        // Its last span (marked so by EndLater) is still to be handed over: the thread that
        // takes it lets the file go.
        std::lock_guard lock(mutex_);
        ticket->abandoned = true;
    } else {
        std::lock_guard lock(mutex_);
        ticket->abandoned = true;
        ticket->ended = true;
        now = !ticket->queued && ticket->head == nullptr;
    }
    if (now) Recycle(ticket);
}

void HashPool::WaitIdle(File* file) {
    std::unique_lock lock(mutex_);
    job_waits_ = true;
    job_.wait(lock, [file] { return !file->queued && file->head == nullptr; });
    job_waits_ = false;
}

void HashPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (ready_.empty() && !quit_) {
            --searching_;
            ++sleeping_;
            work_.wait(lock);
            --sleeping_;
            ++searching_;
        }
        if (quit_) return;
        File* file = ready_.front();
        ready_.pop_front();
        file->at_thread = true;
        ready_bytes_ -= file->pending_bytes;
        --searching_;
        if (!ready_.empty() && searching_ == 0 && sleeping_ > 0 && ready_bytes_ >= kWakeBacklog) {
            work_.notify_one();
        }
        while (Segment* segment = file->head) {
            file->head = segment->next;
            if (file->head == nullptr) file->tail = nullptr;
            file->pending_bytes -= segment->length;
            const bool skip = file->abandoned || file->failure;
            // Read before the slot can be freed and its spans reused.
            const bool last = segment->last;
            const int index = segment->slot;
            const std::byte* data = slots_[static_cast<std::size_t>(index)].data + segment->offset;
            const std::size_t length = segment->length;
            lock.unlock();
            std::exception_ptr failure;
            if (!skip) {
                try {
                    for (Digest& digest : file->digests) digest.Update(data, length);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) file->failure = failure;
            if (last) file->ended = true;
            if (--slots_[static_cast<std::size_t>(index)].pending == 0) {
                free_.push_back(index);
                if (job_waits_) job_.notify_one();
            }
        }
        if (file->ended && !file->abandoned && !file->finished) {
            if (!file->failure) {
                lock.unlock();
                std::exception_ptr failure;
                try {
                    file->hex.clear();
                    for (Digest& digest : file->digests) file->hex.push_back(digest.FinalHex());
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                if (failure) file->failure = failure;
            }
            file->finished = true;
        }
        file->queued = false;
        file->at_thread = false;
        if (file->abandoned && file->ended) given_up_.push_back(file);
        if (job_waits_) job_.notify_one();
        ++searching_;
    }
}

}  // namespace vellum
