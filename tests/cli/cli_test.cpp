// vellum-cli as a user runs it: real trees, its standard output, standard error and exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_run.h"

namespace {

namespace fs = std::filesystem;
using vellum::test::CliRun;
using vellum::test::ExpectReport;
using vellum::test::kDate;
using vellum::test::kElapsed;
using vellum::test::RunCli;
using vellum::test::SplitLines;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vellum-cli-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "disc" / "sub");
        Write("disc/sub/a.bin", 5000);
        Write("disc/b.bin", 2097152 + 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const std::string& relative, std::size_t size) {
        std::ofstream(root_ / relative, std::ios::binary) << std::string(size, 'x');
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
    fs::path root_;
};

TEST_F(CliTest, CleanTreeGivesTheFullReportAndStatusZeroWithEitherBuffer) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--big-buffer"}}) {
        auto args = options;
        args.push_back(Path("disc"));
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");  // not a terminal: no status line
        ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "2 files in",
                               "2 folders", "2,102,153 bytes", "", kElapsed, "Done."});
    }
}

TEST_F(CliTest, ErrorEntriesGiveStatusOneAndRelativePathsAreMadeAbsolute) {
    fs::create_symlink("missing-target", root_ / "disc" / "dangling");
    const CliRun run =
        RunCli({"disc/dangling", "disc/sub/a.bin", "disc/../disc/sub"}, root_.string());
    EXPECT_EQ(run.status, 1);
    const std::string link = Path("disc/dangling");
    ExpectReport(
        run.out,
        {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", link, "Error at position 0.",
         "Cannot open file \"" + link + "\". No such file or directory.", "", "1 error detected",
         "", "3 files in", "1 folder", "10,000 bytes", "", kElapsed, "Done."});
}

TEST_F(CliTest, UsageErrorsSayWhatIsWrongThenShowUsage) {
    const std::vector<std::string> cases[] = {{}, {"--no-such-option", "x"}};
    for (const auto& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const auto lines = SplitLines(run.err);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[0].rfind("vellum-cli: ", 0) == 0) << lines[0];
        EXPECT_NE(run.err.find("Usage: vellum-cli"), std::string::npos);
    }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--big-buffer"), std::string::npos);
    EXPECT_NE(help.out.find("130"), std::string::npos);  // the exit statuses are documented
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(vellum-cli \d+\.\d+)")))
        << version.out;
}

TEST_F(CliTest, VanishedPathsReadNothingAndSucceed) {
    const CliRun run = RunCli({Path("gone"), "/dev/null"});
    EXPECT_EQ(run.status, 0);
    ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "0 file in",
                           "0 folder", "0 byte", "", kElapsed, "Done."});
}

}  // namespace
