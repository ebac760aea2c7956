/*
 * Tests the checksum manifest parser in several ways: ParseManifest over a whole text,
 * ManifestParser fed in parts, with a sink or with a starting line number, and manifests produced
 * by the md5sum family of tools. Each Case pairs a text with the entries it should yield (name,
 * algorithm, lower-case hex, 1-based line) and the line numbers it should reject. ExpectEntries
 * compares entries field by field through Fields. Every parse is given "SUMS" as the manifest's
 * own name, and lines naming that file are dropped.
 */
#include "checksums/checksum_manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "checksum_oracle.h"
#include "test_tree.h"
#include "tool_run.h"

namespace {

using vellum::DigestAlgorithm;
using vellum::Manifest;
using vellum::ManifestEntry;
using vellum::ParseManifest;
using vellum::test::OneShotHex;
using vellum::test::RandomBytes;
using vellum::test::RunTool;
using vellum::test::TempTree;
using Entries = std::vector<ManifestEntry>;

// These are the four algorithms the parser tells apart: by digest length in plain lines, and by
// tag in tag lines, where the length must also agree.
constexpr auto kMd5 = DigestAlgorithm::Md5;
constexpr auto kSha1 = DigestAlgorithm::Sha1;
constexpr auto kSha256 = DigestAlgorithm::Sha256;
constexpr auto kSha512 = DigestAlgorithm::Sha512;

// Digests of each length; their values do not matter to the parser.
const std::string M = "d41d8cd98f00b204e9800998ecf8427e";
// M2 differs from M, so two entries for the same name can be told apart.
const std::string M2 = "900150983cd24fb0d6963f7d28e17f72";
const std::string S1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string S256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Twice the SHA-256 digest gives 128 hex digits, the SHA-512 length.
const std::string S512 = S256 + S256;

// Upper-cases hex so a case can show that the parser accepts it, while the expected entries hold
// the lower-case form.
std::string Upper(std::string hex) {
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// std::tie builds a tuple of references, so == compares all four fields at once without copying
// them.
auto Fields(const ManifestEntry& e) {
    return std::tie(e.name, e.algorithm, e.hex, e.line);
}

// The size is asserted first so the loop never indexes past either vector. Each mismatch is
// printed in full, with the algorithm's name.
void ExpectEntries(const Entries& actual, const Entries& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(Fields(actual[i]) == Fields(expected[i]))
            << "entry " << i << ": \"" << actual[i].name << "\" "
            << vellum::DigestName(actual[i].algorithm) << ' ' << actual[i].hex << " line "
            << actual[i].line << ", expected \"" << expected[i].name << "\" "
            << vellum::DigestName(expected[i].algorithm) << ' ' << expected[i].hex << " line "
            << expected[i].line;
    }
}

// what labels the case in SCOPED_TRACE; bad_lines holds the 1-based numbers of rejected lines.
struct Case {
    const char* what;
    std::string text;
    Entries entries;
    std::vector<std::int64_t> bad_lines;
};

TEST(ParseManifest, LinesOfEveryForm) {
    // Blank, whitespace-only and '#' lines are skipped without counting as bad, but an indented
    // '#' line is bad. A name is everything after the two-character separator, so three spaces
    // leave a leading blank and " **" leaves a leading star. Escapes are decoded only when the
    // line starts with a backslash, and only \\, \n and \r. A name that lexically resolves to SUMS
    // in the manifest's folder is dropped.
    const Case cases[] = {
        {"text mode", M + "  a\n", {{"a", kMd5, M, 1}}, {}},
        {"binary marker", S256 + " *b\n", {{"b", kSha256, S256, 1}}, {}},
        {"upper-case hex", Upper(S1) + "  c\n", {{"c", kSha1, S1, 1}}, {}},
        {"each length its algorithm",
         M + "  a\n" + S1 + "  b\n" + S256 + "  c\n" + S512 + "  d\n",
         {{"a", kMd5, M, 1}, {"b", kSha1, S1, 2}, {"c", kSha256, S256, 3}, {"d", kSha512, S512, 4}},
         {}},
        {"CR LF line ends",
         M + "  a\r\n" + S1 + " *b\r\n",
         {{"a", kMd5, M, 1}, {"b", kSha1, S1, 2}},
         {}},
        {"last line without newline",
         M + "  a\n" + M2 + "  b",
         {{"a", kMd5, M, 1}, {"b", kMd5, M2, 2}},
         {}},
        {"blank and comment lines are skipped",
         "\n# made by hand\n \t \r\n\n" + M + "  a\n",
         {{"a", kMd5, M, 5}},
         {}},
        {"byte-order mark", "\xEF\xBB\xBF" + M + "  a\n", {{"a", kMd5, M, 1}}, {}},
        {"leading blanks before the digest", " \t" + M + "  a\n", {{"a", kMd5, M, 1}}, {}},
        {"names are kept as listed: the index reads them lexically",
         M + "  ./a\n" + M2 + "  ././sub/b\n" + M + "  .//etc/x\n" + M + "  sub/../a\n",
         {{"./a", kMd5, M, 1},
          {"././sub/b", kMd5, M2, 2},
          {".//etc/x", kMd5, M, 3},
          {"sub/../a", kMd5, M, 4}},
         {}},
        {"names keep blanks, stars and inner ./",
         M + "   lead\n" + M + " **star\n" + M2 + "  x/./y \n",
         {{" lead", kMd5, M, 1}, {"*star", kMd5, M, 2}, {"x/./y ", kMd5, M2, 3}},
         {}},
        {"the manifest itself is skipped, however spelt",
         M + "  SUMS\n" + M2 + "  ./SUMS\n" + M + "  a\n" + M + "  .//SUMS\n" + M +
             "  sub/../SUMS\n",
         {{"a", kMd5, M, 3}},
         {}},
        {"names like the manifest's that are not it",
         M + "  sub/SUMS\n" + M + "  ../SUMS\n" + M + "  /SUMS\n" + M + "  SUMS/\n" + M +
             "  SUMS/..\n",
         {{"sub/SUMS", kMd5, M, 1},
          {"../SUMS", kMd5, M, 2},
          {"/SUMS", kMd5, M, 3},
          {"SUMS/", kMd5, M, 4},
          {"SUMS/..", kMd5, M, 5}},
         {}},
        {"escaped names",
         "\\" + M + "  back\\\\slash\n\\" + M + "  new\\nline\n\\" + S1 + " *car\\rriage\n",
         {{"back\\slash", kMd5, M, 1}, {"new\nline", kMd5, M, 2}, {"car\rriage", kSha1, S1, 3}},
         {}},
        {"without the marker a backslash is a backslash",
         M + "  a\\nb\\\\c\n",
         {{"a\\nb\\\\c", kMd5, M, 1}},
         {}},
        {"escapes the tools never write", "\\" + M + "  a\\tb\n\\" + M + "  end\\\n", {}, {1, 2}},
        {"tag form of each algorithm",
         "MD5 (a) = " + M + "\nSHA1 (b) = " + S1 + "\nSHA256 (c) = " + S256 +
             "\nSHA512 (d) = " + S512 + "\n",
         {{"a", kMd5, M, 1}, {"b", kSha1, S1, 2}, {"c", kSha256, S256, 3}, {"d", kSha512, S512, 4}},
         {}},
        {"tag names run to the last parenthesis",
         "SHA1 (odd) = (name)) = " + S1 + "\n",
         {{"odd) = (name)", kSha1, S1, 1}},
         {}},
        {"escaped tag form",
         "\\MD5 (x\\\\y\\nz) = " + Upper(M) + "\r\n",
         {{"x\\y\nz", kMd5, M, 1}},
         {}},
        {"mixed forms and algorithms",
         M + "  a\nSHA256 (b) = " + S256 + "\n" + S512 + " *c\n",
         {{"a", kMd5, M, 1}, {"b", kSha256, S256, 2}, {"c", kSha512, S512, 3}},
         {}},
        {"bad lines among good ones",
         "hello\n" + M + "  a\n" + M.substr(1) + "  short\n" + M + " single\n" + M + "\tb\n" + M +
             "  \n" + M + "\n" + S1 + "x  c\n" + M + "  ok\n  # indented\n",
         {{"a", kMd5, M, 2}, {"ok", kMd5, M, 9}},
         {1, 3, 4, 5, 6, 7, 8, 10}},
        {"tag lines that do not add up",
         "MD5 (a) = " + S1 + "\nSHA256 (b) = " + M + "\nSHA1 (c) " + S1 + "\nSHA1 c) = " + S1 +
             "\nMD5 (d) = " + M + " \nMD5 () = " + M + "\nSHA384 (e) = " + S512.substr(0, 96) +
             "\n",
         {},
         {1, 2, 3, 4, 5, 6, 7}},
        {"a NUL in a name", M + "  a" + std::string(1, '\0') + "b\n", {}, {1}},
        {"names of a folder are entries (that no file matches)",
         M + "  ./\n" + M + "  .\n",
         {{"./", kMd5, M, 1}, {".", kMd5, M, 2}},
         {}},
        {"an empty name", M + "  \n", {}, {1}},
        {"each line is an entry, a name listed again too",
         M + "  a\n" + S1 + "  b\n" + Upper(M) + " *a\n" + M2 + "  a\nSHA1 (a) = " + S1 + "\n",
         {{"a", kMd5, M, 1},
          {"b", kSha1, S1, 2},
          {"a", kMd5, M, 3},
          {"a", kMd5, M2, 4},
          {"a", kSha1, S1, 5}},
         {}},
        {"no valid line", "junk\n" + M + "\nmore junk\n", {}, {1, 2, 3}},
        {"empty text", "", {}, {}},
    };
    // bad_line_count equals the list's length here because no case has more bad lines than the ten
    // numbers the parser keeps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Manifest manifest = ParseManifest(c.text, "SUMS");
        ExpectEntries(manifest.entries, c.entries);
        EXPECT_EQ(manifest.bad_lines, c.bad_lines);
        EXPECT_EQ(manifest.bad_line_count, static_cast<std::int64_t>(c.bad_lines.size()));
    }
}

// A manifest read from a pipe comes in parts that split lines, line ends and the byte-order mark
// anywhere: the entries and the bad lines are those of the whole text.
TEST(ManifestParser, TextFedInPartsIsReadAsAWhole) {
    const std::string text = "\xEF\xBB\xBF" + M + "  a\r\njunk\n\n" + S256 + " *sub/b\n" +
                             "# note\n\\" + M + "  new\\nline\r\n" + S1 + "  last";
    const Manifest whole = ParseManifest(text, "SUMS");
    ASSERT_EQ(whole.entries.size(), 4u);
    ASSERT_EQ(whole.bad_lines, std::vector<std::int64_t>{2});
    // Part sizes from 1 up to text.size() cover feeding a byte at a time through to feeding the
    // whole text in one call.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        SCOPED_TRACE("parts of " + std::to_string(size));
        vellum::ManifestParser parser("SUMS");
        for (std::size_t at = 0; at < text.size(); at += size) {
            parser.Feed(std::string_view(text).substr(at, size));
        }
        // Finish also takes the last line, which has no newline.
        const Manifest parts = parser.Finish();
        ExpectEntries(parts.entries, whole.entries);
        EXPECT_EQ(parts.bad_lines, whole.bad_lines);
    }
    // A mark that is not one is the start of line 1.
    const Manifest not_mark = ParseManifest("\xEF\xBB" + M + "  a\n", "SUMS");
    EXPECT_EQ(not_mark.bad_lines, std::vector<std::int64_t>{1});
}

// A manifest read for a job goes line by line to a sink, nothing kept: the sink sees what the
// Manifest would hold, names unescaped and the hex as written (the index reads either case),
// and neither the manifest's own line nor a bad one.
TEST(ManifestParser, ASinkSeesTheEntriesTheManifestWouldHold) {
    // This text has upper-case hex, an escaped name, a tag line, a junk line, the manifest's own
    // ./SUMS line and a last line without a newline. Seven-byte parts split several of them.
    const std::string text = Upper(M) + "  a\n\\" + S1 + "  new\\nline\nSHA256 (sub/b) = " + S256 +
                             "\njunk\n" + M + "  ./SUMS\n" + M2 + " *c";
    const Manifest whole = ParseManifest(text, "SUMS");
    ASSERT_EQ(whole.entries.size(), 4u);
    Entries seen;
    // The sink gets each Line with its hex as written, so it is lower-cased here to compare with
    // what ParseManifest keeps. The name and hex are copied out of the Line before being stored.
    vellum::ManifestParser parser("SUMS", [&](const vellum::ManifestParser::Line& line) {
        std::string hex(line.hex);
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.push_back({std::string(line.name), line.algorithm, hex, line.line});
    });
    for (std::size_t at = 0; at < text.size(); at += 7) {
        parser.Feed(std::string_view(text).substr(at, 7));
    }
    // With a sink, Finish returns no entries, but its bad lines match those of the whole parse.
    const Manifest rest = parser.Finish();
    ExpectEntries(seen, whole.entries);
    EXPECT_TRUE(rest.entries.empty());
    EXPECT_EQ(rest.bad_lines, whole.bad_lines);
}

// Line numbers count on past 2^31 lines (a 32-bit counter would overflow, which UBSan stops):
// the parser takes a manifest up at its 2,147,483,647th line.
TEST(ManifestParser, LineNumbersPastTwoToThe31st) {
    // The second argument numbers the first line fed. So the junk line is kFirst, a is kFirst + 1,
    // and b on the fifth line is kFirst + 4.
    constexpr std::int64_t kFirst = 2147483647;
    vellum::ManifestParser parser("SUMS", kFirst);
    parser.Feed("junk\n" + M + "  a\n\njunk\n" + M2 + "  b");
    const Manifest manifest = parser.Finish();
    ExpectEntries(manifest.entries, {{"a", kMd5, M, kFirst + 1}, {"b", kMd5, M2, kFirst + 4}});
    EXPECT_EQ(manifest.bad_lines, (std::vector<std::int64_t>{kFirst, kFirst + 3}));
}

// Thousands of bad lines keep the first few numbers and one count; an overlong line is one bad
// line, and the line after it is read as usual.
TEST(ManifestParser, ManyBadLinesAndOverlongOnes) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "not a checksum line\n";
    text += M + "  " + std::string(vellum::ManifestParser::kMaxLine, 'x') + "\n";
    text += M + "  good\n";
    text += M + "  " + std::string(vellum::ManifestParser::kMaxLine, 'y');
    const Manifest manifest = ParseManifest(text, "SUMS");
    ExpectEntries(manifest.entries, {{"good", kMd5, M, 5002}});
    EXPECT_EQ(manifest.bad_lines, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(manifest.bad_line_count, 5002);
    // A line of just under the limit is read.
    const std::string name(vellum::ManifestParser::kMaxLine - M.size() - 2, 'n');
    // With the digest and the two separator characters, this line is exactly kMaxLine bytes before
    // its newline, and it is accepted.
    const Manifest longest = ParseManifest(M + "  " + name + "\n", "SUMS");
    ASSERT_EQ(longest.entries.size(), 1u);
    EXPECT_EQ(longest.entries[0].name, name);
}

// Manifests made by the tools themselves over names that need every escape, and letters
// beyond ASCII: each file comes back with its name and its content's digest.
class ToolManifest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names cover each escape the tools write (backslash, newline, carriage return),
        // non-ASCII UTF-8, a leading space, a file in a subfolder, and a name that looks like the
        // tag form's separator. Each file gets random content of 1000 + 77 × seed bytes.
        const char* names[] = {"plain",       "back\\slash", "new\nline", "car\rriage",
                               "élan ünï 中", " lead space", "sub/deep",  "odd) = (x)"};
        std::uint32_t seed = 1;
        for (const char* name : names) {
            files_[name] = RandomBytes(1000 + seed * 77, seed);
            tree_.File(name, files_[name]);
            ++seed;
        }
    }

    // Runs tool with options over every file and parses what it wrote.
    Manifest Run(const std::vector<std::string>& tool) {
        std::vector<std::string> argv = tool;
        for (const auto& [name, content] : files_) argv.push_back(name);
        // The tool runs in the tree's root with relative names, so the names it writes should come
        // back as the keys of files_.
        const auto run = RunTool(argv, tree_.root());
        EXPECT_EQ(run.status, 0) << run.output;
        return ParseManifest(run.output, "SUMS");
    }

    TempTree tree_;
    std::map<std::string, std::string> files_;  // name -> content
};

TEST_F(ToolManifest, EveryToolAndFormRoundTrips) {
    const struct {
        std::vector<std::string> tool;
        DigestAlgorithm algorithm;
    } cases[] = {
        {{"md5sum"}, kMd5},
        {{"sha1sum"}, kSha1},
        {{"sha256sum"}, kSha256},
        {{"sha512sum"}, kSha512},
        {{"sha256sum", "--binary"}, kSha256},
        {{"md5sum", "--tag"}, kMd5},
        {{"sha256sum", "--tag"}, kSha256},
        {{"sha512sum", "--tag"}, kSha512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool[0] + (c.tool.size() > 1 ? " " + c.tool[1] : ""));
        const Manifest manifest = Run(c.tool);
        EXPECT_TRUE(manifest.bad_lines.empty());
        ASSERT_EQ(manifest.entries.size(), files_.size());
        int line = 0;
        for (const ManifestEntry& entry : manifest.entries) {
            ++line;
            ASSERT_TRUE(files_.count(entry.name)) << '"' << entry.name << '"';
            EXPECT_EQ(entry.algorithm, c.algorithm);
            EXPECT_EQ(entry.hex, OneShotHex(c.algorithm, files_[entry.name])) << entry.name;
            EXPECT_EQ(entry.line, line);
        }
    }
}

TEST_F(ToolManifest, OutputsOfSeveralToolsMixed) {
    const auto md5 = RunTool({"md5sum", "plain", "new\nline"}, tree_.root());
    const auto sha1 = RunTool({"sha1sum", "--tag", "back\\slash"}, tree_.root());
    const auto sha512 = RunTool({"sha512sum", "élan ünï 中"}, tree_.root());
    // Joining the outputs mixes plain and tag lines and three algorithms in one manifest, and line
    // numbers run on across the joins.
    const Manifest manifest = ParseManifest(md5.output + sha1.output + sha512.output, "SUMS");
    EXPECT_TRUE(manifest.bad_lines.empty());
    ExpectEntries(manifest.entries,
                  {{"plain", kMd5, OneShotHex(kMd5, files_["plain"]), 1},
                   {"new\nline", kMd5, OneShotHex(kMd5, files_["new\nline"]), 2},
                   {"back\\slash", kSha1, OneShotHex(kSha1, files_["back\\slash"]), 3},
                   {"élan ünï 中", kSha512, OneShotHex(kSha512, files_["élan ünï 中"]), 4}});
}

}  // namespace
