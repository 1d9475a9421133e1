#pragma once
// The owner-drawn table every table pane derives from: a header row of named
// columns over a matrix of coloured text cells, one selected cell, one sort
// column, boxed notes drawn over the table and two scroll-bar windows (the
// horizontal one scrolls by columns, the vertical one by rows). Columns fit
// their content until the user drags a border; a header click sorts; arrow
// keys move the selection, PageUp/PageDown scroll a page. Every paint goes
// through an off-screen bitmap; the selection frame and the resize band are
// XOR-drawn on the host window.
//
// Geometry is in pane coordinates; column edges are stored unscrolled and
// drawn shifted by hOffset and vOffset. Cell and note texts are GBK.

#include "account_plugin/ui/PaneBase.h"
#include "account_plugin/ui/PaneScrollBar.h"

#include "platform/gdi/Gdi.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace moxavel {


constexpr UINT kGridHScrollMessage = 2129;
constexpr UINT kGridVScrollMessage = 2130;
constexpr int kGridHScrollId = 1000;
constexpr int kGridVScrollId = 1001;
constexpr int kGridBarSize = 15;

struct GridColumn {
    char name[101] = {};
    int8_t sortDirection = 0;
    uint8_t numeric = 0;
    int16_t left = 0;
    int16_t right = 0;
};

struct GridCell {
    COLORREF colour = 0;
    std::string text = " ";
    int16_t textWidth = 0;
};

struct GridNote {
    RECT rect{};
    int16_t layer = 0; // below 0 drawn before the header, else after the cells
    int32_t transparent = 0;
    COLORREF fillColour = 0;
    COLORREF textColour = 0;
    std::string text;
};

class CGridPane : public CPaneBase {
public:
    explicit CGridPane(HWND host);
    ~CGridPane() override;
    CGridPane(const CGridPane&) = delete;
    CGridPane& operator=(const CGridPane&) = delete;

    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void OnKeyDown(UINT key, UINT flags);
    virtual void DrawCells(CDC& dc);
    virtual void DrawCellText(CDC& dc, int row, int column, const char* text, COLORREF colour);
    virtual void SortRows();
    // The key of the selected row; -1 when the selection is no data row.
    virtual int GetSelectedKey();
    virtual void ClearCells();
    virtual void SetColumnWidth(int column, int width);
    virtual std::vector<GridCell>& GetColumnCells(int column);
    virtual void CreateScrollBars();
    virtual void OnMouseMove(CDC& dc, int x, int y);
    virtual void OnLButtonDown(CDC& dc, int x, int y);
    virtual void OnLButtonUp(CDC& dc, int x, int y);
    virtual void OnRButtonDown(CDC&, int, int) {}
    virtual void OnLButtonDblClk(CDC& dc, int x, int y);
    virtual void OnMouseReserved(CDC&, int, int) {}
    virtual void OnRButtonUp(CDC&, int, int) {}
    virtual void DrawSelection(CDC& dc, int row, int column);
    virtual void OnPaint();
    virtual void Layout(LPARAM origin, LPARAM size);
    virtual void FitColumns(CDC& dc);
    virtual void DrawHeader(CDC& dc);
    virtual void SetSize(int columns, int dataRows);
    virtual void SwapColumns(int a, int b);

    // The full paint onto a device context of the host window: the bitmap
    // copied at the pane origin, then the selection frame.
    void PaintTo(CDC& window);
    // A device context on the host window's face (tests give an image).
    virtual std::unique_ptr<CDC> WindowDC();
    void Repaint() { ProcessMsg(hostWindow, WM_PAINT, 0, 0); }
    // The layers of the off-screen bitmap: background, header, cells.
    virtual void PaintLayers(CDC& mem);
    // Drawn on the window after the copy, before the selection frame.
    virtual void AfterCopy(CDC&) {}

    int DataRows() const { return rowCount > 0 ? rowCount - 1 : 0; }
    // The column name, written with the 100-byte limit.
    void SetColumnName(int column, const char* name, bool numeric = false);
    // The cell of a data row, nullptr outside the table.
    GridCell* Cell(int column, int row);
    void SetCell(int column, int row, const char* text, COLORREF colour);
    // Gives every cell of a data row the colour, keeping their texts.
    void SetRowColour(int row, COLORREF colour);
    CPaneScrollBar* HScrollBar() const { return hScrollBar.data(); }
    CPaneScrollBar* VScrollBar() const { return vScrollBar.data(); }

    HWND hostWindow = nullptr;
    int32_t sortingDisabled = 0;
    int32_t autoFit = 1;
    int8_t sortDirection = 0;
    int32_t sortColumn = 0;
    int16_t rowHeight = 20;
    int16_t defaultColumnWidth = 80;
    RECT content{};
    int32_t columnCount = 8;
    int32_t rowCount = 8;
    int32_t selectedColumn = 0;
    int32_t selectedRow = 0;
    COLORREF dragLineMask = RGB(10, 10, 10);
    COLORREF headerFillColour = RGB(128, 128, 128);
    COLORREF gridLineColour = RGB(192, 192, 192);
    COLORREF selectionColour = RGB(0, 0, 255);
    std::vector<GridColumn> columns;
    std::vector<GridNote> notes;
    std::vector<std::vector<GridCell>> cells;
    std::vector<int32_t> rowKeys;
    int32_t rowsPerPage = 10;
    int32_t firstRow = 0;
    int32_t hScrollPos = 0;
    int32_t firstColumn = 0;
    int32_t vScrollPos = 0;
    int32_t hOffset = 0;
    int32_t vOffset = 0;
    QPointer<CPaneScrollBar> hScrollBar;
    QPointer<CPaneScrollBar> vScrollBar;
    RECT view{};
    int32_t dragColumn = 0;
    int32_t dragging = 0;
    int32_t dragX = 0;
    int32_t dragY = 0;
    // Extra pixels copied right and below the bitmap (the detail and
    // ranking panes copy one more of each).
    int32_t copyMargin = 0;

protected:
    // The visible data rows [first, end) and columns [firstColumn, columnCount).
    int VisibleRowEnd() const;
    void DrawNote(CDC& dc, const GridNote& note, UINT format, bool pullRight);
    void DrawDragLine(CDC& dc, int x);
    // Step 1a of a press: the cell under the point becomes the selection.
    bool SelectAt(int x, int y);
    void ScrollColumns(int position);
    void ScrollRows(int position);
    int RecomputeRowsPerPage() const;
    void UpdateScrollRanges();
    void PlaceColumns();
};

// The numeric value a sort takes from a cell text: atof's reading (leading
// blanks, an optional sign, the longest number), 0 without a number; NaN
// and infinities count as 0.
double SortValueOf(const std::string& text);

} // namespace moxavel
