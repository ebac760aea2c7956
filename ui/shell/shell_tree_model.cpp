/*
 * A proxy over a QFileSystemModel that appends, after each folder's own rows, rows for the
 * subfolders that the source does not list, and lazily reads everything below those. Each added
 * row is a Node owned through added_ (the top ones, keyed by the source folder's path) or through
 * its parent's children. An index is told apart by its internal pointer being in nodes_. The
 * source's directoryLoaded, rowsAboutToBeRemoved/rowsRemoved, layoutChanged and modelReset signals
 * keep added_, nodes_ and persistent indexes in step; the handlers connected before setSourceModel
 * run ahead of the identity mapping's, and those connected after it run behind.
 */
#include "shell_tree_model.h"

#include <QFile>
#include <QFileSystemModel>
#include <algorithm>

#include "native_path.h"
#include "visible_text.h"
#include "volumes.h"

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vellum::ui::shell {

namespace {

QString Visible(const QByteArray& name) {
    return VisibleText(std::string_view(name.constData(), static_cast<size_t>(name.size())));
}

// A parked index's pointer: inside the node, so never the address of a node or of one of the
// source's own.
void* Shadow(void* node) {
    // Node is larger than one byte, so node+1 points inside it; NodeOf does not find it in nodes_,
    // and the index reads as no node at all.
    return static_cast<char*>(node) + 1;
}

}  // namespace

ShellTreeModel::ShellTreeModel(QFileSystemModel* source, QObject* parent)
    : QIdentityProxyModel(parent), source_(source) {
    // Connected before the identity mapping's own handlers, so that these run first.
    ConnectSource();
    setSourceModel(source);
    // The source's layout change has been mapped; put the added rows back before any view
    // hears of it (the views connect later).
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] {
        // IndexOf recomputes the row, so a node that has moved gets its new row, and one no longer
        // listed turns the persistent index invalid.
        for (const Parked& parked : std::as_const(parked_)) {
            changePersistentIndex(createIndex(parked.row, parked.column, Shadow(parked.node)),
                                  IndexOf(parked.node, parked.column));
        }
        parked_.clear();
    });
    // After the identity mapping has removed the rows: the added rows below them go too.
    connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // Forget only unregisters; the nodes are freed when erase destroys their unique_ptrs.
        for (const QString& folder : std::as_const(removing_)) {
            // The slash keeps a sibling with a longer name from matching: "/mnt/a" gives
            // "/mnt/a/", which matches "/mnt/a/b" but not "/mnt/ab". The root "/" already ends
            // with one.
            const QString below = folder.endsWith(QLatin1Char('/')) ? folder : folder + '/';
            for (auto it = added_.begin(); it != added_.end();) {
                if (it->first == folder || it->first.startsWith(below)) {
                    for (const auto& node : it->second) Forget(node.get());
                    it = added_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        removing_.clear();
    });
}

ShellTreeModel::~ShellTreeModel() = default;

void ShellTreeModel::ConnectSource() {
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] {
        // The identity mapping maps each persistent index through the source, which has no
        // rows for the added ones: it would drop them. Moved aside, they are not found.
        parked_.clear();
        for (const QModelIndex& index : persistentIndexList()) {
            Node* node = NodeOf(index);
            if (!node) continue;
            parked_.push_back({node, index.row(), index.column()});
            changePersistentIndex(index, createIndex(index.row(), index.column(), Shadow(node)));
        }
    });
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    // Paths are recorded now, while the rows still exist in the source;
                    // rowsRemoved can no longer name them.
                    removing_.push_back(source_->filePath(source_->index(row, 0, parent)));
                }
            });
    connect(source_, &QAbstractItemModel::modelReset, this, [this] {
        // Runs inside the identity mapping's reset.
        for (const auto& [folder, nodes] : added_) {
            // Emptying nodes_ makes any index still holding a freed Node's pointer read as not a
            // node.
            for (const auto& node : nodes) Forget(node.get());
        }
        added_.clear();
    });
    // Each folder the file system model has read may have entries of names it leaves out.
    connect(source_, &QFileSystemModel::directoryLoaded, this, &ShellTreeModel::RescanFolder);
}

// Unregisters node and all its descendants from nodes_ without freeing them; the owning vector
// must erase them afterwards.
void ShellTreeModel::Forget(Node* node) {
    nodes_.remove(node);
    for (const auto& child : node->children) Forget(child.get());
}

ShellTreeModel::Node* ShellTreeModel::NodeOf(const QModelIndex& index) const {
    // Both the source's internal pointers and parked shadows fail the nodes_ lookup, so only this
    // model's live nodes are accepted.
    if (!index.isValid() || index.model() != this || !nodes_.contains(index.internalPointer())) {
        return nullptr;
    }
    return static_cast<Node*>(index.internalPointer());
}

int ShellTreeModel::RowOf(const Node* node) const {
    const Nodes* siblings = nullptr;
    int before = 0;
    if (node->parent) {
        siblings = &node->parent->children;
    } else {
        const auto it = added_.find(node->folder);
        if (it == added_.end()) return -1;
        siblings = &it->second;
        // Top nodes follow the source's rows. With 3 source rows and the node second in
        // added_[folder], the row is 3 + 1 = 4. The result is -1 when the node is not listed.
        before = source_->rowCount(source_->index(node->folder));
    }
    const auto at = std::find_if(siblings->begin(), siblings->end(),
                                 [node](const auto& sibling) { return sibling.get() == node; });
    return at == siblings->end() ? -1 : before + static_cast<int>(at - siblings->begin());
}

QModelIndex ShellTreeModel::IndexOf(Node* node, int column) const {
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, column, node);
}

int ShellTreeModel::SourceRows(const QModelIndex& proxyParent) const {
    // For a node parent, mapToSource gives an invalid index, which would count the source's top
    // rows, so callers check NodeOf first.
    return source_->rowCount(mapToSource(proxyParent));
}

const ShellTreeModel::Nodes* ShellTreeModel::AddedTo(const QModelIndex& proxyParent) const {
    if (Node* node = NodeOf(proxyParent)) return &node->children;
    const QModelIndex folder = mapToSource(proxyParent);
    // The root has no folder path, so it never gets added rows.
    if (!folder.isValid()) return nullptr;
    const auto it = added_.find(source_->filePath(folder));
    return it == added_.end() ? nullptr : &it->second;
}

QList<QByteArray> ShellTreeModel::ScanFolders(const QByteArray& native, bool all) const {
    QList<QByteArray> found;
#ifndef Q_OS_WIN
    // Names only, and whether each is a folder (following links, as the file system model
    // shows a link to a folder among the folders); nothing in them is read.
    DIR* dir = ::opendir(native.constData());
    if (!dir) return found;
    const int fd = ::dirfd(dir);
    // Dot names are left out unless the source shows hidden entries.
    const bool hidden = source_->filter() & QDir::Hidden;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        // A name that survives a decode/encode round trip unchanged is one the source lists
        // itself, so it is skipped unless every name is wanted.
        if (!all && QFile::encodeName(QFile::decodeName(name)) == name) continue;
        if (name.startsWith('.') && !hidden) continue;
        struct stat st {};
        // Flags 0 follow symbolic links. Anything that cannot be stat'ed or is not a directory is
        // dropped.
        if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
        found.push_back(name);
    }
    ::closedir(dir);
    // Byte order, so the added rows of a folder keep a stable order between scans.
    std::sort(found.begin(), found.end());
#else
    // On Windows nothing is ever added, and the model behaves as the plain identity mapping.
    Q_UNUSED(native);
    Q_UNUSED(all);
#endif
    return found;
}

void ShellTreeModel::RescanFolder(const QString& folder) {
    const QModelIndex sourceFolder = source_->index(folder);
    if (!sourceFolder.isValid()) return;
    const QModelIndex proxyFolder = mapFromSource(sourceFolder);
    const QByteArray native = QFile::encodeName(folder);
    const QList<QByteArray> found = ScanFolders(native, false);
    // operator[] creates an empty entry if needed; it is erased again below when it stays empty.
    Nodes& nodes = added_[folder];
    const int before = source_->rowCount(sourceFolder);
    // Gone ones out, one by one, so that the rows that stay keep their nodes (and selection).
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
        if (found.contains(nodes[static_cast<size_t>(i)]->name)) continue;
        beginRemoveRows(proxyFolder, before + i, before + i);
        Forget(nodes[static_cast<size_t>(i)].get());
        nodes.erase(nodes.begin() + i);
        endRemoveRows();
    }
    Nodes fresh;
    for (const QByteArray& name : found) {
        if (std::any_of(nodes.begin(), nodes.end(),
                        [&name](const auto& node) { return node->name == name; })) {
            continue;
        }
        auto node = std::make_unique<Node>();
        node->name = name;
        // The root's native path already ends with '/', so no second slash is added.
        node->native = (native.endsWith('/') ? native : native + '/') + name;
        node->folder = folder;
        fresh.push_back(std::move(node));
    }
    if (fresh.empty()) {
        if (nodes.empty()) added_.erase(folder);
        return;
    }
    // New rows go after the kept ones. With 5 source rows, 2 kept nodes and 3 new names, rows 7 to
    // 9 are inserted.
    const int first = before + static_cast<int>(nodes.size());
    beginInsertRows(proxyFolder, first, first + static_cast<int>(fresh.size()) - 1);
    for (auto& node : fresh) {
        nodes_.insert(node.get());
        nodes.push_back(std::move(node));
    }
    endInsertRows();
}

void ShellTreeModel::ReadChildren(Node* node) {
    if (node->read) return;
    // Marked read before scanning, so an empty or unreadable folder is not scanned again, and
    // hasChildren then reports no children.
    node->read = true;
    // Qt cannot list anything below a folder it cannot name, so every subfolder is read here,
    // whatever its name.
    const QList<QByteArray> found = ScanFolders(node->native, true);
    if (found.isEmpty()) return;
    beginInsertRows(IndexOf(node), 0, static_cast<int>(found.size()) - 1);
    for (const QByteArray& name : found) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->native = node->native + '/' + name;
        child->parent = node;
        nodes_.insert(child.get());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

QString ShellTreeModel::FilePath(const QModelIndex& index) const {
    if (Node* node = NodeOf(index)) return ShellPath(node->native);
    const QModelIndex item = mapToSource(index);
    return item.isValid() ? source_->filePath(item) : QString();
}

QByteArray ShellTreeModel::NativePath(const QModelIndex& index) const {
    if (Node* node = NodeOf(index)) return node->native;
    const QModelIndex item = mapToSource(index);
    return item.isValid() ? QFile::encodeName(source_->filePath(item)) : QByteArray();
}

QModelIndex ShellTreeModel::IndexOfNative(const QByteArray& native) {
    const QString path = ShellPath(native);
    // When QtSpells accepts the path, the source model can resolve it directly.
    if (QtSpells(path)) return mapFromSource(source_->index(path));
    // The deepest folder on the way the file system model names, then the added rows below it.
    const qsizetype kept =
        std::find_if(path.begin(), path.end(),
                     [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }) -
        path.begin();
    // kept is the first character in U+DC80–U+DCFF. For "/a/b/Xc/d" with such a character at X
    // (position 5), the slash at 4 gives known = "/a/b", and "Xc/d" is walked below it.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), kept);
    if (slash < 0) return {};
    const QString known = slash == 0 ? QStringLiteral("/") : path.left(slash);
    QModelIndex at = mapFromSource(source_->index(known));
    if (!at.isValid()) return {};
    // Makes sure known's added rows are current before the first name is looked up in them.
    RescanFolder(known);
    // Each remaining component is matched by exact bytes; empty components from doubled or
    // trailing slashes are skipped.
    for (const QByteArray& name : NativeBytes(path.mid(slash + 1)).split('/')) {
        if (name.isEmpty()) continue;
        // Node folders are read on first use, as they would be on expansion.
        if (Node* node = NodeOf(at)) ReadChildren(node);
        const Nodes* nodes = AddedTo(at);
        if (!nodes) return {};
        const auto found = std::find_if(nodes->begin(), nodes->end(),
                                        [&name](const auto& node) { return node->name == name; });
        if (found == nodes->end()) return {};
        at = IndexOf(found->get());
    }
    return at;
}

QModelIndex ShellTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount(parent)) return {};
    if (Node* node = NodeOf(parent)) {
        if (row >= static_cast<int>(node->children.size())) return {};
        return createIndex(row, column, node->children[static_cast<size_t>(row)].get());
    }
    const int rows = SourceRows(parent);
    // Rows past the source's count are added ones. With 3 source rows, row 4 is the second node.
    if (row < rows) return QIdentityProxyModel::index(row, column, parent);
    const Nodes* nodes = AddedTo(parent);
    if (!nodes || row - rows >= static_cast<int>(nodes->size())) return {};
    return createIndex(row, column, (*nodes)[static_cast<size_t>(row - rows)].get());
}

QModelIndex ShellTreeModel::parent(const QModelIndex& child) const {
    Node* node = NodeOf(child);
    if (!node) return QIdentityProxyModel::parent(child);
    if (node->parent) return IndexOf(node->parent);
    // A top node's parent is the source folder it was found in.
    return mapFromSource(source_->index(node->folder));
}

QModelIndex ShellTreeModel::sibling(int row, int column, const QModelIndex& index) const {
    if (!index.isValid()) return {};
    if (row == index.row() && column == index.column()) return index;
    // Resolved through this model's own index() and parent(), so stepping between source rows and
    // added rows works.
    return this->index(row, column, parent(index));
}

int ShellTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as in the source.
    if (parent.column() > 0) return 0;
    if (Node* node = NodeOf(parent)) return static_cast<int>(node->children.size());
    const Nodes* nodes = AddedTo(parent);
    return SourceRows(parent) + (nodes ? static_cast<int>(nodes->size()) : 0);
}

// Nodes report the source's column count too; data() returns nothing for their other columns.
int ShellTreeModel::columnCount(const QModelIndex&) const {
    return source_->columnCount();
}

bool ShellTreeModel::hasChildren(const QModelIndex& parent) const {
    if (Node* node = NodeOf(parent))
        return parent.column() == 0 && (!node->read || !node->children.empty());
    const Nodes* nodes = AddedTo(parent);
    return QIdentityProxyModel::hasChildren(parent) || (nodes && !nodes->empty());
}

bool ShellTreeModel::canFetchMore(const QModelIndex& parent) const {
    // Expanding a node triggers fetchMore, which reads its subfolders once.
    if (Node* node = NodeOf(parent)) return !node->read;
    return QIdentityProxyModel::canFetchMore(parent);
}

void ShellTreeModel::fetchMore(const QModelIndex& parent) {
    if (Node* node = NodeOf(parent)) {
        ReadChildren(node);
        return;
    }
    QIdentityProxyModel::fetchMore(parent);
}

QVariant ShellTreeModel::data(const QModelIndex& index, int role) const {
    Node* node = NodeOf(index);
    if (!node) {
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
            // A name on one line: its control characters shown, not obeyed. Renaming still
            // edits the name as it is.
            return VisibleText(QIdentityProxyModel::data(index, role).toString());
        }
        return QIdentityProxyModel::data(index, role);
    }
    if (index.column() != 0) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return Visible(node->name);
        case Qt::DecorationRole:
            return SharedVolumeIconProvider()->icon(QFileIconProvider::Folder);
        case QFileSystemModel::FileNameRole:
            // fromUtf8 replaces invalid byte sequences, so these roles never hold the exact bytes;
            // NativePath does.
            return QString::fromUtf8(node->name);
        case QFileSystemModel::FilePathRole:
            return QString::fromUtf8(node->native);
        default:
            return {};
    }
}

bool ShellTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Nodes refuse every edit, since the source has no path through which to rename them.
    return !NodeOf(index) && QIdentityProxyModel::setData(index, value, role);
}

Qt::ItemFlags ShellTreeModel::flags(const QModelIndex& index) const {
    // No editable, drag or drop flags for nodes.
    if (NodeOf(index)) return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QIdentityProxyModel::flags(index);
}

QModelIndex ShellTreeModel::mapToSource(const QModelIndex& proxy) const {
    // Nodes map to no source item; FilePath, NativePath and AddedTo check NodeOf before using
    // this.
    if (!proxy.isValid() || NodeOf(proxy)) return {};
    return QIdentityProxyModel::mapToSource(proxy);
}

QMimeData* ShellTreeModel::mimeData(const QModelIndexList& indexes) const {
    QModelIndexList items;
    for (const QModelIndex& index : indexes) {
        if (!NodeOf(index)) items.push_back(index);
    }
    // Nodes are dropped from a drag; when nothing but nodes remains, no mime data is made.
    return items.isEmpty() ? nullptr : QIdentityProxyModel::mimeData(items);
}

bool ShellTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) const {
    // Nothing can be dropped onto a node.
    return !NodeOf(parent) &&
           QIdentityProxyModel::canDropMimeData(data, action, row, column, parent);
}

bool ShellTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    return !NodeOf(parent) && QIdentityProxyModel::dropMimeData(data, action, row, column, parent);
}

}  // namespace vellum::ui::shell
