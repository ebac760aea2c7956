// The stage that hashes: built where the engine has checksums.

#include "checksums/checksum_stage.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "checksums/checksum_check.h"
#include "checksums/digest.h"
#include "checksums/hash_pool.h"
#include "platform/read_buffers.h"

namespace vellum {

namespace {

// A file of at most this many bytes is hashed by the job itself when it ends: the job spends
// less on its digest than on handing it to a hashing thread and taking its verdict back (about
// 0.3 us against 0.7 us of the job's time for 8 bytes, even at 1 KiB, 3.4 us against 7.5 us
// pooled at 4 KiB; bench/hash_pool_bench.cpp), it wakes no thread, and its bytes leave the slot
// free for the next file.
constexpr std::int64_t kInlineBytes = 1024;

// Verdicts held back for a file read earlier whose digest is still being made; beyond this the
// job waits for the oldest, so that the outcomes held stay few however small the files.
constexpr std::size_t kMaxHeld = 4096;

// Slots hold several files each, so that one hand-over serves many small files: twice the
// request, at least 1 MiB. One slot per thread, one being read into and one handed over keep
// every thread busy when hashing is the slower part.
std::size_t SlotSize(std::uint32_t request) {
    return std::max<std::size_t>(std::size_t{2} * request, std::size_t{1} << 20);
}

class HashingStage final : public ChecksumStage {
public:
    HashingStage(ChecksumSettings settings, std::uint32_t buffer_size, Sink sink, int threads)
        : paths_(std::move(settings.paths)),
          sums_(std::move(settings.sums)),
          write_(ParseDigestAlgorithm(settings.write_algorithm)),
          sink_(std::move(sink)),
          pool_(SlotSize(buffer_size), threads + 2, threads) {}

    void FileBegins(const std::string& path, std::int64_t size) override {
        (void)size;
        algorithms_.clear();
        if (sums_) algorithms_ = sums_->Algorithms(path);
        if (write_ &&
            std::find(algorithms_.begin(), algorithms_.end(), *write_) == algorithms_.end()) {
            algorithms_.push_back(*write_);
        }
        begun_ = false;
        pool_.Begin(algorithms_);
        begun_ = true;
    }

    void* RequestBuffer(void* fallback, std::uint32_t n) override {
        return begun_ ? pool_.Acquire(n) : fallback;
    }

    void RequestDone(std::uint32_t n) override {
        if (begun_) pool_.Submit(n);
    }

    bool FileEnds(FileOutcome& outcome, bool reported, bool notify) override {
        const bool begun = begun_;
        begun_ = false;
        if (begun && !reported && outcome.status == FileStatus::Ok) {
            Held held;
            held.notify = notify;
            held.algorithms = algorithms_;
            if (pool_.FileBytes() <= kInlineBytes) {
                held.done = true;
                try {
                    held.digests = pool_.End();
                } catch (const std::exception& e) {
                    held.failure = e.what();
                }
            } else {
                held.ticket = pool_.EndLater();
            }
            held.outcome = std::move(outcome);
            held_.push_back(std::move(held));
            Deliver(held_.size() > kMaxHeld ? 1 : 0);
            return true;
        }
        // Not read to its end (or not opened): no digest; everything read before it goes first.
        if (begun) pool_.Abandon();
        FlushVerdicts();
        Compare(outcome, {}, {});
        return false;
    }

    void RequestAbandoned() override { pool_.GiveUp(); }

    void FlushVerdicts() override { Deliver(held_.size()); }

    void JobEnds(bool stopped) override {
        FlushVerdicts();
        if (sums_) sink_.totals(sums_->manifest_name(), sums_->Totals(stopped, paths_));
    }

private:
    struct Held {
        FileOutcome outcome;
        bool notify = false;
        std::vector<DigestAlgorithm> algorithms;  // digests' order
        bool done = false;                        // digests or failure set
        HashPool::Ticket ticket = nullptr;        // until done
        std::vector<std::string> digests;
        std::string failure;
    };

    // Hands the held files to the sink from the oldest on: those whose digests are made, and
    // at least the first wait_for of them however long their digests take.
    void Deliver(std::size_t wait_for) {
        while (!held_.empty()) {
            Held& held = held_.front();
            if (!held.done) {
                if (wait_for == 0 && !pool_.Ready(held.ticket)) return;
                held.done = true;
                try {
                    held.digests = pool_.Collect(held.ticket);
                } catch (const std::exception& e) {
                    held.failure = e.what();
                }
            }
            if (wait_for > 0) --wait_for;
            FileOutcome outcome = std::move(held.outcome);
            const bool notify = held.notify;
            const std::vector<DigestAlgorithm> algorithms = std::move(held.algorithms);
            std::vector<std::string> digests = std::move(held.digests);
            std::string failure = std::move(held.failure);
            held_.pop_front();
            if (!failure.empty()) {
                // The crypto library failed on the file's bytes: an entry, as for a file that
                // failed.
                outcome.status = FileStatus::OpenFailed;
                outcome.message = failure;
            }
            Compare(outcome, algorithms, digests);
            sink_.verified(std::move(outcome), notify, failure);
        }
    }

    // The file's checksum verdict from its digests, made with algorithms (FileBegins' choice).
    void Compare(FileOutcome& outcome, const std::vector<DigestAlgorithm>& algorithms,
                 const std::vector<std::string>& digests) {
        const bool whole = outcome.status == FileStatus::Ok;
        const auto digest_of = [&](DigestAlgorithm algorithm) -> std::string {
            for (std::size_t i = 0; i < algorithms.size() && i < digests.size(); ++i) {
                if (algorithms[i] == algorithm) return digests[i];
            }
            return {};
        };
        if (write_ && whole) outcome.written_digest = digest_of(*write_);
        if (sums_) outcome.checksum = sums_->Compare(outcome.path, outcome.status, digest_of);
    }

    const std::vector<std::string> paths_;
    const std::shared_ptr<ChecksumCheck> sums_;
    const std::optional<DigestAlgorithm> write_;
    Sink sink_;
    HashPool pool_;
    std::vector<DigestAlgorithm> algorithms_;  // of the file begun
    bool begun_ = false;                       // a file's bytes go through pool_
    std::deque<Held> held_;                    // in the order the files were read
};

}  // namespace

std::unique_ptr<ChecksumStage> MakeChecksumStage(ChecksumSettings settings,
                                                 std::uint32_t buffer_size,
                                                 ChecksumStage::Sink sink) {
    if (!settings.sums && !ParseDigestAlgorithm(settings.write_algorithm)) {
        return std::make_unique<ChecksumStage>();
    }
    return std::make_unique<HashingStage>(std::move(settings), buffer_size, std::move(sink),
                                          HashPool::DefaultThreads());
}

}  // namespace vellum
