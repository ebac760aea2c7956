// vellum-cli reads the medium, not the page cache: on an ext4 image on a loop device, the
// device's own read counter shows where the bytes came from. Needs root and loop devices.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "cli_run.h"
#include "results/format_thousands.h"

namespace {

namespace fs = std::filesystem;
using vellum::test::CliRun;
using vellum::test::RunCli;

constexpr std::int64_t kSector = 512;

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A file read in many requests, through the cache with read-ahead, and one that fits in the
// first request, read unbuffered.
struct Size {
    const char* name;
    std::int64_t bytes;
};

void PrintTo(const Size& size, std::ostream* out) {
    *out << size.name;
}

class MediumReadTest : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
        dir_ = fs::temp_directory_path() / ("vellum-loop-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "mnt");
        const std::string image = (dir_ / "disk.img").string();
        if (!Shell("truncate -s 96M " + image) || !Shell("mkfs.ext4 -q -F " + image)) {
            GTEST_SKIP() << "cannot make an ext4 image";
        }
        device_ = ShellOutput("losetup -f --show " + image);
        if (device_.empty()) GTEST_SKIP() << "no loop device";
        if (!Shell("mount " + device_ + " " + (dir_ / "mnt").string()))
            GTEST_SKIP() << "cannot mount";
        mounted_ = true;
    }

    void TearDown() override {
        if (mounted_) Shell("umount " + (dir_ / "mnt").string());
        if (!device_.empty()) Shell("losetup -d " + device_);
        std::error_code error;
        fs::remove_all(dir_, error);
    }

    static std::int64_t FileSize() { return GetParam().bytes; }

    std::string WriteFile(const std::string& name) {
        const std::string path = (dir_ / "mnt" / name).string();
        std::mt19937_64 random(42);
        std::string data(static_cast<std::size_t>(FileSize()), '\0');
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const std::uint64_t v = random();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Sectors read from the loop device so far.
    std::int64_t SectorsRead() const {
        std::ifstream stat("/sys/block/" + fs::path(device_).filename().string() + "/stat");
        std::int64_t reads = 0, merged = 0, sectors = 0;
        stat >> reads >> merged >> sectors;
        return sectors;
    }

    // Runs vellum-cli on path and returns the sectors it made the device read.
    std::int64_t SectorsReadBy(const std::vector<std::string>& args) {
        const std::int64_t before = SectorsRead();
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // The report is the same whichever way the bytes came.
        EXPECT_NE(run.out.find("\n1 file in\n0 folder\n" + vellum::FormatThousands(FileSize()) +
                               " bytes\n"),
                  std::string::npos)
            << run.out;
        return SectorsRead() - before;
    }

    fs::path dir_;
    std::string device_;
    bool mounted_ = false;
};

TEST_P(MediumReadTest, CachedFileIsReadFromTheDeviceUnlessAskedForTheCache) {
    const std::string path = WriteFile("cached.bin");
    ASSERT_TRUE(Shell("sync && cat " + path + " > /dev/null"));
    ASSERT_LT(SectorsReadBy({"--cached", path}),
              std::max<std::int64_t>(FileSize() / kSector / 20, 1))
        << "the page cache should have served it";
    EXPECT_GE(SectorsReadBy({path}), FileSize() / kSector);
    // Not left in the cache either: a second run reads the device once more.
    EXPECT_GE(SectorsReadBy({path}), FileSize() / kSector);
}

TEST_P(MediumReadTest, FileWrittenAMomentAgoIsWrittenBackAndReadFromTheDevice) {
    const std::string path = WriteFile("dirty.bin");  // pages still dirty: no sync
    EXPECT_GE(SectorsReadBy({path}), FileSize() / kSector);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MediumReadTest,
                         ::testing::Values(Size{"ManyRequests", 16 << 20},
                                           Size{"OneRequest", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
