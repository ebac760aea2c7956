/*
 * Gives a file's size through a cached reading open, any FileError becoming -1, and strips
 * trailing spaces, periods, tabs and line breaks from message text.
 */
#include "platform/file_services.h"

namespace vellum {

std::int64_t FileServices::FileSizeOf(const std::string& path) {
    try {
        return OpenForReading(path, ReadMode::Cached)->Size();
    } catch (const FileError&) {
        return -1;
    }
}

std::string TrimMessage(std::string text) {
    while (!text.empty()) {
        const char c = text.back();
        if (c != ' ' && c != '.' && c != '\r' && c != '\n' && c != '\t') break;
        text.pop_back();
    }
    return text;
}

}  // namespace vellum
