#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checksums/digest.h"
#include "checksums/hash_pool.h"
#include "platform/read_buffers.h"

namespace vellum {

// Digests of the file being read, computed on a thread of their own while the job reads on, so
// that reading and hashing overlap: on fast media a file takes the time of the slower of the two,
// not their sum. A HashPool of one thread, used one file at a time.
//
// The job reads straight into the pipeline's slots, so nothing is copied: per file it calls
// Begin, then for each read Acquire, reads into the space it gives, and Submit; then End. Reads
// fill a slot one after another (512 requests of 4 KiB make one 2 MiB slot), and a slot is
// handed to the hashing thread once the next request would not fit, so small requests cost no
// hand-off each. End waits for what was handed over and hashes the rest on the job thread
// itself, so a file that fits in the slot being filled never waits for the other thread.
//
// Memory: slot_count slots of slot_size bytes, aligned to kBufferAlignment (so the space for a
// read is aligned whenever the reads before it in the file were whole multiples of 4096 bytes,
// as unbuffered reads need).
//
// A file may also be ended with EndLater, which returns at once: the job reads the next file
// (Begin, Acquire, Submit) while the hashing thread finishes the last one, and takes its digests
// with Collect before it ends the next file. One file at most waits to be collected.
//
// One thread, the job's, calls every member; the hashing thread is the pipeline's own.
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
    HashPool pool_;
    std::optional<HashPool::Ticket> later_;  // the file ended with EndLater, not collected
};

}  // namespace vellum
