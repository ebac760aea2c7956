#pragma once

#include <QModelIndex>
#include <QPoint>
#include <functional>

class QAbstractItemView;
class QFileSystemModel;

namespace vellum::ui::shell {

// What a shell control does with the context menu's "Open" and "New Folder" for its items.
struct ShellMenuActions {
    std::function<void(const QModelIndex&)> open;  // open the item (enter a folder, launch a file)
    std::function<void()> newFolder;               // make a new folder and start renaming it
};

// Shows the context menu of a shell control at pos (view's viewport coordinates) for the item
// there, if any: Open, Rename, New Folder, Copy Path, Move to Trash.
void ShowShellMenu(QAbstractItemView* view, QFileSystemModel* model, const QPoint& pos,
                   const ShellMenuActions& actions);

// Makes a folder named "New Folder" in parent ("New Folder (2)" and so on when taken) and returns
// its index; invalid when it could not be made.
QModelIndex MakeNewFolder(QFileSystemModel* model, const QModelIndex& parent);

// Keeps a view's selection drawn in its active colours while the view has no focus.
void KeepSelectionVisible(QAbstractItemView* view);

}  // namespace vellum::ui::shell
