// A rescue checked against a checksum manifest: each complete copy whose file matched is marked
// verified in the result, also on a later pass that reads the copies instead of the medium.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_run.h"
#include "test_tree.h"
#include "tool_run.h"

namespace {

nlohmann::json RescueOf(const std::string& result, const std::string& path) {
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j["type"] == "file" && j["path"] == path) return j["rescue"];
    }
    ADD_FAILURE() << "no line for " << path;
    return {};
}

TEST(CliRescueSums, MarksTheCopiesOfMatchingFilesVerified) {
    vellum::test::TempTree tree;
    tree.File("disc/good.bin", 100000);
    tree.File("disc/sub/changed.bin", 5000);
    const vellum::test::ToolRun sums = vellum::test::RunTool(
        {"sh", "-c", "sha256sum disc/good.bin disc/sub/changed.bin > SHA256SUMS"}, tree.root());
    ASSERT_EQ(sums.status, 0) << sums.output;
    // The file changes after its digest was listed: its copy is complete but not good.
    tree.File("disc/sub/changed.bin", std::string(5000, 'x'));
    const std::string dest = tree.Path("safe");
    for (int pass = 1; pass <= 2; ++pass) {
        const std::string result = tree.Path("pass" + std::to_string(pass) + ".jsonl");
        const vellum::test::CliRun run =
            vellum::test::RunCli({"--rescue", dest, "--sums", tree.Path("SHA256SUMS"), "--json",
                                  result, tree.Path("disc")});
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_EQ(RescueOf(result, tree.Path("disc/good.bin")),
                  (nlohmann::json{{"copy", dest + "/disc/good.bin"},
                                  {"complete", true},
                                  {"mapfile", nullptr},
                                  {"verified", true}}))
            << "pass " << pass;
        EXPECT_EQ(RescueOf(result, tree.Path("disc/sub/changed.bin"))["verified"], false);
        EXPECT_NE(run.out.find("Checksums (SHA256SUMS): 1 OK, 1 FAILED"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Rescued to " + dest + ": 2 files complete"), std::string::npos)
            << run.out;
    }
}

}  // namespace
