#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QVector>
#include <ctime>

class QFileSystemModel;

namespace vellum::ui::shell {

// The entries of one folder as a flat list, for the shell list's views: the rows the file system
// model has for the folder, then the entries it leaves out. Qt lists only names it can decode,
// so a name that is not UTF-8 would be missing from the list (and could not be chosen for a
// job); those entries are read here with readdir(2) and kept as their exact bytes, shown with
// the replacement character. Every name is shown with its control characters escaped, on one
// line. Such an entry can be selected and read; it cannot be renamed,
// dragged or shown as a folder, which the file system model's paths cannot express.
//
// Rows of the file system model keep its roles, flags, sorting, renaming and drag and drop.
// GUI thread only.
class ShellFolderModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    // source belongs to the caller and outlives this model.
    explicit ShellFolderModel(QFileSystemModel* source, QObject* parent = nullptr);

    // Shows folder (an absolute path with '/' separators, known to source) afresh; empty shows
    // nothing.
    void SetFolder(const QString& folder);

    // Looks at the folder's entries again for those the file system model leaves out.
    void RescanUnlisted();

    // This model's row for source's index (a child of the folder shown), and back; invalid for
    // others, and for rows only this model has.
    QModelIndex FromSource(const QModelIndex& index) const;
    QModelIndex ToSource(const QModelIndex& index) const;

    // The entry at index: its path exactly as the file system spells it, its path for showing
    // (decoded, the replacement character for bytes that are not UTF-8), and whether it is a
    // folder.
    QByteArray NativePath(const QModelIndex& index) const;
    QString FilePath(const QModelIndex& index) const;
    bool IsDir(const QModelIndex& index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    // An entry the file system model leaves out.
    struct Unlisted {
        QByteArray name;  // exactly as readdir gave it
        bool folder = false;
        qint64 size = 0;
        std::time_t modified = 0;
        bool operator==(const Unlisted& other) const {
            return name == other.name && folder == other.folder && size == other.size &&
                   modified == other.modified;
        }
    };

    QByteArray NativePathOf(const QByteArray& name) const;
    int SourceRows() const;
    bool IsSourceChild(const QModelIndex& sourceIndex) const;
    bool IsUnlisted(const QModelIndex& index) const;
    const Unlisted& UnlistedAt(const QModelIndex& index) const;
    QVariant UnlistedData(const Unlisted& entry, int column, int role) const;
    QList<Unlisted> ScanUnlisted() const;
    void ConnectSource();

    QFileSystemModel* source_;
    QString folder_;
    QByteArray native_folder_;
    QPersistentModelIndex root_;  // source's index of the folder shown
    bool has_root_ = false;
    QList<Unlisted> unlisted_;  // after the source's rows, by name
    bool inserting_ = false;
    bool removing_ = false;
    // Persistent indexes across a layout change of the source: this model's index, and the
    // source's index it showed (invalid for an unlisted row, which keeps its place).
    QList<QPersistentModelIndex> layout_proxy_;
    QList<QPersistentModelIndex> layout_source_;
    QList<int> layout_unlisted_;
};

}  // namespace vellum::ui::shell
