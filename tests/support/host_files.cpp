/*
 * Reads whole files that test programs wrote, and checks the kernel mount table for a mount on a
 * given path. IsMountedAt escapes the wanted path the way /proc/self/mountinfo does and compares
 * it with the fifth field of each line. It then compares the file system type that follows the " -
 * " separator against a prefix.
 */
#include "host_files.h"

#include <fstream>
#include <sstream>

namespace vellum::test {

namespace {

// A path as /proc/self/mountinfo spells it: blanks, tabs, newlines and backslashes octal-escaped.
std::string MountinfoEscaped(const std::string& path) {
    std::string out;
    for (const char c : path) {
        switch (c) {
            case ' ':
                out += "\\040";
                break;
            case '\t':
                out += "\\011";
                break;
            case '\n':
                out += "\\012";
                break;
            case '\\':
                out += "\\134";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsMountedAt(const std::string& mount_point, const std::string& type_prefix) {
    if (mount_point.empty()) return false;
    std::ifstream mountinfo("/proc/self/mountinfo");
    const std::string wanted = MountinfoEscaped(mount_point);
    std::string line;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // An escaped mount point must match exactly, so /mnt/a b matches only /mnt/a\040b, and a
        // mount on a longer or shorter path does not count.
        if (point != wanted) continue;
        const std::size_t dash = line.find(" - ");
        if (dash != std::string::npos &&
            line.compare(dash + 3, type_prefix.size(), type_prefix) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vellum::test
