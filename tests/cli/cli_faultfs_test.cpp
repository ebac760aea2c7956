// vellum-cli on a file system that really fails (vellum_faultfs through FUSE): its report, its
// exit status, and Ctrl-C in the middle of a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    // The first only asked the job to stop, and the read in progress never returns.
    EXPECT_TRUE(cli.Running());
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130);
    ExpectReport(cli.Out(), {"Vellum 3.0 Report", "", kDate, "", "Examining...", "",
                             fs.Path("bad.bin"), "Error at position 0.", "."});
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
    EXPECT_TRUE(cli.Running());
    fs.Unmount();  // the read fails, and the job ends
    EXPECT_EQ(cli.Wait(), 130);
    const auto lines = vellum::test::SplitLines(cli.Out());
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[lines.size() - 4], "Aborted by user !");
    EXPECT_EQ(lines.back(), "Done.");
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

}  // namespace
