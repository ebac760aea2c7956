// The destination of a rescue: where each path's copy goes, which folders it may write into and
// what it refuses before anything is read.
#include "rescue/rescue_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "rescue/file_copy.h"
#include "results/format_thousands.h"
#include "small_tmpfs.h"
#include "test_tree.h"

namespace vellum::rescue {
namespace {

namespace fs = std::filesystem;

// A source path, a destination folder, the separator in use and the copy's expected full path.
struct PlaceCase {
    const char* path;
    const char* dest;
    char sep;
    const char* expected;
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, PlacesAsCpDoesIntoAFolder) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(PlaceFor(c.path, c.dest, c.sep), c.expected);
}

// The copy goes into the destination under the path's last part. Trailing separators on either
// side are dropped first, and a path with no last part (a root or a drive root) maps to the
// destination itself. With the backslash separator, a source written with slashes is still split
// correctly.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceTest,
    ::testing::Values(PlaceCase{"/media/cdrom/photos", "/safe", '/', "/safe/photos"},
                      PlaceCase{"/media/cdrom/photos/", "/safe/", '/', "/safe/photos"},
                      PlaceCase{"/media/cdrom/a.iso", "/safe", '/', "/safe/a.iso"},
                      PlaceCase{"/", "/safe", '/', "/safe"},
                      PlaceCase{"D:\\", "C:\\safe", '\\', "C:\\safe"},
                      PlaceCase{"D:\\photos\\2019", "C:\\safe", '\\', "C:\\safe\\2019"},
                      PlaceCase{"D:/photos/2019", "C:\\safe\\", '\\', "C:\\safe\\2019"}));

// A source tree and a destination in one temporary tree; each case arranges the destination.
struct CheckCase {
    const char* name;
    std::function<std::string(test::TempTree&)> arrange;  // returns dest
    std::vector<std::string> paths;                       // relative to the tree
    std::string refusal;  // with {DEST} for the destination and {T} for the tree; empty: accepted
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

// Replaces every occurrence. The next search starts after the inserted text, so a replacement that
// itself contains the searched text is not replaced again.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Builds the same source tree for every case and lets the case shape the destination. It then
// turns the relative paths into absolute ones and fills both placeholders in the expected refusal.
TEST_P(CheckTest, RefusesWhatIsNotNewEmptyOrOurs) {
    const CheckCase& c = GetParam();
    test::TempTree tree;
    tree.File("disc/photos/a.jpg", 1000);
    tree.File("disc/photos/b.jpg", 2000);
    tree.File("disc/notes.txt", 10);
    tree.File("other/photos/c.jpg", 10);
    const std::string dest = c.arrange(tree);
    std::vector<std::string> paths;
    for (const std::string& p : c.paths) paths.push_back(tree.Path(p));
    const std::string expected = Replace(Replace(c.refusal, "{DEST}", dest), "{T}", tree.root());
    EXPECT_EQ(CheckDestination(dest, paths, PlatformFileServices()), expected);
    // A check writes nothing.
    if (fs::exists(dest) && fs::is_directory(dest)) {
        // Only names containing ".probe" are looked for, and only when the destination exists as a
        // folder.
        for (const auto& e : fs::directory_iterator(dest)) {
            EXPECT_EQ(e.path().filename().string().find(".probe"), std::string::npos);
        }
    }
}

// Sets up a destination prepared by an earlier rescue of disc/photos, holding one copy at
// safe/photos/a.jpg. A failed prepare fails the test, but the folder path is still returned.
std::string Recorded(test::TempTree& tree) {
    const std::string dest = tree.Folder("safe");
    std::string error;
    EXPECT_TRUE(PrepareDestination(dest, {tree.Path("disc/photos")}, '/', error)) << error;
    tree.File("safe/photos/a.jpg", 1000);
    return dest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckTest,
    ::testing::Values(
        CheckCase{"NewFolder",
                  [](test::TempTree& t) { return t.Path("safe/new/deep"); },
                  {"disc/photos"},
                  ""},
        CheckCase{"EmptyFolder",
                  [](test::TempTree& t) { return t.Folder("safe"); },
                  {"disc/photos", "disc/notes.txt"},
                  ""},
        CheckCase{"NotEmpty",
                  [](test::TempTree& t) {
                      // A file that no rescue wrote makes the folder unacceptable.
                      t.File("safe/mine.txt", 5);
                      return t.Path("safe");
                  },
                  {"disc/photos"},
                  "Cannot rescue to \"{DEST}\": it is not empty, and no earlier rescue wrote it."},
        CheckCase{"AFile",
                  [](test::TempTree& t) { return t.File("safe", 5); },
                  {"disc/photos"},
                  "Cannot rescue to \"{DEST}\": it is a file, not a folder."},
        CheckCase{"InsidePath",
                  [](test::TempTree& t) { return t.Path("disc/photos/rescue"); },
                  {"disc/photos"},
                  "Cannot rescue to \"{DEST}\": it lies inside \"{T}/disc/photos\"."},
        CheckCase{"ThePathItself",
                  [](test::TempTree& t) { return t.Path("disc"); },
                  {"disc"},
                  "Cannot rescue to \"{DEST}\": it lies inside \"{T}/disc\"."},
        CheckCase{"InsidePathThroughALink",
                  [](test::TempTree& t) {
                      // "via" resolves to disc, so via/new lies inside the listed path even though
                      // via/new does not exist yet and is reached only through the link.
                      t.Link("via", t.Path("disc"));
                      return t.Path("via/new");
                  },
                  {"disc"},
                  "Cannot rescue to \"{DEST}\": it lies inside \"{T}/disc\"."},
        CheckCase{"PathInsideIt",
                  [](test::TempTree& t) { return t.Path("disc"); },
                  {"disc/photos"},
                  "Cannot rescue to \"{DEST}\": \"{T}/disc/photos\" lies inside it."},
        CheckCase{"TwoPathsOfOneName",
                  [](test::TempTree& t) { return t.Path("safe"); },
                  {"disc/photos", "other/photos"},
                  "Cannot rescue to \"{DEST}\": \"{T}/disc/photos\" and \"{T}/other/photos\" would "
                  "both be "
                  "copied to \"{DEST}/photos\"."},
        CheckCase{"AnEarlierRescue", Recorded, {"disc/photos"}, ""},
        CheckCase{"AnEarlierRescueAndANewPath", Recorded, {"disc/photos", "disc/notes.txt"}, ""},
        CheckCase{"AnEarlierRescueWithAStrangerInTheWay",
                  [](test::TempTree& t) {
                      // notes.txt would be copied to safe/notes.txt. A file already sits there
                      // that the earlier rescue's record does not cover.
                      const std::string dest = Recorded(t);
                      t.File("safe/notes.txt", 3);
                      return dest;
                  },
                  {"disc/photos", "disc/notes.txt"},
                  "Cannot rescue to \"{DEST}\": \"{DEST}/notes.txt\" is in the way, and no earlier "
                  "rescue wrote it."}),
    [](const auto& info) { return std::string(info.param.name); });

// A record file whose content is not in the form a rescue writes is treated as a plain file, so
// the folder is refused as not empty.
TEST(CheckDestination, ARecordOfAnotherFormIsNoRecord) {
    test::TempTree tree;
    tree.File("disc/a", 10);
    tree.File("safe/.vellum-rescue", std::string_view("not what a rescue writes"));
    EXPECT_EQ(CheckDestination(tree.Path("safe"), {tree.Path("disc")}, PlatformFileServices()),
              "Cannot rescue to \"" + tree.Path("safe") +
                  "\": it is not empty, and no earlier rescue wrote it.");
}

// The destination folder does not exist on the read-only disk, and the refusal names the read-only
// state rather than the missing folder.
TEST(CheckDestination, RefusesAReadOnlyFileSystem) {
    test::SmallTmpfs disk(1 << 20);
    VELLUM_NEED_TMPFS(disk);
    ASSERT_TRUE(disk.MakeReadOnly());
    test::TempTree tree;
    tree.File("disc/a", 10);
    EXPECT_EQ(CheckDestination(disk.Path("safe"), {tree.Path("disc")}, PlatformFileServices()),
              "Cannot rescue to \"" + disk.Path("safe") + "\": it is read-only.");
}

// On a 1 MiB (1,048,576 byte) disk, the two 700,000-byte files need 1,400,000 bytes, which is more
// than is free, so both figures appear grouped in the refusal. One file alone fits and is accepted
// with an empty string.
TEST(CheckDestination, RefusesTooLittleRoomWithBothFigures) {
    test::SmallTmpfs disk(1 << 20);
    VELLUM_NEED_TMPFS(disk);
    test::TempTree tree;
    tree.File("disc/a", 700000);
    tree.File("disc/sub/b", 700000);
    // Free space is read before the check and formatted with FormatThousands, in the form the
    // refusal is expected to show it.
    const std::int64_t free = static_cast<std::int64_t>(fs::space(disk.root()).available);
    EXPECT_EQ(CheckDestination(disk.root(), {tree.Path("disc")}, PlatformFileServices()),
              "Cannot rescue to \"" + disk.root() + "\": the copies need 1,400,000 bytes, and " +
                  FormatThousands(free) + " bytes are free.");
    EXPECT_EQ(CheckDestination(disk.root(), {tree.Path("disc/a")}, PlatformFileServices()), "");
}

TEST(BytesToWrite, CountsOnlyWhatTheCopiesLack) {
    test::TempTree tree;
    tree.File("disc/whole", 1000);
    tree.File("disc/done", 2000);
    tree.File("disc/partial", 3000);
    tree.File("disc/changed", 4000);
    tree.File("safe/disc/done", 2000);
    tree.File("safe/disc/partial", 3000);
    tree.File("safe/disc/changed", 10);
    // A map for the 3000-byte partial copy: all finished except 250 bytes from 100 marked bad and
    // 50 bytes from 2000 untried, so 300 bytes are still missing.
    RescueMap map(3000, kFinished);
    map.Mark(100, 250, kBad);
    map.Mark(2000, 50, kNonTried);
    std::string error;
    ASSERT_TRUE(SaveMapfile(MapfileFor(tree.Path("safe/disc/partial")), map, {}, error));
    // Without a rescue's record the files there are no copies of ours: everything is copied.
    EXPECT_EQ(BytesToWrite(tree.Path("safe"), {tree.Path("disc")}, PlatformFileServices()),
              1000 + 2000 + 3000 + 4000);
    ASSERT_TRUE(PrepareDestination(tree.Path("safe"), {tree.Path("disc")}, '/', error)) << error;
    // Once the destination holds a record, "whole" has no copy (1000), "done" has a same-size copy
    // (0) and "partial" lacks its 300 unfinished bytes. "changed" has a copy of the wrong size, so
    // all its 4000 bytes count, giving 5300 in all.
    EXPECT_EQ(BytesToWrite(tree.Path("safe"), {tree.Path("disc")}, PlatformFileServices()),
              1000 + 300 + 4000);
}

TEST(PrepareDestination, MakesTheFoldersAndKeepsEveryRescuesNames) {
    test::TempTree tree;
    const std::string dest = tree.Path("a/b/safe");
    std::string error;
    // Preparing also creates the missing parents a/b as well as safe.
    ASSERT_TRUE(PrepareDestination(dest, {"/media/disc/photos"}, '/', error)) << error;
    EXPECT_TRUE(fs::is_directory(dest));
    // A second prepare with new paths merges the names: "photos" appears once although both
    // rescues listed a path ending in it, and "music" is added after it.
    ASSERT_TRUE(
        PrepareDestination(dest, {"/media/disc1/photos", "/media/disc1/music"}, '/', error));
    bool recorded = false;
    EXPECT_EQ(RecordedNames(dest, '/', recorded), (std::vector<std::string>{"photos", "music"}));
    EXPECT_TRUE(recorded);
    std::size_t entries = 0;
    // Only one entry exists, so preparing makes no folders for the paths themselves.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dest)) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vellum::rescue
