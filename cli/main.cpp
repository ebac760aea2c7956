// vellum-cli: reads the given files and folders as one job and prints the report.

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksum_check.h"
#include "checksum_manifest.h"
#include "manifest_writer.h"
#endif
#include "coarse_clock.h"
#include "console_platform.h"
#include "console_window_thread.h"
#include "job_options.h"
#include "job_result.h"
#include "job_size_counter.h"
#include "product.h"
#include "reading_thread.h"
#include "result_file.h"
#include "speed_meter.h"
#include "terminal_status_line.h"

namespace {

using vellum::TReadingThread;

// Exit statuses, documented in --help.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAborted = 130;
constexpr int kExitChecksums = 3;

#ifdef VELLUM_HAVE_CHECKSUMS
// Reads the manifest at path (absolute) into a check for the job; the lines that could not be
// used are told on standard error. Returns null, having said why, when the manifest cannot be
// read or holds no usable line.
std::shared_ptr<vellum::ChecksumCheck> LoadManifest(const std::string& path) {
    vellum::ManifestLoad load = vellum::LoadManifest(path);
    for (const int line : load.bad_lines) {
        std::fprintf(stderr, "vellum-cli: %s: %d: improperly formatted checksum line\n",
                     load.name.c_str(), line);
    }
    if (!load.bad_lines.empty()) {
        std::fprintf(stderr, "vellum-cli: %s: %zu line%s improperly formatted\n", load.name.c_str(),
                     load.bad_lines.size(), load.bad_lines.size() > 1 ? "s are" : " is");
    }
    if (!load.check) std::fprintf(stderr, "vellum-cli: --sums: %s\n", load.error.c_str());
    return load.check;
}
#endif

// The running job, for the interrupt handler. Terminate is a lock-free atomic store, so calling
// it from a signal handler is safe.
std::atomic<TReadingThread*> g_job{nullptr};

void StopJob() {
    if (TReadingThread* job = g_job.load()) job->Terminate();
}

// The report goes to standard output a line at a time; the status line on standard error is
// taken away first so the two never mix on a terminal.
class ConsoleReport final : public vellum::ReportView {
public:
    explicit ConsoleReport(vellum::cli::StatusLine& status)
        : status_(status),
          stdout_is_terminal_(vellum::cli::IsTerminal(vellum::cli::ConsoleStream::Out)) {}

    void ShowStatus(const std::string& text) override { status_text_ = text; }

    void FileFinished(const vellum::FileOutcome& outcome) override {
        skipped_bytes_ += vellum::SkippedBytes(outcome);
        if (result_ != nullptr) result_->WriteFile(outcome);
        ReportResultError();
        if (on_file_) on_file_(outcome);
    }

    // Called with every file's outcome, after the result file's line.
    void SetOnFile(std::function<void(const vellum::FileOutcome&)> on_file) {
        on_file_ = std::move(on_file);
    }

    void FolderFailed(const vellum::FolderOutcome& outcome) override {
        if (result_ != nullptr) result_->WriteFolder(outcome);
        ReportResultError();
    }

    // Where every file's outcome goes as soon as it is known; null for none.
    void SetResultFile(vellum::ResultFile* result) { result_ = result; }

    // Says on standard error, once, that the result file could not be written; the job and the
    // report go on.
    void ReportResultError() {
        if (result_ == nullptr || result_->error().empty() || result_error_told_) return;
        result_error_told_ = true;
        status_.Clear();
        std::fprintf(stderr, "vellum-cli: the result file: %s\n", result_->error().c_str());
    }

    void AppendLine(const std::string& line) override {
        if (stdout_is_terminal_) status_.Clear();
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out, line);
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out, "\n");
        if (stdout_is_terminal_) std::fflush(stdout);
    }

    const std::string& status_text() const { return status_text_; }

    // The bytes of the files finished so far that the job counted without reading them (each
    // failed file reaches FileFinished). Read under the notifications' lock.
    std::int64_t skipped_bytes() const { return skipped_bytes_; }

private:
    std::int64_t skipped_bytes_ = 0;
    vellum::cli::StatusLine& status_;
    bool stdout_is_terminal_;
    std::string status_text_;
    vellum::ResultFile* result_ = nullptr;
    bool result_error_told_ = false;
    std::function<void(const vellum::FileOutcome&)> on_file_;
};

// The window shows full paths; a relative argument is made absolute without resolving links.
// Paths are UTF-8 on every platform, and spelt with the platform's own separator.
std::string AbsolutePath(const std::string& arg) {
    std::filesystem::path path(std::u8string(arg.begin(), arg.end()));
    path.make_preferred();
    std::error_code error;
    if (!path.is_absolute()) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error) return arg;
        path = absolute.lexically_normal();
    }
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    CLI::App app{
        "Reads every byte of every given file and of every file below every given folder, "
        "and reports each file that cannot be opened or whose reading ends early.",
        "vellum-cli"};
    app.footer(
        "Exit status: 0 every file was read to its end, 1 the report has error entries,\n"
        "2 usage error, 3 every file was read but a checksum differs or a listed file is\n"
        "missing, 130 aborted (" +
        std::string(vellum::cli::InterruptNames()) +
        "; a second Ctrl-C a second or more later quits at once).");
    // Options are spelt the same everywhere; on Windows "/data" is then a path, not an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("vellum-cli ") + vellum::product::kVersion);
    bool big_buffer = false;
    std::vector<std::string> args;
    bool cached = false;
    app.add_flag("--big-buffer", big_buffer, "Read in 2 MiB requests instead of 4 KiB");
    app.add_flag("--cached", cached,
                 "Read through the page cache as it stands, for speed when the data is known to "
                 "be on the medium (by default each file's cached pages are dropped first, so "
                 "its bytes come from the medium)");
    bool map = false;
    double map_seconds = 300;
    double slow_seconds = 1.0;
    std::string json_path;
    std::string only_failed;
    app.add_flag("--map", map,
                 "Map the damage: after a failed read, re-read the failed span in small units to "
                 "find every unreadable range, and read on after it");
    app.add_option("--map-time", map_seconds,
                   "Time budget in seconds for mapping one file (default 300); what is not tried "
                   "by then is reported as not tried")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--slow", slow_seconds,
                   "A file is slow when a single read of it took at least this many seconds "
                   "(default 1.0)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--json", json_path,
                   "Write the result as JSON Lines to FILE, a line per file as soon as it is "
                   "done");
    app.add_option("--only-failed", only_failed,
                   "Read again only the files and folders that the earlier result RESULT lists "
                   "with a problem, in its order");
#ifdef VELLUM_HAVE_CHECKSUMS
    std::string sums_path;
    std::string write_sums_path;
    std::string sums_algorithm = "sha256";
    app.add_option("--sums", sums_path,
                   "Check every file against the checksum manifest MANIFEST (md5sum, sha1sum, "
                   "sha256sum, sha512sum or BSD tag lines), from the same single read; PATH "
                   "defaults to the manifest's folder");
    app.add_option("--write-sums", write_sums_path,
                   "Write a manifest of every file read to its end to FILE, in the coreutils "
                   "format, names relative to the one folder given (else absolute); replaced "
                   "only when the job ends without a stop");
    app.add_option("--sums-algorithm", sums_algorithm,
                   "The digest --write-sums writes: md5, sha1, sha256 (default) or sha512")
        ->check(CLI::IsMember({"md5", "sha1", "sha256", "sha512"}));
#endif
    app.add_option("PATH", args, "Files and folders to read, in this order");
    const std::vector<std::string> utf8_args = vellum::cli::Utf8Arguments(argc, argv);
    std::vector<const char*> utf8_argv;
    for (const std::string& arg : utf8_args) utf8_argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vellum-cli: %s\n%s", e.what(), app.help().c_str());
        return kExitUsage;
    }

    if (!only_failed.empty()) {
        try {
            for (const std::string& path : vellum::FailedPaths(only_failed)) args.push_back(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --only-failed: %s\n", e.what());
            return kExitUsage;
        }
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    std::shared_ptr<vellum::ChecksumCheck> sums;
    if (!sums_path.empty()) {
        sums_path = AbsolutePath(sums_path);
        sums = LoadManifest(sums_path);
        if (!sums) return kExitUsage;
        if (args.empty() && only_failed.empty()) {
            const std::filesystem::path file(std::u8string(sums_path.begin(), sums_path.end()));
            const std::u8string folder = file.parent_path().u8string();
            args.emplace_back(folder.begin(), folder.end());
        }
    }
#endif
    if (args.empty()) {
        std::fprintf(stderr, "vellum-cli: PATH is required\n%s", app.help().c_str());
        return kExitUsage;
    }

    vellum::cli::StatusLine status;
    ConsoleReport report(status);
    vellum::cli::ConsoleWindowThread window([] { std::fflush(stdout); });

    vellum::JobOptions options;
    for (const std::string& arg : args) options.paths.push_back(AbsolutePath(arg));
    options.big_buffer = big_buffer;
    options.read_mode = cached ? vellum::ReadMode::Cached : vellum::ReadMode::FromMedium;
    options.map = map;
    options.map_seconds = map_seconds;
    options.slow_seconds = slow_seconds;
    options.every_outcome = !json_path.empty();
#ifdef VELLUM_HAVE_CHECKSUMS
    options.sums = sums;
    std::unique_ptr<vellum::ManifestWriter> writer;
    bool writer_failed = false;
    if (!write_sums_path.empty()) {
        write_sums_path = AbsolutePath(write_sums_path);
        // Names relative to the one folder given; with several paths or a file, absolute names.
        std::string base;
        if (options.paths.size() == 1 &&
            vellum::PlatformFileServices().FolderExists(options.paths[0])) {
            base = options.paths[0];
        }
        try {
            writer = std::make_unique<vellum::ManifestWriter>(
                write_sums_path, *vellum::ParseDigestAlgorithm(sums_algorithm), base);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", e.what());
            return kExitUsage;
        }
        options.write_algorithm = sums_algorithm;
        options.every_outcome = true;
        options.skip = {write_sums_path, writer->temp_path()};
        report.SetOnFile([&](const vellum::FileOutcome& outcome) {
            if (outcome.written_digest.empty() || writer_failed) return;
            try {
                writer->Add(outcome.path, outcome.written_digest);
            } catch (const std::exception& e) {
                writer_failed = true;
                status.Clear();
                std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", e.what());
            }
        });
    }
#endif
    std::unique_ptr<vellum::ResultFile> result;
    if (!json_path.empty()) {
        try {
            result = std::make_unique<vellum::ResultFile>(json_path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --json: %s\n", e.what());
            return kExitUsage;
        }
        report.SetResultFile(result.get());
    }
    const std::time_t started = std::time(nullptr);
    TReadingThread job(window, report, options);
    if (result) {
        result->WriteJob(options, job.BufferSize, started);
        report.ReportResultError();
    }
    // The job's size, counted ahead while it reads, for the percentage and the time left.
    vellum::JobSizeCounter size(options);
    job.OnTerminate = [&] {
        size.Stop();
        status.Clear();
        if (result) {
            for (const std::string& line : vellum::ResultEndLines(job)) result->WriteLine(line);
            report.ReportResultError();
        }
        job.WriteElapsed();
        job.Paths.reset();
        job.WriteDone();
        std::fflush(stdout);
        window.Quit();
    };

    job.WriteHeader();
    std::fflush(stdout);
    g_job.store(&job);
    vellum::cli::InstallInterruptHandler(StopJob, kExitAborted, vellum::cli::kStoppingNotice);
    const auto job_started = std::chrono::steady_clock::now();
    job.Start();
    size.Start();
    vellum::SpeedMeter meter;
    double speed_line_t = 0;
    std::int64_t speed_line_read = 0;
    window.Run(std::chrono::milliseconds(100), [&] {
        const std::int64_t read_started = job.ReadStartedNs.load();
        const std::int64_t position = job.TotalBytes.load();
        const std::int64_t read = position - report.skipped_bytes();
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - job_started).count();
        meter.Add(t, position, read);
        if (result && t - speed_line_t >= 1.0) {
            result->WriteLine(vellum::ResultFile::SpeedLine(
                t, position,
                static_cast<double>(read - speed_line_read) / (t - speed_line_t) / 1e6));
            report.ReportResultError();
            speed_line_t = t;
            speed_line_read = read;
        }
        vellum::cli::Progress progress{
            job.FilePos.load(),
            job.FileSize.load(),
            position,
            job.TotalOverflow.load(),
            report.status_text(),
            job.Terminated(),
            read_started == 0 ? 0.0 : (vellum::CoarseNowNs() - read_started) / 1e9,
            job.ReadPosition.load()};
        const bool counted = size.Done();
        if (counted) progress.job_size = size.Bytes();
        if (meter.Curve().size() >= 5) progress.mb_per_s = meter.MegabytesPerSecond();
        if (counted) {
            if (const auto left = meter.SecondsLeft(progress.job_size))
                progress.seconds_left = *left;
        }
        status.Draw(progress);
    });
    g_job.store(nullptr);

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("vellum-cli: standard output");
        return kExitErrors;
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    if (writer) {
        if (job.Terminated() || writer_failed) {
            writer->Abandon();
        } else {
            try {
                writer->Commit();
            } catch (const std::exception& e) {
                writer_failed = true;
                std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", e.what());
            }
        }
    }
#endif
    if (job.Terminated()) return kExitAborted;
    if (result && !result->error().empty()) return kExitErrors;
    if (job.ErrorCount > 0) return kExitErrors;
#ifdef VELLUM_HAVE_CHECKSUMS
    if (writer_failed) return kExitErrors;
    if (sums) {
        const vellum::ChecksumTally t = sums->Totals(false);
        if (t.failed > 0 || t.missing > 0) return kExitChecksums;
    }
#endif
    return kExitClean;
}
