/*
 * Builds the plain-text report's lines for both front ends. Each function returns whole lines, or
 * one line of text, with counts grouped by FormatThousands and plurals chosen by PluralS. Nothing
 * is kept between calls, so each call depends only on its arguments and product::kTitle.
 */
#include "results/report.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "product.h"
#include "results/format_thousands.h"

namespace vellum::report {

// Only counts above 1 take the plural, so 0 and 1 both give "".
const char* PluralS(std::int64_t count) {
    return count > 1 ? "s" : "";
}

Lines Header(const std::string& date_time) {
    return {std::string(product::kTitle) + " Report", "", date_time, "", "Examining...", ""};
}

Lines ErrorEntry(std::int64_t error_count, const std::string& path, std::int64_t position,
                 const std::string& error_text) {
    Lines lines;
    // Every entry after the first is set apart by a blank line.
    if (error_count > 1) lines.emplace_back();
    lines.push_back(path);
    lines.push_back("Error at position " + std::to_string(position) + ".");
    lines.push_back(error_text + ".");
    return lines;
}

std::string StallText(std::int64_t position, double seconds) {
    // The seconds are truncated, not rounded: 12.9 gives "12 s".
    return "waiting for the drive at " + FormatThousands(position) + " for " +
           std::to_string(static_cast<std::int64_t>(seconds)) + " s";
}

std::string Percentage(std::int64_t value, std::int64_t total) {
    // A total of 0 or less gives 100.00%, so an empty file reads as wholly readable.
    if (total <= 0) return "100.00%";
    // Hundredths of a percent, truncated; the division first where the product would overflow.
    constexpr std::int64_t kScale = 10000;
    // Example: 999 of 1000 gives 999*10000/1000 = 9990 hundredths, "99.90%". Above INT64_MAX/10000
    // the total is scaled down instead, and max keeps that divisor at least 1.
    const std::int64_t hundredths = value <= INT64_MAX / kScale
                                        ? value * kScale / total
                                        : value / std::max<std::int64_t>(1, total / kScale);
    // The remainder is padded to two digits: 5 hundredths give "0", ".", "0" and "5", that is
    // "0.05%".
    const std::string fraction = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction +
           "%";
}

Lines MapLines(const FileOutcome& outcome) {
    constexpr std::size_t kMostRanges = 20;
    Lines lines;
    // Each range prints its first byte, its last byte (one before end()) and its length. Only the
    // first kMostRanges entries of outcome.bad are listed.
    for (std::size_t i = 0; i < outcome.bad.size() && i < kMostRanges; ++i) {
        const ByteRange& r = outcome.bad[i];
        lines.push_back("Unreadable: " + FormatThousands(r.start) + " - " +
                        FormatThousands(r.end() - 1) + " (" + FormatThousands(r.length) + " byte" +
                        PluralS(r.length) + ")");
    }
    // With 23 ranges, 20 are listed and this adds "... and 3 more ranges".
    if (outcome.bad.size() > kMostRanges) {
        const auto more = static_cast<std::int64_t>(outcome.bad.size() - kMostRanges);
        lines.push_back("... and " + FormatThousands(more) + " more range" + PluralS(more));
    }
    const std::int64_t untried = outcome.untried_bytes();
    if (untried > 0) {
        lines.push_back("Not tried: " + FormatThousands(untried) + " byte" + PluralS(untried));
    }
    lines.push_back("Readable: " + FormatThousands(outcome.readable_bytes) + " of " +
                    FormatThousands(outcome.size) + " byte" + PluralS(outcome.size) + " (" +
                    Percentage(outcome.readable_bytes, outcome.size) + ")");
    return lines;
}

std::string EscapeName(const std::string& name, bool& escaped, bool backslash_separates) {
    std::string out;
    // escaped starts false on every call and is only ever set to true, for the caller's backslash
    // marker.
    escaped = false;
    for (const char c : name) {
        switch (c) {
            case '\\':
                // A separator backslash is copied as is and does not count as escaped; otherwise
                // one backslash becomes two.
                if (backslash_separates) {
                    out += c;
                    break;
                }
                out += "\\\\";
                escaped = true;
                break;
            case '\n':
                out += "\\n";
                escaped = true;
                break;
            case '\r':
                out += "\\r";
                escaped = true;
                break;
            default:
                out += c;
        }
    }
    return out;
}

Lines ChecksumLines(const std::string& manifest_name, const ChecksumTally& t, char separator) {
    std::string counts = "Checksums (" + manifest_name + "): " + FormatThousands(t.ok) + " OK";
    // Adds a part only when its count is positive; OK is always written, even at 0.
    const auto part = [&](std::int64_t n, const char* what) {
        if (n > 0) counts += ", " + FormatThousands(n) + " " + what;
    };
    part(t.failed, "FAILED");
    part(t.unreadable, "unreadable");
    part(t.missing, "missing");
    part(t.not_listed, "not listed");
    Lines lines{counts};
    // Every problem that is not Failed is worded as Missing, in the order of t.problems.
    for (const ChecksumTally::Problem& p : t.problems) {
        bool escaped = false;
        const std::string path = EscapeName(p.path, escaped, separator == '\\');
        // As coreutils marks a line whose name is escaped: a backslash in front.
        lines.push_back(std::string(escaped ? "\\" : "") +
                        (p.status == ChecksumStatus::Failed ? "FAILED: " : "Missing: ") + path);
    }
    lines.emplace_back();
    return lines;
}

Lines RescueLines(const RescueTally& t) {
    std::string counts = "Rescued to " + t.destination + ": " + FormatThousands(t.complete) +
                         " file" + PluralS(t.complete) + " complete";
    if (t.partial > 0) {
        counts += ", " + FormatThousands(t.partial) + " partial (" +
                  FormatThousands(t.partial_bytes) + " of " + FormatThousands(t.partial_size) +
                  " bytes)";
    }
    if (t.not_copied > 0) counts += ", " + FormatThousands(t.not_copied) + " not copied";
    Lines lines{counts};
    // One line per completed copy, with the path as given, not escaped.
    for (const std::string& path : t.completed) lines.push_back("Completed: " + path);
    lines.emplace_back();
    return lines;
}

Lines Summary(const Totals& t) {
    Lines lines;
    // The error count and its blank lines are left out when there were no errors.
    if (t.error_count > 0) {
        lines.emplace_back();
        lines.push_back(FormatThousands(t.error_count) + " error" + PluralS(t.error_count) +
                        " detected");
        lines.emplace_back();
    }
    lines.push_back(FormatThousands(t.file_count) + " file" + PluralS(t.file_count) + " in");
    lines.push_back(FormatThousands(t.folder_count) + " folder" + PluralS(t.folder_count));
    // When the byte total overflowed, its line is dropped rather than showing a wrong number.
    if (!t.total_overflow) {
        lines.push_back(FormatThousands(t.total_bytes) + " byte" + PluralS(t.total_bytes));
    }
    lines.emplace_back();
    return lines;
}

Lines Aborted() {
    return {"Aborted by user !", ""};
}

namespace {
std::string TwoDigits(std::int64_t v) {
    // Pads single digits only; values of 100 or more keep all their digits.
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}
}  // namespace

std::string ElapsedLine(std::chrono::nanoseconds elapsed, const std::string& separator) {
    using namespace std::chrono;
    // A negative duration is clamped to zero before rounding.
    if (elapsed < nanoseconds::zero()) elapsed = nanoseconds::zero();
    // Example: 3725.4996 s rounds to 3,725,500 ms and 3,725 s, giving 01:02:05 with ":"; 100 hours
    // print as 100.
    const std::int64_t ms = round<milliseconds>(elapsed).count();
    const std::int64_t total_seconds = ms / 1000;
    const std::int64_t hours = total_seconds / 3600;
    const std::int64_t minutes = total_seconds / 60 % 60;
    const std::int64_t seconds = total_seconds % 60;
    return "Time elapsed: " + TwoDigits(hours) + separator + TwoDigits(minutes) + separator +
           TwoDigits(seconds);
}

std::string DoneLine() {
    return "Done.";
}

}  // namespace vellum::report
