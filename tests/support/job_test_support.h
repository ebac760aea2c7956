#pragma once

// What the tests that run jobs in the real main window share: the report's lines, the wait for
// a job's end, folders shown and items selected in the list, and the FUSE mount or a skip.

#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "Unit1.h"
#include "fault_fs_mount.h"
#include "shell/shell_list_view.h"
#include "widgets/tag.h"

namespace vellum::ui::test {

inline QStringList ReportLines(const TForm1& form) {
    return form.Memo1->toPlainText().split(QLatin1Char('\n'));
}

inline bool WaitForDone(const TForm1& form) {
    return QTest::qWaitFor(
        [&] {
            return Tag(form.Button1) == 0 && ReportLines(form).last() == QLatin1String("Done.");
        },
        60000);
}

// Shows folder in the list and selects names (relative to it) there.
inline bool SelectInList(TForm1& form, const QString& folder, int rows, const QStringList& names) {
    form.ShellListView->SetFolder(folder);
    QFileSystemModel* model = form.ShellListView->model();
    if (!QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == rows; }, 10000)) {
        return false;
    }
    QTest::qWait(10);  // lets the tree's answer to the new folder arrive first
    QStringList paths;
    for (const QString& name : names) paths.push_back(folder + QLatin1Char('/') + name);
    form.ShellListView->SelectPaths(paths);
    return form.ShellListView->SelectedCount() == names.size();
}

}  // namespace vellum::ui::test

#define MOUNT_OR_SKIP(var, config)                                           \
    ::vellum::test::FaultFsMount var(config);                                \
    if (!var.mounted()) {                                                    \
        QSKIP(qPrintable(QStringLiteral("FUSE not available: ") +            \
                         QString::fromStdString(var.unavailable_reason()))); \
    }
