#include "rescue/file_copy.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/copy_target.h"
#include "platform/output_file.h"

namespace vellum::rescue {

namespace {

// Longest name the temporary name is made from as it is; a longer one is hashed, so that the
// temporary name stays within the file system's limit on a name's length (255).
constexpr std::size_t kLongName = 200;

// Of a copy whose mapfile cannot be written for want of space, the finished bytes at its end
// given up at first (doubled on each try), to make room for the mapfile.
constexpr std::int64_t kGiveUpFirst = 64 << 10;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Reason(int error) {
    return output_file::ErrorText(error);
}

}  // namespace

std::string MapfileFor(const std::string& place) {
    return place + ".vellum-map";
}

std::string TemporaryFor(const std::string& place) {
    const std::size_t slash = place.find_last_of(output_file::Separators());
    const std::string folder =
        slash == std::string::npos ? std::string() : place.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? place : place.substr(slash + 1);
    if (name.size() > kLongName) {
        return folder + ".vellum-part-" + std::to_string(std::hash<std::string>{}(name));
    }
    return folder + "." + name + ".vellum-part";
}

CopyState StateOf(const std::string& place, std::int64_t size, RescueMap* map) {
    RescueMap found;
    std::string error;
    if (LoadMapfile(MapfileFor(place), found, error) == 1 && found.Size() == size &&
        copy_target::Look(place, false).regular) {
        if (map != nullptr) *map = std::move(found);
        return CopyState::Partial;
    }
    const copy_target::Entry copy = copy_target::Look(place, false);
    if (copy.regular && copy.size == size && !copy_target::Look(MapfileFor(place), false).exists) {
        return CopyState::Complete;
    }
    return CopyState::Missing;
}

FileCopy::~FileCopy() {
    CloseQuietly();
}

void FileCopy::CloseQuietly() {
    if (fd_ >= 0) copy_target::Close(fd_);
    fd_ = -1;
}

bool FileCopy::Begin(const std::string& place, std::int64_t size, std::int64_t mtime_ns,
                     unsigned mode, std::vector<std::string> comments, std::string& error,
                     bool known_new) {
    CloseQuietly();
    place_ = place;
    temporary_.clear();
    size_ = size < 0 ? 0 : size;
    mtime_ns_ = mtime_ns;
    mode_ = mode;
    comments_ = std::move(comments);
    complete_ = false;
    continuing_ = !known_new && StateOf(place, size_, &map_) == CopyState::Partial;
    if (continuing_) {
        fd_ = copy_target::OpenForWriting(place, false);
        if (fd_ < 0) {
            error = "Cannot write file " + Quoted(place) + ". " + Reason(errno);
            return false;
        }
        return true;
    }
    // A whole copy: what an earlier pass left of this file (a copy of another size, a mapfile
    // that does not fit it, a temporary file) is replaced.
    map_ = RescueMap(size_, kNonTried);
    if (!known_new && copy_target::Remove(MapfileFor(place)) != 0) {
        error = "Cannot remove file " + Quoted(MapfileFor(place)) + ". " + Reason(errno);
        return false;
    }
    temporary_ = TemporaryFor(place);
    if (!known_new) copy_target::Remove(temporary_);
    fd_ = copy_target::OpenForWriting(temporary_, true, mode_);
    if (fd_ < 0) {
        error = "Cannot create file " + Quoted(temporary_) + ". " + Reason(errno);
        return false;
    }
    return true;
}

bool FileCopy::Write(std::int64_t offset, const void* data, std::size_t n, std::string& error) {
    if (n == 0) return true;
    if (copy_target::WriteAt(fd_, data, n, offset) < 0) {
        error = "Cannot write file " + Quoted(temporary_.empty() ? place_ : temporary_) + ". " +
                Reason(errno);
        return false;
    }
    map_.Mark(offset, static_cast<std::int64_t>(n), kFinished);
    return true;
}

void FileCopy::MarkBad(std::int64_t pos, std::int64_t size) {
    map_.Mark(pos, size, kBad);
}

bool FileCopy::Finish(std::string& error) {
    if (!map_.Complete()) return LeavePartial(error);
    // The whole file is in the copy: its size, time and permissions, then its own name (for a
    // new copy) or no mapfile (for a continued one).
    // A new copy written whole has its size already; a continued one may have been longer.
    const std::string written = temporary_.empty() ? place_ : temporary_;
    if ((temporary_.empty() && copy_target::SetSize(fd_, size_) != 0) ||
        copy_target::SetTimesAndMode(
            fd_, written, mtime_ns_, mode_,
            !temporary_.empty() ? !copy_target::CreatedExactly(mode_) : true) != 0) {
        error = "Cannot write file " + Quoted(written) + ". " + Reason(errno);
        std::string ignored;
        LeavePartial(ignored);
        return false;
    }
    if (copy_target::Close(fd_) != 0) {
        fd_ = -1;
        error = "Cannot write file " + Quoted(written) + ". " + Reason(errno);
        return false;
    }
    fd_ = -1;
    if (!temporary_.empty()) {
        if (copy_target::Rename(temporary_, place_) != 0) {
            error = "Cannot create file " + Quoted(place_) + ". " + Reason(errno);
            return false;
        }
    } else if (copy_target::Remove(MapfileFor(place_)) != 0) {
        error = "Cannot remove file " + Quoted(MapfileFor(place_)) + ". " + Reason(errno);
        return false;
    }
    complete_ = true;
    return true;
}

bool FileCopy::Interrupt(std::string& error) {
    if (fd_ < 0) return true;
    return LeavePartial(error);
}

bool FileCopy::LeavePartial(std::string& error) {
    const std::string written = temporary_.empty() ? place_ : temporary_;
    std::string failure;
    // The copy's own size, with holes for what it lacks; the owner may still write it, for the
    // passes that complete it. Its data on the disk before the mapfile that calls it finished.
    if (copy_target::SetSize(fd_, size_) != 0 ||
        copy_target::SetTimesAndMode(fd_, written, mtime_ns_, mode_ | 0200) != 0 ||
        copy_target::SyncData(fd_) != 0) {
        failure = Reason(errno);
    }
    std::string save_error;
    bool saved = failure.empty() && SaveMapfile(MapfileFor(place_), map_, comments_, save_error);
    // No room for the mapfile (the disk is full): a new copy gives up finished bytes at its end
    // until the mapfile fits. A continued copy keeps its earlier mapfile, which tells less than
    // the copy holds and so still holds true.
    for (std::int64_t give_up = kGiveUpFirst; !saved && failure.empty() && !temporary_.empty();
         give_up *= 2) {
        std::int64_t end = 0;
        for (const MapBlock& b : map_.Blocks()) {
            if (b.status == kFinished) end = b.pos + b.size;
        }
        if (end == 0) break;
        const std::int64_t cut = end > give_up ? end - give_up : 0;
        map_.Mark(cut, size_ - cut, kNonTried);
        if (copy_target::SetSize(fd_, cut) != 0 || copy_target::SetSize(fd_, size_) != 0) break;
        saved = SaveMapfile(MapfileFor(place_), map_, comments_, save_error);
        if (cut == 0) break;
    }
    if (copy_target::Close(fd_) != 0 && failure.empty()) failure = Reason(errno);
    fd_ = -1;
    if (!failure.empty()) {
        error = "Cannot write file " + Quoted(written) + ". " + failure;
        return false;
    }
    if (!saved) {
        error = "Cannot create file " + Quoted(MapfileFor(place_)) + ". " + save_error;
        return false;
    }
    if (!temporary_.empty() && copy_target::Rename(temporary_, place_) != 0) {
        error = "Cannot create file " + Quoted(place_) + ". " + Reason(errno);
        // Without its copy under the name it describes, the mapfile would mislead.
        copy_target::Remove(MapfileFor(place_));
        return false;
    }
    temporary_.clear();
    return true;
}

}  // namespace vellum::rescue
