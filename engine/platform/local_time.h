#pragma once

#include <ctime>
#include <string>

namespace vellum {

// The report's date and time, the same text in every front end: the user's short date format, a
// blank and the user's long time format (on POSIX the C library's LC_TIME: %x and %X; on Windows
// the user's regional settings); the blank and the time are left out at exactly midnight.
std::string LocalDateTimeText(std::time_t when);

// The user's time separator (LC_TIME on POSIX, the regional settings on Windows), ":" when it
// cannot be told.
std::string LocaleTimeSeparator();

// when as UTC calendar time.
std::tm UtcTime(std::time_t when);

}  // namespace vellum
