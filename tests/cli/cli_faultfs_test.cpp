// vellum-cli on a file system that really fails (vellum_faultfs through FUSE): its report, its
// exit status, and Ctrl-C in the middle of a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "fault_fs_mount.h"

namespace {

using vellum::test::ExpectReport;
using vellum::test::kDate;
using vellum::test::kElapsed;

using vellum::test::FaultFsMount;
using vellum::test::ReadRequest;

using vellum::test::CliProcess;
using vellum::test::CliSetup;
using vellum::test::Sink;

TEST(CliFaultFs, InterruptDuringASlowFileGivesTheSummaryAbortedAndStatus130) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file slow.bin size=1G slow_ms=20\n"
                         "file after.bin size=4096\n");
    CliProcess cli({fs.Path("slow.bin"), fs.Path("after.bin")});
    // The program is inside the file once the file system has a request for it; the file is far
    // too long to be read to its end before the signal lands.
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "slow.bin"; }));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    ExpectReport(cli.Out(),
                 {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "1 file in", "0 folder",
                  "1,073,741,824 bytes", "", "Aborted by user !", "", kElapsed, "Done."});
    EXPECT_EQ(cli.Err(), "");
    EXPECT_TRUE(fs.Reads("after.bin").empty());
}

std::string SinkName(const ::testing::TestParamInfo<Sink>& info) {
    return info.param == Sink::File ? "ToFile" : "ToPipe";
}

// Whatever ends the program, the entries found before it are on standard output: here a second
// Ctrl-C, a second after the first, while a read hangs.
class CliSecondInterrupt : public ::testing::TestWithParam<Sink> {};

TEST_P(CliSecondInterrupt, EndsAtOnceKeepingTheEntriesFoundBeforeIt) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file bad.bin size=64K read_error_at=0\n"
                         "file hang.bin size=1M hang_at=0\n");
    CliSetup setup;
    setup.out = GetParam();
    CliProcess cli({fs.Path("bad.bin"), fs.Path("hang.bin")}, setup);
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "hang.bin"; }));
    cli.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The first only asked the job to stop, and the read in progress never returns; the job
    // may have given up on it and ended by now, or the second ends the program at once.
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    std::string head;
    const auto lines = vellum::test::SplitLines(cli.Out());
    for (std::size_t i = 0; i < lines.size() && i < 9; ++i) head += lines[i] + "\n";
    ExpectReport(head, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", fs.Path("bad.bin"),
                        "Error at position 0.", "."});
}

// timeout, systemd and a terminal's process group can deliver the stop twice within
// milliseconds: that is one request to stop, and the report ends as after one Ctrl-C.
class CliSignalsTogether : public ::testing::TestWithParam<Sink> {};

TEST_P(CliSignalsTogether, AreOneRequestToStop) {
    VELLUM_MOUNT_FAULTFS(fs, "file slow.bin size=1G slow_ms=200\n");
    CliSetup setup;
    setup.out = GetParam();
    CliProcess cli({fs.Path("slow.bin")}, setup);
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "slow.bin"; }));
    cli.Signal(SIGTERM);
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    ExpectReport(cli.Out(),
                 {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "1 file in", "0 folder",
                  "1,073,741,824 bytes", "", "Aborted by user !", "", kElapsed, "Done."});
}

#ifdef VELLUM_HAVE_CHECKSUMS
// The second Ctrl-C ends the process at once, and still takes the manifest's temporary file with
// it.
TEST(CliFaultFs, ASecondInterruptLeavesNoTemporaryManifest) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file a.bin size=64K\n"
                         "file hang.bin size=1M hang_at=0\n");
    std::string folder = std::filesystem::temp_directory_path() / "vellum-sums-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    CliProcess cli({"--write-sums", folder + "/SUMS", fs.Path("a.bin"), fs.Path("hang.bin")});
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "hang.bin"; }));
    cli.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Usually still waiting for the read, so the second ends it at once; on a loaded machine the
    // job may have given up on the read first. Neither may leave the temporary file behind.
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}
#endif

INSTANTIATE_TEST_SUITE_P(Output, CliSecondInterrupt, ::testing::Values(Sink::File, Sink::Pipe),
                         SinkName);
INSTANTIATE_TEST_SUITE_P(Output, CliSignalsTogether, ::testing::Values(Sink::File, Sink::Pipe),
                         SinkName);

// On a terminal the first Ctrl-C is answered at once, while the read in progress still waits.
TEST(CliFaultFs, InterruptShowsAtOnceThatTheJobStopsAfterTheCurrentRead) {
    VELLUM_MOUNT_FAULTFS(fs, "file hang.bin size=1M hang_at=0\n");
    CliSetup setup;
    setup.err = Sink::Terminal;
    CliProcess cli({fs.Path("hang.bin")}, setup);
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "hang.bin"; }));
    cli.Signal(SIGINT);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cli.Err().find("Stopping after the current read") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(cli.Err().find("Stopping after the current read"), std::string::npos) << cli.Err();
    // The read never returns: the job gives up on it.
    EXPECT_EQ(cli.Wait(), 130);
    const auto lines = vellum::test::SplitLines(cli.Out());
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[lines.size() - 4], "Aborted by user !");
    EXPECT_EQ(lines.back(), "Done.");
}

// The result file: one line per file as soon as it is done, checked field by field. The speed
// lines, written every second while a job runs, only when speed is true: how many a job gets
// depends on how fast the machine is.
std::vector<nlohmann::json> JsonLines(const std::string& path, bool speed = false) {
    std::ifstream in(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) {
        nlohmann::json object = nlohmann::json::parse(line);
        if (speed || object["type"] != "speed") lines.push_back(std::move(object));
    }
    return lines;
}

class CliResultFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = std::filesystem::temp_directory_path() / "vellum-result-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(CliResultFile, MapAndJsonGiveTheRangesInTheReportAndTheFile) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file disc/bad.bin size=5M bad=3153920+4096\n"
                         "file disc/locked.bin size=1M open_error=EACCES\n"
                         "file disc/good.bin size=5000\n");
    const std::string json = dir_ + "/r.jsonl";
    CliProcess cli({"--map", "--json", json, fs.Path("disc")});
    EXPECT_EQ(cli.Wait(), 1);
    const std::string out = cli.Out();
    EXPECT_NE(
        out.find(fs.Path("disc/bad.bin") + "\nError at position 3153920.\n.\n"
                                           "Unreadable: 3,153,920 - 3,158,015 (4,096 bytes)\n"
                                           "Readable: 5,238,784 of 5,242,880 bytes (99.92%)\n"),
        std::string::npos)
        << out;
    const auto lines = JsonLines(json);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0]["type"], "job");
    EXPECT_EQ(lines[0]["format"], "vellum-result");
    EXPECT_EQ(lines[0]["format_version"], 1);
    EXPECT_EQ(lines[0]["version"], "3.0.0");
    EXPECT_EQ(lines[0]["paths"], nlohmann::json::array({fs.Path("disc")}));
    EXPECT_EQ(lines[0]["buffer_size"], 4096);
    EXPECT_EQ(lines[0]["read_from_medium"], true);
    EXPECT_EQ(lines[0]["map"], true);
    std::map<std::string, nlohmann::json> files;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["type"], "file");
        files[lines[i]["path"]] = lines[i];
    }
    const auto& bad = files.at(fs.Path("disc/bad.bin"));
    EXPECT_EQ(bad["status"], "damaged");
    EXPECT_EQ(bad["size"], 5242880);
    EXPECT_EQ(bad["error_position"], 3153920);
    EXPECT_EQ(bad["readable_bytes"], 5242880 - 4096);
    EXPECT_EQ(bad["unit"], 2048);
    EXPECT_EQ(bad["bad_ranges"], nlohmann::json::parse("[[3153920,4096]]"));
    EXPECT_EQ(bad["untried_ranges"], nlohmann::json::array());
    EXPECT_TRUE(bad["slowest_read"].contains("position"));
    EXPECT_EQ(bad["slow"], false);
    const auto& locked = files.at(fs.Path("disc/locked.bin"));
    EXPECT_EQ(locked["status"], "open_failed");
    EXPECT_EQ(locked["message"],
              "Cannot open file \"" + fs.Path("disc/locked.bin") + "\". Permission denied");
    EXPECT_EQ(files.at(fs.Path("disc/good.bin"))["status"], "ok");
    EXPECT_EQ(files.at(fs.Path("disc/good.bin"))["readable_bytes"], 5000);
    // Every file line of a map job has the map's fields, empty where no map was made.
    for (const char* name : {"disc/good.bin", "disc/locked.bin"}) {
        const auto& line = files.at(fs.Path(name));
        EXPECT_EQ(line.value("unit", -1), 0) << name;
        EXPECT_EQ(line["bad_ranges"], nlohmann::json::array()) << name;
        EXPECT_EQ(line["untried_ranges"], nlohmann::json::array()) << name;
    }
    const auto& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["files"], 3);
    EXPECT_EQ(summary["folders"], 1);
    EXPECT_EQ(summary["errors"], 2);
    EXPECT_EQ(summary["aborted"], false);
    EXPECT_EQ(summary["bytes"], 5242880 + 5000);  // a file that cannot be opened adds nothing
}

// The first Ctrl-C ends the job even while its read never returns: the job stops waiting for
// it, and the report and the result end as after any stop. The program has ended while the
// file system still holds the read (it is released only when the mount goes).
TEST_F(CliResultFile, InterruptDuringAReadThatHangsEndsTheJobWithoutIt) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file a.bin size=64K\n"
                         "file hang.bin size=1M hang_at=0\n"
                         "file never.bin size=10\n");
    const std::string json = dir_ + "/r.jsonl";
    CliProcess cli({"--json", json, fs.Path("a.bin"), fs.Path("hang.bin"), fs.Path("never.bin")});
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "hang.bin"; }));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    ExpectReport(cli.Out(),
                 {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "2 files in", "0 folder",
                  "1,114,112 bytes", "", "Aborted by user !", "", kElapsed, "Done."});
    const auto lines = JsonLines(json);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[1]["status"], "ok");
    EXPECT_EQ(lines[2]["path"], fs.Path("hang.bin"));
    EXPECT_EQ(lines[2]["status"], "aborted");
    EXPECT_EQ(lines[3]["type"], "summary");
    EXPECT_EQ(lines[3]["aborted"], true);
    EXPECT_EQ(lines[3]["files"], 2);
    EXPECT_TRUE(fs.Reads("never.bin").empty());
}

// Ctrl-C while the span of a failed request is mapped, each request slow as a drive retrying:
// the file keeps its entry with the bad unit found so far and the rest as not tried, it is
// damaged in the result and counted among the errors.
TEST_F(CliResultFile, InterruptWhileAFailureIsMappedKeepsItsEntry) {
    VELLUM_MOUNT_FAULTFS(fs, "file bad.bin size=4M bad=2097152+2048 slow_ms=40\n");
    const std::string json = dir_ + "/r.jsonl";
    CliProcess cli({"--map", "--big-buffer", "--json", json, fs.Path("bad.bin")});
    // The span's first unit is the bad one; once the map asks for the span's far end, that unit
    // has been tried.
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) {
        return r.name == "bad.bin" && r.offset > 2097152 + 2048 && r.size <= 4096;
    }));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    ExpectReport(cli.Out(), {"Vellum 3.0 Report",
                             "",
                             kDate,
                             "",
                             "Examining...",
                             "",
                             fs.Path("bad.bin"),
                             "Error at position 2097152.",
                             ".",
                             "Unreadable: 2,097,152 - 2,099,199 (2,048 bytes)",
                             R"(~Not tried: [0-9,]+ bytes)",
                             R"(~Readable: [0-9,]+ of 4,194,304 bytes \([0-9.]+%\))",
                             "",
                             "1 error detected",
                             "",
                             "1 file in",
                             "0 folder",
                             "4,194,304 bytes",
                             "",
                             "Aborted by user !",
                             "",
                             kElapsed,
                             "Done."});
    const auto lines = JsonLines(json);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1]["status"], "damaged");
    EXPECT_EQ(lines[1]["error_position"], 2097152);
    EXPECT_EQ(lines[1]["bad_ranges"], nlohmann::json::parse("[[2097152,2048]]"));
    // Not tried: from the bad unit up to the units read backwards from the span's end.
    ASSERT_EQ(lines[1]["untried_ranges"].size(), 1U);
    EXPECT_EQ(lines[1]["untried_ranges"][0][0], 2097152 + 2048);
    EXPECT_EQ(lines[2]["errors"], 1);
    EXPECT_EQ(lines[2]["aborted"], true);
}

TEST_F(CliResultFile, WithoutMapAReadErrorIsReadFailedAndTheReportIsThePlainOne) {
    VELLUM_MOUNT_FAULTFS(fs, "file bad.bin size=1M bad=300000+10 direct_io\n");
    const std::string json = dir_ + "/r.jsonl";
    CliProcess cli({"--json", json, fs.Path("bad.bin")});
    EXPECT_EQ(cli.Wait(), 1);
    ExpectReport(cli.Out(),
                 {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", fs.Path("bad.bin"),
                  "Error at position 299008.", ".", "", "1 error detected", "", "1 file in",
                  "0 folder", "1,048,576 bytes", "", kElapsed, "Done."});
    const auto lines = JsonLines(json);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1]["status"], "read_failed");
    EXPECT_EQ(lines[1]["error_position"], 299008);
    EXPECT_EQ(lines[1]["readable_bytes"], 299008);
    EXPECT_FALSE(lines[1].contains("bad_ranges"));
}

TEST_F(CliResultFile, AKilledRunKeepsItsFinishedLines) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file a.bin size=64K\n"
                         "file hang.bin size=1M hang_at=0\n");
    const std::string json = dir_ + "/r.jsonl";
    CliProcess cli({"--json", json, fs.Path("a.bin"), fs.Path("hang.bin")});
    ASSERT_TRUE(fs.WaitForRead([](const ReadRequest& r) { return r.name == "hang.bin"; }));
    cli.Signal(SIGKILL);
    EXPECT_EQ(cli.Wait(), 128 + SIGKILL);
    const auto lines = JsonLines(json);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1]["path"], fs.Path("a.bin"));
    EXPECT_EQ(lines[1]["status"], "ok");
}

TEST_F(CliResultFile, OnlyFailedReadsAgainJustTheFilesWithAProblem) {
    VELLUM_MOUNT_FAULTFS(fs,
                         "file d/one.bin size=64K bad=0+1\n"
                         "file d/good.bin size=64K\n"
                         "file d/two.bin size=64K open_error=EACCES\n");
    const std::string first = dir_ + "/first.jsonl";
    CliProcess all({"--json", first, fs.Path("d")});
    EXPECT_EQ(all.Wait(), 1);
    const std::string second = dir_ + "/second.jsonl";
    CliProcess again({"--only-failed", first, "--json", second});
    EXPECT_EQ(again.Wait(), 1);
    const auto lines = JsonLines(second);
    ASSERT_EQ(lines.size(), 4U);
    std::vector<std::string> paths = lines[0]["paths"];
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{fs.Path("d/one.bin"), fs.Path("d/two.bin")}));
    EXPECT_EQ(lines[3]["files"], 2);
}

TEST_F(CliResultFile, UnwritableResultFileIsAUsageError) {
    const auto run = vellum::test::RunCli({"--json", dir_ + "/no/such/folder/r.jsonl", dir_});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--json"), std::string::npos) << run.err;
}

#ifdef VELLUM_HAVE_CHECKSUMS
// A listed file that cannot be read is unreadable, not FAILED; its read error decides the status.
TEST_F(CliResultFile, AnUnreadableListedFileIsCountedAsSuchAndStatusIsOne) {
    VELLUM_MOUNT_FAULTFS(fs, "file bad.bin size=64K bad=8K+1\n");
    const std::string manifest = dir_ + "/disc.md5";
    std::ofstream(manifest) << "d41d8cd98f00b204e9800998ecf8427e  " << fs.Path("bad.bin") << "\n";
    CliProcess cli({"--sums", manifest, fs.Path("bad.bin")});
    EXPECT_EQ(cli.Wait(), 1);
    const std::string out = cli.Out();
    EXPECT_NE(out.find("\n1 file in\n0 folder\n65,536 bytes\n\n"
                       "Checksums (disc.md5): 0 OK, 1 unreadable\n\nTime elapsed"),
              std::string::npos)
        << out;
}
#endif

// A read that waits long is shown on the status line for what it is.
TEST(CliFaultFs, AReadThatWaitsIsShownAsWaitingForTheDrive) {
    VELLUM_MOUNT_FAULTFS(fs, "file hang.bin size=1M hang_at=0\n");
    CliSetup setup;
    setup.err = Sink::Terminal;
    CliProcess cli({fs.Path("hang.bin")}, setup);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cli.Err().find("waiting for the drive at 0 for 2 s") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(cli.Err().find("waiting for the drive at 0 for 2 s"), std::string::npos) << cli.Err();
    fs.Unmount();
    EXPECT_EQ(cli.Wait(), 1);
}

// A read error, an open error and a good file, read with either buffer: status 1 and the entries.
class CliFaultFsReport : public ::testing::TestWithParam<bool> {};

TEST_P(CliFaultFsReport, ErrorEntriesGiveStatusOne) {
    const bool big_buffer = GetParam();
    VELLUM_MOUNT_FAULTFS(fs,
                         "file disc/bad.bin size=4M read_error_at=3000000\n"
                         "file disc/locked.bin size=1M open_error=EACCES\n"
                         "file disc/good.bin size=5000\n");
    std::vector<std::string> args;
    if (big_buffer) args.push_back("--big-buffer");
    args.push_back(fs.Path("disc"));
    CliProcess cli(args);
    EXPECT_EQ(cli.Wait(), 1);
    const std::string bad = fs.Path("disc/bad.bin");
    const std::string locked = fs.Path("disc/locked.bin");
    // The start of the bad byte's page rounded down to the buffer (read through the page cache):
    // see the engine's ReadErrorPosition tests. 2998272 with 4 KiB pages.
    const long page = sysconf(_SC_PAGESIZE);
    const long buffer = big_buffer ? 2097152 : 4096;
    const long page_start = 3000000 - 3000000 % page;
    const std::string position = std::to_string(page_start - page_start % buffer);
    ExpectReport(cli.Out(), {"Vellum 3.0 Report",
                             "",
                             kDate,
                             "",
                             "Examining...",
                             "",
                             bad,
                             "Error at position " + position + ".",
                             ".",
                             "",
                             locked,
                             "Error at position 0.",
                             "Cannot open file \"" + locked + "\". Permission denied.",
                             "",
                             "2 errors detected",
                             "",
                             "3 files in",
                             "1 folder",
                             "4,199,304 bytes",
                             "",
                             kElapsed,
                             "Done."});
    EXPECT_EQ(cli.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Buffers, CliFaultFsReport, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BigBuffer" : "SmallBuffer");
                         });

// A job slow enough for the status line to show the whole job's percentage, speed and time left,
// on a narrow and a wide terminal, with the result file's speed lines beside it.
class CliJobProgress : public ::testing::TestWithParam<unsigned short> {};

TEST_P(CliJobProgress, StatusLineFitsTheTerminalAndTheResultHasSpeedLines) {
    const unsigned short columns = GetParam();
    // 4 KiB requests answered 10 ms late: at most 0.41 MB/s, 5 s for the two files.
    VELLUM_MOUNT_FAULTFS(fs,
                         "file d/a.bin size=1M slow_ms=10 direct_io\n"
                         "file d/b.bin size=1M slow_ms=10 direct_io\n");
    std::string dir = std::filesystem::temp_directory_path() / "vellum-progress-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string json = dir + "/r.jsonl";
    CliSetup setup;
    setup.err = Sink::Terminal;
    setup.columns = columns;
    CliProcess cli({"--json", json, fs.Path("d")}, setup);
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();

    // Each redraw is "\r" TEXT "\033[K".
    std::vector<std::string> drawn;
    std::stringstream err(cli.Err());
    for (std::string part; std::getline(err, part, '\r');) {
        const std::size_t end = part.find("\033[K");
        if (end != std::string::npos && end > 0) drawn.push_back(part.substr(0, end));
    }
    ASSERT_FALSE(drawn.empty()) << cli.Err();
    const std::regex job(R"(^\[=*>? *\] +\d+%  [0-9.]+ MB/s  \d+:\d\d left  )");
    int with_everything = 0;
    for (const std::string& line : drawn) {
        EXPECT_LT(line.size(), columns) << line;
        if (std::regex_search(line, job)) {
            ++with_everything;
            // Wide enough for the current file's bar and bytes; a narrow one gives them up for
            // the path.
            EXPECT_EQ(line.find("] ") != line.rfind("] "), columns >= 200) << line;
            EXPECT_TRUE(line.ends_with("/a.bin") || line.ends_with("/b.bin")) << line;
        }
    }
    EXPECT_GT(with_everything, 0) << cli.Err();

    const auto lines = JsonLines(json, true);
    std::filesystem::remove_all(dir);
    ASSERT_GE(lines.size(), 4U);
    double t = 0;
    std::int64_t bytes = 0;
    int speed_lines = 0;
    for (const auto& line : lines) {
        if (line["type"] == "file") {
            EXPECT_GT(line["mb_per_s"].get<double>(), 0) << line;
            EXPECT_LE(line["mb_per_s"].get<double>(), 4096 / 0.010 / 1e6 * 1.05) << line;
        }
        if (line["type"] != "speed") continue;
        ++speed_lines;
        // A second apart at least; "t" is given in milliseconds, so compare in those.
        EXPECT_GE(std::llround(line["t"].get<double>() * 1000), std::llround(t * 1000) + 1000)
            << line;
        EXPECT_GE(line["job_bytes"].get<std::int64_t>(), bytes) << line;
        EXPECT_LE(line["job_bytes"].get<std::int64_t>(), 2 * 1048576) << line;
        EXPECT_GE(line["mb_per_s"].get<double>(), 0) << line;
        // No faster than the file system answers.
        EXPECT_LE(line["mb_per_s"].get<double>(), 4096 / 0.010 / 1e6 * 1.05) << line;
        t = line["t"].get<double>();
        bytes = line["job_bytes"].get<std::int64_t>();
    }
    EXPECT_GE(speed_lines, 3);
    EXPECT_EQ(lines.front()["format_version"], 1);
    EXPECT_EQ(lines.back()["type"], "summary");
}

INSTANTIATE_TEST_SUITE_P(Columns, CliJobProgress, ::testing::Values(80, 200),
                         [](const ::testing::TestParamInfo<unsigned short>& info) {
                             return std::to_string(info.param) + "_columns";
                         });

}  // namespace
