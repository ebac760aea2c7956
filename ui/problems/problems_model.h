#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "problem_rows.h"
#include "results/file_outcome.h"

namespace vellum::ui::problems {

// One row of the problems view: a file with a problem or a slow read, or a folder that could not
// be listed, as the job handed it over.
struct ProblemRow {
    using Kind = frontend::ProblemRow::Kind;
    Kind kind = Kind::Slow;
    std::string native_path;  // exactly as the job spelt it, byte for byte
    QString path;             // as shown: control characters escaped, non-UTF-8 bytes replaced
    QString message;          // the failure's message (open or listing failed), empty otherwise
    std::int64_t size = 0;
    std::int64_t readable_bytes = 0;
    std::int64_t error_position = -1;  // where the first failed request began; -1 when none
    double slowest_seconds = 0;
    std::int64_t slowest_position = 0;
    bool mapped = false;
    std::vector<ByteRange> bad;      // map mode: unreadable, in order
    std::vector<ByteRange> untried;  // map mode: not tried, in order
    QString map_text;                // map mode: the report's lines on the map, for the tooltip

    bool folder() const { return kind == Kind::ListingFailed; }
    std::int64_t bad_bytes() const;
};

// The problems of the latest job, one row per file or folder, for a table view. Rows handed over
// by the job wait until Flush inserts them in one go: the job hands one over per file, and for
// 10,000 damaged files an insert each would keep the window busy. GUI thread only.
class ProblemsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // The map second: in the window's design width the strip shows without scrolling.
    enum Column { Status, Map, Path, Size, Readable, FirstError, Slowest, kColumnCount };
    // The value a column sorts by: a number where the column shows one.
    static constexpr int kSortRole = Qt::UserRole;
    // The row itself (const ProblemRow*), for the delegate that draws the map; valid until the
    // next Flush or Clear.
    static constexpr int kRowRole = Qt::UserRole + 1;

    explicit ProblemsModel(QObject* parent = nullptr);

    // A finished file: queued when it had a problem or a slow read, ignored otherwise (the job
    // may hand over every file's outcome).
    void Add(const FileOutcome& outcome);
    // A folder that could not be listed: queued.
    void Add(const FolderOutcome& outcome);
    // A file the checksum manifest lists that the job did not meet: queued.
    void AddMissing(const std::string& path);
    // Inserts the queued rows; emits CountChanged when there were any.
    void Flush();
    // Drops every row, shown or queued, as at the start of a job.
    void Clear();

    const ProblemRow& RowAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    // "open failed", "read failed", "damaged", "recovered", "slow", "listing failed",
    // "checksum failed", "missing".
    static QString KindText(ProblemRow::Kind kind);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The number of rows shown has changed to count.
    void CountChanged(int count);

private:
    QVariant Display(const ProblemRow& row, int column) const;
    QVariant SortKey(const ProblemRow& row, int column) const;

    std::vector<ProblemRow> rows_;
    std::vector<ProblemRow> queued_;
};

}  // namespace vellum::ui::problems
