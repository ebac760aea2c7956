#pragma once

#include <string>

namespace vellum::frontend {

// The report as a multi-line edit control holds it: every line, blank ones too, followed by
// CR LF, so that its text is byte for byte what vellum-cli writes to a file on Windows. Lines
// are gathered here as the job reports them and handed to the control in batches (Take), so a
// run of small files costs one append per timer tick, not one per line.
class ReportText {
public:
    // Appends one whole line (UTF-8); an empty string is a blank line.
    void AppendLine(const std::string& line) {
        pending_ += line;
        pending_ += "\r\n";
    }
    // The lines appended since the last call, and forgets them.
    std::string Take() {
        std::string taken;
        taken.swap(pending_);
        return taken;
    }
    void Clear() { pending_.clear(); }
    bool Empty() const { return pending_.empty(); }

private:
    std::string pending_;
};

}  // namespace vellum::frontend
