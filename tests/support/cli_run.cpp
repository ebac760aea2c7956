/*
 * Runs vellum-cli in a forked child and collects what it writes, with each output stream sent to a
 * file, a pipe, a pseudo-terminal, /dev/full, a pipe with no reader, or nothing. The constructor
 * opens the sinks, builds argv and the environment, forks, and then starts one reader thread per
 * pipe or terminal. Those threads append to their Stream's text under mutex_ and signal grown_.
 * Wait reaps the child and joins the readers, so Out and Err are complete after it returns.
 * SplitLines and ExpectReport compare captured output with expected lines.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vellum::test {

CliProcess::CliProcess(const std::vector<std::string>& args, const CliSetup& setup) {
    std::string folder = std::filesystem::temp_directory_path() / "vellum-cli-run-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    // This must be set before OpenSink, which sizes a terminal from it.
    columns_ = setup.columns;
    out_.sink = setup.out;
    out_.path = folder_ + "/out";
    err_.sink = setup.err;
    err_.path = folder_ + "/err";
    int child_out = -1;
    int child_err = -1;
    // Both sinks are opened before the fork, so the child only has to dup2 the descriptors it
    // receives here.
    OpenSink(out_, child_out);
    OpenSink(err_, child_err);

    std::vector<std::string> all = {VELLUM_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& arg : all) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The environment is made before the fork: the child calls async-signal-safe functions only.
    std::vector<std::string> env_text = {"LC_ALL=" + setup.lc_all};
    // Every inherited variable except LC_ALL follows the forced entry, so the program runs under
    // setup.lc_all whatever the test's own environment holds.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (const std::string& entry : env_text) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string cwd = setup.cwd;
    int child_in = -1;
    if (!setup.in.empty()) {
        child_in = open(setup.in.c_str(), O_RDONLY | O_CLOEXEC);
        if (child_in < 0) throw std::runtime_error("cannot open " + setup.in);
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A new session lets the pseudo-terminal become the controlling terminal below, but
        // TIOCSCTTY is only requested when standard error is the terminal.
        if (setup.out == Sink::Terminal || setup.err == Sink::Terminal) setsid();
        if (child_in >= 0) dup2(child_in, 0);
        dup2(child_out, 1);
        dup2(child_err, 2);
        // A Closed sink was given /dev/full and is closed only after the dup2, so descriptor 1 or
        // 2 is absent rather than left as the test's own.
        if (setup.out == Sink::Closed) close(1);
        if (setup.err == Sink::Closed) close(2);
        if (setup.err == Sink::Terminal) ioctl(2, TIOCSCTTY, 0);
        // Exit 125 for a bad working folder and 127 for a failed exec let a test tell a failed
        // start from a run that printed nothing.
        if (chdir(cwd.c_str()) != 0) _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent drops its copies of the child's ends; otherwise a reader thread would never see
    // end-of-file, because a writer would stay open here.
    if (child_out != child_err) close(child_err);
    close(child_out);
    if (child_in >= 0) close(child_in);
    StartReader(out_);
    StartReader(err_);
}

void CliProcess::OpenSink(Stream& stream, int& child_fd) {
    switch (stream.sink) {
        case Sink::File:
            child_fd = open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            break;
        case Sink::Pipe: {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            stream.fd = fds[0];
            child_fd = fds[1];
            break;
        }
        case Sink::Closed:
        case Sink::Full:
            child_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
            break;
        case Sink::Broken: {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
            // Closing the read end at once leaves a pipe with no reader, so each write by the
            // child fails with EPIPE, or raises SIGPIPE if the program does not ignore it.
            close(fds[0]);
            child_fd = fds[1];
            break;
        }
        case Sink::Terminal: {
            winsize size{};
            size.ws_col = columns_;
            size.ws_row = 24;
            int master = -1;
            int slave = -1;
            if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
                throw std::runtime_error("openpty failed");
            }
            // Close-on-exec keeps the master out of the program; the slave still reaches it
            // through dup2, which does not copy the flag.
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
            stream.fd = master;
            child_fd = slave;
            break;
        }
    }
    if (child_fd < 0) throw std::runtime_error("cannot open the program's output");
}

void CliProcess::StartReader(Stream& stream) {
    if (stream.fd < 0) return;
    // The thread holds this and a reference to stream, so it must be joined by StopReaders before
    // the object is gone.
    stream.reader = std::thread([this, &stream] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(stream.fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                stream.text.append(buffer, static_cast<std::size_t>(n));
                grown_.notify_all();
            } else if (n == 0 || errno != EINTR) {
                break;  // end of the pipe, or EIO once the terminal's last writer is gone
            }
        }
        std::lock_guard lock(mutex_);
        stream.ended = true;
        grown_.notify_all();
    });
}

void CliProcess::StopReaders() {
    for (Stream* stream : {&out_, &err_}) {
        // Joining waits for each reader to reach end-of-file or EIO, which follows the child's
        // end; only after that is the test's end closed.
        if (stream->reader.joinable()) stream->reader.join();
        if (stream->fd >= 0) close(stream->fd);
        stream->fd = -1;
    }
}

CliProcess::~CliProcess() {
    // The child is killed first, because joining a reader whose writer still lives would block
    // forever.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    StopReaders();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void CliProcess::Signal(int signal) const {
    kill(pid_, signal);
}

bool CliProcess::Running() const {
    if (pid_ <= 0) return false;
    // WNOWAIT checks without reaping, so Wait can still collect the status; si_pid stays 0 while
    // the child has not exited.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int CliProcess::Wait() {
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
    StopReaders();
    // For example, a child ended by SIGTERM (15) gives 143, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string CliProcess::Text(const Stream& stream) const {
    // File output is read from disk on each call, so before Wait it shows whatever the child has
    // written so far.
    if (stream.sink == Sink::File) {
        std::ifstream in(stream.path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::lock_guard lock(mutex_);
    return stream.text;
}

void CliProcess::WaitForOut(const std::string& text) {
    std::unique_lock lock(mutex_);
    // This wakes on each append and on the reader's end; after an early end without the text, the
    // expectation below fails.
    const bool found = grown_.wait_for(lock, std::chrono::seconds(60), [&] {
        return out_.text.find(text) != std::string::npos || out_.ended;
    });
    EXPECT_TRUE(found && out_.text.find(text) != std::string::npos)
        << "standard output never showed \"" << text << "\": " << out_.text;
}

std::string CliProcess::Out() const {
    return Text(out_);
}

std::string CliProcess::Err() const {
    return Text(err_);
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    CliSetup setup;
    setup.cwd = cwd;
    CliProcess cli(args, setup);
    CliRun run;
    run.status = cli.Wait();
    run.out = cli.Out();
    run.err = cli.Err();
    return run;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For example, "a\nb" gives "a" and "b<no newline>", "a\n" gives just "a", and empty text
    // gives no lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

void ExpectReport(const std::string& out, const std::vector<std::string>& expected) {
    const auto lines = SplitLines(out);
    // ASSERT returns on a count mismatch, so the loop never indexes expected past its end.
    ASSERT_EQ(lines.size(), expected.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A leading "~" makes the rest a regular expression, as kDate and kElapsed do; regex_match
        // requires it to match the whole line.
        if (!expected[i].empty() && expected[i][0] == '~') {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1))))
                << "line " << i + 1 << ": " << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
}

}  // namespace vellum::test
