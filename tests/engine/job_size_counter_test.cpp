// The job's size counted ahead on real trees: the same files, folders and bytes as the job's own
// counts at its end, whatever the walk meets.

#include "job/job_size_counter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "job_runner.h"
#include "platform/read_buffers.h"
#include "test_tree.h"

namespace {

using vellum::JobOptions;
using vellum::JobSizeCounter;
using vellum::test::TempTree;

// Counts options' paths ahead and waits until the count has ended.
struct Count {
    // The three totals read from a counter once it has ended, compared one by one with the job's
    // file_count, folder_count and total_bytes.
    std::int64_t files, folders, bytes;
};
Count CountAhead(const JobOptions& options) {
    JobSizeCounter counter(options);
    // A stopped counter stays not done, as the last test shows, so the loop that polls Done with
    // yield would never end; the counter is never stopped here.
    counter.Start();
    while (!counter.Done()) std::this_thread::yield();
    return {counter.Files(), counter.Folders(), counter.Bytes()};
}

struct TreeCase {
    const char* name;
    // Makes the tree and returns the job's options for it.
    std::function<JobOptions(TempTree&)> make;
};

class CountAheadTable : public testing::TestWithParam<TreeCase> {};

// The count is taken to its end before the job runs on the same options, so both see the same tree
// and must agree exactly.
TEST_P(CountAheadTable, EqualsTheJobsFinalCounts) {
    TempTree tree;
    const JobOptions options = GetParam().make(tree);
    const Count ahead = CountAhead(options);
    vellum::test::JobRun run;
    run.options = options;
    const auto job = vellum::test::RunJob(run);
    EXPECT_EQ(ahead.files, job.file_count);
    EXPECT_EQ(ahead.folders, job.folder_count);
    EXPECT_EQ(ahead.bytes, job.total_bytes);
    // Without this check, a tree that neither side counts would pass with all zeros.
    EXPECT_GT(job.file_count + job.folder_count, 0);
}

JobOptions Paths(std::vector<std::string> paths) {
    JobOptions options;
    options.paths = std::move(paths);
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CountAheadTable,
    testing::Values(
        TreeCase{"nested_hidden_and_empty",
                 [](TempTree& t) {
                     t.File("empty", 0);
                     t.File(".hidden", 100);
                     t.File(".dir/inner", 5000);
                     // 12289 bytes: three whole 4096-byte requests and one byte more.
                     t.File("a/b/c/deep", 4096 * 3 + 1);
                     t.Folder("a/empty-folder");
                     return Paths({t.root()});
                 }},
        TreeCase{"links_are_walked_as_the_job_walks_them",
                 [](TempTree& t) {
                     t.File("top/sub/f", 3000);
                     // "up" and "elsewhere" lead back above themselves, and "gone" points nowhere;
                     // the listed link names top/sub a second time.
                     t.Link("top/sub/up", "..");
                     t.Link("top/sub/elsewhere", t.root());
                     t.Link("top/file-link", "sub/f");
                     t.Link("top/gone", "nowhere");
                     return Paths({t.Path("top"), t.Link("listed", "top/sub")});
                 }},
        TreeCase{"special_files_are_left_out",
                 [](TempTree& t) {
                     t.Fifo("pipe");
                     t.File("real", 7);
                     // The pipe is met in the walk and also listed directly, and /dev/null is a
                     // device listed by path.
                     return Paths({t.root(), t.Path("pipe"), "/dev/null"});
                 }},
        TreeCase{"skipped_paths_are_left_out",
                 [](TempTree& t) {
                     JobOptions options = Paths({t.root()});
                     // The skipped files exist in the tree, so they are counted only if skip is
                     // ignored.
                     options.skip = {t.File("sums.sha256", 900), t.File("sums.sha256.tmp", 80)};
                     t.File("data", 1234);
                     return options;
                 }},
        TreeCase{"listed_twice_counts_twice",
                 [](TempTree& t) {
                     const std::string file = t.File("data/x", 10);
                     // The file is listed alone and again inside its folder, and the last path
                     // does not exist.
                     return Paths({file, t.Path("data"), t.Path("never-made")});
                 }},
        TreeCase{"pseudo_file_systems_are_counted_not_listed",
                 [](TempTree& t) {
                     t.File("f", 1);
                     // The tree's one file is listed next to pseudo-file-system folders and a file
                     // inside them.
                     return Paths({t.root(), "/proc", "/sys/kernel", "/proc/self/status"});
                 }}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(CountAhead, StopsWhenAskedAndIsThenNotDone) {
    TempTree tree;
    for (int i = 0; i < 200; ++i)
        tree.File("d" + std::to_string(i % 20) + "/f" + std::to_string(i), 1);
    JobSizeCounter counter(Paths({tree.root()}));
    // Stop is called before Start, so the thread stops before its first entry.
    counter.Stop();
    counter.Start();
    // Destroying it waits for the thread, which saw the stop before its first entry.
    EXPECT_FALSE(counter.Done());
    // Nothing was counted, because the stop came before any entry.
    EXPECT_EQ(counter.Files(), 0);
}

}  // namespace
