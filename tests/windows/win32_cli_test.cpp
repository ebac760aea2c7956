// vellum-cli.exe as a user runs it on Windows: real trees, its standard output, standard error and
// exit status, which are those of the POSIX program; text files end their lines with CR LF.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>

#include "win32_file_services.h"
#include "win_test_process.h"
#include "win_test_tree.h"

namespace {

using vellum::test::ProcessRun;
using vellum::test::WinTempTree;
using Lines = std::vector<std::string>;

std::string CliPath() {
    const std::wstring built = vellum::WideFromUtf8(VELLUM_CLI);
    wchar_t full[MAX_PATH + 1];
    const DWORD n = GetFullPathNameW(built.c_str(), MAX_PATH + 1, full, nullptr);
    return vellum::Utf8FromWide(std::wstring(full, n));
}

ProcessRun RunCli(const Lines& args, const std::string& cwd = {}) {
    return vellum::test::RunProcess(CliPath(), args, cwd);
}

// The lines of a text written in text mode: each ends with CR LF, and no LF stands alone.
Lines TextLines(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end == start || text[end - 1] != '\r') {
            lines.push_back("<LF without CR>");
            continue;
        }
        lines.push_back(text.substr(start, end - 1 - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

// Compares report lines; an expected line starting with "~" is a regular expression, one
// starting with "^" the start of a longer line.
void ExpectReport(const std::string& out, const Lines& expected) {
    const Lines lines = TextLines(out);
    ASSERT_EQ(lines.size(), expected.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!expected[i].empty() && expected[i][0] == '~') {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1))))
                << "line " << i + 1 << ": " << lines[i];
        } else if (!expected[i].empty() && expected[i][0] == '^') {
            const std::string start = expected[i].substr(1);
            EXPECT_TRUE(lines[i].size() > start.size() && lines[i].rfind(start, 0) == 0)
                << "line " << i + 1 << ": " << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
}

// The date and time come in the user's regional format, which differs between machines.
const char* const kDate = R"(~\S*\d\S*( .*\d.*)?)";
const char* const kElapsed = R"(~Time elapsed: \d\d+:\d\d:\d\d)";

class WinCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.File("disc\\sub\\a.bin", 5000);
        tree_.File("disc\\b.bin", 2097152 + 1);
    }
    WinTempTree tree_;
};

TEST_F(WinCliTest, CleanTreeGivesTheFullReportAndStatusZeroWithEitherBufferAndCache) {
    for (const Lines& options :
         {Lines{}, Lines{"--big-buffer"}, Lines{"--cached"}, Lines{"--cached", "--big-buffer"}}) {
        Lines args = options;
        args.push_back(tree_.Path("disc"));
        const ProcessRun run = RunCli(args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");  // not a console: no status line
        ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "2 files in",
                               "2 folders", "2,102,153 bytes", "", kElapsed, "Done."});
    }
}

TEST_F(WinCliTest, ErrorEntriesGiveStatusOneWithUnicodeAndRelativePathsAsGiven) {
    const std::string held = tree_.File("disc\\held.log", 10);
    const std::string greek = tree_.File("Ελληνικά 日本語 😀.bin", 3000);
    const vellum::test::FileHeldByAnotherProcess writer(held);
    const ProcessRun run =
        RunCli({"disc\\held.log", greek, "disc\\..\\disc\\sub", "/no/such/path"}, tree_.root());
    EXPECT_EQ(run.exit_code, 1);
    ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", held,
                           "Error at position 0.", "^Cannot open file \"" + held + "\". ", "",
                           "1 error detected", "", "3 files in", "1 folder", "8,000 bytes", "",
                           kElapsed, "Done."});
}

TEST_F(WinCliTest, UsageErrorsSayWhatIsWrongThenShowUsage) {
    for (const Lines& args : {Lines{}, Lines{"--no-such-option", "x"}, Lines{"/big-buffer"}}) {
        const ProcessRun run = RunCli(args);
        if (args.size() == 1) {
            // "/big-buffer" is a path that does not exist, not an option: named, and with no
            // other path a usage error without the usage.
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(TextLines(run.err).size(), 1U) << run.err;
            EXPECT_EQ(run.err.rfind("vellum-cli: /big-buffer: ", 0), 0U) << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        const Lines lines = TextLines(run.err);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("vellum-cli: ", 0), 0u) << lines[0];
        EXPECT_NE(run.err.find("Usage: vellum-cli"), std::string::npos);
    }
}

TEST_F(WinCliTest, HelpAndVersionGoToStandardOutput) {
    const ProcessRun help = RunCli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--big-buffer"), std::string::npos);
    EXPECT_NE(help.out.find("130"), std::string::npos);
    EXPECT_NE(help.out.find("Ctrl-Break"), std::string::npos);
    const ProcessRun version = RunCli({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(vellum-cli \d+\.\d+)")))
        << version.out;
}

// A path that names nothing to read is told with the reason; with no other path the run is a
// usage error, beside a file that is read the run is not clean.
TEST_F(WinCliTest, PathsThatAreNeitherFileNorFolderAreNamed) {
    const std::string gone = tree_.Path("gone");
    const ProcessRun alone = RunCli({gone, "NUL", "CON"});
    EXPECT_EQ(alone.exit_code, 2);
    EXPECT_EQ(alone.out, "");
    const Lines lines = TextLines(alone.err);
    ASSERT_EQ(lines.size(), 3U) << alone.err;
    EXPECT_EQ(lines[0].rfind("vellum-cli: " + gone + ": ", 0), 0U) << lines[0];
    EXPECT_GT(lines[0].size(), ("vellum-cli: " + gone + ": ").size());
    EXPECT_EQ(lines[1], "vellum-cli: NUL: a device, not a file or folder");
    EXPECT_EQ(lines[2], "vellum-cli: CON: a device, not a file or folder");
    const ProcessRun beside = RunCli({gone, tree_.Path("disc\\sub\\a.bin")});
    EXPECT_EQ(beside.exit_code, 1);
    ExpectReport(beside.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "1 file in",
                              "0 folder", "5,000 bytes", "", kElapsed, "Done."});
}

}  // namespace
