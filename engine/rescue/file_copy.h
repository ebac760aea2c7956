#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rescue/mapfile.h"

namespace vellum::rescue {

// The mapfile beside the copy at place: what of it is finished, bad, not tried.
std::string MapfileFor(const std::string& place);
// The name a copy is written under until its last byte is read: in place's folder, so that the
// rename into place never crosses a file system.
std::string TemporaryFor(const std::string& place);

// What a copy at place of a file of size bytes needs. A copy under its own name without a
// mapfile beside it is complete, once its size is the file's; a mapfile of the same size tells
// what a later pass reads; anything else is copied whole again.
enum class CopyState { Missing, Complete, Partial };
CopyState StateOf(const std::string& place, std::int64_t size, RescueMap* map = nullptr);

// The copy of one file, written from the reads that verify it. Begin chooses how: a copy whose
// mapfile says what is missing is continued under its own name; any other is written whole under
// the temporary name and renamed into place once its last byte is read and written, so that a
// copy under its own name without a mapfile is always complete. Bytes reach the copy at their
// offsets and are marked finished once written; bad ranges are marked bad and left as holes.
//
// A copy left partial (a bad range, a range not tried, a stop, a write error) stays under its own
// name with its mapfile: what was written "+", what could not be read "-", the rest "?". One
// thread at a time.
class FileCopy {
public:
    FileCopy() = default;
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;
    ~FileCopy();

    // Begins the copy at place of a file of size bytes with the modification time mtime_ns and
    // the permission bits mode; comments head its mapfile. known_new: nothing of an earlier copy
    // can be there (a destination no rescue wrote before), so none is looked for. False (nothing
    // written, the reason in error) when the copy cannot be made.
    bool Begin(const std::string& place, std::int64_t size, std::int64_t mtime_ns, unsigned mode,
               std::vector<std::string> comments, std::string& error, bool known_new = false);

    // Whether Begin continued a partial copy (else the copy is written whole).
    bool Continuing() const { return continuing_; }
    // What is known of the copy's bytes.
    const RescueMap& Map() const { return map_; }
    const std::string& Place() const { return place_; }

    // Writes the n bytes read at offset into the copy and marks them finished. False with the
    // system's reason in error when the write fails; the copy must then be interrupted.
    bool Write(std::int64_t offset, const void* data, std::size_t n, std::string& error);

    // Marks [pos, pos + size) as unreadable.
    void MarkBad(std::int64_t pos, std::int64_t size);

    // The file has been read as far as it will be: a complete copy takes its own name (its
    // mapfile removed), any other is left partial. False with the reason in error when that
    // fails; the copy is then left as Interrupt leaves it.
    bool Finish(std::string& error);

    // The reading of the file ends before its end (a stop, a write error): the copy is left
    // partial, consistent with its mapfile. False with the reason in error when the mapfile
    // cannot be written either: then a new copy stays under its temporary name (and is started
    // again by a later pass), a continued one keeps its earlier mapfile.
    bool Interrupt(std::string& error);

    // After Finish: whether the copy is complete.
    bool Complete() const { return complete_; }

private:
    bool LeavePartial(std::string& error);
    void CloseQuietly();

    std::string place_;
    std::string temporary_;
    std::int64_t size_ = 0;
    std::int64_t mtime_ns_ = 0;
    unsigned mode_ = 0;
    std::vector<std::string> comments_;
    RescueMap map_;
    int fd_ = -1;
    bool continuing_ = false;
    bool complete_ = false;
};

}  // namespace vellum::rescue
