// vellum-cli on a block device with bad sectors (BadBlockDevice: ext4 or squashfs on a loop
// device whose reads fail where the sectors are bad): the map of a damaged file in the report
// and in the JSON Lines result, the plain report without --map, a run killed midway; and first
// what the kernel makes of such sectors, which those tests rely on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bad_block_device.h"
#include "cli_run.h"
#include "host_files.h"
#include "results/format_thousands.h"
#include "test_tree.h"
#include "tool_run.h"

namespace {

using vellum::test::BadBlockDevice;
using vellum::test::BadBlockFile;
using vellum::test::BadBlockSetup;
using vellum::test::BlockFs;
using vellum::test::ByteRange;
using vellum::test::CliProcess;
using vellum::test::SplitLines;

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

// ---------------------------------------------------------------------------------------------
// Map mode. A failed read no longer ends the file: the span is read again in units, and the
// report and the result file give the bad ranges. What a reader can get is known here, so the map
// must be exactly that: every bad byte rounded out to the units where the reads go around the
// page cache (ext4: O_DIRECT, units of 2048 bytes), to the file system's blocks where it fails
// whole blocks itself (squashfs: 128 KiB, read through the cache in pages). A bad byte missing is
// damage not reported; a good unit in the map is readable data given up.

// One file's line of the JSON Lines result.
struct FileResult {
    std::string status;
    std::int64_t size = -1;
    std::int64_t readable_bytes = -1;
    std::int64_t unit = -1;
    std::vector<ByteRange> bad_ranges;
    std::vector<ByteRange> untried_ranges;
};

std::vector<ByteRange> Ranges(const nlohmann::json& list) {
    std::vector<ByteRange> ranges;
    for (const auto& pair : list) {
        ranges.push_back({pair.at(0).get<std::int64_t>(), pair.at(1).get<std::int64_t>()});
    }
    return ranges;
}

// The file lines of the result at path, by path. Every line must be whole JSON.
std::map<std::string, FileResult> ReadResults(const std::string& path) {
    std::map<std::string, FileResult> results;
    for (const std::string& line : SplitLines(vellum::test::ReadWholeFile(path))) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.is_object()) {
            ADD_FAILURE() << "not a JSON object: " << line;
            continue;
        }
        if (entry.value("type", "") != "file") continue;
        FileResult& result = results[entry.at("path").get<std::string>()];
        result.status = entry.at("status").get<std::string>();
        result.size = entry.at("size").get<std::int64_t>();
        result.readable_bytes = entry.at("readable_bytes").get<std::int64_t>();
        result.unit = entry.value("unit", std::int64_t{-1});
        result.bad_ranges = Ranges(entry.value("bad_ranges", nlohmann::json::array()));
        result.untried_ranges = Ranges(entry.value("untried_ranges", nlohmann::json::array()));
    }
    return results;
}

std::int64_t Total(const std::vector<ByteRange>& ranges) {
    std::int64_t total = 0;
    for (const ByteRange& r : ranges) total += r.length;
    return total;
}

std::string Text(const std::vector<ByteRange>& ranges) {
    std::string text;
    for (const ByteRange& r : ranges) {
        text += "[" + std::to_string(r.offset) + "+" + std::to_string(r.length) + "] ";
    }
    return text.empty() ? "none" : text;
}

// The ranges bad rounded out to multiples of granule (the last one ending at size), those that
// touch joined.
std::vector<ByteRange> RoundedOut(const std::vector<ByteRange>& bad, std::int64_t granule,
                                  std::int64_t size) {
    std::vector<ByteRange> out;
    for (const ByteRange& b : bad) {
        const std::int64_t start = b.offset / granule * granule;
        const std::int64_t end = std::min(size, (b.end() + granule - 1) / granule * granule);
        if (!out.empty() && start <= out.back().end()) {
            out.back().length = std::max(out.back().end(), end) - out.back().offset;
        } else {
            out.push_back({start, end - start});
        }
    }
    return out;
}

// The report's lines for a damaged file's map: one per bad range, the untried bytes when there
// are any, the readable share.
std::vector<std::string> MapLines(const FileResult& result) {
    using vellum::FormatThousands;
    const auto bytes = [](std::int64_t n) {
        return FormatThousands(n) + (n == 1 ? " byte" : " bytes");
    };
    std::vector<std::string> lines;
    for (const ByteRange& r : result.bad_ranges) {
        lines.push_back("Unreadable: " + FormatThousands(r.offset) + " - " +
                        FormatThousands(r.end() - 1) + " (" + bytes(r.length) + ")");
    }
    if (!result.untried_ranges.empty()) {
        lines.push_back("Not tried: " + bytes(Total(result.untried_ranges)));
    }
    // The share in hundredths of a percent, truncated.
    const std::int64_t hundredths = result.readable_bytes * 10000 / result.size;
    const std::string fraction = std::to_string(100 + hundredths % 100).substr(1);
    lines.push_back("Readable: " + FormatThousands(result.readable_bytes) + " of " +
                    bytes(result.size) + " (" + std::to_string(hundredths / 100) + "." + fraction +
                    "%)");
    return lines;
}

// The lines of out from the one that is path on, up to the next empty line.
std::vector<std::string> EntryOf(const std::string& out, const std::string& path) {
    const std::vector<std::string> lines = SplitLines(out);
    auto at = std::find(lines.begin(), lines.end(), path);
    std::vector<std::string> entry;
    for (; at != lines.end() && !at->empty(); ++at) entry.push_back(*at);
    return entry;
}

void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!expected[i].empty() && expected[i][0] == '~') {
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i].substr(1)))) << lines[i];
        } else {
            EXPECT_EQ(lines[i], expected[i]);
        }
    }
}

struct MapCase {
    const char* name;
    BlockFs fs;
    std::vector<ByteRange> bad;
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class CliBlockMap : public ::testing::TestWithParam<MapCase> {
protected:
    static constexpr std::int64_t kBadSize = 5 * kMiB + 1000;
    static BadBlockSetup Setup(const MapCase& c) {
        return {c.fs,
                {{"a/clean.bin", 300 * kKiB, {}},
                 {"a/bad.bin", kBadSize, c.bad},
                 {"a/after.bin", 100 * kKiB + 10, {}}}};
    }
};

TEST_P(CliBlockMap, MapIsTheBadBytesRoundedOutToWhatFails) {
    const MapCase& c = GetParam();
    VELLUM_MOUNT_BAD_BLOCKS(device, Setup(c));
    const vellum::test::TempTree scratch;
    const std::string json = scratch.Path("map.json");
    CliProcess cli({"--map", "--json", json, device.Path("a/clean.bin"), device.Path("a/bad.bin"),
                    device.Path("a/after.bin")});
    EXPECT_EQ(cli.Wait(), 1) << cli.Err();

    const auto results = ReadResults(json);
    ASSERT_EQ(results.size(), 3U);
    for (const char* clean : {"a/clean.bin", "a/after.bin"}) {
        const FileResult& r = results.at(device.Path(clean));
        EXPECT_EQ(r.status, "ok") << clean;
        EXPECT_EQ(r.readable_bytes, r.size) << clean;
        EXPECT_TRUE(r.bad_ranges.empty()) << clean;
    }
    const FileResult& bad = results.at(device.Path("a/bad.bin"));
    EXPECT_EQ(bad.status, "damaged");
    EXPECT_EQ(bad.size, kBadSize);
    const bool ext4 = c.fs == BlockFs::Ext4;
    EXPECT_EQ(bad.unit, ext4 ? 2048 : sysconf(_SC_PAGESIZE));
    EXPECT_EQ(bad.bad_ranges, RoundedOut(c.bad, ext4 ? 2048 : kSquashfsBlock, kBadSize));
    EXPECT_TRUE(bad.untried_ranges.empty()) << Text(bad.untried_ranges);
    EXPECT_EQ(bad.readable_bytes, kBadSize - Total(bad.bad_ranges) - Total(bad.untried_ranges));

    std::vector<std::string> expected = {device.Path("a/bad.bin"), R"(~Error at position \d+\.)",
                                         "."};
    const std::vector<std::string> map = MapLines(bad);
    expected.insert(expected.end(), map.begin(), map.end());
    ExpectLines(EntryOf(cli.Out(), device.Path("a/bad.bin")), expected);
    EXPECT_NE(cli.Out().find("\n1 error detected\n"), std::string::npos) << cli.Out();
}

// Without --map the report stays as it was: the damaged file's three lines and nothing else.
TEST_P(CliBlockMap, WithoutMapTheEntryIsThePlainOne) {
    const MapCase& c = GetParam();
    VELLUM_MOUNT_BAD_BLOCKS(device, Setup(c));
    const vellum::test::CliRun run = vellum::test::RunCli(
        {device.Path("a/clean.bin"), device.Path("a/bad.bin"), device.Path("a/after.bin")});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> entry = EntryOf(run.out, device.Path("a/bad.bin"));
    ExpectLines(entry, {device.Path("a/bad.bin"), R"(~Error at position \d+\.)", "."});
    if (entry.size() == 3) {
        // Where the read failed: at or before the first bad byte, never past it.
        const std::int64_t position =
            std::stoll(entry[1].substr(std::strlen("Error at position ")));
        EXPECT_LE(position, c.bad.front().offset);
    }
    EXPECT_EQ(run.out.find("Unreadable"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Readable"), std::string::npos) << run.out;
}

// The bytes of path in [offset, offset + n), read with pread: the source where it reads.
std::string BytesOf(const std::string& path, std::int64_t offset, std::int64_t n) {
    std::string bytes(static_cast<std::size_t>(n), '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return {};
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got =
            pread(fd, bytes.data() + done, static_cast<std::size_t>(n - done), offset + done);
        if (got <= 0) break;
        done += got;
    }
    close(fd);
    EXPECT_EQ(done, n) << path << " at " << offset;
    return bytes;
}

// A rescue of the same files copies the clean ones whole and of the damaged one every byte the
// map found good, at its offset, with the map's units as the mapfile's bad blocks; a second pass
// over the same device tries the bad units again and finds them bad again.
TEST_P(CliBlockMap, RescueCopiesAroundTheMapsUnits) {
    const MapCase& c = GetParam();
    VELLUM_MOUNT_BAD_BLOCKS(device, Setup(c));
    const vellum::test::TempTree scratch;
    const std::string dest = scratch.Path("safe");
    const std::string json = scratch.Path("rescue.json");
    // The damaged file's content as the device was made with it (vellum_blockfail's pattern),
    // for the bytes the source cannot give.
    const std::string expected = scratch.Path("expected.bin");
    const vellum::test::ToolRun made = vellum::test::RunTool(
        {"python3", "-c",
         "import hashlib,sys\n"
         "size=" +
             std::to_string(kBadSize) +
             "\n"
             "with open(sys.argv[1],'wb') as out:\n"
             "    for i in range((size+4095)//4096):\n"
             "        out.write(hashlib.shake_128(('a/bad.bin:%d'%i).encode()).digest(4096)"
             "[:min(4096,size-i*4096)])\n",
         expected},
        "/");
    ASSERT_EQ(made.status, 0) << made.output;
    for (int pass = 1; pass <= 2; ++pass) {
        CliProcess cli({"--rescue", dest, "--json", json, device.Path("a")});
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        for (const char* clean : {"clean.bin", "after.bin"}) {
            const std::string copy = dest + "/a/" + clean;
            const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(copy));
            EXPECT_TRUE(BytesOf(copy, 0, size) ==
                        BytesOf(device.Path(std::string("a/") + clean), 0, size))
                << clean;
            EXPECT_FALSE(std::filesystem::exists(copy + ".vellum-map"));
        }
        const std::string copy = dest + "/a/bad.bin";
        const std::string mapfile = copy + ".vellum-map";
        ASSERT_TRUE(std::filesystem::exists(mapfile)) << "pass " << pass;
        // The mapfile's bad blocks are the map's; what lies between them is the source's.
        std::vector<ByteRange> bad;
        std::vector<ByteRange> good;
        {
            const vellum::test::ToolRun list = vellum::test::RunTool({"cat", mapfile}, "/");
            std::istringstream lines(list.output);
            bool status_seen = false;
            for (std::string line; std::getline(lines, line);) {
                if (line.empty() || line[0] == '#') continue;
                if (!status_seen) {
                    status_seen = true;
                    continue;
                }
                std::istringstream fields(line);
                std::string pos, size, status;
                fields >> pos >> size >> status;
                const ByteRange r{std::stoll(pos, nullptr, 16), std::stoll(size, nullptr, 16)};
                (status == "+" ? good : bad).push_back(r);
            }
        }
        if (pass == 1) {
            const auto results = ReadResults(json);
            const FileResult& result = results.at(device.Path("a/bad.bin"));
            EXPECT_EQ(bad, result.bad_ranges);
            EXPECT_EQ(bad,
                      RoundedOut(c.bad, c.fs == BlockFs::Ext4 ? 2048 : kSquashfsBlock, kBadSize));
        } else {
            EXPECT_EQ(bad,
                      RoundedOut(c.bad, c.fs == BlockFs::Ext4 ? 2048 : kSquashfsBlock, kBadSize));
            EXPECT_NE(cli.Out().find("Rescued to " + dest + ": 2 files complete, 1 partial ("),
                      std::string::npos)
                << cli.Out();
        }
        for (const ByteRange& r : good) {
            EXPECT_TRUE(BytesOf(copy, r.offset, r.length) == BytesOf(expected, r.offset, r.length))
                << "at " << r.offset;
        }
        for (const ByteRange& r : bad) {
            EXPECT_EQ(BytesOf(copy, r.offset, r.length),
                      std::string(static_cast<std::size_t>(r.length), '\0'));
        }
        const vellum::test::ToolRun totals =
            vellum::test::RunTool({"ddrescuelog", "-t", mapfile}, "/");
        if (totals.status != 127) {
            EXPECT_EQ(totals.status, 0) << totals.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filesystems, CliBlockMap,
    ::testing::Values(
        MapCase{"Ext4OneBlock", BlockFs::Ext4, {{3 * kMiB + 8 * kKiB, kPage}}},
        MapCase{"Ext4TwoSpans", BlockFs::Ext4, {{1 * kMiB + 100, 10}, {3 * kMiB + 4000, 9000}}},
        MapCase{"Ext4InTheShortLastUnit", BlockFs::Ext4, {{5 * kMiB + 500, 10}}},
        MapCase{"SquashfsOneBlock", BlockFs::Squashfs, {{3 * kMiB + 8 * kKiB, kPage}}},
        MapCase{"SquashfsTwoSpans",
                BlockFs::Squashfs,
                {{1 * kMiB + 20 * kKiB, 10}, {3 * kMiB + 40 * kKiB, 9000}}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// A run killed outright (SIGKILL) once the first file is done, while it maps the second: the
// result file keeps the first file's line, whole.
TEST(CliBlockMapKilled, KeepsTheFinishedLines) {
    BadBlockSetup setup{
        BlockFs::Ext4,
        {{"first.bin", 64 * kKiB, {}},
         {"second.bin", 2 * kMiB, {{1 * kMiB, kPage}, {1 * kMiB + 64 * kKiB, kPage}}}},
        300};
    VELLUM_MOUNT_BAD_BLOCKS(device, setup);
    const vellum::test::TempTree scratch;
    const std::string json = scratch.Path("map.json");
    CliProcess cli({"--map", "--json", json, device.Path("first.bin"), device.Path("second.bin")});
    // The second file is being mapped once the device has failed a request: mapping it takes
    // several more failing requests of 300 ms each.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (device.FailedRequests() == 0 && cli.Running() &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(cli.Running()) << cli.Out();
    cli.Signal(SIGKILL);
    EXPECT_EQ(cli.Wait(), 128 + SIGKILL);

    const std::string text = vellum::test::ReadWholeFile(json);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a line was cut off";
    const auto results = ReadResults(json);
    ASSERT_EQ(results.count(device.Path("first.bin")), 1U) << text;
    EXPECT_EQ(results.at(device.Path("first.bin")).status, "ok");
    EXPECT_EQ(results.at(device.Path("first.bin")).readable_bytes, 64 * kKiB);
    EXPECT_EQ(results.count(device.Path("second.bin")), 0U) << text;
}

}  // namespace
