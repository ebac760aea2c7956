#pragma once

#include <string>
#include <vector>

namespace vellum::test {

struct ToolRun {
    int status = -1;     // exit status; 128 + signal when killed, 127 when it could not start
    std::string output;  // standard output and error together
};

// Runs a program of the system (found on PATH) with argv in cwd and waits for it: for the
// neighbouring tools the tests check against (sha256sum, md5sum ...).
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace vellum::test
