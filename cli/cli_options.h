#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/job_options.h"

namespace CLI {
class App;
}

namespace vellum::cli {

// Exit statuses, documented in --help.
inline constexpr int kExitClean = 0;
inline constexpr int kExitErrors = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitAborted = 130;
inline constexpr int kExitChecksums = 3;

// What vellum-cli was asked to do. The job's own options are bound straight to their members of
// job, so their defaults are the engine's; the rest is what only the console program does with
// them. job.paths stays empty: the paths to read are made from paths and --only-failed later.
struct CliOptions {
    JobOptions job;
    std::vector<std::string> paths;  // PATH arguments, as given
    std::string json_path;           // --json
    std::string only_failed;         // --only-failed
    // Checksums (where the engine has them).
    std::string sums_path;                  // --sums
    std::string write_sums_path;            // --write-sums
    std::string sums_algorithm = "sha256";  // --sums-algorithm
    bool sums_algorithm_given = false;
};

// vellum-cli's command line, each option bound to its member of options, which must outlive it.
class CommandLine {
public:
    explicit CommandLine(CliOptions& options);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Parses the arguments (UTF-8 on every platform). Returns the exit status when the program
    // ends here: --help or --version shown, or a usage error told on standard error with the
    // help.
    std::optional<int> Parse(int argc, char** argv);

    // The --help text.
    std::string Help() const;

private:
    CliOptions& options_;
    std::unique_ptr<CLI::App> app_;
};

}  // namespace vellum::cli
