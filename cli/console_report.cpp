#include "console_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console_platform.h"
#include "job/speed_meter.h"

namespace vellum::cli {

void StandardOutput::Flush() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    if (failed_) return;
    failed_ = true;
    gone_ = error == EPIPE;
    status_.Clear();
    std::fprintf(stderr, "vellum-cli: standard output: %s\n", std::strerror(error));
    if (gone_ && reader_gone_) reader_gone_();
}

ConsoleReport::ConsoleReport(StatusLine& status, StandardOutput& out)
    : status_(status), out_(out), stdout_is_terminal_(IsTerminal(ConsoleStream::Out)) {}

void ConsoleReport::FileFinished(const FileOutcome& outcome) {
    skipped_bytes_ += SkippedBytes(outcome);
}

void ConsoleReport::AppendLine(const std::string& line) {
    if (stdout_is_terminal_) status_.Clear();
    WriteText(ConsoleStream::Out, stdout_is_terminal_ ? ShowControls(line) : line);
    WriteText(ConsoleStream::Out, "\n");
    if (stdout_is_terminal_) out_.Flush();
}

}  // namespace vellum::cli
