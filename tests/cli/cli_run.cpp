/*
 * Runs the built vellum-cli in a forked child whose standard output and error go to two temporary
 * files, waits for it, then reads both files back and unlinks them. SplitLines and ExpectReport
 * then check the captured text line by line, with a leading "~" marking an expected line as a
 * regular expression.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace vellum::test {

namespace {
// Stops at end of file or at the first read error, keeping what was read so far.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}
}  // namespace

// Runs vellum-cli with args in cwd, standard error and output to files (not terminals).
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string out_path =
        std::filesystem::temp_directory_path() / ("vellum-cli-out-" + std::to_string(getpid()));
    const std::string err_path = out_path + ".err";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        // Statuses 99 and 98 tell a failed chdir and a failed exec apart from the program's own
        // statuses.
        if (chdir(cwd.c_str()) != 0) _exit(99);
        std::vector<char*> argv{const_cast<char*>(VELLUM_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Set in the child only, so the program runs in the C locale that kDate and kElapsed
        // assume.
        setenv("LC_ALL", "C", 1);
        execv(VELLUM_CLI, argv.data());
        _exit(98);
    }
    CliRun run;
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gets 128 plus the signal's number, as a shell reports it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto [path, text] : {std::pair{out_path, &run.out}, std::pair{err_path, &run.err}}) {
        const int fd = open(path.c_str(), O_RDONLY);
        *text = ReadAll(fd);
        close(fd);
        unlink(path.c_str());
    }
    return run;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // "a\nb" gives "a" and "b<no newline>", so a report missing its final newline never matches
    // the expected lines.
    if (start < text.size()) lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

void ExpectReport(const std::string& out, const std::vector<std::string>& expected) {
    const auto lines = SplitLines(out);
    ASSERT_EQ(lines.size(), expected.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // regex_match needs the whole line to match the pattern after the "~".
        if (!expected[i].empty() && expected[i][0] == '~') {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1))))
                << "line " << i + 1 << ": " << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
}

}  // namespace vellum::test
