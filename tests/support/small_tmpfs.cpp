/*
 * Mounts a size-limited tmpfs on a fresh folder under TMPDIR or /tmp. It records whether the mount
 * succeeded and, if not, errno's text. On destruction it detaches the mount and deletes the
 * folder.
 */
#include "small_tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vellum::test {

SmallTmpfs::SmallTmpfs(std::int64_t bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellum-tmpfs-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, so the pattern needs a writable, null-terminated
    // buffer.
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = buffer.data();
    root_ = dir_ + "/fs";
    std::filesystem::create_directory(root_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", root_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        reason_ = std::string("mount: ") + std::strerror(errno);
    }
}

SmallTmpfs::~SmallTmpfs() {
    // MNT_DETACH lets the unmount succeed even while files there are still open.
    if (mounted_) umount2(root_.c_str(), MNT_DETACH);
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

bool SmallTmpfs::MakeReadOnly() {
    return mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace vellum::test
