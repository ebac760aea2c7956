// A reading job with a checksum manifest, hashing on the pool while it reads: every file's
// verdict reaches the view in the order the files were read, whatever their sizes (many small
// ones hashed by the job itself or packed many to a slot, a few large ones that fill every slot
// and keep the reader waiting), with failing files among them and a stop in the middle.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "checksum_oracle.h"
#include "checksums/checksum_check.h"
#include "job_runner.h"
#include "platform/read_buffers.h"
#include "test_tree.h"

namespace {

using vellum::ChecksumStatus;
using vellum::DigestAlgorithm;
using vellum::FileStatus;
using vellum::kBigBufferSize;
using vellum::kSmallBufferSize;
using vellum::test::JobRun;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;
using vellum::test::RunJob;
using vellum::test::TempTree;

// The platform's file services, with a stop asked for of the job as one file is opened.
class StopAtOpen final : public vellum::FileServices {
public:
    explicit StopAtOpen(std::string path) : path_(std::move(path)) {}
    char Separator() const override { return files_.Separator(); }
    bool FileExists(const std::string& path) override { return files_.FileExists(path); }
    bool FolderExists(const std::string& path) override { return files_.FolderExists(path); }
    std::unique_ptr<vellum::OpenFile> OpenForReading(const std::string& path,
                                                     vellum::ReadMode mode) override {
        if (path == path_) job.load()->Terminate();
        return files_.OpenForReading(path, mode);
    }
    vellum::ListingStart ListFolder(const std::string& folder) override {
        return files_.ListFolder(folder);
    }
    std::atomic<vellum::TReadingThread*> job{nullptr};

private:
    vellum::FileServices& files_ = vellum::PlatformFileServices();
    const std::string path_;
};

constexpr std::size_t kFiles = 160;
constexpr std::size_t kLarge[] = {50, 121};  // 12 MiB each: more than all slots together
constexpr std::size_t kWrongDigest = 77;
constexpr std::size_t kCannotOpen = 90;  // a dangling link the manifest lists
constexpr std::size_t kNotListed = 100;

struct Disc {
    TempTree tree;
    std::vector<std::string> paths;  // in the order the job is given them
    std::string manifest;
};

std::unique_ptr<Disc> MakeDisc() {
    auto disc = std::make_unique<Disc>();
    std::string manifest;
    for (std::size_t i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03zu", i);
        std::size_t size = (i * 2654435761u) % 30000;
        if (i % 7 == 3) size = i % 2;
        for (const std::size_t large : kLarge) {
            if (i == large) size = (12u << 20) + 5;
        }
        const std::string content = RandomBytes(size, static_cast<std::uint32_t>(i) + 1);
        if (i == kCannotOpen) {
            disc->paths.push_back(disc->tree.Link(name, "nowhere"));
        } else {
            disc->paths.push_back(disc->tree.File(name, content));
        }
        if (i == kNotListed) continue;
        const std::string listed = i == kWrongDigest ? content + "!" : content;
        manifest += OneShotHex(DigestAlgorithm::Md5, listed) + "  " + name + "\n";
    }
    manifest += OneShotHex(DigestAlgorithm::Md5, "gone") + "  gone\n";
    disc->manifest = disc->tree.File("MD5SUMS", manifest);
    return disc;
}

ChecksumStatus Expected(std::size_t i) {
    if (i == kWrongDigest) return ChecksumStatus::Failed;
    if (i == kCannotOpen) return ChecksumStatus::Unreadable;
    if (i == kNotListed) return ChecksumStatus::NotListed;
    return ChecksumStatus::Ok;
}

class ChecksumJob : public ::testing::TestWithParam<std::uint32_t> {
protected:
    static void SetUpTestSuite() { disc_ = MakeDisc().release(); }
    static void TearDownTestSuite() {
        delete disc_;
        disc_ = nullptr;
    }

    static JobRun Run(const std::shared_ptr<vellum::ChecksumCheck>& check) {
        JobRun run;
        run.options.paths = disc_->paths;
        run.options.big_buffer = GetParam() == kBigBufferSize;
        run.options.read_mode = vellum::ReadMode::Cached;
        run.options.every_outcome = true;
        run.options.sums = check;
        return run;
    }

    static std::shared_ptr<vellum::ChecksumCheck> Load() {
        auto load = vellum::LoadManifest(disc_->manifest);
        EXPECT_TRUE(load.check) << load.error;
        return load.check;
    }

    static Disc* disc_;
};

Disc* ChecksumJob::disc_ = nullptr;

TEST_P(ChecksumJob, VerdictsReachTheViewInReadOrderWithEachFilesOwnDigest) {
    const auto check = Load();
    ASSERT_TRUE(check);
    const auto result = RunJob(Run(check));
    ASSERT_EQ(result.outcomes.size(), kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(disc_->paths[i]);
        EXPECT_EQ(result.outcomes[i].path, disc_->paths[i]);
        EXPECT_EQ(result.outcomes[i].checksum.status, Expected(i));
    }
    EXPECT_EQ(result.outcomes[kCannotOpen].status, FileStatus::OpenFailed);
    EXPECT_EQ(result.error_count, 1);
    const auto totals = check->Totals(false, disc_->paths);
    EXPECT_EQ(totals.ok, static_cast<std::int64_t>(kFiles) - 3);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.unreadable, 1);
    // Listed, not read, but not under the paths the job was given: not missing.
    EXPECT_EQ(totals.missing, 0);
    EXPECT_EQ(totals.not_listed, 1);
    // The entry of the file that cannot be opened, then the summary, then the checksum lines.
    const std::vector<std::string> tail(result.lines.end() - 3, result.lines.end());
    EXPECT_EQ(tail[0], "Checksums (MD5SUMS): 157 OK, 1 FAILED, 1 unreadable, 1 not listed");
    EXPECT_EQ(tail[1], "FAILED: " + disc_->tree.Path("f077"));
    EXPECT_EQ(result.lines.front(), disc_->paths[kCannotOpen]);
}

// Stopped when the first large file begins: the files before it keep their verdicts, in order;
// the large one has none, and nothing after it is missing, since it was not reached.
TEST_P(ChecksumJob, AStopInTheMiddleKeepsTheVerdictsOfTheFilesReadBefore) {
    const auto check = Load();
    ASSERT_TRUE(check);
    JobRun run = Run(check);
    StopAtOpen files(disc_->paths[kLarge[0]]);
    run.files = &files;
    run.on_start = [&](vellum::TReadingThread& job) { files.job = &job; };
    const auto result = RunJob(run);
    ASSERT_EQ(result.outcomes.size(), kLarge[0] + 1);
    for (std::size_t i = 0; i < kLarge[0]; ++i) {
        SCOPED_TRACE(disc_->paths[i]);
        EXPECT_EQ(result.outcomes[i].path, disc_->paths[i]);
        EXPECT_EQ(result.outcomes[i].checksum.status, ChecksumStatus::Ok);
    }
    EXPECT_EQ(result.outcomes[kLarge[0]].status, FileStatus::Aborted);
    EXPECT_EQ(result.outcomes[kLarge[0]].checksum.status, ChecksumStatus::None);
    const auto totals = check->Totals(true, disc_->paths);
    EXPECT_EQ(totals.ok, static_cast<std::int64_t>(kLarge[0]));
    EXPECT_EQ(totals.missing, 0);
    ASSERT_GE(result.lines.size(), 4u);
    EXPECT_EQ(result.lines[result.lines.size() - 4], "Checksums (MD5SUMS): 50 OK");
    EXPECT_EQ(result.lines[result.lines.size() - 2], "Aborted by user !");
}

INSTANTIATE_TEST_SUITE_P(Buffers, ChecksumJob, ::testing::Values(kSmallBufferSize, kBigBufferSize),
                         [](const auto& info) {
                             return info.param == kBigBufferSize ? "BigBuffer" : "SmallBuffer";
                         });

}  // namespace
