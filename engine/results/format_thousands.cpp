#include "results/format_thousands.h"

namespace vellum {

std::string FormatThousands(std::int64_t value) {
    // The sign is not a digit: only the digits are grouped.
    const bool negative = value < 0;
    std::string s = std::to_string(value);
    if (negative) s.erase(0, 1);
    std::string r;
    while (s.size() > 3) {
        r = "," + s.substr(s.size() - 3) + r;
        s.erase(s.size() - 3);
    }
    return (negative ? "-" : "") + s + r;
}

}  // namespace vellum
