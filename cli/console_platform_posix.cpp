#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "console_platform.h"

namespace vellum::cli {

namespace {

std::FILE* StdioOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

void (*g_on_interrupt)() = nullptr;
int g_exit_status = 0;
const char* g_notice = nullptr;  // written at the first interrupt when stderr is a terminal
std::size_t g_notice_size = 0;
// Monotonic milliseconds of the first interrupt; 0 before it. Only the handler touches it, and
// the handler does not nest: both signals are blocked while it runs.
long long g_first_interrupt_ms = 0;

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // async-signal-safe
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + 1;
}

extern "C" void OnInterrupt(int) {
    const int saved_errno = errno;
    const long long now = NowMs();
    if (g_first_interrupt_ms == 0) {
        g_first_interrupt_ms = now;
        if (g_on_interrupt != nullptr) g_on_interrupt();
        if (g_notice_size > 0) (void)!write(STDERR_FILENO, g_notice, g_notice_size);
    } else if (now - g_first_interrupt_ms >= kSecondInterruptDelayMs) {
        const char newline = '\n';
        (void)!write(STDERR_FILENO, &newline, 1);
        _exit(g_exit_status);
    }
    errno = saved_errno;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool IsTerminal(ConsoleStream stream) {
    return isatty(stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::size_t StatusLineWidth() {
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col - 1U;
    return 79;
}

void WriteText(ConsoleStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), StdioOf(stream));
}

void RedrawStatusLine(const std::string& text) {
    const std::string line = "\r" + text + "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

const char* InterruptNames() {
    return "Ctrl-C or SIGTERM";
}

void InstallInterruptHandler(void (*on_interrupt)(), int exit_status, const char* notice) {
    g_on_interrupt = on_interrupt;
    g_exit_status = exit_status;
    if (IsTerminal(ConsoleStream::Err)) {
        static std::string line;
        line = std::string("\r") + notice + "\033[K";
        g_notice = line.c_str();
        g_notice_size = line.size();
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vellum::cli
