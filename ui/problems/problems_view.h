#pragma once

#include <QStringList>
#include <QTableView>
#include <functional>

class QSortFilterProxyModel;

namespace vellum::ui::problems {

class ProblemsModel;

// The problems of the latest job as a table, sortable by each column, the damaged files' maps
// drawn in the last one. A double-click on a row asks for its file or folder to be shown; the
// context menu's "Read Again" asks for a job over the selected rows. GUI thread only.
class ProblemsView final : public QTableView {
    Q_OBJECT

public:
    explicit ProblemsView(QWidget* parent = nullptr);

    // The rows; owned by this view.
    ProblemsModel* Problems() const { return problems_; }

    // The paths of the selected rows, in the order the view shows them.
    QStringList SelectedPaths() const;

    // Whether "Read Again" may start a job now (not while one runs); asked as the menu opens.
    std::function<bool()> CanReadAgain;

Q_SIGNALS:
    // A row was double-clicked: path is a file, or a folder when folder is set.
    void ShowItem(const QString& path, bool folder);
    // "Read Again" over these paths.
    void ReadAgain(const QStringList& paths);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ProblemsModel* problems_;
    QSortFilterProxyModel* sorted_;
};

}  // namespace vellum::ui::problems
