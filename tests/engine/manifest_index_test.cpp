#include "checksums/manifest_index.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vellum::DigestAlgorithm;
using vellum::Manifest;
using vellum::ManifestIndex;

TEST(ManifestIndex, CleanPath) {
    const ManifestIndex index('/');
    const struct {
        const char* path;
        const char* clean;
    } cases[] = {
        {"/a/b", "/a/b"},      {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"},
        {"/a/x/../b", "/a/b"}, {"/../a", "/a"},    {"/", "/"},
        {"//", "/"},           {"a/b", "a/b"},     {"./a", "a"},
        {"a/..", "."},         {"../a", "../a"},   {"../../a/../b", "../../b"},
        {"a/../../b", "../b"}, {"", "."},          {"/a/b/../../..", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(index.CleanPath(c.path), c.clean) << c.path;
}

TEST(ManifestIndex, FindsEntriesByTheFullPathsTheJobReads) {
    Manifest top;
    top.entries = {{"a", DigestAlgorithm::Md5, "aa", 1},
                   {"sub/b", DigestAlgorithm::Md5, "bb", 2},
                   {"../up", DigestAlgorithm::Md5, "cc", 3},
                   {"/abs/c", DigestAlgorithm::Md5, "dd", 4},
                   {"new\nline", DigestAlgorithm::Md5, "ee", 5}};
    Manifest sub;
    sub.entries = {{"b", DigestAlgorithm::Sha256, "ff", 1}, {"x", DigestAlgorithm::Sha1, "11", 2}};

    ManifestIndex index('/');
    EXPECT_EQ(index.Add("/m/top", top), 0);
    EXPECT_EQ(index.Add("/m/top/./sub/", sub), 1);  // the folder spelt otherwise
    EXPECT_EQ(index.listings().size(), 7u);

    const struct {
        const char* path;
        std::vector<std::string> hex;  // of the listings found, in order
    } cases[] = {
        {"/m/top/a", {"aa"}},
        {"/m//top/./a", {"aa"}},
        {"/m/top/sub/b", {"bb", "ff"}},  // listed by both manifests
        {"/m/top/sub/x", {"11"}},
        {"/m/up", {"cc"}},
        {"/abs/c", {"dd"}},
        {"/m/top/abs/c", {}},
        {"/m/top/new\nline", {"ee"}},
        {"/m/top", {}},
        {"/m/top/A", {}},
        {"m/top/a", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> hex;
        for (const ManifestIndex::Listing* listing : index.Find(c.path)) {
            hex.push_back(listing->entry.hex);
        }
        EXPECT_EQ(hex, c.hex) << c.path;
    }
    const auto both = index.Find("/m/top/sub/b");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->manifest, 0);
    EXPECT_EQ(both[1]->manifest, 1);
    EXPECT_EQ(both[1]->path, "/m/top/sub/b");
    EXPECT_EQ(both[1]->entry.algorithm, DigestAlgorithm::Sha256);
}

// Names are read as sha256sum -c opens them from the manifest's folder, ".." taken lexically:
// ".//etc/hostname" stays below the folder, and a name that can only be a folder matches no file.
TEST(ManifestIndex, NamesAreReadLexicallyFromTheManifestsFolder) {
    Manifest manifest;
    for (const char* name : {"./a", ".//etc/hostname", "sub/../b", "sub/", "sub/..", "."}) {
        manifest.entries.push_back({name, DigestAlgorithm::Md5, name, 1});
    }
    ManifestIndex index('/');
    index.Add("/m", manifest);
    std::vector<std::string> paths;
    for (const auto& listing : index.listings()) paths.push_back(listing.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/m/a", "/m/etc/hostname", "/m/b", "/m/sub/", "/m/",
                                               "/m/"}));
    EXPECT_EQ(index.Find("/m/etc/hostname").size(), 1u);
    EXPECT_EQ(index.Find("/etc/hostname").size(), 0u);
    EXPECT_EQ(index.Find("/m/b").size(), 1u);
    EXPECT_EQ(index.Find("/m/sub").size(), 0u);
    EXPECT_EQ(index.Find("/m").size(), 0u);
}

TEST(ManifestIndex, BackslashPlatformsJoinWithTheirSeparator) {
    Manifest manifest;
    manifest.entries = {{"sub/b", DigestAlgorithm::Md5, "bb", 1},
                        {"D:\\abs", DigestAlgorithm::Md5, "cc", 2}};
    ManifestIndex index('\\');
    index.Add("C:\\m", manifest);
    EXPECT_EQ(index.Find("C:\\m\\sub\\b").size(), 1u);
    EXPECT_EQ(index.Find("C:\\m\\.\\sub\\b").size(), 1u);
    EXPECT_EQ(index.Find("D:\\abs").size(), 1u);
}

}  // namespace

namespace {

// A manifest of a whole disc has millions of lines: beside its paths' own bytes each listing
// costs a small fixed amount, whatever the algorithm, and a name listed twice is found twice.
TEST(ManifestIndex, AListingCostsLittleBesideItsPath) {
    const struct {
        DigestAlgorithm algorithm;
        std::size_t hex;
    } cases[] = {
        {DigestAlgorithm::Md5, 32}, {DigestAlgorithm::Sha256, 64}, {DigestAlgorithm::Sha512, 128}};
    constexpr int kLines = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        ManifestIndex index('/');
        const int number = index.Begin();
        std::string hex(c.hex, '0');
        for (int i = 0; i < kLines; ++i) {
            const std::string digits = std::to_string(i);
            hex.replace(0, digits.size(), digits);
            index.AddEntry(number, "/media/disc",
                           "photos/2024/holiday/camera-roll/IMG_" + digits + "_edited.jpeg",
                           c.algorithm, hex);
        }
        index.Finish();
        ASSERT_EQ(index.listings().size(), static_cast<std::size_t>(kLines));
        EXPECT_LE(index.bytes() - index.path_bytes(), std::size_t{120} * kLines);
        const auto found =
            index.Find("/media/disc/photos/2024/holiday/camera-roll/IMG_77_edited.jpeg");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(std::string(found[0]->entry.hex).substr(0, 2), "77");
        EXPECT_EQ(std::string(found[0]->entry.hex).size(), c.hex);
    }
}

// A name is joined to its manifest's folder and the whole cleaned, however either is spelt: most
// names need no cleaning and are joined to the folder as cleaned once, the rest are cleaned with
// it; both ways give the one path.
TEST(ManifestIndex, AJoinedNameIsCleanedAsAWhole) {
    const struct {
        char separator;
        std::vector<const char*> folders;
    } platforms[] = {
        {'/', {"/m", "/m/", "/m/./x/..", "//m//", "/", "", ".", "a/..", "../x", "/..", "rel"}},
        {'\\', {"C:\\m", "C:\\", "C:\\m\\..\\n", "\\\\m"}},
    };
    const char* names[] = {"a",     "sub/b", "sub//b", "./a",  "sub/../b", "../up",
                           "a.b/c", "..a",   "a..",    ".hid", "sub/",     "sub/.."};
    for (const auto& platform : platforms) {
        for (const char* folder : platform.folders) {
            ManifestIndex index(platform.separator);
            const int number = index.Begin();
            std::vector<std::string> expected;
            for (const char* name : names) {
                index.AddEntry(number, folder, name, DigestAlgorithm::Md5, "00");
                std::string local = name;
                std::replace(local.begin(), local.end(), '/', platform.separator);
                std::string path =
                    index.CleanPath(std::string(folder) + platform.separator + local);
                const std::string last = local.substr(local.rfind(platform.separator) + 1);
                if ((last.empty() || last == "..") && path.back() != platform.separator) {
                    path += platform.separator;
                }
                expected.push_back(path);
            }
            index.Finish();
            std::vector<std::string> paths;
            for (const auto& listing : index.listings()) paths.push_back(listing.path);
            EXPECT_EQ(paths, expected) << "folder \"" << folder << '"';
        }
    }
}

// The table is sized once when the manifest is in; entries added after that are found at once,
// through the table's growth, and a path listed again is known as such on either side of it.
TEST(ManifestIndex, EntriesAddedAfterFinishAreFoundAtOnce) {
    ManifestIndex index('/');
    const int first = index.Begin();
    for (int i = 0; i < 100; ++i) {
        index.AddEntry(first, "/m", "f" + std::to_string(i), DigestAlgorithm::Md5, "0a");
    }
    EXPECT_TRUE(index.Find("/m/f7").empty());  // not before Finish
    index.Finish();
    ASSERT_EQ(index.Find("/m/f7").size(), 1u);
    const int second = index.Begin();
    for (int i = 0; i < 1000; ++i) {
        index.AddEntry(second, "/m", "f" + std::to_string(i * 3), DigestAlgorithm::Sha1, "0B");
    }
    const auto earlier = [&](std::size_t i) {
        std::vector<std::size_t> found;
        index.AnyEarlierSamePath(i, [&](std::size_t j) {
            found.push_back(j);
            return false;
        });
        return found;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string path = "/m/f" + std::to_string(i);
        const std::size_t count = (i < 100 ? 1 : 0) + (i % 3 == 0 ? 1 : 0);
        ASSERT_EQ(index.Find(path).size(), count) << path;
    }
    // "f3" is listings 3 and 101; "f300" only 200.
    EXPECT_EQ(earlier(101), std::vector<std::size_t>{3});
    EXPECT_EQ(earlier(200), std::vector<std::size_t>{});
    EXPECT_EQ(earlier(3), std::vector<std::size_t>{});
    const auto both = index.Find("/m/f3");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->entry.hex.hex(), "0a");
    EXPECT_EQ(both[1]->entry.hex.hex(), "0b");
    EXPECT_EQ(both[1]->entry.algorithm, DigestAlgorithm::Sha1);
}

}  // namespace
