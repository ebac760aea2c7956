#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace vellum::ui {
class TForm1;
}

namespace vellum::ui::main_window {

class JobControl;

// "Rescue To..." (Button2, over what READ! would read) and the Problems tab's "Rescue Selected
// To..." (over the selected rows' files): asks for the folder to copy into, has the engine check
// it, and starts the rescue job through the job control with the check boxes as they are. A
// folder the engine refuses is named in a message box with the engine's reason, and nothing is
// read or written. The window and the job control outlive this object; GUI thread only.
class RescueControl {
public:
    RescueControl(TForm1& form, JobControl& jobs);

    // Button2: a rescue of the selection; nothing happens when nothing is selected, while a job
    // runs, or when the folder dialog is cancelled.
    void RescueTo();
    // A rescue of paths (exactly as the job spelt them), as for RescueTo.
    void RescueTo(const std::vector<std::string>& paths);

    // Asks for the folder to copy into: (caption, the folder it starts in) -> the folder chosen,
    // empty when cancelled. QFileDialog::getExistingDirectory, in which a new folder can be
    // made; a test replaces it to answer without the modal dialog.
    std::function<QString(const QString&, const QString&)> ChooseFolder;

private:
    QString Choose();

    TForm1& form_;
    JobControl& jobs_;
    QString last_folder_;  // the folder chosen last, where the next dialog starts
};

}  // namespace vellum::ui::main_window
