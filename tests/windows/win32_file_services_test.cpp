// The Win32 file services' own contracts: the form of path handed to Win32, the existence tests,
// the open failure's wording, and sharing with other handles and processes.

#include "platform/win32_file_services.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "job_runner.h"
#include "platform/read_buffers.h"
#include "win_test_process.h"
#include "win_test_tree.h"

namespace {

using vellum::kSmallBufferSize;
using vellum::test::RunJob;
using vellum::test::WinTempTree;
using Lines = std::vector<std::string>;

TEST(Win32Path, AbsolutePathsGetTheVerbatimPrefixAndOnlyUncleanOnesAreResolved) {
    const struct {
        const char* path;
        const wchar_t* win32;
    } cases[] = {
        {"C:\\data\\a.bin", L"\\\\?\\C:\\data\\a.bin"},
        {"C:\\", L"\\\\?\\C:\\"},
        {"C:/data/a.bin", L"\\\\?\\C:\\data\\a.bin"},
        {"\\\\server\\share\\a.bin", L"\\\\?\\UNC\\server\\share\\a.bin"},
        {"C:\\data\\..\\b\\.\\c", L"\\\\?\\C:\\b\\c"},
        {"C:\\data\\\\a", L"\\\\?\\C:\\data\\a"},
        // Names are passed exactly: these are files, not devices or shortened names.
        {"C:\\data\\NUL", L"\\\\?\\C:\\data\\NUL"},
        {"C:\\data\\dot.", L"\\\\?\\C:\\data\\dot."},
        {"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        {"\\\\.\\NUL", L"\\\\.\\NUL"},
        {"NUL", L"\\\\.\\NUL"},
        {"C:\\Ελλάδα\\😀", L"\\\\?\\C:\\\u0395\u03bb\u03bb\u03ac\u03b4\u03b1\\\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(vellum::Win32Path(c.path), c.win32) << c.path;
}

TEST(Win32Path, RelativePathsAreMadeAbsolute) {
    wchar_t cwd[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    std::wstring expected = L"\\\\?\\" + std::wstring(cwd, n);
    if (expected.back() != L'\\') expected += L'\\';
    EXPECT_EQ(vellum::Win32Path("rel\\x.bin"), expected + L"rel\\x.bin");
}

TEST(Win32ErrorText, IsTheSystemsTextWithoutTrailingPeriodsOrBlanks) {
    for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                              ERROR_CRC, ERROR_NOT_READY}) {
        const std::string text = vellum::Win32ErrorText(error);
        ASSERT_FALSE(text.empty()) << error;
        EXPECT_EQ(text.find_last_not_of(" .\r\n\t"), text.size() - 1) << error << ": " << text;
    }
}

TEST(Win32Existence, FilesFoldersLinksAndWhatIsNeither) {
    WinTempTree tree;
    const std::string file = tree.File("f.bin", 1);
    const std::string folder = tree.Folder("d");
    const std::string link = tree.FolderLink("link", folder);
    const struct {
        std::string path;
        bool file, folder;
    } cases[] = {
        {file, true, false},
        {folder, false, true},
        {folder + "\\", false, true},
        {link, false, true},  // listed, a link counts as what it leads to
        {tree.Path("missing"), false, false},
        {tree.Path("missing\\deeper"), false, false},
        {"NUL", false, false},
        {"\\\\.\\CON", false, false},
    };
    vellum::Win32FileServices services;
    for (const auto& c : cases) {
        EXPECT_EQ(services.FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(services.FolderExists(c.path), c.folder) << c.path;
    }
}

// What a job reports for a file that cannot be opened: one entry at position 0 whose message is
// the report's wording followed by the system's own text (which differs between Windows and Wine,
// so only its presence is checked), counted as a file of no bytes.
void ExpectCannotOpen(const vellum::test::JobResult& result, const std::string& path) {
    ASSERT_EQ(result.lines.size(), 10u) << ::testing::PrintToString(result.lines);
    EXPECT_EQ(result.lines[0], path);
    EXPECT_EQ(result.lines[1], "Error at position 0.");
    const std::string prefix = "Cannot open file \"" + path + "\". ";
    EXPECT_EQ(result.lines[2].substr(0, prefix.size()), prefix) << result.lines[2];
    EXPECT_GT(result.lines[2].size(), prefix.size() + 1) << "no system text: " << result.lines[2];
    EXPECT_EQ(Lines(result.lines.begin() + 3, result.lines.end()),
              (Lines{"", "1 error detected", "", "1 file in", "0 folder", "0 byte", ""}));
}

TEST(Win32Open, MissingFileFailsWithTheReportsWording) {
    WinTempTree tree;
    vellum::Win32FileServices services;
    const std::string path = tree.Path("gone.bin");
    try {
        services.OpenForReading(path, vellum::ReadMode::Cached);
        FAIL() << "opened a missing file";
    } catch (const vellum::FileError& e) {
        const std::string prefix = "Cannot open file \"" + path + "\". ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
    }
}

struct SharingCase {
    const char* label;
    DWORD access;  // of the other handle
    DWORD share;   // what the other handle allows
    bool readable;
};

void PrintTo(const SharingCase& c, std::ostream* os) {
    *os << c.label;
}

class SharingTest : public ::testing::TestWithParam<SharingCase> {};

// The file is opened sharing reads only: any other handle that may write keeps it from being
// opened, whatever that handle shares; other readers do not, unless they share nothing.
TEST_P(SharingTest, FileOpenElsewhereIsReadOnlyWhenNoOneMayWrite) {
    const SharingCase& c = GetParam();
    WinTempTree tree;
    const std::string path = tree.File("held.bin", 5000);
    const HANDLE other = CreateFileW(vellum::Win32Path(path).c_str(), c.access, c.share, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const auto result = RunJob({path}, kSmallBufferSize);
    CloseHandle(other);
    if (c.readable) {
        EXPECT_EQ(result.lines, (Lines{"1 file in", "0 folder", "5,000 bytes", ""}));
    } else {
        ExpectCannotOpen(result, path);
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

INSTANTIATE_TEST_SUITE_P(
    OtherHandles, SharingTest,
    ::testing::Values(SharingCase{"WriterSharingEverything", GENERIC_WRITE, kShareAll, false},
                      SharingCase{"ReaderWriterSharingReadsAndWrites", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                      SharingCase{"AppenderSharingEverything", FILE_APPEND_DATA, kShareAll, false},
                      SharingCase{"ReaderSharingReadsAndWrites", GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      SharingCase{"ReaderSharingReadsOnly", GENERIC_READ, FILE_SHARE_READ, true},
                      SharingCase{"ReaderSharingNothing", GENERIC_READ, 0, false},
                      SharingCase{"AttributesOnlySharingNothing", FILE_READ_ATTRIBUTES, 0, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Sharing, FileAnotherProgramHoldsOpenForWritingCannotBeOpened) {
    WinTempTree tree;
    const std::string path = tree.File("log.txt", 300);
    const std::string other = tree.File("other.txt", 7);
    {
        const vellum::test::FileHeldByAnotherProcess writer(path);
        const auto result = RunJob({path}, kSmallBufferSize);
        ExpectCannotOpen(result, path);
        // Its neighbour is not affected.
        EXPECT_EQ(RunJob({other}, kSmallBufferSize).error_count, 0);
    }
    // Once the other program has closed it, it reads.
    EXPECT_EQ(RunJob({path}, kSmallBufferSize).lines,
              (Lines{"1 file in", "0 folder", "300 bytes", ""}));
}

}  // namespace
