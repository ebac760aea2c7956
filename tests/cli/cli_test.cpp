// vellum-cli as a user runs it: real trees, its standard output, standard error and exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// A path that names nothing to read is told with its reason; the others are read.
TEST_F(CliTest, EachPathThatIsNeitherFileNorFolderIsNamedWithItsReason) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const struct {
        std::string arg;
        std::string message;
    } cases[] = {
        {Path("gone"), "vellum-cli: " + Path("gone") + ": No such file or directory"},
        {"", "vellum-cli: \"\": No such file or directory"},
        {Path("disc/b.bin/x"), "vellum-cli: " + Path("disc/b.bin/x") + ": Not a directory"},
        {Path("fifo"), "vellum-cli: " + Path("fifo") + ": a FIFO, not a file or folder"},
        {"/dev/null", "vellum-cli: /dev/null: a device, not a file or folder"},
    };
    for (const auto& c : cases) {
        // Nothing usable: a usage error, and no report.
        const CliRun alone = RunCli({c.arg});
        EXPECT_EQ(alone.status, 2) << c.arg;
        EXPECT_EQ(alone.out, "") << c.arg;
        EXPECT_EQ(alone.err, c.message + "\n");
        // Beside a file that can be read: that file is read, and the run is not clean.
        const CliRun beside = RunCli({c.arg, Path("disc/sub/a.bin")});
        EXPECT_EQ(beside.status, 1) << c.arg;
        EXPECT_EQ(beside.err, c.message + "\n");
        ExpectReport(beside.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "",
                                  "1 file in", "0 folder", "5,000 bytes", "", kElapsed, "Done."});
    }
}

TEST_F(CliTest, RejectsOptionValuesThatWouldBeIgnoredOrMeanNothing) {
    std::vector<std::vector<std::string>> cases = {
        {"--map-time", "nan"},   {"--map-time", "-1"},  {"--map-time", "inf"},
        {"--map-time", "1e999"}, {"--slow", "nan"},     {"--slow", "-0.5"},
        {"--json", ""},          {"--only-failed", ""}, {"--map-time", "5s"},
    };
#ifdef VELLUM_HAVE_CHECKSUMS
    cases.push_back({"--sums", ""});
    cases.push_back({"--write-sums", ""});
#endif
    for (auto args : cases) {
        const std::string option = args[0];
        args.push_back(Path("disc"));
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2) << option << " " << args[1];
        EXPECT_EQ(run.out, "");
        const auto lines = SplitLines(run.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("vellum-cli: " + option + ": ", 0), 0U) << lines[0];
        // A plain message, not the largest double spelt out.
        EXPECT_LT(lines[0].size(), 100U) << lines[0];
    }
}

// Every output is checked against the inputs and the other outputs, by identity and by path,
// before anything is opened for writing: the file to be read is never truncated.
TEST_F(CliTest, RefusesAResultFileThatIsAnInput) {
    const std::string file = Path("disc/sub/a.bin");
    fs::create_symlink(file, root_ / "link");
    fs::create_hard_link(file, root_ / "hard");
    std::ofstream(Path("old.jsonl"))
        << "{\"type\":\"job\",\"format\":\"vellum-result\",\"format_version\":1}\n";
    const std::vector<std::string> cases[] = {
        {"--json", file, file},
        {"--json", "disc/sub/../sub/a.bin", file},
        {"--json", Path("link"), file},
        {"--json", Path("hard"), file},
        {"--json", Path("disc"), Path("disc")},
        {"--only-failed", Path("old.jsonl"), "--json", Path("old.jsonl"), file},
    };
    for (const auto& args : cases) {
        const CliRun run = RunCli(args, root_.string());
        EXPECT_EQ(run.status, 2) << args[1];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("\" is also "), std::string::npos) << run.err;
        EXPECT_EQ(fs::file_size(file), 5000U) << args[1];
        EXPECT_GT(fs::file_size(Path("old.jsonl")), 0U);
    }
}

// The result file lies in the folder read: the job does not read what it is writing, however the
// folder is spelt.
TEST_F(CliTest, TheResultFileIsLeftOutOfTheWalk) {
    fs::create_directory_symlink(root_ / "disc", root_ / "linked");
    for (const std::string& folder : {std::string("disc"), Path("disc/sub/.."), Path("linked")}) {
        const CliRun run = RunCli({"--json", "disc/r.jsonl", folder}, root_.string());
        EXPECT_EQ(run.status, 0) << folder << run.err;
        EXPECT_NE(run.out.find("\n2 files in\n"), std::string::npos) << folder << run.out;
        std::ifstream in(Path("disc/r.jsonl"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("r.jsonl"), std::string::npos) << text;
        EXPECT_NE(text.find("\"files\":2"), std::string::npos) << text;
    }
}

// A closed standard output is opened on the null device before anything else, so the result
// file cannot take its place and receive the report.
TEST_F(CliTest, AClosedStandardOutputDoesNotBecomeTheResultFile) {
    vellum::test::CliSetup setup;
    setup.out = vellum::test::Sink::Closed;
    vellum::test::CliProcess cli({"--json", Path("r.jsonl"), Path("disc")}, setup);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    const auto lines = SplitLines([&] {
        std::ifstream in(Path("r.jsonl"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());
    ASSERT_EQ(lines.size(), 4U);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("{\"type\":", 0), 0U) << line;
}

// The reader of standard output has gone (a pipe into "head -1"): a request to stop, not death
// by SIGPIPE; the result file is ended with its summary.
TEST_F(CliTest, AStandardOutputWhoseReaderIsGoneStopsTheJobWithItsSummary) {
    vellum::test::CliSetup setup;
    setup.out = vellum::test::Sink::Broken;
    vellum::test::CliProcess cli({"--json", Path("r.jsonl"), Path("disc")}, setup);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Err(), "vellum-cli: standard output: Broken pipe\n");
    const auto lines = SplitLines([&] {
        std::ifstream in(Path("r.jsonl"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"type\":\"summary\""), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\"aborted\":true"), std::string::npos) << lines.back();
}

// Names holding control characters: escaped on a terminal, so that they cannot move the cursor
// or fake report lines; the exact bytes in a file.
TEST_F(CliTest, ControlCharactersInNamesAreEscapedOnATerminalOnly) {
    const std::string name = "evil\033[2J\nError at position 0.\r\x7f\xc2\x9b.bin";
    fs::create_symlink("missing-target", root_ / name);  // fails to open: the report names it
    const std::string escaped = "evil\\033[2J\\nError at position 0.\\r\\177\\302\\233.bin";
    for (const auto sink : {vellum::test::Sink::Terminal, vellum::test::Sink::File}) {
        vellum::test::CliSetup setup;
        setup.out = sink;
        vellum::test::CliProcess cli({Path(name)}, setup);
        EXPECT_EQ(cli.Wait(), 1);
        const std::string out = cli.Out();
        if (sink == vellum::test::Sink::Terminal) {
            EXPECT_EQ(out.find('\033'), std::string::npos) << out;
            EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << out;
            EXPECT_NE(out.find(root_.string() + "/" + escaped), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(root_.string() + "/" + name + "\n"), std::string::npos) << out;
        }
    }
}

}  // namespace
