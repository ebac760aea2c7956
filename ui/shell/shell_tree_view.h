#pragma once

#include <QString>
#include <QTreeView>
#include <string>

class QFileSystemModel;

namespace vellum::ui::shell {

class ShellListView;
class ShellTreeModel;

// The shell folder tree: folders only, hidden ones included, renaming in place, drag and drop and
// a context menu; the selection stays visible without focus. Its root is the drives: on Windows
// the drive letters; elsewhere the file system root, shown expanded, with the folders where
// removable media are mounted (/media, /run/media, /mnt) opened down to the media at start.
// Folders whose names are not UTF-8 are nodes too (see ShellTreeModel); paths are shell paths
// (see native_path.h). Selecting a folder makes the linked list show it. GUI thread only.
class ShellTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit ShellTreeView(QWidget* parent = nullptr);

    // Makes the tree show only what lies below root (an existing folder) instead of the drives;
    // root itself is then not a node. An empty root means the drives.
    void SetRootFolder(const QString& root);

    // Number of selected nodes: 0 or 1.
    int SelectedCount() const;

    // Absolute path of the selected folder, '/' separators; empty when nothing is selected.
    QString SelectedFolderPath() const;
    // The same path exactly as the file system spells it, byte for byte.
    std::string SelectedNativeFolderPath() const;

    // The node of the folder at path (a shell path the file system model knows); invalid when
    // there is none.
    QModelIndex IndexOf(const QString& path) const;

    // Expands the tree down to folder and selects it. folder may also be given as shown, each
    // byte that is not UTF-8 as the replacement character, where that names one folder only.
    // Throws ShellError "Invalid folder" when the path does not name an existing folder or the
    // folder does not lie below the tree's root; the selection is then left as it was.
    void SelectFolder(const QString& folder);

    // Selecting a folder here makes list show it (afresh, even when it shows it already).
    void LinkList(ShellListView* list);

Q_SIGNALS:
    // A folder was selected, by the user or by SelectFolder: once for each change of the
    // selected folder (the selection model also reports changes that leave it in place, when rows
    // elsewhere come and go).
    void FolderSelected(const QString& folder);

private:
    void OpenDrives();
    void Expand(const QModelIndex& index);

    QFileSystemModel* model_;
    ShellTreeModel* tree_model_;  // the rows shown: model_'s folders and those it leaves out
    QString root_;
    QString selected_;  // the folder FolderSelected named last; empty while none is selected
};

}  // namespace vellum::ui::shell
