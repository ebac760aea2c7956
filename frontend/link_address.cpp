/*
 * Trims label texts into what the link labels pass to the system's open.
 */
#include "link_address.h"

namespace vellum::frontend {

std::string TrimBlanks(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    // Casting to unsigned char keeps bytes of 0x80 and above from counting as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::string MailAddress(const std::string& hint, const std::string& title) {
    return TrimBlanks(hint) + "?subject=" + title;
}

}  // namespace vellum::frontend
