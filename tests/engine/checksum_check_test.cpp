/*
 * Tests ChecksumCheck against manifests built in memory, and LoadManifest against paths on disk.
 * Check wraps the given entries in a Manifest, indexes it under "/m" with '/' as the separator,
 * and builds a check whose manifest sits at /m/SUMS. The tests then make Compare calls for files
 * as a job meets them, and ask Totals or Counts for the tally over the paths the job was given.
 * MissingPaths reduces a tally to its Missing paths in order. The LoadManifest cases cover paths
 * that are refused, and a FIFO read while another thread writes into it.
 */
#include "checksums/checksum_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "test_tree.h"

namespace {

using vellum::ChecksumCheck;
using vellum::ChecksumStatus;
using vellum::DigestAlgorithm;
using vellum::FileStatus;
using vellum::Manifest;
using vellum::ManifestIndex;
using vellum::test::TempTree;

// The tests need kMd5A and kMd5B to differ, and kSha1A to have the SHA-1 length, so that a line
// can be told to match or to fail.
const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";
const std::string kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";
const std::string kSha1A = "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8";

// Every manifest here lives in folder /m, so a relative name like "sub/b" stands for /m/sub/b. An
// absolute name such as "/elsewhere/d" keeps its own path, as the missing lists below show.
std::shared_ptr<ChecksumCheck> Check(const std::vector<vellum::ManifestEntry>& entries) {
    Manifest manifest;
    manifest.entries = entries;
    ManifestIndex index('/');
    index.Add("/m", std::move(manifest));
    // Giving the manifest's own path /m/SUMS is what lets Totals leave the manifest itself out of
    // not_listed, as the second test checks.
    return std::make_shared<ChecksumCheck>("/m/SUMS", "SUMS", std::move(index));
}

// Keeps only the Missing problems, in the tally's order, so each case can compare the exact list.
std::vector<std::string> MissingPaths(const vellum::ChecksumTally& t) {
    std::vector<std::string> paths;
    for (const auto& problem : t.problems) {
        if (problem.status == ChecksumStatus::Missing) paths.push_back(problem.path);
    }
    return paths;
}

// Missing means listed, at or under a path the job was given, and never met there; the rest of
// the manifest was not asked about.
TEST(ChecksumCheck, MissingAreTheListedFilesUnderThePathsRead) {
    // The names probe how paths are matched. "subway" must not count as under "sub", "sub/" is a
    // name that ends in the separator, and "/elsewhere/d" lies outside /m.
    const auto check = Check({{"a", DigestAlgorithm::Md5, kMd5A, 1},
                              {"sub/b", DigestAlgorithm::Md5, kMd5B, 2},
                              {"sub/c", DigestAlgorithm::Md5, kMd5B, 3},
                              {"subway", DigestAlgorithm::Md5, kMd5B, 4},
                              {"/elsewhere/d", DigestAlgorithm::Md5, kMd5B, 5},
                              {"sub/", DigestAlgorithm::Md5, kMd5B, 6}});
    const struct {
        std::vector<std::string> read;
        bool stopped;
        std::vector<std::string> missing;
    } cases[] = {
        {{"/m"}, false, {"/m/a", "/m/sub/b", "/m/sub/c", "/m/subway", "/m/sub/"}},
        {{"/m/a"}, false, {"/m/a"}},
        {{"/m/sub"}, false, {"/m/sub/b", "/m/sub/c", "/m/sub/"}},
        {{"/m/./sub/"}, false, {"/m/sub/b", "/m/sub/c", "/m/sub/"}},
        {{"/m/sub/b", "/elsewhere"}, false, {"/m/sub/b", "/elsewhere/d"}},
        // Many paths are looked up otherwise than a few: the same answers.
        {{"/x1", "/x2", "/x3", "/x4", "/x5", "/x6", "/x7", "/x8", "/m/sub", "/m/a/x", "/m/su"},
         false,
         {"/m/sub/b", "/m/sub/c", "/m/sub/"}},
        {{"/x1", "/x2", "/x3", "/x4", "/x5", "/x6", "/x7", "/x8", "/x9", "/"},
         false,
         {"/m/a", "/m/sub/b", "/m/sub/c", "/m/subway", "/elsewhere/d", "/m/sub/"}},
        {{"/m/su"}, false, {}},
        {{"/m/a/x"}, false, {}},
        {{"/"}, false, {"/m/a", "/m/sub/b", "/m/sub/c", "/m/subway", "/elsewhere/d", "/m/sub/"}},
        {{}, false, {}},
        {{"/m"}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.read) + (c.stopped ? " stopped" : ""));
        const vellum::ChecksumTally t = check->Totals(c.stopped, c.read);
        EXPECT_EQ(MissingPaths(t), c.missing);
        EXPECT_EQ(t.missing, static_cast<std::int64_t>(c.missing.size()));
        EXPECT_EQ(t.ok + t.failed + t.unreadable, 0);
        // Counts must agree with Totals on the numbers, but it carries no problem list.
        const vellum::ChecksumTally counts = check->Counts(c.stopped, c.read);
        EXPECT_EQ(counts.missing, t.missing);
        EXPECT_TRUE(counts.problems.empty());
    }
}

// A file listed on several lines is compared with each: one line's verdict does not hide
// another's, and the file's shows the line that failed.
TEST(ChecksumCheck, EachLineOfAFileIsItsOwnCheck) {
    const auto check = Check({{"a", DigestAlgorithm::Md5, kMd5B, 1},
                              {"./a", DigestAlgorithm::Md5, kMd5A, 2},
                              {"sub/../a", DigestAlgorithm::Sha1, kSha1A, 3},
                              {"b", DigestAlgorithm::Md5, kMd5B, 4},
                              {"b", DigestAlgorithm::Md5, kMd5B, 5},
                              {"c", DigestAlgorithm::Md5, kMd5A, 6},
                              {"c", DigestAlgorithm::Md5, kMd5B, 7}});
    // Algorithms names each algorithm once per file, so the three lines of /m/a give two
    // algorithms. An unlisted file gets none.
    EXPECT_EQ(check->Algorithms("/m/a"),
              (std::vector<DigestAlgorithm>{DigestAlgorithm::Md5, DigestAlgorithm::Sha1}));
    EXPECT_EQ(check->Algorithms("/m/x"), std::vector<DigestAlgorithm>{});
    // Every file's content is "a".
    const auto digest = [](DigestAlgorithm algorithm) {
        return algorithm == DigestAlgorithm::Md5 ? kMd5A : kSha1A;
    };
    const vellum::FileChecksum a = check->Compare("/m/a", FileStatus::Ok, digest);
    EXPECT_EQ(a.status, ChecksumStatus::Failed);
    EXPECT_EQ(a.expected, kMd5B);
    EXPECT_EQ(a.actual, kMd5A);
    EXPECT_EQ(check->Compare("/m/b", FileStatus::Ok, digest).status, ChecksumStatus::Failed);
    // A read failure makes every line of c Unreadable, with no actual digest.
    const vellum::FileChecksum c = check->Compare("/m/c", FileStatus::ReadFailed, digest);
    EXPECT_EQ(c.status, ChecksumStatus::Unreadable);
    EXPECT_EQ(c.actual, "");
    EXPECT_EQ(check->Compare("/m/other", FileStatus::Ok, digest).status, ChecksumStatus::NotListed);
    EXPECT_EQ(check->Compare("/m/SUMS", FileStatus::Ok, digest).status, ChecksumStatus::NotListed);

    // Counted per line: a gives 2 ok and 1 failed, b gives 2 failed, c gives 2 unreadable. That
    // makes ok 2, failed 3, unreadable 2. The problem list holds a and b once each; c's unreadable
    // lines do not appear there.
    const vellum::ChecksumTally t = check->Totals(false, {"/m"});
    EXPECT_EQ(t.ok, 2);
    EXPECT_EQ(t.failed, 3);
    EXPECT_EQ(t.unreadable, 2);
    EXPECT_EQ(t.missing, 0);
    EXPECT_EQ(t.not_listed, 1);  // the manifest itself is not counted
    ASSERT_EQ(t.problems.size(), 2u);
    EXPECT_EQ(t.problems[0].path, "/m/a");
    EXPECT_EQ(t.problems[1].path, "/m/b");
}

// What a manifest may be: a regular file or a stream; anything else is refused with the reason
// (a folder used to be read as a file of absurd size).
TEST(LoadManifest, TellsWhyAManifestCannotBeUsed) {
    // Each case expects no check and an error containing the given fragment. The inputs are a
    // folder, an absent path (with the system's error text), a character device, and a file whose
    // only line is a comment.
    TempTree tree;
    tree.Folder("folder");
    tree.File("empty.md5", std::string_view("# nothing\n"));
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {tree.Path("folder"), "\" is a folder, not a checksum manifest"},
        {tree.Path("none.md5"), ": No such file or directory"},
        {"/dev/null", "\"/dev/null\" is not a regular file"},
        {tree.Path("empty.md5"), "no properly formatted checksum line in \""},
    };
    for (const auto& c : cases) {
        const vellum::ManifestLoad load = vellum::LoadManifest(c.path);
        EXPECT_FALSE(load.check) << c.path;
        EXPECT_NE(load.error.find(c.error), std::string::npos) << c.path << ": " << load.error;
    }
}

TEST(LoadManifest, AFifoIsReadAsAStream) {
    TempTree tree;
    const std::string fifo = tree.Fifo("SUMS");
    std::string text = "junk\n";
    for (int i = 0; i < 20000; ++i) text += kMd5A + "  f" + std::to_string(i) + "\n";
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
    // thread while LoadManifest reads; the join comes after the load.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const vellum::ManifestLoad load = vellum::LoadManifest(fifo);
    writer.join();
    ASSERT_TRUE(load.check) << load.error;
    // The folder of a FIFO manifest is the one it sits in, so its names resolve under the tree
    // root.
    EXPECT_EQ(load.folder, tree.root());
    EXPECT_EQ(load.bad_lines, std::vector<std::int64_t>{1});
    EXPECT_EQ(load.check->Algorithms(tree.Path("f19999")),
              std::vector<DigestAlgorithm>{DigestAlgorithm::Md5});
}

}  // namespace
