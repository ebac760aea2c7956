#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace vellum::ui::shell {

class ShellListView;

// The navigation bar above the shell controls. It acts on its list by itself: "Look in:" with a
// combo box of the drives and of the folders down to the one shown, then "Go To Last Folder
// Visited", "Up One Level", "Create New Folder" and the "View Menu" with the list's four views.
// The combo box follows the mounts: a volume mounted or unmounted while the window is open is
// added or taken away within a few seconds.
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

    // How often the mount table is looked at, in milliseconds.
    static constexpr int kMountPollInterval = 2000;

private:
    void Refresh();
    // Refreshes the combo box when the set of mounted volumes differs from the one it shows.
    void CheckMounts();

    ShellListView* list_ = nullptr;
    QTimer* mount_poll_;
    QStringList mount_points_;  // the mount points the combo box was filled from
};

}  // namespace vellum::ui::shell
