/*
 * Inserts a comma every three digits from the right: 1234567 becomes "1,234,567".
 */
#include "format_thousands.h"

namespace vellum {

std::string FormatThousands(std::int64_t value) {
    std::string s = std::to_string(value);
    std::string r;
    while (s.size() > 3) {
        r = "," + s.substr(s.size() - 3) + r;
        s.erase(s.size() - 3);
    }
    return s + r;
}

}  // namespace vellum
