#pragma once

#include <cstdint>
#include <string>

namespace vellum::test {

// A tmpfs of a fixed size mounted on a fresh temporary folder for the lifetime of the object:
// a file system that fills up, or that can be made read-only, for the tests of writers. Needs
// root (or the right to mount); without it mounted() is false and reason() says why, and the
// test skips. The destructor unmounts it and removes the folder.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::int64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::string& root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Remounts it read-only; false when that fails.
    bool MakeReadOnly();

private:
    std::string dir_;
    std::string root_;
    bool mounted_ = false;
    std::string reason_;
};

// Skips the test (GTEST_SKIP) when fs is not mounted.
#define VELLUM_NEED_TMPFS(fs)                                               \
    do {                                                                    \
        if (!(fs).mounted()) GTEST_SKIP() << "no tmpfs: " << (fs).reason(); \
    } while (0)

}  // namespace vellum::test
