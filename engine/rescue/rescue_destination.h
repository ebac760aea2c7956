#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_services.h"

namespace vellum::rescue {

// The name of the record a rescue keeps in its destination: which paths it copied there, so
// that a later pass may write into it again and nothing else may.
inline constexpr const char* kRecordName = ".vellum-rescue";

// Where the copy of path (absolute) goes in dest, as `cp -r PATH... DEST` places it into an
// existing folder: dest/NAME for a file or folder named NAME; dest itself for a root (/, D:\).
// sep is the platform's separator.
std::string PlaceFor(const std::string& path, const std::string& dest, char sep);

// What a rescue of paths into dest would write: the sizes of the files below paths whose copy in
// dest is not complete yet; of a copy with a mapfile beside it, only its bytes not finished.
// Holes aside: the unreadable ranges never take space. Reads metadata only (listings, sizes).
std::int64_t BytesToWrite(const std::string& dest, const std::vector<std::string>& paths,
                          FileServices& files);

// The check every front end makes before a rescue of paths (absolute) into dest (absolute):
// empty when the rescue may go ahead, else the refusal, one line, worded for the user. dest must
// be a new folder, an empty one, or one an earlier rescue wrote (its record names the copies in
// the way); it must not lie inside a path, nor a path inside it; it must take new files; and its
// file system must have room for BytesToWrite. Writes nothing but a probe file, removed again.
std::string CheckDestination(const std::string& dest, const std::vector<std::string>& paths,
                             FileServices& files);

// Makes dest and the folders above it where missing, and writes (atomically) its record with the
// copies of paths added to those it names. earlier: whether an earlier rescue's record was there
// (else dest holds no copies yet). False with the reason in error.
bool PrepareDestination(const std::string& dest, const std::vector<std::string>& paths, char sep,
                        std::string& error, bool* earlier = nullptr);

// The names (places relative to dest, "" for dest itself) that dest's record lists; empty when
// there is no readable record. recorded: whether there is one.
std::vector<std::string> RecordedNames(const std::string& dest, char sep, bool& recorded);

}  // namespace vellum::rescue
