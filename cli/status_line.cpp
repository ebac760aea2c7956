#include "status_line.h"

#include <algorithm>

#include "format_thousands.h"
#include "report.h"

namespace vellum::cli {

std::string ShowControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto octal = [&out](unsigned char c) {
        out += '\\';
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            octal(c);
            octal(static_cast<unsigned char>(text[++i]));
            continue;
        }
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        static constexpr const char kLetters[] = "abtnvfr";  // \a (7) ... \r (13)
        if (c >= 7 && c <= 13) {
            out += '\\';
            out += kLetters[c - 7];
        } else {
            octal(c);
        }
    }
    return out;
}

std::string FormatStatusLine(const Progress& p, std::size_t width) {
    constexpr int kBarCells = 20;
    std::string head;
    if (p.stopping) head = std::string(kStoppingNotice) + "  ";
    if (p.waiting_seconds >= report::kStallSeconds) {
        head += report::StallText(p.waiting_position, p.waiting_seconds) + "  ";
    }
    if (p.file_size > 0) {
        const std::int64_t pos = p.file_pos < p.file_size ? p.file_pos : p.file_size;
        const int permille = static_cast<int>(1000 * static_cast<double>(pos) / p.file_size);
        const int cells = permille * kBarCells / 1000;
        head += "[" + std::string(cells, '#') + std::string(kBarCells - cells, '.') + "] ";
        const std::string percent = std::to_string(permille / 10) + "%";
        head += std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent + " ";
        head += FormatThousands(p.file_pos) + " / " + FormatThousands(p.file_size);
    } else {
        head += "[" + std::string(kBarCells, ' ') + "]";
    }
    if (!p.total_overflow) head += "  total " + FormatThousands(p.total_bytes);
    head += "  ";
    if (head.size() >= width) return head.substr(0, width);
    const std::size_t room = width - head.size();
    if (p.path.size() <= room) return head + p.path;
    if (room <= 3) return head + std::string(room, '.');
    return head + "..." + p.path.substr(p.path.size() - (room - 3));
}

}  // namespace vellum::cli
