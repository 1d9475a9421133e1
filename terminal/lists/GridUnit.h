#pragma once
// The table base of every row-and-column list: a unit that keeps one
// security number per row, navigates them with the keys and the bars,
// draws the selection highlight by XOR on the owner's surface, chooses its
// rows from a category or block and exports the table as a text file.
// Painting of headers and cells, the column set and data requests are the
// derived grid's.

#include "terminal/view/units/Unit.h"
#include "terminal/lists/GridNav.h"

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CDC;
class CSkinScrollBar;
class CSwitchBar;
class QWidget;
struct StockRecord;

#pragma pack(push, 1)
struct GridSortKey {
    float key;
    int16_t number;
    int16_t rowBefore;
};
struct GridTextKey {
    char text[21];
    int16_t number;
    int16_t rowBefore;
};
#pragma pack(pop)
static_assert(sizeof(GridSortKey) == 8);
static_assert(sizeof(GridTextKey) == 25);

class CGridUnit : public CUnit {
public:
    static constexpr int kMaxRows = GridNav::kMaxRows;
    // List kinds of SetCategory.
    static constexpr int kKindAllAShares = 6;
    static constexpr int kFirstExtKind = 50;
    static constexpr int kFirstDerivedKind = 100;

    CGridUnit(int fixedColumns, int hasSwitchBar, const UnitCreateInfo* info);
    ~CGridUnit() override;

    // Slots of the derived grids.
    virtual void BuildTabs(int tabSet);
    virtual void OnKeyDown(int key, int repeat, int flags);
    virtual void OnPageKey(int key, int repeat, int flags);
    virtual void PageLeft();
    virtual int GetColumnExtent(int column, int* width);
    virtual void SetCategory(int block, int kind);

    // Makes the two scroll bars (192, 193) and the switch bar (194) as
    // children of the owner's window; 0 as soon as one cannot be made.
    int Create(QWidget* parent, int left, int top, int right, int bottom, int tabSet, int notifyId);
    void SetArea(const RECT& area, int keepArea);
    void ArrangeBars(const RECT* area);
    void ApplyColors();
    void SelectCategoryTab(int kind, int block);
    void HideSwitchBar();
    CSwitchBar* SwitchBar() const { return m_switchBar; }
    CSkinScrollBar* HorizontalBar() const { return m_hBar; }
    CSkinScrollBar* VerticalBar() const { return m_vBar; }

    RECT GetArea() const { return m_area; }
    void SetAreaRect(const RECT& area) { m_area = area; }
    // The area less the bars' bands.
    RECT GetDataRect() const;
    RECT GetCornerRect() const;

    void GetCategory(int* kind, int* block) const;
    int IsFixedCategory() const { return m_fixedCategory; }
    void GetTitle(std::string* out) const { if (out) *out = m_title; }
    void SetPageMode(int pageMode) { nav.pageMode = pageMode; }

    int16_t GetCurrentStock() const;
    int16_t CopyRows(int16_t* out) const;
    int SelectSecurity(const char* code, int market);
    void SetTopRow(int row);
    void SetFirstColumn(int column);
    int RowAtPoint(int x, int y) const;
    int CalcVisible();

    void OnHScroll(int pos);
    void OnVScroll(int pos);
    void AutoPage();

    void DrawHighlight(CDC* dc);
    static COLORREF CompareColor(float value, float reference);
    // Formats into 80 bytes (cut on a character boundary), trims, draws right-aligned.
    void DrawCellFormat(CDC* dc, int row, int column, int placement, COLORREF colour, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    // One cell text in the cell's rectangle (4 pixels in on each side); a
    // column that does not fit whole stays blank. Formats into 80 bytes.
    void DrawAlignedCellText(CDC* dc, int row, int column, int verticalKind, int horizontalKind, COLORREF colour,
                             int convert, const char* format, ...) __attribute__((format(printf, 9, 10)));
    void DrawCellText(CDC* dc, int row, int column, int placement, const char* text, COLORREF colour,
                      int leftAligned, int spaced, const StockRecord* markOf);
    void DrawNumberCell(CDC* dc, int row, int column, int placement, float value, int decimals,
                        COLORREF colour, int decoration);
    void DrawComparedNumberCell(CDC* dc, int row, int column, int placement, float value, float reference,
                                int decimals, int decoration);

    // Writes the table through the derived paint; false when the file
    // cannot be created (the user is told why).
    bool ExportToFile(const std::string& path, int mode);

    // Whether SetCategory takes (kind, block) as the new list.
    static bool StoresCategory(int block, int kind, bool fixedCategory, bool extMarketsOn);

    GridNav nav;
    int16_t rows[kMaxRows];
    int listKind = kKindAllAShares;
    int block = -1;
    int fixedColumns = 0;
    int hasSwitchBar = 0;
    int exportAllRows = 0;
    int switchBarWidth = 0;
    std::string rowText;
    FILE* exportFile = nullptr;
    int exportMode = 0;
    int sortColumn = 0;
    int sortDescending = 0;

    int titleBottom = 0;
    int titleBandHeight = 22;
    int secondRowHeight = 20;
    int rowNumberWidth = 36;
    int charWidth = 8;
    int charHeight = 16;

protected:
    // Applies what a move asks: highlight, repaint, bars.
    void Apply(const GridNavEffect& e);
    void Repaint(int kind);
    // The name of a block (user block, region, industry, concept or
    // combination) for the fixed-category tab; empty leaves the tab as it is.
    virtual std::string BlockName(int block) const { (void)block; return std::string(); }
    // Ctrl is read at the key, as the keyboard state says.
    virtual bool IsCtrlHeld() const;

    CSkinScrollBar* m_hBar = nullptr;
    CSkinScrollBar* m_vBar = nullptr;
    CSwitchBar* m_switchBar = nullptr;
    int m_fixedCategory = 0;
    std::string m_title;
    RECT m_area{};

    // The window the mark symbols' tip rectangles belong to (the host's).
    void* TipWindow() const;

private:
    void SetBars();
    void ApplyScroll(const GridNavEffect& e, CSkinScrollBar* bar, int pos);
};
