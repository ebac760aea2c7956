#include "platform/file_services.h"

namespace vellum {

std::string TrimMessage(std::string text) {
    while (!text.empty()) {
        const char c = text.back();
        if (c != ' ' && c != '.' && c != '\r' && c != '\n' && c != '\t') break;
        text.pop_back();
    }
    return text;
}

}  // namespace vellum
