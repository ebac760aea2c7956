#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What vellum-cli needs of the OS's console, one implementation per platform
// (console_platform_posix.cpp, console_platform_win32.cpp). Main thread only, except where said.
namespace vellum::cli {

enum class ConsoleStream { Out, Err };

// Makes sure the standard streams' descriptors (0, 1, 2) are open, on the null device where one
// was closed, so that no file the program opens later takes the place of one of them. First thing
// in main, before anything is opened.
void OpenStandardStreams();

// The program's arguments as UTF-8, the program name first. On Windows they come from the wide
// command line, since argv holds them in the ANSI code page, which cannot spell every name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// True when the stream is an interactive terminal (a console window on Windows).
bool IsTerminal(ConsoleStream stream);

// Columns the status line on standard error may use: one less than the terminal's width, so the
// cursor never wraps, or 79 when the width cannot be told.
std::size_t StatusLineWidth();

// Why path, which is neither an existing file nor an existing folder, cannot be read, as the OS
// words it ("No such file or directory") or as a kind of file ("a FIFO, not a file or folder").
std::string PathProblem(const std::string& path);

// Writes UTF-8 text. A terminal shows it as characters whatever its code page; a file or a pipe
// gets the bytes, through stdio (on Windows in text mode: "\n" becomes "\r\n").
void WriteText(ConsoleStream stream, std::string_view text);

// Overwrites the current line of the terminal on standard error with text and clears the rest of
// that line; an empty text clears the line.
void RedrawStatusLine(const std::string& text);

// Which keys or signals abort the job, for the help text.
const char* InterruptNames();

// Calls on_interrupt at the first interrupt (Ctrl-C, and SIGTERM or SIGHUP on POSIX or
// Ctrl-Break on Windows). It is called from a signal handler or a console control thread, so it may
// do no more than an async-signal-safe function may. Where it can do so at once (POSIX), it also
// shows notice on the status line when standard error is a terminal. An interrupt that comes at
// least kSecondInterruptDelay after the first ends the process at once with exit_status, after a
// newline on standard error; earlier ones (a signal delivered twice, to the process and to its
// group) are the same request to stop. On POSIX, SIGPIPE is ignored from then on: a write to a pipe
// whose reader is gone fails with EPIPE, which the caller tells from the returned error.
void InstallInterruptHandler(void (*on_interrupt)(), int exit_status, const char* notice);

// A file the program is writing and must not leave behind (a temporary file) when an interrupt
// ends the process at once; empty for none. Its text is copied: the handler may run at any time.
void RemoveOnImmediateExit(const std::string& path);

// Holds interrupts back on the calling thread (hold), or lets them through again, so that a file
// can be made and named to RemoveOnImmediateExit as one step. For the main thread while it is the
// only one; does nothing where interrupts do not arrive as signals (Windows).
void HoldInterrupts(bool hold);

inline constexpr long kSecondInterruptDelayMs = 1000;

}  // namespace vellum::cli
