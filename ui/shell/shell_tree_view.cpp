/*
 * A single-column folder tree, shown directly over its own QFileSystemModel, that reports the
 * folder selected and can be limited to a root folder. Selection changes are turned into
 * FolderSelected, which LinkList forwards, queued, to a list view's SetFolder. A context menu
 * offers opening a folder and making a new one under the current folder. With no root set, the
 * file system root and the folders holding removable volumes are shown expanded.
 */
#include "shell_tree_view.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

#include "shell_error.h"
#include "shell_list_view.h"
#include "shell_menu.h"
#include "volumes.h"

namespace vellum::ui::shell {

ShellTreeView::ShellTreeView(QWidget* parent) : QTreeView(parent) {
    model_ = new QFileSystemModel(this);
    model_->setIconProvider(SharedVolumeIconProvider());
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setReadOnly(false);
    model_->setResolveSymlinks(false);
    // An empty root path watches the whole file system.
    model_->setRootPath(QString());
    setModel(model_);
    // Only the name column is shown.
    for (int column = 1; column < model_->columnCount(); ++column) hideColumn(column);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // While dragging, a folder under the pointer opens after 2000 ms.
    setAutoExpandDelay(2000);
    setIndentation(19);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(this);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QString folder = SelectedFolderPath();
        // A cleared selection is recorded but not reported, so selecting the same folder again
        // afterwards emits once more.
        if (folder == selected_) return;
        selected_ = folder;
        if (!folder.isEmpty()) Q_EMIT FolderSelected(folder);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ShowShellMenu(this, model_, pos,
                      {[this](const QModelIndex& index) {
                           setCurrentIndex(index);
                           expand(index);
                       },
                       [this] {
                           const QModelIndex parent = currentIndex();
                           if (!parent.isValid()) return;
                           // The new folder is expanded into view and opened for renaming at once.
                           const QModelIndex made = MakeNewFolder(this, model_, parent);
                           if (!made.isValid()) return;
                           expand(parent);
                           setCurrentIndex(made);
                           edit(made);
                       },
                       nullptr});
    });
    OpenDrives();
}

void ShellTreeView::OpenDrives() {
#ifndef Q_OS_WIN
    // The one top node, the file system root, is shown open.
    expand(model_->index(QDir::rootPath()));
#endif
    for (const Volume& volume : MountedVolumes()) {
        // absolutePath gives the folder holding the volume's root: "/media/u/stick" expands
        // "/media/u", so the volume itself is visible.
        if (volume.removable) Expand(model_->index(QFileInfo(volume.rootPath).absolutePath()));
    }
}

void ShellTreeView::Expand(const QModelIndex& index) {
    // Stops at the root index, which is never expanded here.
    for (QModelIndex node = index; node.isValid() && node != rootIndex(); node = node.parent()) {
        expand(node);
    }
}

void ShellTreeView::SetRootFolder(const QString& root) {
    clearSelection();
    root_ = root.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(root));
    model_->setRootPath(root_);
    setRootIndex(root_.isEmpty() ? QModelIndex() : model_->index(root_));
    // Only the whole-drive view reopens the drives.
    if (root_.isEmpty()) OpenDrives();
}

int ShellTreeView::SelectedCount() const {
    // Single selection, so the count is 0 or 1.
    return selectionModel()->selectedRows(0).isEmpty() ? 0 : 1;
}

QString ShellTreeView::SelectedFolderPath() const {
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : model_->filePath(rows.first());
}

void ShellTreeView::SelectFolder(const QString& folder) {
    const QFileInfo info(QDir::fromNativeSeparators(folder));
    if (folder.isEmpty() || !info.isDir()) throw ShellError("Invalid folder");
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    if (!root_.isEmpty()) {
        const QString prefix = root_.endsWith(QLatin1Char('/')) ? root_ : root_ + QLatin1Char('/');
        // Only folders strictly below the root are accepted: for root "/data", "/data" itself and
        // "/database" both throw.
        if (!path.startsWith(prefix) || path.size() == prefix.size()) {
            throw ShellError("Invalid folder");
        }
    }
    const QModelIndex index = model_->index(path);
    if (!index.isValid()) throw ShellError("Invalid folder");
    // The parents are opened first so the row exists and can be scrolled to.
    Expand(index.parent());
    setCurrentIndex(index);
    selectionModel()->select(index,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void ShellTreeView::LinkList(ShellListView* list) {
    // Queued, so that the list is not changed under a mouse or key event it is still handling.
    connect(this, &ShellTreeView::FolderSelected, list, &ShellListView::SetFolder,
            Qt::QueuedConnection);
}

}  // namespace vellum::ui::shell
