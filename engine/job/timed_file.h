#pragma once

#include <atomic>
#include <cstdint>

#include "platform/file_services.h"

namespace vellum {

class ChecksumStage;

// What a job shows of its reads while they run. The job thread alone writes these; a front end's
// timer on the window thread may read them at any time.
struct ReadProgress {
    std::atomic<std::int64_t> FileSize{0};    // size of the file being read; 0 between files
    std::atomic<std::int64_t> FilePos{0};     // bytes read of the current file
    std::atomic<std::int64_t> TotalBytes{0};  // running total, kept by AddToTotal
    std::atomic<bool> TotalOverflow{false};   // the latest AddToTotal refused its addition

    // The request in progress, for a front end's timer to tell a read that waits long (a drive
    // retrying a sector): when it began (the job's clock), 0 while no request is under way, and
    // its position in the current file.
    std::atomic<std::int64_t> ReadStartedNs{0};
    std::atomic<std::int64_t> ReadPosition{0};

    // Adds n to TotalBytes unless the sum would pass the largest signed 64-bit value; a negative
    // n is always refused. Sets TotalOverflow to whether it refused.
    void AddToTotal(std::int64_t n);
};

// What a timed file's requests answer to: the stop its reading polls, the clock its requests are
// timed by, the bracket around a request that may never return, and the hint that the file's end
// (and with it a notification) is near. The job implements it; a test gives its own clock and stop.
class RequestControl {
public:
    virtual bool Stopped() const = 0;
    virtual std::int64_t NowNs() const = 0;  // monotonic nanoseconds
    // Around each request. RequestEnds may throw to unwind a job whose request was given up or
    // cancelled; a request never returns normally then.
    virtual void RequestBegins() {}
    virtual void RequestEnds() {}
    virtual void NotificationNear() {}

protected:
    ~RequestControl() = default;
};

// Where the bytes of a file's good reads are wanted besides: a rescue's copy of the file. Called
// on the job thread right after each request that brought bytes, while they are in the buffer.
class ReadCopy {
public:
    virtual void Copy(std::int64_t offset, const void* data, std::int64_t n) = 0;

protected:
    ~ReadCopy() = default;
};

// One file of a job as its requests see it: every read of the job goes through here, in order
// from the start or at offsets once a request failed, and each one is timed, published as the
// request in progress and counted into the progress the window reads (the position, the job's
// total, the file's slowest request).
//
// Job thread only, except that once the job was given up in one of its requests (the job thread
// then never touches it again), the thread that ends the job may read and end it.
class TimedFile {
public:
    // copy, when given, gets every good read's bytes at their offset.
    TimedFile(OpenFile& file, ReadProgress& progress, RequestControl& control,
              ReadCopy* copy = nullptr)
        : file_(file), progress_(progress), control_(control), copy_(copy) {}

    TimedFile(const TimedFile&) = delete;
    TimedFile& operator=(const TimedFile&) = delete;

    // Reads the file in order from its start in requests of n bytes, each into the space stage
    // gives (buffer unless it hashes the file) and added to the job's total, until one brings
    // fewer than n bytes (the file's end, or a failure), or after a whole one a stop. The first
    // request is made whatever a stop says. Returns whether the reading ended short of size,
    // the size the file had when it was opened: a request failed at Position().
    bool ReadInOrder(ChecksumStage& stage, void* buffer, std::uint32_t n, std::int64_t size);

    // Reads on in whole requests of n bytes into buffer at offsets from at, the position after a
    // failed request being unspecified, while each brings every byte the file has there, up to
    // end or a stop (polled after each request). at moves on with each whole request: it ends at
    // end, or at the start of the request that failed or that was not made for the stop. Leaves
    // Position() alone.
    void ReadOnAt(std::int64_t& at, std::int64_t end, void* buffer, std::uint32_t n);

    // One request of n bytes at offset into buffer, the position shown being offset: the result
    // of OpenFile::ReadAt.
    std::int64_t ReadAt(void* buffer, std::uint32_t n, std::int64_t offset);

    // The request under way never returned: counts it as ended at now_ns.
    void EndStuckRequest(std::int64_t now_ns);

    // Bytes read in order from the start: where the first failed request began, once one failed.
    std::int64_t Position() const { return position_; }
    // The slowest request so far: how long it took and where it began.
    double SlowestSeconds() const { return slowest_seconds_; }
    std::int64_t SlowestPosition() const { return slowest_position_; }

    std::uint32_t UseUnbuffered() { return file_.UseUnbuffered(); }
    bool Stopped() const { return control_.Stopped(); }
    std::int64_t NowNs() const { return control_.NowNs(); }

private:
    // The read loop of both: whole requests of n bytes from at while at < end and no stop, in
    // order through stage when it is given (size: the file's, for the notification's hint), else
    // at offsets. at moves on with each request, before the next begins. Returns whether the
    // last request was whole.
    bool ReadOn(ChecksumStage* stage, std::int64_t size, std::int64_t& at, std::int64_t end,
                void* buffer, std::uint32_t n);
    // Publishes a request at position as the one in progress; returns when it began.
    std::int64_t BeginRequest(std::int64_t position);
    // Ends the request begun at started_ns, keeping the file's slowest.
    void EndRequest(std::int64_t position, std::int64_t started_ns);
    void NoteSlowest(std::int64_t position, std::int64_t ended_ns, std::int64_t started_ns);

    OpenFile& file_;
    ReadProgress& progress_;
    RequestControl& control_;
    ReadCopy* copy_;
    std::int64_t position_ = 0;
    double slowest_seconds_ = 0;
    std::int64_t slowest_position_ = 0;
};

}  // namespace vellum
