// The reading job on real folders and files, through the platform's file services.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "job/reading_thread.h"
#include "job_runner.h"
#include "platform/read_buffers.h"
#include "test_tree.h"

namespace {

using vellum::kSmallBufferSize;
using vellum::test::RunJob;
using vellum::test::TempTree;
using Lines = std::vector<std::string>;

// Linear scan that is true when any element equals the line exactly, so a path must match
// character for character.
bool Contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Four files under five folders: the empty file counts as a file but adds no bytes, and names
// starting with a dot are walked and read like any other.
TEST(TreeWalk, ReadsHiddenAndEmptyFilesAndNestedFolders) {
    TempTree tree;
    tree.File("empty", 0);
    tree.File(".hidden", 100);
    tree.File(".dir/inner", 5000);
    tree.File("a/b/c/deep", 4096 * 3);
    const auto result = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(result.file_count, 4);
    EXPECT_EQ(result.folder_count, 5);  // root, .dir, a, a/b, a/b/c
    EXPECT_EQ(result.error_count, 0);
    EXPECT_EQ(result.total_bytes, 100 + 5000 + 4096 * 3);
    EXPECT_TRUE(Contains(result.statuses, tree.Path(".dir/inner")));
    // The byte total 100 + 5000 + 12288 = 17388 is shown grouped as "17,388". With no errors, the
    // summary starts straight at the file count.
    EXPECT_EQ(result.lines, (Lines{"4 files in", "5 folders", "17,388 bytes", ""}));
}

// Listed paths are not merged: data/x is read once as a listed file and once inside its listed
// folder, which gives 2 files and 20 bytes.
TEST(TreeWalk, FileAndItsFolderBothListedAreReadTwice) {
    TempTree tree;
    const std::string file = tree.File("data/x", 10);
    const auto result = RunJob({file, tree.Path("data")}, kSmallBufferSize);
    EXPECT_EQ(result.statuses, (Lines{file, file}));
    EXPECT_EQ(result.file_count, 2);
    EXPECT_EQ(result.total_bytes, 20);
}

TEST(TreeWalk, LinksToFoldersInsideTheWalkAreNotFollowedButListedOnesAre) {
    TempTree tree;
    tree.File("top/sub/f", 3);
    tree.Link("top/sub/up", "..");  // a loop back to an ancestor
    tree.Link("top/sub/elsewhere", tree.root());
    tree.Link("top/file-link", "sub/f");  // read as that file
    const std::string listed_link = tree.Link("listed", "top/sub");
    const auto walk = RunJob({tree.Path("top")}, kSmallBufferSize);
    // Only top and top/sub count as folders. The links "up" and "elsewhere" point at folders and
    // are neither followed nor counted, while file-link counts as a second file next to sub/f.
    EXPECT_EQ(walk.folder_count, 2);
    EXPECT_EQ(walk.file_count, 2);
    EXPECT_EQ(walk.error_count, 0);

    // A link given as a listed path is followed. Its one folder is counted, and the file inside is
    // reported under the link's own name, not under the target's.
    const auto followed = RunJob({listed_link}, kSmallBufferSize);
    EXPECT_EQ(followed.folder_count, 1);
    EXPECT_EQ(followed.statuses, (Lines{listed_link + "/f"}));
}

// The link's target does not exist, so opening it fails. The entry still counts as one file of
// zero bytes, beside the root folder.
TEST(TreeWalk, DanglingLinkIsAFileThatCannotBeOpened) {
    TempTree tree;
    const std::string link = tree.Link("gone", "nowhere");
    const auto result = RunJob({tree.root()}, kSmallBufferSize);
    EXPECT_EQ(result.lines,
              (Lines{link, "Error at position 0.",
                     "Cannot open file \"" + link + "\". No such file or directory.", "",
                     "1 error detected", "", "1 file in", "1 folder", "0 byte", ""}));
}

// The FIFO inside the root, the same FIFO listed directly and the device node are all left out of
// every count. Only "real" and the root are counted.
TEST(TreeWalk, SpecialFilesAreSkippedWithoutCounting) {
    TempTree tree;
    const std::string fifo = tree.Fifo("pipe");
    tree.File("real", 1);
    // In the walk and as a listed path: opening a FIFO would block for ever.
    const auto result = RunJob({tree.root(), fifo, "/dev/null"}, kSmallBufferSize);
    EXPECT_EQ(result.file_count, 1);
    EXPECT_EQ(result.folder_count, 1);
    EXPECT_EQ(result.error_count, 0);
}

// Each of the three listed folders counts once and nothing under them is read. The listed file
// inside /proc is not counted at all.
TEST(TreeWalk, KernelPseudoFileSystemsAreCountedButNotRead) {
    const auto result =
        RunJob({"/proc", "/sys/kernel", "/proc/self/status", "/dev"}, kSmallBufferSize);
    EXPECT_EQ(result.file_count, 0);
    EXPECT_EQ(result.folder_count, 3);
    EXPECT_EQ(result.error_count, 0);
}

TEST(TreeWalk, TrailingSeparatorIsNotDoubled) {
    TempTree tree;
    tree.File("f", 1);
    const auto result = RunJob({tree.root() + "/"}, kSmallBufferSize);
    // A root given with a trailing slash yields root + "/f", not a path with a doubled slash.
    EXPECT_EQ(result.statuses, (Lines{tree.root() + "/f"}));
}

TEST(TreeWalk, VanishedPathsChangeNothing) {
    TempTree tree;
    const auto result =
        RunJob({tree.Path("never-made"), tree.Path("no/such/dir")}, kSmallBufferSize);
    // Paths that do not exist add no error and no count, and a zero takes the singular wording.
    EXPECT_EQ(result.lines, (Lines{"0 file in", "0 folder", "0 byte", ""}));
}

// Root ignores permissions, so an unreadable folder is only unreadable to someone else: the job
// then runs in a child that has given up root.
Lines RunJobUnprivileged(const std::vector<std::string>& paths) {
    // When not running as root, permission bits already apply, so the job simply runs in this
    // process.
    if (geteuid() != 0) return RunJob(paths, kSmallBufferSize).lines;
    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed"};
    const pid_t child = fork();
    // The child drops the read end and switches group before user, because after setuid it could
    // no longer change its group. It then sends each line followed by a newline, empty lines
    // included.
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const auto result = RunJob(paths, kSmallBufferSize);
        for (const std::string& line : result.lines) {
            const std::string out = line + "\n";
            if (write(fds[1], out.data(), out.size()) < 0) _exit(4);
        }
        _exit(0);
    }
    // The parent must close its own write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Lines lines;
    // The text is split at each newline. Because every line was sent with one, the report's
    // trailing empty line survives as its own element.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(TreeWalk, FolderThatCannotBeListedGetsAnEntryAndSiblingsAreRead) {
    TempTree tree;
    // The root and the open branch get read and search bits for everyone, so the unprivileged
    // child can enter them.
    chmod(tree.root().c_str(), 0755);
    const std::string locked = tree.Folder("locked");
    tree.File("locked/secret", 10);
    tree.File("open/f", 4);
    chmod(tree.Path("open").c_str(), 0755);
    chmod(tree.Path("open/f").c_str(), 0644);
    // With mode 0, the child cannot list "locked" at all.
    chmod(locked.c_str(), 0);
    const Lines lines = RunJobUnprivileged({tree.root()});
    // The locked folder still counts, giving 3 folders (root, locked, open). Its file is never
    // seen, so only the 4 bytes of open/f are counted.
    EXPECT_EQ(lines, (Lines{locked, "Error at position 0.",
                            "Cannot list folder \"" + locked + "\". Permission denied.", "",
                            "1 error detected", "", "1 file in", "3 folders", "4 bytes", ""}));
}

}  // namespace
