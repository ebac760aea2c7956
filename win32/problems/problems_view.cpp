/*
 * Fills and drives the Problems list view. Add turns each ProblemRow into cell texts, keeps the
 * row in rows_ and stores its index there as the item's data, so sorting and lookup go back
 * through Row rather than through the displayed text. A click on a column header re-sorts the list
 * with CompareData, using a SortContext on the stack. Custom draw paints each mapped file's damage
 * strip over its Map cell. Attach must be called first, because every other method that touches
 * the list goes through list_.
 */
#include "problems_view.h"

#include <commctrl.h>

#include <algorithm>

namespace vellum::win32::problems {

namespace {

using frontend::ProblemColumn;

// Strip colours: the whole strip is painted readable first, then untried and unreadable spans are
// painted over it.
constexpr COLORREF kReadable = RGB(0x3c, 0xb0, 0x43);
constexpr COLORREF kUnreadable = RGB(0xd3, 0x2f, 0x2f);
constexpr COLORREF kUntried = RGB(0x9e, 0x9e, 0x9e);

// Starting widths in pixels, one per ProblemColumn, in enum order.
constexpr int kWidths[frontend::kProblemColumnCount] = {90, 100, 260, 80, 70, 80, 110};

// Passed by address as the sort's LPARAM, and it lives only for the duration of the Sort call.
struct SortContext {
    const std::vector<frontend::ProblemRow>* rows;
    ProblemColumn column;
    bool descending;
};

// a and b are item data, which are the indexes into rows_ that Add set, so the stored rows are
// compared rather than the displayed text; descending negates the result.
int CALLBACK CompareData(LPARAM a, LPARAM b, LPARAM context) {
    const auto* sort = reinterpret_cast<const SortContext*>(context);
    const int order =
        frontend::CompareRows((*sort->rows)[static_cast<std::size_t>(a)],
                              (*sort->rows)[static_cast<std::size_t>(b)], sort->column);
    return sort->descending ? -order : order;
}

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    const RECT rect{left, top, right, bottom};
    // A new brush is made for each fill and deleted at once, so GDI objects do not accumulate.
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

void ProblemsView::Attach(ListView& list) {
    list_ = &list;
    for (int column = 0; column < frontend::kProblemColumnCount; ++column) {
        const auto which = static_cast<ProblemColumn>(column);
        // Number columns are right-aligned and all other columns left-aligned.
        list.AddColumn(Wide(frontend::ProblemColumnTitle(which)), kWidths[column],
                       frontend::ProblemColumnIsNumber(which) ? LVCFMT_RIGHT : LVCFMT_LEFT);
    }
}

void ProblemsView::Clear() {
    list_->Clear();
    rows_.clear();
}

void ProblemsView::Add(std::vector<frontend::ProblemRow> rows) {
    if (rows.empty()) return;
    // Redraw is switched off while rows are added and sorted, and the single invalidate at the end
    // repaints the list once.
    SendMessageW(list_->Handle(), WM_SETREDRAW, FALSE, 0);
    for (frontend::ProblemRow& row : rows) {
        std::vector<std::wstring> texts;
        for (int column = 0; column < frontend::kProblemColumnCount; ++column) {
            texts.push_back(Wide(frontend::CellText(row, static_cast<ProblemColumn>(column))));
        }
        // After the push, size minus 1 is the row's index in rows_. It stays valid because rows_
        // is only appended to here and emptied in Clear.
        rows_.push_back(std::move(row));
        list_->AddRow(texts, static_cast<LPARAM>(rows_.size() - 1));
    }
    // When the list is already sorted by a column, new rows are merged into that order.
    if (sort_column_ >= 0) {
        SortContext context{&rows_, static_cast<ProblemColumn>(sort_column_), descending_};
        list_->Sort(&CompareData, reinterpret_cast<LPARAM>(&context));
    }
    SendMessageW(list_->Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_->Handle(), nullptr, TRUE);
}

const frontend::ProblemRow& ProblemsView::Row(int list_row) const {
    return rows_[static_cast<std::size_t>(list_->ItemData(list_row))];
}

void ProblemsView::SortBy(int column) {
    // Clicking the current sort column flips the direction; clicking another column starts
    // ascending.
    descending_ = column == sort_column_ ? !descending_ : false;
    sort_column_ = column;
    SortContext context{&rows_, static_cast<ProblemColumn>(column), descending_};
    list_->Sort(&CompareData, reinterpret_cast<LPARAM>(&context));
}

void ProblemsView::DrawStrip(HDC dc, int list_row, const RECT& cell) const {
    const frontend::ProblemRow& row = Row(list_row);
    // Only mapped rows with a positive size get a strip.
    if (!row.mapped || row.size <= 0) return;
    // The strip is inset 2 px from the cell's sides and 3 px from its top and bottom.
    const RECT strip{cell.left + 2, cell.top + 3, cell.right - 2, cell.bottom - 3};
    const int width = strip.right - strip.left;
    if (width <= 0 || strip.bottom <= strip.top) return;
    Fill(dc, strip.left, strip.top, strip.right, strip.bottom, kReadable);
    // Untried spans are painted before bad ones, so where the two overlap the unreadable colour
    // wins.
    for (const auto& [ranges, colour] :
         {std::pair{&row.untried, kUntried}, std::pair{&row.bad, kUnreadable}}) {
        // StripSpans maps the byte ranges of a file of row.size bytes onto pixel offsets within
        // width, and those offsets are relative to strip.left.
        for (const frontend::Span& span : frontend::StripSpans(*ranges, row.size, width)) {
            Fill(dc, strip.left + span.left, strip.top, strip.left + span.right, strip.bottom,
                 colour);
        }
    }
}

LRESULT ProblemsView::HandleNotify(const NMHDR& header) {
    switch (header.code) {
        case NM_CUSTOMDRAW: {
            auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
            switch (draw.nmcd.dwDrawStage) {
                // Asks for per-item and then per-subitem notifications, and asks for a post-paint
                // notification only for the Map column.
                case CDDS_PREPAINT:
                    return CDRF_NOTIFYITEMDRAW;
                case CDDS_ITEMPREPAINT:
                    return CDRF_NOTIFYSUBITEMDRAW;
                case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
                    return draw.iSubItem == static_cast<int>(ProblemColumn::Map)
                               ? CDRF_NOTIFYPOSTPAINT
                               : CDRF_DODEFAULT;
                case CDDS_SUBITEM | CDDS_ITEMPOSTPAINT: {
                    RECT cell{};
                    // On input, LVM_GETSUBITEMRECT takes the subitem index in top and the kind of
                    // rectangle in left.
                    cell.top = draw.iSubItem;
                    cell.left = LVIR_BOUNDS;
                    SendMessageW(list_->Handle(), LVM_GETSUBITEMRECT, draw.nmcd.dwItemSpec,
                                 reinterpret_cast<LPARAM>(&cell));
                    // Drawn at post-paint, so the strip lies over whatever the default painting
                    // put in the cell.
                    DrawStrip(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec), cell);
                    return CDRF_DODEFAULT;
                }
                default:
                    return CDRF_DODEFAULT;
            }
        }
        case LVN_COLUMNCLICK:
            // A header click passes the clicked column to SortBy.
            SortBy(reinterpret_cast<const NMLISTVIEW*>(&header)->iSubItem);
            return 0;
        case LVN_GETINFOTIPW: {
            auto& tip = *reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header));
            // Ignores requests for no item or with no room in the buffer; lstrcpynW truncates the
            // tip to cchTextMax characters, terminator included.
            if (tip.iItem < 0 || tip.cchTextMax <= 0) return 0;
            const std::wstring text = Wide(frontend::Tooltip(
                Row(tip.iItem), static_cast<ProblemColumn>(std::max(tip.iSubItem, 0))));
            lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
            return 0;
        }
        case NM_DBLCLK: {
            const int item = reinterpret_cast<const NMITEMACTIVATE*>(&header)->iItem;
            // A double-click on empty space gives item -1 and does nothing.
            if (item >= 0 && OnShowItem) OnShowItem(Row(item).path, Row(item).folder());
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace vellum::win32::problems
