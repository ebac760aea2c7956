// The hashing pool as the job drives it: files read one after another into its slots, ended at
// once or later, given up half-way, their tickets collected in the order the files were read,
// against the crypto library's one-shot digests of the same bytes.

#include "checksums/hash_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "checksum_oracle.h"
#include "platform/read_buffers.h"

namespace {

using vellum::DigestAlgorithm;
using vellum::HashPool;
using vellum::kSmallBufferSize;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;

constexpr DigestAlgorithm kAll[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                    DigestAlgorithm::Sha256, DigestAlgorithm::Sha512};

struct Config {
    const char* name;
    std::size_t slot_size;
    int slot_count;
    int threads;
};

std::string NameOf(const ::testing::TestParamInfo<Config>& info) {
    return info.param.name;
}
void PrintTo(const Config& config, std::ostream* out) {
    *out << config.name;
}

// Files as a tree gives them: most small (many of them sharing a slot, some empty), some
// around a request, a few spanning several slots.
std::vector<std::string> MixedFiles() {
    std::vector<std::string> files;
    std::uint32_t seed = 3;
    for (int i = 0; i < 240; ++i) {
        std::size_t size = 0;
        if (i % 60 == 59) {
            size = 300000 + static_cast<std::size_t>(i) * 7;
        } else if (i % 9 == 4) {
            size = kSmallBufferSize * static_cast<std::size_t>(i % 4) + (i % 3 == 0 ? 0 : 1);
        } else if (i % 13 != 0) {
            size = static_cast<std::size_t>((i * 2654435761u) % 20000);
        }
        files.push_back(RandomBytes(size, seed++));
    }
    return files;
}

class HashPoolTest : public ::testing::TestWithParam<Config> {
protected:
    static void SetUpTestSuite() { files_ = new std::vector<std::string>(MixedFiles()); }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }

    HashPool MakePool() const {
        const Config& c = GetParam();
        return HashPool(c.slot_size, c.slot_count, c.threads);
    }

    // Begins content and reads it through pool as the job reads a file: requests of 4 KiB, the
    // last one short (or empty); stops after max_requests when that is not negative.
    static void Read(HashPool& pool, const std::string& content,
                     const std::vector<DigestAlgorithm>& algorithms, int max_requests = -1) {
        pool.Begin(algorithms);
        std::size_t at = 0;
        std::uint32_t n = 0;
        int requests = 0;
        do {
            if (max_requests >= 0 && requests++ == max_requests) return;
            std::byte* space = pool.Acquire(kSmallBufferSize);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(space) % vellum::kBufferAlignment, 0u);
            n = static_cast<std::uint32_t>(
                std::min<std::size_t>(kSmallBufferSize, content.size() - at));
            std::memcpy(space, content.data() + at, n);
            // What the hashing threads have not taken yet must not change under them.
            if (n < kSmallBufferSize) std::memset(space + n, 0xA5, kSmallBufferSize - n);
            at += n;
            pool.Submit(n);
        } while (n == kSmallBufferSize);
    }

    static std::vector<std::string>* files_;
};

std::vector<std::string>* HashPoolTest::files_ = nullptr;

// Every file ended later and collected in the order read, all of them at the end: the slots
// go round many times while the tickets wait.
TEST_P(HashPoolTest, TicketsCollectedInReadOrderGiveEachFileItsOwnDigests) {
    HashPool pool = MakePool();
    std::vector<HashPool::Ticket> tickets;
    for (std::size_t i = 0; i < files_->size(); ++i) {
        Read(pool, (*files_)[i], {kAll[i % 4]});
        tickets.push_back(pool.EndLater());
    }
    for (std::size_t i = 0; i < files_->size(); ++i) {
        SCOPED_TRACE(testing::Message() << "file " << i << ", " << (*files_)[i].size());
        EXPECT_EQ(pool.Collect(tickets[i]),
                  std::vector<std::string>{OneShotHex(kAll[i % 4], (*files_)[i])});
    }
    EXPECT_GE(pool.Threads(), 1);
    EXPECT_LE(pool.Threads(), GetParam().threads);
}

// As the job reads: small files ended on the reading thread, the others later; the verdicts
// taken from the oldest on as they are ready, now and then one waited for; some files given up
// after a few requests, which leaves nothing of theirs in any other file's digest.
TEST_P(HashPoolTest, EndedAtOnceLaterOrGivenUpInAnyMix) {
    HashPool pool = MakePool();
    struct Held {
        std::size_t file;
        DigestAlgorithm algorithm;
        HashPool::Ticket ticket = nullptr;
        std::vector<std::string> hex;  // when ended at once
    };
    std::deque<Held> held;
    std::size_t collected = 0;
    const auto take = [&](bool wait) {
        while (!held.empty() &&
               (held.front().ticket == nullptr || wait || pool.Ready(held.front().ticket))) {
            const Held& h = held.front();
            const std::string& content = (*files_)[h.file];
            SCOPED_TRACE(testing::Message() << "file " << h.file << ", " << content.size());
            const auto hex = h.ticket ? pool.Collect(h.ticket) : h.hex;
            EXPECT_EQ(hex, std::vector<std::string>{OneShotHex(h.algorithm, content)});
            held.pop_front();
            ++collected;
            wait = false;
        }
    };
    for (std::size_t step = 0; step < 2 * files_->size(); ++step) {
        const std::size_t i = (step * 7) % files_->size();
        const std::string& content = (*files_)[i];
        const DigestAlgorithm algorithm = kAll[(step / 3) % 4];
        if (step % 11 == 10) {
            Read(pool, content, {algorithm}, static_cast<int>(step % 3));
            if (step % 2 == 0) pool.Abandon();  // else the next Begin gives it up
            continue;
        }
        Read(pool, content, {algorithm});
        if (pool.FileBytes() <= 4096) {
            held.push_back({i, algorithm, nullptr, pool.End()});
        } else {
            held.push_back({i, algorithm, pool.EndLater(), {}});
        }
        take(step % 17 == 0);
    }
    while (!held.empty()) take(true);
    EXPECT_GT(collected, files_->size());
}

// Tickets spent without their digests, and several algorithms at once per file.
TEST_P(HashPoolTest, DroppedTicketsLeaveTheOthersIntact) {
    HashPool pool = MakePool();
    const std::vector<DigestAlgorithm> all(std::begin(kAll), std::end(kAll));
    std::vector<std::pair<std::size_t, HashPool::Ticket>> kept;
    for (std::size_t i = 0; i < files_->size(); ++i) {
        Read(pool, (*files_)[i], all);
        const HashPool::Ticket ticket = pool.EndLater();
        if (i % 3 == 1) {
            pool.Drop(ticket);
        } else {
            kept.emplace_back(i, ticket);
        }
    }
    for (const auto& [i, ticket] : kept) {
        SCOPED_TRACE(testing::Message() << "file " << i);
        const auto hex = pool.Collect(ticket);
        ASSERT_EQ(hex.size(), all.size());
        for (std::size_t a = 0; a < all.size(); ++a) {
            EXPECT_EQ(hex[a], OneShotHex(all[a], (*files_)[i])) << vellum::DigestName(all[a]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pools, HashPoolTest,
    ::testing::Values(
        // Two slots of two requests: the reader waits for a free slot at nearly every file.
        Config{"TwoTinySlotsOneThread", 2 * kSmallBufferSize, 2, 1},
        Config{"TwoTinySlotsFourThreads", 2 * kSmallBufferSize, 2, 4},
        Config{"TenSmallSlotsEightThreads", 16 * kSmallBufferSize, 10, 8},
        Config{"ThreeMiBSlotsTwoThreads", std::size_t{1} << 20, 3, 2}),
    NameOf);

TEST(HashPool, RefusesSlotsReadsAndThreadCountsThatDoNotFit) {
    const struct {
        std::size_t slot_size;
        int slot_count;
        int threads;
    } refused[] = {{0, 3, 1}, {4095, 3, 1}, {4096 + 512, 3, 1}, {4096, 1, 1}, {4096, 3, 0}};
    for (const auto& c : refused) {
        EXPECT_THROW(HashPool(c.slot_size, c.slot_count, c.threads), std::invalid_argument)
            << c.slot_size << " x " << c.slot_count << ", " << c.threads;
    }
    HashPool pool(2 * kSmallBufferSize, 2, 1);
    EXPECT_THROW(pool.Acquire(kSmallBufferSize), std::logic_error);  // no file begun
    pool.Begin({DigestAlgorithm::Md5});
    EXPECT_THROW(pool.Acquire(2 * kSmallBufferSize + 1), std::length_error);
    EXPECT_NE(pool.Acquire(2 * kSmallBufferSize), nullptr);
    const int threads = HashPool::DefaultThreads();
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 8);
}

}  // namespace
