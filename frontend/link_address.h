#pragma once

#include <string>

// What the about panel's link labels hand to the system's "open": texts taken from a label's
// caption or hint, with the blanks around them removed.
namespace vellum::frontend {

// text without every character up to and including the blank at both ends (control characters
// too).
std::string TrimBlanks(const std::string& text);

// The author's link: the address in the hint, trimmed, followed by "?subject=" and the
// application's title, which is not escaped.
std::string MailAddress(const std::string& hint, const std::string& title);

}  // namespace vellum::frontend
