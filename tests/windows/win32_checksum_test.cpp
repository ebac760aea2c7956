// Checksums on Windows (the digests on CNG) against coreutils' md5sum, sha1sum, sha256sum and
// sha512sum, which the Windows stage runs on Linux over the same files before the suite starts
// (the folder VELLUM_TEST_SUMS, a drive of its own): the digests fed in pieces of every size
// across the algorithms' blocks, and vellum-cli.exe --sums over the folder.

#include <windows.h>
// after windows.h, which it builds on
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checksums/digest.h"
#include "platform/win32_file_services.h"
#include "win_test_process.h"

namespace {

using vellum::Digest;
using vellum::DigestAlgorithm;

struct Listed {
    std::string hex;
    std::string name;
};

std::string SumsFolder() {
    const char* folder = std::getenv("VELLUM_TEST_SUMS");
    return folder != nullptr ? folder : "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(std::filesystem::path(vellum::WideFromUtf8(path)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The lines "HEX  NAME" of a manifest coreutils wrote.
std::vector<Listed> ReadManifest(const std::string& path) {
    std::vector<Listed> listed;
    std::istringstream lines(ReadAll(path));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t gap = line.find("  ");
        if (gap == std::string::npos) continue;
        listed.push_back({line.substr(0, gap), line.substr(gap + 2)});
    }
    return listed;
}

const struct {
    DigestAlgorithm algorithm;
    const char* manifest;
} kManifests[] = {{DigestAlgorithm::Md5, "MD5SUMS"},
                  {DigestAlgorithm::Sha1, "SHA1SUMS"},
                  {DigestAlgorithm::Sha256, "SHA256SUMS"},
                  {DigestAlgorithm::Sha512, "SHA512SUMS"}};

class WinChecksumTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = SumsFolder();
        if (folder_.empty()) GTEST_SKIP() << "VELLUM_TEST_SUMS is not set";
    }
    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
    std::string folder_;
};

TEST_F(WinChecksumTest, DigestsInPiecesOfEverySizeAreCoreutilsDigests) {
    for (const auto& m : kManifests) {
        const std::vector<Listed> listed = ReadManifest(Path(m.manifest));
        ASSERT_GE(listed.size(), 10u) << m.manifest;
        Digest digest(m.algorithm);
        for (const Listed& file : listed) {
            const std::string bytes = ReadAll(Path(file.name));
            for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{65},
                                            std::size_t{4096}, std::size_t{2097152}}) {
                if (piece == 1 && bytes.size() > 100000) continue;
                for (std::size_t at = 0; at < bytes.size(); at += piece) {
                    digest.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
                }
                EXPECT_EQ(digest.FinalHex(), file.hex)
                    << m.manifest << ' ' << file.name << " in pieces of " << piece;
            }
            // Reset forgets what was fed.
            digest.Update("stale", 5);
            digest.Reset();
            digest.Update(bytes.data(), bytes.size());
            EXPECT_EQ(digest.FinalHex(), file.hex) << m.manifest << ' ' << file.name;
        }
    }
}

TEST_F(WinChecksumTest, CliChecksEveryListedFileAgainstCoreutilsManifests) {
    const std::wstring cli = vellum::WideFromUtf8(VELLUM_CLI);
    wchar_t full[MAX_PATH + 1];
    const DWORD n = GetFullPathNameW(cli.c_str(), MAX_PATH + 1, full, nullptr);
    const std::string program = vellum::Utf8FromWide(std::wstring(full, n));
    for (const auto& m : kManifests) {
        const std::size_t count = ReadManifest(Path(m.manifest)).size();
        const vellum::test::ProcessRun run =
            vellum::test::RunProcess(program, {"--sums", Path(m.manifest), folder_ + "\\data"});
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Checksums (" + std::string(m.manifest) +
                               "): " + std::to_string(count) + " OK\r\n"),
                  std::string::npos)
            << run.out;
    }
    // One digest changed: that file fails, the others are still OK, and the status says so.
    const vellum::test::ProcessRun run =
        vellum::test::RunProcess(program, {"--sums", Path("BAD.sha256"), folder_ + "\\data"});
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_NE(run.out.find(" OK, 1 FAILED"), std::string::npos) << run.out;
}

}  // namespace
