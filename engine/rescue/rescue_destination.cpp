/*
 * Checks and prepares the folder that a rescue copies into, and estimates how much it must write
 * there. Each chosen path is copied into that folder under its last component, as PlaceFor gives
 * it. CheckDestination runs its tests in a fixed order and returns the first refusal as a
 * sentence, or an empty string when all pass. PrepareDestination then makes any missing folders
 * and adds the paths' names to the record file, the JSON list of copies that RecordedNames reads
 * to recognise a folder an earlier rescue wrote. BytesToWrite walks the source trees and, where a
 * record exists, subtracts what the earlier copies already hold.
 */
#include "rescue/rescue_destination.h"

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/copy_target.h"
#include "platform/output_file.h"
#include "rescue/file_copy.h"
#include "rescue/mapfile.h"
#include "results/format_thousands.h"

namespace vellum::rescue {

namespace {

bool IsSeparator(char c, char sep) {
    return c == sep || (sep == '\\' && c == '/');
}

// An empty name gives the folder itself, and no second separator is added after one that already
// ends folder: "/mnt/r/" with "a" gives "/mnt/r/a".
std::string Join(const std::string& folder, const std::string& name, char sep) {
    if (name.empty()) return folder;
    if (!folder.empty() && IsSeparator(folder.back(), sep)) return folder + name;
    return folder + sep + name;
}

// The last component of path, trailing separators aside; empty for a root.
std::string NameOf(const std::string& path, char sep) {
    // With '/' as separator, "/home/u/photos/" gives "photos", while "/" and "a/.." give ""; with
    // '\\', "C:\\" gives "" as a drive's root.
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1], sep)) --end;
    std::size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1], sep)) --start;
    std::string name = path.substr(start, end - start);
    if (sep == '\\' && !name.empty() && name.back() == ':') return {};  // a drive's root
    if (name == "." || name == "..") return {};
    return name;
}

// path with its links resolved as far as it exists, the rest appended: the place a folder that
// is still to be made will have.
std::string Resolved(const std::string& path, char sep) {
    // Moves one component at a time from head to tail until RealPath gives a non-empty result,
    // then joins the tail back on. Example: for "/mnt/x/new/sub" with only "/mnt/x" existing, the
    // result is RealPath("/mnt/x/") joined with "new/sub". path comes back unchanged when no part
    // of it resolves.
    std::string head = path;
    std::string tail;
    for (;;) {
        const std::string real = copy_target::RealPath(head);
        if (!real.empty()) return tail.empty() ? real : Join(real, tail, sep);
        const std::string name = NameOf(head, sep);
        if (name.empty()) return path;
        std::size_t end = head.size();
        while (end > 0 && IsSeparator(head[end - 1], sep)) --end;
        tail = tail.empty() ? name : name + sep + tail;
        head = head.substr(0, end - name.size());
        if (head.empty()) return path;
    }
}

// Whether inner is outer or lies below it.
bool Inside(const std::string& inner, const std::string& outer, char sep) {
    if (outer.empty()) return false;
    if (sep == '\\') {
        // With '\\' paths, ASCII case is ignored and '/' counts as '\\', so "C:/Data" and
        // "c:\\data" compare equal.
        auto lower = [](std::string s) {
            for (char& c : s) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c == '/') c = '\\';
            }
            return s;
        };
        const std::string i = lower(inner);
        const std::string o = lower(outer);
        return i == o || (i.size() > o.size() && i.compare(0, o.size(), o) == 0 &&
                          (IsSeparator(o.back(), sep) || IsSeparator(i[o.size()], sep)));
    }
    // After the shared prefix a separator must follow, unless outer ends with one: "/data/a/b"
    // lies inside "/data/a", while "/data/ab" does not.
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            (outer.back() == sep || inner[outer.size()] == sep));
}

// The folder that exists at path or nearest above it.
std::string ExistingFolder(const std::string& path, char sep) {
    // Climbs one component at a time until Look finds a folder. A root, whose name is empty, is
    // returned as it stands, and a relative path with no existing folder above it ends as an empty
    // string.
    std::string at = path;
    while (!at.empty()) {
        if (copy_target::Look(at, true).folder) return at;
        const std::string name = NameOf(at, sep);
        if (name.empty()) return at;
        std::size_t end = at.size();
        while (end > 0 && IsSeparator(at[end - 1], sep)) --end;
        at = at.substr(0, end - name.size());
        // Trailing separators are dropped, except that a lone "/" and a three-character drive root
        // such as "C:\\" keep theirs.
        while (at.size() > 1 && IsSeparator(at.back(), sep) && !(sep == '\\' && at.size() == 3)) {
            at.pop_back();
        }
    }
    return at;
}

bool FolderIsEmpty(const std::string& folder, FileServices& files) {
    ListingStart start = files.ListFolder(folder);
    // A folder that cannot be listed counts as not empty, so CheckDestination then asks for a
    // record; reading one entry is enough to decide.
    if (!start.listing) return false;
    FolderEntry entry;
    return !start.listing->Next(entry);
}

// The bytes still to write for one file of size bytes whose copy goes to place.
std::int64_t FileBytesToWrite(const std::string& place, std::int64_t size) {
    // A mapfile whose map has the file's size decides first, leaving its unfinished bytes: 1000
    // bytes with 600 finished give 400. Otherwise a regular file of the same size at place counts
    // as nothing to write, and anything else is written whole.
    if (size <= 0) return 0;
    RescueMap map;
    std::string error;
    if (LoadMapfile(MapfileFor(place), map, error) == 1 && map.Size() == size) {
        return size - map.BytesWith(kFinished);
    }
    const copy_target::Entry copy = copy_target::Look(place, false);
    if (copy.regular && copy.size == size) return 0;
    return size;
}

// folder: whether path is a folder, as its listing told (the top-level paths are asked).
std::int64_t TreeBytesToWrite(const std::string& path, const std::string& place, bool folder,
                              FileServices& files, int depth, bool copies) {
    if (folder) {
        // Folders nested more than 4096 deep, and folders that cannot be listed, add nothing; the
        // depth limit bounds the recursion.
        if (depth > 4096) return 0;
        ListingStart start = files.ListFolder(path);
        if (!start.listing) return 0;
        std::int64_t total = 0;
        const char sep = files.Separator();
        FolderEntry entry;
        while (start.listing->Next(entry)) {
            if (entry.kind == EntryKind::Folder || entry.kind == EntryKind::File) {
                total +=
                    TreeBytesToWrite(Join(path, entry.name, sep), Join(place, entry.name, sep),
                                     entry.kind == EntryKind::Folder, files, depth + 1, copies);
            }
        }
        return total;
    }
    const std::int64_t size = files.FileSizeOf(path);
    // Without copies to consult, a file counts at its full size, and a size below 0 counts as 0.
    if (!copies) return size > 0 ? size : 0;
    return FileBytesToWrite(place, size);
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Refusal(const std::string& dest, const std::string& why) {
    return "Cannot rescue to " + Quoted(dest) + ": " + why + ".";
}

}  // namespace

// A trailing separator does not change the place: "/home/u/photos/" under "/mnt/r" gives
// "/mnt/r/photos". A path with an empty name, such as a root, gives dest itself.
std::string PlaceFor(const std::string& path, const std::string& dest, char sep) {
    return Join(dest, NameOf(path, sep), sep);
}

std::int64_t BytesToWrite(const std::string& dest, const std::vector<std::string>& paths,
                          FileServices& files) {
    // Without an earlier rescue's record there are no copies to count.
    bool recorded = false;
    RecordedNames(dest, files.Separator(), recorded);
    std::int64_t total = 0;
    for (const std::string& path : paths) {
        total += TreeBytesToWrite(path, PlaceFor(path, dest, files.Separator()),
                                  files.FolderExists(path), files, 0, recorded);
    }
    return total;
}

// A missing or unreadable record gives no names. So does any json exception from parsing, from a
// missing "copies" or "name", or from a name that is not a string; in each of these cases recorded
// stays false.
std::vector<std::string> RecordedNames(const std::string& dest, char sep, bool& recorded) {
    recorded = false;
    std::string text;
    if (copy_target::ReadWholeFile(Join(dest, kRecordName, sep), text) != 1) return {};
    std::vector<std::string> names;
    try {
        const nlohmann::json record = nlohmann::json::parse(text);
        for (const auto& copy : record.at("copies"))
            names.push_back(copy.at("name").get<std::string>());
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    recorded = true;
    return names;
}

std::string CheckDestination(const std::string& dest, const std::vector<std::string>& paths,
                             FileServices& files) {
    const char sep = files.Separator();
    const copy_target::Entry at = copy_target::Look(dest, true);
    if (at.exists && !at.folder) return Refusal(dest, "it is a file, not a folder");

    // Containment is tested on resolved paths, so a link or a folder still to be made cannot hide
    // that the copies would land inside a source, or a source inside the copies.
    const std::string real_dest = Resolved(dest, sep);
    for (const std::string& path : paths) {
        const std::string real_path = Resolved(path, sep);
        if (Inside(real_dest, real_path, sep)) {
            return Refusal(dest, "it lies inside " + Quoted(path));
        }
        if (Inside(real_path, real_dest, sep)) {
            return Refusal(dest, Quoted(path) + " lies inside it");
        }
    }
    // Two paths with the same last component, such as "/a/photos" and "/b/photos", would share one
    // place, so the pair is refused.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (NameOf(paths[i], sep) == NameOf(paths[j], sep)) {
                return Refusal(dest, Quoted(paths[j]) + " and " + Quoted(paths[i]) +
                                         " would both be copied to " +
                                         Quoted(PlaceFor(paths[i], dest, sep)));
            }
        }
    }

    // A non-empty dest is used only when its record shows that an earlier rescue wrote it. Even
    // then, each path's place must be named in the record or not exist yet. A path with an empty
    // name, whose place is dest itself, is refused unless the record holds an empty name.
    if (at.exists && !FolderIsEmpty(dest, files)) {
        bool recorded = false;
        const std::vector<std::string> names = RecordedNames(dest, sep, recorded);
        if (!recorded) {
            return Refusal(dest, "it is not empty, and no earlier rescue wrote it");
        }
        for (const std::string& path : paths) {
            const std::string name = NameOf(path, sep);
            const std::string place = PlaceFor(path, dest, sep);
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                (name.empty() || copy_target::Look(place, false).exists)) {
                return Refusal(dest,
                               Quoted(place) + " is in the way, and no earlier rescue wrote it");
            }
        }
    }

    // A probe file shows whether new files can be made where the copies go.
    const std::string folder = ExistingFolder(dest, sep);
    // The probe goes in the nearest existing folder, since dest may not exist yet; the process id
    // in its name keeps concurrent checks apart, and the probe is removed after the test.
    const std::string probe =
        Join(folder, std::string(kRecordName) + ".probe" + std::to_string(output_file::ProcessId()),
             sep);
    const int fd = output_file::OpenNew(probe);
    if (fd < 0) {
        const int error = errno;
        if (error == EROFS || error == EACCES || error == EPERM) {
            return Refusal(dest, "it is read-only");
        }
        return Refusal(dest, output_file::ErrorText(error));
    }
    output_file::CloseFile(fd);
    copy_target::Remove(probe);

    // A negative FreeBytes result skips the space test below.
    const std::int64_t needed = BytesToWrite(dest, paths, files);
    const std::int64_t free = copy_target::FreeBytes(folder);
    if (free >= 0 && needed > free) {
        return Refusal(dest, "the copies need " + FormatThousands(needed) + " bytes, and " +
                                 FormatThousands(free) + " bytes are free");
    }
    return {};
}

bool PrepareDestination(const std::string& dest, const std::vector<std::string>& paths, char sep,
                        std::string& error, bool* earlier) {
    // The folders from the nearest existing one down to dest.
    std::vector<std::string> missing;
    // Climbs from dest until Look finds something that exists, collecting the missing folders,
    // then creates them from the top down so that each has its parent: for "/mnt/r/a/b" with only
    // "/mnt/r" there, "/mnt/r/a/" is made, then "/mnt/r/a/b".
    for (std::string at = dest; !copy_target::Look(at, true).exists;) {
        missing.push_back(at);
        const std::string name = NameOf(at, sep);
        if (name.empty()) break;
        std::size_t end = at.size();
        while (end > 0 && IsSeparator(at[end - 1], sep)) --end;
        at = at.substr(0, end - name.size());
        if (at.empty()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (copy_target::MakeFolder(*it, 0777) != 0) {
            error = "Cannot create folder " + Quoted(*it) + ". " + output_file::ErrorText(errno);
            return false;
        }
    }

    bool recorded = false;
    std::vector<std::string> names = RecordedNames(dest, sep, recorded);
    if (earlier != nullptr) *earlier = recorded;
    nlohmann::json record = {{"format_version", 1}, {"copies", nlohmann::json::array()}};
    std::string text;
    // The earlier record is read whole again so that any other fields in it are kept; if it is not
    // an object with a "copies" array, a fresh record replaces it.
    if (recorded && copy_target::ReadWholeFile(Join(dest, kRecordName, sep), text) == 1) {
        nlohmann::json earlier = nlohmann::json::parse(text, nullptr, false);
        if (earlier.is_object() && earlier.contains("copies") && earlier["copies"].is_array()) {
            record = std::move(earlier);
        }
    }
    // A name that is already recorded, or given by an earlier path in this call, is added only
    // once.
    for (const std::string& path : paths) {
        const std::string name = NameOf(path, sep);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        record["copies"].push_back({{"name", name}, {"path", path}});
    }
    // Indented by one space; bytes that are not valid UTF-8 are replaced rather than making dump
    // throw.
    text = record.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    const std::string path = Join(dest, kRecordName, sep);
    const std::string temporary = path + ".tmp" + std::to_string(output_file::ProcessId());
    copy_target::Remove(temporary);
    const int fd = output_file::OpenNew(temporary);
    bool ok = fd >= 0;
    // saved keeps OpenNew's errno when the open failed; the writes and the close replace it only
    // when they fail themselves.
    int saved = errno;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const long n = output_file::WriteSome(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            saved = n == 0 ? ENOSPC : errno;
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (fd >= 0 && output_file::CloseFile(fd) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    if (ok && output_file::ReplaceWith(temporary, path) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        copy_target::Remove(temporary);
        error = "Cannot create file " + Quoted(path) + ". " + output_file::ErrorText(saved);
    }
    return ok;
}

}  // namespace vellum::rescue
