#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "results/file_outcome.h"
#include "results/result_sink.h"

namespace vellum {

// A job's whole result kept in memory, for a front end that writes it when the job is over (the
// window's "Save Result As..."), where vellum-cli --json writes it line by line as the job goes.
// Both give the same lines, made by ResultFile's line functions in the same order.
//
// Given to the job as one of its sinks, which it then fills on its own thread: the job line when
// its body begins, every file's and folder's outcome in the order it met them, and the last
// lines when its body ends. A front end reads it only after the job's end-of-thread handler was
// called; until then it is the job's.
class JobResult final : public ResultSink {
public:
    void JobBegins(const JobStart& job) override;
    void FileDone(const FileOutcome& outcome) override;
    void FolderFailed(const FolderOutcome& outcome) override;
    void JobEnds(const ResultSummary& summary) override;

    // The speed lines a front end made during the job (ResultFile::SpeedLine), each with the
    // job's position (TotalBytes) when it was taken: Text puts each before the first file that
    // had not ended there, where vellum-cli's result has it. For the front end's thread, after
    // the end-of-thread handler was called.
    struct SpeedLine {
        std::int64_t job_bytes = 0;
        std::string line;
    };
    void SetSpeedLines(std::vector<SpeedLine> lines) { speed_lines_ = std::move(lines); }

    // Whether JobEnds was called: the job's body has returned.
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

}  // namespace vellum
