#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vellum::test {

// A span of bytes, [offset, offset + length).
struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t end() const { return offset + length; }
    bool operator==(const ByteRange&) const = default;
};

inline void PrintTo(const ByteRange& r, std::ostream* os) {
    *os << "[" << r.offset << "+" << r.length << "]";
}

enum class BlockFs {
    Ext4,      // 4 KiB blocks; O_DIRECT works, with 512-byte alignment on the loop device
    Squashfs,  // 128 KiB blocks, data stored uncompressed; refuses O_DIRECT
};

struct BadBlockFile {
    std::string name;  // relative to the mount point, may be nested ("a/b.bin")
    std::int64_t size = 0;
    std::vector<ByteRange> bad;  // byte offsets in this file whose sectors fail
};

struct BadBlockSetup {
    BlockFs fs = BlockFs::Ext4;
    std::vector<BadBlockFile> files;
    int delay_ms = 0;  // how long each failing request takes
};

// One request the block device served, in bytes of the image.
struct DeviceRequest {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool failed = false;
};

// A file system with bad sectors, mounted read-only on a fresh temporary folder for the lifetime
// of the object: vellum_blockfail (tests/fixtures/blockfail) makes the image, serves it through
// nbdkit and nbdfuse, attaches it to a loop device with direct I/O and mounts it. The bad ranges
// are given as offsets in the files; the device fails every request touching the image bytes
// that hold them, with EIO, so what a reader sees is what the kernel makes of a disk with those
// sectors bad. File content is a deterministic pattern, distinct in every 4 KiB.
//
// The destructor unmounts, detaches and removes everything, also when the test failed or threw;
// should the test process die, the program is told to stop and tears down itself.
//
// When this machine cannot do it (not root, a tool missing, no loop device, the mount refused),
// mounted() is false and unavailable_reason() says why; a test then skips (see
// VELLUM_MOUNT_BAD_BLOCKS). A setup the program rejects, or a tool that fails, is a fault of the
// test and throws std::runtime_error. A teardown that does not end cleanly adds a test failure.
//
// Not thread-safe: one thread owns the object.
class BadBlockDevice {
public:
    explicit BadBlockDevice(const BadBlockSetup& setup);
    ~BadBlockDevice();
    BadBlockDevice(const BadBlockDevice&) = delete;
    BadBlockDevice& operator=(const BadBlockDevice&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& unavailable_reason() const { return unavailable_reason_; }

    // The mount point, and the full path of name below it.
    const std::string& root() const { return mount_point_; }
    std::string Path(const std::string& name) const { return mount_point_ + "/" + name; }

    // The requests the device served so far, in order of arrival.
    std::vector<DeviceRequest> Requests() const;
    // How many of them failed.
    std::size_t FailedRequests() const;

    // Tears the device down; paths below root() are gone afterwards. Idempotent.
    void Unmount();

private:
    void Start(const std::string& config);
    bool Ready();
    std::string ProgramErrors() const;
    void RemoveLeftovers();

    std::string dir_;          // the temporary folder holding everything
    std::string mount_point_;  // dir_/mnt
    std::string loop_device_;  // from the program's ready file
    pid_t program_ = -1;       // running vellum_blockfail, -1 when none
    int program_status_ = 0;   // its wait status once it has ended
    bool program_killed_ = false;
    bool mounted_ = false;
    bool was_mounted_ = false;
    std::string unavailable_reason_;
};

}  // namespace vellum::test

// Declares a BadBlockDevice named var built from the remaining arguments, and skips the test
// when this machine cannot make one. For a test body or SetUp.
#define VELLUM_MOUNT_BAD_BLOCKS(var, ...)                                               \
    ::vellum::test::BadBlockDevice var(__VA_ARGS__);                                    \
    if (!var.mounted()) {                                                               \
        GTEST_SKIP() << "bad-block device not available: " << var.unavailable_reason(); \
    }
