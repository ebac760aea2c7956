// The result a job keeps for a front end that writes it afterwards (JobOptions::result) against
// the one vellum-cli --json writes as it goes, for the same paths on a file system that really
// fails: the same lines in the same order, field for field, times aside.

#include "results/job_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "checksums/checksum_check.h"
#include "cli_run.h"
#include "fault_fs_mount.h"
#include "job_runner.h"
#include "tool_run.h"

namespace {

using vellum::test::CliProcess;
using vellum::test::FaultFsMount;

struct KeptResultCase {
    const char* name;
    const char* config;
    bool map;
};

std::ostream& operator<<(std::ostream& out, const KeptResultCase& c) {
    return out << c.name;
}

// Each case has a damaged file, one that cannot be opened, a folder that cannot be listed and
// files that read, one with a name beyond ASCII.
constexpr const char* kTree =
    "file disc/good.bin size=10000\n"
    "file disc/bad.bin size=1M bad=300000+5000 direct_io\n"
    "file disc/locked.bin size=5000 open_error=EACCES\n"
    "file disc/gr\xc3\xbc\xc3\x9f"
    "e.bin size=300\n"
    "dir disc/shut list_error=EIO\n"
    "file disc/sub/empty.bin size=0\n";

const KeptResultCase kCases[] = {
    {"Plain", kTree, false},
    {"Map", kTree, true},
};

// The lines with the clock's fields masked: when the job started and ended, how long each file
// and the job took and the speed that makes, the slowest read; the speed lines vellum-cli writes
// every second are left out. Every other field and the order of the fields is kept.
std::vector<std::string> WithoutTimes(const std::string& text) {
    static const std::regex stamps(R"re("(started|ended)":"[^"]*")re");
    static const std::regex speed(R"re("mb_per_s":([-+.0-9eE]+|null))re");
    static const std::regex slowest(R"re("slowest_read":\{[^}]*\})re");
    static const std::regex seconds(R"re("seconds":[-+.0-9eE]+)re");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(R"({"type":"speed")")) continue;
        line = std::regex_replace(line, stamps, "\"$1\":\"<time>\"");
        line = std::regex_replace(line, speed, "\"mb_per_s\":<speed>");
        line = std::regex_replace(line, slowest, "\"slowest_read\":<read>");
        line = std::regex_replace(line, seconds, "\"seconds\":<seconds>");
        lines.push_back(line);
    }
    return lines;
}

class KeptResult : public ::testing::TestWithParam<KeptResultCase> {};

TEST_P(KeptResult, IsTheCliResult) {
    const KeptResultCase& c = GetParam();
    VELLUM_MOUNT_FAULTFS(fs, c.config);
    vellum::test::JobRun run;
    run.options.paths = {fs.Path("disc")};
    run.options.map = c.map;
    auto kept = std::make_shared<vellum::JobResult>();
    run.options.sinks.push_back(kept);
    vellum::test::RunJob(run);
    ASSERT_TRUE(kept->ended());
    const std::string text = kept->Text();

    const std::string json = fs.root() + "/../cli.jsonl";
    std::vector<std::string> args = {"--json", json, fs.Path("disc")};
    if (c.map) args.insert(args.begin(), "--map");
    CliProcess cli(args);
    EXPECT_EQ(cli.Wait(), 1);
    std::ifstream in(json, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(WithoutTimes(text), WithoutTimes(expected));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    for (const char* part : {"\"status\":\"open_failed\"", "\"status\":\"list_failed\"",
                             c.map ? "\"status\":\"damaged\"" : "\"status\":\"read_failed\"",
                             "gr\xc3\xbc\xc3\x9f"
                             "e.bin"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

#ifdef VELLUM_HAVE_CHECKSUMS
// With a manifest: the files read to their end are hashed beside the next file's reading, so
// their outcomes are kept once their verdicts are in; the order and the verdicts must still be
// vellum-cli's.
TEST(KeptResultWithChecksums, IsTheCliResult) {
    // Two files read slowly enough (2 ms a request) for their digests to be finished beside the
    // next file's reading; the others are finished at once.
    VELLUM_MOUNT_FAULTFS(fs,
                         "file disc/good.bin size=10000 slow_ms=2\n"
                         "file disc/bad.bin size=1M bad=300000+5000 direct_io\n"
                         "file disc/locked.bin size=5000 open_error=EACCES\n"
                         "file disc/gr\xc3\xbc\xc3\x9f"
                         "e.bin size=300 slow_ms=2\n"
                         "dir disc/shut list_error=EIO\n"
                         "file disc/sub/empty.bin size=0\n");
    const std::filesystem::path root(fs.root());
    const std::string folder = root.parent_path().string();
    const std::string disc = root.filename().string() + "/disc/";
    const vellum::test::ToolRun md5 = vellum::test::RunTool({"md5sum", disc + "good.bin",
                                                             disc + "gr\xc3\xbc\xc3\x9f"
                                                                    "e.bin",
                                                             disc + "sub/empty.bin"},
                                                            folder);
    ASSERT_EQ(md5.status, 0) << md5.output;
    std::string manifest = md5.output;
    manifest[0] = manifest[0] == '0' ? '1' : '0';  // good.bin's digest now differs
    manifest += "00000000000000000000000000000000  " + disc + "locked.bin\n";
    manifest += "00000000000000000000000000000000  " + disc + "missing.bin\n";
    const std::string manifest_path = folder + "/MD5SUMS";
    std::ofstream(manifest_path, std::ios::binary) << manifest;

    vellum::test::JobRun run;
    run.options.paths = {fs.Path("disc")};
    run.options.sums = vellum::LoadManifest(manifest_path).check;
    ASSERT_TRUE(run.options.sums);
    auto kept = std::make_shared<vellum::JobResult>();
    run.options.sinks.push_back(kept);
    vellum::test::RunJob(run);
    ASSERT_TRUE(kept->ended());
    const std::string text = kept->Text();

    const std::string json = folder + "/cli.jsonl";
    CliProcess cli({"--json", json, "--sums", manifest_path, fs.Path("disc")});
    EXPECT_EQ(cli.Wait(), 1);
    std::ifstream in(json, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(WithoutTimes(text), WithoutTimes(expected));
    for (const char* part :
         {"\"status\":\"ok\"", "\"status\":\"failed\"", "\"status\":\"unreadable\"",
          "\"status\":\"missing\"", "\"status\":\"not_listed\""}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(MapOrNot, KeptResult, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's speed lines go where vellum-cli writes them: each before the first file that had
// not ended at the job's position when it was taken.
TEST(KeptResultSpeedLines, StandBeforeTheFileTheyWereTakenIn) {
    vellum::JobResult kept;
    kept.JobBegins({});
    for (const auto& [name, size] : {std::pair{"a", 100}, {"b", 0}, {"c", 50}, {"d", 10}}) {
        vellum::FileOutcome o;
        o.path = name;
        o.size = size;
        kept.FileDone(o);
    }
    kept.SetSpeedLines({{40, "s40"}, {100, "s100"}, {120, "s120"}, {160, "s160"}});
    std::vector<std::string> order;
    std::istringstream in(kept.Text());
    for (std::string line; std::getline(in, line);) {
        const auto path = line.find("\"path\":\"");
        order.push_back(line.rfind('s', 0) == 0     ? line
                        : path != std::string::npos ? line.substr(path + 8, 1)
                                                    : "job");
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"job", "s40", "a", "b", "s100", "s120", "c", "d", "s160"}));
}

}  // namespace
