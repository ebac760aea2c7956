#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace vellum::ui::shell {

class ShellListView;

// The navigation bar above the shell controls. It acts on its list by itself: "Look in:" with a
// combo box of the drives and of the folders down to the one shown, then "Go To Last Folder
// Visited", "Up One Level", "Create New Folder" and the "View Menu" with the list's four views.
class ShellNavigator : public QWidget {
    Q_OBJECT

public:
    explicit ShellNavigator(QWidget* parent = nullptr);

    // The list the bar works on; set once.
    void SetListView(ShellListView* list);

    // Space left of the "Look in:" label, in pixels.
    void SetLeftOffset(int pixels);

    QLabel* LookInLabel;
    QComboBox* FolderCombo;
    QToolButton* BackButton;
    QToolButton* UpButton;
    QToolButton* NewFolderButton;
    QToolButton* ViewButton;
    QMenu* ViewMenu;

private:
    void Refresh();

    ShellListView* list_ = nullptr;
};

}  // namespace vellum::ui::shell
