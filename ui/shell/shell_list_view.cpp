/*
 * Shows one folder as a QFileSystemModel wrapped in a ShellFolderModel. The wrapper adds the
 * entries the file system model leaves out. An icon view and a details view sit in a stack over
 * that wrapper and share one selection model. SetFolder records history and then calls ShowFolder,
 * which points both models at the folder and clears the selection before it signals. Selection
 * queries turn the shared selection into sorted column-0 rows and ask the wrapper for shown or
 * native paths. Rows with no source index are entries known only by their bytes, so opening and
 * looking them up take a separate path.
 */
#include "shell_list_view.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "shell_folder_model.h"
#include "shell_menu.h"
#include "volumes.h"

namespace vellum::ui::shell {

namespace {

// Normalises a path so it can be compared with folder_: separators become '/', and '.', '..' and
// doubled or trailing slashes are resolved. For example, "/a/b/../c/" becomes "/a/c".
QString CleanFolder(const QString& folder) {
    return QDir::cleanPath(QDir::fromNativeSeparators(folder));
}

}  // namespace

ShellListView::ShellListView(QWidget* parent) : QWidget(parent) {
    model_ = new QFileSystemModel(this);
    model_->setIconProvider(SharedVolumeIconProvider());
    // Hidden and system entries are listed too, but '.' and '..' are not, so every row is a real
    // entry.
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Renaming in place, and the context menu's Rename, both need the model to be writable.
    model_->setReadOnly(false);
    // Links are shown as what they are, not replaced by their targets' names.
    model_->setResolveSymlinks(false);

    folder_model_ = new ShellFolderModel(model_, this);

    stack_ = new QStackedWidget(this);
    icons_ = new QListView(stack_);
    details_ = new QTreeView(stack_);
    icons_->setModel(folder_model_);
    details_->setModel(folder_model_);
    // Both views use one selection model, so switching view style keeps the selection. Each view's
    // own selection model is deleted after it is replaced, because setSelectionModel leaves the
    // old one alive.
    selection_ = new QItemSelectionModel(folder_model_, this);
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
    // Starts out sorted by name, A to Z.
    details_->sortByColumn(0, Qt::AscendingOrder);
    details_->header()->setStretchLastSection(false);
    details_->header()->resizeSection(0, 200);
    details_->setSelectionBehavior(QAbstractItemView::SelectRows);

    stack_->addWidget(icons_);
    stack_->addWidget(details_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // style_ already starts as Details; this call also makes the details view the stack's current
    // widget.
    SetViewStyle(ViewStyle::Details);

    connect(selection_, &QItemSelectionModel::selectionChanged, this, &ShellListView::Change);
    connect(selection_, &QItemSelectionModel::currentChanged, this, &ShellListView::Change);
    // A rename changes the paths the selection stands for, so listeners are told as they are for a
    // selection change.
    connect(model_, &QFileSystemModel::fileRenamed, this, &ShellListView::Change);

    // The folder's entries changed: told once for a burst of changes (a folder loads in
    // batches).
    entries_changed_ = new QTimer(this);
    entries_changed_->setSingleShot(true);
    // Each insertion, removal or rename restarts this single-shot timer, so EntriesChanged fires
    // 100 ms after the last one. Changes at 0, 50 and 120 ms give one signal at 220 ms.
    entries_changed_->setInterval(100);
    connect(entries_changed_, &QTimer::timeout, this, &ShellListView::EntriesChanged);
    for (const auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        // qOverload<> picks the start() without an interval, so the 100 ms set above is kept.
        connect(folder_model_, signal, entries_changed_, qOverload<>(&QTimer::start));
    }
    connect(model_, &QFileSystemModel::fileRenamed, entries_changed_, qOverload<>(&QTimer::start));
}

void ShellListView::SetUpView(QAbstractItemView* view) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renaming starts with the edit key or with a click on an item that is already selected.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    KeepSelectionVisible(view);
    connect(view, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { OpenItem(index, false); });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        // The menu works on the file system model, so it is given toModel to turn this view's rows
        // into source rows. Its Open launches files.
        ShowShellMenu(
            view, model_, pos,
            {[this](const QModelIndex& index) { OpenItem(index, true); },
             [this] { CreateNewFolder(); },
             [this](const QModelIndex& index) { return folder_model_->ToSource(index); }});
    });
}

QModelIndex ShellListView::RootIndex() const {
    // The source model's index for the folder shown, or an invalid index when no folder is shown.
    return folder_.isEmpty() ? QModelIndex() : model_->index(folder_);
}

void ShellListView::SetFolder(const QString& folder) {
    const QString clean = CleanFolder(folder);
    // The old folder is pushed only when a different folder replaces it. Back calls ShowFolder
    // directly, so going back pushes nothing.
    if (!folder_.isEmpty() && folder_ != clean) history_.push_back(folder_);
    ShowFolder(clean);
}

void ShellListView::ShowFolder(const QString& folder) {
    folder_ = folder;
    // The root path is set first, so the folder is known to the source before the wrapper looks it
    // up.
    model_->setRootPath(folder_);
    folder_model_->SetFolder(folder_);
    {
        // Showing a folder afresh is one change, not a selection change and a current change.
        const QSignalBlocker blocker(selection_);
        selection_->clear();
    }
    Q_EMIT FolderChanged(folder_);
    // Sent after FolderChanged, so Change listeners see the new folder.
    Q_EMIT Change();
}

int ShellListView::SelectedCount() const {
    return static_cast<int>(SelectedPaths().size());
}

QModelIndexList ShellListView::SelectedRows() const {
    // selectedIndexes gives one index per selected cell; a full row in the details view gives one
    // per column. Rows are therefore deduplicated and sorted into list order. Row 3 selected
    // across four columns yields one row.
    QList<int> rows;
    for (const QModelIndex& index : selection_->selectedIndexes()) {
        if (!rows.contains(index.row())) rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QModelIndexList indexes;
    for (int row : rows) indexes.push_back(folder_model_->index(row, 0));
    return indexes;
}

QStringList ShellListView::SelectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : SelectedRows()) paths.push_back(folder_model_->FilePath(index));
    return paths;
}

std::vector<std::string> ShellListView::SelectedNativePaths() const {
    std::vector<std::string> paths;
    for (const QModelIndex& index : SelectedRows()) {
        // The native bytes pass into std::string unchanged, with no decoding.
        paths.push_back(folder_model_->NativePath(index).toStdString());
    }
    return paths;
}

QModelIndex ShellListView::IndexOf(const QString& path) const {
    const QString clean = CleanFolder(path);
    // FromSource is valid only for a source row that is a child of the folder shown. Entries the
    // source leaves out, and paths in other folders, fall through to the loop below.
    const QModelIndex item = folder_model_->FromSource(model_->index(clean));
    if (item.isValid()) return item;
    // An entry the file system model leaves out, by the path it is shown with.
    for (int row = folder_model_->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = folder_model_->index(row, 0);
        if (folder_model_->FilePath(index) == clean) return index;
    }
    return {};
}

void ShellListView::SelectPaths(const QStringList& paths) {
    QItemSelection selection;
    // Each entry is selected from column 0 to the last column, so the details view highlights
    // whole rows.
    const int last = folder_model_->columnCount() - 1;
    for (const QString& path : paths) {
        const QModelIndex index = IndexOf(path);
        if (!index.isValid()) continue;
        selection.select(index, index.siblingAtColumn(last));
    }
    // Replaces the whole selection. When no path matches, the selection is cleared.
    selection_->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool ShellListView::Back() {
    if (history_.isEmpty()) return false;
    ShowFolder(history_.takeLast());
    return true;
}

bool ShellListView::CanGoUp() const {
    // The root of the file system has no parent, so "Up" is off there and when no folder is shown.
    return !folder_.isEmpty() && !QDir(folder_).isRoot();
}

bool ShellListView::UpOneLevel() {
    if (!CanGoUp()) return false;
    // The parent folder, for example "/home/a" becomes "/home". The call goes through SetFolder,
    // so the current folder enters the history.
    SetFolder(QFileInfo(folder_).absolutePath());
    return true;
}

QString ShellListView::CreateNewFolder() {
    if (folder_.isEmpty()) return {};
    // On failure MakeNewFolder has already shown a message box and returns an invalid index.
    const QModelIndex made = MakeNewFolder(this, model_, RootIndex());
    const QModelIndex index = folder_model_->FromSource(made);
    if (!index.isValid()) return {};
    QAbstractItemView* view = currentView();
    // Makes the new folder current and selects its whole row. edit then opens its name for
    // renaming.
    selection_->setCurrentIndex(index,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
    view->edit(index);
    return model_->filePath(made);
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
    // These settings are shared by the three icon styles; the details view is a separate widget
    // and is not affected.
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

void ShellListView::OpenItem(const QModelIndex& index, bool launch) {
    if (!index.isValid()) return;
    const QModelIndex item = index.siblingAtColumn(0);
    // A row with no source index is an entry only the wrapper knows, by its bytes.
    if (!folder_model_->ToSource(item).isValid()) {
        // A name Qt cannot spell: a folder cannot be shown, a file is opened by its bytes.
        if (launch && !folder_model_->IsDir(item)) {
            // The URL is built from the percent-encoded native bytes, with '/' kept, so bytes that
            // are not UTF-8 reach the desktop unchanged. For example, byte 0xE9 becomes "%E9".
            QDesktopServices::openUrl(QUrl::fromEncoded(
                "file://" + QUrl::toPercentEncoding(folder_model_->NativePath(item), "/")));
        }
        return;
    }
    if (folder_model_->IsDir(item)) {
        // Entering a folder goes through SetFolder, so the folder being left goes into the
        // history.
        SetFolder(folder_model_->FilePath(item));
    } else if (launch) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder_model_->FilePath(item)));
    }
}

}  // namespace vellum::ui::shell
