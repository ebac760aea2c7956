#pragma once

#include <string>
#include <vector>

namespace vellum::test {

struct CliRun {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs vellum-cli with args in cwd under LC_ALL=C, standard output and error captured in files
// (so neither is a terminal).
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
