/*
 * Writes a job's result as JSON Lines and reads one back. Static builders turn each job record
 * into one compact JSON object per line. As a ResultSink, the class writes those lines to its file
 * under a mutex, keeps the first write error and stops writing after it. Paths that are not valid
 * UTF-8 are cleaned for "path" and kept byte for byte in "path_hex". FailedPaths parses such a
 * file, checks its job line and format_version, and gathers the paths of files and folders that
 * did not read cleanly.
 */
#include "results/result_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/local_time.h"
#include "product.h"

namespace vellum {

namespace {

using json = nlohmann::ordered_json;

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD; valid is
// set to whether there was none.
std::string ValidUtf8(const std::string& text, bool& valid) {
    // Walks the text one sequence at a time. The lead byte gives the length and the least code
    // point that length may hold, which rejects overlong forms.
    std::string out;
    out.reserve(text.size());
    valid = true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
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
        // A lead that is a continuation byte, or 0xf8 and above, leaves len at 0 and fails. So
        // does a sequence cut off by the end of the text.
        bool ok = len > 0 && i + len <= n;
        // Keeps the lead byte's payload bits: 0x7f >> len is 0x1f, 0x0f or 0x07 for 2, 3 or 4
        // bytes. Example: c3 a9 gives 0x03 << 6 | 0x29 = 0xe9.
        std::uint32_t code = len == 1 ? c : (c & (0x7f >> len));
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        // Code points above U+10FFFF and UTF-16 surrogates fail too. c0 80 decodes to 0, below its
        // least of 0x80, so it fails.
        ok = ok && code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            valid = false;
            // Only one byte is skipped, so the bytes after it are tried again as leads: c0 80
            // becomes two U+FFFD.
            ++i;
        }
    }
    return out;
}

// text as valid UTF-8, for a field that has no hex twin.
std::string ValidUtf8Copy(const std::string& text) {
    bool valid = true;
    return ValidUtf8(text, valid);
}

std::string Hex(const std::string& bytes) {
    // Two lowercase digits per byte, high nibble first, as Unhex reads them back.
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void PutPath(json& object, const std::string& path) {
    bool valid = true;
    object["path"] = ValidUtf8(path, valid);
    // path_hex is added only when path had to be changed, so a reader can get the exact bytes
    // back.
    if (!valid) object["path_hex"] = Hex(path);
}

json Ranges(const std::vector<ByteRange>& ranges) {
    json list = json::array();
    // Each range is written as a two-element array [start, length].
    for (const ByteRange& r : ranges) list.push_back({r.start, r.length});
    return list;
}

// To a thousandth, so that the line shows no binary noise.
double Rounded(double value) {
    return std::round(value * 1000) / 1000;
}

std::string Line(const json& object) {
    // Indent -1 gives one line with no newlines. Bytes that are not valid UTF-8, in fields not
    // cleaned beforehand, become U+FFFD instead of throwing.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string Iso8601Utc(std::time_t when) {
    // Formats in UTC with a trailing Z, so the text does not depend on the machine's time zone.
    const std::tm tm = UtcTime(when);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

ResultFile::ResultFile(const std::string& path) {
    // "wb" writes each '\n' as is on every platform. A failure throws with the system's reason, so
    // no object exists without a file.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error("cannot create \"" + path + "\": " + std::strerror(errno));
    }
}

ResultFile::~ResultFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void ResultFile::Write(const std::string& line) {
    // The first error sticks: later lines are not attempted, and error_ keeps the first reason.
    if (!error_.empty()) return;
    // errno is cleared so that a failure for which stdio sets no reason falls back to "write
    // error".
    errno = 0;
    // Flushing after every line hands each line to the system before the next one, so a job that
    // stops abruptly leaves its lines up to then.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
        error_ = errno != 0 ? std::strerror(errno) : "write error";
    }
}

std::string ResultFile::JobLine(const JobStart& job_start) {
    json paths = json::array();
    for (const std::string& path : job_start.paths) {
        bool valid = true;
        paths.push_back(ValidUtf8(path, valid));
    }
    json job = {{"type", "job"},
                {"format", "vellum-result"},
                {"format_version", 1},
                {"version", product::kVersion},
                {"started", Iso8601Utc(job_start.started)},
                {"paths", paths},
                {"buffer_size", job_start.buffer_size},
                {"read_from_medium", job_start.read_from_medium},
                {"map", job_start.map}};
    return Line(job);
}

std::string ResultFile::FileLine(const FileOutcome& o, bool map_job) {
    json file = {{"type", "file"}};
    PutPath(file, o.path);
    file["size"] = o.size;
    file["status"] = StatusName(o.status);
    if (o.status == FileStatus::OpenFailed) file["message"] = o.message;
    if (o.status == FileStatus::ReadFailed || o.status == FileStatus::Damaged ||
        o.status == FileStatus::Recovered) {
        file["error_position"] = o.error_position;
    }
    file["readable_bytes"] = o.readable_bytes;
    // For mb_per_s below: 50,000,000 readable bytes over 2.0 s gives 25.0.
    file["seconds"] = o.seconds;
    // The bytes read without an error over the time spent on the file; null when that time was
    // too short for the clock to tell.
    file["mb_per_s"] = o.seconds > 0
                           ? json(Rounded(static_cast<double>(o.readable_bytes) / o.seconds / 1e6))
                           : json(nullptr);
    file["slowest_read"] = {{"position", o.slowest_position}, {"seconds", o.slowest_seconds}};
    file["slow"] = o.slow;
    // The checksum object appears only when the file was checked.
    if (o.checksum.status != ChecksumStatus::None) {
        file["checksum"] = {{"algorithm", o.checksum.algorithm},
                            {"expected", o.checksum.expected},
                            {"actual", o.checksum.actual},
                            {"status", ChecksumStatusName(o.checksum.status)}};
    }
    if (o.rescue.rescued) {
        // The copy a rescue made; "verified" when its bytes matched the manifest.
        json rescue = {
            {"copy", o.rescue.copy.empty() ? json(nullptr) : json(ValidUtf8Copy(o.rescue.copy))},
            {"complete", o.rescue.complete},
            {"mapfile",
             o.rescue.mapfile.empty() ? json(nullptr) : json(ValidUtf8Copy(o.rescue.mapfile))}};
        // completed is written only when true; otherwise it is absent rather than false.
        if (o.rescue.completed) rescue["completed"] = true;
        if (o.checksum.status != ChecksumStatus::None) {
            // A complete copy whose checksum status is Ok is verified; a partial copy never is.
            rescue["verified"] = o.rescue.complete && o.checksum.status == ChecksumStatus::Ok;
        }
        file["rescue"] = rescue;
    }
    // In a map job every file line gets the map fields, so a reader sees the same keys on each
    // line.
    if (o.mapped || map_job) {
        // A file of a map job that needed no map has unit 0 and no ranges.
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
    // bytes is null when the total overflowed, so a reader never takes a wrapped number for the
    // total.
    summary["bytes"] = s.bytes_overflowed ? json(nullptr) : json(s.bytes);
    summary["errors"] = s.errors;
    summary["aborted"] = s.aborted;
    summary["seconds"] = s.seconds;
    summary["ended"] = Iso8601Utc(s.ended);
    if (s.checksums) {
        const ChecksumTally& t = s.checksums->tally;
        summary["checksums"] = {{"manifest", s.checksums->manifest},
                                {"ok", t.ok},
                                {"failed", t.failed},
                                {"unreadable", t.unreadable},
                                {"missing", t.missing},
                                {"not_listed", t.not_listed}};
    }
    if (s.rescue) {
        const RescueTally& r = *s.rescue;
        // completed is written here as a count; the file lines mark each completed copy.
        summary["rescue"] = {{"destination", ValidUtf8Copy(r.destination)},
                             {"complete", r.complete},
                             {"partial", r.partial},
                             {"partial_bytes", r.partial_bytes},
                             {"partial_size", r.partial_size},
                             {"not_copied", r.not_copied},
                             {"completed", static_cast<std::int64_t>(r.completed.size())},
                             {"error", r.failure.empty() ? json(nullptr) : json(r.failure)}};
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

std::vector<std::string> ResultFile::EndLines(const ResultSummary& summary) {
    std::vector<std::string> lines;
    // Missing files' lines come before the summary line, in the problems' order. Other problems
    // get no line here.
    if (summary.checksums) {
        for (const auto& problem : summary.checksums->tally.problems) {
            if (problem.status == ChecksumStatus::Missing)
                lines.push_back(MissingLine(problem.path));
        }
    }
    lines.push_back(SummaryLine(summary));
    return lines;
}

void ResultFile::JobBegins(const JobStart& job) {
    // The line is built before locking so the JSON work does not hold the lock. map_job_ is set
    // under the lock because FileDone reads it.
    const std::string line = JobLine(job);
    const std::lock_guard<std::mutex> lock(mutex_);
    map_job_ = job.map;
    Write(line);
}

void ResultFile::FileDone(const FileOutcome& outcome) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Built inside the lock, since FileLine reads map_job_.
    Write(FileLine(outcome, map_job_));
}

void ResultFile::FolderFailed(const FolderOutcome& outcome) {
    const std::string line = FolderLine(outcome);
    const std::lock_guard<std::mutex> lock(mutex_);
    Write(line);
}

void ResultFile::JobEnds(const ResultSummary& summary) {
    const std::vector<std::string> lines = EndLines(summary);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines) Write(line);
}

void ResultFile::WriteLine(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Write(line);
}

std::string ResultFile::error() const {
    // Returns a copy made under the lock, so it is whole even while a sink call is writing.
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

namespace {

// One line of a result being read, for the messages about it.
class ResultLine {
public:
    // Keeps a reference to name, so the caller's string must outlive this object, as it does in
    // FailedPaths.
    ResultLine(const std::string& name, std::int64_t number) : name_(name), number_(number) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("\"" + name_ + "\", line " + std::to_string(number_) + ": " +
                                 what);
    }

    // The string field key of object; null when it is absent, a failure when it is not a string.
    const std::string* String(const json& object, const char* key) const {
        const auto it = object.find(key);
        if (it == object.end()) return nullptr;
        if (!it->is_string()) Fail(std::string("\"") + key + "\" is not a string");
        // Points into object, so the pointer is good only while object lives.
        return it->get_ptr<const std::string*>();
    }

    const std::string& RequiredString(const json& object, const char* key) const {
        const std::string* value = String(object, key);
        if (value == nullptr) Fail(std::string("no \"") + key + "\"");
        return *value;
    }

    // The bytes "path_hex" spells: two hex digits a byte.
    std::string Unhex(const std::string& hex) const {
        // Example: "2f61" gives the bytes '/' and 'a'; upper- and lowercase digits are both
        // accepted.
        if (hex.size() % 2 != 0) Fail("\"path_hex\" has an odd number of digits");
        const auto digit = [this](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            Fail("\"path_hex\" holds a character that is not a hex digit");
        };
        std::string bytes;
        bytes.reserve(hex.size() / 2);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
        }
        return bytes;
    }

private:
    const std::string& name_;
    std::int64_t number_;
};

// Reads the next line of in into line, without its newline; false at the end of in. ended says
// whether the newline was there. A line longer than kMaxResultLine is a failure: a result never
// has one, and a file that is no result (/dev/zero) may have no end.
bool NextLine(std::streambuf& in, std::string& line, bool& ended, const ResultLine& where) {
    line.clear();
    ended = false;
    // Reads one byte at a time, so a line is measured as it grows and never held past the limit.
    for (int c = in.sbumpc(); c != std::char_traits<char>::eof(); c = in.sbumpc()) {
        if (c == '\n') {
            ended = true;
            return true;
        }
        // Checked before adding, so a line of exactly kMaxResultLine bytes passes and the next
        // byte fails.
        if (line.size() == kMaxResultLine) where.Fail("longer than 1 MiB");
        line += static_cast<char>(c);
    }
    // A last line with no newline still counts when it has bytes; ended stays false for it.
    return !line.empty();
}

}  // namespace

FailedPathList FailedPaths(std::istream& in, const std::string& name) {
    FailedPathList failed;
    const std::string not_result = "\"" + name + "\" is not a vellum result file";
    // Reads through the streambuf directly; a stream without one is no result at all.
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) throw std::runtime_error(not_result);
    bool job_seen = false;
    std::string line;
    bool ended = false;
    for (std::int64_t number = 1;; ++number) {
        const ResultLine where(name, number);
        if (!NextLine(*buffer, line, ended, where)) break;
        // Blank lines are skipped and cannot serve as the job line.
        if (line.empty()) continue;
        // Parsed without exceptions: bad JSON comes back discarded and is judged below.
        const json object = json::parse(line, nullptr, false);
        // Only a final line with no newline may be bad JSON; the paths gathered so far are
        // returned with last_line_cut set. If that was the first line, no job line was seen and
        // the file is rejected at the end.
        if (object.is_discarded() && !ended) {
            // Cut off as it was written; what came before it is whole.
            failed.last_line_cut = true;
            break;
        }
        // The first non-blank line must be an object typed job; otherwise the file is rejected as
        // not a result rather than as a broken one.
        if (!job_seen && (!object.is_object() || object.value("type", json()) != "job")) {
            throw std::runtime_error(not_result + " (line " + std::to_string(number) +
                                     " is not its job line)");
        }
        if (object.is_discarded()) where.Fail("not JSON");
        if (!object.is_object()) where.Fail("not a JSON object");
        const std::string& type = where.RequiredString(object, "type");
        if (type == "job") {
            const std::string* format = where.String(object, "format");
            if (format == nullptr || *format != "vellum-result") {
                throw std::runtime_error(not_result + " (line " + std::to_string(number) +
                                         " names no \"format\":\"vellum-result\")");
            }
            const auto version = object.find("format_version");
            if (version == object.end()) where.Fail("no \"format_version\"");
            if (!version->is_number()) where.Fail("\"format_version\" is not a number");
            // A float such as 1.0 fails, as does any number other than 1.
            if (!version->is_number_integer() || *version != 1) {
                where.Fail("format_version " + version->dump() +
                           ", but this version of Vellum reads format_version 1 only");
            }
            job_seen = true;
            continue;
        }
        if (type != "file" && type != "folder") continue;  // the summary, and lines yet to come
        const std::string& status = where.RequiredString(object, "status");
        const std::string& path = where.RequiredString(object, "path");
        const std::string* hex = where.String(object, "path_hex");
        // path_hex, when present, wins over path, since path may hold U+FFFD in place of the real
        // bytes.
        std::string bytes = hex != nullptr ? where.Unhex(*hex) : path;
        if (bytes.empty()) where.Fail("an empty path");
        bool checksum_failed = false;
        if (const auto checksum = object.find("checksum"); checksum != object.end()) {
            if (!checksum->is_object()) where.Fail("\"checksum\" is not an object");
            const std::string* verdict = where.String(*checksum, "status");
            // A checksum with no status, or with any status but "failed", does not mark the file.
            checksum_failed = verdict != nullptr && *verdict == "failed";
        }
        // Example: a file line with status ok but a failed checksum is listed; a missing line
        // never is; a folder line (list_failed) always is.
        if ((status != "ok" && status != "missing") || checksum_failed) {
            failed.paths.push_back(std::move(bytes));
        }
    }
    // An empty file, or one whose only line was cut, has no job line and is rejected.
    if (!job_seen) throw std::runtime_error(not_result);
    return failed;
}

FailedPathList FailedPaths(const std::string& result_path) {
    namespace fs = std::filesystem;
    // The path's bytes are taken as UTF-8 when converted to the system's path form.
    const fs::path file(std::u8string(result_path.begin(), result_path.end()));
    std::error_code error;
    // An error from is_directory is not reported here; if the path cannot be opened, the stream
    // check below reports it.
    if (fs::is_directory(file, error)) {
        throw std::runtime_error("\"" + result_path + "\" is a folder, not a result file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read \"" + result_path + "\": " + std::strerror(errno));
    }
    try {
        return FailedPaths(in, result_path);
    } catch (const std::ios_base::failure&) {
        // The stream's own failure (a read error) says nothing a user can act on.
        throw std::runtime_error("cannot read \"" + result_path + "\": " + std::strerror(errno));
    }
}

}  // namespace vellum
