#include "results/job_result.h"

#include <chrono>
#include <ctime>

#ifdef VELLUM_HAVE_CHECKSUMS
#include "checksums/checksum_check.h"
#endif
#include "job/reading_thread.h"
#include "rescue/rescue_stage.h"
#include "results/result_file.h"

namespace vellum {

void JobResult::Begin(const JobOptions& options, std::uint32_t buffer_size, std::time_t started) {
    job_line_ = ResultFile::JobLine(options, buffer_size, started);
    map_job_ = options.map;
}

void JobResult::AddFile(FileOutcome outcome) {
    outcomes_.emplace_back(std::move(outcome));
}

void JobResult::AddFolder(const FolderOutcome& outcome) {
    outcomes_.emplace_back(outcome);
}

void JobResult::End(const TReadingThread& job) {
    end_lines_ = ResultEndLines(job);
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

std::vector<std::string> ResultEndLines(const TReadingThread& job) {
    std::vector<std::string> lines;
    const ResultChecksums* checksums = nullptr;
#ifdef VELLUM_HAVE_CHECKSUMS
    ResultChecksums tally;
    if (const auto& sums = job.Options().sums) {
        tally = {sums->manifest_name(), sums->Totals(job.Terminated(), job.Options().paths)};
        checksums = &tally;
        for (const auto& problem : tally.tally.problems) {
            if (problem.status == ChecksumStatus::Missing) {
                lines.push_back(ResultFile::MissingLine(problem.path));
            }
        }
    }
#endif
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job.StartTime).count();
    lines.push_back(ResultFile::SummaryLine(
        {job.FileCount, job.FolderCount, job.TotalBytes.load(), job.TotalOverflow.load(),
         job.ErrorCount, job.Terminated(), seconds, std::time(nullptr), checksums,
         job.Rescue() != nullptr ? &job.Rescue()->Tally() : nullptr}));
    return lines;
}

}  // namespace vellum
