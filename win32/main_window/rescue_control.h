#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vellum::win32 {
class TForm1;
}

namespace vellum::win32::main_window {

class JobControl;

// "Rescue To..." (Button2, over what READ! would read) and the Problems tab's "Rescue Selected
// To..." (over the chosen rows' files): asks for the folder to copy into through the common
// folder dialog (IFileOpenDialog picking folders, in which a new folder can be made), has the
// engine check it, and starts the rescue job through the job control with the check boxes as
// they are. A folder the engine refuses is named in a message box with the engine's reason, and
// nothing is read or written. The window and the job control outlive this object; window thread
// only.
class RescueControl {
public:
    RescueControl(TForm1& form, JobControl& jobs) : form_(form), jobs_(jobs) {}

    // Button2: a rescue of the selection; nothing happens when nothing is selected, while a job
    // runs, or when the folder dialog is cancelled.
    void RescueTo();
    // A rescue of paths (full paths, UTF-8), as for RescueTo.
    void RescueTo(const std::vector<std::string>& paths);

    // Asks for the folder: the dialog's title -> the folder chosen (UTF-8), empty when
    // cancelled. Tests set it.
    std::function<std::string(const std::wstring& title)> ChooseFolder;

private:
    std::string Choose(const std::wstring& title);

    TForm1& form_;
    JobControl& jobs_;
    std::string last_folder_;  // the folder chosen last, where the next dialog starts
};

}  // namespace vellum::win32::main_window
