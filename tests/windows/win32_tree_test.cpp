// The reading job on real folders and files through the Win32 file services.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "job_runner.h"
#include "platform/read_buffers.h"
#include "platform/win32_file_services.h"
#include "win_test_tree.h"

namespace {

using vellum::kBigBufferSize;
using vellum::kSmallBufferSize;
using vellum::test::RunJob;
using vellum::test::WinTempTree;
using Lines = std::vector<std::string>;

// Takes its argument by value, so the caller's vector is left in its own order; used where the
// file system's listing order is not pinned.
Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Goes through Win32Path, so the attributes are read through the same path form the back end uses.
std::uint32_t AttributesOf(const std::string& path) {
    return GetFileAttributesW(vellum::Win32Path(path).c_str());
}

class BufferSizeTreeTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(BufferSizeTreeTest, FilesOfEverySizeAroundTheBufferAreReadToTheEndWithoutEntry) {
    const std::int64_t buffer = GetParam();
    // The sizes straddle the buffer B. B-1 ends on a short read, B ends on the boundary, B+1 needs
    // one more one-byte read, and 3B takes three full reads. The total is 6B+1.
    const std::int64_t sizes[] = {0, 1, buffer - 1, buffer, buffer + 1, 3 * buffer};
    WinTempTree tree;
    std::int64_t total = 0;
    for (const std::int64_t size : sizes) {
        // All six files sit in one folder, so folder_count is 2: the root and "sizes".
        tree.File("sizes\\" + std::to_string(size), size);
        total += size;
    }
    const auto result = RunJob({tree.root()}, GetParam());
    EXPECT_EQ(result.error_count, 0) << ::testing::PrintToString(result.lines);
    EXPECT_EQ(result.file_count, 6);
    EXPECT_EQ(result.folder_count, 2);
    EXPECT_EQ(result.total_bytes, total);
}

INSTANTIATE_TEST_SUITE_P(Buffers, BufferSizeTreeTest,
                         ::testing::Values(kSmallBufferSize, kBigBufferSize));

TEST(Win32TreeWalk, HiddenSystemAndReadOnlyFilesAndFoldersAreReadLikeOthers) {
    WinTempTree tree;
    const struct {
        const char* name;
        std::uint32_t attributes;
    } files[] = {
        {"hidden.bin", FILE_ATTRIBUTE_HIDDEN},
        {"system.bin", FILE_ATTRIBUTE_SYSTEM},
        {"readonly.bin", FILE_ATTRIBUTE_READONLY},
        {"all.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
    };
    Lines expected;
    for (const auto& f : files) {
        // tree.File returns the full path. The ASSERT checks that the attributes were really set,
        // so the walk is really given hidden, system and read-only files.
        expected.push_back(tree.File(f.name, 1000, f.attributes));
        ASSERT_EQ(AttributesOf(expected.back()) & f.attributes, f.attributes) << f.name;
    }
    tree.Folder("hidden system folder", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    expected.push_back(tree.File("hidden system folder\\inside.bin", 24));
    const auto result = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(Sorted(result.statuses), Sorted(expected));
    // 4 × 1000 + 24 = 4,024 bytes; the 2 folders are the root and the hidden system folder.
    EXPECT_EQ(result.lines, (Lines{"5 files in", "2 folders", "4,024 bytes", ""}));
}

struct NameCase {
    const char* label;
    const char* name;  // UTF-8
};

// Gives gtest the label to print instead of the raw UTF-8 bytes of the name.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class UnicodeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnicodeNameTest, IsListedOpenedAndReadToTheEnd) {
    WinTempTree tree;
    const std::string name = GetParam().name;
    const std::string folder = tree.Folder(name);
    // The folder and the file share the name, so the name appears twice in the file's path.
    const std::string file = tree.File(name + "\\" + name + ".bin", 5000);
    // In a walk: the listing's names come back as they were made.
    const auto walk = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(walk.statuses, (Lines{file}));
    EXPECT_EQ(walk.lines, (Lines{"1 file in", "2 folders", "5,000 bytes", ""}));
    // Listed by name: the file and its folder.
    const auto listed = RunJob({file, folder}, kSmallBufferSize);
    // Listed by name, the same file is read twice: once on its own and once inside its folder.
    // Only the listed folder counts, so the counts are 1 folder and 10,000 bytes.
    EXPECT_EQ(listed.statuses, (Lines{file, file}));
    EXPECT_EQ(listed.lines, (Lines{"2 files in", "1 folder", "10,000 bytes", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnicodeNameTest,
    ::testing::Values(NameCase{"Greek", "Ελληνικά αρχεία"}, NameCase{"Cjk", "日本語の資料"},
                      NameCase{"Emoji", "😀 smile 🎉"},  // characters outside the BMP
                      NameCase{"OutsideAnyCodePage", "Łódź Ελλάδα 中文"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Win32TreeWalk, PathsLongerThanMaxPathAreWalkedAndOpened) {
    WinTempTree tree;
    std::string relative;
    // Eight levels of 40 letters plus a separator make 328 characters before deep.bin, well past
    // MAX_PATH's 260.
    for (int i = 0; i < 8; ++i) relative += std::string(40, static_cast<char>('a' + i)) + "\\";
    const std::string file = tree.File(relative + "deep.bin", 4097);
    ASSERT_GT(file.size(), 300u);
    const auto walk = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(walk.statuses, (Lines{file}));
    // Nine folders: the root and the eight levels. The file listed alone at 278 brings no folder,
    // hence "0 folder".
    EXPECT_EQ(walk.lines, (Lines{"1 file in", "9 folders", "4,097 bytes", ""}));
    const auto listed = RunJob({file}, kSmallBufferSize);
    EXPECT_EQ(listed.lines, (Lines{"1 file in", "0 folder", "4,097 bytes", ""}));
}

TEST(Win32TreeWalk, NamesWin32WouldRewriteAreReadAsTheyAre) {
    // Without the \\?\ form "aux.txt" is the AUX device and a trailing dot is dropped.
    WinTempTree tree;
    const Lines files = {tree.File("aux.txt", 10), tree.File("trailing dot.", 20),
                         tree.File("trailing blank ", 30)};
    const auto walk = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(Sorted(walk.statuses), Sorted(files));
    EXPECT_EQ(walk.lines, (Lines{"3 files in", "1 folder", "60 bytes", ""}));
}

TEST(Win32TreeWalk, FileAndItsFolderBothListedAreReadTwiceAndNoSeparatorIsDoubled) {
    WinTempTree tree;
    const std::string file = tree.File("data\\x", 10);
    // The same folder is given once bare and once with a trailing separator. Every status is the
    // same path, so the separator is not doubled before "x".
    const auto result =
        RunJob({file, tree.Path("data"), tree.Path("data") + "\\"}, kSmallBufferSize);
    EXPECT_EQ(result.statuses, (Lines{file, file, file}));
    // Two folders for the two listings of data, and 3 × 10 bytes.
    EXPECT_EQ(result.lines, (Lines{"3 files in", "2 folders", "30 bytes", ""}));
}

TEST(Win32TreeWalk, FolderLinksInsideTheWalkAreNotFollowedButAListedOneIs) {
    WinTempTree tree;
    const std::string inner = tree.File("top\\sub\\f", 3);
    // A link back to an ancestor: were folder links followed inside a walk, this walk would never
    // end.
    tree.FolderLink("top\\sub\\up", tree.Path("top"));  // a loop back to an ancestor
    const std::string link = tree.FolderLink("listed", tree.Path("top\\sub"));
    const auto walk = RunJob({tree.Path("top")}, kSmallBufferSize);
    EXPECT_EQ(walk.statuses, (Lines{inner}));
    // Two folders, top and sub; the link "up" is passed over.
    EXPECT_EQ(walk.lines, (Lines{"1 file in", "2 folders", "3 bytes", ""}));

    const auto followed = RunJob({link}, kSmallBufferSize);
    // A link given by name is entered, and its file is reported under the link's own path, not
    // under the target's.
    EXPECT_EQ(followed.statuses, (Lines{link + "\\f"}));
    EXPECT_EQ(followed.lines, (Lines{"1 file in", "1 folder", "3 bytes", ""}));
}

TEST(Win32TreeWalk, VanishedPathsDevicesAndShellNamesChangeNothing) {
    WinTempTree tree;
    // None of these is a file or folder the walk can read: missing paths, device names in several
    // forms, and a shell name.
    const auto result = RunJob({tree.Path("never-made"), tree.Path("no\\such\\dir"), "NUL", "CON",
                                "\\\\.\\NUL", "shell:Desktop", tree.Path("NUL")},
                               kSmallBufferSize);
    // Even with nothing read, the report keeps its summary lines, with the counts at zero.
    EXPECT_EQ(result.lines, (Lines{"0 file in", "0 folder", "0 byte", ""}));
    EXPECT_TRUE(result.statuses.empty());
}

// A drive whose root is an empty folder the tests may fill, named by VELLUM_TEST_DRIVE ("V:").
// scripts/test-windows.sh maps one in the Wine prefix; on Windows, `subst V: <empty folder>`.
std::string TestDriveRoot() {
    const char* drive = std::getenv("VELLUM_TEST_DRIVE");
    // Unset or empty gives an empty string, which makes the drive tests skip.
    if (drive == nullptr || *drive == 0) return {};
    // The backslash makes "V:" the drive's root rather than the current folder on that drive.
    return std::string(drive) + "\\";
}

TEST(Win32DriveRoot, EmptyRootIsAFolderWithNothingInIt) {
    const std::string root = TestDriveRoot();
    if (root.empty()) GTEST_SKIP() << "VELLUM_TEST_DRIVE names no drive";
    // Nothing at all, not even "." and "..": the listing is empty, not broken.
    const auto result = RunJob({root}, kSmallBufferSize);
    // One folder: the empty root itself.
    EXPECT_EQ(result.lines, (Lines{"0 file in", "1 folder", "0 byte", ""}));
}

TEST(Win32DriveRoot, RootAndAFolderBelowItBothListedAreWalkedInFull) {
    const std::string root = TestDriveRoot();
    if (root.empty()) GTEST_SKIP() << "VELLUM_TEST_DRIVE names no drive";
    WinTempTree tree(root);
    const std::string top = tree.File("top.bin", 100);
    const std::string inner = tree.File("Data\\inner.bin", 20);
    // The tree's paths join to the root without doubling its trailing backslash.
    EXPECT_EQ(top, root + "top.bin");
    const auto result = RunJob({root, root + "Data"}, kSmallBufferSize);
    EXPECT_EQ(Sorted(result.statuses), Sorted({top, inner, inner}));
    // inner.bin is read twice, in the root's walk and through Data listed by name: 100 + 20 + 20 =
    // 140. The 3 folders are the root, Data within the walk, and Data listed.
    EXPECT_EQ(result.lines, (Lines{"3 files in", "3 folders", "140 bytes", ""}));
}

}  // namespace
