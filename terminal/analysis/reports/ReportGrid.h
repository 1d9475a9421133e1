#pragma once
// The common shape of the four report tables of the report-analysis view:
// a grid unit whose rows are securities (or sectors), with a title line, a
// column header and figure cells it paints itself through one memory bitmap,
// the sort of its rows by a column with the no-value rows last, the header
// clicks, the row selection and menu, the text export, and the progress
// window of a long calculation. Each member gives its columns, figures and
// title texts.

#include "terminal/lists/GridUnit.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDC;
class CWaitProgressWnd;
struct StockRecord;

// A figure that cannot be computed.
inline constexpr double kReportMark = 7654321.0;
inline constexpr float kReportMarkF = 7654321.0f;
// Result stores are indexed by exchange security number (0..9999); the
// extended markets (10000 and up) are neither computed nor painted.
inline constexpr int kReportStoreSize = 10000;

// "yyyy/mm/dd(一)"; "未知" for a date that does not exist.
std::string FormatDateWeekday(int32_t date);

// The terminal-wide values the report view and its dialogs share and that
// outlive a view: the interval of the interval report (0 unset), the
// settings a new view starts from.
struct ReportViewSettings {
    int32_t intervalStart = 0;
    int32_t intervalEnd = 0;
};
ReportViewSettings& ReportSettings();

// Set while a report calculates; the main frame skips its periodic work.
bool& LongCalcFlag();

// What a calculation and a right click ask of the person at the screen: the
// program leaves it to the progress window with its cancel button and to the
// member's popup; a test or a benchmark without a view answers it.
class ReportInteraction : public plat::Routed<ReportInteraction> {
public:
    // Asked every tenth row instead of the progress window; true stops.
    virtual bool Cancelled(int row) = 0;
    // The popup menu of a right click: menu name and default command; false
    // leaves it to the member's popup.
    virtual bool TrackMenu(const char* popup, UINT defaultCommand, int x, int y) = 0;

protected:
    ~ReportInteraction() = default;
};

// The export file's text of an amount (GBK, as FormatAmount shows it).
std::string ReportAmountText(double value);

// One cell as a member gives it: GBK texts unless `shown` says the text is
// in the display script already; a split cell has a second text in its
// right half.
struct ReportCell {
    std::string text;
    COLORREF colour = 0;
    bool left = false;
    bool shown = false;
    bool split = false;
    std::string second;
    COLORREF secondColour = 0;
    bool secondShown = false;
    std::string exported;
    // Shorter forms of a right-aligned text, in the display script, tried in
    // order when the text is wider than its cell (the last one stands).
    std::vector<std::string> shorter;
};

// One piece of the title line.
struct ReportTitlePiece {
    std::string text; // GBK
    COLORREF colour;
    bool exported = true;
    int gapBefore = 5;
    bool shown = false; // in the display script already (security names)
};

// Colours of the grid (scheme slots 21 to 31).
COLORREF ReportUpColour();
COLORREF ReportDownColour();
COLORREF ReportLevelColour();
COLORREF ReportValueColour();
COLORREF ReportAmountColour();
COLORREF ReportCodeColour();
COLORREF ReportFavouriteColour();
COLORREF ReportSignColour(double v);

// The progress of one calculation: the window, LongCalcFlag, the status text
// every third row and the cancel test every tenth.
class ReportProgress {
public:
    ReportProgress(CGridUnit& grid, int count, int step, bool window);
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;
    // Before row i; false when the user cancelled (the message was shown).
    bool Row(int i, const char* status);
    // Every row (the hot-sector report): status, step and cancel test.
    bool EachRow(int i, const char* status);
    bool cancelled() const { return m_cancelled; }

private:
    bool Cancelled(int i);
    CGridUnit& m_grid;
    CWaitProgressWnd* m_wnd = nullptr;
    bool m_cancelled = false;
};

class CReportUnit : public CGridUnit {
public:
    CReportUnit(int report, int fixedColumns, const UnitCreateInfo* info);
    ~CReportUnit() override;

protected:
    void OnPlaced() override;
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:
    void BuildTabs(int tabSet) override;
    void PageLeft() override; // the column paging of Ctrl+Left
    int GetColumnExtent(int column, int* width) override;
    // The base's list, the window title, then the member's reset.
    void SetCategory(int block, int kind) override;
    void OnKeyDown(int key, int repeat, int flags) override;

    int Report() const { return m_report; }
    // The popup of menu 338 and its default item.
    virtual const char* MenuName() const = 0;
    virtual UINT MenuDefault() const { return 32792; }
    // Shown again without a new calculation.
    virtual void RefreshTitle();
    // Recalculates with the current settings (the view's refresh).
    virtual void Reset() = 0;
    virtual void Calculate() = 0;
    // The sort key of a row for the current sort column.
    virtual double GetSortValue(int16_t row) const = 0;
    void SortRows();
    // The whole title line as one GBK text (what the export writes).
    std::string Caption() const;

    // Mouse, in the grid's coordinates: a left click selects and sorts on a
    // header hit; a right click selects and opens the menu.
    void OnLButtonDown(int x, int y);
    void OnRButtonUp(int x, int y, bool menu = true);

    // Text metrics of the last paint.
    int cw = 8, ch = 16, headerRow = 22, titleBand = 48, rowH = 30;
    // Counters the view and tests read.
    int fills = 0, refreshes = 0, calculations = 0, paints = 0;
    int menuRequests = 0;
    // The frame window title the last SetCategory wrote.
    std::string windowTitle;

    // The category's display name (GBK).
    std::string CategoryName() const;
    static std::string CategoryName(int kind, int block);

protected:
    // The member's table.
    virtual int DisplayColumns() const = 0;          // fixed + scrollable
    virtual int DataColumnAt(int display) const { return display; }
    virtual std::string ColumnName(int dataColumn) const = 0; // GBK, "%%" allowed
    virtual int ColumnFactor(int dataColumn) const = 0;
    virtual void TitlePieces(std::vector<ReportTitlePiece>& out) const = 0;
    // One cell: its text (GBK), colour and whether it is left-aligned; the
    // export text goes to exportText. Rows of numbers above 9999 are never
    // asked.
    virtual void CellText(int16_t row, int dataColumn, ReportCell* cell) const = 0;
    // Extra band rows under the header (the benchmark row).
    virtual int ExtraBandRows() const { return 0; }
    virtual void PaintExtraBand(CDC* dc, int top) { (void)dc; (void)top; }
    virtual void ExportExtraBand() {}
    // Metrics differ per member.
    virtual int CharWidthExtra() const { return 2; }
    virtual int TitleBandHeight(int h) const { return 2 * h + 16; }
    virtual int RowHeight(int h) const { return h + 7; }
    virtual int HeaderClickHeight(int h) const { return h + 7; }
    // Header click rules.
    virtual bool NewColumnAscendingFirst() const { return true; }
    virtual bool ReverseFirstColumn() const { return false; }
    // Sorting: the name column, whether column 0 sorts by row id.
    virtual int NameColumn() const { return 1; }
    virtual bool RowIdColumnZero() const { return true; }
    virtual std::string RowName(int16_t row) const;
    // Rows the member paints (a sector id needs no security).
    virtual bool RowIsSecurity() const { return true; }
    virtual bool ForcedAscending() const { return false; }

    // Helpers for the members.
    // "报表分析-" and the category's name, or the name given.
    std::string SetWindowTitle(const std::string& shown = std::string());
    void PaintAll();
    void DrawCell(CDC* dc, int x, int y, int width, const std::string& text, COLORREF colour, bool left, bool shown,
                  const std::vector<std::string>* shorter = nullptr);
    // The code and name cells of a security row.
    void SecurityCell(int16_t row, int dataColumn, ReportCell* cell) const;
    const StockRecord* Security(int16_t row) const;
    int ColumnWidth(int dataColumn) const
    {
        return std::max(ColumnFactor(dataColumn) * cw / 2, MinColumnWidth(dataColumn));
    }
    // Two figures in one cell need room for both in a font whose digits are
    // wider than half a character.
    virtual int MinColumnWidth(int dataColumn) const { (void)dataColumn; return 0; }
    int digitWidth = 8;
    void ClearView();

    int m_report;

private:
    void Measure(CDC* dc);
    void PaintTo(CDC* dc, int width, int height);
    void PaintTitle(CDC* dc, int width);
    void ExportLine();
};
