#include "job_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <optional>

#include "job/job_size_counter.h"
#include "job/reading_thread.h"
#include "results/file_outcome.h"
#include "results/result_file.h"
#include "speed/speed_view.h"

namespace vellum::ui::main_window {

namespace {

// Samples before the speed is shown at all: a few ticks, so that the first number is not one
// request's luck.
constexpr std::size_t kSpeedAfterPoints = 5;

}  // namespace

JobProgress::JobProgress(QProgressBar* bar, QLabel* files, QLabel* elapsed, QLabel* speed,
                         QLabel* left, speed::SpeedView* view)
    : bar_(bar), files_(files), elapsed_(elapsed), speed_(speed), left_(left), view_(view) {
    view_->Clear(&meter_);
}

JobProgress::~JobProgress() = default;

void JobProgress::Start(const JobOptions& options) {
    counter_.reset();  // the last job's, stopped at its end: the wait is at most one entry
    counter_ = std::make_unique<JobSizeCounter>(options);
    meter_ = SpeedMeter();
    skipped_bytes_ = 0;
    files_begun_ = 0;
    final_bytes_ = -1;
    final_files_ = -1;
    view_->Clear(&meter_);
    bar_->setValue(bar_->minimum());
    bar_->setFormat(QString());
    for (QLabel* label : {files_, elapsed_, speed_, left_}) label->clear();
    clock_.start();
    counter_->Start();
    meter_.Add(0, 0, 0);
}

std::int64_t JobProgress::JobSize() const {
    return counter_ && counter_->Done() ? counter_->Bytes() : -1;
}

void JobProgress::FileStarted(std::int64_t position, const std::string& path) {
    ++files_begun_;
    view_->AddFile(position, QString::fromStdString(path));
}

void JobProgress::FileFinished(std::int64_t position, const FileOutcome& outcome) {
    const std::int64_t skipped = SkippedBytes(outcome);
    skipped_bytes_ += skipped;
    if (outcome.status == FileStatus::ReadFailed || outcome.status == FileStatus::Damaged) {
        // The job has just counted the file whole: it ends at position.
        view_->AddDamaged(position - outcome.size + outcome.error_position, position,
                          QString::fromStdString(outcome.path));
    }
}

void JobProgress::SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void JobProgress::Sample(const TReadingThread& job) {
    const std::int64_t position = job.TotalBytes.load(std::memory_order_relaxed);
    meter_.Add(static_cast<double>(clock_.nsecsElapsed()) / 1e9, position,
               position - skipped_bytes_);
}

void JobProgress::Show(const TReadingThread& job) {
    Sample(job);
    const bool counted = final_bytes_ >= 0 || (counter_ && counter_->Done());
    const std::int64_t size = final_bytes_ >= 0 ? final_bytes_ : counter_ ? counter_->Bytes() : 0;
    const std::int64_t files = final_files_ >= 0 ? final_files_ : counter_ ? counter_->Files() : 0;
    const std::int64_t position = meter_.Latest().position;
    view_->SetJobSize(counted ? size : std::max(size, position));

    if (counted && size > 0) {
        const auto permille =
            static_cast<int>(std::clamp<std::int64_t>(position, 0, size) * bar_->maximum() / size);
        if (bar_->value() != permille) bar_->setValue(permille);
    } else if (counted) {
        bar_->setValue(bar_->maximum());
    }
    const QString bytes =
        QString::fromStdString(PartOfText(position, std::max(size, position), counted, "/"));
    const QString format = counted ? QStringLiteral("%p%  ") + bytes : bytes;
    if (bar_->format() != format) bar_->setFormat(format);
    SetText(files_, QStringLiteral("%1 of %2%3 files")
                        .arg(files_begun_)
                        .arg(std::max(files, files_begun_))
                        .arg(counted ? QString() : QStringLiteral("+")));
    SetText(elapsed_, QString::fromStdString(ClockText(meter_.Latest().t)));
    if (meter_.Curve().size() >= kSpeedAfterPoints) {
        SetText(speed_, QString::fromStdString(SpeedText(meter_.MegabytesPerSecond())) +
                            QStringLiteral(" MB/s"));
    }
    std::optional<double> left;
    if (counted) left = meter_.SecondsLeft(size);
    SetText(left_,
            left ? QString::fromStdString(ClockText(*left)) + QStringLiteral(" left") : QString());
    view_->Refresh();
}

std::vector<JobResult::SpeedLine> JobProgress::SpeedLines() const {
    std::vector<JobResult::SpeedLine> lines;
    double t = 0;
    std::int64_t read = 0;
    for (const SpeedMeter::Point& p : meter_.Curve()) {
        if (p.t - t < 1.0) continue;
        const double mb_per_s = static_cast<double>(p.read - read) / (p.t - t) / 1e6;
        lines.push_back({p.position, ResultFile::SpeedLine(p.t, p.position, mb_per_s)});
        t = p.t;
        read = p.read;
    }
    return lines;
}

void JobProgress::Finish(const TReadingThread& job) {
    if (counter_) counter_->Stop();
    // The body has returned: its plain counters may be read, and they are the job's size.
    if (!job.Terminated() && !job.TotalOverflow.load()) {
        final_bytes_ = job.TotalBytes.load();
        final_files_ = job.FileCount;
    }
    Show(job);
    left_->clear();
}

}  // namespace vellum::ui::main_window
