#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <unknwn.h>
#include <windows.h>

#include <atomic>

namespace vellum::win32::shell {

// The reference count of a COM object this program implements for the shell to call back. The
// creator holds the first reference and gives it up with Release; the shell holds its own.
class ComObject {
public:
    virtual ~ComObject() = default;

protected:
    ULONG AddReference() { return ++references_; }
    ULONG ReleaseReference() {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace vellum::win32::shell
