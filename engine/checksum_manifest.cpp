/*
 * Turns the text of a checksum manifest into entries and a list of unusable line numbers.
 * ParseManifest splits the text into lines, drops a byte-order mark and trailing CRs, and skips
 * blank and '#' lines. It hands each remaining line to ParseLine, which tries the tag form and
 * then the plain form, undoes escapes, strips leading "./" and lower-cases the hex. A second pass
 * groups the entries by name: a name given different digests makes all its lines bad, and a name
 * repeated with the same digest keeps only its first line.
 */
#include "checksum_manifest.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace vellum {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string LowerHex(std::string_view hex) {
    std::string lower(hex);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The name with the escapes of a backslash-marked line undone; nothing when it holds an escape
// the tools never write or ends in a lone backslash.
std::optional<std::string> Unescape(std::string_view name) {
    std::string plain;
    plain.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        // The index steps onto the escaped character, so a trailing lone backslash has nothing to
        // escape; "a\\nb" becomes "a", newline, "b".
        if (++i == name.size()) return std::nullopt;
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
                return std::nullopt;
        }
    }
    return plain;
}

std::string_view WithoutDotSlash(std::string_view name) {
    while (name.size() > 2 && name.substr(0, 2) == "./") name.remove_prefix(2);
    return name;
}

struct Parsed {
    std::string_view name;  // still escaped when escaped is set
    bool escaped = false;
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256;
    std::string_view hex;
};

// "TAG (name) = HEX", rest being what follows the optional backslash. The name runs to the
// last ')', so names holding ") = " are read whole: hex digits never contain one.
std::optional<Parsed> ParseTagLine(std::string_view rest) {
    for (const DigestAlgorithm algorithm : {DigestAlgorithm::Md5, DigestAlgorithm::Sha1,
                                            DigestAlgorithm::Sha256, DigestAlgorithm::Sha512}) {
        const std::string_view tag = DigestTag(algorithm);
        // A tag that matches but is not followed by '(' lets the next tag be tried; once '(' is
        // found, any later mismatch ends the whole parse.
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
        // The digest must run exactly to the line's end, so trailing blanks make the line bad;
        // only a CR was removed beforehand.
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

// The entry a line gives; nothing for a line that is not one.
std::optional<ManifestEntry> ParseLine(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // The backslash marker may follow leading blanks, and it only affects how the name is read.
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    std::optional<Parsed> parsed = ParseTagLine(line);
    if (!parsed) parsed = ParseTextLine(line);
    if (!parsed) return std::nullopt;

    std::string name(parsed->name);
    if (escaped) {
        std::optional<std::string> plain = Unescape(parsed->name);
        if (!plain) return std::nullopt;
        name = std::move(*plain);
    }
    // Stripping happens after unescaping, so an escaped "./" prefix is stripped as well.
    name = std::string(WithoutDotSlash(name));
    if (name.empty() || name == "./" || name.find('\0') != std::string::npos) return std::nullopt;
    return ManifestEntry{std::move(name), parsed->algorithm, LowerHex(parsed->hex), 0};
}

}  // namespace

Manifest ParseManifest(std::string_view text, std::string_view manifest_name) {
    Manifest manifest;
    const std::string_view self = WithoutDotSlash(manifest_name);
    // The mark is only looked for at the very start of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte-order mark

    std::vector<ManifestEntry> listed;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no newline is still read, because npos consumes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // all_of is true for an empty line, so front() is only reached on a non-empty one.
        if (std::all_of(line.begin(), line.end(), IsBlank) || line.front() == '#') continue;
        std::optional<ManifestEntry> entry = ParseLine(line);
        if (!entry) {
            manifest.bad_lines.push_back(number);
        } else if (entry->name != self) {
            entry->line = number;
            listed.push_back(std::move(*entry));
        }
    }

    // A name listed with two digests cannot be checked against either: all its lines are bad.
    std::unordered_map<std::string_view, std::size_t> first;  // name -> index in listed
    std::vector<bool> conflicted(listed.size(), false);
    std::vector<bool> repeated(listed.size(), false);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The keys view strings owned by listed, which is no longer resized, so they stay valid;
        // try_emplace keeps the first index.
        const auto [it, inserted] = first.try_emplace(listed[i].name, i);
        if (inserted) continue;
        repeated[i] = true;
        const ManifestEntry& earlier = listed[it->second];
        if (earlier.hex != listed[i].hex || earlier.algorithm != listed[i].algorithm) {
            // The conflict is marked at the name's first index, which every line of that name
            // looks up.
            conflicted[it->second] = true;
        }
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (conflicted[first.at(listed[i].name)]) {
            manifest.bad_lines.push_back(listed[i].line);
        } else if (!repeated[i]) {
            manifest.entries.push_back(listed[i]);
        }
    }
    // Lines bad from a conflict are appended after those that failed to parse, so the list needs
    // sorting; each line lands in only one of the two groups.
    std::sort(manifest.bad_lines.begin(), manifest.bad_lines.end());
    return manifest;
}

}  // namespace vellum
