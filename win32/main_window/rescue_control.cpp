/*
 * Starts a rescue job that copies a list of paths into a folder the user picks. RescueTo asks
 * through Choose, which uses the ChooseFolder hook or else the shell's folder picker opened at the
 * last folder chosen. It then makes the answer absolute, lets frontend::RescueRefusal veto it, and
 * only after that calls JobControl::Start. last_folder_ is the only state kept between calls.
 */
#include "rescue_control.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include "Unit1.h"
#include "application.h"
#include "job_control.h"
#include "rescue_start.h"

namespace vellum::win32::main_window {

void RescueControl::RescueTo() {
    RescueTo(jobs_.SelectedPaths());
}

void RescueControl::RescueTo(const std::vector<std::string>& paths) {
    // Returns while Button1's Tag is 1 or when there is nothing to rescue.
    if (form_.Button1.Tag == 1 || paths.empty()) return;
    const std::string chosen = Choose(Wide(frontend::kRescueDialogTitle));
    if (chosen.empty()) return;
    // The folder is remembered even if the engine refuses it, so the next dialog reopens there.
    last_folder_ = chosen;
    // Absolute, as the engine wants it: a relative answer is taken from the working folder.
    const std::wstring wide = Wide(chosen);
    // First tries a buffer of MAX_PATH+1 characters. When that is too small, GetFullPathNameW
    // returns the size needed including the terminator; on success it returns the length without
    // the terminator.
    std::wstring full(MAX_PATH + 1, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // n exceeds the buffer only when the buffer was too small; the second call fills the resized
    // buffer.
    if (n > full.size()) {
        full.resize(n);
        n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    }
    // Cuts the string to the returned length, dropping the terminator and the unused tail.
    full.resize(n);
    // When GetFullPathNameW fails, n is 0 and the answer is used exactly as given.
    const std::string dest = n == 0 ? chosen : Utf8(full);
    const std::string refusal = frontend::RescueRefusal(dest, paths);
    if (!refusal.empty()) {
        MessageBoxW(form_.Handle(), Wide(refusal).c_str(), application::Title().c_str(),
                    MB_OK | MB_ICONWARNING);
        return;
    }
    jobs_.Start(paths, dest);
}

std::string RescueControl::Choose(const std::wstring& title) {
    if (ChooseFolder) return ChooseFolder(title);
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return {};
    }
    dialog->SetTitle(title.c_str());
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Adds folder picking, a real file-system path and an existing path to the dialog's own
    // options.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    // The dialog starts at the folder chosen last; a folder that no longer parses is ignored and
    // the dialog opens at its default.
    if (!last_folder_.empty()) {
        Microsoft::WRL::ComPtr<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(Wide(last_folder_).c_str(), nullptr,
                                                  IID_PPV_ARGS(&start)))) {
            dialog->SetFolder(start.Get());
        }
    }
    if (FAILED(dialog->Show(form_.Handle()))) return {};
    Microsoft::WRL::ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item))) return {};
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    const std::string chosen = Utf8(path);
    CoTaskMemFree(path);
    return chosen;
}

}  // namespace vellum::win32::main_window
