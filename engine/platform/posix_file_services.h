#pragma once

#include "platform/file_services.h"

namespace vellum {

// File services on POSIX: open/read/readdir. Links met inside a listing are classified, not
// followed into; kernel pseudo file systems (proc, sysfs, devtmpfs ...) are not storage.
class PosixFileServices final : public FileServices {
public:
    char Separator() const override { return '/'; }
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    std::unique_ptr<OpenFile> OpenForReading(const std::string& path, ReadMode mode) override;
    ListingStart ListFolder(const std::string& folder) override;
    std::int64_t FileSizeOf(const std::string& path) override;
};

// The OS's description of errno value error, trailing blanks and periods removed.
std::string PosixErrorText(int error);

}  // namespace vellum
