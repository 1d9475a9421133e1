#pragma once
// The one list control of the trading client: a report list painted cell by
// cell, with a record per cell (colours, kept text, check box, row marks and
// owner values), sorting by its header, check boxes, click columns and the
// right-click menu with output, condition summary and refresh.
//
// Texts in the list are display bytes (Big5), as the forms pass them.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"
#include "trading/shell/controls/XHeaderCtrl.h"

#include <QAbstractScrollArea>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

// Notifications to the owner window and the current form.
constexpr UINT WM_WT_CHECKTOGGLED = 0x5554;
constexpr UINT WM_WT_CLICKCOLUMN_PRE = 0x5553;
constexpr UINT WM_WT_CLICKCOLUMN = 0x5552;
constexpr UINT WM_WT_CONDITIONSUMMARY = 0x5562;
constexpr UINT WM_WT_REQUERY = 0x5540;
// Commands of the list's menu.
constexpr int ID_LIST_OUTPUT = 32820;
constexpr int ID_LIST_SUMMARY = 32822;
constexpr int ID_LIST_REFRESH = 32824;

constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;

// Column records of InsertColumn.
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr int LVIR_BOUNDS = 0;
struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    const char* pszText = nullptr;
};

struct CWtReportCell {
    static constexpr int kTextSize = 100;
    static constexpr int kMaxText = 98;
    COLORREF textColour;
    COLORREF backColour;
    char text[kTextSize];
    int checkState; // -1 no box, 0 unchecked, 1 checked
    int rowTag;
    int sortIndex;
    int rowValue;
    int highlighted;
    int shaded;
    float floatSlots[3];
    int intSlots[3];
    float extraFloat;
    int auxValue;
    int alignment;
};

// Balance, available, assets, profit or loss, in transit for RMB, USD and
// HKD: figure f of currency c at 3f + c.
struct FundSummary {
    double values[15] = {};
};

// One entry of SetRowTexts.
struct ReportRowText {
    int column;
    char text[30];
};

class CWtReportCtrl : public QAbstractScrollArea, public plat::Wnd {
public:
    static constexpr int kMaxClickColumns = 20;

    explicit CWtReportCtrl(QWidget* parent = nullptr);
    ~CWtReportCtrl() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Rows.
    int InsertRow(int index, const char* text, COLORREF textColour, COLORREF backColour, int noCheckBox);
    // A row the list shows without records (drawn empty, clicks ignored).
    int InsertBareRow(int index, const char* text);
    int SetCellText(int row, int column, const char* text, COLORREF textColour, COLORREF backColour);
    std::string GetCellText(int row, int column) const;
    int CopyCellText(int row, int column, char* buffer, int size) const;
    int SetRowTexts(int row, int count, const ReportRowText* entries);
    // The list view's own item text (what SetRowTexts writes).
    std::string GetItemText(int row, int column) const;
    BOOL DeleteRow(int row);
    BOOL DeleteAllRows();
    int GetItemCount() const { return int(m_rows.size()); }
    bool HasRecords(int row) const;

    int SetCellCheck(int row, int column, int state);
    int GetCellCheck(int row, int column) const;
    void SelectRow(int row);
    // The row becomes the only selected one (none when out of range).
    void SelectOnlyRow(int row);
    int GetSelectedRow() const;
    bool IsRowSelected(int row) const;
    int SetRowValue(int row, int value);
    int GetRowValue(int row) const;
    void SetRowTag(int row, int value);
    int GetRowTag(int row) const;
    void SetRowFloat(int row, float value, int slot);
    float GetRowFloat(int row, int slot) const;
    void SetRowInt(int row, int value, int slot);
    int GetRowInt(int row, int slot) const;
    void SetRowExtraFloat(int row, float value);
    float GetRowExtraFloat(int row) const;
    void SetRowAux(int row, int value);
    int GetRowAux(int row) const;
    int GetRowSortIndex(int row) const;
    COLORREF GetRowTextColour(int row) const;
    int CountCheckedRows() const;
    int CountUncheckedRows() const;
    void SetAllBackColour(COLORREF colour);
    void HighlightRow(int row);
    void ShadeRow(int row);
    void RedrawRow(int row);
    void SetCellFormat(int row, int column, int flags);
    BOOL GetCellRect(int row, int column, int area, RECT* rect) const;
    int GetRowHeight() const;

    // Columns.
    int InsertColumn(int column, LVCOLUMN* col);
    void SetColumnWidth(int column, int width);
    int GetColumnCount() const { return m_header->GetItemCount(); }

    // Configuration.
    void SetOwnerWindow(HWND owner);
    // A dialog's list of rows to tick: the header in its two colours,
    // check boxes, texts kept, and the owner told of the ticks.
    void SetUpTickList(HWND owner, COLORREF headerBack, COLORREF headerText);
    HWND OwnerWindow() const { return m_owner; }
    void SetKeepText(int flag) { m_keepText = flag; }
    void SetCheckBoxes(int flag) { m_checkBoxes = flag; }
    void SetSingleCheck(int flag) { m_singleCheck = flag; }
    void EnableColumnClick(int flag) { m_columnClick = flag; }
    void EnableSummaryMenu(int flag) { m_summaryMenu = flag; }
    void SetExportOption(int flag) { m_printSummary = flag; }
    void DisableSort(int flag) { m_sortDisabled = flag; }
    void SetTitle(const std::string& title) { m_title = title; }
    const std::string& Title() const { return m_title; }
    void ClearClickColumns() { m_clickCount = 0; }
    void AddClickColumn(int column);
    void SetMoneySummary(const double values[15]);
    const FundSummary& MoneySummary() const { return m_moneySummary; }
    int PrintSummary() const { return m_printSummary; }
    int CheckedRow() const { return m_checkedRow; }
    CFont* GetRowFont() { return &m_rowFont; }
    CXHeaderCtrl* GetHeader() { return m_header; }
    const CXHeaderCtrl* GetHeader() const { return m_header; }

    // Applies the header's current order (what message 0x5538 runs).
    void SortRows();

    // The menu at a point of the list; the runner shows it and answers the
    // command chosen (0 for none). Tests put their own runner here.
    using MenuRunner = std::function<int(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
    void OnMenuCommand(int id);

    // Paints the list area (viewport coordinates) into a DC.
    void PaintRows(CDC* dc, const CRect& client);
    void ScrollToRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        std::vector<std::string> items;
        std::unique_ptr<CWtReportCell[]> cells;
        int cellCount = 0;
        bool selected = false;
    };
    CWtReportCell* Cell(int row, int column);
    // Puts a new row at index (at most the end); its index.
    int PlaceRow(int index, Row&& row);
    const CWtReportCell* Cell(int row, int column) const;
    CWtReportCell* First(int row) { return Cell(row, 0); }
    const CWtReportCell* First(int row) const { return Cell(row, 0); }
    // A value kept in a row's first cell; fallback for a row without cells.
    template <class T> T RowField(int row, T CWtReportCell::*field, T fallback) const
    {
        const CWtReportCell* c = First(row);
        return c ? c->*field : fallback;
    }
    template <class T> bool SetRowField(int row, T CWtReportCell::*field, T value)
    {
        CWtReportCell* c = First(row);
        if (c) c->*field = value;
        return c != nullptr;
    }
    // One of the three numbered slots of a row's first cell.
    template <class T> T RowSlot(int row, T (CWtReportCell::*array)[3], int slot, T fallback) const
    {
        const CWtReportCell* c = First(row);
        return c && slot >= 0 && slot < 3 ? (c->*array)[slot] : fallback;
    }
    template <class T> void SetRowSlot(int row, T (CWtReportCell::*array)[3], int slot, T value)
    {
        CWtReportCell* c = First(row);
        if (c && slot >= 0 && slot < 3) (c->*array)[slot] = value;
    }
    // Rows whose check box is in state.
    int CountRowsChecked(int state) const;
    void OnLButtonDown(int x, int y, bool extend);
    void OnRButtonDown(int x, int y, const QPoint& globalPos);
    void ToggleCell(int row, int column);
    int RowAt(int y) const;
    int ColumnAt(int row, POINT p) const;
    void UpdateScrollBars();
    void ApplyScrollBars();
    void DrawCell(CDC* dc, int row, int column, bool firstSelected);
    void DrawCheck(CDC* dc, const CRect& cell, const CWtReportCell* c);
    int RowTop(int row) const;

    CXHeaderCtrl* m_header;
    std::vector<Row> m_rows;
    // Rows of the last DeleteAllRows, kept for the next fill: a long list
    // refilled would otherwise give its memory back and fault it in anew.
    std::vector<Row> m_spareRows;
    COLORREF m_gridColour = RGB(128, 128, 128);
    int m_checkBoxes = 0;
    HWND m_owner = nullptr;
    int m_keepText = 0;
    std::string m_title;
    int m_clickColumns[kMaxClickColumns] = {};
    int m_clickCount = 0;
    int m_columnClick = 0, m_summaryMenu = 0, m_singleCheck = 0, m_checkedRow = -1, m_printSummary = 0,
        m_sortDisabled = 0;
    CFont m_rowFont;
    FundSummary m_moneySummary;
    int m_rowHeight = 18;
    bool m_inClick = false;
    bool m_scrollPending = false;
    CWtReportCell m_defaultCell;
    MenuRunner m_menuRunner;
};
