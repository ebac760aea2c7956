// The mount table: reading the kernel's table, which mounts are the user's volumes, and which
// file systems are the kernel's pseudo file systems, on this machine's real mounts.

#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "test_tree.h"

namespace {

using vellum::MountTable;

// One line of the kernel's mount table, with the answers expected from IsUserVolume for its mount
// and from IsRemovablePlace for its mount point.
struct VolumeCase {
    const char* what;
    const char* line;  // a line of /proc/self/mountinfo
    bool user_volume;
    bool removable;
};

// Lets gtest name a failing case by what instead of printing the struct's bytes.
void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.what;
}

class UserVolume : public ::testing::TestWithParam<VolumeCase> {};

// Each case line must parse to exactly one mount before its answers are checked.
TEST_P(UserVolume, IsTheFileSystemRootDisksMediaAndSharesOnly) {
    const VolumeCase& c = GetParam();
    const MountTable table = MountTable::Parse(c.line);
    ASSERT_EQ(table.Mounts().size(), 1u);
    const MountTable::Mount& mount = table.Mounts().front();
    EXPECT_EQ(MountTable::IsUserVolume(mount), c.user_volume);
    EXPECT_EQ(MountTable::IsRemovablePlace(mount.point), c.removable);
}

// Removable follows the mount point alone: points below /media, /run/media and /mnt are removable
// even for tmpfs or squashfs, which are not user volumes. Disks, shares and FUSE file systems are
// user volumes, except squashfs images, the EFI partition at /boot/efi, anything below /run/user
// or /dev, and the kernel's pseudo file systems. Optional fields before the "-" separator do not
// shift the type and device.
INSTANTIATE_TEST_SUITE_P(
    Mounts, UserVolume,
    ::testing::Values(
        VolumeCase{"root", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, false},
        VolumeCase{"home on a second disk", "30 27 8:2 / /home rw - ext4 /dev/sda2 rw", true,
                   false},
        VolumeCase{"stick below /media",
                   "60 27 8:17 / /media/ann/STICK rw,nosuid - vfat /dev/sdb1 rw", true, true},
        VolumeCase{"disc below /run/media",
                   "61 27 11:0 / /run/media/ann/DVD ro - iso9660 /dev/sr0 ro", true, true},
        VolumeCase{"disk below /mnt", "62 27 8:33 / /mnt/backup rw - ext4 /dev/sdc1 rw", true,
                   true},
        VolumeCase{"NFS share", "63 27 0:50 / /srv/share rw - nfs4 server:/export rw", true, false},
        VolumeCase{"SMB share below /mnt", "64 27 0:51 / /mnt/nas rw - cifs //nas/data rw", true,
                   true},
        VolumeCase{"sshfs", "65 27 0:52 / /home/ann/remote rw - fuse.sshfs ann@host: rw", true,
                   false},
        VolumeCase{"FUSE file system", "66 27 0:53 / /tmp/disc rw - fuse.faultfs faultfs rw", true,
                   false},
        VolumeCase{"snap image", "70 27 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro", false,
                   false},
        VolumeCase{"squashfs elsewhere", "71 27 7:1 / /media/live ro - squashfs /dev/loop1 ro",
                   false, true},
        VolumeCase{"EFI partition", "72 27 8:1 / /boot/efi rw - vfat /dev/sda1 rw", false, false},
        VolumeCase{"desktop FUSE helper",
                   "73 27 0:60 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw", false,
                   false},
        VolumeCase{"document portal", "74 27 0:61 / /run/user/1000/doc rw - fuse.portal portal rw",
                   false, false},
        VolumeCase{"share below /run/user",
                   "75 27 0:62 / /run/user/1000/share rw - nfs4 server:/x rw", false, false},
        VolumeCase{"proc", "21 27 0:20 / /proc rw - proc proc rw", false, false},
        VolumeCase{"sysfs", "22 27 0:21 / /sys rw - sysfs sysfs rw", false, false},
        VolumeCase{"devtmpfs", "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw", false, false},
        VolumeCase{"disk below /dev", "24 23 8:4 / /dev/x rw - ext4 /dev/sda4 rw", false, false},
        VolumeCase{"tmpfs", "25 27 0:23 / /tmp rw - tmpfs tmpfs rw", false, false},
        VolumeCase{"tmpfs below /mnt", "26 27 0:24 / /mnt/ram rw - tmpfs tmpfs rw", false, true},
        VolumeCase{"optional fields before the separator",
                   "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:2 - ext3 /dev/root "
                   "rw,errors=continue",
                   true, true}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so only the letters and digits
        // of the description are kept: "home on a second disk" becomes homeonaseconddisk.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        }
        return name;
    });

// \040, \011 and \134 are the table's octal escapes for space, tab and backslash. Lines with a
// non-numeric device number, with nothing after the separator, or of free text are skipped, which
// leaves two mounts.
TEST(MountTableParse, DecodesEscapesAndDeviceNumbersAndSkipsOtherLines) {
    const MountTable table = MountTable::Parse(
        "60 27 8:17 / /media/ann/MY\\040DISC\\011\\134 rw - vfat /dev/sdb1 rw\n"
        "not a mount table line\n"
        "61 27 259:65539 / /mnt/a\\\\b rw - ext4 /dev/nvme0n1p3 rw\n"
        "62 27 x:y / /mnt/c rw - ext4 /dev/sdc1 rw\n"
        "63 27 8:1 / /mnt/d rw -\n");
    ASSERT_EQ(table.Mounts().size(), 2u);
    const MountTable::Mount& disc = table.Mounts()[0];
    EXPECT_EQ(disc.point, "/media/ann/MY DISC\t\\");
    EXPECT_EQ(disc.type, "vfat");
    EXPECT_EQ(disc.device, "/dev/sdb1");
    EXPECT_EQ(disc.major, 8u);
    EXPECT_EQ(disc.minor, 17u);
    // A backslash not followed by three octal digits is itself.
    EXPECT_EQ(table.Mounts()[1].point, "/mnt/a\\\\b");
    // Minor numbers above 255 are kept whole.
    EXPECT_EQ(table.Mounts()[1].minor, 65539u);
}

// A later mount on the same point hides the earlier one. /mnt/stick ends as tmpfs and drops out,
// /mnt/disc ends as iso9660 and counts, and /mnt/twice, mounted twice, is listed once, in table
// order.
TEST(MountTableUserVolumes, LastMountOnAPointCountsAndEachPointOnce) {
    const MountTable table = MountTable::Parse(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "60 27 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n"
        "61 60 0:40 / /mnt/stick rw - tmpfs tmpfs rw\n"
        "62 27 0:41 / /mnt/disc rw - tmpfs tmpfs rw\n"
        "63 62 11:0 / /mnt/disc ro - iso9660 /dev/sr0 ro\n"
        "64 27 8:33 / /mnt/twice rw - ext4 /dev/sdc1 rw\n"
        "65 27 8:33 / /mnt/twice rw - ext4 /dev/sdc1 rw\n");
    std::vector<std::string> points;
    for (const MountTable::Mount& mount : table.UserVolumes()) points.push_back(mount.point);
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/mnt/disc", "/mnt/twice"}));
}

// Reads this machine's own table, so the test holds wherever the root is a disk file system.
TEST(MountTableCurrent, HoldsTheRootAsAUserVolume) {
    const std::vector<MountTable::Mount> volumes = MountTable::Current().UserVolumes();
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [](const MountTable::Mount& mount) { return mount.point == "/"; }));
}

// Answers for paths, not mounts: anything below /proc or /sys is pseudo, while ordinary files,
// folders and / are not. A path that does not exist gives false rather than an error.
TEST(MountTablePseudo, KernelFileSystemsAreAndStorageIsNot) {
    vellum::test::TempTree tree;
    const std::string file = tree.File("f", 10);
    const std::pair<std::string, bool> cases[] = {
        {"/proc", true},
        {"/proc/self/status", true},
        {"/sys/kernel", true},
        {tree.root(), false},
        {file, false},
        {"/", false},
        {tree.Path("missing"), false},
    };
    for (const auto& [path, pseudo] : cases) {
        EXPECT_EQ(MountTable::IsPseudoFileSystem(path), pseudo) << path;
    }
}

// devtmpfs and tmpfs give the same magic number; only the mount table tells them apart.
TEST(MountTablePseudo, DevtmpfsIsAndTmpfsIsNot) {
    // Checks the first mount of each type found on this machine. If either type is not mounted,
    // the test is skipped after checking the one that is.
    const MountTable table = MountTable::Current();
    int checked = 0;
    for (const char* type : {"devtmpfs", "tmpfs"}) {
        const auto& mounts = table.Mounts();
        const auto mount = std::find_if(mounts.begin(), mounts.end(),
                                        [&](const auto& m) { return m.type == type; });
        if (mount == mounts.end()) continue;
        EXPECT_EQ(MountTable::IsPseudoFileSystem(mount->point), type == std::string("devtmpfs"))
            << type << " at " << mount->point;
        ++checked;
    }
    if (checked < 2) GTEST_SKIP() << "no devtmpfs or no tmpfs mounted here";
}

}  // namespace
