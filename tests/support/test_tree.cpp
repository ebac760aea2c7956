/*
 * Creates a per-test folder under TMPDIR or /tmp and fills it with folders, files of a given size
 * or content, symbolic links and FIFOs. Each call first makes any missing parent folders. The
 * destructor restores owner permissions before removing the tree, because removal needs to list
 * and write into every folder.
 */
#include "test_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace vellum::test {

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vellum-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = buffer.data();
}

TempTree::~TempTree() {
    std::error_code error;
    // skip_permission_denied lets the walk pass over folders it cannot open instead of stopping.
    // Every error goes to error, so the destructor never throws.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Links are skipped so that permission changes stay inside the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    // A folder made unreadable hides its contents from the walk above; open it up and retry.
    for (int attempt = 0; attempt < 3 && fs::exists(root_, error); ++attempt) {
        for (auto it = fs::recursive_directory_iterator(root_, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink(error)) chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(root_, error);
    }
}

namespace {
void MakeParents(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
}
}  // namespace

std::string TempTree::Folder(const std::string& relative) {
    const std::string path = Path(relative);
    fs::create_directories(path);
    return path;
}

std::string TempTree::File(const std::string& relative, std::int64_t size) {
    const std::string path = Path(relative);
    MakeParents(path);
    std::ofstream out(path, std::ios::binary);
    // Example: 100000 bytes are written as 65536 then 34464 'v' bytes. A size of zero or less
    // gives an empty file.
    std::string chunk(65536, 'v');
    for (std::int64_t left = size; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, 65536));
        out.write(chunk.data(), n);
        left -= n;
    }
    // A failed open or write shows up only here, after the loop.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempTree::File(const std::string& relative, std::string_view content) {
    const std::string path = Path(relative);
    MakeParents(path);
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempTree::Link(const std::string& relative, const std::string& target) {
    const std::string path = Path(relative);
    MakeParents(path);
    // target is stored as given, so a relative target is resolved from the link's own folder.
    if (symlink(target.c_str(), path.c_str()) != 0) throw std::runtime_error("symlink " + path);
    return path;
}

std::string TempTree::Fifo(const std::string& relative) {
    const std::string path = Path(relative);
    MakeParents(path);
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    return path;
}

}  // namespace vellum::test
