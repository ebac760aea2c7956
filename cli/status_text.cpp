/*
 * Turns a Progress snapshot into the one status line. ShowControls escapes control bytes in text
 * such as the path, and JobPart and FilePart build the job's and current file's bars and numbers.
 * FormatStatusLine tries four layouts, fullest first, and keeps the first one that leaves the path
 * up to 30 columns.
 */
#include "status_text.h"

#include <algorithm>
#include <iterator>

#include "job/speed_meter.h"
#include "results/format_thousands.h"
#include "results/report.h"

namespace vellum::cli {

std::string ShowControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Always three octal digits, since a byte's top two bits give at most 3: ESC (27) becomes
    // \033.
    const auto octal = [&out](unsigned char c) {
        out += '\\';
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A C1 control in UTF-8 is 0xC2 followed by 0x80 to 0x9F; both bytes go to octal and the
        // second is consumed, so C2 85 becomes \302\205.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            octal(c);
            octal(static_cast<unsigned char>(text[++i]));
            continue;
        }
        // Every byte from 0x80 up that is not part of a C1 pair passes through, so other UTF-8 and
        // invalid bytes are kept as they are.
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        static constexpr const char kLetters[] = "abtnvfr";  // \a (7) ... \r (13)
        // Bytes 7 to 13 index kLetters from 7, so a tab (9) gives "\t"; other C0 bytes and DEL go
        // to octal, DEL as \177.
        if (c >= 7 && c <= 13) {
            out += '\\';
            out += kLetters[c - 7];
        } else {
            octal(c);
        }
    }
    return out;
}

namespace {

// A percentage right-aligned in four columns: " 41%".
std::string Percent(int permille) {
    // Truncates to whole percent: 415 permille gives " 41%", while 1000 gives "100%" with no
    // padding.
    const std::string percent = std::to_string(permille / 10) + "%";
    return std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent;
}

int Permille(std::int64_t part, std::int64_t whole) {
    // An unknown or zero whole gives 0, and part is clamped into [0, whole], so the result stays
    // within 0 to 1000 even past the counted size.
    if (whole <= 0) return 0;
    const std::int64_t capped = std::clamp<std::int64_t>(part, 0, whole);
    return static_cast<int>(1000 * static_cast<double>(capped) / static_cast<double>(whole));
}

// The whole job: "[=====>    ]  41%  118 MB/s  0:42 left  ", each part only when known.
std::string JobPart(const Progress& p, int cells) {
    std::string text;
    if (p.job_size >= 0) {
        const int permille = Permille(p.total_bytes, p.job_size);
        // Full cells round down and '>' marks the tip until the bar is full: 410 permille on 20
        // cells gives 8 '=', '>' and 11 spaces.
        const int full = permille * cells / 1000;
        std::string bar(static_cast<std::size_t>(full), '=');
        if (full < cells) bar += '>';
        bar += std::string(static_cast<std::size_t>(cells) - bar.size(), ' ');
        text += "[" + bar + "] " + Percent(permille) + "  ";
    }
    if (p.mb_per_s >= 0) text += SpeedText(p.mb_per_s) + " MB/s  ";
    if (p.seconds_left >= 0) text += ClockText(p.seconds_left) + " left  ";
    return text;
}

// The current file: its bar (when bar_cells > 0) and its percentage and bytes (when numbers);
// between files an empty bar.
std::string FilePart(const Progress& p, int bar_cells, bool numbers) {
    std::string text;
    if (p.file_size > 0) {
        const int permille = Permille(p.file_pos, p.file_size);
        if (bar_cells > 0) {
            const int cells = permille * bar_cells / 1000;
            text += "[" + std::string(static_cast<std::size_t>(cells), '#') +
                    std::string(static_cast<std::size_t>(bar_cells - cells), '.') + "] ";
        }
        if (numbers) {
            text += Percent(permille) + " " + FormatThousands(p.file_pos) + " / " +
                    FormatThousands(p.file_size) + "  ";
        }
    } else if (bar_cells > 0) {
        text += "[" + std::string(static_cast<std::size_t>(bar_cells), ' ') + "]  ";
    }
    return text;
}

}  // namespace

std::string FormatStatusLine(const Progress& p, std::size_t width) {
    constexpr int kBarCells = 20;
    // Room a path should keep before anything but the notices and the job's own part is given
    // up for it.
    constexpr std::size_t kPathRoom = 30;
    std::string notices;
    if (p.stopping) notices = std::string(kStoppingNotice) + "  ";
    if (p.waiting_seconds >= report::kStallSeconds) {
        notices += report::StallText(p.waiting_position, p.waiting_seconds) + "  ";
    }
    const std::string total =
        p.total_overflow ? std::string() : "total " + FormatThousands(p.total_bytes) + "  ";
    // From the fullest line to the leanest; the first that leaves the path its room is taken.
    const std::string layouts[] = {
        notices + JobPart(p, kBarCells) + FilePart(p, kBarCells, true) + total,
        notices + JobPart(p, 10) + FilePart(p, 0, true) + total,
        notices + JobPart(p, 10) + total,
        notices + JobPart(p, 10),
    };
    // A path asks for at most kPathRoom columns: at width 80 with a 12-byte path, the first layout
    // of at most 68 bytes wins.
    const std::size_t want = std::min(p.path.size(), kPathRoom);
    std::string head = layouts[std::size(layouts) - 1];
    for (const std::string& layout : layouts) {
        if (layout.size() + want <= width) {
            head = layout;
            break;
        }
    }
    // Even the leanest layout can be wider than the terminal; it is then cut, and no path is
    // shown.
    if (head.size() >= width) return head.substr(0, width);
    const std::size_t room = width - head.size();
    if (p.path.size() <= room) return head + p.path;
    // With three or fewer columns left, only dots fit. Otherwise "..." and the path's last room
    // minus 3 bytes are shown, so with room 10 that is its last 7 bytes.
    if (room <= 3) return head + std::string(room, '.');
    return head + "..." + p.path.substr(p.path.size() - (room - 3));
}

}  // namespace vellum::cli
