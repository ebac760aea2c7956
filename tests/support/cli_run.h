#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellum::test {

// Where a stream of vellum-cli goes.
enum class Sink {
    File,      // a file in the run's temporary folder
    Pipe,      // a pipe that a thread of the test drains as it fills
    Terminal,  // a pseudo-terminal (CliSetup::columns wide) that a thread of the test drains
    Closed,    // no open descriptor at all (">&-")
    Full,      // /dev/full: every write fails with ENOSPC
    Broken,    // a pipe whose reader has gone: every write fails with EPIPE
};

struct CliSetup {
    std::string cwd = ".";
    std::string lc_all = "C";  // the LC_ALL the program runs under
    Sink out = Sink::File;
    Sink err = Sink::File;
    std::string in{};             // a file to be standard input; empty: the test's own
    unsigned short columns = 80;  // of a Sink::Terminal
};

// vellum-cli started in a child process. The destructor kills it if it still runs and removes
// what it made.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args, const CliSetup& setup = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int signal) const;

    // Waits for the program to end and returns its exit status (128 + signal when killed). A
    // program still running after a minute is killed and the test fails: a guard against hanging,
    // not a measurement.
    int Wait();

    // True while the program has not ended (it is not reaped).
    bool Running() const;

    // What the program wrote to standard output and error so far (all of it after Wait).
    std::string Out() const;
    std::string Err() const;

    // Waits until standard output (a pipe or a terminal) holds text, or the program has ended
    // (then the test fails); a minute at most, as a guard against hanging.
    void WaitForOut(const std::string& text);

private:
    struct Stream {
        Sink sink = Sink::File;
        std::string path;  // Sink::File
        int fd = -1;       // the test's end of a pipe or terminal
        std::thread reader;
        std::string text;    // guarded by CliProcess::mutex_
        bool ended = false;  // the reader saw the end; guarded by CliProcess::mutex_
    };
    void OpenSink(Stream& stream, int& child_fd);
    void StartReader(Stream& stream);
    std::string Text(const Stream& stream) const;
    void StopReaders();

    std::string folder_;
    unsigned short columns_ = 80;
    Stream out_;
    Stream err_;
    mutable std::mutex mutex_;
    std::condition_variable grown_;  // a reader appended text, or reached its end
    pid_t pid_ = -1;
};

struct CliRun {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs vellum-cli with args in cwd under LC_ALL=C, standard output and error captured in files
// (so neither is a terminal), and waits for it.
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd = ".");

// Splits text into lines; a last line without its newline is marked "<no newline>".
std::vector<std::string> SplitLines(const std::string& text);

// Expects the report in out to be the expected lines, each ended by a newline; an expected line
// starting with "~" is a regular expression.
void ExpectReport(const std::string& out, const std::vector<std::string>& expected);

// Patterns for the report's date line and elapsed-time line under LC_ALL=C.
inline constexpr const char* kDate = R"(~\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?)";
inline constexpr const char* kElapsed = R"(~Time elapsed: \d\d+:\d\d:\d\d)";

}  // namespace vellum::test
