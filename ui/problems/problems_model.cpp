/*
 * Holds the problem rows of the latest job for a Qt table. Add and AddMissing convert the job's
 * outcomes through the shared frontend rows into display rows and queue them. Flush moves the
 * queue into rows_ inside one insert notification, and Clear empties both. Rows are only appended,
 * and removed only all together, so a row's index stays fixed until Clear. data answers per cell
 * with display text, a sort key for the proxy, a raw row pointer for the map delegate, an
 * alignment or a tooltip.
 */
#include "problems_model.h"

#include <QStringList>

#include "results/format_thousands.h"
#include "results/report.h"
#include "visible_text.h"

namespace vellum::ui::problems {

namespace {

QString Thousands(std::int64_t value) {
    return QString::fromStdString(FormatThousands(value));
}

// The shared row as the view shows it: its path and message on one line, control characters
// escaped, the path's exact bytes kept for Read Again.
ProblemRow Shown(frontend::ProblemRow shared) {
    ProblemRow row;
    row.kind = shared.kind;
    // The path bytes are moved in first and the shown path is derived from row.native_path, so the
    // moved-from shared.path is never read.
    row.native_path = std::move(shared.path);
    row.path = VisibleText(row.native_path);
    row.message = VisibleText(shared.message);
    row.size = shared.size;
    row.readable_bytes = shared.readable_bytes;
    row.error_position = shared.error_position;
    row.slowest_seconds = shared.slowest_seconds;
    row.slowest_position = shared.slowest_position;
    row.mapped = shared.mapped;
    row.bad = std::move(shared.bad);
    row.untried = std::move(shared.untried);
    row.map_text = QString::fromStdString(shared.map_text);
    return row;
}

}  // namespace

std::int64_t ProblemRow::bad_bytes() const {
    std::int64_t n = 0;
    // The total length of the unreadable ranges; the Map column sorts by it.
    for (const ByteRange& r : bad) n += r.length;
    return n;
}

ProblemsModel::ProblemsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProblemsModel::Add(const FileOutcome& outcome) {
    // An outcome for which RowFor yields nothing is dropped here and never queued.
    if (auto row = frontend::RowFor(outcome)) queued_.push_back(Shown(std::move(*row)));
}

void ProblemsModel::Add(const FolderOutcome& outcome) {
    queued_.push_back(Shown(frontend::RowFor(outcome)));
}

void ProblemsModel::AddMissing(const std::string& path) {
    queued_.push_back(Shown(frontend::MissingRow(path)));
}

void ProblemsModel::Flush() {
    // With an empty queue there is no range to announce and no count change. For example, with 5
    // rows shown and 3 queued, rows 5 to 7 are announced and then moved in.
    if (queued_.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(queued_.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(queued_.begin()),
                 std::make_move_iterator(queued_.end()));
    queued_.clear();
    endInsertRows();
    // Emitted after endInsertRows, so a listener that asks rowCount sees the new number.
    Q_EMIT CountChanged(static_cast<int>(rows_.size()));
}

void ProblemsModel::Clear() {
    queued_.clear();
    // The queue is dropped in every case. An already empty table is neither reset nor signalled.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
    Q_EMIT CountChanged(0);
}

QString ProblemsModel::KindText(ProblemRow::Kind kind) {
    return QString::fromLatin1(frontend::KindText(kind));
}

int ProblemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProblemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ProblemsModel::data(const QModelIndex& index, int role) const {
    // rowCount counts rows_ only, so queued rows stay invisible to the view until Flush.
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const ProblemRow& row = RowAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Display(row, index.column());
        case kSortRole:
            return SortKey(row, index.column());
        case kRowRole:
            // A pointer into rows_. Flush may move the vector's storage and Clear empties it, so
            // the pointer lasts only until one of them runs.
            return QVariant::fromValue(static_cast<const void*>(&row));
        case Qt::TextAlignmentRole:
            // The numeric columns are right-aligned so their digits line up. Status, Path and Map
            // keep the default alignment.
            if (index.column() == Size || index.column() == Readable ||
                index.column() == FirstError || index.column() == Slowest) {
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            }
            return QVariant();
        case Qt::ToolTipRole:
            // The map cell's tooltip is its map text. Any other cell shows the failure message
            // when there is one, and the Path cell falls back to the path.
            if (index.column() == Map && row.mapped) return row.map_text;
            if (!row.message.isEmpty()) return row.message;
            return index.column() == Path ? row.path : QVariant();
        default:
            return QVariant();
    }
}

QVariant ProblemsModel::Display(const ProblemRow& row, int column) const {
    const bool file = !row.folder();
    // A file that failed to open or is missing has no size, readable share or slowest read, so
    // those cells stay blank, and so do a folder's. First error depends only on the row being a
    // file with a position of 0 or more.
    const bool opened =
        file && row.kind != ProblemRow::Kind::OpenFailed && row.kind != ProblemRow::Kind::Missing;
    switch (column) {
        case Status:
            return KindText(row.kind);
        case Path:
            return row.path;
        case Size:
            return opened ? Thousands(row.size) : QString();
        case Readable:
            return opened ? QString::fromStdString(report::Percentage(row.readable_bytes, row.size))
                          : QString();
        case FirstError:
            return file && row.error_position >= 0 ? Thousands(row.error_position) : QString();
        case Slowest:
            if (!opened || row.slowest_seconds <= 0) return QString();
            // Two decimals, then the position. For example, 1.5 seconds shows as "1.50 s at "
            // followed by the formatted position.
            return QStringLiteral("%1 s at %2")
                .arg(row.slowest_seconds, 0, 'f', 2)
                .arg(Thousands(row.slowest_position));
        default:
            return QString();  // the map is drawn by the delegate
    }
}

QVariant ProblemsModel::SortKey(const ProblemRow& row, int column) const {
    const bool opened = !row.folder() && row.kind != ProblemRow::Kind::OpenFailed &&
                        row.kind != ProblemRow::Kind::Missing;
    switch (column) {
        case Status:
            return KindText(row.kind);
        case Path:
            return row.path;
        case Size:
            // -1 puts files not opened and folders below every opened file in ascending order,
            // even one of size 0.
            return QVariant::fromValue<qint64>(opened ? row.size : -1);
        // For example, 750 readable bytes of 1,000 give 7500. An opened file of size 0 counts as
        // 10000, fully readable.
        case Readable:
            // Hundredths of a percent as shown; files not opened sort below every opened one.
            return QVariant::fromValue<qint64>(
                opened
                    ? (row.size > 0 ? static_cast<qint64>(static_cast<double>(row.readable_bytes) /
                                                          static_cast<double>(row.size) * 10000.0)
                                    : 10000)
                    : -1);
        case FirstError:
            // A file without an error already holds -1. A folder is forced to -1, whatever its row
            // holds.
            return QVariant::fromValue<qint64>(row.folder() ? -1 : row.error_position);
        case Slowest:
            // Both arms are double, so the key stays one type for the whole column.
            return opened ? row.slowest_seconds : -1.0;
        case Map:
            // Unmapped rows sort as -1, below a mapped file with no bad bytes, whose key is 0.
            return QVariant::fromValue<qint64>(row.mapped ? row.bad_bytes() : -1);
        default:
            return QVariant();
    }
}

QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column titles are given: no vertical header text and no other roles.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
        case Status:
            return QStringLiteral("Status");
        case Path:
            return QStringLiteral("Path");
        case Size:
            return QStringLiteral("Size");
        case Readable:
            return QStringLiteral("Readable");
        case FirstError:
            return QStringLiteral("First error");
        case Slowest:
            return QStringLiteral("Slowest read");
        case Map:
            return QStringLiteral("Map");
        default:
            return QVariant();
    }
}

}  // namespace vellum::ui::problems
