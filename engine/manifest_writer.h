#pragma once

#include <string>
#include <string_view>

#include "digest.h"

namespace vellum {

// Writes a checksum manifest as sha256sum and its kin write one ("HEX  name", a name holding
// "\\", a newline or a carriage return escaped and its line marked with a leading backslash), so
// that "sha256sum -c" (or md5sum -c ...) run in the base folder checks it.
//
// The lines go to a temporary file in the manifest's folder, which Commit renames into place:
// until then an existing manifest of that name is untouched, and a run that ends any other way
// (Abandon, the destructor, an error) leaves no half-written manifest behind. The rename only
// ever replaces a regular file, keeping its mode and, where the process may, its owner and
// group; a symbolic link is followed to the file it names, which is replaced, and the link kept.
// Failures throw FileError, worded as the report words them: Cannot create file "<path>". <OS
// description>, or Cannot write file "<path>". <OS description>. Used by one thread at a time.
class ManifestWriter {
public:
    // Creates the temporary file beside manifest_path (beside the file it names, when it is a
    // symbolic link). Names are written relative to base_folder for paths below it, and as given
    // for every other path (all of them when base_folder is empty). Throws FileError when the
    // temporary file cannot be created, and when manifest_path is neither a new name nor a
    // regular file with no other hard link (a folder, a FIFO, a device node ...): replacing that
    // would lose what it is.
    ManifestWriter(std::string manifest_path, DigestAlgorithm algorithm, std::string base_folder);
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    DigestAlgorithm algorithm() const { return algorithm_; }

    // The file Commit replaces: manifest_path, its symbolic links followed.
    const std::string& path() const { return manifest_path_; }

    // The temporary file while it exists: a job walking the manifest's folder skips it.
    const std::string& temp_path() const { return temp_path_; }

    // Adds the line for the file at path with digest hex (the algorithm's lower-case hex).
    void Add(std::string_view path, std::string_view hex);

    // Writes out what is buffered, makes it durable and renames the temporary file to the
    // manifest's path, replacing any file there. Nothing may be added afterwards.
    void Commit();

    // Removes the temporary file; nothing is written. Does nothing after Commit or a previous
    // Abandon.
    void Abandon() noexcept;

    // The line Add writes for name (already relative), newline included.
    static std::string Line(std::string_view name, std::string_view hex);

private:
    void Flush();
    [[noreturn]] void FailWriting(int error);

    std::string manifest_path_;
    const DigestAlgorithm algorithm_;
    std::string base_prefix_;  // base_folder with a trailing '/', or empty
    std::string temp_path_;
    int fd_ = -1;
    std::string buffer_;  // lines not written yet
};

}  // namespace vellum
