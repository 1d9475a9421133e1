#pragma once
// The quote list: a grid of securities of one category, block or extended
// market with the columns of a column layout. It asks the quote servers for
// the quotes of the rows it shows (a ranked page when the server sorts, an
// explicit list otherwise), sorts locally when the server cannot, marks the
// values that changed since the last paint, draws the statistics rows and
// writes the table to a text file.

#include "terminal/view/ViewKinds.h"
#include "terminal/lists/GridUnit.h"
#include "terminal/lists/QuoteColumns.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHqLink;
class CNewMenu;
class CUserColumnList;
struct QuoteSnapshot;

// The list state handed to a chart for paging: the terminal's one paging
// context (its rows, from the top row the page loaded, the category and the
// sort the server ranks by).
using GridPagingRecord = GridListState;

// The (block, list kind) that a category command of the switch bars and
// menus names: 32845-32862 the built-in lists, 9123-9154 regions,
// 9201-9252 industries, 33696-33795 concept blocks, 33796-33895 special
// blocks, 33896-33995 user blocks, 9300-9363 extended markets. False for
// any other command.
bool CategoryOfCommand(int command, int* blockIn, int* kind);
// A block's name (GBK): user blocks 0-99, regions 100-131, industries
// 200-251, special blocks 300-399, concept blocks 400-499; empty for none.
std::string CategoryBlockName(int blockIn);
// The title of a category (GBK): an extended market's name, a block's, or
// a built-in list's.
std::string CategoryTitle(int blockIn, int kind);

// A quote tab's caption (at most 12 bytes) without a trailing "板块".
std::string CutTrailingBlockWord(const char* caption);

// The five statistics rows.
enum GridStatRow : int { kStatAverage = 0, kStatTotal, kStatMaximum, kStatMinimum, kStatDeviation, kStatRows = 5 };

// Sums of one column over the rows of a list.
struct GridColumnStat {
    static constexpr double kMaxStart = -99999.99;
    static constexpr double kMinStart = 99999.99;
    double weighted = 0;
    double plain = 0;
    double maximum = kMaxStart;
    double minimum = kMinStart;
    double squares = 0;
    double weight = 1;
    double count = 0;
    bool seen = false; // a value was taken: maximum and minimum start from it
    void Reset() { *this = GridColumnStat(); }
    void Add(double value, double w);
};

// Columns whose rows count without a last price (totals of shares and
// amounts that do not need a trade).
bool StatCountsUntraded(int column);

// One entry of an extended-market group of the tab sets 32 and up.
struct GridExtGroup {
    std::string name;      // GBK
    int firstMarketIndex = 0;
    int isGroup = 0;
};

// The extended-market groups of the list's tab sets from 32 on.
std::vector<GridExtGroup>& GridExtGroups();

// The statistics weighting of the settings dialog: 0 equal, 1 tradable
// shares, 2 total shares.
int& GridStatWeighting();

// Cleared by the block manager while it drives the grid with 9001; the
// quote grid view refreshes on activation only while it is set.
int& GridRefreshFlag();

class CHqGridUnit : public CGridUnit, public CQuoteColumnTable {
public:
    static constexpr int kMaxPageRows = 80;
    static constexpr int kMissingValue = 7654321;
    static constexpr int kColumnSlots = 330;

    explicit CHqGridUnit(const UnitCreateInfo* info);
    ~CHqGridUnit() override;

    void BuildTabs(int tabSet) override;
    void OnKeyDown(int key, int repeat, int flags) override;
    void PageLeft() override;
    int GetColumnExtent(int column, int* width) override;

    // Lists and sorting.
    void ChangeCategory(int block, int kind);
    void ChangeCategoryAndSort(int block, int kind, int useSort, int column, int descending);
    // Message 9001 with -3: the navigation table of NavSelection(), its row current.
    int ShowNavigationSelection();
    void ApplySort(int sortFlag, int column, int descending);
    void SortRows();
    bool IsLocalSort() const;
    int IsLocalList() const;
    int IsInComView2() const { return inCustomLayout != 0 && ownerValue == 2; }
    void Reload();
    // Commands 202-226: the column number and order of a sort command.
    static bool SortCommand(int wparam, int* column, int* descending);

    // Requests and replies.
    void AutoRefresh();
    void RequestVisibleRows(uint8_t mode = kRequestModeUser);
    QuoteRequest ListRequest(int link, bool composite, uint8_t mode) const;
    void RestartRefreshTimer();
    // True when the reply was taken.
    bool ReplyDispatch(uint16_t tag, int link);
    void OnListReply(int link);
    void OpenInChart(int mode);
    void FillPagingRecord();

    // Painting.
    void PaintDispatch(CDC* dc);
    void PaintTable(CDC* dc, int withQuotes);
    void MeasureFont(CDC* dc);
    void DrawTitles(CDC* dc);
    void ComputeStatistics();
    void DrawStatisticRows(CDC* dc);
    // Printing on a logical page: column pages x row pages.
    int PreparePrintLayout(CDC* dc, int pageWidth, int pageHeight);
    void PrintPage(CDC* dc, int page);
    int PrintPageCount() const { return static_cast<int>(m_printColumns.size()) * m_printRowPages; }

    // Commands used by the view.
    void RemoveCurrentStock();
    void ReplaceColumn(int columnNumber);
    void CycleCategory(int step);
    void ShowStatisticRow(int row, int show);
    int StatisticRowShown(int row) const { return row >= 0 && row < 10 ? statRows[row] : 0; }
    int StatisticRowCount() const;

    // The value a cell shows (7654321 when none), for sorting and statistics.
    float GetSortValue(int column, int16_t number);
    float ShownValue(int column, const StockRecord* stock, const QuoteSnapshot* quote, const DsQuoteExtra* extra) const;
    int ColumnNumberAt(int layoutIndex) const;
    int ColumnCountInLayout() const { return static_cast<int>(m_columns.size()); }
    const std::vector<int>& LayoutColumns() const { return m_columns; }
    int SortColumnNumber() const;
    const GridColumnStat& Stat(int column) const { return m_stats[static_cast<size_t>(column)]; }
    // The group list's columns and rows (layout 8).
    CUserColumnList& UserList() { return *m_userList; }

    // Layout: 1 A shares, 2-6 extended markets, 0 mixed.
    int layoutKind = 1;
    int lastPaint = 0;
    int autoPageOn = 0;
    int refreshing = 0;
    int16_t statRows[10] = {};
    GridPagingRecord paging{};
    int clickedTitle = 0;
    int16_t rowsBefore[kMaxRows] = {};
    int16_t rowIndexBefore[kMaxRows] = {};
    float prevLast[kMaxRows] = {};
    float prevBid[kMaxRows] = {};
    float prevAsk[kMaxRows] = {};
    float prevVolume[kMaxRows] = {};
    float indexChange[2] = {};
    int lastReplyRows = 0; // rows the last reply filled
    int pageRequested[2] = {0, 0}; // the last request on the link was a ranked page
    // Mouse: a column border armed or being dragged; a row of a local list
    // armed or being dragged.
    int resizeColumn = -1;
    int resizing = 0;
    int dragArmed = 0;
    int dragging = 0;
    int dragStartY = 0;
    int16_t dragStock = -1;

    // Shared by every quote grid.
    static int s_lastMarketKind;
    static int s_lastMarketBlock;
    static int s_lastLayout;
    static int s_localReplies;

protected:
    std::string BlockName(int block) const override;
    bool IsShowingFavourites() const override { return listKind == 14; }
    float IndexChangeRatio(int market) const override;
    bool IsMainLinkUp() const override { return LinkUp(0); }
    void OnPlaced() override;
    bool OnPaint(bool reload) override;
    int OnCommand(uint32_t command, uint32_t lParam) override;
    int OnTimer(uint32_t id) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    // The sort key of the row at place row (userValues: the user column's).
    float SortKeyAt(int column, int row, const std::vector<float>& userValues);
    static bool LinkUp(int link);
    static CHqLink* Link(int link);
    bool ServerServed() const;
    void SetLayout(int layout);
    void ClearChangeMarks() { nav.changeMarksValid = 0; }
    void AskAllQuotes(bool posted);
    void SortCommandRun(int wparam);
    void OnGridPage(int wparam);
    bool OnListCommand(int command);
    void OnTitleClick(int x, int y);
    void OnRightUp(int x, int y);
    void ShowMenuAt(CNewMenu& menu, int x, int y);
    void OnMouseMove(int flags, int x, int y);
    void OnLeftDown(int x, int y);
    void OnLeftUp(int x, int y);
    int ListNumberOfBlock() const;
    void DrawCell(CDC* dc, int row, int index, int decimals, int16_t number, StockRecord* stock,
                  const QuoteSnapshot* quote, const DsQuoteExtra* extra);
    void DrawStatisticCell(CDC* dc, int row, int index, int statRow, double value, int decimals);
    int CellX(int index) const;
    int ColumnWidthPx(int column) const;
    void PaintLines(CDC* dc, int dataWidth, int dataHeight);

    std::unique_ptr<CUserColumnList> m_userList;
    std::vector<int> m_columns; // column numbers of the shown layout
    std::array<float, kBuiltinColumns> m_widths{};
    std::vector<GridColumnStat> m_stats;
    double m_tradedWeight = 0;
    double m_totalWeight = 0;
    int m_sortColumnNumber = -1;
    // The numeric sort's words and the places before it, kept from one
    // sort to the next (a list sorts itself at every refresh).
    std::vector<uint64_t> m_sortWords;
    std::vector<float> m_sortKeys;
    std::vector<int16_t> m_sortBefore;
    std::vector<int> m_printColumns;
    int m_printRowPages = 1;
    int m_printRowsPerPage = 1;
    int m_printDataWidth = 0;
};
