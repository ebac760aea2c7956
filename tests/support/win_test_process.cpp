/*
 * Runs child processes for tests on Windows. RunProcess starts a program with standard input from
 * NUL and output and error sent to temporary files, then reads and deletes those files.
 * FileHeldByAnotherProcess starts this test program again with kHoldOpenOption. That child runs
 * HoldOpenForWriting, which opens the file, writes "ready" on one pipe and holds the file until
 * the other pipe closes. Quoted and CommandLine build command lines that split back into the same
 * arguments.
 */
#include "win_test_process.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32_file_services.h"

namespace vellum::test {

namespace {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring Quoted(const std::wstring& arg) {
    // An argument without blank, tab or quote goes unquoted. The empty argument is quoted so that
    // it still counts as one.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes only matter before a quote. Example: two backslashes then a quote become
        // five backslashes and the quote, while backslashes before any other character are copied
        // as they are.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled because the closing quote follows them.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line = Quoted(WideFromUtf8(program));
    for (const std::string& arg : args) line += L" " + Quoted(WideFromUtf8(arg));
    return line;
}

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    // bInheritHandle TRUE lets these handles pass to the child through STARTUPINFO. The share
    // flags let ReadWholeFile open the files while another handle to them is still open.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, disposition, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string ReadWholeFile(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string text;
    if (h == INVALID_HANDLE_VALUE) return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(h);
    return text;
}

std::wstring TempFileName(const wchar_t* prefix) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    // With a unique value of 0, GetTempFileNameW creates the empty file, which reserves the name
    // until DeleteFileW.
    if (!GetTempFileNameW(folder, prefix, 0, name)) throw std::runtime_error("GetTempFileNameW");
    return name;
}

}  // namespace

ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
    const std::wstring out_path = TempFileName(L"vo");
    const std::wstring err_path = TempFileName(L"ve");
    const HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = InheritableFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = InheritableFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring line = CommandLine(program, args);
    const std::wstring folder = WideFromUtf8(cwd);
    const BOOL started = CreateProcessW(WideFromUtf8(program).c_str(), line.data(), nullptr,
                                        nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        cwd.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Closing the parent's copies right after the start leaves the child holding the only handles
    // it was given.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    ProcessRun run;
    if (started) {
        // The wait is bounded at 60 seconds. A child still running by then reports STILL_ACTIVE as
        // exit_code.
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.exit_code = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The output files are read and deleted before the start failure is thrown, so no temporary
    // file is left behind.
    run.out = ReadWholeFile(out_path);
    run.err = ReadWholeFile(err_path);
    DeleteFileW(out_path.c_str());
    DeleteFileW(err_path.c_str());
    if (!started) throw std::runtime_error("cannot start " + program);
    return run;
}

FileHeldByAnotherProcess::FileHeldByAnotherProcess(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE to_child = nullptr;
    HANDLE from_child = nullptr;
    HANDLE child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0) ||
        !CreatePipe(&from_child, &child_out, &inherit, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    // The parent's ends must not be inherited: if the child held to_child, its standard input
    // would never end.
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);

    wchar_t self[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring line =
        Quoted(self) + L" " + WideFromUtf8(kHoldOpenOption) + L" " + Quoted(WideFromUtf8(path));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started) {
        CloseHandle(to_child);
        CloseHandle(from_child);
        throw std::runtime_error("cannot start the holding process");
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    to_child_ = to_child;
    char answer[16] = {};
    DWORD got = 0;
    // Blocks until the child writes its five bytes. A child that cannot open the file exits
    // without writing, its pipe end closes, and ReadFile fails or reads nothing.
    const BOOL ok = ReadFile(from_child, answer, 5, &got, nullptr);
    CloseHandle(from_child);
    if (!ok || std::string(answer, got) != "ready") {
        throw std::runtime_error("the holding process could not open " + path);
    }
}

FileHeldByAnotherProcess::~FileHeldByAnotherProcess() {
    // Closing to_child_ ends the child's standard input, which makes HoldOpenForWriting close the
    // file and exit. The wait gives it 30 seconds.
    CloseHandle(static_cast<HANDLE>(to_child_));
    WaitForSingleObject(static_cast<HANDLE>(process_), 30000);
    CloseHandle(static_cast<HANDLE>(process_));
}

int HoldOpenForWriting(const std::wstring& path) {
    // Sharing reads and writes but not deletion lets others read and write the file, but not
    // delete or rename it, while it is held.
    const HANDLE h = CreateFileW(Win32Path(Utf8FromWide(path)).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // Exit status 1 without "ready" tells the parent that the open failed.
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready", 5, &written, nullptr);
    char byte = 0;
    DWORD got = 0;
    // Bytes read are discarded. The loop ends only when the parent closes the pipe or the read
    // fails.
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
    CloseHandle(h);
    return 0;
}

}  // namespace vellum::test
