// vellum-cli --only-failed: what an earlier result gives to read again, and how a result that is
// cut short, has no problem or is not a result is told.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "test_tree.h"

namespace {

using vellum::test::RunCli;
using vellum::test::TempTree;

const std::string kJob =
    R"({"type":"job","format":"vellum-result","format_version":1,"version":"3.0.0","paths":[]})";

std::string FileLine(const std::string& path, const std::string& status) {
    return R"({"type":"file","path":")" + path + R"(","status":")" + status + "\"}";
}

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A run killed while it wrote its result leaves a last line cut short: every line before it is
// used, and standard error says so.
TEST(CliOnlyFailed, AResultCutShortIsUsedUpToItsLastCompleteLine) {
    TempTree tree;
    tree.Link("gone.bin", tree.Path("nowhere"));  // cannot be opened
    tree.File("fine.bin", 100);
    const std::string result = tree.Path("r.jsonl");
    const auto first = RunCli({"--json", result, tree.Path("gone.bin"), tree.Path("fine.bin")});
    ASSERT_EQ(first.status, 1) << first.err;
    std::string text = Text(result);
    ASSERT_EQ(text.substr(text.size() - 2), "}\n");
    std::filesystem::resize_file(result, text.size() - 10);  // into the summary line

    const auto again = RunCli({"--only-failed", result});
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(again.err, "vellum-cli: --only-failed: the last line of \"" + result +
                             "\" is incomplete (the run that wrote it was cut short); the lines "
                             "before it are used\n");
    EXPECT_NE(again.out.find("\nCannot open file \"" + tree.Path("gone.bin")), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("\n1 file in\n"), std::string::npos) << again.out;

    // Cut inside a file's line: that file is left out with its line.
    std::ofstream(result, std::ios::binary)
        << kJob << "\n"
        << FileLine(tree.Path("fine.bin"), "read_failed") << "\n"
        << FileLine(tree.Path("gone.bin"), "open_failed").substr(0, 30);
    const auto cut = RunCli({"--only-failed", result});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("is incomplete"), std::string::npos) << cut.err;
    EXPECT_NE(cut.out.find("\n1 file in\n0 folder\n100 bytes\n"), std::string::npos) << cut.out;
}

// Nothing to read again is an empty job that succeeds, not a usage error.
TEST(CliOnlyFailed, AResultWithoutProblemsIsAnEmptyJob) {
    TempTree tree;
    tree.File("fine.bin", 100);
    const std::string result = tree.Path("r.jsonl");
    ASSERT_EQ(RunCli({"--json", result, tree.Path("fine.bin")}).status, 0);
    const auto again = RunCli({"--only-failed", result});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "vellum-cli: --only-failed: \"" + result +
                             "\" lists no file or folder with a problem: nothing to read again\n");
    EXPECT_NE(again.out.find("\n0 file in\n0 folder\n0 byte\n"), std::string::npos) << again.out;
}

// What is not a result, or breaks its format, is a usage error whose message names the line;
// nothing is read.
TEST(CliOnlyFailed, BadInputIsAUsageErrorNamingTheLine) {
    TempTree tree;
    const std::string result = tree.Path("r.jsonl");
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {kJob + "\n" + R"({"type":"file","path":"/x","path_hex":"2fzz","status":"damaged"})" + "\n",
         "line 2: \"path_hex\" holds a character that is not a hex digit"},
        {kJob + "\n" + R"({"type":"file","path":5,"status":"damaged"})" + "\n",
         "line 2: \"path\" is not a string"},
        {R"({"type":"job","format":"vellum-result","format_version":99})"
         "\n",
         "line 1: format_version 99, but this version of Vellum reads format_version 1 only"},
    };
    for (const auto& c : cases) {
        std::ofstream(result, std::ios::binary) << c.text;
        const auto run = RunCli({"--only-failed", result});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vellum-cli: --only-failed: \"" + result + "\", " + c.message + "\n");
    }
    // An endless stream without a line end is refused after 1 MiB.
    const auto zero = RunCli({"--only-failed", "/dev/zero"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err, "vellum-cli: --only-failed: \"/dev/zero\", line 1: longer than 1 MiB\n");
}

}  // namespace
