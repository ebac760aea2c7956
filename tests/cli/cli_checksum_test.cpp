// vellum-cli --sums and --write-sums, with coreutils' own md5sum and sha256sum as the oracle.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        // A path given that names nothing is not read: a usage error, not a missing file.
        {{disc.Path("sub/big.bin")}, 2, {}},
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

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stop leaves neither a manifest nor its temporary file, whichever signal asks for it. The
// report's first line shows that the handler is in place; the sparse file is far too big to be
// read before the signal comes.
class CliWriteSumsStopped : public ::testing::TestWithParam<int> {};

TEST_P(CliWriteSumsStopped, AnAbortedRunLeavesNoManifest) {
    TempTree tree;
    const std::string big = tree.Path("big.bin");
    std::ofstream(big).close();
    std::filesystem::resize_file(big, std::uintmax_t{1} << 40);
    const std::string manifest = tree.Path("SHA256SUMS");
    vellum::test::CliSetup setup;
    setup.out = vellum::test::Sink::Pipe;
    CliProcess cli(
        {"--write-sums", manifest, "--json", tree.Path("r.jsonl"), "--cached", tree.root()}, setup);
    cli.WaitForOut("Examining...");
    cli.Signal(GetParam());
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_NE(cli.Out().find("Aborted by user !"), std::string::npos) << cli.Out();
    EXPECT_EQ(Names(tree.root()), (std::vector<std::string>{"big.bin", "r.jsonl"}));
    EXPECT_NE(Text(tree.Path("r.jsonl")).find("\"aborted\":true"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliWriteSumsStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A stop asked for before the job has begun (here while the earlier result is still being read
// from a FIFO) stops the job as soon as it starts; the manifest is not written.
TEST(CliWriteSums, AStopBeforeTheJobStartsLeavesNoManifest) {
    TempTree tree;
    tree.File("data/a.txt", std::string_view("a"));
    const std::string fifo = tree.Fifo("earlier.jsonl");
    CliProcess cli(
        {"--only-failed", fifo, "--write-sums", tree.Path("data/SUMS"), tree.Path("data")});
    // The program opens the FIFO after its handler is in place; the open here waits for it.
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    cli.Signal(SIGINT);
    const std::string result =
        "{\"type\":\"job\",\"format\":\"vellum-result\",\"format_version\":1}\n";
    ASSERT_EQ(write(fd, result.data(), result.size()), static_cast<ssize_t>(result.size()));
    close(fd);
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();
    EXPECT_NE(cli.Out().find("\n0 file in\n"), std::string::npos) << cli.Out();
    EXPECT_EQ(Names(tree.Path("data")), std::vector<std::string>{"a.txt"});
}

// The reader of standard output gone: the job stops, and the manifest is not left half made.
TEST(CliWriteSums, AStandardOutputWhoseReaderIsGoneLeavesNoTemporaryFile) {
    TempTree tree;
    tree.File("data/a.txt", std::string_view("a"));
    vellum::test::CliSetup setup;
    setup.out = vellum::test::Sink::Broken;
    CliProcess cli({"--write-sums", tree.Path("data/SUMS"), tree.Path("data")}, setup);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(Names(tree.Path("data")), std::vector<std::string>{"a.txt"});
}

// The report cannot be written: the manifest is written all the same.
TEST(CliWriteSums, AFullStandardOutputStillGivesTheManifest) {
    TempTree tree;
    tree.File("data/a.txt", std::string_view("hello\n"));
    vellum::test::CliSetup setup;
    setup.out = vellum::test::Sink::Full;
    CliProcess cli({"--write-sums", tree.Path("data/SUMS"), tree.Path("data")}, setup);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Err(), "vellum-cli: standard output: No space left on device\n");
    const auto check = RunTool({"sha256sum", "-c", "--strict", "SUMS"}, tree.Path("data"));
    EXPECT_EQ(check.status, 0) << check.output;
}

// The result file and the manifest lie in the folder read: neither is read, nor listed.
TEST(CliWriteSums, TheJobsOwnFilesAreLeftOutOfTheWalk) {
    TempTree tree;
    tree.File("w/a.txt", std::string_view("a"));
    const auto run = RunCli({"--json", "w/r.jsonl", "--write-sums", "w/SUMS", "w"}, tree.root());
    EXPECT_EQ(run.status, 0) << run.err;
    const auto check = RunTool({"sha256sum", "-c", "--strict", "SUMS"}, tree.Path("w"));
    EXPECT_EQ(check.output, "a.txt: OK\n");
}

// Where the manifest is written: through a symbolic link to its target, keeping the link, the
// mode and the owner; never over anything that is not a regular file of one link.
TEST(CliWriteSums, ReplacesOnlyARegularFileKeepingItsModeAndOwner) {
    TempTree tree;
    tree.File("data/a.txt", std::string_view("hello\n"));
    const std::string target = tree.File("kept/SUMS", std::string_view("old\n"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
    }
    const std::string link = tree.Link("link-to-SUMS", "kept/SUMS");
    const auto run = RunCli({"--write-sums", link, tree.Path("data")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(
        Text(target).rfind("5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03  ", 0),
        0U)
        << Text(target);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
    if (root) {
        EXPECT_EQ(st.st_uid, 4242U);
        EXPECT_EQ(st.st_gid, 4343U);
    }
    EXPECT_EQ(Names(tree.Path("kept")), std::vector<std::string>{"SUMS"});
}

TEST(CliWriteSums, RefusesToReplaceAnythingButARegularFileBeforeTheJob) {
    TempTree tree;
    tree.File("data/a.txt", std::string_view("a"));
    const std::string file = tree.File("file", std::string_view("mine\n"));
    const std::string hard = tree.Path("hard");
    std::filesystem::create_hard_link(file, hard);
    std::vector<std::string> cases = {tree.Fifo("fifo"), tree.Folder("folder"), hard,
                                      tree.Link("link-to-fifo", "fifo")};
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(tree.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        cases.push_back(tree.Path("null"));
        cases.push_back("/dev/null");
    }
    for (const std::string& path : cases) {
        const auto run = RunCli({"--write-sums", path, tree.Path("data")});
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_EQ(run.out, "") << path;
        EXPECT_EQ(run.err.rfind("vellum-cli: --write-sums: Cannot replace \"", 0), 0U) << run.err;
    }
    EXPECT_EQ(Text(hard), "mine\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2U);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(std::filesystem::symlink_status(tree.Path("fifo")).type(),
              std::filesystem::file_type::fifo);
    for (const std::string& name : Names(tree.root())) EXPECT_NE(name[0], '.') << name;
}

// An output that is an input, or the other output, is refused before anything is written.
TEST(CliWriteSums, RefusesAnOutputThatIsAnInputOrTheOtherOutput) {
    TempTree tree;
    const std::string a = tree.File("data/a.txt", std::string_view("hello\n"));
    const std::string sums =
        tree.File("data/SHA256SUMS",
                  std::string_view(
                      "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03  a.txt\n"));
    const std::string result = tree.File("r.jsonl", std::string_view("kept\n"));
    const std::vector<std::string> cases[] = {
        {"--sums", sums, "--json", sums},
        {"--json", result, "--write-sums", result, tree.Path("data")},
        {"--write-sums", a, a},
    };
    for (const auto& args : cases) {
        const auto run = RunCli(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("\" is also "), std::string::npos) << run.err;
        EXPECT_EQ(Text(result), "kept\n");
        EXPECT_EQ(Text(a), "hello\n");
        EXPECT_EQ(Text(sums).size(), 72U);
    }
}

// The manifest written over the one checked keeps the good digest of a file that failed and
// the line of a file not found: sha256sum -c still tells both.
TEST(CliWriteSums, OverTheManifestCheckedKeepsTheDigestsOfFilesThatDoNotMatch) {
    for (const char* tool : {"sha256sum", "md5sum"}) {
        Disc disc(tool, "SUMS");
        std::ofstream(disc.Path("sub/Grüße.txt"), std::ios::binary) << "non-ASCIi";
        std::filesystem::remove(disc.Path("a.txt"));
        const auto before = RunTool({tool, "-c", "SUMS"}, disc.root());
        const auto run = RunCli({"--sums", disc.Manifest(), "--write-sums", disc.Manifest()});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("--write-sums: kept the listed digest of 2 files"),
                  std::string::npos)
            << run.err;
        const auto after = RunTool({tool, "-c", "SUMS"}, disc.root());
        EXPECT_EQ(after.status, 1) << after.output;
        auto before_lines = SplitLines(before.output);
        auto after_lines = SplitLines(after.output);
        std::sort(before_lines.begin(), before_lines.end());
        std::sort(after_lines.begin(), after_lines.end());
        EXPECT_EQ(after_lines, before_lines) << tool;
    }
}

}  // namespace
