#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellum {

// What the system's mounts are, in one place for the engine and the front ends: which file
// systems are the kernel's pseudo file systems (proc, sysfs, devtmpfs ...), whose files the job
// does not take for storage, and which mounts a user calls volumes or drives (the file system
// root, disks and their partitions, removable media, network shares), which the desktop
// program's folder tree shows. POSIX systems with the Linux /proc; any thread.
//
// The table is read from /proc/self/mountinfo, without asking any mounted file system, so a
// hung network share or a damaged disc cannot stall a question about mounts; only
// IsPseudoFileSystem asks the file system in question.
class MountTable {
public:
    struct Mount {
        unsigned major = 0;  // the device number of the files on it, as stat gives it
        unsigned minor = 0;
        std::string point;   // where it is mounted, escapes decoded: "/media/ann/MY DISC"
        std::string type;    // "ext4", "vfat", "nfs4", "fuse.sshfs", "proc" ...
        std::string device;  // its source: "/dev/sdb1", "server:/export", "proc" ...
    };

    // The mounts as they are now; none when the table cannot be read.
    static MountTable Current();

    // The mounts listed in text, which is in the format of /proc/self/mountinfo; lines that are
    // not are left out.
    static MountTable Parse(std::string_view text);

    // Every mount, in the table's order.
    const std::vector<Mount>& Mounts() const { return mounts_; }

    // The mounts a user calls volumes (IsUserVolume), in the table's order. Of several mounts on
    // one point only the last counts, since it hides the others.
    std::vector<Mount> UserVolumes() const;

    // Whether mount is one a user calls a volume: the file system root; otherwise nothing in the
    // system's own places (/proc, /sys, /dev, /run/user, /snap, /boot/efi) and no squashfs image
    // (snap packages, live systems), but a network share (NFS, SMB, 9p, sshfs), a FUSE file
    // system other than FUSE's desktop helpers, and a disk, partition or medium (its device under
    // /dev/). Kernel pseudo file systems and tmpfs never are.
    static bool IsUserVolume(const Mount& mount);

    // Whether point lies where removable media are mounted: below /media, /run/media or /mnt.
    static bool IsRemovablePlace(std::string_view point);

    // Whether the file system that fd (open on a file or folder, O_PATH will do) lies on is a
    // kernel pseudo file system. Their files are no storage: reading one may never end or may
    // block, and their sizes are made up. tmpfs is storage; devtmpfs, which tells itself apart
    // from tmpfs only in the mount table, is not. False when it cannot be told.
    static bool IsPseudoFileSystem(int fd);

    // The same for what path names, a final link followed; false when it cannot be opened.
    static bool IsPseudoFileSystem(const std::string& path);

private:
    std::vector<Mount> mounts_;
};

}  // namespace vellum
