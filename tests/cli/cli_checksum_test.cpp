// vellum-cli --sums and --write-sums, with coreutils' own md5sum and sha256sum as the oracle.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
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

// Checking part of a folder: only the listed files at or under the paths given are checked or
// can be missing; the rest of the manifest was not asked about.
TEST(CliSumsPart, OnlyThePathsGivenAreCheckedOrMissing) {
    Disc disc("sha256sum", "SHA256SUMS");
    std::filesystem::remove(disc.Path("sub/big.bin"));
    const struct {
        std::vector<std::string> paths;
        int status;
        std::vector<std::string> part;
    } cases[] = {
        {{disc.Path("a.txt")}, 0, {"Checksums (SHA256SUMS): 1 OK"}},
        {{disc.Path("a.txt"), disc.Path("back\\slash.txt")}, 0, {"Checksums (SHA256SUMS): 2 OK"}},
        {{disc.Path("sub")},
         3,
         {"Checksums (SHA256SUMS): 1 OK, 1 missing", "Missing: " + disc.Path("sub/big.bin")}},
        {{disc.Path("sub/big.bin")},
         3,
         {"Checksums (SHA256SUMS): 0 OK, 1 missing", "Missing: " + disc.Path("sub/big.bin")}},
        {{disc.root()},
         3,
         {"Checksums (SHA256SUMS): 4 OK, 1 missing", "Missing: " + disc.Path("sub/big.bin")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.paths));
        std::vector<std::string> args = {"--sums", disc.Manifest()};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        const auto run = RunCli(args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(ChecksumPart(run.out), c.part);
    }
}

// How sha256sum -c judged a manifest, from its output: lines OK, FAILED, not readable, and the
// lines it found improperly formatted.
struct Verdicts {
    int ok = 0, failed = 0, unread = 0, bad = 0;
    bool operator==(const Verdicts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdicts& v) {
    return out << v.ok << " OK, " << v.failed << " FAILED, " << v.unread << " not read, " << v.bad
               << " improperly formatted";
}

Verdicts Sha256sumVerdicts(const std::string& output) {
    Verdicts v;
    const auto ends = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() &&
               line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::string& line : SplitLines(output)) {
        if (ends(line, ": OK")) ++v.ok;
        if (ends(line, ": FAILED")) ++v.failed;
        if (ends(line, ": FAILED open or read")) ++v.unread;
        std::smatch m;
        if (std::regex_search(line, m,
                              std::regex(R"(WARNING: (\d+) lines? (is|are) improperly)"))) {
            v.bad = std::stoi(m[1]);
        }
    }
    return v;
}

// The same from vellum-cli's checksum line and its warning on standard error; a listed file
// that could not be read counts as not read.
Verdicts VellumVerdicts(const std::string& out, const std::string& err) {
    Verdicts v;
    const auto part = ChecksumPart(out);
    if (!part.empty()) {
        const auto count = [&](const char* what) {
            std::smatch m;
            return std::regex_search(part[0], m, std::regex(std::string(R"(\b(\d+) )") + what))
                       ? std::stoi(m[1])
                       : 0;
        };
        v.ok = count("OK");
        v.failed = count("FAILED");
        v.unread = count("missing") + count("unreadable");
    }
    std::smatch m;
    if (std::regex_search(err, m, std::regex(R"((\d+) lines? (is|are) improperly)"))) {
        v.bad = std::stoi(m[1]);
    }
    return v;
}

// Names are compared as sha256sum -c compares them, run in the manifest's folder: each line its
// own check, "./" and ".." read lexically (through folders that exist, where sha256sum agrees).
TEST(CliSumsNames, EachLineIsJudgedAsSha256sumJudgesIt) {
    TempTree tree;
    tree.File("a.txt", std::string_view("hello\n"));
    tree.File("sub/b.txt", std::string_view("b\n"));
    tree.File("etc/hostname", std::string_view("not the machine's\n"));
    tree.File("new\nline.txt", std::string_view("newline\n"));
    const auto digest = [&](const std::string& name) {
        const std::string line = RunTool({"sha256sum", "--", name}, tree.root()).output;
        return line.substr(line[0] == '\\' ? 1 : 0, 64);  // after an escaped name's backslash
    };
    const std::string a = digest("a.txt");
    const std::string b = digest("sub/b.txt");
    const std::string host = digest("etc/hostname");
    const std::string nl = digest("new\nline.txt");
    const std::string wrong(64, '0');
    const std::string folder = std::filesystem::path(tree.root()).filename().string();
    const struct {
        const char* what;
        std::string manifest;
    } cases[] = {
        {"a name listed twice with different digests", a + "  a.txt\n" + wrong + "  a.txt\n"},
        {"a name listed twice with its digest", a + "  a.txt\n" + a + " *a.txt\n"},
        {"sub/../a.txt next to a.txt", a + "  a.txt\n" + a + "  sub/../a.txt\n"},
        {"./ and empty components", a + "  ./a.txt\n" + b + "  ././sub/b.txt\n" + b +
                                        "  sub/./b.txt\n" + b + "  sub//b.txt\n"},
        {".//etc/hostname stays in the folder", host + "  .//etc/hostname\n"},
        {"up and back down", a + "  ../" + folder + "/a.txt\n"},
        {"names of folders", a + "  sub/\n" + a + "  sub\n" + a + "  ./\n" + a + "  a.txt/\n"},
        {"a file that is not there", a + "  nothing.txt\n" + b + "  sub/b.txt\n"},
        {"an escaped name and a wrong digest",
         "\\" + nl + "  new\\nline.txt\n" + wrong + "  sub/b.txt\n"},
        {"improperly formatted lines among good ones",
         b + "  sub/b.txt\njunk\n" + a + " a.txt\n" + a + "0  a.txt\n" + a + "  \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(tree.Path("SUMS"), std::ios::binary) << c.manifest;
        const auto coreutils = RunTool({"sha256sum", "-c", "SUMS"}, tree.root());
        const auto vellum = RunCli({"--sums", tree.Path("SUMS")});
        const Verdicts expected = Sha256sumVerdicts(coreutils.output);
        EXPECT_EQ(VellumVerdicts(vellum.out, vellum.err), expected) << coreutils.output << "\n"
                                                                    << vellum.out << vellum.err;
        EXPECT_EQ(vellum.status, expected.failed + expected.unread > 0 ? 3 : 0) << vellum.err;
        EXPECT_EQ(coreutils.status != 0, vellum.status != 0);
    }
}

// A manifest that is not a regular file is refused with the reason (a folder once aborted with
// std::bad_alloc); a pipe on standard input is read as md5sum -c reads it, its names relative to
// the current folder.
TEST(CliSumsManifest, AFolderIsRefusedAndStandardInputIsAStream) {
    TempTree tree;
    tree.File("d/x.txt", std::string_view("x"));
    const auto folder = RunCli({"--sums", tree.Path("d")});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "vellum-cli: --sums: \"" + tree.Path("d") +
                              "\" is a folder, not a checksum manifest\n");

    const std::string manifest = RunTool({"md5sum", "x.txt"}, tree.Path("d")).output;
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);  // the child holds no writing end
    vellum::test::CliSetup setup;
    setup.cwd = tree.Path("d");
    setup.in = "/proc/self/fd/" + std::to_string(pipe_fds[0]);  // the pipe's reading end
    CliProcess cli({"--sums", "/dev/stdin"}, setup);
    close(pipe_fds[0]);
    ASSERT_EQ(write(pipe_fds[1], manifest.data(), manifest.size()),
              static_cast<ssize_t>(manifest.size()));
    close(pipe_fds[1]);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_EQ(ChecksumPart(cli.Out()), std::vector<std::string>{"Checksums (stdin): 1 OK"});
    EXPECT_NE(cli.Out().find("\n1 file in\n1 folder\n"), std::string::npos) << cli.Out();
}

// Thousands of bad lines: the first ten by number, then one count, as md5sum -c warns once.
TEST(CliSumsManifest, ThousandsOfBadLinesAreToldInElevenLines) {
    TempTree tree;
    tree.File("x.txt", std::string_view("x"));
    std::string manifest = RunTool({"md5sum", "x.txt"}, tree.root()).output;
    for (int i = 0; i < 5000; ++i) manifest += "rubbish\n";
    std::ofstream(tree.Path("MD5SUMS"), std::ios::binary) << manifest;
    const auto run = RunCli({"--sums", tree.Path("MD5SUMS")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected;
    for (int line = 2; line <= 11; ++line) {
        expected.push_back("vellum-cli: MD5SUMS: " + std::to_string(line) +
                           ": improperly formatted checksum line");
    }
    expected.push_back("vellum-cli: MD5SUMS: 5,000 lines are improperly formatted");
    EXPECT_EQ(SplitLines(run.err), expected);
}

// --only-failed reads again a file whose checksum failed, and only its line is checked: the
// rest of the manifest is not missing.
TEST(CliSumsOnlyFailed, AChecksumFailureIsReadAgain) {
    Disc disc("sha256sum", "SHA256SUMS");
    std::ofstream(disc.Path("a.txt"), std::ios::binary) << "hellO\n";
    const std::string result = disc.Path("r.jsonl");
    const auto first = RunCli({"--sums", disc.Manifest(), "--json", result, disc.root()});
    EXPECT_EQ(first.status, 3) << first.err;
    const auto again = RunCli({"--only-failed", result, "--sums", disc.Manifest()});
    EXPECT_EQ(again.status, 3) << again.err;
    EXPECT_EQ(ChecksumPart(again.out),
              (std::vector<std::string>{"Checksums (SHA256SUMS): 0 OK, 1 FAILED",
                                        "FAILED: " + disc.Path("a.txt")}));
    EXPECT_NE(again.out.find("\n1 file in\n0 folder\n"), std::string::npos) << again.out;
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
