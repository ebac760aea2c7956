#pragma once

#include <ctime>
#include <string>

// What saving the report and the result proposes and says.
namespace vellum::frontend {

// "Vellum report 2026-12-17 1704.txt", "Vellum result 2026-12-17 1704.jsonl": the names
// proposed for the report and the result saved at local time now.
std::string ReportFileName(const std::tm& now);
std::string ResultFileName(const std::tm& now);

// The message when a file cannot be saved: the path as the system spells it, and the reason.
std::string SaveFailureText(const std::string& path, const std::string& reason);

}  // namespace vellum::frontend
