/*
 * Keeps a job's result in memory as a ResultSink, filled on the job's thread. JobBegins keeps the
 * job line, FileDone and FolderFailed queue outcomes, and JobEnds keeps the closing lines. Text
 * formats the outcomes only when asked and merges in the front end's speed lines by byte position.
 */
#include "results/job_result.h"

#include "results/result_file.h"

namespace vellum {

void JobResult::JobBegins(const JobStart& job) {
    job_line_ = ResultFile::JobLine(job);
    map_job_ = job.map;
}

void JobResult::FileDone(const FileOutcome& outcome) {
    outcomes_.emplace_back(outcome);
}

void JobResult::FolderFailed(const FolderOutcome& outcome) {
    outcomes_.emplace_back(outcome);
}

void JobResult::JobEnds(const ResultSummary& summary) {
    end_lines_ = ResultFile::EndLines(summary);
    ended_ = true;
}

std::string JobResult::Text() const {
    std::string text = job_line_ + '\n';
    // Every file counts whole in the job's position once it has ended.
    std::int64_t position = 0;
    auto speed = speed_lines_.begin();
    for (const auto& outcome : outcomes_) {
        if (const auto* file = std::get_if<FileOutcome>(&outcome)) {
            position += file->size;
            // A speed line goes before the first file whose end passes its job_bytes. With files
            // of 100 and 200 bytes, a line at 150 lands before the second file. The walk only
            // moves forward, so lines are placed in the order given.
            for (; speed != speed_lines_.end() && speed->job_bytes < position; ++speed) {
                text += speed->line + '\n';
            }
            text += ResultFile::FileLine(*file, map_job_);
        } else {
            text += ResultFile::FolderLine(std::get<FolderOutcome>(outcome));
        }
        text += '\n';
    }
    for (; speed != speed_lines_.end(); ++speed) text += speed->line + '\n';
    for (const std::string& line : end_lines_) text += line + '\n';
    return text;
}

}  // namespace vellum
