// vellum-cli: reads the given files and folders as one job and prints the report.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksums/checksum_check.h"
#include "checksums/checksum_manifest.h"
#include "checksums/manifest_writer.h"
#endif
#include "console_platform.h"
#include "console_window_thread.h"
#include "job/job_options.h"
#include "job/job_size_counter.h"
#include "job/reading_thread.h"
#include "job/speed_meter.h"
#include "platform/coarse_clock.h"
#include "product.h"
#include "rescue/rescue_destination.h"
#include "results/format_thousands.h"
#include "results/job_result.h"
#include "results/result_file.h"
#include "status_line.h"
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
// Reads the manifest at path (absolute) for the job; the lines that could not be used are told
// on standard error, the first few by number and then how many there were, as md5sum -c gives
// one warning. Returns what LoadManifest gave; without a check it has said why.
vellum::ManifestLoad LoadManifest(const std::string& path) {
    vellum::ManifestLoad load = vellum::LoadManifest(path);
    for (const std::int64_t line : load.bad_lines) {
        std::fprintf(stderr, "vellum-cli: %s: %lld: improperly formatted checksum line\n",
                     load.name.c_str(), static_cast<long long>(line));
    }
    if (load.bad_line_count > 0) {
        std::fprintf(stderr, "vellum-cli: %s: %s line%s improperly formatted\n", load.name.c_str(),
                     vellum::FormatThousands(load.bad_line_count).c_str(),
                     load.bad_line_count > 1 ? "s are" : " is");
    }
    if (!load.check) std::fprintf(stderr, "vellum-cli: --sums: %s\n", load.error.c_str());
    return load;
}
#endif

// The running job, for the interrupt handler, and whether a stop was asked for: an interrupt
// that comes before the job exists is kept, and the job stops as soon as it starts. Both are
// lock-free atomics and Terminate an atomic store, so the handler may call StopJob.
std::atomic<TReadingThread*> g_job{nullptr};
std::atomic<bool> g_stop_asked{false};

void StopJob() {
    g_stop_asked.store(true);
    if (TReadingThread* job = g_job.load()) job->Terminate();
}

// text as standard error is to show it: control characters escaped on a terminal.
std::string ForStderr(const std::string& text) {
    return vellum::cli::IsTerminal(vellum::cli::ConsoleStream::Err)
               ? vellum::cli::ShowControls(text)
               : text;
}

// Standard output, where the report goes. Its first failure is told once on standard error and
// the job goes on, writing its files; a reader that has gone away (a pipe into "head") is a
// request to stop. Used by one thread at a time: the main thread before and after the job, the
// job thread inside its notifications.
class StandardOutput {
public:
    explicit StandardOutput(vellum::cli::StatusLine& status) : status_(status) {}

    void Flush() {
        errno = 0;
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
        const int error = errno != 0 ? errno : EIO;
        std::clearerr(stdout);
        if (failed_) return;
        failed_ = true;
        gone_ = error == EPIPE;
        status_.Clear();
        std::fprintf(stderr, "vellum-cli: standard output: %s\n", std::strerror(error));
        if (gone_) StopJob();
    }

    // Whether a write failed; whether that was because its reader went away.
    bool failed() const { return failed_; }
    bool gone() const { return gone_; }

private:
    vellum::cli::StatusLine& status_;
    bool failed_ = false;
    bool gone_ = false;
};

// The report goes to standard output a line at a time; the status line on standard error is
// taken away first so the two never mix on a terminal.
class ConsoleReport final : public vellum::ReportView {
public:
    ConsoleReport(vellum::cli::StatusLine& status, StandardOutput& out)
        : status_(status),
          out_(out),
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

    // On a terminal, control characters in names are shown escaped; a file or a pipe gets the
    // names' exact bytes.
    void AppendLine(const std::string& line) override {
        if (stdout_is_terminal_) status_.Clear();
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out,
                               stdout_is_terminal_ ? vellum::cli::ShowControls(line) : line);
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out, "\n");
        if (stdout_is_terminal_) out_.Flush();
    }

    const std::string& status_text() const { return status_text_; }

    // The bytes of the files finished so far that the job counted without reading them (each
    // failed file reaches FileFinished). Read under the notifications' lock.
    std::int64_t skipped_bytes() const { return skipped_bytes_; }

private:
    std::int64_t skipped_bytes_ = 0;
    vellum::cli::StatusLine& status_;
    StandardOutput& out_;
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

std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Whether the two paths name one file: the same file where both exist, else the same path once
// links and "." and ".." are resolved.
bool SameFile(const std::string& a, const std::string& b) {
    const std::filesystem::path pa = FsPath(a);
    const std::filesystem::path pb = FsPath(b);
    std::error_code error;
    if (std::filesystem::equivalent(pa, pb, error)) return true;
    const auto resolved = [](const std::filesystem::path& p) {
        std::error_code e;
        std::filesystem::path r = std::filesystem::weakly_canonical(p, e);
        return e ? p.lexically_normal() : r;
    };
    return resolved(pa) == resolved(pb);
}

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

int main(int argc, char** argv) {
    // Before anything is opened: a file opened later must never become the report's stdout.
    vellum::cli::OpenStandardStreams();
    std::setlocale(LC_ALL, "");

    CLI::App app{
        "Reads every byte of every given file and of every file below every given folder, "
        "and reports each file that cannot be opened or whose reading ends early.",
        "vellum-cli"};
    app.footer(
        "Exit status: 0 every file was read to its end, 1 the report has error entries, a\n"
        "PATH is neither a file nor a folder, standard output failed or its reader went away,\n"
        "2 usage error (also when no PATH could be read), 3 every file was read but a\n"
        "checksum differs or a listed file is missing, 130 aborted (" +
        std::string(vellum::cli::InterruptNames()) +
        "; a second Ctrl-C a second or more later quits at once).");
    // Options are spelt the same everywhere; on Windows "/data" is then a path, not an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("vellum-cli ") + vellum::product::kVersion);
    const CLI::Validator seconds(CheckSeconds, "SECONDS");
    const CLI::Validator file_name(CheckFileName, "FILE");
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
        ->check(seconds);
    app.add_option("--slow", slow_seconds,
                   "A file is slow when a single read of it took at least this many seconds "
                   "(default 1.0)")
        ->check(seconds);
    app.add_option("--json", json_path,
                   "Write the result as JSON Lines to FILE, a line per file as soon as it is "
                   "done")
        ->check(file_name);
    std::string rescue_to;
    app.add_option("--rescue", rescue_to,
                   "Copy every file into the folder DEST as cp -r PATH... DEST places it, from "
                   "the same reads (implies --map): a damaged file keeps what could be read, its "
                   "unreadable ranges as holes, and beside it NAME.vellum-map, a GNU ddrescue "
                   "mapfile; run again into the same DEST, it reads only what the copies lack")
        ->type_name("DEST")
        ->check(file_name);
    app.add_option("--only-failed", only_failed,
                   "Read again only the files and folders that the earlier result RESULT lists "
                   "with a problem, in its order")
        ->check(file_name);
#ifdef VELLUM_HAVE_CHECKSUMS
    std::string sums_path;
    std::string write_sums_path;
    std::string sums_algorithm = "sha256";
    app.add_option("--sums", sums_path,
                   "Check every file against the checksum manifest MANIFEST (md5sum, sha1sum, "
                   "sha256sum, sha512sum or BSD tag lines), from the same single read; PATH "
                   "defaults to the manifest's folder")
        ->check(file_name);
    app.add_option("--write-sums", write_sums_path,
                   "Write a manifest of every file read to its end to FILE, in the coreutils "
                   "format, names relative to the one folder given (else absolute); replaced "
                   "only when the job ends without a stop, and only a regular file (a symbolic "
                   "link's target); when FILE is the manifest --sums checks, the listed digest "
                   "of each file that fails, cannot be read or is missing is kept")
        ->check(file_name);
    CLI::Option* algorithm_option =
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

    // From here on an interrupt is a request to stop, also before the job exists: a file the job
    // writes is then never left half made. The report's first line shows that it is in place.
    vellum::cli::InstallInterruptHandler(StopJob, kExitAborted, vellum::cli::kStoppingNotice);

    // The paths given, which are checked, then those --only-failed adds.
    std::vector<std::string> given = args;
    if (!only_failed.empty()) {
        try {
            vellum::FailedPathList failed = vellum::FailedPaths(only_failed);
            if (failed.last_line_cut) {
                std::fprintf(stderr,
                             "vellum-cli: --only-failed: the last line of \"%s\" is incomplete "
                             "(the run that wrote it was cut short); the lines before it are "
                             "used\n",
                             only_failed.c_str());
            }
            if (failed.paths.empty()) {
                std::fprintf(stderr,
                             "vellum-cli: --only-failed: \"%s\" lists no file or folder with a "
                             "problem: nothing to read again\n",
                             only_failed.c_str());
            }
            for (std::string& path : failed.paths) args.push_back(std::move(path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --only-failed: %s\n", e.what());
            return kExitUsage;
        }
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    std::shared_ptr<vellum::ChecksumCheck> sums;
    if (!sums_path.empty()) {
        sums_path = AbsolutePath(sums_path);
        vellum::ManifestLoad load = LoadManifest(sums_path);
        if (!load.check) return kExitUsage;
        sums = load.check;
        if (args.empty() && only_failed.empty()) {
            args.push_back(load.folder);
            given = args;
        }
    }
#endif
    // A result with nothing to read again gives an empty job, which succeeds.
    if (args.empty() && only_failed.empty()) {
        std::fprintf(stderr, "vellum-cli: PATH is required\n%s", app.help().c_str());
        return kExitUsage;
    }

    // A path given that is neither a file nor a folder would be skipped without a word: each is
    // named, with the reason, and the job reads the others.
    vellum::FileServices& files = vellum::PlatformFileServices();
    std::size_t unusable = 0;
    for (const std::string& arg : given) {
        const std::string path = AbsolutePath(arg);
        if (files.FileExists(path) || files.FolderExists(path)) continue;
        ++unusable;
        std::fprintf(stderr, "vellum-cli: %s: %s\n", arg.empty() ? "\"\"" : ForStderr(arg).c_str(),
                     vellum::cli::PathProblem(arg.empty() ? arg : path).c_str());
    }
    if (unusable > 0 && unusable == args.size()) return kExitUsage;

    vellum::JobOptions options;
    for (const std::string& arg : args) options.paths.push_back(AbsolutePath(arg));

    // The job's outputs must be none of its inputs and not each other; checked before anything
    // is opened for writing.
    struct Named {
        std::string path;
        std::string what;
    };
    std::vector<Named> inputs;
    for (const std::string& path : options.paths) inputs.push_back({path, "a path to read"});
    if (!only_failed.empty()) {
        inputs.push_back({AbsolutePath(only_failed), "the result --only-failed reads"});
    }
    std::vector<Named> outputs;
    if (!json_path.empty()) {
        json_path = AbsolutePath(json_path);
        outputs.push_back({json_path, "--json"});
    }
#ifdef VELLUM_HAVE_CHECKSUMS
    bool rewrites_checked = false;  // --write-sums writes the manifest --sums checks
    if (!write_sums_path.empty()) {
        write_sums_path = AbsolutePath(write_sums_path);
        outputs.push_back({write_sums_path, "--write-sums"});
        rewrites_checked = sums && SameFile(write_sums_path, sums_path);
    }
    if (sums) {
        inputs.push_back({sums_path, "the manifest --sums checks"});
    }
#endif
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Named& output = outputs[i];
        for (const Named& input : inputs) {
#ifdef VELLUM_HAVE_CHECKSUMS
            if (rewrites_checked && output.what == "--write-sums" && input.path == sums_path) {
                continue;
            }
#endif
            if (!SameFile(output.path, input.path)) continue;
            std::fprintf(stderr, "vellum-cli: %s: \"%s\" is also %s\n", output.what.c_str(),
                         ForStderr(output.path).c_str(), input.what.c_str());
            return kExitUsage;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (!SameFile(output.path, outputs[j].path)) continue;
            std::fprintf(stderr, "vellum-cli: %s: \"%s\" is also the file %s writes\n",
                         output.what.c_str(), ForStderr(output.path).c_str(),
                         outputs[j].what.c_str());
            return kExitUsage;
        }
    }

    // The destination of a rescue is checked before anything is read or written.
    if (!rescue_to.empty()) {
        rescue_to = AbsolutePath(rescue_to);
        const std::string refusal =
            vellum::rescue::CheckDestination(rescue_to, options.paths, files);
        if (!refusal.empty()) {
            std::fprintf(stderr, "vellum-cli: %s\n", ForStderr(refusal).c_str());
            return kExitUsage;
        }
        options.rescue_to = rescue_to;
        options.map = true;
    }

    vellum::cli::StatusLine status;
    StandardOutput out(status);
    ConsoleReport report(status, out);
    vellum::cli::ConsoleWindowThread window([&out] { out.Flush(); });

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
    std::int64_t kept = 0;  // listed digests kept for files that did not match
    if (!write_sums_path.empty()) {
        if (rewrites_checked) {
            // The digests kept are the manifest's own, so it is written in its algorithm.
            std::vector<vellum::DigestAlgorithm> listed;
            for (const auto& listing : sums->index().listings()) {
                if (std::find(listed.begin(), listed.end(), listing.entry.algorithm) ==
                    listed.end()) {
                    listed.push_back(listing.entry.algorithm);
                }
            }
            if (listed.size() > 1) {
                std::fprintf(stderr,
                             "vellum-cli: --write-sums: the manifest --sums checks mixes digest "
                             "algorithms; written over itself, its digests could not all be "
                             "kept\n");
                return kExitUsage;
            }
            const std::string name = vellum::DigestName(listed.front());
            if (algorithm_option->count() > 0 && sums_algorithm != name) {
                std::fprintf(stderr,
                             "vellum-cli: --write-sums: the manifest --sums checks lists %s "
                             "digests; written over itself it keeps them (--sums-algorithm %s)\n",
                             name.c_str(), name.c_str());
                return kExitUsage;
            }
            sums_algorithm = name;
        }
        // Names relative to the one folder given; with several paths or a file, absolute names.
        std::string base;
        if (options.paths.size() == 1 && files.FolderExists(options.paths[0])) {
            base = options.paths[0];
        }
        try {
            // Made and named to the interrupt handler as one step, so that no interrupt can
            // end the process between the two.
            vellum::cli::HoldInterrupts(true);
            writer = std::make_unique<vellum::ManifestWriter>(
                write_sums_path, *vellum::ParseDigestAlgorithm(sums_algorithm), base);
            vellum::cli::RemoveOnImmediateExit(writer->temp_path());
            vellum::cli::HoldInterrupts(false);
        } catch (const std::exception& e) {
            vellum::cli::HoldInterrupts(false);
            std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", ForStderr(e.what()).c_str());
            return kExitUsage;
        }
        options.write_algorithm = sums_algorithm;
        options.every_outcome = true;
        options.skip = {writer->path(), writer->temp_path()};
        const auto add = [&](const std::string& path, const std::string& hex) {
            if (writer_failed) return;
            try {
                writer->Add(path, hex);
            } catch (const std::exception& e) {
                writer_failed = true;
                status.Clear();
                std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", ForStderr(e.what()).c_str());
            }
        };
        report.SetOnFile([&, add](const vellum::FileOutcome& outcome) {
            if (rewrites_checked) {
                // A file that does not match keeps the digest it should have: the manifest
                // must not come to vouch for damaged content.
                const auto found = sums->index().Find(outcome.path);
                const auto* listed = found.empty() ? nullptr : found.front();
                if (listed != nullptr &&
                    (outcome.written_digest.empty() ||
                     outcome.checksum.status == vellum::ChecksumStatus::Failed ||
                     outcome.checksum.status == vellum::ChecksumStatus::Unreadable)) {
                    add(outcome.path, listed->entry.hex);
                    ++kept;
                    return;
                }
            }
            if (!outcome.written_digest.empty()) add(outcome.path, outcome.written_digest);
        });
    }
#endif
    std::unique_ptr<vellum::ResultFile> result;
    if (!json_path.empty()) {
        options.skip.push_back(json_path);
        try {
            result = std::make_unique<vellum::ResultFile>(json_path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --json: %s\n", ForStderr(e.what()).c_str());
            return kExitUsage;
        }
        report.SetResultFile(result.get());
    }
    const std::time_t started = std::time(nullptr);
    // On the heap: a job given up in a read that hangs is left to its thread (JobThread::Release).
    std::unique_ptr<TReadingThread> owned_job =
        std::make_unique<TReadingThread>(window, report, options);
    TReadingThread& job = *owned_job;
    struct ReleaseJob {
        std::unique_ptr<TReadingThread>& job;
        ~ReleaseJob() { vellum::JobThread::Release(job); }
    } release_job{owned_job};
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
        out.Flush();
        window.Quit();
    };

    job.WriteHeader();
    out.Flush();
    g_job.store(&job);
    if (g_stop_asked.load()) job.Terminate();
    const auto job_started = std::chrono::steady_clock::now();
    job.Start();
    size.Start();
    vellum::SpeedMeter meter;
    double speed_line_t = 0;
    std::int64_t speed_line_read = 0;
    window.Run(std::chrono::milliseconds(100), [&] {
        size.JoinIfDone();
        // After a stop, a read that hangs is not waited for: the job then ends here.
        if (job.GiveUpStuckRequest(vellum::CoarseNowNs())) return;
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
    out.Flush();

#ifdef VELLUM_HAVE_CHECKSUMS
    if (writer) {
        if (job.Terminated() || writer_failed) {
            writer->Abandon();
        } else {
            try {
                if (rewrites_checked) {
                    // Listed files not found keep their lines too.
                    for (const auto& problem : sums->Totals(false, options.paths).problems) {
                        if (problem.status != vellum::ChecksumStatus::Missing) continue;
                        const auto found = sums->index().Find(problem.path);
                        if (found.empty()) continue;
                        const auto* listed = found.front();
                        writer->Add(problem.path, listed->entry.hex);
                        ++kept;
                    }
                }
                writer->Commit();
                if (kept > 0) {
                    std::fprintf(stderr,
                                 "vellum-cli: --write-sums: kept the listed digest of %lld "
                                 "file%s that failed, could not be read or is missing\n",
                                 static_cast<long long>(kept), kept == 1 ? "" : "s");
                }
            } catch (const std::exception& e) {
                writer_failed = true;
                writer->Abandon();
                std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", ForStderr(e.what()).c_str());
            }
        }
        vellum::cli::RemoveOnImmediateExit({});
    }
#endif
    const auto exit_status = [&] {
        // Standard output gone is a stop the program itself asked for, not the user's.
        if (out.gone()) return kExitErrors;
        if (job.Terminated()) return kExitAborted;
        if (result && !result->error().empty()) return kExitErrors;
        if (job.ErrorCount > 0 || out.failed() || unusable > 0) return kExitErrors;
#ifdef VELLUM_HAVE_CHECKSUMS
        if (writer_failed) return kExitErrors;
        if (sums) {
            const vellum::ChecksumTally t = sums->Totals(false, options.paths);
            if (t.failed > 0 || t.missing > 0) return kExitChecksums;
        }
#endif
        return kExitClean;
    };
    const int exit_code = exit_status();
    if (job.Abandoned()) {
        // A thread is still blocked in the read given up on: the process ends without the
        // destructors and exit-time checks that would wait for that thread or free what it uses.
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    return exit_code;
}
