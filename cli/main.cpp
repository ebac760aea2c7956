// vellum-cli: reads the given files and folders as one job and prints the report.

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksums/checksum_check.h"
#include "checksums/checksum_manifest.h"
#include "checksums/manifest_sink.h"
#endif
#include "cli_options.h"
#include "console_platform.h"
#include "console_report.h"
#include "console_window_thread.h"
#include "job/job_options.h"
#include "job/job_size_counter.h"
#include "job/reading_thread.h"
#include "job/speed_meter.h"
#include "platform/coarse_clock.h"
#include "rescue/rescue_destination.h"
#include "results/format_thousands.h"
#include "results/result_file.h"
#include "status_line.h"

namespace {

using vellum::TReadingThread;

using vellum::cli::kExitAborted;
using vellum::cli::kExitChecksums;
using vellum::cli::kExitClean;
using vellum::cli::kExitErrors;
using vellum::cli::kExitUsage;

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

// Adds the paths the earlier result at only_failed lists with a problem to args; false (told on
// standard error) when it cannot be read.
bool AddFailedPaths(const std::string& only_failed, std::vector<std::string>& args) {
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
        return false;
    }
    return true;
}

// A file the job reads or writes, and what it is to the job.
struct Named {
    std::string path;
    std::string what;
};

// Whether the job's outputs are none of its inputs and not each other (told on standard error
// when not). except: an output that may be the input of that path (a manifest written over the
// one checked), empty for none.
bool OutputsApart(const std::vector<Named>& inputs, const std::vector<Named>& outputs,
                  const Named& except) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Named& output = outputs[i];
        for (const Named& input : inputs) {
            if (!except.what.empty() && output.what == except.what && input.path == except.path) {
                continue;
            }
            if (!SameFile(output.path, input.path)) continue;
            std::fprintf(stderr, "vellum-cli: %s: \"%s\" is also %s\n", output.what.c_str(),
                         ForStderr(output.path).c_str(), input.what.c_str());
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (!SameFile(output.path, outputs[j].path)) continue;
            std::fprintf(stderr, "vellum-cli: %s: \"%s\" is also the file %s writes\n",
                         output.what.c_str(), ForStderr(output.path).c_str(),
                         outputs[j].what.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a file opened later must never become the report's stdout.
    vellum::cli::OpenStandardStreams();
    std::setlocale(LC_ALL, "");

    vellum::cli::CliOptions cli;
    vellum::cli::CommandLine command_line(cli);
    if (const std::optional<int> exit_code = command_line.Parse(argc, argv)) return *exit_code;
    std::vector<std::string>& args = cli.paths;
    const std::string& only_failed = cli.only_failed;
    std::string& json_path = cli.json_path;
#ifdef VELLUM_HAVE_CHECKSUMS
    std::string& sums_path = cli.sums_path;
    std::string& write_sums_path = cli.write_sums_path;
    std::string& sums_algorithm = cli.sums_algorithm;
#endif

    // From here on an interrupt is a request to stop, also before the job exists: a file the job
    // writes is then never left half made. The report's first line shows that it is in place.
    vellum::cli::InstallInterruptHandler(StopJob, kExitAborted, vellum::cli::kStoppingNotice);

    // The paths given, which are checked, then those --only-failed adds.
    std::vector<std::string> given = args;
    if (!only_failed.empty() && !AddFailedPaths(only_failed, args)) return kExitUsage;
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
        std::fprintf(stderr, "vellum-cli: PATH is required\n%s", command_line.Help().c_str());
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

    vellum::JobOptions& options = cli.job;
    for (const std::string& arg : args) options.paths.push_back(AbsolutePath(arg));

    // The job's outputs must be none of its inputs and not each other; checked before anything
    // is opened for writing.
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
    Named except;  // an output that may be one of the inputs
#ifdef VELLUM_HAVE_CHECKSUMS
    if (rewrites_checked) except = {sums_path, "--write-sums"};
#endif
    if (!OutputsApart(inputs, outputs, except)) return kExitUsage;

    // The destination of a rescue is checked before anything is read or written.
    if (!options.rescue_to.empty()) {
        options.rescue_to = AbsolutePath(options.rescue_to);
        const std::string refusal =
            vellum::rescue::CheckDestination(options.rescue_to, options.paths, files);
        if (!refusal.empty()) {
            std::fprintf(stderr, "vellum-cli: %s\n", ForStderr(refusal).c_str());
            return kExitUsage;
        }
    }

    vellum::cli::StatusLine status;
    vellum::cli::StandardOutput out(status, StopJob);
    vellum::cli::ConsoleReport report(status, out);
    vellum::cli::ConsoleWindowThread window([&out] { out.Flush(); });

#ifdef VELLUM_HAVE_CHECKSUMS
    options.sums = sums;
    std::shared_ptr<vellum::ManifestSink> manifest;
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
            if (cli.sums_algorithm_given && sums_algorithm != name) {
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
            auto writer = std::make_unique<vellum::ManifestWriter>(
                write_sums_path, *vellum::ParseDigestAlgorithm(sums_algorithm), base);
            vellum::cli::RemoveOnImmediateExit(writer->temp_path());
            vellum::cli::HoldInterrupts(false);
            manifest = std::make_shared<vellum::ManifestSink>(std::move(writer),
                                                              rewrites_checked ? sums : nullptr);
        } catch (const std::exception& e) {
            vellum::cli::HoldInterrupts(false);
            std::fprintf(stderr, "vellum-cli: --write-sums: %s\n", ForStderr(e.what()).c_str());
            return kExitUsage;
        }
        options.write_algorithm = sums_algorithm;
        options.skip = {manifest->writer().path(), manifest->writer().temp_path()};
        options.sinks.push_back(manifest);
    }
#endif
    std::shared_ptr<vellum::ResultFile> result;
    if (!json_path.empty()) {
        options.skip.push_back(json_path);
        try {
            result = std::make_shared<vellum::ResultFile>(json_path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vellum-cli: --json: %s\n", ForStderr(e.what()).c_str());
            return kExitUsage;
        }
        options.sinks.push_back(result);
    }
    // Says on standard error, once, that the result file could not be written; the job and the
    // report go on.
    bool result_error_told = false;
    const auto tell_result_error = [&] {
        if (!result || result_error_told) return;
        const std::string error = result->error();
        if (error.empty()) return;
        result_error_told = true;
        status.Clear();
        std::fprintf(stderr, "vellum-cli: the result file: %s\n", error.c_str());
    };
    // On the heap: a job given up in a read that hangs is left to its thread (JobThread::Release).
    std::unique_ptr<TReadingThread> owned_job =
        std::make_unique<TReadingThread>(window, report, options);
    TReadingThread& job = *owned_job;
    struct ReleaseJob {
        std::unique_ptr<TReadingThread>& job;
        ~ReleaseJob() { vellum::JobThread::Release(job); }
    } release_job{owned_job};
    // The job's size, counted ahead while it reads, for the percentage and the time left.
    vellum::JobSizeCounter size(options);
    job.OnTerminate = [&] {
        size.Stop();
        status.Clear();
        tell_result_error();
        job.WriteEnd();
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
        tell_result_error();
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
    bool manifest_failed = false;
    if (manifest) {
        const bool committed = manifest->Finish(job.Terminated(), options.paths);
        manifest_failed = !manifest->error().empty();
        if (manifest_failed) {
            std::fprintf(stderr, "vellum-cli: --write-sums: %s\n",
                         ForStderr(manifest->error()).c_str());
        } else if (committed && manifest->kept() > 0) {
            const std::int64_t kept = manifest->kept();
            std::fprintf(stderr,
                         "vellum-cli: --write-sums: kept the listed digest of %lld "
                         "file%s that failed, could not be read or is missing\n",
                         static_cast<long long>(kept), kept == 1 ? "" : "s");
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
        if (manifest_failed) return kExitErrors;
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
