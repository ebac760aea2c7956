#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console_platform.h"
#include "product.h"

namespace vellum::cli {

namespace {

// A number of seconds: finite and not negative.
std::string CheckSeconds(std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) {
        return "\"" + text + "\" is not a number of seconds (0 or more)";
    }
    return {};
}

std::string CheckFileName(std::string& text) {
    return text.empty() ? "the file name is empty" : std::string();
}

}  // namespace

CommandLine::CommandLine(CliOptions& options)
    : options_(options),
      app_(std::make_unique<CLI::App>(
          "Reads every byte of every given file and of every file below every given folder, "
          "and reports each file that cannot be opened or whose reading ends early.",
          "vellum-cli")) {
    CLI::App& app = *app_;
    JobOptions& job = options.job;
    app.footer(
        "Exit status: 0 every file was read to its end, 1 the report has error entries, a\n"
        "PATH is neither a file nor a folder, standard output failed or its reader went away,\n"
        "2 usage error (also when no PATH could be read), 3 every file was read but a\n"
        "checksum differs or a listed file is missing, 130 aborted (" +
        std::string(InterruptNames()) + "; a second Ctrl-C a second or more later quits at once).");
    // Options are spelt the same everywhere; on Windows "/data" is then a path, not an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("vellum-cli ") + product::kVersion);
    const CLI::Validator seconds(CheckSeconds, "SECONDS");
    const CLI::Validator file_name(CheckFileName, "FILE");
    app.add_flag("--big-buffer", job.big_buffer, "Read in 2 MiB requests instead of 4 KiB");
    app.add_flag_callback(
        "--cached", [&job] { job.read_mode = ReadMode::Cached; },
        "Read through the page cache as it stands, for speed when the data is known to "
        "be on the medium (by default each file's cached pages are dropped first, so "
        "its bytes come from the medium)");
    app.add_flag("--map", job.map,
                 "Map the damage: after a failed read, re-read the failed span in small units to "
                 "find every unreadable range, and read on after it");
    // The help states the engine's defaults (job_options.h).
    app.add_option("--map-time", job.map_seconds,
                   "Time budget in seconds for mapping one file (default 300); what is not tried "
                   "by then is reported as not tried")
        ->check(seconds);
    app.add_option("--slow", job.slow_seconds,
                   "A file is slow when a single read of it took at least this many seconds "
                   "(default 1.0)")
        ->check(seconds);
    app.add_option("--json", options.json_path,
                   "Write the result as JSON Lines to FILE, a line per file as soon as it is "
                   "done")
        ->check(file_name);
    app.add_option("--rescue", job.rescue_to,
                   "Copy every file into the folder DEST as cp -r PATH... DEST places it, from "
                   "the same reads (implies --map): a damaged file keeps what could be read, its "
                   "unreadable ranges as holes, and beside it NAME.vellum-map, a GNU ddrescue "
                   "mapfile; run again into the same DEST, it reads only what the copies lack")
        ->type_name("DEST")
        ->check(file_name);
    app.add_option("--only-failed", options.only_failed,
                   "Read again only the files and folders that the earlier result RESULT lists "
                   "with a problem, in its order")
        ->check(file_name);
#ifdef VELLUM_HAVE_CHECKSUMS
    app.add_option("--sums", options.sums_path,
                   "Check every file against the checksum manifest MANIFEST (md5sum, sha1sum, "
                   "sha256sum, sha512sum or BSD tag lines), from the same single read; PATH "
                   "defaults to the manifest's folder")
        ->check(file_name);
    app.add_option("--write-sums", options.write_sums_path,
                   "Write a manifest of every file read to its end to FILE, in the coreutils "
                   "format, names relative to the one folder given (else absolute); replaced "
                   "only when the job ends without a stop, and only a regular file (a symbolic "
                   "link's target); when FILE is the manifest --sums checks, the listed digest "
                   "of each file that fails, cannot be read or is missing is kept")
        ->check(file_name);
    app.add_option("--sums-algorithm", options.sums_algorithm,
                   "The digest --write-sums writes: md5, sha1, sha256 (default) or sha512")
        ->check(CLI::IsMember({"md5", "sha1", "sha256", "sha512"}));
#endif
    app.add_option("PATH", options.paths, "Files and folders to read, in this order");
}

CommandLine::~CommandLine() = default;

std::optional<int> CommandLine::Parse(int argc, char** argv) {
    const std::vector<std::string> utf8_args = Utf8Arguments(argc, argv);
    std::vector<const char*> utf8_argv;
    for (const std::string& arg : utf8_args) utf8_argv.push_back(arg.c_str());
    try {
        app_->parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app_->exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app_->exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vellum-cli: %s\n%s", e.what(), app_->help().c_str());
        return kExitUsage;
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    options_.sums_algorithm_given = app_->get_option("--sums-algorithm")->count() > 0;
#endif
    return std::nullopt;
}

std::string CommandLine::Help() const {
    return app_->help();
}

}  // namespace vellum::cli
