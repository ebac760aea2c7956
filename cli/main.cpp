// vellum-cli: reads the given files and folders as one job and prints the report.

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "console_platform.h"
#include "console_window_thread.h"
#include "job_options.h"
#include "product.h"
#include "reading_thread.h"
#include "terminal_status_line.h"

namespace {

using vellum::TReadingThread;

// Exit statuses, documented in --help.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAborted = 130;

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

    void AppendLine(const std::string& line) override {
        if (stdout_is_terminal_) status_.Clear();
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out, line);
        vellum::cli::WriteText(vellum::cli::ConsoleStream::Out, "\n");
        if (stdout_is_terminal_) std::fflush(stdout);
    }

    const std::string& status_text() const { return status_text_; }

private:
    vellum::cli::StatusLine& status_;
    bool stdout_is_terminal_;
    std::string status_text_;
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
        "2 usage error, 130 aborted (" +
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
    app.add_option("PATH", args, "Files and folders to read, in this order")->required();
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

    vellum::cli::StatusLine status;
    ConsoleReport report(status);
    vellum::cli::ConsoleWindowThread window([] { std::fflush(stdout); });

    vellum::JobOptions options;
    for (const std::string& arg : args) options.paths.push_back(AbsolutePath(arg));
    options.big_buffer = big_buffer;
    options.read_mode = cached ? vellum::ReadMode::Cached : vellum::ReadMode::FromMedium;
    TReadingThread job(window, report, options);
    job.OnTerminate = [&] {
        status.Clear();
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
    job.Start();
    window.Run(std::chrono::milliseconds(100), [&] {
        status.Draw({job.FilePos.load(), job.FileSize.load(), job.TotalBytes.load(),
                     job.TotalOverflow.load(), report.status_text(), job.Terminated()});
    });
    g_job.store(nullptr);

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("vellum-cli: standard output");
        return kExitErrors;
    }
    if (job.Terminated()) return kExitAborted;
    return job.ErrorCount > 0 ? kExitErrors : kExitClean;
}
