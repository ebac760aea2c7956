#pragma once

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "job/reading_thread.h"
#include "results/job_result.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPainter;
class QPixmap;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace vellum::ui {

namespace shell {
class ShellListView;
class ShellNavigator;
class ShellTreeView;
}  // namespace shell

namespace problems {
class ProblemsView;
}

namespace speed {
class SpeedView;
}

namespace main_window {
class AboutLinks;
class JobControl;
class JobProgress;
class ProgressDisplay;
class ReportSaving;
class ReportWriter;
class RescueControl;
class StallDisplay;
}  // namespace main_window

class PaintBox;
class Splitter;
class StatusPanel;

// The main window: the shell folder tree and file list with their navigation bar, the report,
// the status bar, and a right-hand column with the job controls and the about panel. READ!
// starts a reading job over the selection, ABORT! asks it to stop; "Rescue To..." starts one that
// also copies the selection into a folder; the report, the progress bar and the counters follow
// it. GUI thread only.
//
// This class holds the controls and their handlers. Where the controls are is in
// main_window/layout, the about panel and its links in main_window/about_panel, the job's
// start, stop and end in main_window/job_control, its progress and report in
// main_window/progress_display and main_window/report_writer, saving the report and the
// result in main_window/report_saving, the rescue's folder and its check in
// main_window/rescue_control.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // logoResource names the bitmap FormCreate loads as the logo: the program's own QorinLogo.
    explicit TForm1(QWidget* parent = nullptr,
                    const QString& logoResource = QStringLiteral(":/QorinLogo"));
    ~TForm1() override;

    // Right column.
    Splitter* Splitter2;         // between the left area and the right column
    QFrame* Panel1;              // the right column
    QFrame* Panel2;              // the job controls
    QCheckBox* CheckBox1;        // "Use big buffer"
    QCheckBox* CheckBox2;        // "Compare with checksums": enabled when the folder has a manifest
    QComboBox* ComboBox1;        // the manifests of the folder; the one chosen is compared with
    QCheckBox* CheckBox3;        // "Map damaged ranges": the job maps each damaged file's ranges
    QPushButton* Button1;        // READ! / ABORT!; Tag 1 while a job runs
    QPushButton* Button2;        // "Rescue To...": disabled while a job runs
    QProgressBar* ProgressBar1;  // position in the current file, in thousandths
    QLabel* Label6;              // bytes read of the current file
    QLabel* Label11;             // running byte total
    QProgressBar* ProgressBar2;  // the whole job: bytes read of its size, in thousandths
    QLabel* Label13;             // files begun of the job's files
    QLabel* Label14;             // time elapsed
    QLabel* Label15;             // read speed, MB/s over the last few seconds
    QLabel* Label16;             // time left
    QFrame* Panel3;              // the about panel
    QLabel* Label1;              // product name
    QLabel* Label2;              // "freeware"
    PaintBox* PaintBox1;         // the window's icon
    PaintBox* PaintBox2;         // the logo
    QLabel* Label3;              // "programming"
    QLabel* Label4;              // the author: opens a message to him
    QLabel* Label5;              // the maker's web address
    QLabel* Label7;              // the web address of the compiler's vendor
    QLabel* Label9;              // heading of the credits below it
    QLabel* Label8;              // the toolkit the shell controls are built on
    QLabel* Label10;             // the build tool

    // Left area.
    QStatusBar* StatusBar;
    StatusPanel* SimplePanel;                  // the status bar's one panel
    QFrame* Panel4;                            // the browsing and report area
    shell::ShellNavigator* StShellNavigator1;  // the navigation bar above tree and list
    shell::ShellTreeView* ShellTreeView;
    Splitter* Splitter3;  // between tree and list
    shell::ShellListView* ShellListView;
    Splitter* Splitter1;                    // above the report
    QTabWidget* PageControl1;               // the report and the problems view, one tab each
    QPlainTextEdit* Memo1;                  // the report
    problems::ProblemsView* ProblemsView1;  // the latest job's problems, a row per file or folder
    speed::SpeedView* SpeedView1;           // the latest job's read speed over its bytes
    QLabel* Label12;  // in the status bar: the request that waits for the drive, while it does
    QTimer* Timer1;   // refreshes the progress display and the report every 100 ms during a job

    // The logo, from creation until the window closes; empty when it could not be loaded.
    std::unique_ptr<QPixmap> Logo;
    // The most recently started job; replaced at the next start.
    std::unique_ptr<TReadingThread> ReadingThread;
    // Its whole result, kept by the job as one of its sinks; the front end's once the job's
    // end-of-thread handler was called.
    std::shared_ptr<JobResult> KeptResult;
    // Where jobs read each file from: the medium, or the page cache as it stands (a benchmark
    // compares the latter with vellum-cli --cached).
    ReadMode read_mode = ReadMode::FromMedium;

    // The status bar's text.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // Saving the report and the last job's result (the report's context menu, Ctrl+S).
    main_window::ReportSaving& Saving() { return *saving_; }
    // "Rescue To..." and "Rescue Selected To...": the folder asked for and checked.
    main_window::RescueControl& Rescuing() { return *rescue_; }

    // Handlers.
    void FormCreate();
    void Splitter1CanResize(Splitter* Sender, int& NewSize, bool& Accept);
    void Label4MouseEnter(QLabel* Sender);
    void Label4MouseLeave(QLabel* Sender);
    void Label4Click(QLabel* Sender);
    void Label5Click(QLabel* Sender);
    void Label8Click(QLabel* Sender);
    void PaintBox1Paint(QPainter& Canvas);
    void PaintBox2Paint(QPainter& Canvas);
    void ShellListViewChange();
    void Button1Click();
    void Timer1Timer();
    void JobFinished();
    void ProblemsView1DblClick(const QString& path, bool folder);
    void ReadAgainClick(const QList<QByteArray>& paths);
    void Button2Click();
    void RescueSelectedClick(const QList<QByteArray>& paths);
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString logo_resource_;
    std::unique_ptr<main_window::AboutLinks> about_links_;
    std::unique_ptr<main_window::ReportWriter> report_;
    std::unique_ptr<main_window::ProgressDisplay> progress_;
    std::unique_ptr<main_window::JobProgress> job_progress_;
    std::unique_ptr<main_window::StallDisplay> stall_;
    std::unique_ptr<main_window::JobControl> job_control_;
    std::unique_ptr<main_window::ReportSaving> saving_;
    std::unique_ptr<main_window::RescueControl> rescue_;
};

}  // namespace vellum::ui
