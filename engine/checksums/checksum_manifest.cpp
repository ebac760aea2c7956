#include "checksums/checksum_manifest.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace vellum {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether each byte is a hex digit of either case: looked up, as a line's digits are most of
// what the parser looks at.
constexpr auto kHexDigits = [] {
    std::array<bool, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        digits[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    return digits;
}();

bool IsHexDigit(char c) {
    return kHexDigits[static_cast<unsigned char>(c)];
}

std::string LowerHex(std::string_view hex) {
    std::string lower(hex);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Undoes the escapes of a backslash-marked line's name into plain; false when it holds an escape
// the tools never write or ends in a lone backslash.
bool Unescape(std::string_view name, std::string& plain) {
    plain.clear();
    plain.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        if (++i == name.size()) return false;
        switch (name[i]) {
            case '\\':
                plain += '\\';
                break;
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

// Whether name, read lexically relative to the manifest's folder, is the file self of that
// folder: "SUMS", "./SUMS", ".//SUMS", "sub/../SUMS".
bool NamesSelf(std::string_view name, std::string_view self) {
    // A name ending in '/' names a folder, never a file.
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    // Its last part must be self: most names end otherwise and need no closer look.
    const std::size_t slash = name.rfind('/');
    if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) != self) return false;
    std::vector<std::string_view> parts;
    std::string_view last;
    while (!name.empty()) {
        const std::size_t end = name.find('/');
        last = name.substr(0, end);
        name.remove_prefix(end == std::string_view::npos ? name.size() : end + 1);
        if (last.empty() || last == ".") continue;
        if (last == "..") {
            if (parts.empty()) return false;  // above the folder
            parts.pop_back();
        } else {
            parts.push_back(last);
        }
    }
    // So does one whose last part is "." or "..".
    return last != "." && last != ".." && parts.size() == 1 && parts.front() == self;
}

struct Parsed {
    std::string_view name;  // as written: still escaped until ParseLine undoes it
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::string_view hex;
};

// "TAG (name) = HEX", rest being what follows the optional backslash. The name runs to the
// last ')', so names holding ") = " are read whole: hex digits never contain one.
std::optional<Parsed> ParseTagLine(std::string_view rest) {
    // Every tag begins with a letter no hex digit is: a line of the other form is told at once.
    if (rest.empty() || (rest.front() != 'M' && rest.front() != 'S')) return std::nullopt;
    for (const DigestAlgorithm algorithm : {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                            DigestAlgorithm::Sha256, DigestAlgorithm::Sha512}) {
        const std::string_view tag = DigestTag(algorithm);
        if (rest.substr(0, tag.size()) != tag) continue;
        std::string_view s = rest.substr(tag.size());
        if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (s.empty() || s.front() != '(') continue;
        s.remove_prefix(1);
        const std::size_t close = s.rfind(')');
        if (close == std::string_view::npos) return std::nullopt;
        Parsed parsed;
        parsed.name = s.substr(0, close);
        parsed.algorithm = algorithm;
        s.remove_prefix(close + 1);
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        if (s.empty() || s.front() != '=') return std::nullopt;
        s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        if (s.size() != DigestHexLength(algorithm) ||
            !std::all_of(s.begin(), s.end(), IsHexDigit)) {
            return std::nullopt;
        }
        parsed.hex = s;
        return parsed;
    }
    return std::nullopt;
}

// "HEX  name" or "HEX *name".
std::optional<Parsed> ParseTextLine(std::string_view rest) {
    std::size_t length = 0;
    while (length < rest.size() && IsHexDigit(rest[length])) ++length;
    const std::optional<DigestAlgorithm> algorithm = DigestForHexLength(length);
    if (!algorithm || rest.size() < length + 3 || rest[length] != ' ' ||
        (rest[length + 1] != ' ' && rest[length + 1] != '*')) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.algorithm = *algorithm;
    parsed.hex = rest.substr(0, length);
    parsed.name = rest.substr(length + 2);
    return parsed;
}

// The entry a line gives, its name unescaped into plain when it needs to be; nothing for a line
// that is not one.
std::optional<Parsed> ParseLine(std::string_view line, std::string& plain) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    std::optional<Parsed> parsed = ParseTagLine(line);
    if (!parsed) parsed = ParseTextLine(line);
    if (!parsed) return std::nullopt;
    if (escaped) {
        if (!Unescape(parsed->name, plain)) return std::nullopt;
        parsed->name = plain;
    }
    if (parsed->name.empty() || parsed->name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

ManifestParser::ManifestParser(std::string_view manifest_name, std::int64_t first_line)
    : self_(manifest_name), number_(first_line), at_start_(first_line == 1) {}

ManifestParser::ManifestParser(std::string_view manifest_name, EntrySink sink,
                               std::int64_t first_line)
    : ManifestParser(manifest_name, first_line) {
    sink_ = std::move(sink);
}

void ManifestParser::Bad() {
    if (manifest_.bad_lines.size() < Manifest::kBadLinesKept) {
        manifest_.bad_lines.push_back(number_);
    }
    ++manifest_.bad_line_count;
}

void ManifestParser::TakeLine(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (std::all_of(text.begin(), text.end(), IsBlank) || text.front() == '#') return;
    const std::optional<Parsed> parsed = ParseLine(text, unescaped_);
    if (!parsed) {
        Bad();
    } else if (!NamesSelf(parsed->name, self_)) {
        if (sink_) {
            sink_(Line{parsed->name, parsed->algorithm, parsed->hex, number_});
        } else {
            manifest_.entries.push_back(
                {std::string(parsed->name), parsed->algorithm, LowerHex(parsed->hex), number_});
        }
    }
}

void ManifestParser::Feed(std::string_view text) {
    if (at_start_) {
        // Line 1's first bytes are held back until they tell whether they are a UTF-8
        // byte-order mark, which may itself come in parts.
        static constexpr std::string_view kMark = "\xEF\xBB\xBF";
        const std::size_t take = std::min(kMark.size() - partial_.size(), text.size());
        partial_.append(text.substr(0, take));
        text.remove_prefix(take);
        if (kMark.substr(0, partial_.size()) == partial_) {
            if (partial_.size() < kMark.size()) return;  // all of text was taken
            partial_.clear();
        } else {
            at_start_ = false;
            std::string held;
            held.swap(partial_);
            Feed(held);
        }
        at_start_ = false;
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!overlong_) {
            if (partial_.size() + piece.size() > kMaxLine) {
                overlong_ = true;
                std::string().swap(partial_);
            } else if (end != std::string_view::npos && partial_.empty()) {
                TakeLine(piece);  // the common case: a whole line within this part, not copied
            } else {
                partial_.append(piece);
                if (end != std::string_view::npos) TakeLine(partial_);
            }
        }
        if (end == std::string_view::npos) return;
        if (overlong_) Bad();
        overlong_ = false;
        partial_.clear();
        ++number_;
    }
}

Manifest ManifestParser::Finish() {
    at_start_ = false;
    if (overlong_) {
        Bad();
    } else if (!partial_.empty()) {
        TakeLine(partial_);
    }
    overlong_ = false;
    partial_.clear();
    return std::move(manifest_);
}

Manifest ParseManifest(std::string_view text, std::string_view manifest_name) {
    ManifestParser parser(manifest_name);
    parser.Feed(text);
    return parser.Finish();
}

}  // namespace vellum
