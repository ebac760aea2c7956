#pragma once

#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractItemView;
class QFileSystemModel;
class QItemSelectionModel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QTimer;
class QTreeView;

namespace vellum::ui::shell {

class ShellFolderModel;

// The four ways the list shows a folder.
enum class ViewStyle { LargeIcons, SmallIcons, List, Details };

// The shell file list: the folders and files of one folder, hidden ones included, in one of four
// views (details: name, size, type, date), with multiple selection, renaming in place, drag and
// drop and a context menu. Opening a folder (double-click or Enter) shows it; a double-click or
// Enter on a file does nothing, the list being there to choose files, while the context menu's
// "Open" hands a file to the desktop's default application. GUI thread only.
class ShellListView : public QWidget {
    Q_OBJECT

public:
    explicit ShellListView(QWidget* parent = nullptr);

    // Absolute path of the folder shown, with '/' separators; empty until one is shown.
    QString CurrentFolder() const { return folder_; }

    // Shows folder (an absolute path) afresh, with nothing selected; the folder shown before goes
    // into the history unless it is the same one.
    void SetFolder(const QString& folder);

    // Number of selected items.
    int SelectedCount() const;

    // Absolute paths of the selected items, in the order of the items in the list, as shown (a
    // byte that is not UTF-8 as the replacement character).
    QStringList SelectedPaths() const;
    // The same paths exactly as the file system spells them, byte for byte.
    std::vector<std::string> SelectedNativePaths() const;

    // The row of the views showing path (an item of the folder shown); invalid when none does.
    QModelIndex IndexOf(const QString& path) const;

    // Selects exactly the items with these paths (items of the folder shown; others are ignored).
    void SelectPaths(const QStringList& paths);

    // Navigation, as the navigator's buttons do it. Each returns whether it did something.
    bool CanGoBack() const { return !history_.isEmpty(); }
    bool Back();
    bool CanGoUp() const;
    bool UpOneLevel();

    // Makes a folder "New Folder" in the folder shown, selects it and starts renaming it.
    // Returns its path, or an empty string when it could not be made.
    QString CreateNewFolder();

    ViewStyle viewStyle() const { return style_; }
    void SetViewStyle(ViewStyle style);

    // The view in use for the current style.
    QAbstractItemView* currentView() const;
    // The file system model the views' rows come from (the views show the folder's rows through
    // a model of their own, which adds the entries Qt cannot name).
    QFileSystemModel* model() const { return model_; }

    // Opens the item at index: a folder is shown; a file is handed to the desktop's default
    // application when launch is set, and left alone otherwise.
    void OpenItem(const QModelIndex& index, bool launch);

Q_SIGNALS:
    // An item of the list changed: the selection or the current item, an item's name, or the
    // folder shown.
    void Change();
    // The list shows another folder, or the same one afresh.
    void FolderChanged(const QString& folder);
    // Entries of the folder shown came, went or were renamed; once for a burst of changes.
    void EntriesChanged();

private:
    QModelIndexList SelectedRows() const;
    void ShowFolder(const QString& folder);
    void SetUpView(QAbstractItemView* view);
    QModelIndex RootIndex() const;

    QFileSystemModel* model_;
    ShellFolderModel* folder_model_;
    QStackedWidget* stack_;
    QListView* icons_;
    QTreeView* details_;
    QItemSelectionModel* selection_;
    QTimer* entries_changed_;
    QString folder_;
    QStringList history_;  // folders shown before, the latest last
    ViewStyle style_ = ViewStyle::Details;
};

}  // namespace vellum::ui::shell
