/*
 * Saves the report text and the latest job's result to files chosen by the user, from a Ctrl+S
 * action and from the report's context menu. JobStarted and JobEnded keep the result and enable
 * "Save Result As..." only for one that has ended. Both saves go through Choose, which proposes a
 * time-stamped name in the documents folder, and Write, which saves through QSaveFile and warns in
 * a message box when that fails.
 */
#include "report_saving.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>

#include "Unit1.h"
#include "application.h"
#include "results/job_result.h"

namespace vellum::ui::main_window {

namespace {

#ifdef Q_OS_WIN
// Saved reports use the platform's line end: CR LF on Windows.
constexpr QLatin1StringView kLineEnd("\r\n");
#else
constexpr QLatin1StringView kLineEnd("\n");
#endif

// No colon between hours and minutes, since a colon cannot appear in a Windows file name.
QString Stamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy-MM-dd HHmm"));
}

}  // namespace

ReportSaving::ReportSaving(TForm1& form)
    : form_(form),
      save_report_(new QAction(QStringLiteral("Save &Report As..."), &form)),
      save_result_(new QAction(QStringLiteral("Save Res&ult As..."), &form)) {
    save_report_->setObjectName(QStringLiteral("SaveReportAs"));
    save_result_->setObjectName(QStringLiteral("SaveResultAs"));
    // Ctrl+S wherever the focus is in the window: the tree, the list or the report.
    save_report_->setShortcut(QKeySequence::Save);
    save_report_->setShortcutContext(Qt::WindowShortcut);
    form.addAction(save_report_);
    // Stays disabled until a job ends with an ended result.
    save_result_->setEnabled(false);
    connect(save_report_, &QAction::triggered, this,
            [this] { Guarded([this] { SaveReportAs(); }); });
    connect(save_result_, &QAction::triggered, this,
            [this] { Guarded([this] { SaveResultAs(); }); });

    QPlainTextEdit* memo = form.Memo1;
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& pos) {
        QMenu* menu = ContextMenu(pos);
        // A new menu is made for each request, so each one deletes itself once closed; the two
        // actions belong to the form and are not deleted with it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(memo->viewport()->mapToGlobal(pos));
    });
}

ReportSaving::~ReportSaving() = default;

QMenu* ReportSaving::ContextMenu(const QPoint& pos) {
    QMenu* menu = form_.Memo1->createStandardContextMenu(pos);
    menu->addSeparator();
    menu->addAction(save_report_);
    menu->addAction(save_result_);
    return menu;
}

void ReportSaving::JobStarted() {
    // The previous job's result is dropped, so that it cannot be saved as this job's.
    result_.reset();
    save_result_->setEnabled(false);
}

void ReportSaving::JobEnded(std::shared_ptr<const JobResult> result) {
    result_ = std::move(result);
    // A result that is null or has not ended is still kept but cannot be saved from the menu.
    save_result_->setEnabled(result_ != nullptr && result_->ended());
}

QString ReportSaving::ReportFileName(const QDateTime& now) {
    return QStringLiteral("Vellum report %1.txt").arg(Stamp(now));
}

QString ReportSaving::ResultFileName(const QDateTime& now) {
    return QStringLiteral("Vellum result %1.jsonl").arg(Stamp(now));
}

QByteArray ReportSaving::ReportBytes() const {
    // The raw text, not toPlainText(), which would turn a no-break space in a file name into a
    // plain one. Each report line is a paragraph of its own.
    QString text = form_.Memo1->document()->toRawText();
    // An empty report gives no bytes, and Write then saves an empty file.
    if (text.isEmpty()) return {};
    // On Windows, two report lines "a" and "b" become "a\r\nb\r\n".
    text.replace(QChar::ParagraphSeparator, kLineEnd);
    text += kLineEnd;
    return text.toUtf8();
}

void ReportSaving::SaveReportAs() {
    const QString path =
        Choose(QStringLiteral("Save Report As"), ReportFileName(QDateTime::currentDateTime()),
               QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty()) Write(path, ReportBytes());
}

void ReportSaving::SaveResultAs() {
    if (!result_) return;
    const QString path =
        Choose(QStringLiteral("Save Result As"), ResultFileName(QDateTime::currentDateTime()),
               QStringLiteral("JSON Lines files (*.jsonl);;All files (*)"));
    if (!path.isEmpty()) Write(path, QByteArray::fromStdString(result_->Text()));
}

QString ReportSaving::Choose(const QString& caption, const QString& name, const QString& filter) {
    // The documents folder; where a user has none, the home folder, not the dialog's choice
    // (the program's working folder).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(name);
    // When ChooseFile is set, it is asked in place of the dialog, with the same proposed path.
    if (ChooseFile) return ChooseFile(caption, proposed, filter);
    // An empty path (the dialog cancelled) makes the caller save nothing.
    return QFileDialog::getSaveFileName(&form_, caption, proposed, filter);
}

bool ReportSaving::Write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // A short write counts as a failure.
    if (ok) ok = file.write(bytes) == bytes.size();
    // Until commit, the target file is left as it was; only a committed write replaces it.
    if (ok) ok = file.commit();
    if (!ok) {
        // The error is read before cancelWriting discards the unfinished file.
        const QString reason = file.errorString();
        file.cancelWriting();
        QMessageBox::warning(
            &form_, QApplication::applicationDisplayName(),
            QStringLiteral("Cannot save \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
    }
    return ok;
}

}  // namespace vellum::ui::main_window
