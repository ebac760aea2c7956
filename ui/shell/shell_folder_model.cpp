/*
 * Presents one folder of a QFileSystemModel as a flat list, and after the source's rows adds the
 * entries whose names Qt would not give back byte for byte, which the source leaves out. Rows
 * below SourceRows() map one to one onto the source's children of root_, while rows past them
 * index unlisted_, filled by ScanUnlisted from the folder on disk. ConnectSource relays only those
 * source signals that touch the shown folder, and SetFolder resets everything for a new one.
 * Listed rows read and edit through the source; unlisted rows are read-only and answered from what
 * lstat gave.
 */
#include "shell_folder_model.h"

#include <QDateTime>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QMimeData>
#include <algorithm>

#include "visible_text.h"
#include "volumes.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vellum::ui::shell {

namespace {

// Whether Qt lists a file of this name: it leaves out every name its decoding would not give
// back byte for byte.
bool QtListsName(const QByteArray& name) {
    // Compares the round-tripped bytes rather than strings, so any loss in decoding marks the name
    // as one Qt leaves out.
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

}  // namespace

ShellFolderModel::ShellFolderModel(QFileSystemModel* source, QObject* parent)
    : QAbstractItemModel(parent), source_(source) {
    // Every query forwards to source_, so it must stay valid for as long as this model.
    ConnectSource();
}

void ShellFolderModel::ConnectSource() {
    connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only inserts into the shown folder are relayed, at the same row numbers; since
                // unlisted rows sit after the listed ones, an insert pushes them down.
                if (!has_root_ || parent != root_) return;
                inserting_ = true;
                beginInsertRows(QModelIndex(), first, last);
            });
    connect(source_, &QAbstractItemModel::rowsInserted, this, [this] {
        // Ends only an insert begun above; inserts under other parents pass unseen.
        if (!inserting_) return;
        inserting_ = false;
        endInsertRows();
    });
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!has_root_) return;
                // Rows removed from the shown folder keep their numbers, as inserts do.
                if (parent == root_) {
                    removing_ = true;
                    beginRemoveRows(QModelIndex(), first, last);
                    return;
                }
                // The folder shown, or one holding it, goes: so do its rows.
                for (QModelIndex node = root_; node.isValid(); node = node.parent()) {
                    if (node.parent() == parent && node.row() >= first && node.row() <= last) {
                        beginResetModel();
                        has_root_ = false;
                        root_ = QPersistentModelIndex();
                        unlisted_.clear();
                        endResetModel();
                        return;
                    }
                }
            });
    connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!removing_) return;
        removing_ = false;
        endRemoveRows();
    });
    connect(source_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                // Changes outside the shown folder are dropped.
                if (!IsSourceChild(topLeft)) return;
                Q_EMIT dataChanged(FromSource(topLeft), FromSource(bottomRight), roles);
            });
    // Headers pass through unchanged, since the columns are the source's.
    connect(source_, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>& parents) {
                // An empty parents list means the whole source may have moved, so it counts as
                // touching the shown folder.
                if (!has_root_ || (!parents.isEmpty() && !parents.contains(root_))) return;
                Q_EMIT layoutAboutToBeChanged();
                layout_proxy_.clear();
                layout_source_.clear();
                layout_unlisted_.clear();
                // Saves each persistent index with its source counterpart or, for an unlisted row,
                // its offset past the listed rows, since their count may change; with 5 listed
                // rows, row 6 is offset 1.
                const int rows = SourceRows();
                for (const QModelIndex& proxy : persistentIndexList()) {
                    layout_proxy_.push_back(proxy);
                    layout_source_.push_back(QPersistentModelIndex(ToSource(proxy)));
                    layout_unlisted_.push_back(proxy.row() >= rows ? proxy.row() - rows : -1);
                }
            });
    connect(source_, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>& parents) {
                if (!has_root_ || (!parents.isEmpty() && !parents.contains(root_))) return;
                QModelIndexList from;
                QModelIndexList to;
                const int rows = SourceRows();
                for (qsizetype i = 0; i < layout_proxy_.size(); ++i) {
                    from.push_back(layout_proxy_[i]);
                    const int column = layout_proxy_[i].column();
                    // After the change an unlisted row keeps its offset behind the new count of
                    // listed rows, while a listed row follows its source row wherever that moved.
                    to.push_back(layout_unlisted_[i] >= 0
                                     ? index(rows + layout_unlisted_[i], column)
                                     : FromSource(layout_source_[i]));
                }
                changePersistentIndexList(from, to);
                layout_proxy_.clear();
                layout_source_.clear();
                layout_unlisted_.clear();
                Q_EMIT layoutChanged();
            });
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source_, &QAbstractItemModel::modelReset, this, [this] {
        // The root is looked up again by folder_, since a reset drops every source index;
        // unlisted_ is kept as it was.
        root_ = folder_.isEmpty() ? QPersistentModelIndex()
                                  : QPersistentModelIndex(source_->index(folder_));
        has_root_ = root_.isValid();
        endResetModel();
    });
    // Each batch of rows the model's gatherer delivers may come with a change the file system
    // model does not show (an entry of an undecodable name made or removed).
    connect(source_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // Only a load of the shown folder triggers a rescan; path is compared with the string
        // SetFolder was given.
        if (path == folder_) RescanUnlisted();
    });
}

void ShellFolderModel::SetFolder(const QString& folder) {
    // A reset, because listed and unlisted rows both change at once.
    beginResetModel();
    folder_ = folder;
    // The folder's bytes as Qt encodes them, used to open the folder and to build the paths of
    // unlisted rows.
    native_folder_ = QFile::encodeName(folder);
    root_ =
        folder.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(source_->index(folder));
    // With no source index for the folder the model stays empty and nothing is scanned.
    has_root_ = root_.isValid();
    unlisted_ = has_root_ ? ScanUnlisted() : QList<Unlisted>();
    endResetModel();
}

QList<ShellFolderModel::Unlisted> ShellFolderModel::ScanUnlisted() const {
    // Where the scan below is not built, no row is ever unlisted.
    QList<Unlisted> found;
#ifndef Q_OS_WIN
    // Names only, as the file system model lists them; nothing of a file is read.
    DIR* dir = opendir(native_folder_.constData());
    if (!dir) return found;
    const int fd = dirfd(dir);
    const QDir::Filters filter = source_->filter();
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Names Qt lists are skipped, so no entry appears twice.
        if (name == "." || name == ".." || QtListsName(name)) continue;
        // Follows the source's filter: dot names only when it shows hidden entries, and files only
        // when it shows files; folders are kept either way.
        if (name.startsWith('.') && !(filter & QDir::Hidden)) continue;
        struct stat st {};
        // Reads the entry relative to the open folder without following links, so a link to a
        // folder counts as a file; an entry gone since readdir is skipped.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        Unlisted item;
        item.name = name;
        item.folder = S_ISDIR(st.st_mode);
        if (!item.folder && !(filter & QDir::Files)) continue;
        item.size = item.folder ? 0 : static_cast<qint64>(st.st_size);
        item.modified = st.st_mtime;
        found.push_back(item);
    }
    closedir(dir);
    // Sorted by bytes, so the order is the same on each scan and RescanUnlisted sees only real
    // changes.
    std::sort(found.begin(), found.end(),
              [](const Unlisted& a, const Unlisted& b) { return a.name < b.name; });
#endif
    return found;
}

void ShellFolderModel::RescanUnlisted() {
    if (!has_root_) return;
    const QList<Unlisted> found = ScanUnlisted();
    // An unchanged list sends no signals, so views keep their selection on each load.
    if (found == unlisted_) return;
    const int rows = SourceRows();
    // Replaces the whole tail: with 10 listed rows, 2 old and 3 new unlisted ones, rows 10 to 11
    // are removed, then 10 to 12 inserted.
    if (!unlisted_.isEmpty()) {
        beginRemoveRows(QModelIndex(), rows, rows + static_cast<int>(unlisted_.size()) - 1);
        unlisted_.clear();
        endRemoveRows();
    }
    if (!found.isEmpty()) {
        beginInsertRows(QModelIndex(), rows, rows + static_cast<int>(found.size()) - 1);
        unlisted_ = found;
        endInsertRows();
    }
}

int ShellFolderModel::SourceRows() const {
    // root_ can become invalid while has_root_ is still set, so both are checked.
    return has_root_ && root_.isValid() ? source_->rowCount(root_) : 0;
}

bool ShellFolderModel::IsSourceChild(const QModelIndex& sourceIndex) const {
    return has_root_ && sourceIndex.isValid() && sourceIndex.parent() == root_;
}

bool ShellFolderModel::IsUnlisted(const QModelIndex& index) const {
    // Any valid row of this model past the listed ones is unlisted.
    return index.isValid() && index.model() == this && index.row() >= SourceRows();
}

const ShellFolderModel::Unlisted& ShellFolderModel::UnlistedAt(const QModelIndex& index) const {
    return unlisted_[index.row() - SourceRows()];
}

QModelIndex ShellFolderModel::FromSource(const QModelIndex& sourceIndex) const {
    if (!IsSourceChild(sourceIndex)) return {};
    // Same row and column with no parent: the source's children of root_ map straight onto
    // top-level rows.
    return createIndex(sourceIndex.row(), sourceIndex.column());
}

QModelIndex ShellFolderModel::ToSource(const QModelIndex& proxy) const {
    // Unlisted rows and indexes of other models give an invalid index.
    if (!proxy.isValid() || proxy.model() != this || proxy.row() >= SourceRows()) return {};
    return source_->index(proxy.row(), proxy.column(), root_);
}

QByteArray ShellFolderModel::NativePathOf(const QByteArray& name) const {
    QByteArray path = native_folder_;
    if (!path.endsWith('/')) path += '/';
    return path + name;
}

QByteArray ShellFolderModel::NativePath(const QModelIndex& proxy) const {
    if (IsUnlisted(proxy)) return NativePathOf(UnlistedAt(proxy).name);
    const QModelIndex item = ToSource(proxy);
    return item.isValid() ? QFile::encodeName(source_->filePath(item)) : QByteArray();
}

QString ShellFolderModel::FilePath(const QModelIndex& proxy) const {
    // For an unlisted row this is text to show; NativePath is the form that keeps its exact bytes.
    if (IsUnlisted(proxy)) return QString::fromUtf8(NativePath(proxy));
    const QModelIndex item = ToSource(proxy);
    return item.isValid() ? source_->filePath(item) : QString();
}

bool ShellFolderModel::IsDir(const QModelIndex& proxy) const {
    if (IsUnlisted(proxy)) return UnlistedAt(proxy).folder;
    const QModelIndex item = ToSource(proxy);
    return item.isValid() && source_->isDir(item);
}

QModelIndex ShellFolderModel::index(int row, int column, const QModelIndex& parent) const {
    // The list is flat: only top-level indexes exist, each within rowCount() and the source's
    // columnCount().
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex ShellFolderModel::parent(const QModelIndex&) const {
    return {};
}

int ShellFolderModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return SourceRows() + static_cast<int>(unlisted_.size());
}

int ShellFolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_->columnCount();
}

bool ShellFolderModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0;
}

// Fetching goes to the source's root, which loads its children in batches; unlisted rows are
// already all present.
bool ShellFolderModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && has_root_ && source_->canFetchMore(root_);
}

void ShellFolderModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && has_root_) source_->fetchMore(root_);
}

QVariant ShellFolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    if (IsUnlisted(index)) return UnlistedData(UnlistedAt(index), index.column(), role);
    // Names from the source are shown with control characters escaped; editing goes through
    // setData with the name as it is.
    if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        // A name on one line: its control characters shown, not obeyed. Renaming still edits
        // the name as it is.
        return VisibleText(source_->data(ToSource(index), role).toString());
    }
    return source_->data(ToSource(index), role);
}

// Columns follow the file system model's: name, size, type and date modified.
QVariant ShellFolderModel::UnlistedData(const Unlisted& entry, int column, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case 0:
                    return VisibleText(entry.name.toStdString());
                case 1:
                    return entry.folder ? QString()
                                        : QLocale::system().formattedDataSize(entry.size);
                case 2:
                    return entry.folder ? tr("Folder") : tr("File");
                case 3:
                    // st_mtime in seconds since the epoch, shown in the system locale's short
                    // format.
                    return QLocale::system().toString(
                        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(entry.modified)),
                        QLocale::ShortFormat);
                default:
                    return {};
            }
        case Qt::ToolTipRole:
            return column == 0 ? VisibleText(entry.name.toStdString()) : QVariant();
        case Qt::DecorationRole:
            if (column != 0) return {};
            return SharedVolumeIconProvider()->icon(entry.folder ? QFileIconProvider::Folder
                                                                 : QFileIconProvider::File);
        case Qt::TextAlignmentRole:
            return column == 1 ? QVariant(Qt::AlignTrailing | Qt::AlignVCenter) : QVariant();
        case QFileSystemModel::FileNameRole:
            // These roles give decoded names, so code asking for names or paths by role treats
            // unlisted rows like the source's.
            return QString::fromUtf8(entry.name);
        case QFileSystemModel::FilePathRole:
            return QString::fromUtf8(NativePathOf(entry.name));
        default:
            return {};
    }
}

bool ShellFolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Unlisted rows cannot be edited, since ToSource gives them no index.
    const QModelIndex item = ToSource(index);
    return item.isValid() && source_->setData(item, value, role);
}

QVariant ShellFolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return source_->headerData(section, orientation, role);
}

Qt::ItemFlags ShellFolderModel::flags(const QModelIndex& index) const {
    // With no index, the flags are the shown folder's, which decide whether the view's empty area
    // takes drops.
    if (!index.isValid()) return has_root_ ? source_->flags(root_) : Qt::ItemFlags();
    if (IsUnlisted(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return source_->flags(ToSource(index)) | Qt::ItemNeverHasChildren;
}

void ShellFolderModel::sort(int column, Qt::SortOrder order) {
    // The file system model's rows in its order; the unlisted ones stay after them by name.
    source_->sort(column, order);
}

QStringList ShellFolderModel::mimeTypes() const {
    return source_->mimeTypes();
}

// Unlisted rows are left out of a drag; with only those selected there is no mime data.
QMimeData* ShellFolderModel::mimeData(const QModelIndexList& indexes) const {
    QModelIndexList items;
    for (const QModelIndex& index : indexes) {
        const QModelIndex item = ToSource(index);
        if (item.isValid()) items.push_back(item);
    }
    return items.isEmpty() ? nullptr : source_->mimeData(items);
}

bool ShellFolderModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                       int column, const QModelIndex& parent) const {
    Q_UNUSED(row);
    // A drop on empty space goes into the shown folder, and one on a row into that row's entry;
    // row is passed as -1, and a drop on an unlisted row is refused.
    const QModelIndex target = parent.isValid() ? ToSource(parent) : QModelIndex(root_);
    return target.isValid() && source_->canDropMimeData(data, action, -1, column, target);
}

bool ShellFolderModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
    Q_UNUSED(row);
    const QModelIndex target = parent.isValid() ? ToSource(parent) : QModelIndex(root_);
    return target.isValid() && source_->dropMimeData(data, action, -1, column, target);
}

Qt::DropActions ShellFolderModel::supportedDropActions() const {
    return source_->supportedDropActions();
}

Qt::DropActions ShellFolderModel::supportedDragActions() const {
    return source_->supportedDragActions();
}

}  // namespace vellum::ui::shell
