/*
 * Turns file outcomes, unlistable folders and manifest entries not met into rows of the problems
 * list, and gives each row's cell text, tooltip and sort order per column. RowFor decides whether
 * a file outcome is a problem at all. CompareRows gives -1, 0 or 1, using -1 keys for cells a row
 * leaves empty so that those rows sort before every filled one. StripSpans maps a file's byte
 * ranges to merged pixel spans of a strip of a given width.
 */
#include "problem_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "results/format_thousands.h"
#include "results/report.h"

namespace vellum::frontend {

namespace {

// Only ASCII letters change; other bytes, including those of UTF-8 characters, stay as they are.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

template <typename T>
int Order(T a, T b) {
    // Needs only operator<, so it serves strings, integers and doubles alike.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The key is in ten-thousandths: 750 readable of 1,000 gives 7,500. A row that was not opened gets
// -1, and an opened file of size 0 counts as fully readable.
std::int64_t ReadableKey(const ProblemRow& row) {
    if (!row.opened()) return -1;
    if (row.size <= 0) return 10000;
    return static_cast<std::int64_t>(static_cast<double>(row.readable_bytes) /
                                     static_cast<double>(row.size) * 10000.0);
}

}  // namespace

std::int64_t ProblemRow::bad_bytes() const {
    std::int64_t n = 0;
    for (const ByteRange& r : bad) n += r.length;
    return n;
}

const char* ProblemColumnTitle(ProblemColumn column) {
    switch (column) {
        case ProblemColumn::Status:
            return "Status";
        case ProblemColumn::Map:
            return "Map";
        case ProblemColumn::Path:
            return "Path";
        case ProblemColumn::Size:
            return "Size";
        case ProblemColumn::Readable:
            return "Readable";
        case ProblemColumn::FirstError:
            return "First error";
        case ProblemColumn::Slowest:
            return "Slowest read";
    }
    return "";
}

bool ProblemColumnIsNumber(ProblemColumn column) {
    return column == ProblemColumn::Size || column == ProblemColumn::Readable ||
           column == ProblemColumn::FirstError || column == ProblemColumn::Slowest;
}

std::optional<ProblemRow> RowFor(const FileOutcome& outcome) {
    ProblemRow row;
    switch (outcome.status) {
        case FileStatus::OpenFailed:
            row.kind = ProblemRow::Kind::OpenFailed;
            break;
        case FileStatus::ReadFailed:
            row.kind = ProblemRow::Kind::ReadFailed;
            break;
        case FileStatus::Damaged:
            row.kind = ProblemRow::Kind::Damaged;
            break;
        case FileStatus::Recovered:
            row.kind = ProblemRow::Kind::Recovered;
            break;
        // An aborted file is listed only for what it found before the stop; damage outranks
        // slowness, and with neither, no row is made.
        case FileStatus::Aborted:
            // Stopped during the file: what it found so far still counts.
            if (!outcome.bad.empty()) {
                row.kind = ProblemRow::Kind::Damaged;
            } else if (outcome.slow) {
                row.kind = ProblemRow::Kind::Slow;
            } else {
                return std::nullopt;
            }
            break;
        case FileStatus::Ok:
            // A failed checksum outranks slowness; an ok file that is neither gets no row.
            if (outcome.checksum.status == ChecksumStatus::Failed) {
                row.kind = ProblemRow::Kind::ChecksumFailed;
            } else if (outcome.slow) {
                row.kind = ProblemRow::Kind::Slow;
            } else {
                return std::nullopt;
            }
            break;
    }
    row.path = outcome.path;
    row.message = outcome.message;
    row.size = outcome.size;
    row.readable_bytes = outcome.readable_bytes;
    // Slow and checksum-failed rows keep the default error_position, because their file read
    // without error.
    if (row.kind != ProblemRow::Kind::Slow && row.kind != ProblemRow::Kind::ChecksumFailed) {
        row.error_position = outcome.error_position;
    }
    if (row.kind == ProblemRow::Kind::ChecksumFailed) {
        const FileChecksum& c = outcome.checksum;
        // The outcome's message is replaced. For example, algorithm "sha256" gives "SHA256 differs
        // from the manifest's: …".
        row.message = Upper(c.algorithm) + " differs from the manifest's: " + c.actual + " read, " +
                      c.expected + " listed";
    }
    row.slowest_seconds = outcome.slowest_seconds;
    row.slowest_position = outcome.slowest_position;
    row.mapped = outcome.mapped;
    // Map data is copied only for mapped outcomes; map_text joins MapLines with newlines and has
    // none at the end.
    if (outcome.mapped) {
        row.bad = outcome.bad;
        row.untried = outcome.untried;
        for (const std::string& line : report::MapLines(outcome)) {
            if (!row.map_text.empty()) row.map_text += '\n';
            row.map_text += line;
        }
    }
    return row;
}

ProblemRow RowFor(const FolderOutcome& outcome) {
    ProblemRow row;
    row.kind = ProblemRow::Kind::ListingFailed;
    row.path = outcome.path;
    row.message = outcome.message;
    return row;
}

ProblemRow MissingRow(const std::string& path) {
    ProblemRow row;
    row.kind = ProblemRow::Kind::Missing;
    row.path = path;
    row.message = "Listed in the checksum manifest, not found";
    return row;
}

const char* KindText(ProblemRow::Kind kind) {
    switch (kind) {
        case ProblemRow::Kind::OpenFailed:
            return "open failed";
        case ProblemRow::Kind::ReadFailed:
            return "read failed";
        case ProblemRow::Kind::Damaged:
            return "damaged";
        case ProblemRow::Kind::Recovered:
            return "recovered";
        case ProblemRow::Kind::Slow:
            return "slow";
        case ProblemRow::Kind::ChecksumFailed:
            return "checksum failed";
        case ProblemRow::Kind::Missing:
            return "missing";
        case ProblemRow::Kind::ListingFailed:
            return "listing failed";
    }
    return "";
}

std::string CellText(const ProblemRow& row, ProblemColumn column) {
    switch (column) {
        case ProblemColumn::Status:
            return KindText(row.kind);
        case ProblemColumn::Path:
            return row.path;
        case ProblemColumn::Size:
            // Rows that were not opened (folders, missing files, open failures, going by opened())
            // leave the number cells empty.
            return row.opened() ? FormatThousands(row.size) : std::string();
        case ProblemColumn::Readable:
            return row.opened() ? report::Percentage(row.readable_bytes, row.size) : std::string();
        case ProblemColumn::FirstError:
            return !row.folder() && row.error_position >= 0 ? FormatThousands(row.error_position)
                                                            : std::string();
        case ProblemColumn::Slowest: {
            // A slowest time of zero or less leaves the cell empty. Otherwise 1.5 s gives "1.50 s
            // at " followed by the position as FormatThousands writes it.
            if (!row.opened() || row.slowest_seconds <= 0) return {};
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", row.slowest_seconds);
            return std::string(seconds) + " s at " + FormatThousands(row.slowest_position);
        }
        case ProblemColumn::Map:
            // The Map column carries no text; its content is reached through Tooltip.
            return {};
    }
    return {};
}

std::string Tooltip(const ProblemRow& row, ProblemColumn column) {
    // Falls back from map text (Map column, mapped rows only) to the message, then to the path, so
    // a tooltip is never empty for a row with a path.
    if (column == ProblemColumn::Map && row.mapped) return row.map_text;
    if (!row.message.empty()) return row.message;
    return row.path;
}

int CompareRows(const ProblemRow& a, const ProblemRow& b, ProblemColumn column) {
    switch (column) {
        case ProblemColumn::Status:
            // Status sorts by the kind's text, alphabetically, not by the enum's order.
            return Order(std::string(KindText(a.kind)), std::string(KindText(b.kind)));
        case ProblemColumn::Path:
            return Order(a.path, b.path);
        case ProblemColumn::Size:
            return Order(a.opened() ? a.size : -1, b.opened() ? b.size : -1);
        case ProblemColumn::Readable:
            return Order(ReadableKey(a), ReadableKey(b));
        case ProblemColumn::FirstError:
            return Order(a.folder() ? std::int64_t{-1} : a.error_position,
                         b.folder() ? std::int64_t{-1} : b.error_position);
        case ProblemColumn::Slowest:
            return Order(a.opened() ? a.slowest_seconds : -1.0,
                         b.opened() ? b.slowest_seconds : -1.0);
        case ProblemColumn::Map:
            // Unmapped rows sort before a mapped row with no bad bytes.
            return Order(a.mapped ? a.bad_bytes() : -1, b.mapped ? b.bad_bytes() : -1);
    }
    return 0;
}

std::string ProblemsTabTitle(std::size_t rows) {
    return "Problems (" + std::to_string(rows) + ")";
}

std::vector<Span> StripSpans(const std::vector<ByteRange>& ranges, std::int64_t size, int width) {
    std::vector<Span> spans;
    // A zero size or width yields no spans rather than dividing by zero.
    if (size <= 0 || width <= 0) return spans;
    // In floating point: a position times the width overflows 64 bits for the largest files,
    // and a double places a byte of a 4 GiB file to well under a pixel.
    const double scale = static_cast<double>(width) / static_cast<double>(size);
    for (const ByteRange& r : ranges) {
        if (r.length <= 0) continue;
        // Flooring the start and ceiling the end make every range at least one pixel wide. For
        // example, width 100, size 1,000 and a one-byte range at 5 give floor(0.5) = 0 and
        // ceil(0.6) = 1, so the span is [0, 1).
        int left = static_cast<int>(std::floor(static_cast<double>(r.start) * scale));
        int right = static_cast<int>(std::ceil(static_cast<double>(r.end()) * scale));
        // Clamping left to width - 1 keeps a range that ends the file visible in the last pixel.
        left = std::clamp(left, 0, width - 1);
        right = std::clamp(right, left + 1, width);
        // Only the last span is compared, so ranges given in ascending order merge into the fewest
        // touching or overlapping spans.
        if (!spans.empty() && left <= spans.back().right) {
            spans.back().right = std::max(spans.back().right, right);
        } else {
            spans.push_back({left, right});
        }
    }
    return spans;
}

}  // namespace vellum::frontend
