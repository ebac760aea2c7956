#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::test {

// A temporary folder tree for one test, removed with everything in it by the destructor (modes
// are restored first, so folders made unreadable are removed too).
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Each returns the full path of what it made; parent folders are made as needed.
    std::string Folder(const std::string& relative);
    std::string File(const std::string& relative, std::int64_t size);
    std::string File(const std::string& relative, std::string_view content);
    std::string Link(const std::string& relative, const std::string& target);
    std::string Fifo(const std::string& relative);

private:
    std::string root_;
};

}  // namespace vellum::test
