#pragma once

#include "window.h"
// after windows.h, which it builds on
#include <commctrl.h>

#include <vector>

namespace vellum::win32 {

// A list view in report mode: columns with headers, a row per item, whole rows selected. Each
// row carries a number of the program's (its LPARAM), which survives sorting.
class ListView : public Window {
public:
    void Create(HWND parent, int id, DWORD style = 0) {
        CreateControl(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP | style,
                      WS_EX_CLIENTEDGE, parent, id);
        SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    }
    void AddColumn(const std::wstring& title, int width, int format = LVCFMT_LEFT) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = format;
        column.cx = width;
        column.pszText = const_cast<wchar_t*>(title.c_str());
        SendMessageW(hwnd_, LVM_INSERTCOLUMNW, columns_++, reinterpret_cast<LPARAM>(&column));
    }
    int ColumnCount() const { return columns_; }
    // Appends a row with the texts of its columns; returns its index.
    int AddRow(const std::vector<std::wstring>& texts, LPARAM data) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = Count();
        item.lParam = data;
        item.pszText = const_cast<wchar_t*>(texts.empty() ? L"" : texts[0].c_str());
        const int row = static_cast<int>(
            SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (std::size_t column = 1; column < texts.size(); ++column) {
            SetItemText(row, static_cast<int>(column), texts[column]);
        }
        return row;
    }
    void SetItemText(int row, int column, const std::wstring& text) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(hwnd_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    std::wstring ItemText(int row, int column) const {
        wchar_t buffer[1024] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 1023;
        SendMessageW(hwnd_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    LPARAM ItemData(int row) const {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageW(hwnd_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }
    int Count() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }
    void Clear() { SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0); }
    // The selected rows, in the list's order.
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        int row = -1;
        while ((row = static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >=
               0) {
            rows.push_back(row);
        }
        return rows;
    }
    // Sorts the rows with compare(data a, data b), which returns <0, 0 or >0.
    void Sort(PFNLVCOMPARE compare, LPARAM context) {
        SendMessageW(hwnd_, LVM_SORTITEMS, context, reinterpret_cast<LPARAM>(compare));
    }

private:
    int columns_ = 0;
};

}  // namespace vellum::win32
