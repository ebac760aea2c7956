#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

#include "console_platform.h"
#include "file_services.h"
#include "win32_file_services.h"

namespace vellum::cli {

namespace {

HANDLE HandleOf(ConsoleStream stream) {
    return GetStdHandle(stream == ConsoleStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::FILE* StdioOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

void WriteConsoleText(HANDLE console, const std::wstring& text) {
    const wchar_t* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
        if (!WriteConsoleW(console, p, chunk, &written, nullptr) || written == 0) return;
        p += written;
        left -= written;
    }
}

void (*g_on_interrupt)() = nullptr;
int g_exit_status = 0;
std::atomic<ULONGLONG> g_first_interrupt_ms{0};  // 0 before the first interrupt
// The file RemoveOnImmediateExit named; null for none. Each text is kept for the process's life,
// so the control thread may use whichever pointer it loads.
std::atomic<const wchar_t*> g_remove_on_exit{nullptr};

// Runs on a thread the system starts for each console control event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    const ULONGLONG now = GetTickCount64() + 1;
    ULONGLONG first = 0;
    if (!g_first_interrupt_ms.compare_exchange_strong(first, now)) {
        // The same request to stop, delivered again at once.
        if (now - first < static_cast<ULONGLONG>(kSecondInterruptDelayMs)) return TRUE;
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
        if (const wchar_t* path = g_remove_on_exit.load()) DeleteFileW(path);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_exit_status));
    }
    if (g_on_interrupt != nullptr) g_on_interrupt();
    return TRUE;
}

}  // namespace

void OpenStandardStreams() {
    // A Windows process started without a standard handle has none to be reused: the C run-time
    // library's writes to it fail, which the program reports.
}

std::string PathProblem(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string message = text != nullptr ? Utf8FromWide(text) : std::string();
        if (text != nullptr) LocalFree(text);
        message = TrimMessage(message);
        return message.empty() ? "error " + std::to_string(error) : message;
    }
    return "a device, not a file or folder";
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

bool IsTerminal(ConsoleStream stream) {
    // Only a console has a console mode; _isatty would also say yes to NUL and a serial port.
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

std::size_t StatusLineWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(HandleOf(ConsoleStream::Err), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 1) return static_cast<std::size_t>(columns - 1);
    }
    return 79;
}

void WriteText(ConsoleStream stream, std::string_view text) {
    if (IsTerminal(stream)) {
        std::fflush(StdioOf(stream));
        WriteConsoleText(HandleOf(stream), WideFromUtf8(text));
        return;
    }
    std::fwrite(text.data(), 1, text.size(), StdioOf(stream));
}

void RedrawStatusLine(const std::string& text) {
    const HANDLE console = HandleOf(ConsoleStream::Err);
    std::fflush(stderr);
    WriteConsoleText(console, L"\r" + WideFromUtf8(text));
    // The console's own "clear to the end of the line", which needs no escape sequences.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return;
    const SHORT rest = static_cast<SHORT>(info.dwSize.X - info.dwCursorPosition.X);
    if (rest <= 0) return;
    DWORD written = 0;
    FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(rest), info.dwCursorPosition,
                                &written);
}

const char* InterruptNames() {
    return "Ctrl-C or Ctrl-Break";
}

void InstallInterruptHandler(void (*on_interrupt)(), int exit_status, const char*) {
    // The status line shows that the job is stopping at its next redraw.
    g_on_interrupt = on_interrupt;
    g_exit_status = exit_status;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveOnImmediateExit(const std::string& path) {
    static std::deque<std::wstring> texts;
    if (path.empty()) {
        g_remove_on_exit.store(nullptr);
        return;
    }
    texts.push_back(WideFromUtf8(path));
    g_remove_on_exit.store(texts.back().c_str());
}

void HoldInterrupts(bool) {}

}  // namespace vellum::cli
