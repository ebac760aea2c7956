#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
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
// The file RemoveOnImmediateExit named; null for none. Each text is allocated once and never
// freed, so the handler may use whichever pointer it loads.
std::atomic<const char*> g_remove_on_exit{nullptr};

const int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
        if (const char* path = g_remove_on_exit.load()) unlink(path);
        _exit(g_exit_status);
    }
    errno = saved_errno;
}

}  // namespace

void OpenStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, since those below it are open.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

std::string PathProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file or folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file or folder";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file or folder";
    return "not a file on storage (a kernel pseudo file system)";
}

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
    return "Ctrl-C, SIGTERM or SIGHUP";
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
    for (const int signal : kInterruptSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : kInterruptSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void RemoveOnImmediateExit(const std::string& path) {
    // Kept for the process's life: the handler may still hold an earlier one.
    static std::deque<std::string> texts;
    if (path.empty()) {
        g_remove_on_exit.store(nullptr);
        return;
    }
    texts.push_back(path);
    g_remove_on_exit.store(texts.back().c_str());
}

void HoldInterrupts(bool hold) {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : kInterruptSignals) sigaddset(&interrupts, signal);
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &interrupts, nullptr);
}

}  // namespace vellum::cli
