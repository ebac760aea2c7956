#pragma once

#include <string>

namespace vellum {

// Where a job's notifications land: the window's status bar and report, or the console.
// Called on the window thread only, inside a synchronous notification.
class ReportView {
public:
    virtual ~ReportView() = default;

    // The status text: the path of the file about to be read.
    virtual void ShowStatus(const std::string& text) = 0;

    // Appends one whole line to the report; an empty string is a blank line.
    virtual void AppendLine(const std::string& line) = 0;
};

}  // namespace vellum
