/*
 * Keeps a file's rescue map as a sorted list of contiguous blocks, which Mark splits and merges
 * again, and moves the map to and from GNU ddrescue's mapfile text. FormatMapfile writes the
 * comments, a status line from StatusLine and one hexadecimal line per block. ParseMapfile checks
 * each line as it reads it and hands the blocks to Assign only once the whole text has passed, so
 * a failed parse leaves the map unchanged. SaveMapfile writes the text through a temporary file
 * renamed over the old one; LoadMapfile reads it back and drops the status line.
 */
#include "rescue/mapfile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/copy_target.h"
#include "platform/output_file.h"

namespace vellum::rescue {

// A negative size is taken as 0, and a map of size 0 holds no block at all rather than one block
// of size 0.
RescueMap::RescueMap(std::int64_t size, char status) : size_(size < 0 ? 0 : size) {
    if (size_ > 0) blocks_.push_back({0, size_, status});
}

// Replaces the overlapped blocks with at most three: the part of the first before pos, the new
// block, and the part of the last past end; then merges equal neighbours. Example: {0,100,?} with
// Mark(10,20,'+') gives {0,10,?} {10,20,+} {30,70,?}; a following Mark(30,70,'+') gives {0,10,?}
// {10,90,+}.
void RescueMap::Mark(std::int64_t pos, std::int64_t size, char status) {
    std::int64_t end = pos + size;
    pos = std::max<std::int64_t>(pos, 0);
    end = std::min(end, size_);
    if (end <= pos) return;
    // The first block that ends after pos.
    auto first =
        std::upper_bound(blocks_.begin(), blocks_.end(), pos,
                         [](std::int64_t p, const MapBlock& b) { return p < b.pos + b.size; });
    // Blocks are contiguous and sorted, so their ends rise and upper_bound can search them; last
    // stops at the first block starting at or after end.
    auto last = first;
    while (last != blocks_.end() && last->pos < end) ++last;
    // [first, last) overlap [pos, end): keep their parts outside it.
    std::vector<MapBlock> middle;
    if (first != last) {
        if (first->pos < pos) middle.push_back({first->pos, pos - first->pos, first->status});
        middle.push_back({pos, end - pos, status});
        const MapBlock& tail = *(last - 1);
        if (tail.pos + tail.size > end)
            middle.push_back({end, tail.pos + tail.size - end, tail.status});
    }
    const auto at = blocks_.erase(first, last) - blocks_.begin();
    blocks_.insert(blocks_.begin() + at, middle.begin(), middle.end());
    // Merge neighbours of the same status around what changed.
    auto lo = static_cast<std::size_t>(at > 0 ? at - 1 : 0);
    const std::size_t hi =
        std::min(blocks_.size(), static_cast<std::size_t>(at) + middle.size() + 1);
    std::size_t out = lo;
    // Compacts in place: out is the last kept block, and each later block either grows it or is
    // copied just after it; what is left up to hi is erased below.
    for (std::size_t i = lo + 1; i < hi; ++i) {
        if (blocks_[i].status == blocks_[out].status) {
            blocks_[out].size += blocks_[i].size;
        } else {
            blocks_[++out] = blocks_[i];
        }
    }
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(out + 1),
                  blocks_.begin() + static_cast<std::ptrdiff_t>(hi));
}

// The positions in blocks are not read: each kept block is placed at the running total of the
// sizes before it, so the total becomes the map's size. ParseMapfile checks contiguity before
// calling this.
void RescueMap::Assign(std::vector<MapBlock> blocks) {
    blocks_.clear();
    size_ = 0;
    for (const MapBlock& b : blocks) {
        if (b.size <= 0) continue;
        if (!blocks_.empty() && blocks_.back().status == b.status) {
            blocks_.back().size += b.size;
        } else {
            blocks_.push_back({size_, b.size, b.status});
        }
        size_ += b.size;
    }
}

std::int64_t RescueMap::BytesWith(char status) const {
    std::int64_t n = 0;
    for (const MapBlock& b : blocks_) {
        if (b.status == status) n += b.size;
    }
    return n;
}

// Adjacent unfinished blocks join whatever their statuses, and each joined range is reported as
// non-tried. Example: {0,10,-} {10,5,?} {15,5,+} {20,10,*} give {0,15,?} {20,10,?}.
std::vector<MapBlock> RescueMap::Unfinished() const {
    std::vector<MapBlock> out;
    for (const MapBlock& b : blocks_) {
        if (b.status == kFinished) continue;
        if (!out.empty() && out.back().pos + out.back().size == b.pos) {
            out.back().size += b.size;
        } else {
            out.push_back({b.pos, b.size, kNonTried});
        }
    }
    return out;
}

RescueMap::Status RescueMap::StatusLine() const {
    for (const MapBlock& b : blocks_) {
        if (b.status == kNonTried) return {b.pos, kNonTried, 1};
    }
    return {0, kFinished, 1};
}

namespace {

std::string Hex(std::int64_t value) {
    char text[32];
    // Printed as unsigned 64-bit in at least eight upper-case hexadecimal digits: 4096 becomes
    // 0x00001000.
    std::snprintf(text, sizeof text, "0x%08" PRIX64, static_cast<std::uint64_t>(value));
    return text;
}

// A comment's text on one line.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// The fields of one line, a comment cut off ("#" at the start or after a blank).
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // A '#' starts a comment only where a field would start; one inside a field stays part of
        // that field.
        if (i == line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A non-negative integer as a C++ literal: decimal, 0 octal or 0x hexadecimal.
bool Integer(std::string_view text, std::int64_t& value, bool decimal_only) {
    int base = 10;
    std::size_t i = 0;
    // A lone "0" is decimal zero. "0x" with no digits falls to the octal branch and fails on the
    // x. "0x1F" gives 31, "017" gives 15, and "08" fails below.
    if (!decimal_only && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!decimal_only && text.size() > 1 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i == text.size()) return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (digit >= base) return false;
        // Rejects before multiplying whenever v * base + digit would pass INT64_MAX, so every
        // accepted value fits a signed position.
        if (v > (static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(digit)) /
                    static_cast<std::uint64_t>(base)) {
            return false;
        }
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    value = static_cast<std::int64_t>(v);
    return true;
}

}  // namespace

std::string FormatMapfile(const RescueMap& map, const std::vector<std::string>& comments) {
    std::string text;
    for (const std::string& c : comments) text += "# " + OneLine(c) + "\n";
    const RescueMap::Status s = map.StatusLine();
    text += "# current_pos  current_status  current_pass\n";
    text += Hex(s.pos) + "     " + s.status + "               " + std::to_string(s.pass) + "\n";
    text += "#      pos        size  status\n";
    for (const MapBlock& b : map.Blocks()) {
        text += Hex(b.pos) + "  " + Hex(b.size) + "  " + b.status + "\n";
    }
    return text;
}

bool ParseMapfile(std::string_view text, RescueMap& map, RescueMap::Status& status,
                  std::string& error) {
    bool have_status = false;
    std::vector<MapBlock> blocks;
    std::int64_t next = 0;
    std::size_t line_no = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        const std::vector<std::string_view> f = Fields(line);
        if (f.empty()) continue;
        const std::string where = "line " + std::to_string(line_no) + ": ";
        if (!have_status) {
            std::int64_t pos = 0, pass = 0;
            // The first line with fields is the status line: a position, one status character
            // (this set also takes F and G, which a block line may not use) and an optional
            // decimal pass from 1 to 1000000, taken as 1 when absent.
            if (f.size() < 2 || f.size() > 3 || !Integer(f[0], pos, false) || f[1].size() != 1 ||
                std::string_view("?*/-FG+").find(f[1][0]) == std::string_view::npos ||
                (f.size() == 3 && (!Integer(f[2], pass, true) || pass < 1 || pass > 1000000))) {
                error = where + "not a status line";
                return false;
            }
            status = {pos, f[1][0], f.size() == 3 ? static_cast<int>(pass) : 1};
            have_status = true;
            continue;
        }
        std::int64_t pos = 0, size = 0;
        if (f.size() != 3 || !Integer(f[0], pos, false) || !Integer(f[1], size, false) ||
            f[2].size() != 1 || std::string_view("?*/-+").find(f[2][0]) == std::string_view::npos) {
            error = where + "not a block line";
            return false;
        }
        // Each block must begin where the one before ended, the first at 0, so the blocks read
        // cover [0, next) with no gap or overlap.
        if (pos != next) {
            error = where + (next == 0 ? "the first block does not start at 0"
                                       : "blocks are not contiguous");
            return false;
        }
        // A block of size 0 is accepted only as the first block, at 0; Assign then drops it,
        // giving a map of size 0.
        if (size == 0 && !(blocks.empty() && pos == 0)) {
            error = where + "a block of size 0";
            return false;
        }
        if (size > INT64_MAX - pos) {
            error = where + "a block past the largest position";
            return false;
        }
        blocks.push_back({pos, size, f[2][0]});
        next = pos + size;
    }
    if (!have_status) {
        error = "no status line";
        return false;
    }
    map.Assign(std::move(blocks));
    return true;
}

bool SaveMapfile(const std::string& path, const RescueMap& map,
                 const std::vector<std::string>& comments, std::string& error) {
    const std::string text = FormatMapfile(map, comments);
    // The process id in the name keeps two processes saving one mapfile apart; a leftover from an
    // earlier run with the same id is removed first.
    const std::string temporary = path + ".tmp" + std::to_string(output_file::ProcessId());
    copy_target::Remove(temporary);
    const int fd = output_file::OpenNew(temporary);
    if (fd < 0) {
        error = output_file::ErrorText(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const long n = output_file::WriteSome(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            if (n == 0) errno = ENOSPC;
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && output_file::SyncFile(fd) == 0;
    // The reason of a failed write or sync is saved before CloseFile can change errno; a failing
    // close replaces it only when nothing failed earlier.
    int saved = errno;
    if (output_file::CloseFile(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && output_file::ReplaceWith(temporary, path) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        output_file::RemoveFile(temporary);
        error = output_file::ErrorText(saved);
    }
    return ok;
}

// When no text was read, ReadWholeFile's result is passed on: 0 leaves error untouched, and a
// negative result comes with errno's reason.
int LoadMapfile(const std::string& path, RescueMap& map, std::string& error) {
    std::string text;
    const int got = copy_target::ReadWholeFile(path, text);
    if (got <= 0) {
        if (got < 0) error = output_file::ErrorText(errno);
        return got;
    }
    RescueMap::Status status;
    return ParseMapfile(text, map, status, error) ? 1 : -1;
}

}  // namespace vellum::rescue
