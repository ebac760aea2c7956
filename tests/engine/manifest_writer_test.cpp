/*
 * Tests the manifest writer against the checksum tools. ManifestWriter::Line escapes a single
 * name. A fixture tree of names needing every escape is written, checked with sha256sum and
 * md5sum, and parsed back, and the file handling is pinned down. The writer puts its lines into a
 * temporary file beside the manifest. Commit replaces the manifest with that file, while Abandon
 * or the destructor removes it and leaves the old manifest in place. Names below the writer's base
 * folder are written relative to it, and all other names are written as given.
 */
#include "checksums/manifest_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "checksum_oracle.h"
#include "checksums/checksum_manifest.h"
#include "platform/file_services.h"
#include "test_tree.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using vellum::DigestAlgorithm;
using vellum::ManifestWriter;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;
using vellum::test::RunTool;
using vellum::test::TempTree;

// Reads in binary mode so carriage returns and the bytes of non-ASCII names come back unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted because directory iteration order is unspecified, so two listings of the same folder
// compare equal.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A name holding a backslash, newline or carriage return makes the line start with a backslash,
// and those characters are written as \\, \n and \r. Leading spaces and stars stay as they are,
// since the two spaces after the digest mark where the name begins. The last case therefore yields
// \\, \n and \r in that order, after a leading backslash, the digest and two spaces.
TEST(ManifestWriterLine, EscapesAsTheToolsDo) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"plain", "abc  plain\n"},
        {" lead *star", "abc   lead *star\n"},
        {"élan", "abc  élan\n"},
        {"back\\slash", "\\abc  back\\\\slash\n"},
        {"new\nline", "\\abc  new\\nline\n"},
        {"car\rriage", "\\abc  car\\rriage\n"},
        {"all\\\n\r", "\\abc  all\\\\\\n\\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ManifestWriter::Line(c.name, "abc"), c.line) << c.name;
}

// A tree whose names need every escape; the tools check what the writer wrote.
class ManifestWriterTest : public ::testing::Test {
protected:
    // Seeds 3 to 10 give the eight files 1,500 to 5,000 random bytes each, so every file has its
    // own size and content and a mixed-up digest would show. The names cover every escape, a
    // leading space, a leading star and a name in a subfolder.
    void SetUp() override {
        std::uint32_t seed = 3;
        for (const char* name : {"plain", "back\\slash", "new\nline", "car\rriage", "élan ünï 中",
                                 " lead space", "*star", "sub/deep"}) {
            files_.push_back({tree_.File(name, RandomBytes(500 * seed, seed)), name});
            ++seed;
        }
    }

    // Each digest comes from OneShotHex over the whole file for the writer's algorithm, so the
    // manifest is checked against digests made apart from the writer. Files are added in files_
    // order, which the parse-back check relies on.
    void WriteAll(ManifestWriter& writer) {
        for (const auto& file : files_) {
            writer.Add(file.path, OneShotHex(writer.algorithm(), ReadAll(file.path)));
        }
    }

    TempTree tree_;
    struct File {
        std::string path;
        std::string name;
    };
    // path is where the file lies in the tree, and name is what the manifest should show for it
    // relative to the tree root.
    std::vector<File> files_;
};

TEST_F(ManifestWriterTest, TheToolsCheckWhatItWrote) {
    const struct {
        DigestAlgorithm algorithm;
        const char* tool;
        const char* manifest;
    } cases[] = {{DigestAlgorithm::Sha256, "sha256sum", "SHA256SUMS"},
                 {DigestAlgorithm::Md5, "md5sum", "MD5SUMS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string path = tree_.Path(c.manifest);
        ManifestWriter writer(path, c.algorithm, tree_.root());
        WriteAll(writer);
        writer.Commit();

        // Run from the tree root so the relative names resolve; --strict makes any badly formatted
        // line fail the check.
        const auto run = RunTool({c.tool, "--check", "--strict", c.manifest}, tree_.root());
        EXPECT_EQ(run.status, 0) << run.output;
        // The tools print one line per checked file, so the count shows that no file was skipped.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'),
                  static_cast<long>(files_.size()))
            << run.output;

        // And it reads back as written.
        const vellum::Manifest manifest = vellum::ParseManifest(ReadAll(path), c.manifest);
        EXPECT_TRUE(manifest.bad_lines.empty());
        // Asserted so the index loop below stays inside entries.
        ASSERT_EQ(manifest.entries.size(), files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) {
            // Entries come back unescaped and in the order they were added.
            EXPECT_EQ(manifest.entries[i].name, files_[i].name);
            EXPECT_EQ(manifest.entries[i].algorithm, c.algorithm);
        }
    }
    // The tools do check: a file changed since fails.
    tree_.File("sub/deep", std::string_view("changed"));
    EXPECT_EQ(RunTool({"sha256sum", "--check", "--quiet", "SHA256SUMS"}, tree_.root()).status, 1);
}

TEST_F(ManifestWriterTest, PathsOutsideTheBaseFolderAreWrittenAsGiven) {
    TempTree elsewhere;
    const std::string path = elsewhere.Path("SHA256SUMS");
    {
        // The base folder is tree/sub, so sub/deep is written as "deep", while every other file
        // lies outside it and keeps its full path.
        ManifestWriter writer(path, DigestAlgorithm::Sha256, tree_.Path("sub"));
        WriteAll(writer);
        writer.Commit();
    }
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("  deep\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  " + tree_.Path("plain") + "\n"), std::string::npos) << text;
    // Checked from a third folder: only the name below the base folder is relative to it.
    const auto run = RunTool({"sha256sum", "--check", "--strict", path}, tree_.Path("sub"));
    EXPECT_EQ(run.status, 0) << run.output;

    // With an empty base every path is written as given, all absolute here, so the check passes
    // even from the file system root.
    ManifestWriter absolute(path, DigestAlgorithm::Sha256, "");
    WriteAll(absolute);
    absolute.Commit();
    EXPECT_EQ(RunTool({"sha256sum", "--check", "--strict", path}, "/").status, 0);
}

TEST_F(ManifestWriterTest, CommitReplacesTheManifestOnlyAtTheEnd) {
    const std::string path = tree_.File("SHA256SUMS", std::string_view("old\n"));
    // umask has no read-only call: setting a value returns the old mask, which the next line
    // restores.
    const mode_t mask = umask(022);
    umask(mask);
    ManifestWriter writer(path, DigestAlgorithm::Sha256, tree_.root());
    ASSERT_FALSE(writer.temp_path().empty());
    // The temporary file lies in the manifest's own folder, so replacing the manifest stays within
    // that folder.
    EXPECT_EQ(fs::path(writer.temp_path()).parent_path(), fs::path(tree_.root()));
    EXPECT_TRUE(fs::exists(writer.temp_path()));
    // Enough lines that some are on disk before the commit.
    for (int i = 0; i < 2000; ++i)
        writer.Add(tree_.Path("f" + std::to_string(i)), std::string(64, 'a'));
    // Before Commit the manifest still holds its old text, however many lines were added.
    EXPECT_EQ(ReadAll(path), "old\n");
    const std::string temp = writer.temp_path();
    writer.Commit();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(writer.temp_path().empty());
    EXPECT_EQ(vellum::ParseManifest(ReadAll(path), "SHA256SUMS").entries.size(), 2000u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The committed manifest has the mode a new file gets, 0666 less the umask; with umask 022
    // that is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ManifestWriterTest, AnAbandonedWriterLeavesNoFileAndTheOldManifest) {
    const std::string path = tree_.File("SHA256SUMS", std::string_view("old\n"));
    const auto before = FolderNames(tree_.root());
    const struct {
        const char* what;
        int lines;
        bool abandon;  // else the destructor ends it
    } cases[] = {{"abandoned", 3, true},
                 {"destroyed", 3, false},
                 {"destroyed after some lines reached the disk", 5000, false},
                 {"abandoned twice", 0, true}};
    // Each case opens a new writer on the same manifest. The zero-line case calls Abandon twice to
    // show that a second call changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ManifestWriter writer(path, DigestAlgorithm::Sha256, tree_.root());
            for (int i = 0; i < c.lines; ++i) writer.Add(tree_.Path("x"), std::string(64, 'b'));
            if (c.abandon) {
                writer.Abandon();
                EXPECT_TRUE(writer.temp_path().empty());
                writer.Abandon();
            }
        }
        // The same sorted names as before show that no temporary file was left behind in any case.
        EXPECT_EQ(FolderNames(tree_.root()), before);
        EXPECT_EQ(ReadAll(path), "old\n");
    }
    // Two writers at once for one manifest get temporary files of their own.
    ManifestWriter first(path, DigestAlgorithm::Md5, tree_.root());
    // Two writers on one manifest at once must not share a temporary file.
    ManifestWriter second(path, DigestAlgorithm::Md5, tree_.root());
    EXPECT_NE(first.temp_path(), second.temp_path());
}

// The manifest's folder is missing, so the constructor itself throws FileError with the path and
// the OS text; FAIL is reached only if it does not throw.
TEST(ManifestWriter, AFolderThatIsNotThereIsACreateFailure) {
    TempTree tree;
    const std::string path = tree.Path("missing/SHA256SUMS");
    try {
        ManifestWriter writer(path, DigestAlgorithm::Sha256, tree.root());
        FAIL() << "no failure";
    } catch (const vellum::FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + path + "\". No such file or directory");
    }
}

}  // namespace
