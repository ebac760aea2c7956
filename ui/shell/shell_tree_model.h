#pragma once

#include <QByteArray>
#include <QIdentityProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class QFileSystemModel;

namespace vellum::ui::shell {

// The folder tree's rows: the file system model's folders, and under each folder the subfolders
// it leaves out. Qt lists only names it can decode, so a folder whose name is not UTF-8 would be
// missing from the tree, and so would everything below it; those folders are read here with
// readdir(2), kept as their exact bytes and shown with the replacement character, and their own
// subfolders, whatever their names, are read here too when they are expanded. Such a node can be
// expanded and selected; it cannot be renamed, dragged or dropped on, which the file system
// model's paths cannot express. Every name is shown with its control characters escaped.
//
// A folder's added rows come after the file system model's rows for it. GUI thread only.
class ShellTreeModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    // source belongs to the caller and outlives this model.
    explicit ShellTreeModel(QFileSystemModel* source, QObject* parent = nullptr);
    ~ShellTreeModel() override;

    // The folder at index: its shell path (see native_path.h) and its exact bytes.
    QString FilePath(const QModelIndex& index) const;
    QByteArray NativePath(const QModelIndex& index) const;

    // The node of the existing folder with these bytes, reading the folders on the way as
    // needed; invalid when there is none.
    QModelIndex IndexOfNative(const QByteArray& native);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // A folder the file system model leaves out, or one below it.
    struct Node {
        QByteArray name;         // exactly as readdir gave it
        QByteArray native;       // the whole path
        Node* parent = nullptr;  // none: the folder holding it is the file system model's
        QString folder;          // then that folder's path
        std::vector<std::unique_ptr<Node>> children;  // once read
        bool read = false;
    };
    using Nodes = std::vector<std::unique_ptr<Node>>;

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(Node* node, int column = 0) const;
    int RowOf(const Node* node) const;
    int SourceRows(const QModelIndex& proxyParent) const;
    const Nodes* AddedTo(const QModelIndex& proxyParent) const;
    // The folders below native that the file system model leaves out (all of them when every
    // name is to be read here), by name.
    QList<QByteArray> ScanFolders(const QByteArray& native, bool all) const;
    void ReadChildren(Node* node);
    // Brings the added rows of the file system model's folder up to date.
    void RescanFolder(const QString& folder);
    void Forget(Node* node);
    void ConnectSource();

    QFileSystemModel* source_;
    std::map<QString, Nodes> added_;  // by the file system model's folder path
    QSet<const void*> nodes_;         // every live Node, to tell its indexes from the source's
    // Across a layout change of the source: the added rows' persistent indexes, moved aside so
    // that the identity mapping does not drop them, then put back.
    struct Parked {
        Node* node;
        int row;
        int column;
    };
    QList<Parked> parked_;
    QStringList removing_;  // folders whose rows the source is removing
};

}  // namespace vellum::ui::shell
