#include "shell_list_view.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "shell_menu.h"
#include "volumes.h"

namespace vellum::ui::shell {

namespace {

QString CleanFolder(const QString& folder) {
    return QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

}  // namespace

ShellListView::ShellListView(QWidget* parent) : QWidget(parent) {
    model_ = new QFileSystemModel(this);
    model_->setIconProvider(SharedVolumeIconProvider());
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    model_->setReadOnly(false);
    // Links are shown as what they are, not replaced by their targets' names.
    model_->setResolveSymlinks(false);

    stack_ = new QStackedWidget(this);
    icons_ = new QListView(stack_);
    details_ = new QTreeView(stack_);
    icons_->setModel(model_);
    details_->setModel(model_);
    selection_ = new QItemSelectionModel(model_, this);
    QItemSelectionModel* icons_own = icons_->selectionModel();
    QItemSelectionModel* details_own = details_->selectionModel();
    icons_->setSelectionModel(selection_);
    details_->setSelectionModel(selection_);
    delete icons_own;
    delete details_own;
    SetUpView(icons_);
    SetUpView(details_);

    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setUniformRowHeights(true);
    details_->setSortingEnabled(true);
    details_->sortByColumn(0, Qt::AscendingOrder);
    details_->header()->setStretchLastSection(false);
    details_->header()->resizeSection(0, 200);
    details_->setSelectionBehavior(QAbstractItemView::SelectRows);

    stack_->addWidget(icons_);
    stack_->addWidget(details_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    SetViewStyle(ViewStyle::Details);

    connect(selection_, &QItemSelectionModel::selectionChanged, this, &ShellListView::Change);
    connect(selection_, &QItemSelectionModel::currentChanged, this, &ShellListView::Change);
    connect(model_, &QFileSystemModel::fileRenamed, this, &ShellListView::Change);
}

void ShellListView::SetUpView(QAbstractItemView* view) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(view);
    connect(view, &QAbstractItemView::activated, this, &ShellListView::OpenItem);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        ShowShellMenu(
            view, model_, pos,
            {[this](const QModelIndex& index) { OpenItem(index); }, [this] { CreateNewFolder(); }});
    });
}

QModelIndex ShellListView::RootIndex() const {
    return folder_.isEmpty() ? QModelIndex() : model_->index(folder_);
}

void ShellListView::SetFolder(const QString& folder) {
    const QString clean = CleanFolder(folder);
    if (!folder_.isEmpty() && folder_ != clean) history_.push_back(folder_);
    ShowFolder(clean);
}

void ShellListView::ShowFolder(const QString& folder) {
    folder_ = folder;
    model_->setRootPath(folder_);
    const QModelIndex root = model_->index(folder_);
    icons_->setRootIndex(root);
    details_->setRootIndex(root);
    {
        // Showing a folder afresh is one change, not a selection change and a current change.
        const QSignalBlocker blocker(selection_);
        selection_->clear();
    }
    Q_EMIT FolderChanged(folder_);
    Q_EMIT Change();
}

int ShellListView::SelectedCount() const {
    return static_cast<int>(SelectedPaths().size());
}

QStringList ShellListView::SelectedPaths() const {
    const QModelIndex root = RootIndex();
    if (!root.isValid()) return {};
    QList<int> rows;
    for (const QModelIndex& index : selection_->selectedIndexes()) {
        if (index.parent() == root && !rows.contains(index.row())) rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int row : rows) paths.push_back(model_->filePath(model_->index(row, 0, root)));
    return paths;
}

void ShellListView::SelectPaths(const QStringList& paths) {
    QItemSelection selection;
    const QModelIndex root = RootIndex();
    for (const QString& path : paths) {
        const QModelIndex index = model_->index(CleanFolder(path));
        if (!index.isValid() || index.parent() != root) continue;
        selection.select(index, index.siblingAtColumn(model_->columnCount(root) - 1));
    }
    selection_->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool ShellListView::Back() {
    if (history_.isEmpty()) return false;
    ShowFolder(history_.takeLast());
    return true;
}

bool ShellListView::CanGoUp() const {
    return !folder_.isEmpty() && !QDir(folder_).isRoot();
}

bool ShellListView::UpOneLevel() {
    if (!CanGoUp()) return false;
    SetFolder(QFileInfo(folder_).absolutePath());
    return true;
}

QString ShellListView::CreateNewFolder() {
    if (folder_.isEmpty()) return {};
    const QModelIndex index = MakeNewFolder(model_, RootIndex());
    if (!index.isValid()) return {};
    QAbstractItemView* view = currentView();
    selection_->setCurrentIndex(index,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
    view->edit(index);
    return model_->filePath(index);
}

void ShellListView::SetViewStyle(ViewStyle style) {
    style_ = style;
    switch (style) {
        case ViewStyle::LargeIcons:
            icons_->setViewMode(QListView::IconMode);
            icons_->setIconSize(QSize(32, 32));
            icons_->setGridSize(QSize(90, 64));
            icons_->setWordWrap(true);
            icons_->setFlow(QListView::LeftToRight);
            break;
        case ViewStyle::SmallIcons:
            icons_->setViewMode(QListView::ListMode);
            icons_->setIconSize(QSize(16, 16));
            icons_->setGridSize(QSize(150, 20));
            icons_->setWordWrap(false);
            icons_->setFlow(QListView::LeftToRight);
            break;
        case ViewStyle::List:
            icons_->setViewMode(QListView::ListMode);
            icons_->setIconSize(QSize(16, 16));
            icons_->setGridSize(QSize());
            icons_->setWordWrap(false);
            icons_->setFlow(QListView::TopToBottom);
            break;
        case ViewStyle::Details:
            break;
    }
    if (style != ViewStyle::Details) {
        icons_->setWrapping(true);
        icons_->setResizeMode(QListView::Adjust);
        icons_->setMovement(QListView::Static);
        icons_->setUniformItemSizes(true);
    }
    stack_->setCurrentWidget(style == ViewStyle::Details ? static_cast<QWidget*>(details_)
                                                         : static_cast<QWidget*>(icons_));
}

QAbstractItemView* ShellListView::currentView() const {
    return style_ == ViewStyle::Details ? static_cast<QAbstractItemView*>(details_)
                                        : static_cast<QAbstractItemView*>(icons_);
}

void ShellListView::OpenItem(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QModelIndex item = index.siblingAtColumn(0);
    if (model_->isDir(item)) SetFolder(model_->filePath(item));
}

}  // namespace vellum::ui::shell
