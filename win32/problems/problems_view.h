#pragma once

#include <functional>
#include <vector>

#include "controls/list_view.h"
#include "problem_rows.h"

namespace vellum::win32::problems {

// The Problems tab: a list view in report mode with a row per file or folder with a problem,
// the damage strip of a mapped file drawn in its Map column, sorted by a click on a column's
// header (again: the other way round), the message or the map's lines as a row's tooltip.
// Window thread only.
class ProblemsView {
public:
    // Gives list its columns; list must outlive this object.
    void Attach(ListView& list);
    void Clear();
    void Add(std::vector<frontend::ProblemRow> rows);
    std::size_t Count() const { return rows_.size(); }
    const frontend::ProblemRow& Row(int list_row) const;

    // The list's notifications (WM_NOTIFY from it): returns what the window procedure returns.
    LRESULT HandleNotify(const NMHDR& header);

    // A row was double-clicked: its path, and whether it is a folder.
    std::function<void(const std::string& path, bool folder)> OnShowItem;

private:
    void SortBy(int column);
    void DrawStrip(HDC dc, int list_row, const RECT& cell) const;

    ListView* list_ = nullptr;
    std::vector<frontend::ProblemRow> rows_;  // by the rows' data
    int sort_column_ = -1;
    bool descending_ = false;
};

}  // namespace vellum::win32::problems
