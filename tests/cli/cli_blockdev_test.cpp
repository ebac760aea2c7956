// vellum-cli on a block device with bad sectors (BadBlockDevice: ext4 or squashfs on a loop
// device whose reads fail where the sectors are bad), and what the kernel makes of such sectors,
// which the tests below rely on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bad_block_device.h"

namespace {

using vellum::test::BadBlockDevice;
using vellum::test::BadBlockFile;
using vellum::test::BadBlockSetup;
using vellum::test::BlockFs;
using vellum::test::ByteRange;

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kPage = 4 * kKiB;
constexpr std::int64_t kSquashfsBlock = 128 * kKiB;

// The file offsets, in steps of step, at which a step-sized read of path fails.
std::vector<std::int64_t> FailingReads(const std::string& path, std::int64_t size,
                                       std::int64_t step, bool direct) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0));
    if (fd < 0) {
        ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
        return {};
    }
    void* raw = nullptr;
    if (posix_memalign(&raw, 4096, static_cast<std::size_t>(step)) != 0) {
        close(fd);
        return {};
    }
    const std::unique_ptr<void, decltype(&free)> buffer(raw, &free);
    std::vector<std::int64_t> failing;
    for (std::int64_t offset = 0; offset < size; offset += step) {
        const ssize_t n = pread(fd, buffer.get(), static_cast<std::size_t>(step), offset);
        if (n < 0) {
            EXPECT_EQ(errno, EIO) << "at " << offset;
            failing.push_back(offset);
        } else {
            EXPECT_EQ(n, std::min(step, size - offset)) << "at " << offset;
        }
    }
    close(fd);
    return failing;
}

// The offsets, in steps of step, of the reads that fall in a unit (unit bytes, a multiple of
// step) holding a byte of any range, in a file of size bytes.
std::vector<std::int64_t> ReadsInUnitsHolding(const std::vector<ByteRange>& ranges,
                                              std::int64_t unit, std::int64_t step,
                                              std::int64_t size) {
    std::vector<std::int64_t> reads;
    for (const ByteRange& range : ranges) {
        for (std::int64_t u = range.offset / unit * unit; u < range.end(); u += unit) {
            for (std::int64_t r = u; r < std::min(u + unit, size); r += step) {
                if (reads.empty() || reads.back() < r) reads.push_back(r);
            }
        }
    }
    return reads;
}

// ---------------------------------------------------------------------------------------------
// The device itself: a reader that goes around the page cache on ext4 meets exactly the 4 KiB
// blocks that hold bad bytes; squashfs, read through the cache (it refuses O_DIRECT), fails the
// whole 128 KiB blocks that hold them. So the bad bytes land where the setup put them.
//
// squashfs stores its blocks one after the other, not aligned to the device's, and reads whole
// 1 KiB device blocks: a bad byte less than 1 KiB from the edge of its squashfs block can share
// its device block with the neighbour, which then fails too. The cases keep clear of that.

struct DeviceCase {
    const char* name;
    BlockFs fs;
    std::vector<ByteRange> bad;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class BadBlockDeviceReads : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(BadBlockDeviceReads, FailWhereTheBadBytesAre) {
    const DeviceCase& c = GetParam();
    constexpr std::int64_t kSize = 2 * kMiB + 3000;
    BadBlockSetup setup{c.fs, {{"before.bin", 300 * kKiB, {}}, {"d/bad.bin", kSize, c.bad}}};
    VELLUM_MOUNT_BAD_BLOCKS(device, setup);
    const bool ext4 = c.fs == BlockFs::Ext4;
    const std::int64_t unit = ext4 ? kPage : kSquashfsBlock;
    EXPECT_EQ(FailingReads(device.Path("d/bad.bin"), kSize, kPage, ext4),
              ReadsInUnitsHolding(c.bad, unit, kPage, kSize));
    if (ext4) {
        EXPECT_TRUE(FailingReads(device.Path("before.bin"), 300 * kKiB, kPage, true).empty());
    } else {
        EXPECT_TRUE(FailingReads(device.Path("before.bin"), 300 * kKiB, kPage, false).empty());
        errno = 0;
        EXPECT_LT(open(device.Path("d/bad.bin").c_str(), O_RDONLY | O_DIRECT), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_GT(device.FailedRequests(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Filesystems, BadBlockDeviceReads,
    ::testing::Values(DeviceCase{"Ext4OneBlock", BlockFs::Ext4, {{1 * kMiB + 8 * kKiB, kPage}}},
                      DeviceCase{"Ext4TwoSpansAcrossBlocks",
                                 BlockFs::Ext4,
                                 {{100 * kKiB + 5, 3}, {1 * kMiB + 4000, 9000}}},
                      DeviceCase{"Ext4InTheLastBlock", BlockFs::Ext4, {{2 * kMiB + 2990, 10}}},
                      DeviceCase{
                          "SquashfsOneBlock", BlockFs::Squashfs, {{1 * kMiB + 8 * kKiB, kPage}}},
                      DeviceCase{"SquashfsAcrossABlockEdge",
                                 BlockFs::Squashfs,
                                 {{kSquashfsBlock - 100, 200}, {2 * kMiB + 2000, 1}}}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
