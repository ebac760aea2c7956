#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "console_platform.h"

namespace vellum::cli {

namespace {

std::FILE* StdioOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

void (*g_on_interrupt)() = nullptr;
int g_exit_status = 0;
volatile std::sig_atomic_t g_interrupts = 0;

extern "C" void OnInterrupt(int) {
    g_interrupts = g_interrupts + 1;
    if (g_interrupts > 1) {
        const char newline = '\n';
        (void)!write(STDERR_FILENO, &newline, 1);
        _exit(g_exit_status);
    }
    if (g_on_interrupt != nullptr) g_on_interrupt();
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

void InstallInterruptHandler(void (*on_interrupt)(), int exit_status) {
    g_on_interrupt = on_interrupt;
    g_exit_status = exit_status;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vellum::cli
