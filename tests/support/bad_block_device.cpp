#include "bad_block_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host_files.h"
#include "tool_run.h"

namespace vellum::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(5);
// Guards against waiting forever on a machine that misbehaves; none of them is a measurement.
// Stopping includes waiting for nbdfuse to end, which the program allows 10 s.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(30);

// vellum_blockfail's exit statuses (see its header).
constexpr int kConfigRejected = 2;
constexpr int kUnavailable = 3;
// Set by the child below when the program could not be started at all.
constexpr int kExecFailed = 127;

std::string ConfigText(const BadBlockSetup& setup) {
    std::ostringstream config;
    config << "fs " << (setup.fs == BlockFs::Ext4 ? "ext4" : "squashfs") << "\n";
    config << "delay_ms " << setup.delay_ms << "\n";
    for (const BadBlockFile& file : setup.files) {
        config << "file " << file.name << " size=" << file.size;
        for (const ByteRange& range : file.bad) {
            config << " bad=" << range.offset << "+" << range.length;
        }
        config << "\n";
    }
    return config.str();
}

}  // namespace

BadBlockDevice::BadBlockDevice(const BadBlockSetup& setup) {
    if (geteuid() != 0) {
        unavailable_reason_ = "needs root (loop devices and mounts)";
        return;
    }
    std::string pattern = std::filesystem::temp_directory_path() / "vellum-blockfail-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    // The mount table lists the mount point with links resolved.
    char resolved[PATH_MAX];
    dir_ = realpath(pattern.c_str(), resolved) != nullptr ? resolved : pattern;
    mount_point_ = dir_ + "/mnt";
    try {
        Start(ConfigText(setup));
    } catch (...) {
        Unmount();
        RemoveLeftovers();
        throw;
    }
}

void BadBlockDevice::Start(const std::string& config) {
    const std::string config_path = dir_ + "/blockfail.conf";
    std::ofstream(config_path) << config;
    const std::string errors_path = dir_ + "/blockfail.err";
    std::vector<std::string> args = {VELLUM_BLOCKFAIL, config_path, dir_};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    program_ = fork();
    if (program_ < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (program_ == 0) {
        // Should the test process die without tearing down, the program is told to stop.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(126);
        const int null = open("/dev/null", O_RDONLY);
        const int err = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err < 0) _exit(126);
        dup2(null, 0);
        dup2(err, 1);
        dup2(err, 2);
        // Its own process group: a Ctrl-C at the terminal reaches the test alone, and the chain
        // is then torn down in order once the test has gone.
        setpgid(0, 0);
        execv(argv[0], argv.data());
        _exit(kExecFailed);
    }

    const auto limit = Clock::now() + kStartLimit;
    while (Clock::now() < limit) {
        if (Ready()) {
            mounted_ = true;
            was_mounted_ = true;
            return;
        }
        int status = 0;
        if (waitpid(program_, &status, WNOHANG) == program_) {
            program_ = -1;
            program_status_ = status;
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == kUnavailable) {
                unavailable_reason_ = ProgramErrors();
                return;
            }
            if (code == kExecFailed) {
                unavailable_reason_ = "cannot run " + args[0] + " (is /usr/bin/python3 there?)";
                return;
            }
            throw std::runtime_error("vellum_blockfail failed (status " + std::to_string(code) +
                                     (code == kConfigRejected ? ", setup rejected" : "") +
                                     "): " + ProgramErrors());
        }
        std::this_thread::sleep_for(kPoll);
    }
    throw std::runtime_error("the bad-block device did not come up: " + ProgramErrors());
}

bool BadBlockDevice::Ready() {
    std::istringstream ready(ReadWholeFile(dir_ + "/ready"));
    std::string key, value, mount;
    while (ready >> key >> value) {
        if (key == "mount") mount = value;
        if (key == "device") loop_device_ = value;
    }
    return mount == mount_point_ && !loop_device_.empty();
}

BadBlockDevice::~BadBlockDevice() {
    Unmount();
    if (was_mounted_ &&
        (program_killed_ || !WIFEXITED(program_status_) || WEXITSTATUS(program_status_) != 0)) {
        ADD_FAILURE() << "vellum_blockfail did not end cleanly ("
                      << (program_killed_ ? "killed after SIGTERM"
                                          : "wait status " + std::to_string(program_status_))
                      << "): " << ProgramErrors();
    }
    RemoveLeftovers();
}

void BadBlockDevice::Unmount() {
    mounted_ = false;
    if (program_ <= 0) return;
    kill(program_, SIGTERM);
    const auto limit = Clock::now() + kStopLimit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(program_, &status, WNOHANG)) == 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(kPoll);
    }
    if (ended == 0) {
        kill(program_, SIGKILL);
        waitpid(program_, &status, 0);
        program_killed_ = true;
    }
    program_status_ = status;
    program_ = -1;
}

// What a program that was killed, or never got to tear down, leaves: the mount, the loop device
// and the nbdfuse mount, undone lazily so that nothing here can hang. The folder itself goes only
// when nothing is mounted inside it any more.
void BadBlockDevice::RemoveLeftovers() {
    if (dir_.empty()) return;
    const std::string nbd_dir = dir_ + "/nbd";
    if (IsMountedAt(mount_point_)) RunTool({"umount", "-l", mount_point_}, "/");
    // Only while it is still ours: once released, the number may serve another test.
    const std::string backing = "/sys/block/" +
                                std::filesystem::path(loop_device_).filename().string() +
                                "/loop/backing_file";
    if (!loop_device_.empty() && ReadWholeFile(backing) == nbd_dir + "/disk\n") {
        RunTool({"losetup", "-d", loop_device_}, "/");
    }
    if (IsMountedAt(nbd_dir)) RunTool({"fusermount3", "-u", "-z", nbd_dir}, "/");
    std::error_code ignored;
    if (!IsMountedAt(mount_point_) && !IsMountedAt(nbd_dir)) {
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::vector<DeviceRequest> BadBlockDevice::Requests() const {
    std::vector<DeviceRequest> requests;
    std::istringstream log(ReadWholeFile(dir_ + "/requests.log"));
    std::string line;
    while (std::getline(log, line)) {
        if (log.eof()) break;  // no newline yet: a line still being written
        std::istringstream fields(line);
        std::string word;
        DeviceRequest request;
        if (fields >> word >> request.offset >> request.size &&
            (word == "read" || word == "fail")) {
            request.failed = word == "fail";
            requests.push_back(request);
        }
    }
    return requests;
}

std::size_t BadBlockDevice::FailedRequests() const {
    const std::vector<DeviceRequest> requests = Requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [](const DeviceRequest& r) { return r.failed; }));
}

std::string BadBlockDevice::ProgramErrors() const {
    return dir_.empty() ? std::string() : ReadWholeFile(dir_ + "/blockfail.err");
}

}  // namespace vellum::test
