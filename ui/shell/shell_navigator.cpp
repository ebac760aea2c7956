/*
 * Builds the bar above a ShellListView: a combo box of volumes, with the folders down to the one
 * shown, plus Back, Up, New Folder and view-style buttons that forward to the list. Refresh
 * rebuilds the combo box and the buttons' enabled states. It runs when a list is attached, when
 * the list reports a new folder, and when the polling timer sees the mount points change. Every
 * handler checks list_ first, so before SetListView the controls do nothing.
 */
#include "shell_navigator.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include "shell_list_view.h"
#include "volumes.h"
#ifndef Q_OS_WIN
#include "mount_table.h"
#endif

namespace vellum::ui::shell {

namespace {

// Where the user's volumes are mounted now. The kernel's mount table is read as it stands, which
// asks no file system (a hung share cannot stall the window); a change to it is not announced
// to a file watcher, so it is polled. On Windows the drive letters.
QStringList CurrentMountPoints() {
    QStringList points;
#ifdef Q_OS_WIN
    for (const Volume& volume : MountedVolumes()) points.push_back(volume.rootPath);
#else
    for (const MountTable::Mount& mount : MountTable::Current().UserVolumes()) {
        points.push_back(QString::fromStdString(mount.point));
    }
#endif
    // Sorted so that the polling comparison does not depend on the order in which mounts were
    // listed.
    points.sort();
    return points;
}

// Item roles of the combo box: the folder an entry opens, and its depth below its volume (0 for
// the volume itself).
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents the combo box's drop-down entries by their depth below their drive.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Shifts each entry right by 12 pixels per level; an entry at depth 2 starts 24 pixels in.
        indented.rect.adjust(12 * index.data(kDepthRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap pixmap, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(pixmap));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // Tab focus only, so clicking a button leaves keyboard focus in the list.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

ShellNavigator::ShellNavigator(QWidget* parent) : QWidget(parent) {
    LookInLabel = new QLabel(tr("Look &in:"), this);
    FolderCombo = new QComboBox(this);
    FolderCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FolderCombo->setMinimumContentsLength(12);
    FolderCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FolderCombo->setItemDelegate(new IndentDelegate(FolderCombo));
    LookInLabel->setBuddy(FolderCombo);

    BackButton = MakeButton(this, QStyle::SP_ArrowBack, tr("Go To Last Folder Visited"));
    UpButton = MakeButton(this, QStyle::SP_FileDialogToParent, tr("Up One Level"));
    NewFolderButton = MakeButton(this, QStyle::SP_FileDialogNewFolder, tr("Create New Folder"));
    ViewButton = MakeButton(this, QStyle::SP_FileDialogDetailedView, tr("View Menu"));
    // The view menu opens as soon as the button is pressed; the button has no action of its own.
    ViewButton->setPopupMode(QToolButton::InstantPopup);

    ViewMenu = new QMenu(this);
    // An exclusive group, so at most one style is checked.
    auto* views = new QActionGroup(ViewMenu);
    const std::pair<QString, ViewStyle> choices[] = {
        {tr("Lar&ge Icons"), ViewStyle::LargeIcons},
        {tr("S&mall Icons"), ViewStyle::SmallIcons},
        {tr("&List"), ViewStyle::List},
        {tr("&Details"), ViewStyle::Details},
    };
    for (const auto& [text, style] : choices) {
        QAction* action = ViewMenu->addAction(text);
        action->setCheckable(true);
        // The style is stored as an int so aboutToShow can match it against the list's current
        // style.
        action->setData(static_cast<int>(style));
        views->addAction(action);
        connect(action, &QAction::triggered, this, [this, style] {
            if (list_) list_->SetViewStyle(style);
        });
    }
    ViewButton->setMenu(ViewMenu);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(LookInLabel);
    layout->addWidget(FolderCombo, 1);
    layout->addWidget(BackButton);
    layout->addWidget(UpButton);
    layout->addWidget(NewFolderButton);
    layout->addWidget(ViewButton);

    connect(BackButton, &QToolButton::clicked, this, [this] {
        if (list_) list_->Back();
    });
    connect(UpButton, &QToolButton::clicked, this, [this] {
        if (list_) list_->UpOneLevel();
    });
    connect(NewFolderButton, &QToolButton::clicked, this, [this] {
        if (list_) list_->CreateNewFolder();
    });
    connect(FolderCombo, &QComboBox::activated, this, [this](int index) {
        // Every entry carries its path, so choosing a volume or a folder between it and the folder
        // shown opens it directly.
        const QString folder = FolderCombo->itemData(index, kPathRole).toString();
        if (list_ && !folder.isEmpty()) list_->SetFolder(folder);
    });
    mount_poll_ = new QTimer(this);
    // Each tick calls CheckMounts, which calls Refresh only when the sorted mount points differ
    // from the last list.
    mount_poll_->setInterval(kMountPollInterval);
    connect(mount_poll_, &QTimer::timeout, this, &ShellNavigator::CheckMounts);
    mount_poll_->start();
    // The style can change without this menu, so the check mark is set again each time the menu
    // opens.
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : ViewMenu->actions()) {
            action->setChecked(list_ &&
                               action->data().toInt() == static_cast<int>(list_->viewStyle()));
        }
    });
}

void ShellNavigator::SetLeftOffset(int pixels) {
    // Only the left margin changes; the others keep their values.
    QMargins margins = layout()->contentsMargins();
    margins.setLeft(pixels);
    layout()->setContentsMargins(margins);
}

void ShellNavigator::SetListView(ShellListView* list) {
    list_ = list;
    connect(list_, &ShellListView::FolderChanged, this, &ShellNavigator::Refresh);
    // Fills the combo box and button states at once rather than waiting for the first folder
    // change.
    Refresh();
}

void ShellNavigator::CheckMounts() {
    if (CurrentMountPoints() != mount_points_) Refresh();
}

void ShellNavigator::Refresh() {
    // Stored so the next poll compares against what the combo box now shows.
    mount_points_ = CurrentMountPoints();
    const QString folder = list_ ? list_->CurrentFolder() : QString();
    BackButton->setEnabled(list_ && list_->CanGoBack());
    UpButton->setEnabled(list_ && list_->CanGoUp());
    NewFolderButton->setEnabled(!folder.isEmpty());

    // The drives, and under the one holding the folder shown, the folders down to it.
    const QList<Volume> volumes = MountedVolumes();
    // The volume holding the folder is the one with the longest root that contains it. A root
    // ending in '/' matches by prefix; any other root must equal the folder or be followed by '/'.
    // With roots "/" and "/mnt/usb" and folder "/mnt/usb/docs", "/mnt/usb" wins, and "/mnt/usb2"
    // is not held by "/mnt/usb".
    int holder = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString& root = volumes[i].rootPath;
        const bool holds = root.endsWith(QLatin1Char('/'))
                               ? folder.startsWith(root)
                               : folder == root || folder.startsWith(root + QLatin1Char('/'));
        if (holds && (holder < 0 || root.size() > volumes[holder].rootPath.size())) holder = i;
    }
    const QFileIconProvider icons;
    FolderCombo->clear();
    // Stays -1 when no volume holds the folder, so the combo box then shows no entry.
    int current = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        const Volume& volume = volumes[i];
        FolderCombo->addItem(
            icons.icon(QFileIconProvider::Drive),
            volume.rootPath == QDir::rootPath()
                ? QDir::toNativeSeparators(volume.rootPath)
                : QStringLiteral("%1 (%2)").arg(volume.displayName,
                                                QDir::toNativeSeparators(volume.rootPath)));
        FolderCombo->setItemData(FolderCombo->count() - 1, volume.rootPath, kPathRole);
        FolderCombo->setItemData(FolderCombo->count() - 1, 0, kDepthRole);
        if (i != holder) continue;
        if (folder == volume.rootPath) current = FolderCombo->count() - 1;
        // The folders below the holding volume are added one per path part. With root "/mnt/usb"
        // and folder "/mnt/usb/docs/a", "docs" gets "/mnt/usb/docs" at depth 1 and "a" gets the
        // full path at depth 2. With root "/", no extra slash is added.
        const QString rest = folder.mid(volume.rootPath.size());
        QString path = volume.rootPath;
        int depth = 0;
        for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
            path += part;
            FolderCombo->addItem(icons.icon(QFileIconProvider::Folder), part);
            FolderCombo->setItemData(FolderCombo->count() - 1, path, kPathRole);
            FolderCombo->setItemData(FolderCombo->count() - 1, ++depth, kDepthRole);
            current = FolderCombo->count() - 1;
        }
    }
    // The deepest entry added, which is the folder shown, becomes current.
    FolderCombo->setCurrentIndex(current);
}

}  // namespace vellum::ui::shell
