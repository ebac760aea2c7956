// vellum-cli --rescue on a file system that really fails (vellum_faultfs through FUSE): what the
// copies hold after a pass over damage and after a later pass over the healed medium, what a
// stop and a full disk leave, and the destinations refused before anything is read.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fault_fs_mount.h"
#include "mapfile_oracle.h"
#include "rescue/file_copy.h"
#include "rescue/mapfile.h"
#include "results/format_thousands.h"
#include "small_tmpfs.h"
#include "test_tree.h"

namespace {

namespace fs = std::filesystem;
using vellum::rescue::MapBlock;
using vellum::rescue::RescueMap;
using vellum::test::CliProcess;
using vellum::test::CliSetup;
using vellum::test::FaultFsMount;
using vellum::test::ReadRequest;
using vellum::test::Sink;

// The content vellum_faultfs gives every file: the byte at offset o is (o ^ (o >> 12)) & 0xff.
std::string Pattern(std::int64_t size) {
    // Each 4 KiB stretch has its low offset bytes XORed with a different value. At offset 4096,
    // 4096 ^ 1 = 4097, so the byte is 1, not 0 as at offset 0. The cycle repeats every 1 MiB, so a
    // byte landing in the wrong 4 KiB block shows up as a mismatch unless it is a whole number of
    // MiB away.
    std::string s(static_cast<std::size_t>(size), '\0');
    for (std::int64_t o = 0; o < size; ++o)
        s[static_cast<std::size_t>(o)] = static_cast<char>((o ^ (o >> 12)) & 0xff);
    return s;
}

std::string Contents(const std::string& path) {
    // A file that cannot be opened yields an empty string rather than an exception, so a missing
    // copy fails the caller's comparison with the expected pattern.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RescueMap MapOf(const std::string& copy) {
    RescueMap map;
    std::string error;
    // Any return other than 1 fails the test with the loader's message, but the helper still
    // returns whatever map it holds, so callers keep going.
    EXPECT_EQ(vellum::rescue::LoadMapfile(vellum::rescue::MapfileFor(copy), map, error), 1)
        << copy << ": " << error;
    return map;
}

// A partial copy holds the file's bytes where its mapfile says finished and zeros elsewhere.
void ExpectPartialCopy(const std::string& copy, std::int64_t size) {
    const RescueMap map = MapOf(copy);
    // ASSERT only leaves this helper. The sizes are checked first so that the per-block compare
    // and substr below never start past the end of either string.
    ASSERT_EQ(map.Size(), size) << copy;
    const std::string expected = Pattern(size);
    const std::string copied = Contents(copy);
    ASSERT_EQ(copied.size(), expected.size()) << copy;
    for (const MapBlock& b : map.Blocks()) {
        const auto pos = static_cast<std::size_t>(b.pos);
        const auto n = static_cast<std::size_t>(b.size);
        // Only '+' blocks must hold the file's bytes. Every other status must read back as zeros,
        // so a copy never holds bytes its mapfile does not vouch for.
        if (b.status == '+') {
            EXPECT_EQ(copied.compare(pos, n, expected, pos, n), 0) << copy << " at " << b.pos;
        } else {
            EXPECT_EQ(copied.substr(pos, n), std::string(n, '\0')) << copy << " at " << b.pos;
        }
    }
}

std::vector<nlohmann::json> ResultLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    // Each line of the result file is one JSON object; a line that is not valid JSON makes parse
    // throw, which fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

nlohmann::json FileLine(const std::vector<nlohmann::json>& lines, const std::string& path) {
    for (const auto& line : lines) {
        // The first file line with this exact path wins; lines of other types, such as the closing
        // totals, are skipped.
        if (line["type"] == "file" && line["path"] == path) return line;
    }
    // ADD_FAILURE does not stop the test, and the null value returned lets the caller's own
    // expectations fail as well.
    ADD_FAILURE() << "no line for " << path;
    return {};
}

std::string ReportLine(const std::string& out, const std::string& start) {
    for (const std::string& line : vellum::test::SplitLines(out)) {
        // rfind with position 0 only tests for a prefix. When no line starts with it, the empty
        // string comes back, which the caller's comparison shows as missing.
        if (line.rfind(start, 0) == 0) return line;
    }
    return {};
}

// The tree of both passes: intact files, two damaged ones (bad ranges on the first pass, healed
// on the second), one that cannot be opened. direct_io: the file system sees the program's own
// requests, so that the second pass can be held to the ranges the mapfiles lack.
std::string Tree(const std::string& damage) {
    // Both passes get the same ranges and differ only in the keyword passed as damage, written
    // before each list of start+length ranges. For example, damaged2.bin has 8K at 100K and 4K at
    // 700K.
    return "file disc/intact1.bin size=1M\n"
           "file disc/sub/intact2.bin size=300K\n"
           "file disc/sub/deeper/intact3.bin size=5000\n"
           "file disc/damaged1.bin size=2M " +
           damage +
           "=512K+64K direct_io\n"
           "file disc/sub/damaged2.bin size=1M " +
           damage +
           "=100K+8K,700K+4K direct_io\n"
           "file disc/locked.bin size=10K open_error=EACCES\n";
}

// The second pass writes to the same destination as the first, so it must pick up each mapfile,
// read only the ranges left unfinished, and drop the mapfile once the copy is whole.
TEST(CliRescue, CopiesWhatCanBeReadAndALaterPassCompletesIt) {
    vellum::test::TempTree work;
    const std::string dest = work.Path("safe");
    // Sizes match Tree: 1 << 20 is 1M and 300 << 10 is 300K.
    const std::vector<std::pair<std::string, std::int64_t>> intact = {
        {"intact1.bin", 1 << 20}, {"sub/intact2.bin", 300 << 10}, {"sub/deeper/intact3.bin", 5000}};
    const std::vector<std::pair<std::string, std::int64_t>> damaged = {
        {"damaged1.bin", 2 << 20}, {"sub/damaged2.bin", 1 << 20}};
    // Filled during the first pass from each damaged copy's mapfile and kept after that block
    // ends, since the second pass rewrites or removes those mapfiles.
    std::map<std::string, std::vector<MapBlock>> unfinished;
    {
        // Each pass declares its own fs in its own block, so the second pass gets a fresh mount of
        // the tree with flaky ranges.
        VELLUM_MOUNT_FAULTFS(fs, Tree("bad"));
        CliProcess cli({"--rescue", dest, "--json", work.Path("one.jsonl"), fs.Path("disc")});
        // Status 1 with nothing on standard error: the bad ranges and the file that cannot be
        // opened are reported as results, not as usage errors.
        EXPECT_EQ(cli.Wait(), 1);
        EXPECT_EQ(cli.Err(), "");
        const auto result = ResultLines(work.Path("one.jsonl"));
        for (const auto& [name, size] : intact) {
            EXPECT_EQ(Contents(dest + "/disc/" + name), Pattern(size)) << name;
            // A complete copy keeps no mapfile, and its result line says so with a null mapfile.
            EXPECT_FALSE(fs::exists(vellum::rescue::MapfileFor(dest + "/disc/" + name)));
            const auto line = FileLine(result, fs.Path("disc/" + name));
            EXPECT_EQ(line["rescue"], (nlohmann::json{{"copy", dest + "/disc/" + name},
                                                      {"complete", true},
                                                      {"mapfile", nullptr}}));
        }
        std::int64_t partial_bytes = 0, partial_size = 0;
        for (const auto& [name, size] : damaged) {
            const std::string copy = dest + "/disc/" + name;
            ExpectPartialCopy(copy, size);
            const RescueMap map = MapOf(copy);
            // Unfinished returns the blocks not yet finished; the second pass's reads are held to
            // these.
            unfinished[name] = map.Unfinished();
            partial_bytes += map.BytesWith('+');
            partial_size += size;
            const auto line = FileLine(result, fs.Path("disc/" + name));
            std::int64_t unreadable = 0;
            // range[1] is taken as each bad range's length. The total must be above zero, so the
            // damage was really met, and it must equal the bytes the mapfile marks '-'.
            for (const auto& range : line["bad_ranges"]) unreadable += range[1].get<std::int64_t>();
            EXPECT_GT(unreadable, 0);
            EXPECT_EQ(map.BytesWith('-'), unreadable) << name;
            const vellum::test::MapfileTotals t =
                vellum::test::DdrescuelogTotals(vellum::rescue::MapfileFor(copy));
            // Status 127, the shell's code for a command that cannot be found, skips the
            // cross-check with the external tool. Where the tool runs, it must accept the mapfile
            // and report the same bad bytes, in the form DdrescueFigure gives.
            if (t.status != 127) {
                EXPECT_EQ(t.status, 0) << t.output;
                EXPECT_EQ(t.bad, vellum::test::DdrescueFigure(unreadable)) << t.output;
            }
            // A partial copy names its mapfile, which is the copy's path plus ".vellum-map".
            EXPECT_EQ(line["rescue"],
                      (nlohmann::json{
                          {"copy", copy}, {"complete", false}, {"mapfile", copy + ".vellum-map"}}));
        }
        // The file that cannot be opened leaves nothing in the destination, not even an empty
        // file, and its result has a null copy.
        EXPECT_FALSE(fs::exists(dest + "/disc/locked.bin"));
        EXPECT_EQ(FileLine(result, fs.Path("disc/locked.bin"))["rescue"],
                  (nlohmann::json{{"copy", nullptr}, {"complete", false}, {"mapfile", nullptr}}));
        // partial_size here is 2M + 1M, shown as 3,145,728 once FormatThousands adds its
        // separators; partial_bytes counts only what the mapfiles mark '+'.
        const std::string line = "Rescued to " + dest + ": 3 files complete, 2 partial (" +
                                 vellum::FormatThousands(partial_bytes) + " of " +
                                 vellum::FormatThousands(partial_size) + " bytes), 1 not copied";
        EXPECT_EQ(ReportLine(cli.Out(), "Rescued to"), line);
        // The last result line carries the totals as counts.
        EXPECT_EQ(result.back()["rescue"]["complete"], 3);
        EXPECT_EQ(result.back()["rescue"]["partial"], 2);
        EXPECT_EQ(result.back()["rescue"]["not_copied"], 1);
    }
    {
        // The same disc, healed: its flaky ranges fail once and read on the retry.
        VELLUM_MOUNT_FAULTFS(fs, Tree("flaky"));
        CliProcess cli({"--rescue", dest, "--json", work.Path("two.jsonl"), fs.Path("disc")});
        EXPECT_EQ(cli.Wait(), 1);  // the file that cannot be opened
        for (const auto& [name, size] : intact) {
            // Copies already complete are skipped without a single read of their source.
            EXPECT_TRUE(fs.Reads("disc/" + name).empty()) << name << " was read again";
        }
        for (const auto& [name, size] : damaged) {
            const std::string copy = dest + "/disc/" + name;
            EXPECT_EQ(Contents(copy), Pattern(size)) << name;
            EXPECT_FALSE(fs::exists(vellum::rescue::MapfileFor(copy)));
            // Only what the mapfile lacked was read.
            for (const ReadRequest& r : fs.Reads("disc/" + name)) {
                // A read counts as inside when the half-open spans overlap. For a block at 512K of
                // 64K, a read at 448K of 64K ends at 512K, so r.end() > b.pos fails and the read
                // is outside.
                bool inside = false;
                for (const MapBlock& b : unfinished[name]) {
                    inside = inside || (r.offset < b.pos + b.size && r.end() > b.pos);
                }
                EXPECT_TRUE(inside) << name << ": read at " << r.offset << " (" << r.size << ")";
            }
            // Each damaged copy finished on this pass is announced by its own Completed line.
            EXPECT_NE(cli.Out().find("Completed: " + copy + "\n"), std::string::npos) << cli.Out();
            const auto line =
                FileLine(ResultLines(work.Path("two.jsonl")), fs.Path("disc/" + name));
            // The rescue object of this pass reports completed, rather than complete as on the
            // first pass.
            EXPECT_EQ(line["status"], "ok");
            EXPECT_EQ(line["rescue"]["completed"], true);
        }
        EXPECT_EQ(ReportLine(cli.Out(), "Rescued to"),
                  "Rescued to " + dest + ": 5 files complete, 1 not copied");
        // Collects anything left in the destination whose name holds ".vellum-", such as the
        // ".vellum-map" files; only the name .vellum-rescue may stay.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dest)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".vellum-") != std::string::npos && name != ".vellum-rescue") {
                left.push_back(entry.path().string());
            }
        }
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when left holds an entry.
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A stop in the middle of a file: every copy finished before it is complete, the file being
// copied is a partial copy with its mapfile (never a complete-looking file), and a later pass
// completes it.
class CliRescueStop : public ::testing::TestWithParam<Sink> {};

// Runs once per Sink, with the program's standard output going to a file, a pipe or a terminal, so
// the stop is checked for each kind of output.
TEST_P(CliRescueStop, LeavesAPartialCopyThatALaterPassCompletes) {
    vellum::test::TempTree work;
    const std::string dest = work.Path("safe");
    {
        // slow_ms slows the reads of slow.bin so the signal lands while it is being copied;
        // never.bin comes after it and is never started.
        VELLUM_MOUNT_FAULTFS(fs,
                             "file first.bin size=200K\n"
                             "file slow.bin size=16M slow_ms=20\n"
                             "file never.bin size=4K\n");
        CliSetup setup;
        setup.out = GetParam();
        CliProcess cli(
            {"--rescue", dest, fs.Path("first.bin"), fs.Path("slow.bin"), fs.Path("never.bin")},
            setup);
        // Waiting for a read at 64K or beyond means part of slow.bin was read before the stop, so
        // its map starts with a finished block. ASSERT ends the test if that read never comes.
        ASSERT_TRUE(fs.WaitForRead(
            [](const ReadRequest& r) { return r.name == "slow.bin" && r.offset >= 65536; }));
        cli.Signal(SIGINT);
        // 130 is 128 plus the number of SIGINT, which is 2.
        EXPECT_EQ(cli.Wait(), 130);
        EXPECT_EQ(Contents(dest + "/first.bin"), Pattern(200 << 10));
        EXPECT_FALSE(fs::exists(vellum::rescue::MapfileFor(dest + "/first.bin")));
        ExpectPartialCopy(dest + "/slow.bin", 16 << 20);
        const RescueMap map = MapOf(dest + "/slow.bin");
        EXPECT_GT(map.BytesWith('+'), 0);
        EXPECT_EQ(map.Blocks().front().status, '+');
        // The map ends with '?', the part never tried.
        EXPECT_EQ(map.Blocks().back().status, '?');
        EXPECT_FALSE(fs::exists(dest + "/never.bin"));
        // No temporary file is left beside the partial copy.
        EXPECT_FALSE(fs::exists(vellum::rescue::TemporaryFor(dest + "/slow.bin")));
        EXPECT_NE(cli.Out().find("Aborted by user !"), std::string::npos);
    }
    {
        // The same tree without slow_ms, so the second pass runs to the end.
        VELLUM_MOUNT_FAULTFS(fs,
                             "file first.bin size=200K\n"
                             "file slow.bin size=16M\n"
                             "file never.bin size=4K\n");
        CliProcess cli(
            {"--rescue", dest, fs.Path("first.bin"), fs.Path("slow.bin"), fs.Path("never.bin")});
        EXPECT_EQ(cli.Wait(), 0);
        // first.bin is already complete and is not read again.
        EXPECT_TRUE(fs.Reads("first.bin").empty());
        for (const auto& [name, size] : std::vector<std::pair<std::string, std::int64_t>>{
                 {"first.bin", 200 << 10}, {"slow.bin", 16 << 20}, {"never.bin", 4096}}) {
            EXPECT_EQ(Contents(dest + "/" + name), Pattern(size)) << name;
            EXPECT_FALSE(fs::exists(vellum::rescue::MapfileFor(dest + "/" + name))) << name;
        }
        EXPECT_EQ(ReportLine(cli.Out(), "Rescued to"), "Rescued to " + dest + ": 3 files complete");
        EXPECT_NE(cli.Out().find("Completed: " + dest + "/slow.bin\n"), std::string::npos);
    }
}

// gtest test names must be identifiers, so each Sink gets a readable suffix; any value other than
// File and Pipe falls to ToTerminal.
INSTANTIATE_TEST_SUITE_P(Output, CliRescueStop,
                         ::testing::Values(Sink::File, Sink::Pipe, Sink::Terminal),
                         [](const auto& info) {
                             return info.param == Sink::File   ? std::string("ToFile")
                                    : info.param == Sink::Pipe ? std::string("ToPipe")
                                                               : std::string("ToTerminal");
                         });

// The disk fills up while the rescue runs: the job stops with the reason, exit 1, and what it
// leaves agrees with itself.
TEST(CliRescue, AFullDiskStopsTheRescueWithConsistentCopies) {
    // The destination is a 16 MiB tmpfs, which has room for the 12M big.bin only while nothing
    // else takes the space.
    vellum::test::SmallTmpfs disk(16 << 20);
    VELLUM_NEED_TMPFS(disk);
    // slow_ms keeps the copy of big.bin running long enough for the filler to take the free room
    // first; c.bin comes after it.
    VELLUM_MOUNT_FAULTFS(fs,
                         "file a.bin size=256K\n"
                         "file big.bin size=12M slow_ms=20\n"
                         "file c.bin size=64K\n");
    const std::string dest = disk.Path("safe");
    CliProcess cli({"--rescue", dest, fs.Path("a.bin"), fs.Path("big.bin"), fs.Path("c.bin")});
    // Waits for a read of big.bin at 1M or beyond, so the copy is under way before the disk is
    // filled.
    ASSERT_TRUE(fs.WaitForRead(
        [](const ReadRequest& r) { return r.name == "big.bin" && r.offset >= (1 << 20); }));
    // Another program takes all the room left.
    {
        std::ofstream filler(disk.Path("filler"), std::ios::binary);
        const std::string block(65536, 'f');
        // Writes 64 KiB blocks, flushing each one, until a write or flush fails, that is until the
        // tmpfs has no room left. The stream closes at the end of the block, and its data stays on
        // the disk.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    // Running out of room ends the job with 1, not 130, since it is not a stop by the user.
    EXPECT_EQ(cli.Wait(), 1);
    const std::string out = cli.Out();
    // The failed write names the temporary file of big.bin, not the copy itself.
    EXPECT_NE(out.find("Cannot write file \"" + vellum::rescue::TemporaryFor(dest + "/big.bin") +
                       "\". No space left on device."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Aborted by user !"), std::string::npos);
    EXPECT_EQ(Contents(dest + "/a.bin"), Pattern(256 << 10));
    // c.bin, which comes after big.bin, is never started.
    EXPECT_FALSE(fs::exists(dest + "/c.bin"));
    // The file being copied: a partial copy whose mapfile holds true, or (when not even the
    // mapfile fitted) only its temporary file, which a later pass starts again.
    if (fs::exists(dest + "/big.bin")) {
        ExpectPartialCopy(dest + "/big.bin", 12 << 20);
        // "1 file complete" is singular, since only a.bin was finished.
        EXPECT_NE(ReportLine(out, "Rescued to").find("1 file complete, 1 partial"),
                  std::string::npos)
            << out;
    } else {
        EXPECT_FALSE(fs::exists(vellum::rescue::MapfileFor(dest + "/big.bin")));
    }
}

// One destination the program must refuse, with the text of its reason.
struct RefusalCase {
    const char* name;
    // Makes the destination in work (or on disk, a small tmpfs), returns it.
    std::function<std::string(vellum::test::TempTree& work, vellum::test::SmallTmpfs& disk,
                              const std::string& source)>
        arrange;
    const char* why;  // the refusal after "Cannot rescue to \"DEST\": "
    // Cases that need the small tmpfs are gated by VELLUM_NEED_TMPFS before the source is mounted.
    bool needs_tmpfs;
};

class CliRescueRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each case must give exit 2, a usage error, with only the refusal on standard error and not a
// single read of the source.
TEST_P(CliRescueRefusal, IsAUsageErrorBeforeAnythingIsRead) {
    const RefusalCase& c = GetParam();
    vellum::test::TempTree work;
    // The 1 MiB tmpfs is constructed for every case; only cases with needs_tmpfs use it.
    vellum::test::SmallTmpfs disk(1 << 20);
    if (c.needs_tmpfs) VELLUM_NEED_TMPFS(disk);
    // a.bin and b.bin need 3,145,728 + 4,096 = 3,149,824 bytes, the figure in the TooSmall
    // message.
    VELLUM_MOUNT_FAULTFS(fs, "file disc/a.bin size=3M\nfile disc/b.bin size=4K\n");
    const std::string dest = c.arrange(work, disk, fs.Path("disc"));
    std::string why = c.why;
    // Every {PATH} in the reason, six characters long, is replaced by the source folder's path.
    for (std::size_t at = why.find("{PATH}"); at != std::string::npos; at = why.find("{PATH}")) {
        why.replace(at, 6, fs.Path("disc"));
    }
    CliProcess cli({"--rescue", dest, fs.Path("disc")});
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_EQ(cli.Err(), "vellum-cli: Cannot rescue to \"" + dest + "\": " + why + "\n");
    EXPECT_EQ(cli.Out(), "");
    // Reads() with no name covers every file, so any read of any source file fails the test.
    EXPECT_TRUE(fs.Reads().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRescueRefusal,
    ::testing::Values(
        RefusalCase{"NotEmpty",
                    [](vellum::test::TempTree& w, vellum::test::SmallTmpfs&, const std::string&) {
                        // A file of the user's own makes safe non-empty, with no trace of an
                        // earlier rescue.
                        w.File("safe/mine.txt", 5);
                        return w.Path("safe");
                    },
                    "it is not empty, and no earlier rescue wrote it.", false},
        RefusalCase{"AFile",
                    [](vellum::test::TempTree& w, vellum::test::SmallTmpfs&, const std::string&) {
                        // File returns the new file's path, so the destination is a regular file.
                        return w.File("safe", 5);
                    },
                    "it is a file, not a folder.", false},
        RefusalCase{"InsidePath",
                    [](vellum::test::TempTree&, vellum::test::SmallTmpfs&,
                       const std::string& source) { return source + "/rescue"; },
                    "it lies inside \"{PATH}\".", false},
        RefusalCase{"ReadOnly",
                    [](vellum::test::TempTree&, vellum::test::SmallTmpfs& d, const std::string&) {
                        // The tmpfs must really become read-only; the destination is a folder not
                        // yet made on it.
                        EXPECT_TRUE(d.MakeReadOnly());
                        return d.Path("safe");
                    },
                    "it is read-only.", true},
        RefusalCase{"TooSmall",
                    [](vellum::test::TempTree&, vellum::test::SmallTmpfs& d, const std::string&) {
                        // Nothing is added here: the tmpfs, with 1,048,576 bytes free, cannot hold
                        // the 3,149,824 bytes the copies need.
                        return d.Path("safe");
                    },
                    "the copies need 3,149,824 bytes, and 1,048,576 bytes are free.", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
