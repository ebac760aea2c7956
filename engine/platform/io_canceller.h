#pragma once

namespace vellum {

// Lets one thread cancel another thread's blocking I/O request, where the OS offers that
// (Windows: CancelSynchronousIo, after which the read returns with an error). Elsewhere nothing
// can be cancelled: Supported() is false and Cancel does nothing.
class IoCanceller {
public:
    IoCanceller() = default;
    ~IoCanceller();
    IoCanceller(const IoCanceller&) = delete;
    IoCanceller& operator=(const IoCanceller&) = delete;

    // Whether this platform can cancel a blocking request at all.
    static bool Supported();

    // On the thread whose requests may be cancelled, once, before its first request.
    void BindToCurrentThread();

    // Any other thread: cancels the bound thread's blocking request, if one is under way.
    void Cancel();

private:
    void* thread_ = nullptr;  // the bound thread's handle, where the platform has one
};

}  // namespace vellum
