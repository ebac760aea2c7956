/*
 * Paints the problems table's map column itself and leaves every other column to
 * QStyledItemDelegate. The row comes from the model's kRowRole pointer, and the strip's pixel runs
 * come from frontend::StripSpans through Spans.
 */
#include "problems_delegate.h"

#include <QApplication>
#include <QPainter>

#include "problem_rows.h"
#include "problems_model.h"

namespace vellum::ui::problems {

std::vector<ProblemsDelegate::Span> ProblemsDelegate::Spans(const std::vector<ByteRange>& ranges,
                                                            std::int64_t size, int width) {
    std::vector<Span> spans;
    // Copies each frontend span into this class's Span, one for one, in the order StripSpans
    // yields them.
    for (const frontend::Span& span : frontend::StripSpans(ranges, size, width)) {
        spans.push_back({span.left, span.right});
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
    // A row that was not mapped, or a file of size 0, keeps only the plain cell background.
    if (!row || !row->mapped || row->size <= 0) return;
    // Inset 2 px left and right and 3 px top and bottom. A cell 4 px wide or less, or 6 px high or
    // less, leaves nothing to draw.
    const QRect strip = option.rect.adjusted(2, 3, -2, -3);
    if (strip.width() <= 0 || strip.height() <= 0) return;
    painter->save();
    painter->fillRect(strip, kReadable);
    // Grey is painted before red, so where an untried and an unreadable range share a pixel, red
    // shows. Green remains only where neither range falls.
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
