#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::cli {

// What the status line shows: the job's four polled counters and the current file.
struct Progress {
    std::int64_t file_pos = 0;
    std::int64_t file_size = 0;  // 0 between files
    std::int64_t total_bytes = 0;
    bool total_overflow = false;
    std::string path;
    bool stopping = false;       // a stop was asked for; the job ends after the read in progress
    double waiting_seconds = 0;  // how long the request in progress has waited
    std::int64_t waiting_position = 0;  // where in the file it reads
    // The whole job, from the size counted ahead and the front end's speed meter.
    std::int64_t job_size = -1;  // bytes of the whole job once counted to the end; -1 before
    double mb_per_s = -1;        // the smoothed read speed; negative while not yet measured
    double seconds_left = -1;    // negative while it cannot be told
};

// What the status line says while a stopped job waits for the read in progress.
inline constexpr const char* kStoppingNotice = "Stopping after the current read...";

// text as a terminal is to show it: every control character (C0, DEL, and C1 as UTF-8 spells
// them) written as ls writes it, "\n", "\t" ... or in octal ("\033", "\302\233"), so that a name
// can neither send escape sequences nor fake a line of the report. Everything else, invalid UTF-8
// included, is left as it is.
std::string ShowControls(std::string_view text);

// The status line's text, at most width columns (counting bytes; paths are shortened from the
// left): the whole job's bar and percentage once its size is known, the speed and the time left
// when they are, then a bar and percentage of the current file with its bytes, the running
// total and the path. What does not fit beside a path of a useful length is left out, the
// current file's bar first, then its bytes, then the total.
std::string FormatStatusLine(const Progress& progress, std::size_t width);

}  // namespace vellum::cli
