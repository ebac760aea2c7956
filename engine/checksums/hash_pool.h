#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checksums/digest.h"
#include "platform/bulk_memory.h"
#include "platform/read_buffers.h"

namespace vellum {

// Digests of the files a job reads, computed on a pool of hashing threads while the job reads
// on: the job reads one file after another into the pool's slots, and different files are hashed
// on different threads, each file by one thread at a time in the order of its bytes.
//
// The job reads straight into the slots, so nothing is copied: per file it calls Begin, then for
// each read Acquire, reads into the space it gives, and Submit; then End (the digests at once,
// finished on the job's own thread) or EndLater (a ticket; the pool finishes the file). Reads
// fill a slot one after another, and files follow each other in a slot (each file's bytes begin
// at a multiple of kBufferAlignment, so the space for a read is aligned whenever the reads before
// it in the file were whole multiples of 4096 bytes, as unbuffered reads need). A slot goes to
// the hashing threads once the next request would not fit, so a slot of many small files costs
// one hand-over for all of them, not one each.
//
// Memory is bounded: slot_count slots of slot_size bytes; Acquire waits while every slot is
// handed over. Threads are started as the work needs them, up to max_threads: one while it keeps
// up (a slow medium), another only when handed-over work waits and every thread is busy. A
// sleeping thread is woken for a hand-over only when no thread is awake to take it, and one
// thread wakes another only for files waiting with bytes worth the wake-up (kWakeBacklog).
//
// One thread, the job's, calls every member; the hashing threads are the pool's own, ended by
// the destructor.
class HashPool {
public:
    struct File;
    // A file ended with EndLater: given to Ready and Collect, or to Drop. Valid until then.
    using Ticket = File*;

    // Handed-over bytes that make a hashing thread wake another: from a cache, a wake-up costs
    // about as long as hashing this many bytes takes.
    static constexpr std::size_t kWakeBacklog = 256 * 1024;

    // slot_size: at least the largest request and a multiple of kBufferAlignment; slot_count: 2
    // or more; max_threads: 1 or more. Throws std::invalid_argument for others.
    HashPool(std::size_t slot_size, int slot_count, int max_threads);
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // The threads the machine's cores allow: as many as it has, at most 8.
    static int DefaultThreads();

    // Starts a file, to be hashed with each of algorithms (one or more; none hashes nothing). A
    // file begun and not ended is given up first (Abandon).
    void Begin(const std::vector<DigestAlgorithm>& algorithms);

    // Space for the next read of up to n bytes. May wait for a hashing thread to free a slot.
    // The space is valid until Submit. Throws std::length_error for n above slot_size.
    std::byte* Acquire(std::uint32_t n);

    // Counts n bytes as read into the space the last Acquire gave; n is at most what it asked for.
    void Submit(std::uint32_t n);

    // Ends the file on this thread: waits for what of it was handed over, hashes the rest here and
    // returns the digests in the order of Begin's algorithms, in lower-case hex. Rethrows the
    // crypto library's failure, if any. For a file that fits in what is not yet handed over, no
    // other thread is involved and the space it used is free again at once.
    std::vector<std::string> End();

    // Ends the file without waiting; the hashing threads finish it.
    Ticket EndLater();

    // Gives up the file begun: its bytes are not hashed further and its digests are never made.
    void Abandon();

    // True once Collect(ticket) would not wait.
    bool Ready(Ticket ticket);

    // Waits for the digests of the file ended with ticket, as End returns them (handing over the
    // slot that holds its last bytes if need be); rethrows the crypto library's failure, if any.
    // The ticket is spent.
    std::vector<std::string> Collect(Ticket ticket);

    // Spends ticket without its digests.
    void Drop(Ticket ticket);

    // The read into the space the last Acquire gave was given up and may still write into it:
    // the file begun is abandoned and no slot is handed out again, so that such a read can never
    // write into memory put to other use. Only Ready, Collect and Drop may follow. The pool
    // itself must outlive that read: a job given up on is deleted only once its stuck request
    // has returned (JobThread::Release), and with it the pool.
    void GiveUp();

    // Bytes of the file begun so far (since Begin).
    std::int64_t FileBytes() const;

    // Hashing threads started so far.
    int Threads() const;

    // One span of a file's bytes in a slot.
    struct Segment {
        File* file = nullptr;
        std::size_t offset = 0;
        std::size_t length = 0;
        bool last = false;  // the file's last bytes
        int slot = -1;
        Segment* next = nullptr;  // the file's next handed-over span; guarded by mutex_
    };

private:
    struct Slot {
        std::byte* data = nullptr;
        std::size_t fill = 0;           // bytes used, the job's while the slot is current
        std::vector<Segment> segments;  // in order; capacity fixed, so the spans do not move
        int pending = 0;                // spans not yet hashed; guarded by mutex_
    };

    File* NewFile();
    void Recycle(File* file);  // back to the job's free list
    Segment* OpenSegment(std::uint32_t n);
    void HandOff();  // the current slot to the hashing threads
    void Finish(File* file);
    void WaitIdle(File* file);
    void Work();  // a hashing thread's body
    void StartThread();

    const std::size_t slot_size_;
    const std::size_t max_segments_;
    const int max_threads_;
    BulkMemory memory_;
    std::vector<Slot> slots_;

    // The job thread's own.
    int current_ = -1;             // the slot being read into, or -1
    std::uint32_t requested_ = 0;  // bytes asked for by the last Acquire
    File* open_ = nullptr;         // the file begun and not ended
    std::vector<std::unique_ptr<File>> all_files_;
    std::vector<File*> spare_;  // files to reuse, with their digests' contexts

    mutable std::mutex mutex_;
    std::condition_variable work_;      // the hashing threads wait here
    std::condition_variable job_;       // the job thread waits here for a slot or a file
    std::deque<File*> ready_;           // files with spans to hash or to finish; guarded
    std::vector<int> free_;             // guarded
    std::vector<File*> given_up_;       // abandoned files the threads are done with; guarded
    std::size_t ready_bytes_ = 0;       // bytes of the spans of the files in ready_; guarded
    int sleeping_ = 0;                  // guarded
    int searching_ = 0;                 // awake threads not at a file; guarded
    bool job_waits_ = false;            // guarded
    bool quit_ = false;                 // guarded
    std::vector<std::thread> threads_;  // changed by the job thread only, under mutex_
    std::thread prefault_;              // faulting the slots in, once; the job thread's
};

}  // namespace vellum
