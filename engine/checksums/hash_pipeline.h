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
#include "platform/read_buffers.h"

namespace vellum {

// Digests of the file being read, computed on a thread of their own while the job reads on, so
// that reading and hashing overlap: on fast media a file takes the time of the slower of the two,
// not their sum.
//
// The job reads straight into the pipeline's ring of slots, so nothing is copied: per file it
// calls Begin, then for each read Acquire, reads into the space it gives, and Submit; then End.
// Reads fill a slot one after another (512 requests of 4 KiB make one 2 MiB slot), and a slot is
// handed to the hashing thread once the next request would not fit, so small requests cost no
// hand-off each. End waits for what was handed over and hashes the last, partly filled slot on
// the job thread itself, so a file smaller than a slot never waits for the other thread.
//
// Memory: slot_count slots of slot_size bytes, aligned to kBufferAlignment (so the space for a
// read is aligned whenever the reads before it in the slot were whole multiples of 4096 bytes,
// as unbuffered reads need). The default, three slots of 2 MiB, is one slot being hashed, one
// being read into and one handed over or free.
//
// A file may also be ended with EndLater, which hands its last slot to the hashing thread and
// returns at once: the job reads the next file (Begin, Acquire, Submit) while the hashing thread
// finishes the last one, and takes its digests with Collect before it ends the next file. One
// file at most waits to be collected.
//
// One thread, the job's, calls every member; the hashing thread is the pipeline's own, started by
// the constructor and ended by the destructor.
class HashPipeline {
public:
    // slot_size: at least the largest request and a multiple of kBufferAlignment; slot_count: 2
    // or more. Throws std::invalid_argument for others.
    explicit HashPipeline(std::size_t slot_size = kBigBufferSize, int slot_count = 3);
    ~HashPipeline();
    HashPipeline(const HashPipeline&) = delete;
    HashPipeline& operator=(const HashPipeline&) = delete;

    // Starts a file, to be hashed with each of algorithms (one or more; none hashes nothing).
    // The previous file, if any, has been ended.
    void Begin(const std::vector<DigestAlgorithm>& algorithms);

    // Space for the next read of up to n bytes. May wait for the hashing thread to free a slot.
    // The space is valid until Submit. Throws std::length_error for n above slot_size.
    std::byte* Acquire(std::uint32_t n);

    // Counts n bytes as read into the space the last Acquire gave; n is at most what it asked for.
    void Submit(std::uint32_t n);

    // Waits until everything submitted since Begin is hashed and returns the digests in the order
    // of Begin's algorithms, in lower-case hex. Rethrows the crypto library's failure, if any.
    std::vector<std::string> End();

    // Ends the file without waiting for its digests; Collect gives them. A file ended this way
    // and not yet collected must be collected before the next file is ended.
    void EndLater();

    // Waits for the digests of the file ended with EndLater, as End returns them; rethrows the
    // crypto library's failure, if any. Throws std::logic_error when no file waits.
    std::vector<std::string> Collect();

private:
    struct Slot {
        std::byte* data = nullptr;
        std::size_t fill = 0;  // bytes read into it
    };
    // The digests of one file. Two take turns, so that one file's can be finished by the
    // hashing thread while the next file's are begun.
    struct FileDigests {
        std::vector<Digest> digests;   // the hashing thread's while it has work of this file
        std::vector<std::string> hex;  // set by the hashing thread before finished
        bool finished = false;         // guarded by mutex_
        std::exception_ptr failure;    // guarded by mutex_
    };
    // What the hashing thread is handed: a slot of a file's bytes, the file's end, or both.
    struct Work {
        int slot = -1;  // or -1 for none
        int file = 0;   // which FileDigests
        bool last = false;
    };
    void HandOff(bool last = false);  // the current slot (if any) to the hashing thread
    void WaitIdle();                  // until the hashing thread has done everything handed over
    void HashSlots();                 // the hashing thread's body

    const std::size_t slot_size_;
    std::unique_ptr<std::byte[], void (*)(std::byte*)> memory_;
    std::vector<Slot> slots_;
    FileDigests files_[2];

    // The job thread's own.
    int current_ = -1;             // the slot being read into, or -1
    std::uint32_t requested_ = 0;  // bytes asked for by the last Acquire
    int file_ = 0;                 // the FileDigests of the file begun
    bool open_ = false;            // a file is begun and not ended
    int later_ = -1;               // the FileDigests ended with EndLater and not collected

    std::mutex mutex_;
    std::condition_variable to_hash_;  // the hashing thread waits here for work
    std::condition_variable hashed_;   // the job thread waits here for free slots or results
    std::deque<Work> queue_;           // handed over, oldest first; guarded by mutex_
    std::vector<int> free_;            // guarded by mutex_
    bool busy_ = false;                // the hashing thread is at work; guarded by mutex_
    bool quit_ = false;                // guarded by mutex_
    std::thread hasher_;
};

}  // namespace vellum
