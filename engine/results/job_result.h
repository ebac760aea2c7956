#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "job/job_options.h"
#include "results/file_outcome.h"

namespace vellum {

class TReadingThread;

// A job's whole result kept in memory, for a front end that writes it when the job is over (the
// window's "Save Result As..."), where vellum-cli --json writes it line by line as the job goes.
// Both give the same lines, made by ResultFile's line functions in the same order.
//
// Given to the job in JobOptions::result, which then fills it on its own thread: the job line
// when its body begins, every file's and folder's outcome in the order it met them, and the last
// lines when its body ends. A front end reads it only after the job's end-of-thread handler was
// called; until then it is the job's.
class JobResult {
public:
    void Begin(const JobOptions& options, std::uint32_t buffer_size, std::time_t started);
    void AddFile(FileOutcome outcome);
    void AddFolder(const FolderOutcome& outcome);
    void End(const TReadingThread& job);

    // The speed lines a front end made during the job (ResultFile::SpeedLine), each with the
    // job's position (TotalBytes) when it was taken: Text puts each before the first file that
    // had not ended there, where vellum-cli's result has it. For the front end's thread, after
    // the end-of-thread handler was called.
    struct SpeedLine {
        std::int64_t job_bytes = 0;
        std::string line;
    };
    void SetSpeedLines(std::vector<SpeedLine> lines) { speed_lines_ = std::move(lines); }

    // Whether End was called: the job's body has returned.
    bool ended() const { return ended_; }

    // The result as JSON Lines, each line ended by '\n' on every platform, as vellum-cli writes
    // it. The outcomes' lines are made here, not while the job reads.
    std::string Text() const;

private:
    std::string job_line_;
    // In the job's order; a deque, so that a long job's outcomes are never moved as it grows.
    std::deque<std::variant<FileOutcome, FolderOutcome>> outcomes_;
    std::vector<std::string> end_lines_;
    std::vector<SpeedLine> speed_lines_;
    bool ended_ = false;
    bool map_job_ = false;
};

// The result's last lines for a job whose body has returned: the files the checksum manifest
// lists that the job did not meet (checksum mode), then the summary, its time taken as of now.
// For the job thread at the body's end, or the window thread in the end-of-thread handler.
std::vector<std::string> ResultEndLines(const TReadingThread& job);

}  // namespace vellum
