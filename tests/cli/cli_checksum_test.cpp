// vellum-cli --sums and --write-sums, with coreutils' own md5sum and sha256sum as the oracle.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "test_tree.h"
#include "tool_run.h"

namespace {

using vellum::test::CliProcess;
using vellum::test::RunCli;
using vellum::test::RunTool;
using vellum::test::SplitLines;
using vellum::test::TempTree;

// The lines of out from the checksum line to the blank line after the problems.
std::vector<std::string> ChecksumPart(const std::string& out) {
    const auto lines = SplitLines(out);
    std::vector<std::string> part;
    bool in = false;
    for (const std::string& line : lines) {
        if (line.rfind("Checksums (", 0) == 0) in = true;
        if (!in) continue;
        if (line.empty()) break;
        part.push_back(line);
    }
    return part;
}

// A disc's worth of names coreutils escapes or that are not ASCII, with a manifest made by tool.
class Disc {
public:
    explicit Disc(const std::string& tool, const std::string& manifest) : manifest_(manifest) {
        tree_.File("a.txt", std::string_view("hello\n"));
        tree_.File("back\\slash.txt", std::string_view("backslash"));
        tree_.File("new\nline.txt", std::string_view("newline"));
        tree_.File("sub/Grüße.txt", std::string_view("non-ASCII"));
        tree_.File("sub/big.bin", 3000000);
        std::vector<std::string> argv = {
            tool,         "--", "a.txt", "back\\slash.txt", "new\nline.txt", "sub/Grüße.txt",
            "sub/big.bin"};
        const auto run = RunTool(argv, tree_.root());
        EXPECT_EQ(run.status, 0) << run.output;
        std::ofstream(tree_.Path(manifest_), std::ios::binary) << run.output;
    }
    std::string Path(const std::string& name) const { return tree_.Path(name); }
    std::string Manifest() const { return tree_.Path(manifest_); }
    const std::string& root() const { return tree_.root(); }

private:
    TempTree tree_;
    std::string manifest_;
};

struct Tool {
    const char* tool;
    const char* manifest;
};

class CliSums : public ::testing::TestWithParam<Tool> {};

TEST_P(CliSums, AGoodDiscPasses) {
    Disc disc(GetParam().tool, GetParam().manifest);
    const auto run = RunCli({"--sums", disc.Manifest()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ChecksumPart(run.out), std::vector<std::string>{std::string("Checksums (") +
                                                              GetParam().manifest + "): 5 OK"});
    EXPECT_EQ(run.err, "");
}

TEST_P(CliSums, TellsAFailedAMissingAndAnUnlistedFileApartWithStatusThree) {
    Disc disc(GetParam().tool, GetParam().manifest);
    std::ofstream(disc.Path("sub/Grüße.txt"), std::ios::binary) << "non-ASCIi";  // one byte
    std::filesystem::remove(disc.Path("new\nline.txt"));
    std::ofstream(disc.Path("extra.txt")) << "extra";
    const auto run = RunCli({"--sums", disc.Manifest(), disc.root()});
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_EQ(ChecksumPart(run.out),
              (std::vector<std::string>{std::string("Checksums (") + GetParam().manifest +
                                            "): 3 OK, 1 FAILED, 1 missing, 1 not listed",
                                        "\\Missing: " + disc.root() + "/new\\nline.txt",
                                        "FAILED: " + disc.Path("sub/Grüße.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Coreutils, CliSums,
                         ::testing::Values(Tool{"md5sum", "md5sum.txt"},
                                           Tool{"sha256sum", "SHA256SUMS"}),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                             return std::string(info.param.tool);
                         });

TEST(CliSumsManifest, TagFormMixedAlgorithmsAndBadLines) {
    TempTree tree;
    tree.File("x.txt", std::string_view("x"));
    tree.File("y.txt", std::string_view("y"));
    const auto md5 = RunTool({"md5sum", "--tag", "x.txt"}, tree.root());
    const auto sha = RunTool({"sha256sum", "y.txt"}, tree.root());
    std::ofstream(tree.Path("mixed.sums")) << md5.output << "# a comment\n\nnot a checksum line\n"
                                           << sha.output;
    const auto run = RunCli({"--sums", tree.Path("mixed.sums")});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ChecksumPart(run.out), std::vector<std::string>{"Checksums (mixed.sums): 2 OK"});
    EXPECT_NE(run.err.find("mixed.sums: 4: improperly formatted checksum line"), std::string::npos)
        << run.err;
}

TEST(CliSumsManifest, NoValidLineOrNoManifestIsAUsageError) {
    TempTree tree;
    std::ofstream(tree.Path("empty.md5")) << "# nothing here\nrubbish\n";
    for (const std::string& manifest : {tree.Path("empty.md5"), tree.Path("none.md5")}) {
        const auto run = RunCli({"--sums", manifest});
        EXPECT_EQ(run.status, 2) << manifest;
        EXPECT_EQ(run.out, "") << manifest;
    }
}

TEST(CliWriteSums, WritesAManifestSha256sumChecks) {
    Disc disc("sha256sum", "unused");
    std::filesystem::remove(disc.Manifest());
    const std::string manifest = disc.Path("SHA256SUMS");
    const auto first = RunCli({"--write-sums", manifest, disc.root()});
    EXPECT_EQ(first.status, 0) << first.err;
    auto check = RunTool({"sha256sum", "-c", "--strict", "SHA256SUMS"}, disc.root());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(SplitLines(check.output).size(), 5U) << check.output;
    // Written again over the old one: neither the manifest nor its temporary file is listed.
    const auto again = RunCli({"--write-sums", manifest, "--sums-algorithm", "md5", disc.root()});
    EXPECT_EQ(again.status, 0) << again.err;
    check = RunTool({"md5sum", "-c", "--strict", "SHA256SUMS"}, disc.root());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(SplitLines(check.output).size(), 5U) << check.output;
}

TEST(CliWriteSums, AnAbortedRunLeavesNoManifest) {
    TempTree tree;
    for (int i = 0; i < 50; ++i) tree.File("f" + std::to_string(i) + ".bin", 20 << 20);
    const std::string manifest = tree.Path("SHA256SUMS");
    CliProcess cli({"--write-sums", manifest, "--cached", tree.root()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
        EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
    }
}

}  // namespace
