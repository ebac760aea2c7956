// The reader of an earlier result (--only-failed) on any bytes. It either gives the paths to
// read again, none of them empty, or refuses with a std::runtime_error in Vellum's own words;
// any other exception (the JSON library's) escapes and is a crash.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "result_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const vellum::FailedPathList failed = vellum::FailedPaths(in, "fuzz");
        for (const std::string& path : failed.paths) {
            if (path.empty()) __builtin_trap();
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).find("json.exception") != std::string_view::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
