/*
 * Runs a grid of security quotes: it chooses the list shown, sorts its rows, asks the server for
 * the rows on screen, takes in the replies and handles keys, mouse, menus and tabs. A category
 * change goes through ChangeCategory, which sets rows, columns and title, and then ApplySort,
 * which looks its column up in the layout just set. RequestVisibleRows asks either for a page
 * ranked by the server or for an explicit list of securities, and pageRequested tells OnListReply
 * whether that reply may replace rows. The array rows holds security numbers and rowIndexBefore
 * the place each had when the list was loaded, so sorting moves the two together. The last market
 * list, the last layout and a reply counter are static and shared by the grids.
 */
#include "terminal/lists/HqGridUnit.h"
#include "terminal/view/units/UnitDesktop.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/formula/engine/PluginData.h"

#include "shared/TextConvert.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/download/DataDownload.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "shared/controls/NewMenu.h"
#include "terminal/lists/SwitchBar.h"
#include "terminal/lists/UserColumns.h"

#include "platform/wnd/Wnd.h"

#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr UINT kMsgLeaveGroup = 4057;
constexpr UINT kMsgCaption = 2261;
constexpr UINT kCmdFetchAllQuotes = 33303;
constexpr int kKeyEnter = 0x0D;
constexpr int kKeyDelete = 0x2E;
constexpr int kKeyShift = 0x10;

// Sort commands 202-226: column number and order.
struct HqGridSortEntry {
    // A column number, not a place in the layout; SortCommandRun looks up where the current layout
    // has it.
    int column;
    int descending;
};
// Indexed by command minus 202: command 204 gives entry 2, column 14 ascending. A new entry needs
// the array size and the range test in SortCommand changed with it.
constexpr HqGridSortEntry kHqGridSorts[25] = {
    {15, 1}, {14, 1}, {14, 0}, {9, 1},  {10, 1}, {35, 1}, {18, 1}, {6, 1},  {11, 1},
    {17, 0}, {36, 1}, {67, 1}, {59, 1}, {83, 1}, {81, 1}, {38, 1}, {37, 1}, {39, 1},
    {52, 1}, {84, 1}, {47, 1}, {48, 1}, {49, 1}, {85, 1}, {70, 1},
};

// Names of the categories after the string table's fourteen.
const char* const kHqGridLateNames[4] = {"自选股", "条件选股", "三板", "组合"};

// The fixed tab sets 1-8 and 17-19: caption, command, kind.
struct HqGridFixedTab {
    int set;
    const char* caption;
    // Sent as WM_COMMAND when the tab is chosen, so it must be a command that CategoryOfCommand
    // knows.
    int command;
    int kind;
};
// In each entry the kind equals the command minus 32845, the same rule CategoryOfCommand applies:
// 32851 gives 6. BuildTabs sets the kind directly, so the two must agree or a click on the tab
// would change the list.
constexpr HqGridFixedTab kHqGridFixedTabs[] = {
    {1, "Ａ股", 32851, 6},  {2, "Ｂ股", 32852, 7},  {3, "权证", 32858, 13}, {4, "债券", 32853, 8},
    {5, "基金", 32854, 9},  {6, "三板", 32861, 16}, {7, "组合", 32862, 17}, {8, "自选", 32859, 14},
    {17, "沪Ａ", 32845, 0}, {18, "深Ａ", 32847, 2}, {19, "中小", 32857, 12},
};
// The popup sets 9-13: caption, parameter, block (-2 keeps the list).
struct HqGridPopupTab {
    int set;
    const char* caption;
    int parameter;
    // The first id of a block range, such as 200 for the second set, so the grid starts on the
    // first block of that range.
    int block;
};
constexpr HqGridPopupTab kHqGridPopupTabs[] = {
    {9, "地区", 16, 100}, {10, "行业", 17, 200}, {11, "概念", -1, 300}, {12, "组合", -2, 400}, {13, "自定", -3, -2},
};

// Fills the field with zeros and copies at most size bytes. A code that fills the field whole,
// such as six characters into six bytes, has no closing zero, so the result must be read by
// length.
void CopyCode(char* out, size_t size, const char* code, size_t codeMax)
{
    std::memset(out, 0, size);
    std::memcpy(out, code, std::min(size, strnlen(code, codeMax)));
}

} // namespace

void GridColumnStat::Add(double value, double w)
{
    // Keeps the weighted and the plain sum side by side, so one pass over the rows serves either
    // way of averaging.
    weighted += value * w;
    plain += value;
    // The first value sets both extremes whatever they held before, so a column of negative
    // figures does not end up with a maximum of 0.
    if (!seen || value > maximum)
        maximum = value;
    if (!seen || value < minimum)
        minimum = value;
    // Set after both comparisons; set earlier, the first value would be compared with extremes
    // that mean nothing yet.
    seen = true;
}

bool StatCountsUntraded(int column)
{
    return column == 2 || column == 17 || column == 37 || column == 38 || column == 39 || column == 45;
}

std::vector<GridExtGroup>& GridExtGroups()
{
    // Built at the first call and handed out by reference, so a caller can fill it. BuildTabs
    // finds a group here by tab set minus 32.
    static std::vector<GridExtGroup> groups;
    return groups;
}

// A reference into the settings record: assigning through it changes the setting itself.
int& GridStatWeighting() { return UserSettings().GridHZType; }

int& GridRefreshFlag()
{
    static int flag = 1;
    return flag;
}

// The list that ChangeCategory goes back to when it is given -1 for both block and kind. Group
// lists are not recorded here.
int CHqGridUnit::s_lastMarketKind = CGridUnit::kKindAllAShares;
int CHqGridUnit::s_lastMarketBlock = -1;
// Starts at a value no layout has, so the first category change restarts the refresh timer.
int CHqGridUnit::s_lastLayout = -1;
// Counts replies to sorted local lists over all grids, not per grid; every thirtieth one asks for
// the quotes of a whole list.
int CHqGridUnit::s_localReplies = 0;

CHqGridUnit::CHqGridUnit(const UnitCreateInfo* info)
    : CGridUnit(2, 1, info), m_userList(std::make_unique<CUserColumnList>(*this)), m_stats(kColumnSlots)
{
    // A group list's load writes the security of each of its rows here.
    m_userList->SetRowTable(rows);
    // The grid keeps its own client area: a place sets only the rectangle.
    placing = Placing::Rect;
    nav.pageMode = UserSettings().NoVScroll;
    // A copy of the shared widths, indexed by column number. It has to come before SetLayout,
    // which writes entries 0 and 1 itself.
    m_widths = Layouts().widths;
    SetLayout(1);
}

CHqGridUnit::~CHqGridUnit()
{
    // Each grid that goes away overwrites these two settings, so the last one destroyed decides
    // what is kept.
    UserSettings().FirstGPType = listKind;
    UserSettings().FirstBlockFlag = block;
}

CHqLink* CHqGridUnit::Link(int link) { return HostLink(link); }

// A link that does not exist counts as down, so callers need no null test of their own.
bool CHqGridUnit::LinkUp(int link)
{
    CHqLink* l = Link(link);
    return l && l->IsConnected();
}

// Local lists are kinds 14 and 15 and the user blocks 0 to 99. Blocks from 100 up are not local in
// this sense, although IsLocalSort still has them sorted here.
int CHqGridUnit::IsLocalList() const { return listKind == 14 || listKind == 15 || (listKind == -1 && block >= 0 && block < 100); }

// Tells whether the grid orders the rows itself. The tests run from special to general: kinds 14
// to 17 and every block are sorted here, market lists only while their link is down, kinds 100 to
// 199 here in any case, and kinds from 200 up not at all.
bool CHqGridUnit::IsLocalSort() const
{
    if (listKind >= 14 && listKind <= 17)
        return true;
    // Must come before the kind tests: a block carries kind -1, which would otherwise pass as a
    // kind below 50 and be left to the server while the link is up.
    if (block >= 0)
        return true;
    if (listKind < 50)
        return !LinkUp(0);
    if (listKind < 100)
        return !LinkUp(1);
    return listKind < 200;
}

// Looks at the kind alone: below 50 and from 100 to 199 the main link counts, from 50 to 99 the
// extended one, and from 200 up the answer is no.
bool CHqGridUnit::ServerServed() const
{
    if (listKind < 50)
        return LinkUp(0);
    if (listKind < 100)
        return LinkUp(1);
    return listKind < 200 && LinkUp(0);
}

// Turns a place in the layout into a column number; a place outside the layout gives
// kUnknownColumn, so stale indices are harmless to look up.
int CHqGridUnit::ColumnNumberAt(int layoutIndex) const
{
    if (layoutIndex < 0 || layoutIndex >= static_cast<int>(m_columns.size()))
        return kUnknownColumn;
    return m_columns[static_cast<size_t>(layoutIndex)];
}

// sortColumn is a place in the layout and 0 there means unsorted. The result 0 therefore stands
// both for no sort and for column number 0.
int CHqGridUnit::SortColumnNumber() const { return sortColumn > 0 ? ColumnNumberAt(sortColumn) : 0; }

// Replaces the column order and everything that depends on its length. It does not load rows, and
// the rows are not sorted again here.
void CHqGridUnit::SetLayout(int layout)
{
    const LayoutTables& t = Layouts();
    auto take = [this](const auto& order) { m_columns.assign(order.begin(), order.end()); };
    switch (layout) {
    // Takes the columns of the list file loaded last, so ChangeCategory calls LoadListFile before
    // it comes here.
    case 8: m_columns = m_userList->ColumnNumbers(); break;
    case 2: take(t.orderC); break;
    case 3: take(t.orderF); break;
    case 4: take(t.orderE); break;
    case 5: take(t.orderG); break;
    case 6: take(t.orderD); break;
    default: take(t.layout1); break;
    }
    layoutKind = layout;
    // Columns 0 and 1 get their widths anew at every layout change, so a width the user dragged
    // for them lasts only until then. Column 1 is wider in layout 0, 16 characters against 10.
    m_widths[0] = 7;
    m_widths[1] = layout == 0 ? 16 : 10;
    // Counts the scrolling columns only; with 2 fixed columns a layout of 40 gives 38.
    nav.columnCount = std::max(0, static_cast<int>(m_columns.size()) - fixedColumns);
    // A sort place past the end of the new layout falls back to unsorted. One that still fits is
    // kept as a place, not as a column number.
    if (sortColumn >= static_cast<int>(m_columns.size()))
        sortColumn = 0;
}

std::string CutTrailingBlockWord(const char* caption)
{
    // At most 12 bytes are read, so the caption need not end in a zero within its field.
    std::string s(caption, strnlen(caption, 12));
    const std::string word = "板块";
    // The strict size test keeps a caption that is nothing but the word itself; without it such a
    // tab would have no text. "概念板块" becomes "概念".
    if (s.size() > word.size() && s.compare(s.size() - word.size(), word.size(), word) == 0)
        s.erase(s.size() - word.size());
    return s;
}

// The block id tells its family: 0 to 99 user blocks, 100 to 131 regions, 200 to 251 industries,
// 300 to 399 the special blocks, 400 and up combinations. An id with no entry behind it gives an
// empty name.
std::string CategoryBlockName(int blockIn)
{
    if (blockIn >= 0 && blockIn < 100) {
        const auto& blocks = UserBlockList();
        return blockIn < static_cast<int>(blocks.size()) ? blocks[static_cast<size_t>(blockIn)].name : std::string();
    }
    if (blockIn >= 300 && blockIn < 400) {
        const SpecialBlockTable& t = SpecialBlocks();
        const int i = blockIn - 300;
        // The stored count is checked against the array's capacity as well, so a count larger than
        // the table does not lead past its end.
        if (i < t.count && i < kMaxSpecialBlocks)
            return std::string(t.entries[i].name, strnlen(t.entries[i].name, sizeof t.entries[i].name));
    }
    // Regions, industries and combinations are named by the lists that show
    // them (the shell's block trees).
    BlockListNames* names = BlockListNames::Get();
    // The lists that know these names may not exist yet; the name is then empty and the caller
    // gets a blank title.
    if (!names)
        return std::string();
    if (blockIn >= 100 && blockIn < 132)
        return names->Name(1, blockIn - 100);
    if (blockIn >= 200 && blockIn < 252)
        return names->Name(2, blockIn - 200);
    // There is no fixed upper end here as in the other ranges: the smaller of the count and the
    // table's capacity sets it.
    if (blockIn >= 400 && blockIn - 400 < std::min(ConceptBlocks().count, kMaxConceptBlocks))
        return names->Name(4, blockIn - 400);
    return std::string();
}

std::string CategoryTitle(int blockIn, int kind)
{
    // Extended markets are named by their own table, and only without a block. This test comes
    // first because the later kind ranges do not cover them.
    if (kind >= CGridUnit::kFirstExtKind && kind < CGridUnit::kFirstDerivedKind && blockIn == -1) {
        const ExtMarketTable& t = ExtMarkets();
        const int i = kind - CGridUnit::kFirstExtKind;
        return i < t.count ? std::string(t.records[i].name, strnlen(t.records[i].name, 32)) : std::string();
    }
    // A block wins over the kind, so the kind matters only when the block is -1.
    if (blockIn >= 0)
        return CategoryBlockName(blockIn);
    if (kind >= 0 && kind < 14) {
        const char* name = GetCategoryListName(kind);
        return name ? name : "";
    }
    if (kind >= 14 && kind < 18)
        return kHqGridLateNames[kind - 14];
    return std::string();
}

// Turns a menu or tab command into a block id or a list kind; the other of the two becomes -1.
// Command 9125 gives block 102, 32851 gives kind 6, 33800 gives block 304 and 9301 gives kind 51.
// For a command outside the ranges it returns false and leaves both outputs untouched.
bool CategoryOfCommand(int command, int* blockIn, int* kind)
{
    // The ranges do not overlap, so their order is free. The block menus in OnRightUp number their
    // items from the starts 33696, 33796 and 33896, and both places must change together.
    static const struct {
        int first, last;
        bool block; // the offset gives a block id, else a list kind
        int offset;
    } ranges[] = {
        {32845, 32862, false, -32845}, {9123, 9154, true, -9023},    {9201, 9252, true, -9001},
        {33696, 33795, true, -33296},  {33796, 33895, true, -33496}, {33896, 33995, true, -33896},
        {9300, 9363, false, -9250},
    };
    for (const auto& r : ranges)
        if (command >= r.first && command <= r.last) {
            // Either output may be null when the caller needs only the other one.
            if (blockIn)
                *blockIn = r.block ? command + r.offset : -1;
            if (kind)
                *kind = r.block ? -1 : command + r.offset;
            return true;
        }
    return false;
}

std::string CHqGridUnit::BlockName(int blockIn) const { return CategoryBlockName(blockIn); }

float CHqGridUnit::IndexChangeRatio(int market) const { return indexChange[market == 0 ? 0 : 1]; }

// Switches the grid to another list in a fixed order: category, rows of a group file, layout, the
// snapshot for sorting, title. It does not sort; callers follow with ApplySort where they need
// one.
void CHqGridUnit::ChangeCategory(int blockIn, int kind)
{
    // Both values at -1 ask for the last market list again; command 7100 uses this to leave a
    // group list.
    if (blockIn == -1 && kind == -1) {
        blockIn = s_lastMarketBlock;
        kind = s_lastMarketKind;
    }
    SetCategory(blockIn, kind);
    const bool groupList = listKind >= kFirstDerivedKind && listKind < 200;
    if (groupList) {
        // The item's rows and columns come from the group's list file.
        block = std::max(0, block);
        // The owner window is set before the file is loaded.
        if (ownerView)
            m_userList->SetOwner(ownerView->UnitHostWindow());
        // The kind gives the list file, counted from the first derived kind, and the block gives
        // the section in it.
        m_userList->LoadListFile(listKind - kFirstDerivedKind, block);
        // A file that did not load gives an empty list instead of the rows of the list before;
        // more rows than the arrays hold are cut off.
        nav.rowCount = m_userList->IsLoaded() ? std::clamp(m_userList->RowCount(), 0, kMaxRows) : 0;
    }
    const int previousLayout = layoutKind;
    int layout = 1;
    if (groupList) {
        layout = 8;
    } else if (TableState().extMarketOn) {
        if (listKind >= kFirstExtKind && listKind < kFirstDerivedKind && block == -1) {
            const ExtMarketTable& t = ExtMarkets();
            const int i = listKind - kFirstExtKind;
            // A market missing from the table counts as category 2. Categories 2 to 6 name their
            // layout directly, and anything else also takes layout 2.
            const int category = i < t.count ? t.records[i].category : 2;
            layout = category >= 2 && category <= 6 ? category : 2;
        } else if (block == -1 && !IsLocalList() && !(listKind >= 14 && listKind <= 17)) {
            layout = 1;
        } else {
            // Only a first choice: blocks and local lists may hold extended securities, and the
            // scan that follows decides.
            layout = 0;
        }
        // Layout 0 stays only if at least one row is an extended security. The scan stops at the
        // first one found, and an empty list or a missing store gives layout 1.
        if (layout == 0) {
            CStockDataStore* store = StockStore();
            bool anyExt = false;
            for (int i = 0; store && i < nav.rowCount && !anyExt; ++i)
                anyExt = store->IsExtStockNumber(rows[i]);
            if (!anyExt)
                layout = 1;
        }
    }
    // Group lists are left out, so that the way back from one leads to the market list or block
    // seen before it.
    if (!groupList) {
        s_lastMarketKind = listKind;
        s_lastMarketBlock = block;
    }
    (void)previousLayout;
    if (layout != s_lastLayout) {
        s_lastLayout = layout;
        RestartRefreshTimer();
    }
    // Comes after the group file is loaded, because layout 8 reads its columns from there.
    SetLayout(layout);
    const int n = std::clamp(nav.rowCount, 0, kMaxRows);
    // Keeps the loaded order. rowIndexBefore starts as 0, 1, 2 and so on and later moves with the
    // rows, so a sorted row still leads to its line in the list file.
    std::copy(rows, rows + n, rowsBefore);
    for (int i = 0; i < n; ++i)
        rowIndexBefore[i] = static_cast<int16_t>(i);
    // The statistics belong to the rows of the old list and must not run into those of the new
    // one.
    for (GridColumnStat& s : m_stats)
        s.Reset();
    // The title.
    m_title = CategoryTitle(block, listKind);
    // Sent last, when the title is complete and the host window can show it.
    SendToView(kMsgCaption, 0, 0);
}

int CHqGridUnit::ShowNavigationSelection()
{
    // The chosen navigation entry's table in its section, on the chosen row.
    const NavInfoSelection chosen = NavSelection();
    // Derived kinds end below 200, so an item that would pass this limit is refused instead of
    // landing on another sort of list.
    if (chosen.item < 0 || chosen.item >= 200 - kFirstDerivedKind)
        return 1;
    nav.topRow = nav.currentRow = nav.firstColumn = 0;
    ChangeCategoryAndSort(std::max(0, chosen.section), kFirstDerivedKind + chosen.item, 0, 0, 0);
    // The chosen row counts from 1, with 0 for none. A row past the end of the loaded list leaves
    // the grid at its top.
    if (chosen.row >= 1 && chosen.row <= nav.rowCount) {
        nav.currentRow = chosen.row - 1;
        const int per = std::max(1, nav.visibleRows);
        // Puts the row on a page boundary: with 20 visible rows, row index 24 gives the top row 20
        // * (24 / 20) = 20.
        nav.topRow = per * (nav.currentRow / per);
    }
    Repaint(1);
    if (m_vBar)
        m_vBar->SetPos(nav.currentRow, TRUE);
    return 1;
}

// The category must come first: ApplySort looks the column up in the layout that ChangeCategory
// sets.
void CHqGridUnit::ChangeCategoryAndSort(int blockIn, int kind, int useSort, int column, int descending)
{
    ChangeCategory(blockIn, kind);
    ApplySort(useSort, column, descending);
}

// Loads the same list again from the top. Since listKind and block are read here, callers that
// want another list may set those two fields and then call this.
void CHqGridUnit::Reload()
{
    nav.topRow = nav.currentRow = 0;
    nav.firstColumn = 0;
    ChangeCategory(block, listKind);
    ApplySort(0, 0, 0);
}

// Hands the row numbers over through the shared refresh state and tells the main window to fetch
// them. The sent form has its command handled before it returns; the posted one leaves it to the
// message loop, which suits a caller that is still busy with a reply.
void CHqGridUnit::AskAllQuotes(bool posted)
{
    QuoteRefreshState& s = QuoteRefresh();
    // Cut to the capacity of the shared list; rows beyond it are not asked for.
    const int n = std::clamp(nav.rowCount, 0, static_cast<int>(sizeof s.list / sizeof s.list[0]));
    std::copy(rows, rows + n, s.list);
    s.listCount = n;
    HWND main = HostMainWindow();
    if (!main)
        return;
    if (posted)
        PostMessage(main, WM_COMMAND, kCmdFetchAllQuotes, 0);
    else
        SendMessage(main, WM_COMMAND, kCmdFetchAllQuotes, 0);
}

// Takes a column number, not a place. With sortFlag 0 the sort is dropped, except where the sort
// lock is set and the list is no group list.
void CHqGridUnit::ApplySort(int sortFlag, int column, int descending)
{
    ClearChangeMarks();
    // The new list may be shorter than the old one, and a row past its end would point at nothing.
    if (nav.currentRow >= nav.rowCount) {
        nav.currentRow = 0;
        nav.topRow = 0;
    }
    nav.columnCount = std::max(0, static_cast<int>(m_columns.size()) - fixedColumns);
    if (sortFlag) {
        const auto it = std::find(m_columns.begin(), m_columns.end(), column);
        // A column the layout lacks keeps the sort as it is.
        if (it != m_columns.end()) {
            sortColumn = static_cast<int>(it - m_columns.begin());
            sortDescending = descending ? 1 : 0;
        }
    } else if (!(UserSettings().LockHQSort && listKind < kFirstDerivedKind)) {
        // With LockHQSort set, this branch is reached only by group lists; other lists keep their
        // column and direction over a category change.
        sortColumn = 0;
        sortDescending = 0;
    }
    // A list the server orders is not touched here; its order goes out with the next page request.
    if (sortColumn > 0 && IsLocalSort()) {
        // The fetch command is sent, not posted, so it has been handled before SortRows reads the
        // stored quotes.
        if (IsLocalList() && LinkUp(0))
            AskAllQuotes(false);
        SortRows();
    }
    Repaint(1);
    ApplyColors();
}

// Maps 202 to 226 to a column number and an order; 203 gives column 14 descending. 201 is not
// included, since SortCommandRun uses it to take the sort away. The outputs may be null.
bool CHqGridUnit::SortCommand(int wparam, int* column, int* descending)
{
    if (wparam < 202 || wparam > 226)
        return false;
    const HqGridSortEntry& e = kHqGridSorts[wparam - 202];
    if (column)
        *column = e.column;
    if (descending)
        *descending = e.descending;
    return true;
}

// Gives the figure a row is sorted by, or kMissingValue when there is none, which SortRows then
// places behind all other rows. User columns are not handled here; SortRows evaluates those for
// the whole list at once.
float CHqGridUnit::GetSortValue(int column, int16_t number)
{
    CStockDataStore* store = StockStore();
    StockRecord* stock = store ? store->GetStock(number) : nullptr;
    if (!stock)
        return static_cast<float>(kMissingValue);
    if (column == 0)
        return static_cast<float>(number);
    if (column < 0 || column >= kBuiltinColumns)
        return static_cast<float>(kMissingValue);
    // The price and volume columns take their figure straight from the
    // stored quote: formatting a cell's text per row cost ten times the sort.
    float value = 0;
    bool shown = false;
    const QuoteSnapshot* stored = store->StoredQuote(number);
    // QuoteFigure returns false for a column it does not serve. shown is a separate answer: the
    // column is served, but this row displays no figure.
    if (stored && QuoteFigure(column, stock, stored, &value, &shown))
        return shown ? value : static_cast<float>(kMissingValue);
    QuoteSnapshot quote{};
    ExtQuoteSupplement supplement{};
    store->GetQuote(stock, &quote, nullptr, &supplement);
    DsQuoteExtra extra{};
    // Copies the front of the supplement byte by byte, so DsQuoteExtra must stay no larger than
    // ExtQuoteSupplement and have the same layout.
    std::memcpy(&extra, &supplement, sizeof extra);
    return ShownValue(column, stock, &quote, &extra);
}

// Gets the value by formatting the cell as it would be drawn, so the sort agrees with what the
// user reads. It compares the text with the exact placeholder, trailing blank included; a changed
// placeholder has to be changed here too.
float CHqGridUnit::ShownValue(int column, const StockRecord* stock, const QuoteSnapshot* quote,
                              const DsQuoteExtra* extra) const
{
    CellStyle style;
    style.decimals = 2;
    float value = 0;
    std::string text, exact;
    FormatCellValue(column, stock, quote, extra, &style, &value, &text, &exact);
    // A cell that shows no figure has no value.
    if (text == "--- ")
        return static_cast<float>(kMissingValue);
    return value;
}

namespace {

// A key's figure as 32 bits ordered as the figures (-0 and 0 are one).
uint32_t OrderedBits(float f)
{
    // Makes an integer comparison give the order of the figures. 1.0 has the bits 3F800000 and
    // becomes BF800000, 0 becomes 80000000, and -1.0 with BF800000 becomes 407FFFFF, so -1.0 < 0 <
    // 1.0 holds for the results.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    // Without this, -0 would sort before 0 and two rows showing the same figure would not be
    // ordered by their number.
    bits = f != 0 ? bits : 0;
    // Negative figures turn over whole, the others gain the top bit.
    return bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
}

} // namespace

// Gives the key of a single row. A filled userValues means a user column and wins over everything
// else; an empty one means a built-in column, with the stored quote tried first and GetSortValue
// after it.
float CHqGridUnit::SortKeyAt(int column, int row, const std::vector<float>& userValues)
{
    CStockDataStore* store = StockStore();
    // The price and volume columns read the stored quote (GetSortValue's
    // first way, without a call and a look-up per row).
    if (store && userValues.empty() && column > 0 && column < kBuiltinColumns) {
        float value = 0;
        bool shown = false;
        const QuoteSnapshot* stored = store->StoredQuote(rows[row]);
        if (stored && CQuoteColumnTable::QuoteFigure(column, store->GetStock(rows[row]), stored, &value, &shown))
            return shown ? value : static_cast<float>(kMissingValue);
    }
    return userValues.empty() ? GetSortValue(column, rows[row]) : userValues[static_cast<size_t>(row)];
}

// Orders rows and rowIndexBefore together by the sort column, in one of two main ways: names and
// spellings are compared as text, figures are packed into 64-bit words and sorted as integers.
// Ties go by security number. Rows without a figure end up last in both directions.
void CHqGridUnit::SortRows()
{
    if (m_columns.empty() || nav.rowCount <= 0)
        return;
    const int n = std::min(nav.rowCount, kMaxRows);
    const int column = SortColumnNumber();
    // Remembers the column number itself, since sortColumn is only a place and means another
    // column once the layout changes.
    m_sortColumnNumber = column;
    const bool descending = sortColumn > 0 && sortDescending;
    CStockDataStore* store = StockStore();
    if (column == 1 || column == 88) {
        std::vector<int16_t> order(static_cast<size_t>(n));
        std::vector<int16_t> before(static_cast<size_t>(n));
        std::vector<GridTextKey> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            GridTextKey& k = keys[static_cast<size_t>(i)];
            // The comparison covers the whole field, so the bytes behind a short name must be
            // zero. A security the store does not know keeps an all-zero key and comes first in
            // ascending order.
            std::memset(k.text, 0, sizeof k.text);
            const StockRecord* s = store ? store->GetStock(rows[i]) : nullptr;
            if (s) {
                // Names and spellings are fixed-size fields, so each is read only up to its own
                // size.
                const char* text = column == 1 ? s->name : s->spell;
                std::memcpy(k.text, text, strnlen(text, column == 1 ? sizeof s->name : sizeof s->spell));
            }
            k.number = rows[i];
            k.rowBefore = rowIndexBefore[i];
        }
        // The text is compared byte by byte, not by the rules of a language. Equal texts go by
        // security number, which makes the result independent of the order before.
        std::stable_sort(keys.begin(), keys.end(), [](const GridTextKey& a, const GridTextKey& b) {
            const int c = std::memcmp(a.text, b.text, sizeof a.text);
            return c != 0 ? c < 0 : a.number < b.number;
        });
        // Turns the ties over as well: equal names then run from the higher number to the lower.
        if (descending)
            std::reverse(keys.begin(), keys.end());
        for (int i = 0; i < n; ++i) {
            order[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)].number;
            before[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)].rowBefore;
        }
        std::copy(order.begin(), order.end(), rows);
        std::copy(before.begin(), before.end(), rowIndexBefore);
        return;
    }
    // Stays empty for built-in columns. The code further down takes an empty vector as the sign
    // that keys come from quotes.
    std::vector<float> userValues;
    if (column >= kFirstTextColumn) {
        // Filled with the missing value beforehand, so a row for which nothing is written counts
        // as a row without a figure.
        userValues.assign(static_cast<size_t>(n), static_cast<float>(kMissingValue));
        // The evaluation gets the places in the loaded list, not the current rows, because the
        // user data is kept by those places.
        m_userList->EvaluateRows(column, rowIndexBefore, n, 2, userValues.data());
    }
    // Each row's key goes straight into one word: its figure's bits ordered
    // as the figures, the security number, the place (n is below 65536).
    std::vector<uint64_t>& words = m_sortWords;
    // A member, so repeated sorts of a list reuse its memory.
    words.resize(static_cast<size_t>(n));
    const bool figures = store && userValues.empty() && column > 0 && column < kBuiltinColumns;
    const float missingKey = static_cast<float>(kMissingValue);
    // The price and volume columns read every row's figure in one pass over
    // the stored quotes; the rows it leaves (not of the two markets) and the
    // other columns take their key one by one.
    std::vector<float>& keys = m_sortKeys;
    // Resizing does not clear what an earlier sort left, so each of the n entries has to be
    // written, either by the single pass or by the loop after it.
    keys.resize(static_cast<size_t>(n));
    bool all = false;
    const bool inOnePass = figures && CQuoteColumnTable::SortFigures(column, *store, rows, n, missingKey,
                                                                      keys.data(), &all);
    if (!inOnePass || !all) {
        // Some figures need the security's record and others only the quote; asking once here
        // saves a look-up per row for the latter.
        const bool readsStock = CQuoteColumnTable::FigureReadsStock(column);
        for (int i = 0; i < n; ++i) {
            // These rows got their key in the single pass. The test must match the rows
            // SortFigures serves, or a row would keep a key from an earlier sort.
            if (inOnePass && store->ListedQuote(rows[i]))
                continue;
            float& key = keys[static_cast<size_t>(i)];
            float value = 0;
            bool shown = false;
            const QuoteSnapshot* stored = figures ? store->StoredQuote(rows[i]) : nullptr;
            if (stored && CQuoteColumnTable::QuoteFigure(column, readsStock ? store->GetStock(rows[i]) : nullptr,
                                                         stored, &value, &shown))
                key = shown ? value : missingKey;
            else
                key = userValues.empty() ? GetSortValue(column, rows[i]) : userValues[static_cast<size_t>(i)];
        }
    }
    int notNumbers = 0;
    for (int i = 0; i < n; ++i) {
        const float key = keys[static_cast<size_t>(i)];
        // Only a NaN differs from itself, so this counts the keys that are no number.
        notNumbers += key != key;
        // Turning the top bit over makes signed numbers sort correctly as unsigned ones: -1
        // becomes 7FFF and 5 becomes 8005.
        const auto number = static_cast<uint16_t>(static_cast<uint16_t>(rows[i]) ^ 0x8000u);
        // The figure takes bits 32 to 63, the number bits 16 to 31 and the place bits 0 to 15.
        // Figure 1.0, number 5 and place 3 give BF800000 8005 0003. Comparing two words thus
        // compares the figure first and the number next.
        words[static_cast<size_t>(i)] = static_cast<uint64_t>(OrderedBits(key)) << 32 |
                                        static_cast<uint64_t>(number) << 16 | static_cast<uint64_t>(i);
    }
    if (notNumbers) {
        // A key that is no number has the place the comparison sort gives it.
        std::vector<GridSortKey> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keys[static_cast<size_t>(i)] = {SortKeyAt(column, i, userValues), rows[i], rowIndexBefore[i]};
        std::sort(keys.begin(), keys.end(), [](const GridSortKey& a, const GridSortKey& b) {
            return a.key != b.key ? a.key < b.key : a.number < b.number;
        });
        if (descending)
            std::reverse(keys.begin(), keys.end());
        // Rows without a value go after every row with one, in either direction.
        std::stable_partition(keys.begin(), keys.end(),
                              [](const GridSortKey& k) { return k.key != static_cast<float>(kMissingValue); });
        for (int i = 0; i < n; ++i) {
            rows[i] = keys[static_cast<size_t>(i)].number;
            rowIndexBefore[i] = keys[static_cast<size_t>(i)].rowBefore;
        }
        return;
    }
    // The writing below overwrites rowIndexBefore from the front while later words still need old
    // entries, so it reads from this copy.
    m_sortBefore.assign(rowIndexBefore, rowIndexBefore + n);
    // The place in the low 16 bits makes the words all different.
    std::sort(words.begin(), words.end());
    // The rows without a value are one run of equal figures; they go after
    // every row with one, in either direction, in the order of the others.
    const uint64_t missing = OrderedBits(static_cast<float>(kMissingValue));
    // Finds the run of words whose upper half is the missing figure: from the first word not below
    // it to the first word of the next higher figure. With no such row, first and past are the
    // same and the run is empty.
    const auto first = std::lower_bound(words.begin(), words.end(), missing << 32);
    const auto past = std::lower_bound(first, words.end(), (missing + 1) << 32);
    int out = 0;
    const auto put = [&](uint64_t w) {
        // Takes the number out of the middle bits and turns its top bit back: 8005 gives 5 again.
        rows[out] = static_cast<int16_t>(static_cast<uint16_t>(w >> 16) ^ 0x8000u);
        rowIndexBefore[out] = m_sortBefore[static_cast<size_t>(w & 0xFFFF)];
        ++out;
    };
    // The missing figure may lie anywhere among the real ones, so the words above and below its
    // run are written first, each backwards, and the run itself last.
    if (descending) {
        for (auto it = words.end(); it != past;)
            put(*--it);
        for (auto it = first; it != words.begin();)
            put(*--it);
        for (auto it = past; it != first;)
            put(*--it);
    } else {
        // The same three parts forwards: below the run, above it, then the run.
        for (auto it = words.begin(); it != first; ++it)
            put(*it);
        for (auto it = past; it != words.end(); ++it)
            put(*it);
        for (auto it = first; it != past; ++it)
            put(*it);
    }
}

void CHqGridUnit::RestartRefreshTimer()
{
    if (!ownerView)
        return;
    plat::Wnd* owner = plat::FromHandle(ownerView->UnitHostWindow());
    if (!owner)
        return;
    // Timer 1 is the one OnTimer answers with AutoRefresh. Stopping it first lets the new interval
    // count from now; layout 3 has an interval of its own.
    owner->KillTimer(1);
    owner->SetTimer(1, static_cast<UINT>(GetQuoteRefreshMs(layoutKind == 3 ? 1 : 0)));
}

void CHqGridUnit::AutoRefresh()
{
    // In quiet hours no automatic request goes out; requests made by the user do not pass through
    // here.
    if (UnitFrame::Get() && UnitFrame::Get()->QuietHours())
        return;
    // Market lists need the link that serves them. Group lists match neither this test nor the
    // block test, so they get no automatic refresh.
    const bool up = (listKind >= 0 && listKind < kFirstExtKind && LinkUp(0)) ||
                    (listKind >= kFirstExtKind && listKind < kFirstDerivedKind && LinkUp(1));
    // Blocks carry kind -1: their lists are of the main link.
    const bool block = listKind < 0 && LinkUp(0);
    if (!up && !block)
        return;
    RequestVisibleRows(kRequestModeAuto);
}

// The view's tag for the link; in a composite screen the unit's own
// routing code (sub 99 for the main link, 100 for the extended one).
QuoteRequest CHqGridUnit::ListRequest(int link, bool composite, uint8_t mode) const
{
    // A unit without a view starts from an empty request.
    QuoteRequest req = ownerView ? ownerView->UnitQuoteRequest(link) : QuoteRequest{};
    // In a composite screen several units share one link, so the routing carries the unit's slot,
    // and the reply can be handed to the unit that asked.
    if (composite)
        req.routing = static_cast<int16_t>(MakeOwnerId(slot, link == 0 ? 99 : 100));
    req.mode = mode;
    return req;
}

// Asks for what is on screen in one of two ways. A market list is requested as a ranked page by
// place and sort column; blocks, local lists and columns the server does not rank are requested as
// an explicit list of codes. The flag pageRequested is set for the first and cleared for the
// second.
void CHqGridUnit::RequestVisibleRows(uint8_t mode)
{
    CHqProtocol* proto = HqProtocol();
    if (nav.rowCount <= 0 || !proto)
        return;
    // Must run before rowsDrawn and topRow are used, so that the request fits the present size of
    // the grid.
    CalcVisible();
    const bool ext = listKind >= kFirstExtKind && listKind < kFirstDerivedKind;
    // The order code is 1 for descending and 2 for ascending. Unsorted lists send 0 on the main
    // link but 1 on the extended one. FillPagingRecord uses the same codes.
    const int order = sortColumn > 0 ? (sortDescending ? 1 : 2) : (ext ? 1 : 0);
    const int column = SortColumnNumber();
    const bool serverKind = (listKind >= 0 && listKind <= 13) || ext;
    const bool composite = inCustomLayout != 0 || unitTable != nullptr;
    const int pageRows = std::min(std::max(nav.rowsDrawn, 1), kMaxPageRows);
    // Columns 50 to 88 are not ranked by the server, so a list sorted by one of them goes the
    // explicit way even if it is a market list.
    if (serverKind && block == -1 && (sortColumn == 0 || column < 50 || column > 88)) {
        if (!ext) {
            const QuoteRequest req = ListRequest(0, composite, mode);
            // The flag changes only when the request was accepted; otherwise it still describes
            // the request before.
            if (proto->ReqSortedList(req, listKind, column, nav.topRow, pageRows, order))
                pageRequested[0] = 1;
        } else {
            const QuoteRequest req = ListRequest(1, composite, mode);
            const ExtMarketTable& t = ExtMarkets();
            const int i = listKind - kFirstExtKind;
            // The server wants the market's own id. Without a table entry the index itself is
            // sent.
            const int marketByte = i < t.count ? t.records[i].marketId : i;
            // In layout 2 the columns above 90 are sent under numbers lower by 64, so column 95
            // goes out as 31.
            const int sent = layoutKind == 2 && column > 90 ? column - 64 : column;
            if (proto->ReqDsSortedList(req, marketByte, sent, nav.topRow, std::max(nav.rowsDrawn, 1), order))
                pageRequested[1] = 1;
        }
    } else {
        // The server will not order these columns, so the rows are sorted here, before their codes
        // are read for the request.
        if (serverKind && sortColumn > 0 && column >= 50 && column <= 88)
            SortRows();
        CStockDataStore* store = StockStore();
        std::vector<HqSecurityKey> mainKeys;
        std::vector<HqDsKey> extKeys;
        // A full page of rows from the top row on is asked for, not just the rows drawn, but not
        // past the end of the list.
        const int last = std::min(nav.rowCount, nav.topRow + kMaxPageRows);
        for (int r = std::max(0, nav.topRow); store && r < last; ++r) {
            const StockRecord* s = store->GetStock(rows[r]);
            if (!s)
                continue;
            // A block may mix both sorts of security; each goes to its own link, so one call can
            // send two requests.
            if (store->IsExtStock(s)) {
                HqDsKey k{};
                k.market = s->market;
                CopyCode(k.code, sizeof k.code, s->code, sizeof s->code);
                extKeys.push_back(k);
            } else {
                HqSecurityKey k{};
                k.market = s->market;
                // The code takes six bytes without a closing zero.
                CopyCode(k.code, 6, s->code, 6);
                mainKeys.push_back(k);
            }
        }
        if (!extKeys.empty()) {
            const QuoteRequest req = ListRequest(1, composite, mode);
            // An explicit list must not reorder rows: with the flag at 0, OnListReply leaves them
            // where they are.
            if (proto->ReqDsMultiQuote(req, extKeys.data(), static_cast<int>(extKeys.size())))
                pageRequested[1] = 0;
        }
        if (!mainKeys.empty()) {
            const QuoteRequest req = ListRequest(0, composite, mode);
            if (proto->ReqQuoteList(req, mainKeys.data(), static_cast<int>(mainKeys.size())))
                pageRequested[0] = 0;
        }
    }
    // A request by the user puts the next automatic one a full interval away. For automatic
    // requests the timer just runs on.
    if (mode != kRequestModeAuto)
        RestartRefreshTimer();
}

// Decides whether a reply belongs to this grid and passes it on if so. The result tells the caller
// whether it was taken.
bool CHqGridUnit::ReplyDispatch(uint16_t tag, int link)
{
    CHqLink* l = Link(link);
    if (!l)
        return false;
    const HqReplyHeader h = ReadHqReplyHeader(l->headerArea());
    const bool composite = inCustomLayout != 0 || unitTable != nullptr;
    // Outside a composite screen, replies for grids carry 10 on the main link and 11 on the
    // extended one; anything else is for another receiver.
    if (!composite && h.routing != (link == 1 ? 11 : 10))
        return false;
    // Local lists take a reply with a different tag too; OnListReply does not change their rows
    // from it.
    const bool taken = IsLocalList() || h.tag == tag;
    if (taken)
        OnListReply(link);
    // A user reply lets a waiting list request go; an automatic one leaves it.
    if (!composite)
        l->OnGridReply(h.mode);
    return taken;
}

// Decodes a reply, puts the securities of a ranked page into the rows from topRow on, sorts a
// local list again and paints. Decoding happens for every reply, also when the rows stay as they
// are.
void CHqGridUnit::OnListReply(int link)
{
    CHqLink* l = Link(link);
    CHqProtocol* proto = HqProtocol();
    CStockDataStore* store = StockStore();
    if (!l || !proto || !store)
        return;
    const HqReplyHeader h = ReadHqReplyHeader(l->headerArea());
    const uint8_t* body = l->bodyArea();
    // The length comes from the reply's header, so it is cut to the largest body there can be
    // before it is used for reading.
    const int length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    // Only a ranked page orders the rows; the reply to an explicit list
    // would shift them wherever a row had no key or the server left one out.
    const bool local = IsLocalList() != 0;
    const bool keep = local || !pageRequested[link == 1 ? 1 : 0];
    // No more rows are replaced than are drawn, even if the reply brings more.
    const int room = std::clamp(std::min(nav.rowsDrawn, kMaxPageRows), 0, kMaxPageRows);
    int filled = 0;
    if (link == 1) {
        HqDsKey ids[kMaxPageRows];
        const int n = proto->GetDsMultiQuote(body, length, ids, kMaxPageRows);
        // Only the items decoded replace rows; the rest of the page stays.
        for (int i = 0; !keep && i < std::min(n, room) && nav.topRow + i < nav.rowCount; ++i) {
            char code[10] = {};
            std::memcpy(code, ids[i].code, sizeof ids[i].code);
            const StockRecord* s = store->FindExtStock(ids[i].market, code);
            // A security the store does not know leaves -1 in its row. Code that reads rows has to
            // expect this, as OpenInChart and the batch command do.
            rows[nav.topRow + i] = s ? store->GetNumberOf(s) : int16_t(-1);
            ++filled;
        }
    } else {
        std::vector<ListItem> items(kMaxPageRows);
        const int n = proto->GetListQuotes(body, length, items.data(), kMaxPageRows);
        for (int i = 0; !keep && i < std::min(n, room) && nav.topRow + i < nav.rowCount; ++i) {
            const ListItem& it = items[static_cast<size_t>(i)];
            char code[7] = {};
            // Byte 0 of the key is the market and bytes 1 to 6 are the code; the seventh byte of
            // the buffer stays zero and ends the string.
            std::memcpy(code, it.key + 1, 6);
            rows[nav.topRow + i] = store->GetNumberByCodeInMarket(code, static_cast<uint8_t>(it.key[0]));
            ++filled;
        }
    }
    lastReplyRows = filled;
    const int column = SortColumnNumber();
    // New quotes can change the order of a list sorted by a figure. Columns 0 and 1, number and
    // name, do not change with quotes, so they need no new sort.
    if (local && sortColumn > 0 && column != 0 && column != 1) {
        SortRows();
        // A reply covers only the rows on screen, while the sort needs figures for all of them, so
        // the whole list is asked for now and then. The command is posted because a reply is still
        // being handled here.
        if (++s_localReplies % 30 == 0)
            AskAllQuotes(true);
    }
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (dc) {
        PaintTable(dc, 1);
        ownerView->ReleaseUnitDC(dc);
    }
}

// Describes the current list for the chart, so it can go on to neighbouring securities in the same
// order. It must be filled from the same values as the request, or the chart would page through
// another list.
void CHqGridUnit::FillPagingRecord()
{
    paging = GridPagingRecord{};
    paging.SetInt(GridListState::kWindow, 1);
    const bool ext = listKind >= kFirstExtKind && listKind < kFirstDerivedKind;
    if (ext) {
        const ExtMarketTable& t = ExtMarkets();
        const int i = listKind - kFirstExtKind;
        paging.SetInt(GridListState::kCategory, i < t.count ? t.records[i].marketId : i);
    } else {
        paging.SetInt(GridListState::kCategory, listKind);
    }
    paging.SetSortField(static_cast<int16_t>(SortColumnNumber()));
    // The page the grid loaded: its top row and the rows drawn from there.
    const int inPage = ext ? nav.rowsDrawn : std::min(nav.rowsDrawn, kMaxPageRows);
    paging.SetInt(GridListState::kWindowStart, nav.topRow);
    paging.SetInt(GridListState::kListLength, nav.rowCount);
    paging.SetInt(GridListState::kWindowSize, inPage);
    paging.SetInt(GridListState::kLoadedCount, inPage);
    // The codes must stay those of RequestVisibleRows: 1 descending, 2 ascending, and for unsorted
    // lists 1 on extended markets and 0 elsewhere.
    paging.SetInt(GridListState::kOrder, sortColumn > 0 ? (sortDescending ? 1 : 2) : (ext ? 1 : 0));
    const int n = std::clamp(nav.rowCount, 0, kMaxRows);
    std::copy(rows, rows + n, paging.numbers);
}

void CHqGridUnit::OpenInChart(int)
{
    const int16_t number = GetCurrentStock();
    CStockDataStore* store = StockStore();
    const StockRecord* s = store && number >= 0 ? store->GetStock(number) : nullptr;
    // Covers an empty list as well as a row holding -1.
    if (!s)
        return;
    // Filled just before use, since sorting or scrolling since the last time would have made it
    // out of date.
    FillPagingRecord();
    char code[10] = {};
    std::memcpy(code, s->code, strnlen(s->code, sizeof s->code));
    // The chart finds its place in the list by the current security.
    OpenStockChartWithList(code, s->market, rows, nav.rowCount, number, &paging);
}

// Takes the current security out of the block file and then out of the rows, without loading the
// list again, so scroll position and sort survive.
void CHqGridUnit::RemoveCurrentStock()
{
    const int16_t number = GetCurrentStock();
    if (number < 0)
        return;
    const int kind = listKind == 14 ? kBlockKindFavourites : listKind == 15 ? kBlockKindCondition : kBlockKindUser;
    // The file comes first: if it refuses, the rows stay as they are and still match it.
    if (!RemoveStockFromBlockFile(kind, block, number))
        return;
    // With a single visible row, the page would otherwise begin past the end after the last row is
    // removed.
    if (nav.visibleRows == 1 && nav.topRow > 0)
        --nav.topRow;
    // Closes the gaps in place and returns the new count. Every entry with this number goes, so
    // duplicates disappear together, and extra is moved in step if given.
    auto drop = [number](int16_t* list, int16_t* extra, int count) {
        int out = 0;
        for (int i = 0; i < count; ++i) {
            if (list[i] == number)
                continue;
            if (extra)
                extra[out] = extra[i];
            list[out++] = list[i];
        }
        return out;
    };
    // Uses the old row count, so it has to run before the next line changes it.
    drop(rowsBefore, nullptr, nav.rowCount);
    nav.rowCount = drop(rows, rowIndexBefore, nav.rowCount);
    // The row after the removed one moves up under the cursor; only when the last row went does
    // the cursor step back.
    if (nav.currentRow >= nav.rowCount)
        nav.currentRow = std::max(0, nav.rowCount - 1);
    if (m_vBar) {
        m_vBar->SetRange(0, std::max(0, nav.rowCount - 1), TRUE);
        m_vBar->SetPos(nav.currentRow, TRUE);
    }
    ClearChangeMarks();
    Repaint(1);
}

// Exchanges two columns of the current layout: the chosen one comes to the clicked title and the
// old one goes where the chosen one was. No column is lost or doubled.
void CHqGridUnit::ReplaceColumn(int columnNumber)
{
    if (listKind >= kFirstExtKind)
        return;
    const auto it = std::find(m_columns.begin(), m_columns.end(), columnNumber);
    // clickedTitle counts from the first scrolled column in view. With 2 fixed columns,
    // firstColumn 5 and clickedTitle 3 the place is 10.
    const int target = fixedColumns + nav.firstColumn + clickedTitle;
    if (it == m_columns.end() || target < 0 || target >= static_cast<int>(m_columns.size()))
        return;
    std::swap(*it, m_columns[static_cast<size_t>(target)]);
    // Read after the exchange: sortColumn is a place, and another column may stand there now, in
    // which case the rows need a new order.
    const int sorted = SortColumnNumber();
    const bool byValue = sortColumn > 0 && sorted != 0 && sorted != 1;
    if (!LinkUp(0) && byValue) {
        SortRows();
    } else if (LinkUp(0) && byValue && IsLocalList()) {
        AskAllQuotes(false);
        SortRows();
    }
    ClearChangeMarks();
    Repaint(1);
}

// Steps through kinds 0 to 17 in a ring. The double remainder keeps the result positive: kind 0
// with step -1 gives 17, and 17 with step 1 gives 0. From a block, which has kind -1, either
// direction leads to kind 0.
void CHqGridUnit::CycleCategory(int step)
{
    // A grid tied to one category by its tab set does not cycle.
    if (m_fixedCategory)
        return;
    int kind = listKind;
    if (kind < 0)
        kind = 0;
    else
        kind = ((kind + step) % 18 + 18) % 18;
    block = -1;
    listKind = kind;
    nav.topRow = nav.currentRow = 0;
    nav.firstColumn = 0;
    ChangeCategory(-1, kind);
    ApplySort(0, 0, 0);
}

void CHqGridUnit::ShowStatisticRow(int row, int show)
{
    if (row < 0 || row >= kStatRows)
        return;
    // Stored as 0 or 1 whatever the caller passes.
    statRows[row] = show ? 1 : 0;
}

int CHqGridUnit::StatisticRowCount() const
{
    int n = 0;
    for (int i = 0; i < kStatRows; ++i)
        n += statRows[i] != 0;
    return n;
}

// Carries out the sort commands 201 to 226 on lists below the extended kinds; 201 takes the sort
// away by loading the list anew.
void CHqGridUnit::SortCommandRun(int wparam)
{
    if (listKind >= kFirstExtKind)
        return;
    if (wparam == 201) {
        if (sortColumn > 0)
            Reload();
        return;
    }
    int column = 0, descending = 0;
    if (!SortCommand(wparam, &column, &descending))
        return;
    const int before = nav.firstColumn;
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    // A layout without the column keeps its order.
    if (it == m_columns.end())
        return;
    sortColumn = static_cast<int>(it - m_columns.begin());
    sortDescending = descending;
    nav.topRow = nav.currentRow = 0;
    // A list ordered by the server keeps its rows here; the new column and direction go out with
    // the next RequestVisibleRows.
    if (IsLocalSort()) {
        if (IsLocalList() && LinkUp(0))
            AskAllQuotes(false);
        SortRows();
    }
    // Scroll to the sort column unless it is in view.
    const int scrollable = sortColumn - fixedColumns;
    // With firstColumn 4 and 10 visible columns, places 4 to 13 are in view; a sort column at 20
    // scrolls the grid to 20, one at 8 leaves it. Fixed columns give a negative place and need no
    // scrolling.
    if (scrollable >= 0 && (scrollable < before || scrollable >= before + std::max(1, nav.visibleColumns)))
        SetFirstColumn(scrollable);
    ClearChangeMarks();
    Repaint(1);
}

// Translates page codes to a list and a sort: 1 to 18 open kinds 0 to 17 unsorted, while 61 to 68,
// 69 and 611 open kinds 0 to 7, 12 and 13 sorted by column 14 descending. 201 to 226 only sort the
// list shown.
void CHqGridUnit::OnGridPage(int wparam)
{
    auto selectKind = [this](int kind, bool sortByChange) {
        nav.topRow = nav.currentRow = 0;
        nav.firstColumn = 0;
        ChangeCategory(-1, kind);
        if (sortByChange)
            ApplySort(1, 14, 1);
        else
            ApplySort(0, 0, 0);
    };
    if (wparam >= 1 && wparam <= 18) {
        selectKind(wparam - 1, false);
    } else if (wparam == 613) {
        // Switches between kinds 0 and 2; from any other list it goes to 0.
        selectKind(listKind == 0 ? 2 : 0, true);
    } else if (wparam >= 61 && wparam <= 68) {
        selectKind(wparam - 61, true);
    } else if (wparam == 69) {
        selectKind(12, true);
    } else if (wparam == 611) {
        selectKind(13, true);
    } else if (wparam >= 201 && wparam <= 226) {
        SortCommandRun(wparam);
    }
}

// Opens the list a command stands for and returns false for other commands, so that OnCommand can
// go on looking.
bool CHqGridUnit::OnListCommand(int command)
{
    int kind = 0, blockIn = -1;
    if (command == 7100) {
        kind = -1;
    } else if (command >= 12000 && command <= 18000) {
        // Group commands count 18 sections to an item: 12040 is 40 past the start, so item 40 / 18
        // = 2 gives kind 102 and the remainder 4 is the section. 18000 stands apart as kind 200.
        kind = command == 18000 ? 200 : (command - 12000) / 18 + 100;
        blockIn = command == 18000 ? 0 : (command - 12000) % 18;
    } else if (!CategoryOfCommand(command, &blockIn, &kind)) {
        return false;
    }
    nav.topRow = nav.currentRow = 0;
    nav.firstColumn = 0;
    ChangeCategoryAndSort(blockIn, kind, 0, 0, 0);
    return true;
}

void CHqGridUnit::OnKeyDown(int key, int repeat, int flags)
{
    const bool shift = (flags & 0x10000) != 0;
    // Shift with an arrow key moves the row itself. This is offered only in an unsorted local
    // list, where the order on screen is the order in the file.
    if (shift && (key == kGridKeyUp || key == kGridKeyDown) && IsLocalList() && sortColumn == 0 && nav.rowCount > 1) {
        const int from = nav.currentRow;
        // The ends are joined: up from the first row goes to the last, and down from the last goes
        // to the first.
        const int to = key == kGridKeyUp ? (from == 0 ? nav.rowCount - 1 : from - 1)
                                         : (from == nav.rowCount - 1 ? 0 : from + 1);
        // File and rows get the same exchange, so the list need not be loaded again.
        SwapStocksInBlockFile(ListNumberOfBlock(), rows[from], rows[to]);
        std::swap(rows[from], rows[to]);
        nav.currentRow = to;
        // Keeps the moved row in view: in page mode the grid scrolls just far enough to show it at
        // the bottom, otherwise it goes to the top.
        if (to < nav.topRow || to > nav.lastRow)
            nav.topRow = nav.pageMode ? std::max(0, to - std::max(0, nav.visibleRows - 1)) : to;
        if (to == nav.rowCount - 1 && from == 0)
            nav.topRow = std::max(0, nav.rowCount - std::max(1, nav.visibleRows));
        if (to == 0)
            nav.topRow = 0;
        Repaint(2);
        return;
    }
    // The base class moves the cursor first, so the commands below act on the row that is current
    // afterwards.
    CGridUnit::OnKeyDown(key, repeat, flags);
    if (key == kKeyEnter)
        OpenInChart(0);
    else if (key == kKeyDelete)
        ProcessMsg(UM_COMMAND, 32798, 0);
    else if ((key == 'Z' || key == 0x7A) && IsCtrlHeld())
        ProcessMsg(UM_COMMAND, shift ? 32797 : 32795, 0);
    (void)kKeyShift;
}

void CHqGridUnit::OnTitleClick(int x, int y)
{
    if (y < m_area.top || y >= m_area.top + titleBandHeight)
        return;
    const int localX = x - m_area.left;
    const int count = static_cast<int>(m_columns.size());
    for (int i = 0; i < count; ++i) {
        // Columns scrolled out to the left are not on screen and must not catch the click.
        if (i >= fixedColumns && i < fixedColumns + nav.firstColumn)
            continue;
        int width = 0;
        const int left = GetColumnExtent(i, &width);
        if (localX < left || localX >= left + width)
            continue;
        const int number = m_columns[static_cast<size_t>(i)];
        // With this setting, a click on the number column of a local list orders it by security
        // number, turning round at each click. sortColumn stays 0, so the direction lives in
        // sortDescending alone.
        if (UserSettings().CodeCanSort && number == 0 && IsLocalList()) {
            sortColumn = 0;
            sortDescending = !sortDescending;
            m_sortColumnNumber = 0;
            const int keep = sortDescending;
            sortColumn = 0;
            // By security number, ascending and descending in turn.
            std::vector<int16_t> list(rows, rows + nav.rowCount);
            std::stable_sort(list.begin(), list.end());
            if (keep)
                std::reverse(list.begin(), list.end());
            std::copy(list.begin(), list.end(), rows);
            nav.topRow = 0;
            Repaint(1);
            return;
        }
        // Elsewhere the number column stands for the list's own order: loading anew takes the sort
        // away.
        if (number == 0) {
            Reload();
            return;
        }
        // A new column starts with the highest figures on top; a second click on it turns the
        // order round.
        if (i != sortColumn) {
            sortColumn = i;
            sortDescending = 1;
        } else {
            sortDescending = !sortDescending;
        }
        if (IsLocalSort()) {
            if (IsLocalList() && LinkUp(0))
                AskAllQuotes(false);
            SortRows();
        }
        nav.topRow = 0;
        ClearChangeMarks();
        Repaint(1);
        return;
    }
}

// The block file functions count their lists with two in front: kind 14 is 0, kind 15 is 1 and
// user block 3 is 5. It has a meaning only for local lists.
int CHqGridUnit::ListNumberOfBlock() const { return listKind == 14 ? 0 : listKind == 15 ? 1 : block + 2; }

// Does one of three things: widens a column whose border is held, turns a pressed row into a drag,
// or looks for a border under the pointer. The last result stays in resizeColumn, which OnLeftDown
// reads.
void CHqGridUnit::OnMouseMove(int flags, int x, int y)
{
    const int localX = x - m_area.left;
    if (resizing && resizeColumn >= 0) {
        int width = 0;
        const int left = GetColumnExtent(resizeColumn, &width);
        const int n = ColumnNumberAt(resizeColumn);
        // Widths are kept in characters, at least 4. With characters 8 wide and the pointer 70
        // right of the column's left edge, (70 + 5) / 8 gives 9.
        const float chars = static_cast<float>(std::max(4, (localX - left + 5) / std::max(1, charWidth)));
        if (n >= 0 && n < kBuiltinColumns) {
            m_widths[static_cast<size_t>(n)] = chars;
            // Also written to the shared widths, from which other grids take theirs when they
            // handle message 2139.
            Layouts().widths[static_cast<size_t>(n)] = chars;
        }
        Repaint(2);
        return;
    }
    // The row must be pulled more than 3 pixels before it counts as a drag, so a click with an
    // unsteady hand moves nothing.
    if (dragArmed && (flags & 1) && std::abs(y - dragStartY) > 3)
        dragging = 1;
    // Forgotten at every move and found again below; otherwise a click far from the border would
    // still start resizing.
    resizeColumn = -1;
    // Only where the grid lines can be seen is a border offered for resizing.
    if (m_columns.empty() || SchemeColour(kSlotGridLine) == SchemeColour(kSlotGridBackground))
        return;
    if (y < m_area.top || y >= m_area.top + titleBandHeight)
        return;
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
        if (i >= fixedColumns && i < fixedColumns + nav.firstColumn)
            continue;
        int width = 0;
        const int left = GetColumnExtent(i, &width);
        // A border is caught within 3 pixels on either side of it.
        if (std::abs(localX - (left + width)) <= 3) {
            resizeColumn = i;
            return;
        }
    }
}

void CHqGridUnit::OnLeftDown(int x, int y)
{
    // Relies on the last mouse move: the border under the pointer was found there, and it goes
    // before a click on the title.
    if (resizeColumn >= 0) {
        resizing = 1;
        return;
    }
    if (y < m_area.top + titleBandHeight) {
        OnTitleClick(x, y);
        return;
    }
    const int row = (y - m_area.top - nav.headerHeight) / std::max(1, nav.rowHeight);
    // The header is tested by y and not by the row alone, since a division rounds towards zero and
    // a point just above the first row would count as row 0.
    if (y < m_area.top + nav.headerHeight || row < 0 || row >= nav.visibleRows || nav.topRow + row >= nav.rowCount)
        return;
    GridNavEffect e;
    e.moveHighlight = true;
    // Taken before currentRow changes, so the highlight can be removed from the old row.
    e.previousRow = nav.currentRow;
    nav.currentRow = nav.topRow + row;
    e.setVBar = true;
    Apply(e);
    // Rows of an unsorted local list can be moved inside the list.
    if (IsLocalList() && sortColumn == 0) {
        dragArmed = 1;
        dragStartY = y;
        // The security is remembered, not its row, so a list reordered during the drag still moves
        // the right one.
        dragStock = rows[nav.currentRow];
    }
}

void CHqGridUnit::OnLeftUp(int x, int y)
{
    (void)x;
    if (resizing) {
        resizing = 0;
        resizeColumn = -1;
        return;
    }
    // Worked out before the flags are cleared on the next line. A pointer brought back to within 3
    // pixels of its start moves nothing.
    const bool dropped = dragging && dragStock >= 0 && std::abs(y - dragStartY) > 3;
    dragArmed = dragging = 0;
    if (!dropped)
        return;
    const int row = (y - m_area.top - nav.headerHeight) / std::max(1, nav.rowHeight);
    if (y < m_area.top + nav.headerHeight || row < 0 || row >= nav.visibleRows || nav.topRow + row >= nav.rowCount)
        return;
    const int16_t target = rows[nav.topRow + row];
    if (target == dragStock)
        return;
    MoveStockInBlockFile(ListNumberOfBlock(), dragStock, target);
    // The same move in the rows: out of its place, in before the target.
    std::vector<int16_t> list(rows, rows + nav.rowCount);
    const auto from = std::find(list.begin(), list.end(), dragStock);
    if (from == list.end())
        return;
    // The target is searched only after this, because taking an entry out shifts those behind it.
    // In A B C D, dropping A on C gives B C D and then B A C D.
    list.erase(from);
    const auto to = std::find(list.begin(), list.end(), target);
    list.insert(to, dragStock);
    std::copy(list.begin(), list.end(), rows);
    Repaint(2);
}

namespace {

// The items of the pop-ups go where the menu's own do.
void GridMenuTarget(CNewMenu& menu, HWND target)
{
    menu.SetTarget(target);
    // Goes down through the sub-menus too, so a command chosen at any depth reaches the same
    // window.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (CNewMenu* sub = menu.GetSubMenu(i))
            GridMenuTarget(*sub, target);
}

} // namespace

void CHqGridUnit::ShowMenuAt(CNewMenu& menu, int x, int y)
{
    GridMenuTarget(menu, ownerView ? ownerView->UnitHostWindow() : nullptr);
    if (UnitDesktop* desktop = UnitDesktop::Get()) {
        desktop->ShowMenu(menu, ownerView ? ownerView->UnitHostWindow() : nullptr, x, y);
        return;
    }
    // The host window is used for the position only if it is a widget as well; otherwise x and y
    // are taken as screen coordinates.
    QWidget* owner = ownerView ? dynamic_cast<QWidget*>(plat::FromHandle(ownerView->UnitHostWindow())) : nullptr;
    if (menu.menu())
        menu.menu()->exec(owner ? owner->mapToGlobal(QPoint(x, y)) : QPoint(x, y));
}

void CHqGridUnit::OnRightUp(int x, int y)
{
    const int localX = x - m_area.left;
    if (y < m_area.top + titleBandHeight) {
        // The column titles: replace the clicked one by another built-in column.
        if (listKind >= kFirstExtKind)
            return;
        // Starts behind the fixed columns, so their titles offer no menu.
        for (int i = fixedColumns + nav.firstColumn; i < static_cast<int>(m_columns.size()); ++i) {
            int width = 0;
            const int left = GetColumnExtent(i, &width);
            if (localX < left || localX >= left + width)
                continue;
            if (m_columns[static_cast<size_t>(i)] >= 50)
                return;
            // Kept for ReplaceColumn, which runs when the chosen command arrives and adds the same
            // two offsets back.
            clickedTitle = i - fixedColumns - nav.firstColumn;
            CNewMenu menu;
            menu.CreatePopupMenu();
            // Columns 2 to 49 get the commands 32100 to 32147; OnCommand takes 32098 off again.
            // Both ranges must be changed together.
            for (int n = 2; n < 50; ++n) {
                std::string title;
                // Titles are written with a doubled percent sign; the first of each pair is
                // dropped, so "%%" shows as "%".
                for (const char* p = GetColumnTitle(n); p && *p; ++p)
                    if (!(p[0] == '%' && p[1] == '%'))
                        title += *p;
                menu.AppendMenu(CNewMenu::MF_STRING, static_cast<UINT>(32098 + n), ConvertText(title.c_str()));
            }
            // The column already standing there cannot be chosen.
            menu.EnableMenuItem(static_cast<UINT>(32098 + m_columns[static_cast<size_t>(i)]), false);
            ShowMenuAt(menu, x, y);
            return;
        }
        return;
    }
    if (y < m_area.top + nav.headerHeight)
        return;
    // Sub-menu 0 of the terminal's pop-up menu: 打開, the category and the
    // block pop-ups with the separator after them, the block commands.
    CNewMenu resource;
    CNewMenu* loaded = resource.LoadMenu(181) ? resource.GetSubMenu(0) : nullptr;
    CNewMenu fallback;
    if (!loaded) {
        fallback.CreatePopupMenu();
        fallback.AppendMenu(CNewMenu::MF_STRING, 32792, ConvertText("打开"));
    }
    CNewMenu& menu = loaded ? *loaded : fallback;
    constexpr int kBlockPopup = 3;
    if (m_fixedCategory) {
        // Removes three neighbouring items from index 2 on. Each removal moves the next item to
        // the same index, so the index stays fixed; the count test makes sure all three exist.
        if (loaded && menu.GetMenuItemCount() > kBlockPopup + 1) {
            for (int i = 0; i < 3; ++i)
                menu.DeleteMenu(kBlockPopup - 1);
        }
    } else if (CNewMenu* blocks = loaded ? menu.GetSubMenu(kBlockPopup) : &menu.AppendPopup(ConvertText("板块股票"))) {
        // Every concept, combination and user block, 18 to a column.
        auto fill = [](CNewMenu& popup, const std::vector<std::string>& names, UINT base) {
            for (size_t i = 0; i < names.size(); ++i)
                popup.AppendMenu(CNewMenu::MF_STRING, base + static_cast<UINT>(i), ConvertText(names[i].c_str()));
        };
        // Each list is held to 100 names, because its commands have room for 100: the 101st
        // combination from 33696 would be 33796, the first concept.
        std::vector<std::string> concepts, combinations, users;
        for (int i = 0; i < std::min(SpecialBlocks().count, 100); ++i)
            concepts.push_back(BlockName(300 + i));
        for (int i = 0; i < std::min(ConceptBlocks().count, 100); ++i)
            combinations.push_back(BlockName(400 + i));
        for (const UserBlockEntry& b : UserBlockList())
            if (users.size() < 100)
                users.push_back(b.name);
        fill(blocks->AppendPopup(ConvertText("概念板块")), concepts, 33796);
        fill(blocks->AppendPopup(ConvertText("组合板块")), combinations, 33696);
        fill(blocks->AppendPopup(ConvertText("用户板块")), users, 33896);
    }
    if (BlockDialogs::Get())
        menu.AppendMenu(CNewMenu::MF_STRING, 7010, ConvertText("批量操作"));
    const bool rows = nav.rowCount > 0;
    for (UINT id : {32792u, 32795u, 32796u, 32797u, 7010u})
        menu.EnableMenuItem(id, rows);
    // Only local lists lose securities this way. Blocks from 100 up, kinds 0 to 13, 16 and 17 and
    // everything from the extended kinds on are not the user's to edit.
    const bool removable = rows && !(block >= 100 || (listKind >= 0 && listKind <= 13) || listKind == 16 ||
                                     listKind == 17 || listKind >= kFirstExtKind);
    menu.EnableMenuItem(32798, removable);
    menu.EnableMenuItem(32793, false);
    if (const int open = menu.FindCommand(32792); open >= 0 && menu.menu())
        menu.menu()->setDefaultAction(menu.menu()->actions().value(open));
    ShowMenuAt(menu, x, y);
}

void CHqGridUnit::OnPlaced()
{
    // The grid's area is the placed rectangle less its bars; the unit's
    // rectangle follows the area.
    const RECT placed = rect;
    // Read before SetArea, which changes m_area; likewise the placed rectangle is copied because
    // rect is overwritten.
    const int oldHeight = m_area.bottom - m_area.top;
    SetArea(placed, 0);
    rect = m_area;
    // A taller grid shows rows that were not there before, so it is repainted; a smaller one asks
    // for nothing here.
    if (placed.bottom - placed.top > oldHeight) {
        ClearChangeMarks();
        Repaint(1);
    }
}

bool CHqGridUnit::OnPaint(bool reload)
{
    (void)reload;
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (dc) {
        PaintDispatch(dc);
        ownerView->ReleaseUnitDC(dc);
    }
    return true;
}

int CHqGridUnit::OnCommand(uint32_t command, uint32_t lParam)
{
    (void)lParam;
    const int id = static_cast<int>(command);
    // The commands 31977 to 32002 become the page codes 201 to 226, which are the sort commands.
    if (id >= 31977 && id <= 32002) {
        OnGridPage(id - 31776);
        return 1;
    }
    if (id >= 32100 && id <= 32147) {
        ReplaceColumn(id - 32098);
        return 1;
    }
    if (OnListCommand(id))
        return 1;
    switch (id) {
    case 115:
        // Asks before automatic paging is switched on, and only in a view of its own; switching it
        // off needs no answer.
        if (!autoPageOn && ownerView && !inCustomLayout && !ConfirmAutoPageTurn(ownerView->UnitHostWindow()))
            return 1;
        autoPageOn = !autoPageOn;
        return 1;
    case 559:
        if (HostMainWindow())
            SendMessage(HostMainWindow(), 6040, static_cast<WPARAM>(static_cast<uint16_t>(GetCurrentStock())), 0);
        return 1;
    case 32792: OpenInChart(0); return 1;
    case 32795: if (GetCurrentStock() >= 0) AddStockToBlockDialog(GetCurrentStock(), 0); return 1;
    case 32796:
        if (GetCurrentStock() >= 0) {
            AddStockToFavourites(GetCurrentStock(), 0);
            Repaint(2);
        }
        return 1;
    case 32797:
        if (GetCurrentStock() >= 0) {
            ShowStockBlocksDialog(GetCurrentStock(), 0);
            Repaint(2);
        }
        return 1;
    case 32798: RemoveCurrentStock(); return 1;
    case 7010: {
        // The securities of the rows on screen.
        BlockDialogs* dialogs = BlockDialogs::Get();
        if (!dialogs)
            return 1;
        std::vector<int16_t> shown;
        // Ends at the list's last row when the page is not full, and the loop leaves out rows
        // holding -1.
        const int end = std::min(nav.rowCount, nav.topRow + std::max(nav.visibleRows, 0));
        for (int i = std::max(nav.topRow, 0); i < end; ++i)
            if (rows[i] >= 0)
                shown.push_back(rows[i]);
        // True means the dialog changed something that calls for loading the list again.
        if (dialogs->RunBatchDialog(shown.data(), static_cast<int>(shown.size()), listKind, block, 0))
            Reload();
        return 1;
    }
    case 33066: CycleCategory(1); return 1;
    case 33092:
        if (listKind < kFirstExtKind) {
            // With 2 fixed columns the target is 48, which brings layout place 50 next to them.
            // The command goes there, or back to the first column if the grid is already that far.
            const int target = std::max(0, 50 - fixedColumns);
            SetFirstColumn(nav.firstColumn >= target ? 0 : target);
            ClearChangeMarks();
            Repaint(2);
        }
        return 1;
    default: return 0;
    }
}

int CHqGridUnit::OnTimer(uint32_t id)
{
    if (id == 1) {
        // No requests go out while a download runs.
        if (DownloadFlags().downloading)
            return 1;
        // Set only while the request is being made, so code called from there can tell an
        // automatic refresh from one by the user.
        refreshing = 1;
        AutoRefresh();
        refreshing = 0;
        // The statistic rows sum over the whole list, but AutoRefresh brings only the rows on
        // screen, so the remaining quotes are asked for separately.
        if (StatisticRowCount() > 0)
            RefreshAllQuotesIfDue(120);
    } else if (id == 2 && autoPageOn && !DownloadFlags().downloading) {
        AutoPage();
    }
    return 1;
}

int CHqGridUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_CHAR:
        switch (wParam) {
        case '\t':
            if (!IsWindowSwitcherShown())
                ProcessMsg(UM_COMMAND, 33092, 0);
            return 1;
        case '-': ProcessMsg(UM_COMMAND, 115, 0); return 1;
        case '[': CycleCategory(-1); return 1;
        case ']': CycleCategory(1); return 1;
        default: return 0;
        }
    case UM_MOUSEMOVE:
        // The pointer's x is in the low 16 bits of lParam and its y in the high 16 bits, as in the
        // other mouse messages below.
        OnMouseMove(static_cast<int>(wParam), static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
        return 1;
    case UM_LBUTTONDOWN:
        OnLeftDown(static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
        return 1;
    case UM_LBUTTONUP:
        OnLeftUp(static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
        return 1;
    case UM_RBUTTONUP:
        OnRightUp(static_cast<int>(lParam & 0xFFFF), static_cast<int>(lParam >> 16));
        return 1;
    case UM_LBUTTONDBLCLK:
        if (static_cast<int>(lParam >> 16) >= m_area.top + nav.headerHeight && GetCurrentStock() >= 0)
            OpenInChart(0);
        return 1;
    case 2129: OnHScroll(static_cast<int>(wParam)); return 1;
    case 2130: OnVScroll(static_cast<int>(wParam)); return 1;
    case 2132:
        // Puts an end to automatic paging, dragging and resizing, since each refers to rows or
        // columns that are about to be loaded anew.
        autoPageOn = 0;
        dragArmed = dragging = resizing = 0;
        resizeColumn = -1;
        // A group list is not kept here; the grid goes back to a market list, and this has to
        // happen before Reload reads listKind.
        if (listKind >= kFirstDerivedKind && listKind < 200)
            listKind = kKindAllAShares;
        Reload();
        return 1;
    case 2139:
        m_widths = Layouts().widths;
        return ProcessMsg(2132, 0, 0);
    case 2228: {
        // The high word tells the family and the low word the entry in it: 2 and 5 give block 105,
        // 0 and 6 give kind 6. An unknown family changes nothing.
        const int low = static_cast<int>(wParam & 0xFFFF);
        const int high = static_cast<int>(wParam >> 16);
        int kind = -1, blockIn = -1;
        switch (high) {
        case 0: kind = low; break;
        case 1: blockIn = low; break;
        case 2: blockIn = 100 + low; break;
        case 3: blockIn = 200 + low; break;
        case 4: blockIn = 300 + low; break;
        case 5: blockIn = 400 + low; break;
        default: return 0;
        }
        listKind = kind;
        block = blockIn;
        Reload();
        return 1;
    }
    case 2229: OnGridPage(static_cast<int>(wParam)); return 1;
    case 2260:
        // The list is changed first, because the sort that may follow in wParam looks for its
        // column in the new layout.
        ChangeCategory(-1, static_cast<int>(lParam));
        if (wParam >= 201 && wParam <= 226)
            OnGridPage(static_cast<int>(wParam));
        return 1;
    case 4054:
        // Only an unsorted local list is loaded again, as its order on screen is meant to be that
        // of the file.
        if (IsLocalList() && sortColumn == 0)
            Reload();
        return 1;
    case UM_GET_STOCK: return GetCurrentStock();
    case 9001: {
        const int w = static_cast<int>(wParam);
        if (w == -3)
            return ShowNavigationSelection();
        nav.topRow = nav.currentRow = nav.firstColumn = 0;
        // -1 opens kind 15 and -2 kind 14; any other value is taken as a block id.
        const int kind = w == -1 ? 15 : w == -2 ? 14 : 255;
        listKind = kind;
        block = kind == 255 ? w : -1;
        Reload();
        const int16_t target = static_cast<int16_t>(lParam);
        for (int i = 0; i < nav.rowCount; ++i)
            if (rows[i] == target) {
                nav.currentRow = i;
                const int per = std::max(1, nav.visibleRows);
                // Shows the page that holds the row, not the row on top: with 20 visible rows, row
                // 45 gives top row 40. If the security is not in the list, the grid stays at its
                // top.
                nav.topRow = per * (i / per);
                Repaint(1);
                break;
            }
        if (m_vBar)
            m_vBar->SetPos(nav.currentRow, TRUE);
        return 1;
    }
    default:
        return CUnit::BaseMessage(message, wParam, lParam);
    }
}

// Fills the tab bar: set 0 gives the full bar from the user's tab list, any other set a single tab
// that ties the grid to one category. It only sets listKind and block; it makes no call to load
// the list.
void CHqGridUnit::BuildTabs(int tabSet)
{
    CSwitchBar* bar = SwitchBar();
    if (!bar)
        return;
    bar->RemoveAllItems();
    bar->leadingItem = 0;
    m_fixedCategory = 0;
    if (tabSet == 0) {
        bar->InsertItem(0, ConvertText("分类"), WM_COMMAND, 455, 3, 1, 0);
        bar->leadingItem = 1;
        int index = 1;
        for (const QuoteTabEntry& t : QuoteTabList()) {
            // Skipped without using up an index, so the tabs stay without gaps when extended
            // markets are off.
            if (t.kind == 1 && !TableState().extMarketOn)
                continue;
            const std::string name = CutTrailingBlockWord(t.caption);
            bar->InsertItem(index, ConvertText(name.c_str()), t.message, t.command, t.parameter, t.menu, 0);
            if (t.kind == 1)
                bar->SetItemColor(index, 255);
            ++index;
        }
    } else {
        // Stops CycleCategory and takes the category items out of the context menu.
        m_fixedCategory = 1;
        bool found = false;
        for (const HqGridFixedTab& t : kHqGridFixedTabs)
            if (t.set == tabSet) {
                bar->InsertItem(0, ConvertText(t.caption), WM_COMMAND, t.command, 0, 0, 0);
                listKind = t.kind;
                block = -1;
                found = true;
            }
        for (const HqGridPopupTab& t : kHqGridPopupTabs)
            if (t.set == tabSet) {
                bar->InsertItem(0, ConvertText(t.caption), WM_COMMAND, 455, t.parameter, 1, 0);
                // With -2 the popup is shown but the list stays the one the grid had.
                if (t.block != -2) {
                    block = t.block;
                    listKind = -1;
                }
                found = true;
            }
        // Sets from 32 up stand for the extended groups, so set 34 is group 2. Smaller sets give a
        // negative index and are refused by the range test.
        const int g = tabSet - 32;
        const auto& groups = GridExtGroups();
        if (!found && g >= 0 && g < static_cast<int>(groups.size())) {
            const GridExtGroup& e = groups[static_cast<size_t>(g)];
            // A group opens a popup with parameter -4 minus its index, which keeps clear of the -1
            // to -3 used by the fixed popups. A single market sends 9300 plus its index, which
            // CategoryOfCommand turns into a kind.
            if (e.isGroup)
                bar->InsertItem(0, ConvertText(e.name.c_str()), WM_COMMAND, 455, -4 - g, 1, 0);
            else
                bar->InsertItem(0, ConvertText(e.name.c_str()), WM_COMMAND, 9300 + e.firstMarketIndex, 0, 0, 0);
            bar->SetItemColor(0, 255);
            listKind = kFirstExtKind + e.firstMarketIndex;
            block = -1;
        }
    }
    // Lays the area out again, now that the tab bar has its new content.
    SetArea(m_area, 1);
}
