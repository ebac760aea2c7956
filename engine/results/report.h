#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "results/file_outcome.h"

// Every line of the report, worded once for both front ends. Each function returns whole lines;
// an empty string is a blank line.
namespace vellum::report {

using Lines = std::vector<std::string>;

// "s" when count calls for the plural (count > 1), else "".
const char* PluralS(std::int64_t count);

// The header written when a job starts. date_time is the local date and time (LocalDateTimeText).
Lines Header(const std::string& date_time);

// One error entry. error_count is the entry's number (1 for the first), which decides the blank
// line in front of it. position is written in plain digits, error_text followed by a period.
Lines ErrorEntry(std::int64_t error_count, const std::string& path, std::int64_t position,
                 const std::string& error_text);

// The lines that follow a mapped file's entry: its unreadable ranges (at most 20, then how many
// more), the bytes not tried, and the bytes read without error.
Lines MapLines(const FileOutcome& outcome);

// How long a request waits before a front end says that it waits for the drive.
inline constexpr double kStallSeconds = 2.0;

// "waiting for the drive at 3,145,728 for 12 s": a request that has waited kStallSeconds or more
// at position in the current file.
std::string StallText(std::int64_t position, double seconds);

// value out of total as a percentage truncated to two decimals: "99.92%".
std::string Percentage(std::int64_t value, std::int64_t total);

// Written after the summary in checksum mode: the counts (parts that are 0 left out, except OK),
// one line per failed or missing file in the manifest's order, a blank line. separator is the
// paths' separator: where it is the backslash (Windows), a backslash is no escape character.
Lines ChecksumLines(const std::string& manifest_name, const ChecksumTally& tally,
                    char separator = '/');

// Written after the summary of a rescue: where it copied to and how the copies stand
// ("Rescued to DEST: 1,234 files complete, 3 partial (5,238,784 of 5,242,880 bytes), 1 not
// copied", the partial and not copied parts left out when 0), then one line per copy the job
// completed ("Completed: PATH"), a blank line.
Lines RescueLines(const RescueTally& tally);

// name as coreutils writes it in a checksum line: "\\", "\n" and "\r" for a backslash, a
// newline and a carriage return; escaped is set when any was there. With backslash_separates
// (Windows paths) a backslash is left as it is.
std::string EscapeName(const std::string& name, bool& escaped, bool backslash_separates = false);

struct Totals {
    std::int64_t error_count = 0;
    std::int64_t file_count = 0;
    std::int64_t folder_count = 0;
    std::int64_t total_bytes = 0;
    bool total_overflow = false;
};

// The summary written when the list of paths is done, also after a stop.
Lines Summary(const Totals& totals);

// Written after the summary when the user stopped the job.
Lines Aborted();

// "Time elapsed: hh:nn:ss", the elapsed time rounded to whole milliseconds, the seconds then
// truncated; hours are not wrapped at 24. separator stands for the locale's time separator.
std::string ElapsedLine(std::chrono::nanoseconds elapsed, const std::string& separator);

// The last line of every report.
std::string DoneLine();

// The report's date and time and the time separator come from the platform layer.
using vellum::LocalDateTimeText;
using vellum::LocaleTimeSeparator;

}  // namespace vellum::report
