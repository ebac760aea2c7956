#pragma once

#include <QModelIndex>
#include <QPoint>
#include <functional>

class QAbstractItemView;
class QFileSystemModel;
class QString;
class QWidget;

namespace vellum::ui::shell {

// What a shell control does with the context menu's "Open" and "New Folder" for its items.
struct ShellMenuActions {
    std::function<void(const QModelIndex&)> open;  // open the item (enter a folder, launch a file)
    std::function<void()> newFolder;               // make a new folder and start renaming it
    // The model's index for an index of the view, where the view shows another model's rows;
    // none means the view shows the model itself.
    std::function<QModelIndex(const QModelIndex&)> toModel;
};

// Shows the context menu of a shell control at pos (view's viewport coordinates) for the item
// there, if any: Open, Rename, New Folder, Copy Path, Move to Trash.
void ShowShellMenu(QAbstractItemView* view, QFileSystemModel* model, const QPoint& pos,
                   const ShellMenuActions& actions);

// Makes a folder named "New Folder" in parent ("New Folder (2)" and so on when taken) and returns
// its index. When it cannot be made, says so and why in a message box over owner and returns an
// invalid index.
QModelIndex MakeNewFolder(QWidget* owner, QFileSystemModel* model, const QModelIndex& parent);

// Moves the file or folder at path into the trash of the freedesktop.org layout, making the home
// trash first where it does not exist yet. Returns an empty string when it was moved, otherwise
// why it was not (the item is then where it was); never moves it anywhere but into a trash.
QString MoveToTrash(const QString& path);

// Keeps a view's selection drawn in its active colours while the view has no focus.
void KeepSelectionVisible(QAbstractItemView* view);

}  // namespace vellum::ui::shell
