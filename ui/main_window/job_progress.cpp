/*
 * Turns a running job into the whole job's display: the bar, the four labels and the Speed tab's
 * curve, from the counts a frontend::JobFigures keeps. Start resets the figures and empties the
 * display; FileStarted and FileFinished, from the job's notifications, feed the figures and add
 * files and damaged ranges to the curve. Show samples the job at each timer tick and Finish stops
 * the counting, and both repaint through ShowFigures, which changes only the controls whose value
 * differs.
 */
#include "job_progress.h"

#include <QLabel>
#include <QProgressBar>

#include "job/reading_thread.h"
#include "results/file_outcome.h"
#include "speed/speed_view.h"

namespace vellum::ui::main_window {

JobProgress::JobProgress(QProgressBar* bar, QLabel* files, QLabel* elapsed, QLabel* speed,
                         QLabel* left, speed::SpeedView* view)
    : bar_(bar), files_(files), elapsed_(elapsed), speed_(speed), left_(left), view_(view) {
    // The curve is pointed at the figures' meter from the start, so it has something to draw
    // before the first job.
    view_->Clear(&figures_.Meter());
}

JobProgress::~JobProgress() = default;

void JobProgress::Start(const JobOptions& options) {
    figures_.Start(options);
    view_->Clear(&figures_.Meter());
    bar_->setValue(bar_->minimum());
    bar_->setFormat(QString());
    for (QLabel* label : {files_, elapsed_, speed_, left_}) label->clear();
}

void JobProgress::FileStarted(std::int64_t position, const std::string& path) {
    figures_.FileStarted(position);
    view_->AddFile(position, QString::fromStdString(path));
}

void JobProgress::FileFinished(std::int64_t position, const FileOutcome& outcome) {
    // The figures give back a pair only for a file with damage; its two values go to the curve
    // with the file's path.
    if (const auto damaged = figures_.FileFinished(position, outcome)) {
        view_->AddDamaged(damaged->first, damaged->second, QString::fromStdString(outcome.path));
    }
}

void JobProgress::SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void JobProgress::Show(const TReadingThread& job) {
    figures_.Sample(job);
    ShowFigures();
}

void JobProgress::ShowFigures() {
    const frontend::JobFigures::Texts texts = figures_.Shown();
    view_->SetJobSize(figures_.PlotExtent());
    // Multiplied before dividing, so integer division loses little: 375 thousandths of a 1000-step
    // bar give 375.
    const int value = texts.permille * bar_->maximum() / 1000;
    if (bar_->value() != value) bar_->setValue(value);
    const QString bytes = QString::fromStdString(texts.bytes);
    // Qt replaces %p with the bar's percentage; it is shown only once the job's size is counted.
    const QString format = texts.counted ? QStringLiteral("%p%  ") + bytes : bytes;
    if (bar_->format() != format) bar_->setFormat(format);
    SetText(files_, QString::fromStdString(texts.files));
    SetText(elapsed_, QString::fromStdString(texts.elapsed));
    // The speed stays as it was until there is one to show.
    if (!texts.speed.empty()) SetText(speed_, QString::fromStdString(texts.speed));
    SetText(left_, QString::fromStdString(texts.left));
    view_->Refresh();
}

void JobProgress::Finish(const TReadingThread& job) {
    figures_.Finish(job);
    ShowFigures();
}

}  // namespace vellum::ui::main_window
