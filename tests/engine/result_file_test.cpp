// Reading an earlier result back (--only-failed): which paths it gives, and how it refuses what
// is not a result.

#include "result_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_tree.h"

namespace {

using vellum::FailedPathList;
using vellum::FailedPaths;

// A minimal first line that FailedPaths takes as a result's job line: "type" is job, "format" is
// vellum-result and "format_version" is 1, the only version the refusal cases below show being
// read.
const std::string kJob =
    R"({"type":"job","format":"vellum-result","format_version":1,"version":"3.0.0","paths":[]})";

// Wraps text in a stream and reads it under the name "r.jsonl", which every expected message
// quotes; a refusal reaches the caller as std::runtime_error.
FailedPathList Read(const std::string& text) {
    std::istringstream in(text);
    return FailedPaths(in, "r.jsonl");
}

// Every file or folder with a problem of any kind, a checksum that failed among them; neither
// files read well nor listed files that were not there.
TEST(FailedPaths, GivesEveryFileWithAProblemInOrder) {
    // A blank line, a line of an unknown type and the summary are passed over, and statuses ok and
    // missing give nothing; read_failed, a failed checksum inside an ok file, a folder's
    // list_failed and damaged each give their path, in file order.
    const std::string text =
        kJob + "\n" +
        R"({"type":"file","path":"/d/ok","size":1,"status":"ok"})"
        "\n"
        R"({"type":"file","path":"/d/bad","status":"read_failed"})"
        "\n\n"
        R"({"type":"file","path":"/d/sum","status":"ok","checksum":{"algorithm":"md5","expected":"00","actual":"11","status":"failed"}})"
        "\n"
        R"({"type":"file","path":"/d/fine","status":"ok","checksum":{"status":"ok"}})"
        "\n"
        R"({"type":"file","path":"/d/gone","status":"missing"})"
        "\n"
        R"({"type":"folder","path":"/d/shut","status":"list_failed","message":"x"})"
        "\n"
        R"({"type":"file","path":"/d/\ufffd.bin","path_hex":"2f642fFF2e62696e","status":"damaged"})"
        "\n"
        R"({"type":"file","path":"/d/slow","status":"ok","slow":true})"
        "\n"
        R"({"type":"something new","path":7})"
        "\n"
        R"({"type":"summary","files":7})"
        "\n";
    const FailedPathList failed = Read(text);
    // The damaged entry's path is taken from path_hex, not from path, so it holds the raw byte
    // 0xFF rather than the U+FFFD in its JSON path; uppercase hex digits are accepted.
    EXPECT_EQ(failed.paths,
              (std::vector<std::string>{"/d/bad", "/d/sum", "/d/shut", "/d/\xff.bin"}));
    EXPECT_FALSE(failed.last_line_cut);
}

// A result whose writing was cut short (a full disk, a killed run) is used up to its last
// complete line, and says so; a result with no problem gives no path.
TEST(FailedPaths, ALastLineCutShortIsLeftOut) {
    const std::string bad = R"({"type":"file","path":"/d/bad","status":"open_failed"})";
    // A line that stops inside a key with no newline: it is left out rather than refused, and the
    // complete line before it still counts.
    const std::string cut = R"({"type":"file","path":"/d/next","stat)";
    FailedPathList failed = Read(kJob + "\n" + bad + "\n" + cut);
    EXPECT_EQ(failed.paths, std::vector<std::string>{"/d/bad"});
    EXPECT_TRUE(failed.last_line_cut);
    // A whole last line without its newline is used.
    failed = Read(kJob + "\n" + bad);
    EXPECT_EQ(failed.paths, std::vector<std::string>{"/d/bad"});
    EXPECT_FALSE(failed.last_line_cut);
    // A result with only ok entries gives an empty list and no error.
    failed = Read(kJob + "\n" + R"({"type":"file","path":"/d/ok","status":"ok"})" + "\n");
    EXPECT_TRUE(failed.paths.empty());
    EXPECT_FALSE(failed.last_line_cut);
}

// Each line that breaks the format is refused with a message naming the line and what is
// wrong, in Vellum's words, never the JSON library's.
TEST(FailedPaths, RefusesWhatTheFormatDoesNotAllowNamingTheLine) {
    const std::string good = R"({"type":"file","path":"/d/a","status":"ok"})";
    const struct {
        // What Read is given; the last rows run to megabytes.
        std::string text;
        // The whole what() text, compared exactly.
        const char* message;
    } cases[] = {
        {"", "\"r.jsonl\" is not a vellum result file"},
        {"\n\n", "\"r.jsonl\" is not a vellum result file"},
        {good + "\n", "\"r.jsonl\" is not a vellum result file (line 1 is not its job line)"},
        {"[1,2]\n", "\"r.jsonl\" is not a vellum result file (line 1 is not its job line)"},
        {R"({"type":"job","format":"other","format_version":1})"
         "\n",
         "\"r.jsonl\" is not a vellum result file (line 1 names no \"format\":\"vellum-result\")"},
        {R"({"type":"job","format":"vellum-result","format_version":99})"
         "\n",
         "\"r.jsonl\", line 1: format_version 99, but this version of Vellum reads "
         "format_version 1 only"},
        {R"({"type":"job","format":"vellum-result","format_version":"1"})"
         "\n",
         "\"r.jsonl\", line 1: \"format_version\" is not a number"},
        {R"({"type":"job","format":"vellum-result","format_version":1.5})"
         "\n",
         "\"r.jsonl\", line 1: format_version 1.5, but this version of Vellum reads "
         "format_version 1 only"},
        {R"({"type":"job","format":"vellum-result"})"
         "\n",
         "\"r.jsonl\", line 1: no \"format_version\""},
        {kJob + "\n" + good + "\nnot json\n" + good + "\n", "\"r.jsonl\", line 3: not JSON"},
        {kJob + "\n" + "\"a string\"\n", "\"r.jsonl\", line 2: not a JSON object"},
        {kJob + "\n" + R"({"type":1,"path":"/d/a","status":"ok"})" + "\n",
         "\"r.jsonl\", line 2: \"type\" is not a string"},
        {kJob + "\n" + R"({"path":"/d/a","status":"ok"})" + "\n",
         "\"r.jsonl\", line 2: no \"type\""},
        {kJob + "\n" + R"({"type":"file","path":["/d/a"],"status":"read_failed"})" + "\n",
         "\"r.jsonl\", line 2: \"path\" is not a string"},
        {kJob + "\n\n" + R"({"type":"file","status":"read_failed"})" + "\n",
         "\"r.jsonl\", line 3: no \"path\""},
        {kJob + "\n" + R"({"type":"file","path":"","status":"read_failed"})" + "\n",
         "\"r.jsonl\", line 2: an empty path"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","status":2})" + "\n",
         "\"r.jsonl\", line 2: \"status\" is not a string"},
        {kJob + "\n" + R"({"type":"folder","path":"/d/a"})" + "\n",
         "\"r.jsonl\", line 2: no \"status\""},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","path_hex":"2f6","status":"damaged"})" +
             "\n",
         "\"r.jsonl\", line 2: \"path_hex\" has an odd number of digits"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","path_hex":"2fzz","status":"damaged"})" +
             "\n",
         "\"r.jsonl\", line 2: \"path_hex\" holds a character that is not a hex digit"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","path_hex":"","status":"damaged"})" + "\n",
         "\"r.jsonl\", line 2: an empty path"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","path_hex":12,"status":"damaged"})" + "\n",
         "\"r.jsonl\", line 2: \"path_hex\" is not a string"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","status":"ok","checksum":"failed"})" + "\n",
         "\"r.jsonl\", line 2: \"checksum\" is not an object"},
        {kJob + "\n" + R"({"type":"file","path":"/d/a","status":"ok","checksum":{"status":0}})" +
             "\n",
         "\"r.jsonl\", line 2: \"status\" is not a string"},
        {kJob + "\n" + std::string(vellum::kMaxResultLine + 1, ' ') + "\n",
         "\"r.jsonl\", line 2: longer than 1 MiB"},
        {std::string(3 << 20, '\0'), "\"r.jsonl\", line 1: longer than 1 MiB"},
    };
    // Every row must throw; a row that returns is a failure, and an exception of another type
    // escapes the catch and fails the test.
    for (const auto& c : cases) {
        // Only the first 120 characters go into the trace, because the long-line rows are
        // megabytes.
        SCOPED_TRACE(c.text.substr(0, 120));
        try {
            Read(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The 3 MiB of NUL bytes has no newline, yet it is refused as too long, not dropped as
            // a cut last line.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A line of exactly the longest length is read.
TEST(FailedPaths, TakesALineOfTheLongestLength) {
    // Padding with spaces after the opening brace keeps the JSON valid. It brings the line to
    // exactly kMaxResultLine bytes without its newline, while kMaxResultLine + 1 spaces are
    // refused above; so the newline is not counted.
    std::string line = R"({"type":"file","path":"/d/a","status":"read_failed"})";
    line.insert(1, std::string(vellum::kMaxResultLine - line.size(), ' '));
    ASSERT_EQ(line.size(), vellum::kMaxResultLine);
    EXPECT_EQ(Read(kJob + "\n" + line + "\n").paths, std::vector<std::string>{"/d/a"});
}

// Reading by path is refused before any line for a folder. It gives the system's error text for a
// file that does not exist.
TEST(FailedPaths, AFolderOrAFileThatIsNotThereIsRefusedWithTheReason) {
    vellum::test::TempTree tree;
    tree.Folder("folder");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {tree.Path("folder"), "\"" + tree.Path("folder") + "\" is a folder, not a result file"},
        {tree.Path("none"), "cannot read \"" + tree.Path("none") + "\": No such file or directory"},
        {"/dev/zero", "\"/dev/zero\", line 1: longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        try {
            FailedPaths(c.path);
            ADD_FAILURE() << c.path << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
