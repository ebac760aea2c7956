/*
 * Turns a job's options, each file's and folder's outcome, its progress and its summary into
 * one-line JSON objects for the result file, and reads back an earlier result's paths that were
 * not ok. The static line functions build the text; the Write members pass it to Write, which
 * writes the line and a newline and flushes, and after the first error keeps its description and
 * writes nothing more. Paths are stored as UTF-8 with bad bytes replaced, plus path_hex with their
 * raw bytes when any were replaced, and FailedPaths prefers path_hex so the exact bytes come back.
 * ordered_json keeps keys in the order they were set.
 */
#include "result_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "product.h"

namespace vellum {

namespace {

using json = nlohmann::ordered_json;

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD; valid is
// set to whether there was none.
std::string ValidUtf8(const std::string& text, bool& valid) {
    std::string out;
    out.reserve(text.size());
    valid = true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // The lead byte sets the sequence's length and the smallest code point that length may carry;
    // bytes 0x80 to 0xbf and 0xf8 to 0xff as a lead get length 0 and are replaced.
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            len = 1;
        } else if ((c & 0xe0) == 0xc0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        // The lead's payload bits: 0x7f >> 2 is 0x1f for two bytes, 0x0f for three, 0x07 for four.
        std::uint32_t code = len == 1 ? c : (c & (0x7f >> len));
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        // Rejects overlong forms (c0 80 decodes to 0, under the minimum 0x80), surrogates, and
        // code points past 0x10ffff.
        ok = ok && code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            valid = false;
            // Only the one bad byte is replaced, so a valid sequence right after it is kept:
            // "a\xc3" at the end becomes "a" and U+FFFD, as the c3 lacks its second byte.
            ++i;
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    // Two lowercase digits a byte, high half first: byte 0xc3 gives "c3".
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    // Two digits at a time, as Hex wrote them; a lone last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

void PutPath(json& object, const std::string& path) {
    bool valid = true;
    object["path"] = ValidUtf8(path, valid);
    // path_hex is added only when a byte was replaced, so a UTF-8 name has the one field.
    if (!valid) object["path_hex"] = Hex(path);
}

json Ranges(const std::vector<ByteRange>& ranges) {
    json list = json::array();
    // Each range as a [start, length] pair.
    for (const ByteRange& r : ranges) list.push_back({r.start, r.length});
    return list;
}

// To a thousandth, so that the line shows no binary noise.
double Rounded(double value) {
    // 12.34567 becomes 12346 / 1000, that is 12.346.
    return std::round(value * 1000) / 1000;
}

std::string Line(const json& object) {
    // Compact (indent -1), UTF-8 left as it is rather than escaped, and any invalid UTF-8 in
    // fields not passed through ValidUtf8, such as messages, replaced instead of throwing.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string Iso8601Utc(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    // The platform's reentrant form, so calls from several threads do not share one static struct.
    gmtime_s(&tm, &when);
#else
    gmtime_r(&when, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

ResultFile::ResultFile(const std::string& path) {
    // "wb" creates or truncates; binary mode keeps the newline as a single byte.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create \"" + path + "\": " + std::strerror(errno));
    }
}

ResultFile::~ResultFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void ResultFile::Write(const std::string& line) {
    if (!error_.empty()) return;
    // Cleared so that a failure which sets no errno reads "write error".
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
        error_ = errno != 0 ? std::strerror(errno) : "write error";
    }
}

std::string ResultFile::JobLine(const JobOptions& options, std::uint32_t buffer_size,
                                std::time_t started) {
    json paths = json::array();
    for (const std::string& path : options.paths) {
        bool valid = true;
        // Job paths get no path_hex: only the replaced text is kept.
        paths.push_back(ValidUtf8(path, valid));
    }
    json job = {{"type", "job"},
                {"format", "vellum-result"},
                {"format_version", 1},
                {"version", product::kVersion},
                {"started", Iso8601Utc(started)},
                {"paths", paths},
                {"buffer_size", buffer_size},
                {"read_from_medium", options.read_mode == ReadMode::FromMedium},
                {"map", options.map}};
    return Line(job);
}

std::string ResultFile::FileLine(const FileOutcome& o) {
    json file = {{"type", "file"}};
    PutPath(file, o.path);
    file["size"] = o.size;
    file["status"] = StatusName(o.status);
    // The message only for a file that did not open; the error position only for the statuses
    // where a request failed.
    if (o.status == FileStatus::OpenFailed) file["message"] = o.message;
    if (o.status == FileStatus::ReadFailed || o.status == FileStatus::Damaged ||
        o.status == FileStatus::Recovered) {
        file["error_position"] = o.error_position;
    }
    file["readable_bytes"] = o.readable_bytes;
    file["seconds"] = o.seconds;
    // The bytes read without an error over the time spent on the file; null when that time was
    // too short for the clock to tell.
    file["mb_per_s"] = o.seconds > 0
                           ? json(Rounded(static_cast<double>(o.readable_bytes) / o.seconds / 1e6))
                           : json(nullptr);
    file["slowest_read"] = {{"position", o.slowest_position}, {"seconds", o.slowest_seconds}};
    file["slow"] = o.slow;
    if (o.checksum.status != ChecksumStatus::None) {
        file["checksum"] = {{"algorithm", o.checksum.algorithm},
                            {"expected", o.checksum.expected},
                            {"actual", o.checksum.actual},
                            {"status", ChecksumStatusName(o.checksum.status)}};
    }
    if (o.mapped) {
        file["unit"] = o.unit;
        file["bad_ranges"] = Ranges(o.bad);
        file["untried_ranges"] = Ranges(o.untried);
    }
    return Line(file);
}

std::string ResultFile::FolderLine(const FolderOutcome& o) {
    json folder = {{"type", "folder"}};
    PutPath(folder, o.path);
    folder["status"] = "list_failed";
    folder["message"] = o.message;
    return Line(folder);
}

std::string ResultFile::SummaryLine(const ResultSummary& s) {
    json summary = {{"type", "summary"}, {"files", s.files}, {"folders", s.folders}};
    // Null rather than a wrapped-around total.
    summary["bytes"] = s.bytes_overflowed ? json(nullptr) : json(s.bytes);
    summary["errors"] = s.errors;
    summary["aborted"] = s.aborted;
    summary["seconds"] = s.seconds;
    summary["ended"] = Iso8601Utc(s.ended);
    if (s.checksums != nullptr) {
        const ChecksumTally& t = s.checksums->tally;
        summary["checksums"] = {{"manifest", s.checksums->manifest},
                                {"ok", t.ok},
                                {"failed", t.failed},
                                {"unreadable", t.unreadable},
                                {"missing", t.missing},
                                {"not_listed", t.not_listed}};
    }
    return Line(summary);
}

std::string ResultFile::SpeedLine(double t, std::int64_t job_bytes, double mb_per_s) {
    return Line({{"type", "speed"},
                 {"t", Rounded(t)},
                 {"job_bytes", job_bytes},
                 {"mb_per_s", Rounded(mb_per_s)}});
}

std::string ResultFile::MissingLine(const std::string& path) {
    json file = {{"type", "file"}};
    PutPath(file, path);
    file["status"] = "missing";
    return Line(file);
}

void ResultFile::WriteMissing(const std::string& path) {
    Write(MissingLine(path));
}

void ResultFile::WriteJob(const JobOptions& options, std::uint32_t buffer_size,
                          std::time_t started) {
    Write(JobLine(options, buffer_size, started));
}

void ResultFile::WriteFile(const FileOutcome& outcome) {
    Write(FileLine(outcome));
}

void ResultFile::WriteFolder(const FolderOutcome& outcome) {
    Write(FolderLine(outcome));
}

void ResultFile::WriteSummary(const ResultSummary& summary) {
    Write(SummaryLine(summary));
}

std::vector<std::string> FailedPaths(const std::string& result_path) {
    // Binary mode, so the bytes of each line reach the parser unchanged.
    std::ifstream in(result_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read \"" + result_path + "\"");
    std::vector<std::string> paths;
    std::string line;
    bool is_result = false;
    while (std::getline(in, line)) {
        // Blank lines are skipped; any other line that is not a JSON object fails the whole file.
        if (line.empty()) continue;
        const json object = json::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object()) {
            throw std::runtime_error("\"" + result_path + "\" is not a vellum result file");
        }
        const std::string type = object.value("type", "");
        // The job line's format decides; with several job lines the last one wins.
        if (type == "job") is_result = object.value("format", "") == "vellum-result";
        if (type != "file" && type != "folder") continue;
        // Only "ok" is passed over: missing files, unlistable folders, any other status, and a
        // line with no status are all listed.
        if (object.value("status", "") == "ok") continue;
        paths.push_back(object.contains("path_hex") ? Unhex(object.value("path_hex", ""))
                                                    : object.value("path", ""));
    }
    // A file with no job line of this format is refused even when it held failed paths.
    if (!is_result) {
        throw std::runtime_error("\"" + result_path + "\" is not a vellum result file");
    }
    return paths;
}

}  // namespace vellum
