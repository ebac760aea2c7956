/*
 * Shows the problems model through a proxy that sorts on the model's kSortRole, with the map
 * column drawn by ProblemsDelegate. Each query on the selection maps proxy indices back to source
 * rows in on-screen order. From those rows it reads shown paths, exact path bytes, or
 * tab-separated text. Copy puts that text on the clipboard, a double click emits ShowItem, and the
 * context menu emits ReadAgain or RescueSelected with the paths taken when the menu opened.
 * CanReadAgain, when set, is asked both when the menu opens and when one of its actions fires.
 */
#include "problems_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <algorithm>

#include "problems_delegate.h"
#include "problems_model.h"
#include "rescue_start.h"

namespace vellum::ui::problems {

namespace {

// Sorts by the column's sort key, and rows that tie by their path, so that an order never
// depends on the order the files were read in.
class SortedProblems final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Less or Greater decide at once. An equivalent or unordered pair falls through to a
    // case-insensitive text comparison when the left key is a string, and then to the shown path.
    // For example, two mapped files with 4096 bad bytes each are ordered by path.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = left.data(ProblemsModel::kSortRole);
        const QVariant b = right.data(ProblemsModel::kSortRole);
        const QPartialOrdering order = QVariant::compare(a, b);
        if (order == QPartialOrdering::Less) return true;
        if (order == QPartialOrdering::Greater) return false;
        if (a.typeId() == QMetaType::QString) {
            const int text = a.toString().compare(b.toString(), Qt::CaseInsensitive);
            if (text != 0) return text < 0;
        }
        const QString x = left.siblingAtColumn(ProblemsModel::Path).data().toString();
        const QString y = right.siblingAtColumn(ProblemsModel::Path).data().toString();
        // A plain QString comparison of UTF-16 code units, so the final tie-break is
        // case-sensitive.
        return x < y;
    }
};

}  // namespace

ProblemsView::ProblemsView(QWidget* parent)
    : QTableView(parent), problems_(new ProblemsModel(this)), sorted_(new SortedProblems(this)) {
    // The view sees only sorted_, so every index it hands out is a proxy index that needs
    // mapToSource before RowAt.
    sorted_->setSourceModel(problems_);
    sorted_->setSortRole(ProblemsModel::kSortRole);
    setModel(sorted_);
    // Set for every column; the delegate draws only the Map column specially and passes the others
    // on.
    setItemDelegate(new ProblemsDelegate(ProblemsModel::Map, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    // Rows of one height, known without asking each row: 10,000 rows stay quick to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The path takes the width the other columns leave, which is where a long path needs it.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ProblemsModel::Path, QHeaderView::Stretch);
    header->setHighlightSections(false);
    // In the order the job found them until the user picks a column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Status as wide as "checksum failed", its longest text.
    const int widths[ProblemsModel::kColumnCount] = {100, 120, 220, 80, 60, 80, 110};
    // The widths are indexed in Column order: Status 100, Map 120, Path 220 (stretched anyway),
    // Size 80, Readable 60, First error 80, Slowest read 110.
    for (int column = 0; column < ProblemsModel::kColumnCount; ++column) {
        setColumnWidth(column, widths[column]);
    }
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The clicked index is a proxy index. Its source row supplies the path as the job spelt it
        // and whether the row is a folder.
        const ProblemRow& row = problems_->RowAt(sorted_->mapToSource(index).row());
        Q_EMIT ShowItem(QString::fromStdString(row.native_path), row.folder());
    });
}

QModelIndexList ProblemsView::SelectedRowsInOrder() const {
    // selectedRows gives proxy indices in the order they were selected. Sorting by row gives the
    // order shown on screen, so rows picked 7 then 2 come back as 2, 7.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return rows;
}

QStringList ProblemsView::SelectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : SelectedRowsInOrder()) {
        // The shown path, with its control characters escaped, not the job's bytes.
        paths.push_back(problems_->RowAt(sorted_->mapToSource(index).row()).path);
    }
    return paths;
}

QList<QByteArray> ProblemsView::SelectedNativePaths() const {
    QList<QByteArray> paths;
    for (const QModelIndex& index : SelectedRowsInOrder()) {
        const std::string& path = problems_->RowAt(sorted_->mapToSource(index).row()).native_path;
        // The bytes exactly as the job spelt them, copied into a QByteArray of the same length.
        paths.push_back(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    }
    return paths;
}

QList<QByteArray> ProblemsView::SelectedRescuePaths() const {
    QList<QByteArray> paths;
    for (const QModelIndex& index : SelectedRowsInOrder()) {
        const ProblemRow& row = problems_->RowAt(sorted_->mapToSource(index).row());
        // Rows whose kind frontend::RescuesRow does not accept are skipped, so the list can be
        // shorter than the selection, or empty.
        if (!frontend::RescuesRow(row.kind)) continue;
        paths.push_back(
            QByteArray(row.native_path.data(), static_cast<qsizetype>(row.native_path.size())));
    }
    return paths;
}

QString ProblemsView::SelectedRowsText() const {
    const QModelIndexList rows = SelectedRowsInOrder();
    if (rows.isEmpty()) return QString();
    // The columns in the order the header shows them; the map is a picture and has no text.
    QList<int> columns;
    const QHeaderView* header = horizontalHeader();
    // Walks visual positions and maps each one to its logical column, so a column the user dragged
    // is copied where it is shown.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column != ProblemsModel::Map && !header->isSectionHidden(column)) {
            columns.push_back(column);
        }
    }
    QStringList lines;
    QStringList cells;
    for (int column : columns) {
        // A title line comes first, then one line per selected row. Cells are joined by tabs and
        // every line ends in '\n', so two rows make three lines.
        cells.push_back(model()->headerData(column, Qt::Horizontal).toString());
    }
    lines.push_back(cells.join(QLatin1Char('\t')));
    for (const QModelIndex& row : rows) {
        cells.clear();
        // Each cell's display text, so a row copies as the table shows it, with blank cells left
        // empty.
        for (int column : columns) cells.push_back(row.siblingAtColumn(column).data().toString());
        lines.push_back(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ProblemsView::keyPressEvent(QKeyEvent* event) {
    // Copy is accepted even with nothing selected, so QTableView's own handling never sees it.
    if (event->matches(QKeySequence::Copy)) {
        const QString text = SelectedRowsText();
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ProblemsView::contextMenuEvent(QContextMenuEvent* event) {
    const QList<QByteArray> paths = SelectedNativePaths();
    QMenu menu(this);
    QAction* again = menu.addAction(QStringLiteral("Read &Again"));
    // Enabled only with a selection, and only when CanReadAgain is unset or answers true.
    again->setEnabled(!paths.isEmpty() && (!CanReadAgain || CanReadAgain()));
    // The paths as they were when the menu opened: the job may end, and the rows change, while
    // the menu is open.
    connect(again, &QAction::triggered, this, [this, paths] {
        // CanReadAgain is asked again when the action fires, not only when the menu opened.
        if (!CanReadAgain || CanReadAgain()) Q_EMIT ReadAgain(paths);
    });
    const QList<QByteArray> files = SelectedRescuePaths();
    QAction* rescue = menu.addAction(QString::fromUtf8(frontend::kRescueSelectedCaption));
    // Rescue uses the same gate as Read Again, but needs at least one selected row of a kind that
    // can be rescued.
    rescue->setEnabled(!files.isEmpty() && (!CanReadAgain || CanReadAgain()));
    connect(rescue, &QAction::triggered, this, [this, files] {
        if (!CanReadAgain || CanReadAgain()) Q_EMIT RescueSelected(files);
    });
    // exec returns only when the menu closes, so an action's lambda runs while the menu and its
    // actions still exist.
    menu.exec(event->globalPos());
    event->accept();
}

}  // namespace vellum::ui::problems
