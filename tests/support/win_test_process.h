#pragma once

#include <string>
#include <vector>

namespace vellum::test {

struct ProcessRun {
    int exit_code = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

// Runs program (a full path) with args (UTF-8, quoted as CommandLineToArgvW splits them) in the
// working folder cwd (empty: this process's), with standard input empty and standard output and
// error in files, so that neither is a console. Waits at most a minute.
ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = {});

// Another program holding a file open for writing: a child process (this test program, started
// with kHoldOpenOption) that opens path with write access, sharing reads and writes, and keeps it
// open until this object is destroyed.
class FileHeldByAnotherProcess {
public:
    explicit FileHeldByAnotherProcess(const std::string& path);
    ~FileHeldByAnotherProcess();
    FileHeldByAnotherProcess(const FileHeldByAnotherProcess&) = delete;
    FileHeldByAnotherProcess& operator=(const FileHeldByAnotherProcess&) = delete;

private:
    void* process_ = nullptr;
    void* to_child_ = nullptr;  // the child holds the file until this pipe is closed
};

inline constexpr const char* kHoldOpenOption = "--hold-open-for-writing";

// The child's side: opens path for writing, says "ready" on standard output, and waits until its
// standard input ends. Returns the process's exit status.
int HoldOpenForWriting(const std::wstring& path);

}  // namespace vellum::test
