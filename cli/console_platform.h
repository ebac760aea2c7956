#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What vellum-cli needs of the OS's console, one implementation per platform
// (console_platform_posix.cpp, console_platform_win32.cpp). Main thread only, except where said.
namespace vellum::cli {

enum class ConsoleStream { Out, Err };

// The program's arguments as UTF-8, the program name first. On Windows they come from the wide
// command line, since argv holds them in the ANSI code page, which cannot spell every name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// True when the stream is an interactive terminal (a console window on Windows).
bool IsTerminal(ConsoleStream stream);

// Columns the status line on standard error may use: one less than the terminal's width, so the
// cursor never wraps, or 79 when the width cannot be told.
std::size_t StatusLineWidth();

// Writes UTF-8 text. A terminal shows it as characters whatever its code page; a file or a pipe
// gets the bytes, through stdio (on Windows in text mode: "\n" becomes "\r\n").
void WriteText(ConsoleStream stream, std::string_view text);

// Overwrites the current line of the terminal on standard error with text and clears the rest of
// that line; an empty text clears the line.
void RedrawStatusLine(const std::string& text);

// Which keys or signals abort the job, for the help text.
const char* InterruptNames();

// Calls on_interrupt at the first interrupt (Ctrl-C, and SIGTERM on POSIX or Ctrl-Break on
// Windows). It is called from a signal handler or a console control thread, so it may do no
// more than an async-signal-safe function may. Where it can do so at once (POSIX), it also shows
// notice on the status line when standard error is a terminal. An interrupt that comes at least
// kSecondInterruptDelay after the first ends the process at once with exit_status, after a newline
// on standard error; earlier ones (a signal delivered twice, to the process and to its group) are
// the same request to stop.
void InstallInterruptHandler(void (*on_interrupt)(), int exit_status, const char* notice);

inline constexpr long kSecondInterruptDelayMs = 1000;

}  // namespace vellum::cli
