/*
 * Runs ddrescuelog -t on a mapfile and picks the rescued, bad-sector and non-tried figures out of
 * its report. DdrescueFigure formats byte counts the way that report prints them, so tests compare
 * strings.
 */
#include "mapfile_oracle.h"

#include <regex>

#include "tool_run.h"

namespace vellum::test {

namespace {

std::string Figure(const std::string& report, const std::string& word) {
    const std::regex line(word + R"(:\s+(\d+ [kMGTPE]?B))");
    std::smatch m;
    return std::regex_search(report, m, line) ? m[1].str() : std::string();
}

}  // namespace

MapfileTotals DdrescuelogTotals(const std::string& path) {
    const ToolRun run = RunTool({"ddrescuelog", "-t", path}, "/");
    MapfileTotals t;
    t.status = run.status;
    t.output = run.output;
    t.rescued = Figure(run.output, "rescued");
    t.bad = Figure(run.output, "bad-sector");
    t.non_tried = Figure(run.output, "non-tried");
    return t;
}

std::string DdrescueFigure(std::int64_t bytes) {
    static const char* const kPrefixes[] = {"", "k", "M", "G", "T", "P", "E"};
    int prefix = 0;
    // Example: 1048576 has seven digits, so one division gives 1048 and the result is "1048 kB".
    // The prefix index stops at 6, which is E.
    while (bytes > 999999 && prefix < 6) {
        bytes /= 1000;
        ++prefix;
    }
    return std::to_string(bytes) + " " + kPrefixes[prefix] + "B";
}

}  // namespace vellum::test
