// Reparse points in a walk. Wine makes none (and lists a Unix link to a folder with no tag at
// all), so the tags Windows really reports are pinned here with a scripted listing: folders whose
// entries carry the attributes and reparse tag FindFirstFileW gives on Windows, classified by the
// back end's own rule.

#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "job_runner.h"
#include "platform/read_buffers.h"
#include "platform/win32_file_services.h"

namespace {

using vellum::EntryKind;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr std::uint32_t kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // junctions and volume mount points
constexpr std::uint32_t kTagSymlink = 0xA000000C;
constexpr std::uint32_t kTagLxSymlink = 0xA000001D;  // a link made by WSL
constexpr std::uint32_t kTagCloud = 0x9000001A;      // a OneDrive placeholder
constexpr std::uint32_t kTagDedup = 0x80000013;
constexpr std::uint32_t kTagAfUnix = 0x80000023;
constexpr std::uint32_t kTagLxFifo = 0x80000024;

// The table pins the rule. A folder with the reparse bit is a FolderLink when its tag is a mount
// point, a symbolic link, a WSL link or zero. It stays a Folder when it is a cloud placeholder. A
// file with the reparse bit stays a File unless its tag is a socket or a FIFO, which give Other.
TEST(EntryKindOf, FolderReparsePointsStandingForAnotherPlaceAreLinks) {
    const struct {
        const char* what;
        std::uint32_t attributes, tag;
        EntryKind kind;
    } cases[] = {
        {"folder", kDir, 0, EntryKind::Folder},
        {"file", kFile, 0, EntryKind::File},
        {"hidden system folder", kDir | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0,
         EntryKind::Folder},
        {"junction or mount point", kDir | kReparse, kTagMountPoint, EntryKind::FolderLink},
        {"folder symbolic link", kDir | kReparse, kTagSymlink, EntryKind::FolderLink},
        {"WSL link to a folder", kDir | kReparse, kTagLxSymlink, EntryKind::FolderLink},
        {"Wine's Unix link to a folder", kDir | kReparse, 0, EntryKind::FolderLink},
        {"cloud placeholder folder", kDir | kReparse, kTagCloud, EntryKind::Folder},
        {"file symbolic link", kFile | kReparse, kTagSymlink, EntryKind::File},
        {"deduplicated file", kFile | kReparse, kTagDedup, EntryKind::File},
        {"cloud placeholder file", kFile | kReparse, kTagCloud, EntryKind::File},
        {"socket", kFile | kReparse, kTagAfUnix, EntryKind::Other},
        {"WSL FIFO", kFile | kReparse, kTagLxFifo, EntryKind::Other},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others; c.what names the row
    // that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(vellum::EntryKindOf(c.attributes, c.tag), c.kind) << c.what;
    }
}

// One scripted row of a listing: the name, with the attribute bits and reparse tag that
// EntryKindOf receives for it.
struct FindEntry {
    std::string name;
    std::uint32_t attributes;
    std::uint32_t tag;
};

// Folders listed as FindFirstFileW would list them on Windows; files of given sizes.
class ScriptedFindData final : public vellum::FileServices {
public:
    // Keyed by the full path exactly as the job asks for it. ListFolder uses at(), so listing a
    // folder that was never scripted throws std::out_of_range instead of giving an empty listing.
    std::map<std::string, std::vector<FindEntry>> folders;
    // Sizes of the files that can be opened. A path missing here fails to open, which is how
    // broken.log's vanished target is modelled.
    std::map<std::string, std::int64_t> files;

    char Separator() const override { return '\\'; }
    bool FileExists(const std::string& path) override { return files.count(path) > 0; }
    bool FolderExists(const std::string& path) override { return folders.count(path) > 0; }

    std::unique_ptr<vellum::OpenFile> OpenForReading(const std::string& path,
                                                     vellum::ReadMode) override {
        const auto it = files.find(path);
        if (it == files.end()) {
            throw vellum::FileError("Cannot open file \"" + path +
                                    "\". The system cannot find the file specified");
        }
        // The opened file carries only its size; no bytes are stored.
        return std::make_unique<Open>(it->second);
    }

    vellum::ListingStart ListFolder(const std::string& folder) override {
        vellum::ListingStart start;
        start.listing = std::make_unique<Listing>(folders.at(folder));
        return start;
    }

private:
    class Open final : public vellum::OpenFile {
    public:
        // Read never goes past size_ and never writes into the buffer. For example, with size 4
        // and n 4096, the first call returns 4 and the next returns 0, which ends the file.
        explicit Open(std::int64_t size) : size_(size) {}
        std::int64_t Size() override { return size_; }
        std::uint32_t Read(void*, std::uint32_t n) override {
            const auto got = static_cast<std::uint32_t>(std::min<std::int64_t>(n, size_ - pos_));
            pos_ += got;
            return got;
        }

    private:
        std::int64_t size_;
        std::int64_t pos_ = 0;
    };

    class Listing final : public vellum::FolderListing {
    public:
        // Keeps a reference into the fake's folders map, so the fake must outlive every listing it
        // hands out.
        explicit Listing(const std::vector<FindEntry>& entries) : entries_(entries) {}
        // Classifies through the back end's own EntryKindOf, so the walk sees the kinds Windows
        // would produce. error_ is never set, so each listing ends without an error once its rows
        // run out.
        bool Next(vellum::FolderEntry& entry) override {
            if (i_ == entries_.size()) return false;
            const FindEntry& e = entries_[i_++];
            entry.name = e.name;
            entry.kind = vellum::EntryKindOf(e.attributes, e.tag);
            return true;
        }
        const std::string& Error() const override { return error_; }

    private:
        const std::vector<FindEntry>& entries_;
        std::size_t i_ = 0;
        std::string error_;
    };
};

TEST(ReparsePointsInAWalk, LinksAreNotFollowedPlaceholdersAreWalkedFileLinksAreRead) {
    ScriptedFindData fake;
    // "Documents and Settings" also carries the hidden and system bits. Its kDir plus reparse plus
    // mount-point tag still makes it a link, as the first test's hidden-folder row shows those
    // bits change nothing.
    fake.folders["C:\\"] = {
        {"Users", kDir, 0},
        {"Documents and Settings", kDir | kReparse | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         kTagMountPoint},
        {"pagefile.sys", kFile | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0},
        {"mnt", kDir | kReparse, kTagMountPoint},
        {"shortcut", kDir | kReparse, kTagSymlink},
        {"OneDrive", kDir | kReparse, kTagCloud},
        {"latest.log", kFile | kReparse, kTagSymlink},
        {"broken.log", kFile | kReparse, kTagSymlink},
        {"agent.sock", kFile | kReparse, kTagAfUnix}};
    fake.folders["C:\\Users"] = {{"a.txt", kFile, 0}};
    fake.folders["C:\\OneDrive"] = {{"b.txt", kFile | kReparse, kTagCloud}};
    fake.folders["C:\\mnt"] = {{"on-other-volume.bin", kFile, 0}};
    fake.files = {{"C:\\pagefile.sys", 100},
                  {"C:\\Users\\a.txt", 1},
                  {"C:\\OneDrive\\b.txt", 2},
                  {"C:\\latest.log", 4},
                  {"C:\\mnt\\on-other-volume.bin", 8}};

    const auto walk = vellum::test::RunJob({"C:\\"}, vellum::kSmallBufferSize, fake);
    // Depth first in listing order: Users is entered where it stands, and OneDrive, a placeholder,
    // is walked too. The three folder links and the socket produce no line. broken.log still gets
    // a status line although opening it fails.
    EXPECT_EQ(walk.statuses, (Lines{"C:\\Users\\a.txt", "C:\\pagefile.sys", "C:\\OneDrive\\b.txt",
                                    "C:\\latest.log", "C:\\broken.log"}));
    EXPECT_EQ(walk.folder_count, 3);  // C:\, Users, OneDrive
    EXPECT_EQ(walk.error_count, 1);   // the link whose target is gone
    // 100 + 1 + 2 + 4 = 107. mnt's 8 bytes are not counted because the link is not followed, and
    // broken.log adds nothing.
    EXPECT_EQ(walk.total_bytes, 107);

    // A mount point listed by itself is walked: links are only left alone inside a walk.
    const auto listed = vellum::test::RunJob({"C:\\mnt"}, vellum::kSmallBufferSize, fake);
    EXPECT_EQ(listed.statuses, (Lines{"C:\\mnt\\on-other-volume.bin"}));
}

}  // namespace
