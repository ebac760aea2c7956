/*
 * Turns a list of paths into a rescue job. RescueTo asks Choose for a destination folder and makes
 * it absolute and native. It then lets frontend::RescueRefusal veto the folder, and only after
 * that hands the paths and folder to JobControl::Start. Choose opens the dialog at the folder
 * picked last, or at the home folder when that one no longer exists.
 */
#include "rescue_control.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "Unit1.h"
#include "job_control.h"
#include "rescue_start.h"
#include "widgets/tag.h"

namespace vellum::ui::main_window {

RescueControl::RescueControl(TForm1& form, JobControl& jobs) : form_(form), jobs_(jobs) {}

void RescueControl::RescueTo() {
    RescueTo(jobs_.SelectedPaths());
}

void RescueControl::RescueTo(const std::vector<std::string>& paths) {
    // Both checks come before the dialog, so no question is asked when there is nothing to start.
    if (Tag(form_.Button1) == 1 || paths.empty()) return;
    const QString chosen = Choose();
    if (chosen.isEmpty()) return;
    // Kept even when the engine refuses it below, so the next dialog reopens there.
    last_folder_ = chosen;
    // Absolute, as the engine wants it: a relative answer is taken from the working folder.
    const QString folder = QDir::cleanPath(QDir(chosen).absolutePath());
    const std::string dest = QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
    const std::string refusal = frontend::RescueRefusal(dest, paths);
    if (!refusal.empty()) {
        QMessageBox::warning(&form_, QApplication::applicationDisplayName(),
                             QFile::decodeName(QByteArray::fromStdString(refusal)));
        return;
    }
    jobs_.Start(paths, dest);
}

QString RescueControl::Choose() {
    QString start = last_folder_;
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    const QString caption = QString::fromUtf8(frontend::kRescueDialogTitle);
    if (ChooseFolder) return ChooseFolder(caption, start);
    return QFileDialog::getExistingDirectory(&form_, caption, start);
}

}  // namespace vellum::ui::main_window
