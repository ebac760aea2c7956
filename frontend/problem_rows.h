#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/file_outcome.h"

// The Problems tab's rows as both desktop programs show them: which outcomes make a row, the
// texts of its columns, the keys they sort by, and the damage strip's spans.
namespace vellum::frontend {

struct ProblemRow {
    enum class Kind {
        OpenFailed,
        ReadFailed,
        Damaged,
        Recovered,
        Slow,
        ListingFailed,
        ChecksumFailed,  // read to its end, its digest not the manifest's
        Missing,         // listed in the manifest, not met by the job
    };
    Kind kind = Kind::Slow;
    std::string path;     // as the job spelt it
    std::string message;  // the failure's message, empty otherwise
    std::int64_t size = 0;
    std::int64_t readable_bytes = 0;
    std::int64_t error_position = -1;  // -1: none
    double slowest_seconds = 0;
    std::int64_t slowest_position = 0;
    bool mapped = false;
    std::vector<ByteRange> bad;
    std::vector<ByteRange> untried;
    std::string map_text;  // the report's map lines, one per line

    bool folder() const { return kind == Kind::ListingFailed; }
    // Opened and so with a size and a readable share.
    bool opened() const { return !folder() && kind != Kind::OpenFailed && kind != Kind::Missing; }
    std::int64_t bad_bytes() const;
};

// The columns, in the order shown.
enum class ProblemColumn { Status, Map, Path, Size, Readable, FirstError, Slowest };
inline constexpr int kProblemColumnCount = 7;
const char* ProblemColumnTitle(ProblemColumn column);
// Whether the column's texts are numbers, shown right-aligned.
bool ProblemColumnIsNumber(ProblemColumn column);

// The row a finished file makes: one with a problem or a slow read; nothing otherwise (the job
// may hand over every file's outcome).
std::optional<ProblemRow> RowFor(const FileOutcome& outcome);
// A folder that could not be listed; a file the manifest lists that the job did not meet.
ProblemRow RowFor(const FolderOutcome& outcome);
ProblemRow MissingRow(const std::string& path);

const char* KindText(ProblemRow::Kind kind);
// The text of the row's cell in column (the map's is drawn, its text is empty).
std::string CellText(const ProblemRow& row, ProblemColumn column);
// The row's tooltip: the map's lines over the map, else the message, else the path.
std::string Tooltip(const ProblemRow& row, ProblemColumn column);
// <0, 0 or >0 as a sorts before, with or after b by column: numbers by value (rows without
// one below every row with one), texts by their bytes.
int CompareRows(const ProblemRow& a, const ProblemRow& b, ProblemColumn column);

// "Problems (3)": the tab's title for rows rows.
std::string ProblemsTabTitle(std::size_t rows);

// The damage strip of a mapped file width pixels wide: the pixel spans [left, right) that
// ranges of a file of size bytes cover, each at least one pixel, touching spans merged.
struct Span {
    int left = 0;
    int right = 0;
};
std::vector<Span> StripSpans(const std::vector<ByteRange>& ranges, std::int64_t size, int width);

}  // namespace vellum::frontend
