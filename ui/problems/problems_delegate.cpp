#include "problems_delegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "problems_model.h"

namespace vellum::ui::problems {

std::vector<ProblemsDelegate::Span> ProblemsDelegate::Spans(const std::vector<ByteRange>& ranges,
                                                            std::int64_t size, int width) {
    std::vector<Span> spans;
    if (size <= 0 || width <= 0) return spans;
    // In floating point: a position times the width overflows 64 bits for the largest files,
    // and a double places a byte of a 4 GiB file to well under a pixel.
    const double scale = static_cast<double>(width) / static_cast<double>(size);
    for (const ByteRange& r : ranges) {
        if (r.length <= 0) continue;
        int left = static_cast<int>(std::floor(static_cast<double>(r.start) * scale));
        int right = static_cast<int>(std::ceil(static_cast<double>(r.end()) * scale));
        left = std::clamp(left, 0, width - 1);
        right = std::clamp(right, left + 1, width);
        if (!spans.empty() && left <= spans.back().right) {
            spans.back().right = std::max(spans.back().right, right);
        } else {
            spans.push_back({left, right});
        }
    }
    return spans;
}

ProblemsDelegate::ProblemsDelegate(int mapColumn, QObject* parent)
    : QStyledItemDelegate(parent), map_column_(mapColumn) {}

void ProblemsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (index.column() != map_column_) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background and selection as for any cell, then the strip inside it.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);

    const auto* row =
        static_cast<const ProblemRow*>(index.data(ProblemsModel::kRowRole).value<const void*>());
    if (!row || !row->mapped || row->size <= 0) return;
    const QRect strip = option.rect.adjusted(2, 3, -2, -3);
    if (strip.width() <= 0 || strip.height() <= 0) return;
    painter->save();
    painter->fillRect(strip, kReadable);
    for (const auto& [ranges, colour] :
         {std::pair{&row->untried, kUntried}, std::pair{&row->bad, kUnreadable}}) {
        for (const Span& span : Spans(*ranges, row->size, strip.width())) {
            painter->fillRect(strip.left() + span.left, strip.top(), span.right - span.left,
                              strip.height(), colour);
        }
    }
    painter->restore();
}

}  // namespace vellum::ui::problems
