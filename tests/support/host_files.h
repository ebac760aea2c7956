#pragma once

#include <string>

// What the mounting fixtures read of the host: the files their programs write, and the mount
// table. POSIX only.
namespace vellum::test {

// The whole content of the file at path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Whether a file system whose type starts with type_prefix ("" for any) is mounted on
// mount_point (an absolute path with links resolved, as the mount table spells it).
bool IsMountedAt(const std::string& mount_point, const std::string& type_prefix = {});

}  // namespace vellum::test
