#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellum::rescue {

// The status characters of GNU ddrescue's mapfile blocks.
inline constexpr char kFinished = '+';
inline constexpr char kBad = '-';
inline constexpr char kNonTried = '?';
inline constexpr char kNonTrimmed = '*';
inline constexpr char kNonScraped = '/';

// One block of a mapfile: size bytes from pos, all with one status.
struct MapBlock {
    std::int64_t pos = 0;
    std::int64_t size = 0;
    char status = kNonTried;
    bool operator==(const MapBlock&) const = default;
};

// What is known of each byte of one file's copy, [0, size) in contiguous blocks, neighbours of the
// same status merged: the content of a mapfile in GNU ddrescue's format. A copy's bytes are
// marked finished only once they are written to it.
class RescueMap {
public:
    explicit RescueMap(std::int64_t size = 0, char status = kNonTried);

    std::int64_t Size() const { return size_; }
    const std::vector<MapBlock>& Blocks() const { return blocks_; }

    // Gives [pos, pos + size) the status (the part of it inside the file).
    void Mark(std::int64_t pos, std::int64_t size, char status);

    // Replaces the blocks with blocks, which must cover [0, Size()) contiguously.
    void Assign(std::vector<MapBlock> blocks);

    // Bytes whose status is status.
    std::int64_t BytesWith(char status) const;
    // Every byte finished.
    bool Complete() const { return BytesWith(kFinished) == size_; }
    // The blocks not finished, neighbours of other statuses joined: what a later pass reads.
    std::vector<MapBlock> Unfinished() const;

    // The status line: where ddrescue would go on, in which phase and pass. Kept as read; a map
    // written anew gets them from StatusLine().
    struct Status {
        std::int64_t pos = 0;
        char status = kFinished;
        int pass = 1;
    };
    // The status line this map is in: at its first non-tried block while there is one ("?"),
    // else finished ("+"), pass 1.
    Status StatusLine() const;

private:
    std::int64_t size_;
    std::vector<MapBlock> blocks_;
};

// The mapfile's text: each of comments as a comment line ("# " before it, line breaks in it made
// blanks), the status line's comment and the status line, the block list's comment and its lines,
// numbers in hexadecimal as ddrescue writes them ("0x%08llX").
std::string FormatMapfile(const RescueMap& map, const std::vector<std::string>& comments);

// Reads a mapfile's text (comments from "#" at a line's start or after a blank, decimal, octal or
// 0x hexadecimal numbers, as ddrescue accepts). Its blocks must start at 0 and be contiguous; map
// then covers their extent. False with the reason in error (with the line's number) otherwise.
bool ParseMapfile(std::string_view text, RescueMap& map, RescueMap::Status& status,
                  std::string& error);

// Writes the mapfile at path atomically: into a temporary file beside it, flushed to the disk,
// then renamed over path, so that a crash leaves either the old mapfile or the new one. False
// with the system's reason in error (the temporary file removed).
bool SaveMapfile(const std::string& path, const RescueMap& map,
                 const std::vector<std::string>& comments, std::string& error);

// Reads the mapfile at path. Returns 1 when it was read, 0 when there is none, -1 when it cannot
// be read or parsed (the reason in error).
int LoadMapfile(const std::string& path, RescueMap& map, std::string& error);

}  // namespace vellum::rescue
