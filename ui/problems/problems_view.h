#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <functional>

class QSortFilterProxyModel;

namespace vellum::ui::problems {

class ProblemsModel;

// The problems of the latest job as a table, sortable by each column, the damaged files' maps
// drawn in the last one. A double-click on a row asks for its file or folder to be shown; the
// context menu's "Read Again" asks for a job over the selected rows, its "Rescue Selected To..."
// for a rescue of the selected rows' files; Ctrl+C copies the selected rows as text. GUI thread
// only.
class ProblemsView final : public QTableView {
    Q_OBJECT

public:
    explicit ProblemsView(QWidget* parent = nullptr);

    // The rows; owned by this view.
    ProblemsModel* Problems() const { return problems_; }

    // The paths of the selected rows as shown, in the order the view shows them.
    QStringList SelectedPaths() const;
    // The same paths exactly as the job spelt them, byte for byte (a name need not be UTF-8).
    QList<QByteArray> SelectedNativePaths() const;
    // Of those, the files a rescue copies (frontend::RescuesRow), in the same order.
    QList<QByteArray> SelectedRescuePaths() const;

    // The selected rows in the view's order as Ctrl+C copies them: a header line, then a line
    // a row, the cells as shown and separated by tabs (the map, a picture, left out); empty when
    // no row is selected.
    QString SelectedRowsText() const;

    // Whether "Read Again" and "Rescue Selected To..." may start a job now (not while one
    // runs); asked as the menu opens and again when an entry is chosen.
    std::function<bool()> CanReadAgain;

Q_SIGNALS:
    // A row was double-clicked: path is a file, or a folder when folder is set.
    void ShowItem(const QString& path, bool folder);
    // "Read Again" over these paths, exactly as the job spelt them.
    void ReadAgain(const QList<QByteArray>& paths);
    // "Rescue Selected To..." over these files, exactly as the job spelt them.
    void RescueSelected(const QList<QByteArray>& paths);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QModelIndexList SelectedRowsInOrder() const;

    ProblemsModel* problems_;
    QSortFilterProxyModel* sorted_;
};

}  // namespace vellum::ui::problems
