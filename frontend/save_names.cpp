/*
 * Builds the proposed save names from one local-time stamp, and the message shown when a save
 * fails.
 */
#include "save_names.h"

namespace vellum::frontend {

namespace {

std::string Stamp(const std::tm& now) {
    char text[32];
    // The stamp has minute resolution, so two saves in the same minute are proposed the same name.
    std::strftime(text, sizeof text, "%Y-%m-%d %H%M", &now);
    return text;
}

}  // namespace

std::string ReportFileName(const std::tm& now) {
    return "Vellum report " + Stamp(now) + ".txt";
}

std::string ResultFileName(const std::tm& now) {
    return "Vellum result " + Stamp(now) + ".jsonl";
}

std::string SaveFailureText(const std::string& path, const std::string& reason) {
    return "Cannot save \"" + path + "\". " + reason;
}

}  // namespace vellum::frontend
