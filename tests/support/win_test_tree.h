#pragma once

#include <cstdint>
#include <string>

namespace vellum::test {

// True when the tests run under Wine rather than on Windows.
bool RunningUnderWine();

// A temporary folder tree for one test, made with the wide-character Win32 calls; paths are UTF-8
// with backslashes. The destructor removes everything the tree made, clearing read-only, hidden
// and system attributes first.
class WinTempTree {
public:
    // A new folder below the user's temporary folder.
    WinTempTree();
    // An existing folder used as the root (a drive's root folder, say); only what the tree makes
    // in it is removed.
    explicit WinTempTree(std::string existing_root);
    ~WinTempTree();
    WinTempTree(const WinTempTree&) = delete;
    WinTempTree& operator=(const WinTempTree&) = delete;

    const std::string& root() const { return root_; }
    // root joined with relative (whose separators are backslashes), never doubling one.
    std::string Path(const std::string& relative) const;

    // Each returns the full path of what it made; parent folders are made as needed.
    std::string Folder(const std::string& relative, std::uint32_t attributes = 0);
    std::string File(const std::string& relative, std::int64_t size, std::uint32_t attributes = 0);
    // A link to the folder target, as the system can make one: a junction on Windows; under Wine,
    // which makes no reparse points, a Unix symbolic link, which Wine lists as a folder reparse
    // point.
    std::string FolderLink(const std::string& relative, const std::string& target);

private:
    void MakeParents(const std::string& relative);

    std::string root_;
    bool own_root_ = true;
};

}  // namespace vellum::test
