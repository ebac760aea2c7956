/*
 * Turns a job's notifications and the window timer's ticks into the progress figures both windows
 * show. Start resets every figure, starts a fresh size counter and gives the speed meter a zero
 * point; Sample then feeds the meter with the job's position and the bytes actually read, which is
 * the position minus the skipped bytes that FileFinished adds up. Finish stops the counter and,
 * when the job ran to its end without a stop or an overflow, takes the job's own totals in place
 * of the counter's. Shown, PlotExtent and JobSize read these figures, and SpeedLines resamples the
 * meter's curve to one line a second.
 */
#include "job_figures.h"

#include <algorithm>

#include "job/job_size_counter.h"
#include "job/reading_thread.h"
#include "results/file_outcome.h"
#include "results/result_file.h"

namespace vellum::frontend {

namespace {

// Samples before the speed is shown at all: a few ticks, so that the first number is not one
// request's luck.
constexpr std::size_t kSpeedAfterPoints = 5;

}  // namespace

std::string JobFigures::Texts::BarText() const {
    // permille / 10 truncates, so 415 shows as "41%" and the bar reaches "100%" only at the full
    // size.
    return counted ? std::to_string(permille / 10) + "%  " + bytes : bytes;
}

JobFigures::JobFigures() = default;
JobFigures::~JobFigures() = default;

void JobFigures::Start(const JobOptions& options, FileServices& files) {
    counter_.reset();  // the last job's, stopped at its end: the wait is at most one entry
    counter_ = std::make_unique<JobSizeCounter>(options, files);
    meter_ = SpeedMeter();
    skipped_bytes_ = 0;
    files_begun_ = 0;
    final_bytes_ = -1;
    final_files_ = -1;
    finished_ = false;
    start_ = std::chrono::steady_clock::now();
    counter_->Start();
    // The zero point is the baseline that SpeedLines measures its first interval from, and it
    // counts toward kSpeedAfterPoints.
    meter_.Add(0, 0, 0);
}

std::int64_t JobFigures::JobSize() const {
    // -1 until the counter has reached the end, even if it has counted some bytes already.
    return counter_ && counter_->Done() ? counter_->Bytes() : -1;
}

void JobFigures::FileStarted(std::int64_t) {
    ++files_begun_;
}

std::optional<std::pair<std::int64_t, std::int64_t>> JobFigures::FileFinished(
    std::int64_t position, const FileOutcome& outcome) {
    // Added for every finished file, whatever its status, before the check below.
    skipped_bytes_ += SkippedBytes(outcome);
    if (outcome.status != FileStatus::ReadFailed && outcome.status != FileStatus::Damaged) {
        return std::nullopt;
    }
    // The job has just counted the file whole: it ends at position.
    return std::make_pair(position - outcome.size + outcome.error_position, position);
}

void JobFigures::Sample(const TReadingThread& job) {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    Sample(t, job.TotalBytes.load(std::memory_order_relaxed));
}

void JobFigures::Sample(double t, std::int64_t position) {
    // Subtracting the skipped bytes makes the speed count only bytes that were read, while the x
    // position still advances by whole files.
    meter_.Add(t, position, position - skipped_bytes_);
}

void JobFigures::Finish(const TReadingThread& job) {
    if (counter_) counter_->Stop();
    // The body has returned: its plain counters may be read, and they are the job's size.
    if (!job.Terminated() && !job.TotalOverflow.load()) {
        final_bytes_ = job.TotalBytes.load();
        final_files_ = job.FileCount;
    }
    // The last sample comes before finished_ is set, so the final point is the job's end.
    Sample(job);
    finished_ = true;
}

bool JobFigures::Counted() const {
    return final_bytes_ >= 0 || (counter_ && counter_->Done());
}

std::int64_t JobFigures::Size() const {
    return final_bytes_ >= 0 ? final_bytes_ : counter_ ? counter_->Bytes() : 0;
}

std::int64_t JobFigures::PlotExtent() const {
    // Until the size is counted, the job may already be past the partial count; the axis then
    // grows with the position.
    return Counted() ? Size() : std::max(Size(), meter_.Latest().position);
}

JobFigures::Texts JobFigures::Shown() const {
    Texts texts;
    texts.counted = Counted();
    const std::int64_t size = Size();
    const std::int64_t files = final_files_ >= 0 ? final_files_ : counter_ ? counter_->Files() : 0;
    const std::int64_t position = meter_.Latest().position;
    if (texts.counted) {
        // The position is clamped to the size. For example, 1,200 of 2,930 gives 409; a size of 0
        // counts as complete, giving 1000.
        texts.permille =
            size > 0 ? static_cast<int>(std::clamp<std::int64_t>(position, 0, size) * 1000 / size)
                     : 1000;
    }
    // Using the larger of size and position means the text never shows more read than the size.
    texts.bytes = PartOfText(position, std::max(size, position), texts.counted, "/");
    // Likewise, the total shown is never below the files begun.
    texts.files = std::to_string(files_begun_) + " of " +
                  std::to_string(std::max(files, files_begun_)) + (texts.counted ? "" : "+") +
                  " files";
    texts.elapsed = ClockText(meter_.Latest().t);
    // Five points, including Start's zero point, means the speed appears from the fourth tick on.
    if (meter_.Curve().size() >= kSpeedAfterPoints) {
        texts.speed = SpeedText(meter_.MegabytesPerSecond()) + " MB/s";
    }
    // A finished job shows no time left.
    if (texts.counted && !finished_) {
        if (const std::optional<double> left = meter_.SecondsLeft(size)) {
            texts.left = ClockText(*left) + " left";
        }
    }
    return texts;
}

std::vector<JobResult::SpeedLine> JobFigures::SpeedLines() const {
    std::vector<JobResult::SpeedLine> lines;
    double t = 0;
    std::int64_t read = 0;
    for (const SpeedMeter::Point& p : meter_.Curve()) {
        // Points closer than one second to the last line are skipped. For points at 0, 0.5, 1.0,
        // 1.6 and 2.1, lines come at 1.0 and 2.1; the second covers (read at 2.1 - read at 1.0) /
        // 1.1 s / 1e6 MB/s.
        if (p.t - t < 1.0) continue;
        const double mb_per_s = static_cast<double>(p.read - read) / (p.t - t) / 1e6;
        lines.push_back({p.position, ResultFile::SpeedLine(p.t, p.position, mb_per_s)});
        t = p.t;
        read = p.read;
    }
    return lines;
}

}  // namespace vellum::frontend
