#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vellum {
class JobResult;
}

namespace vellum::win32 {
class TForm1;
}

namespace vellum::win32::main_window {

// Saving the report (Memo1's text, CR LF as shown) and the last job's result (JSON Lines)
// through the common file dialog (IFileSaveDialog), from the report's context menu or Ctrl+S. A
// file that cannot be written gives a message box with the reason. Window thread only.
class ReportSaving {
public:
    explicit ReportSaving(TForm1& form) : form_(form) {}

    void SaveReportAs();
    void SaveResultAs();
    // The result of the job that ended last, when it has one; null before.
    void JobEnded(std::shared_ptr<JobResult> result) { result_ = std::move(result); }
    bool HasResult() const;

    // Writes bytes to path (UTF-8); on failure shows the message box and returns false.
    bool Write(const std::string& path, const std::string& bytes);

    // Asks where to save: the dialog's title, the name proposed, the filter's name and pattern
    // and the default extension; returns the chosen path, empty when cancelled. Tests set it.
    std::function<std::string(const std::wstring& title, const std::wstring& name,
                              const std::wstring& filter_name, const std::wstring& pattern,
                              const std::wstring& extension)>
        ChooseFile;

private:
    std::string Choose(const std::wstring& title, const std::wstring& name,
                       const std::wstring& filter_name, const std::wstring& pattern,
                       const std::wstring& extension);

    TForm1& form_;
    std::shared_ptr<JobResult> result_;
};

}  // namespace vellum::win32::main_window
