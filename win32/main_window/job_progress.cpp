/*
 * Feeds a frontend::JobFigures from the job's notifications and samples, and copies its texts and
 * extent onto the bar, five labels and the speed view. Start resets the figures and the display.
 * FileStarted and FileFinished add files and damaged ranges to the view. Show and Finish both end
 * in ShowFigures.
 */
#include "job_progress.h"

#include "controls/label.h"
#include "controls/progress_bar.h"
#include "job/reading_thread.h"
#include "results/file_outcome.h"
#include "speed/speed_view.h"

namespace vellum::win32::main_window {

namespace {

void SetText(Label& label, const std::string& text) {
    const std::wstring wide = Wide(text);
    // Only a changed text is set, so an unchanged caption is not set again at every tick.
    if (label.Text() != wide) label.SetCaption(wide);
}

}  // namespace

JobProgress::JobProgress(ProgressBar& bar, Label& bytes, Label& files, Label& elapsed, Label& speed,
                         Label& left, speed::SpeedView& view)
    : bar_(bar),
      bytes_(bytes),
      files_(files),
      elapsed_(elapsed),
      speed_(speed),
      left_(left),
      view_(view) {
    view_.Clear(&figures_.Meter());
}

void JobProgress::Start(const JobOptions& options) {
    figures_.Start(options);
    view_.Clear(&figures_.Meter());
    bar_.SetPosition(bar_.Min());
    for (Label* label : {&bytes_, &files_, &elapsed_, &speed_, &left_}) SetText(*label, {});
}

void JobProgress::FileStarted(std::int64_t position, const std::string& path) {
    figures_.FileStarted(position);
    view_.AddFile(position, path);
}

void JobProgress::FileFinished(std::int64_t position, const FileOutcome& outcome) {
    // A range comes back only for a file with damage; its two values go to the view with the
    // file's path.
    if (const auto damaged = figures_.FileFinished(position, outcome)) {
        view_.AddDamaged(damaged->first, damaged->second, outcome.path);
    }
}

void JobProgress::Show(const TReadingThread& job) {
    figures_.Sample(job);
    ShowFigures();
}

void JobProgress::ShowFigures() {
    const frontend::JobFigures::Texts texts = figures_.Shown();
    view_.SetJobSize(figures_.PlotExtent());
    // For a range of 0..1000 at 523 permille this gives 523; for a range of 0..200 it gives 523 *
    // 200 / 1000 = 104 by integer division.
    const int position = bar_.Min() + texts.permille * (bar_.Max() - bar_.Min()) / 1000;
    if (bar_.Position() != position) bar_.SetPosition(position);
    SetText(bytes_, texts.BarText());
    SetText(files_, texts.files);
    SetText(elapsed_, texts.elapsed);
    // The speed stays as it was until there is one to show.
    if (!texts.speed.empty()) SetText(speed_, texts.speed);
    SetText(left_, texts.left);
    view_.Refresh();
}

void JobProgress::Finish(const TReadingThread& job) {
    figures_.Finish(job);
    ShowFigures();
}

}  // namespace vellum::win32::main_window
