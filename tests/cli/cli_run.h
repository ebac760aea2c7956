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

}  // namespace vellum::test
