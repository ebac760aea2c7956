#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <cstdint>
#include <vector>

#include "results/file_outcome.h"

namespace vellum::ui::problems {

// Draws the map column of the problems view: a damaged file's length as a strip from left to
// right, its unreadable ranges red, the ranges not tried grey, the rest green. Every unreadable
// range gets at least one pixel, however small it is beside the file: a single bad sector of a
// 4 GiB file must still show. The other columns are drawn as usual.
class ProblemsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static inline const QColor kReadable{0x3c, 0xb0, 0x43};
    static inline const QColor kUnreadable{0xd3, 0x2f, 0x2f};
    static inline const QColor kUntried{0x9e, 0x9e, 0x9e};

    // A run of pixel columns [left, right) of a strip width pixels wide.
    struct Span {
        int left = 0;
        int right = 0;
        bool operator==(const Span&) const = default;
    };
    // The columns ranges of a file of size bytes cover on a strip width pixels wide: each range
    // from the column its first byte falls in to the one its last byte falls in, at least one
    // column wide.
    static std::vector<Span> Spans(const std::vector<ByteRange>& ranges, std::int64_t size,
                                   int width);

    explicit ProblemsDelegate(int mapColumn, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int map_column_;
};

}  // namespace vellum::ui::problems
