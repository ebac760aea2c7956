#pragma once

#include <cstdint>
#include <string>

namespace vellum {

// Decimal text of value with "," between groups of three digits, whatever the locale:
// 2097152 gives "2,097,152".
std::string FormatThousands(std::int64_t value);

}  // namespace vellum
