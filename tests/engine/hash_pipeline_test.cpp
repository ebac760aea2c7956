// The hashing pipeline on real files read through the platform's file services, as the job
// reads them, against the crypto library's one-shot digests of the same bytes.

#include "checksums/hash_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "checksum_oracle.h"
#include "platform/file_services.h"
#include "platform/read_buffers.h"
#include "test_tree.h"

namespace {

using vellum::DigestAlgorithm;
using vellum::HashPipeline;
using vellum::kBigBufferSize;
using vellum::kSmallBufferSize;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;
using vellum::test::TempTree;

constexpr DigestAlgorithm kAll[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                    DigestAlgorithm::Sha256, DigestAlgorithm::Sha512};

// Sizes around the 4 KiB request and the 2 MiB request and slot, and one that goes round the
// ring of three 2 MiB slots more than once.
constexpr std::size_t kSizes[] = {
    0, 1, 4095, 4096, 4097, kBigBufferSize + 1, 7 * kBigBufferSize + 3};

struct Config {
    const char* name;
    std::uint32_t request;  // bytes asked for by each read
    std::size_t slot_size;
    int slot_count;
};

std::string NameOf(const ::testing::TestParamInfo<Config>& info) {
    return info.param.name;
}
void PrintTo(const Config& config, std::ostream* out) {
    *out << config.name;
}

class HashPipelineTest : public ::testing::TestWithParam<Config> {
protected:
    static void SetUpTestSuite() {
        tree_ = new TempTree;
        std::uint32_t seed = 11;
        for (const std::size_t size : kSizes) {
            std::string content = RandomBytes(size, seed++);
            files_.push_back(
                {tree_->File("f" + std::to_string(size), content), std::move(content)});
        }
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
        files_.clear();
    }

    // Reads the file at path to its end through pipeline, as the job does, and returns the
    // digests End gives.
    static std::vector<std::string> ReadAndHash(HashPipeline& pipeline, const std::string& path,
                                                const std::vector<DigestAlgorithm>& algorithms) {
        Read(pipeline, path, algorithms);
        return pipeline.End();
    }

    // Begins the file at path and reads it to its end through pipeline, without ending it.
    static void Read(HashPipeline& pipeline, const std::string& path,
                     const std::vector<DigestAlgorithm>& algorithms) {
        const Config& config = GetParam();
        const auto file =
            vellum::PlatformFileServices().OpenForReading(path, vellum::ReadMode::Cached);
        pipeline.Begin(algorithms);
        std::uint32_t n = 0;
        do {
            std::byte* space = pipeline.Acquire(config.request);
            // Whole requests before it in the slot keep the space aligned for unbuffered reads.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(space) % vellum::kBufferAlignment, 0u);
            n = file->Read(space, config.request);
            pipeline.Submit(n);
        } while (n == config.request);
    }

    static TempTree* tree_;
    struct File {
        std::string path;
        std::string content;
    };
    static std::vector<File> files_;
};

TempTree* HashPipelineTest::tree_ = nullptr;
std::vector<HashPipelineTest::File> HashPipelineTest::files_;

TEST_P(HashPipelineTest, AllAlgorithmsAtOnceEqualOneShotDigests) {
    HashPipeline pipeline(GetParam().slot_size, GetParam().slot_count);
    const std::vector<DigestAlgorithm> all(std::begin(kAll), std::end(kAll));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        SCOPED_TRACE(files_[i].content.size());
        const std::string& content = files_[i].content;
        const auto hex = ReadAndHash(pipeline, files_[i].path, all);
        ASSERT_EQ(hex.size(), all.size());
        for (std::size_t a = 0; a < all.size(); ++a) {
            EXPECT_EQ(hex[a], OneShotHex(all[a], content)) << vellum::DigestName(all[a]);
        }
    }
}

// One algorithm per file, changing from file to file, as a mixed manifest asks.
TEST_P(HashPipelineTest, OneAlgorithmPerFileChangingBetweenFiles) {
    HashPipeline pipeline(GetParam().slot_size, GetParam().slot_count);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            SCOPED_TRACE(files_[i].content.size());
            const DigestAlgorithm algorithm = kAll[(i + static_cast<std::size_t>(round)) % 4];
            const auto hex = ReadAndHash(pipeline, files_[i].path, {algorithm});
            ASSERT_EQ(hex.size(), 1u);
            EXPECT_EQ(hex[0], OneShotHex(algorithm, files_[i].content));
        }
    }
}

// A file given up half-way (the job stopped, a read failed before End) leaves nothing of its
// bytes in the next file's digest.
TEST_P(HashPipelineTest, AFileNotEndedDoesNotLeakIntoTheNext) {
    const Config& config = GetParam();
    HashPipeline pipeline(config.slot_size, config.slot_count);
    const File& big = files_.back();
    const auto file =
        vellum::PlatformFileServices().OpenForReading(big.path, vellum::ReadMode::Cached);
    pipeline.Begin({DigestAlgorithm::Sha256});
    // Round the ring and on into a slot, which small requests leave partly filled.
    const std::size_t reads = 3 * config.slot_size / config.request + 2;
    for (std::size_t i = 0; i < reads; ++i) {
        pipeline.Submit(file->Read(pipeline.Acquire(config.request), config.request));
    }
    const File& small = files_[2];
    const auto hex = ReadAndHash(pipeline, small.path, {DigestAlgorithm::Sha256});
    EXPECT_EQ(hex, std::vector<std::string>{OneShotHex(DigestAlgorithm::Sha256, small.content)});

    pipeline.Begin({});
    pipeline.Submit(file->Read(pipeline.Acquire(config.request), config.request));
    EXPECT_TRUE(pipeline.End().empty());
}

// As the job reads a tree: each file ended with EndLater while the next one is read, then
// collected; now and then a file ended at once, or given up half-way, in between. Every
// collected digest is its own file's, whatever the two files' sizes.
TEST_P(HashPipelineTest, FilesEndedLaterAreCollectedWithTheirOwnDigests) {
    const Config& config = GetParam();
    HashPipeline pipeline(config.slot_size, config.slot_count);
    EXPECT_THROW(pipeline.Collect(), std::logic_error);
    const File* waiting = nullptr;
    DigestAlgorithm waiting_algorithm{};
    const auto collect = [&] {
        if (waiting == nullptr) return;
        EXPECT_EQ(pipeline.Collect(),
                  std::vector<std::string>{OneShotHex(waiting_algorithm, waiting->content)})
            << waiting->content.size();
        waiting = nullptr;
    };
    for (std::size_t step = 0; step < 3 * files_.size(); ++step) {
        const File& f = files_[(step * 5) % files_.size()];
        const DigestAlgorithm algorithm = kAll[step % 4];
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << f.content.size());
        if (step % 7 == 6) {
            // Given up after one request: dropped, and the one waiting is still collected.
            const auto file =
                vellum::PlatformFileServices().OpenForReading(f.path, vellum::ReadMode::Cached);
            pipeline.Begin({algorithm});
            pipeline.Submit(file->Read(pipeline.Acquire(config.request), config.request));
            continue;
        }
        Read(pipeline, f.path, {algorithm});
        collect();
        if (step % 5 == 4) {
            EXPECT_EQ(pipeline.End(), std::vector<std::string>{OneShotHex(algorithm, f.content)});
        } else {
            pipeline.EndLater();
            EXPECT_THROW(pipeline.EndLater(), std::logic_error);
            waiting = &f;
            waiting_algorithm = algorithm;
        }
    }
    collect();
}

// Slots that a read would overrun, or a ring without room to overlap, are refused, not used.
TEST(HashPipeline, RefusesRingsAndReadsThatDoNotFit) {
    const struct {
        std::size_t slot_size;
        int slot_count;
    } refused[] = {{0, 3}, {4095, 3}, {4096 + 512, 3}, {4096, 1}, {4096, 0}};
    for (const auto& c : refused) {
        EXPECT_THROW(HashPipeline(c.slot_size, c.slot_count), std::invalid_argument)
            << c.slot_size << " x " << c.slot_count;
    }
    HashPipeline pipeline(2 * kSmallBufferSize, 2);
    pipeline.Begin({DigestAlgorithm::Md5});
    EXPECT_THROW(pipeline.Acquire(2 * kSmallBufferSize + 1), std::length_error);
    EXPECT_NE(pipeline.Acquire(2 * kSmallBufferSize), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HashPipelineTest,
    ::testing::Values(Config{"Small", kSmallBufferSize, kBigBufferSize, 3},
                      Config{"Big", kBigBufferSize, kBigBufferSize, 3},
                      // Small slots, so that the ring goes round hundreds of times per file.
                      Config{"SmallInTwoTinySlots", kSmallBufferSize, 4 * kSmallBufferSize, 2},
                      Config{"BigInTwoSlots", kBigBufferSize, kBigBufferSize, 2}),
    NameOf);

}  // namespace
