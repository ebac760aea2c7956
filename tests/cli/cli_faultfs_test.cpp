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

// vellum-cli started under LC_ALL=C with its standard output and error going to files in a
// temporary folder of its own, so neither is a terminal.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args) {
        std::string folder = std::filesystem::temp_directory_path() / "vellum-cli-faultfs-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = folder;
        out_path_ = folder_ + "/out";
        err_path_ = folder_ + "/err";
        std::vector<std::string> all = {VELLUM_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (const std::string& arg : all) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // The environment is made before the fork: the child calls async-signal-safe functions
        // only.
        std::vector<std::string> env_text = {"LC_ALL=C"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_text.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (const std::string& entry : env_text) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int signal) const { kill(pid_, signal); }

    // Waits for the program to end and returns its exit status (128 + signal when killed). A
    // program still running after a minute is killed and the test fails: a guard against hanging,
    // not a measurement.
    int Wait() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ended == 0) {
            ADD_FAILURE() << "vellum-cli did not end";
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Out() const { return ReadAll(out_path_); }
    std::string Err() const { return ReadAll(err_path_); }

private:
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder_;
    std::string out_path_;
    std::string err_path_;
    pid_t pid_ = -1;
};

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
