#pragma once

#include <cstdint>
#include <string>

namespace vellum::test {

// ddrescuelog as the oracle for mapfiles.
struct MapfileTotals {
    int status = -1;     // ddrescuelog's exit status; 127 when it is not installed
    std::string output;  // what it printed
    // Its figures (as it prints them: "6144 B", "1048 kB") for the rescued, bad and non-tried
    // bytes.
    std::string rescued, bad, non_tried;
};

// Runs ddrescuelog -t on the mapfile at path.
MapfileTotals DdrescuelogTotals(const std::string& path);

// bytes as ddrescuelog prints a figure: divided by 1000 while it has more than six digits, with
// the SI prefix and "B".
std::string DdrescueFigure(std::int64_t bytes);

}  // namespace vellum::test
