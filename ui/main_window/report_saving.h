#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QByteArray;
class QDateTime;
class QMenu;
class QPoint;

namespace vellum {
class JobResult;
}

namespace vellum::ui {
class TForm1;
}

namespace vellum::ui::main_window {

// Saving what a job found: "Save Report As..." (also Ctrl+S anywhere in the window) writes the
// report as the window shows it, "Save Result As..." the last finished job's result in the JSON
// Lines format of vellum-cli --json. Both are offered in the report's context menu after the
// control's own Copy and Select All. A file is written whole or not at all (QSaveFile): a save
// that fails says why in a message box and leaves an existing file, the report and the kept
// result as they were. The window outlives this object; GUI thread only.
class ReportSaving : public QObject {
    Q_OBJECT

public:
    explicit ReportSaving(TForm1& form);
    ~ReportSaving() override;

    QAction* SaveReportAction() const { return save_report_; }
    QAction* SaveResultAction() const { return save_result_; }

    // The report's context menu at pos (the control's viewport coordinates); the caller owns it.
    QMenu* ContextMenu(const QPoint& pos);

    // A job starts: the result kept so far no longer belongs to the report shown, and cannot be
    // saved until this job has ended.
    void JobStarted();
    // A job has ended, stopped or not (its end-of-thread handler has run); result is what it
    // kept, or null when it kept none.
    void JobEnded(std::shared_ptr<const JobResult> result);

    // Ask where to save, then write; nothing happens when the question is cancelled.
    void SaveReportAs();
    void SaveResultAs();

    // The report's text as saved: UTF-8, each line ended by the platform's line end (\r\n on
    // Windows, \n elsewhere), every character of a file name as the report holds it.
    QByteArray ReportBytes() const;

    // The names proposed for a save at now, e.g. "Vellum report 2026-12-16 1423.txt".
    static QString ReportFileName(const QDateTime& now);
    static QString ResultFileName(const QDateTime& now);

    // Asks where to save: (caption, proposed path in the documents folder, or the home folder
    // where there is none; filter) -> the path chosen, empty when
    // cancelled. QFileDialog::getSaveFileName; a test replaces it to answer without the modal
    // dialog.
    std::function<QString(const QString&, const QString&, const QString&)> ChooseFile;

private:
    QString Choose(const QString& caption, const QString& name, const QString& filter);
    // Writes bytes to path atomically; on failure tells the user why and returns false.
    bool Write(const QString& path, const QByteArray& bytes);

    TForm1& form_;
    QAction* save_report_;  // children of the window
    QAction* save_result_;
    std::shared_ptr<const JobResult> result_;  // of the last finished job
};

}  // namespace vellum::ui::main_window
