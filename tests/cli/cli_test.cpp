// vellum-cli as a user runs it: real trees, its standard output, standard error and exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs vellum-cli with args in cwd, standard error and output to files (not terminals).
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd = ".") {
    const std::string out_path = fs::temp_directory_path() / ("vellum-cli-out-" + std::to_string(getpid()));
    const std::string err_path = out_path + ".err";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(cwd.c_str()) != 0) _exit(99);
        std::vector<char*> argv{const_cast<char*>(VELLUM_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("LC_ALL", "C", 1);
        execv(VELLUM_CLI, argv.data());
        _exit(98);
    }
    CliRun run;
    int status = 0;
    waitpid(child, &status, 0);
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
    if (start < text.size()) lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

// Compares report lines; an expected line starting with "~" is a regular expression.
void ExpectReport(const std::string& out, const std::vector<std::string>& expected) {
    const auto lines = SplitLines(out);
    ASSERT_EQ(lines.size(), expected.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!expected[i].empty() && expected[i][0] == '~') {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1))))
                << "line " << i + 1 << ": " << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vellum-cli-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "disc" / "sub");
        Write("disc/sub/a.bin", 5000);
        Write("disc/b.bin", 2097152 + 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const std::string& relative, std::size_t size) {
        std::ofstream(root_ / relative, std::ios::binary) << std::string(size, 'x');
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
    fs::path root_;
};

const char* const kDate = R"(~\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?)";
const char* const kElapsed = R"(~Time elapsed: \d\d+:\d\d:\d\d)";

TEST_F(CliTest, CleanTreeGivesTheFullReportAndStatusZeroWithEitherBuffer) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--big-buffer"}}) {
        auto args = options;
        args.push_back(Path("disc"));
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");  // not a terminal: no status line
        ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "2 files in",
                               "2 folders", "2,102,153 bytes", "", kElapsed, "Done."});
    }
}

TEST_F(CliTest, ErrorEntriesGiveStatusOneAndRelativePathsAreMadeAbsolute) {
    fs::create_symlink("missing-target", root_ / "disc" / "dangling");
    const CliRun run = RunCli({"disc/dangling", "disc/sub/a.bin", "disc/../disc/sub"}, root_.string());
    EXPECT_EQ(run.status, 1);
    const std::string link = Path("disc/dangling");
    ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", link,
                           "Error at position 0.",
                           "Cannot open file \"" + link + "\". No such file or directory.", "",
                           "1 error detected", "", "3 files in", "1 folder", "10,000 bytes", "",
                           kElapsed, "Done."});
}

TEST_F(CliTest, UsageErrorsSayWhatIsWrongThenShowUsage) {
    const std::vector<std::string> cases[] = {{}, {"--no-such-option", "x"}};
    for (const auto& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const auto lines = SplitLines(run.err);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[0].rfind("vellum-cli: ", 0) == 0) << lines[0];
        EXPECT_NE(run.err.find("Usage: vellum-cli"), std::string::npos);
    }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--big-buffer"), std::string::npos);
    EXPECT_NE(help.out.find("130"), std::string::npos);  // the exit statuses are documented
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex(R"(vellum-cli \d+\.\d+)"))) << version.out;
}

TEST_F(CliTest, VanishedPathsReadNothingAndSucceed) {
    const CliRun run = RunCli({Path("gone"), "/dev/null"});
    EXPECT_EQ(run.status, 0);
    ExpectReport(run.out, {"Vellum 3.0 Report", "", kDate, "", "Examining...", "", "0 file in",
                           "0 folder", "0 byte", "", kElapsed, "Done."});
}

}  // namespace
