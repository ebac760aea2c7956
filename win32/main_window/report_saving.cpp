/*
 * Saves either the report text or the last job's result to a file the user picks. SaveReportAs and
 * SaveResultAs each propose a name stamped with the local time, then ask through Choose, which
 * uses the ChooseFile hook when it is set and the shell's save dialog otherwise. The chosen path
 * and the bytes go to Write. Write creates or truncates the file; on any failure it deletes what
 * it made and shows the system's reason in a warning box. SaveResultAs does nothing until JobEnded
 * has supplied a result that has ended.
 */
#include "report_saving.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include <ctime>

#include "Unit1.h"
#include "application.h"
#include "results/job_result.h"
#include "save_names.h"

namespace vellum::win32::main_window {

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // This is the MSVC form of the call, which takes the destination first and the time second.
    localtime_s(&local, &now);
    return local;
}

// The system's description of error, without the line break and period it ends with.
std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its pointer through the buffer
    // argument, which is why &text is cast; the buffer is freed with LocalFree below.
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    if (text != nullptr) LocalFree(text);
    // Trims trailing CR, LF, spaces and periods, so "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    // When the system has no text for the code, the message falls back to "Error " followed by the
    // number.
    if (message.empty()) message = L"Error " + std::to_wstring(error);
    return Utf8(message);
}

}  // namespace

bool ReportSaving::HasResult() const {
    return result_ && result_->ended();
}

std::string ReportSaving::Choose(const std::wstring& title, const std::wstring& name,
                                 const std::wstring& filter_name, const std::wstring& pattern,
                                 const std::wstring& extension) {
    // A set ChooseFile replaces the dialog entirely, and no COM object is created.
    if (ChooseFile) return ChooseFile(title, name, filter_name, pattern, extension);
    Microsoft::WRL::ComPtr<IFileSaveDialog> dialog;
    // If the dialog cannot be created, the result is the same as a cancel: an empty path.
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return {};
    }
    const COMDLG_FILTERSPEC filters[] = {{filter_name.c_str(), pattern.c_str()},
                                         {L"All files", L"*.*"}};
    // Two filters are offered, the caller's and a catch-all; the first one is the default.
    dialog->SetFileTypes(2, filters);
    dialog->SetTitle(title.c_str());
    dialog->SetFileName(name.c_str());
    dialog->SetDefaultExtension(extension.c_str());
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Keeps the dialog's own options and adds the overwrite prompt and a demand for a real
    // file-system path, so that GetDisplayName with SIGDN_FILESYSPATH below can succeed.
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM);
    // Show also fails when the user cancels, and that case likewise ends here as an empty path.
    if (FAILED(dialog->Show(form_.Handle()))) return {};
    Microsoft::WRL::ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item))) return {};
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    const std::string chosen = Utf8(path);
    // The path string from GetDisplayName belongs to the caller, so it is freed with CoTaskMemFree
    // once it has been copied.
    CoTaskMemFree(path);
    return chosen;
}

void ReportSaving::SaveReportAs() {
    const std::string path = Choose(L"Save Report As", Wide(frontend::ReportFileName(LocalNow())),
                                    L"Text files", L"*.txt", L"txt");
    // An empty path means the user cancelled, and nothing is written.
    if (!path.empty()) Write(path, Utf8(form_.Memo1.Text()));
}

void ReportSaving::SaveResultAs() {
    // With no result, or with one whose job has not ended, the command does nothing.
    if (!HasResult()) return;
    const std::string path = Choose(L"Save Result As", Wide(frontend::ResultFileName(LocalNow())),
                                    L"JSON Lines files", L"*.jsonl", L"jsonl");
    if (!path.empty()) Write(path, result_->Text());
}

bool ReportSaving::Write(const std::string& path, const std::string& bytes) {
    const std::wstring wide = Wide(path);
    // Share mode 0 with CREATE_ALWAYS opens the file exclusively and replaces or truncates any
    // existing file.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        DWORD written = 0;
        // A write counts as failed both when the call fails and when fewer bytes than requested
        // were written.
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            error = GetLastError();
        }
        // A close failure is recorded only if nothing failed earlier, so the first error is the
        // one reported.
        if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
        // A partly written file is deleted rather than left behind.
        if (error != ERROR_SUCCESS) DeleteFileW(wide.c_str());
    }
    if (error == ERROR_SUCCESS) return true;
    MessageBoxW(form_.Handle(), Wide(frontend::SaveFailureText(path, ErrorText(error))).c_str(),
                application::Title().c_str(), MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace vellum::win32::main_window
