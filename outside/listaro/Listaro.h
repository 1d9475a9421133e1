#pragma once
// The maker's list-control library, as the fundamentals function windows
// use it: a list of typed columns and rows, with optional header, grid and
// sorting by a header click. Texts are display (Big5) text. Rows keep the
// order they were added in until the user sorts.
//
// Style block (48 words): 0 background, 1 header background, 2 grid lines,
// 3 text, 4 header lines, 5 selection (the list's own), 6 frame, 7 button
// face, 8 border, 9 name text, 10 header text, 11 positive numbers, 12
// negative numbers, 13-17 series colours, 18-32 the font block of the
// caller's style, 33-47 the list's own. Font block (152 bytes): the list
// font shaped like LOGFONT (60 bytes), the header font (60 bytes), 32 bytes
// of the list's own.

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QTableView;

// Creation flags.
constexpr DWORD LISTEX_AUTOARRANGE = 0x2;
constexpr DWORD LISTEX_COLUMNHEADER = 0x20;
constexpr DWORD LISTEX_SORTCOLUMN = 0x40;
constexpr DWORD LISTEX_HEADERONTOP = 0x4000;
constexpr DWORD LISTEX_HASLISTGRID = 0x10000;
constexpr DWORD LISTEX_CHANGEMODE = 0x20000;
constexpr DWORD LISTEX_SAVEOUT = 0x40000;
constexpr DWORD LISTEX_CANFILTER = 0x80000;
constexpr DWORD LISTEX_SUMMARY = 0x200000;

struct ListExStyle {
    uint32_t words[48];
};
static_assert(sizeof(ListExStyle) == 192);
struct ListExFont {
    uint8_t bytes[152];
};
static_assert(sizeof(ListExFont) == 152);

// Cell and column data types.
constexpr int LISTEX_TEXT = 0;
constexpr int LISTEX_REAL = 1;
constexpr int LISTEX_INTEGER = 2;

struct ListExColumn {
    std::string title; // display text
    std::string name;
    int decimalDigits = 0;
    int align = 0;     // 0 left, 1 centre, 2 right
    int headAlign = 0;
    int dataType = LISTEX_REAL;
    int formatType = 0;    // 1: thousands grouped
    int formatZero = 0;    // nonzero: a zero shows empty
    int dataColorMode = 0; // 1: numbers by sign (style words 11 and 12)
    std::string outName;
};

struct ListExCell {
    int type = LISTEX_TEXT;
    std::string text; // display text, LISTEX_TEXT
    double real = 0;
    int64_t integer = 0;
};

class CListCtrlEx {
public:
    virtual ~CListCtrlEx() = default;

    virtual void GetStyle(ListExStyle* style) const = 0;
    virtual void SetStyle(const ListExStyle& style) = 0;
    virtual void GetFont(ListExFont* font) const = 0;
    virtual void SetFont(const ListExFont& font) = 0;
    // Starts a new column set: column -1 (all) goes, with the rows.
    virtual void ResetColumns(int column, BOOL redraw) = 0;
    // A column's definition in its defaults, to be filled and added.
    virtual void BeginColumn(ListExColumn* column) = 0;
    virtual int AddColumn(const ListExColumn& column, BOOL last) = 0;
    virtual void SetListName(const char* name) = 0;
    // From row `first` (-1: all) to the end.
    virtual void DeleteRows(int first, BOOL redraw) = 0;
    // The cells of one row, one per column; the index of the row.
    virtual int AddRow(const ListExCell* cells, int count, BOOL last) = 0;
    virtual void SetRowData(int row, int value) = 0;

    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    // The shown text of a row (in the order shown) and column.
    virtual std::string CellText(int row, int column) const = 0;
    virtual int RowData(int row) const = 0;
    virtual const ListExColumn& Column(int column) const = 0;
    virtual const std::string& ListName() const = 0;
    virtual DWORD Flags() const = 0;
    // Sorts by a column as a header click does (toggling the direction
    // when it is the sorted column already).
    virtual void SortByColumn(int column) = 0;
    virtual QWidget* Widget() = 0;
    virtual QTableView* View() = 0;
};

CListCtrlEx* CreateNewListCtrlEx(DWORD flags, HWND parent, const RECT* rect, UINT id, int reserved);
void DeleteListCtrlEx(CListCtrlEx* list);
