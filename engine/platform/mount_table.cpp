/*
 * Reads the process's mount list from /proc/self/mountinfo, parses each line into a Mount and
 * answers questions about it: which mounts a user would call volumes, which points lie where
 * removable media go, and whether an open file lies on a kernel pseudo file system. The pseudo
 * test first asks the file system its type through fstatfs. Only for the tmpfs type does it read
 * the table and match device numbers, since that type alone does not tell tmpfs from devtmpfs.
 */
#include "platform/mount_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vellum {

namespace {

constexpr std::uint32_t kTmpfsMagic = 0x01021994;  // also what devtmpfs reports

// Type codes fstatfs reports for file systems that are never storage; tmpfs is not among them and
// is handled apart by IsPseudoFileSystem.
bool IsPseudoMagic(std::uint32_t type) {
    switch (type) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x1cd1:      // devpts
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0xcafe4a11:  // bpf
        case 0x6165676c:  // pstore
        case 0x62656570:  // configfs
        case 0xde5e81e4:  // efivarfs
        case 0x19800202:  // mqueue
        case 0x42494e4d:  // binfmt_misc
        case 0x65735543:  // fusectl
        case 0x958458f6:  // hugetlbfs
            return true;
        default:
            return false;
    }
}

// The table writes blanks, tabs, line ends and backslashes in its fields as octal escapes.
std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        // A backslash followed by exactly three octal digits becomes one byte: "\040" is 0*64 +
        // 4*8 + 0 = 32, a blank, so "MY\040DISC" reads "MY DISC". A backslash without three digits
        // after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool Under(std::string_view point, std::string_view place) {
    // True for place itself and anything below it, but not for a sibling sharing its prefix:
    // "/dev/shm" is under "/dev", "/devices" is not.
    return point == place || (point.size() > place.size() &&
                              point.substr(0, place.size()) == place && point[place.size()] == '/');
}

}  // namespace

MountTable MountTable::Current() {
    std::ifstream file("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return Parse(text);
}

MountTable MountTable::Parse(std::string_view text) {
    // A line: id, parent id, major:minor, root within the file system, mount point, options,
    // optional fields, "-", type, source, super block options.
    MountTable table;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // The optional fields vary in number, so the line is split at " - ": the first five fields
        // come before it, the type and source right after.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream head(line.substr(0, dash));
        std::istringstream tail(line.substr(dash + 3));
        std::string id, parent, numbers, root, point, type, device;
        // A line short of fields is skipped alone rather than failing the whole table.
        if (!(head >> id >> parent >> numbers >> root >> point) || !(tail >> type >> device)) {
            continue;
        }
        Mount mount;
        const std::size_t colon = numbers.find(':');
        if (colon == std::string::npos) continue;
        try {
            // A malformed device number such as "x:8" or "8:" makes stoul throw, which skips just
            // that line.
            mount.major = static_cast<unsigned>(std::stoul(numbers.substr(0, colon)));
            mount.minor = static_cast<unsigned>(std::stoul(numbers.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        mount.point = Unescape(point);
        mount.type = Unescape(type);
        mount.device = Unescape(device);
        table.mounts_.push_back(std::move(mount));
    }
    return table;
}

std::vector<MountTable::Mount> MountTable::UserVolumes() const {
    std::vector<Mount> volumes;
    for (std::size_t i = 0; i < mounts_.size(); ++i) {
        const Mount& mount = mounts_[i];
        // A mount is hidden when a later line names the same point, since later mounts stack on
        // top: of two mounts on /mnt/a only the second is kept. Each mount is compared with all
        // later ones, so the cost grows with the square of the table's size.
        const bool hidden =
            std::any_of(mounts_.begin() + static_cast<std::ptrdiff_t>(i) + 1, mounts_.end(),
                        [&](const Mount& later) { return later.point == mount.point; });
        if (!hidden && IsUserVolume(mount)) volumes.push_back(mount);
    }
    return volumes;
}

bool MountTable::IsUserVolume(const Mount& mount) {
    // The root counts whatever its type or device, before any of the exclusions below.
    if (mount.point == "/") return true;
    if (mount.type == "squashfs") return false;
    for (const char* place : {"/proc", "/sys", "/dev", "/run/user", "/snap", "/boot/efi"}) {
        if (Under(mount.point, place)) return false;
    }
    static const char* const network[] = {"nfs",   "nfs4", "cifs",  "smb3",
                                          "smbfs", "9p",   "sshfs", "fuse.sshfs"};
    if (std::find(std::begin(network), std::end(network), mount.type) != std::end(network)) {
        return true;
    }
    // Every other FUSE type counts except the two desktop helpers; a bare "fuse" type has no dot
    // and falls through to the device test.
    if (mount.type.rfind("fuse.", 0) == 0) {
        return mount.type != "fuse.portal" && mount.type != "fuse.gvfsd-fuse";
    }
    // Whatever remains counts only when its source is a device node, which leaves out mounts whose
    // source is a bare name such as "tmpfs" or "proc".
    return mount.device.rfind("/dev/", 0) == 0;
}

bool MountTable::IsRemovablePlace(std::string_view point) {
    for (std::string_view place : {"/media", "/run/media", "/mnt"}) {
        // The place itself is not removable, only what lies below it: "/media/disk" is, "/media"
        // is not.
        if (Under(point, place) && point != place) return true;
    }
    return false;
}

bool MountTable::IsPseudoFileSystem(int fd) {
    struct statfs fs {};
    // When fstatfs fails the answer is false: the file system is not known to be a pseudo one.
    if (fstatfs(fd, &fs) != 0) return false;
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    if (IsPseudoMagic(type)) return true;
    if (type != kTmpfsMagic) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const MountTable table = Current();
    for (const Mount& mount : table.Mounts()) {
        // The table is read again on each call; the first mount whose device numbers match st_dev
        // decides, devtmpfs counting as pseudo and tmpfs not.
        if (mount.major == major(st.st_dev) && mount.minor == minor(st.st_dev)) {
            return mount.type == "devtmpfs";
        }
    }
    return false;
}

bool MountTable::IsPseudoFileSystem(const std::string& path) {
    // O_PATH opens without reading the target, which is enough for fstatfs and fstat; a final link
    // is followed.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    const bool pseudo = IsPseudoFileSystem(fd);
    close(fd);
    return pseudo;
}

}  // namespace vellum
