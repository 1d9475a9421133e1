/*
 * Shows one client's holdings or journal in a grid under a clickable headline that opens the
 * filter dialog. Holdings are read from the broker data at each rebuild, while journal rows come
 * from a copy that TakeJournal makes when another client is selected. ShowTable is the common
 * rebuild path for table messages, for timer ticks on an empty table and for filter changes. The
 * filters are plain fields applied while the cells are filled, so the journal copy stays complete.
 * Reads of the client maps and the journal take the ModuleSync lock.
 */
#include "account_plugin/panes/DetailTablePane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/panes/DataFilterDlg.h"
#include "account_plugin/net/TraceLine.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace moxavel {

namespace {

constexpr COLORREF kHeadlineText = 255; // pure red

struct DetailColumnName {
    const char* name;
    bool numeric;
};

// A title's position is the column number that the switch in FillHoldings fills, so the two must
// change together. Only cash rows fill the last column.
const DetailColumnName kHoldingsTitles[] = {{"交易品种", false}, {"股东帐号", false}, {"成本价", true},
                                            {"昨收价", true},    {"持仓量", true},    {"市值", true},
                                            {"盈亏", true},      {"资金余额", true}};
// The order matches the switch in FillJournal. The date counts as numeric because it is written as
// a plain yyyymmdd number.
const DetailColumnName kJournalTitles[] = {{"发生日期", true}, {"股东帐号", false}, {"交易品种", false},
                                           {"业务类别", false}, {"币种", false},     {"成交价格", true},
                                           {"发生数量", true}, {"证券余额", true},   {"发生金额", true},
                                           {"资金余额", true}};

// Every number except 0 and 1 gives the US dollar name, so callers rule out the -1 of an unset
// filter first.
const char* DetailCurrencyName(int currency)
{
    switch (currency) {
    case 0: return "人民币";
    case 1: return "港  币";
    default: return "美  元";
    }
}

// The same mapping for the currency character stored in a record; 0 and 1 are matched as
// characters, not as numbers.
const char* DetailCurrencyOfDigit(char digit) { return digit == '0' ? "人民币" : digit == '1' ? "港  币" : "美  元"; }

std::string CodeOf(const char (&code)[6])
{
    // The field may be full with no terminator, so at most six characters are read.
    return std::string(code, strnlen(code, 6));
}

} // namespace

CDetailTablePane::CDetailTablePane(HWND host) : CTablePane(host)
{
    kind = 128;
    viewMode = 1;
    currentKey = -1;
    selectedRow = selectedColumn = 0;
    copyMargin = 1;
    CBrokerData* data = PaneData();
    int rows = 0;
    if (data) {
        plat::CsLock lock(ModuleSync().sync);
        if (auto* map = data->HoldingsMap()) {
            // The starting key -1 converts to 4294967295. If the map has no such entry the table
            // simply starts with no rows.
            const auto it = map->find(uint32_t(-1));
            rows = it == map->end() ? 0 : int(it->second.size());
        }
    }
    SetSize(8, rows);
    SetHoldingsTitles();
}

void CDetailTablePane::SetHoldingsTitles()
{
    // The second bound keeps the titles inside the grid's current columns, so SetSize has to run
    // first.
    for (int i = 0; i < 8 && i < columnCount; ++i)
        SetColumnName(i, kHoldingsTitles[i].name, kHoldingsTitles[i].numeric);
}

void CDetailTablePane::SetJournalTitles()
{
    for (int i = 0; i < 10 && i < columnCount; ++i)
        SetColumnName(i, kJournalTitles[i].name, kJournalTitles[i].numeric);
}

// Replaces the journal copy with that of the given client. On return hasJournal tells whether
// broker data was there to read, which is not the same as having rows: a client without entries
// gives true and a count of 0.
void CDetailTablePane::TakeJournal(int key)
{
    journal.clear();
    journalCount = 0;
    hasJournal = false;
    CBrokerData* data = PaneData();
    if (!data)
        return;
    // One lock spans the counting call and the copying call, so the buffer is sized for the same
    // journal that is then read.
    plat::CsLock lock(ModuleSync().sync);
    const int n = std::max(data->ReadJournal(uint32_t(key), nullptr), 0);
    journal.resize(static_cast<size_t>(n));
    // The second result is held between 0 and the buffer size, and the vector then shrinks to it,
    // so no unfilled records remain at the end.
    const int got = n > 0 ? std::clamp(data->ReadJournal(uint32_t(key), journal.data()), 0, n) : 0;
    journal.resize(static_cast<size_t>(got));
    journalCount = got;
    hasJournal = true;
}

int CDetailTablePane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages for another window are dropped before they can change this table.
    if (host != hostWindow)
        return 0;
    switch (message) {
    case WM_SIZE: {
        // Calls the grid's handler directly, past CTablePane, and then moves the content down one
        // row to make room for the headline.
        CGridPane::ProcessMsg(host, message, wParam, lParam);
        OffsetRect(&content, 0, rowHeight);
        GridNote headline;
        headline.layer = 1;
        headline.transparent = 0;
        headline.fillColour = headerFillColour;
        headline.textColour = kHeadlineText;
        // Leaves exactly one note, which the other methods reach as notes.front(). Its text and
        // rectangle are filled in at paint time by UpdateHeadline.
        notes.assign(1, headline);
        return 0;
    }
    case WM_PAINT: OnPaint(); return 0;
    case WM_TIMER:
        // The tick rebuilds only an empty table; a rebuild returns the scroll position to the
        // start, which would disturb a filled one.
        if (DataRows() == 0)
            ProcessMsg(host, kPaneTableKind, WPARAM(viewMode), 0);
        break;
    case kPaneSelectUser:
        // Selecting the current client again does not read the journal a second time.
        if (int(wParam) != currentKey) {
            SetCurrentKey(int(wParam));
            TakeJournal(int(wParam));
        }
        break;
    case kPaneTableKind: ShowTable(int(wParam)); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The filter dialog runs without a device context held on the window.
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // HitTest gets the point in window coordinates, while InHeadline expects it relative to
        // the pane, hence the subtraction. A headline click ends here and does not reach the base
        // class's cell handling.
        if (HitTest(p) && InHeadline(p.x - m_rect.left, p.y - m_rect.top)) {
            RunFilter();
            ProcessMsg(host, kPaneTableKind, WPARAM(viewMode), 0);
            if (message == WM_LBUTTONDOWN)
                Repaint();
            return 0;
        }
        break;
    }
    default: break;
    }
    return CTablePane::ProcessMsg(host, message, wParam, lParam);
}

// Rebuilds the table for a view: 1 is the holdings, any other number the journal. Each branch
// sizes the grid before setting titles, and the fill method sizes it again once the filter has
// decided how many rows remain.
void CDetailTablePane::ShowTable(int view)
{
    // The selection survives a rebuild of the same view but not a change of view, where the same
    // cell would mean something else.
    if (view != viewMode) {
        selectedRow = selectedColumn = 0;
        ClearCells();
    }
    CBrokerData* data = PaneData();
    if (view == 1) {
        journalShown = 0;
        int rows = 0;
        if (data) {
            plat::CsLock lock(ModuleSync().sync);
            if (auto* map = data->HoldingsMap()) {
                const auto it = map->find(uint32_t(currentKey));
                rows = it == map->end() ? 0 : int(it->second.size());
            }
        }
        SetSize(8, rows);
        ClearCells();
        SetHoldingsTitles();
        FillHoldings();
    } else {
        journalShown = 1;
        // The holdings view leaves eight columns, and SetJournalTitles stops at columnCount, so
        // without this the last two titles would be lost.
        SetSize(10, journalCount);
        ClearCells();
        SetJournalTitles();
        FillJournal();
    }
    viewMode = view;
    // The rebuilt table may be shorter than the old scroll offset, so offsets and scroll bars both
    // return to zero.
    firstColumn = firstRow = hOffset = vOffset = 0;
    vScrollPos = hScrollPos = 0;
    for (CPaneScrollBar* bar : {HScrollBar(), VScrollBar()})
        if (bar) {
            bar->SetPos(0);
            bar->update();
        }
    // Sorting comes last because it needs the filled cells.
    SortRows();
}

void CDetailTablePane::FillHoldings()
{
    CBrokerData* data = PaneData();
    if (!data)
        return;
    // Held for the whole fill, including the quote lookups. ShowTable has left its own locked
    // block by the time it calls this.
    plat::CsLock lock(ModuleSync().sync);
    std::vector<HoldingRecord> all;
    if (auto* map = data->HoldingsMap()) {
        const auto it = map->find(uint32_t(currentKey));
        if (it != map->end())
            all = it->second;
    }
    std::vector<HoldingRecord> passed;
    for (const HoldingRecord& r : all) {
        bool pass = true;
        // A security is judged by the currency derived from its code and market, a cash row by its
        // own digit. With the filter at 1, cash marked '1' passes and '0' does not; records of
        // other kinds pass only while the filter is -1.
        if (currencyFilter != -1) {
            if (!IsSecurityKind(r.kind))
                pass = r.kind == kKindCash && r.currency - '0' == currencyFilter;
            else
                pass = figures::CurrencyOfSecurity(r.code, MarketOfKind(r.kind)) == currencyFilter;
        }
        if (pass)
            passed.push_back(r);
    }
    if (selectedRow >= int(all.size()))
        selectedRow = 0;
    SetSize(8, int(passed.size()));
    ClearCells();
    for (int i = 0; i < int(passed.size()); ++i) {
        const HoldingRecord& r = passed[size_t(i)];
        const std::string holder = FieldString(r.holder);
        for (int j = 0; j < 8; ++j) {
            GridCell* cell = Cell(j, i);
            if (!cell)
                continue;
            cell->text.clear();
            if (IsSecurityKind(r.kind)) {
                const std::string code = CodeOf(r.code);
                const int market = MarketOfKind(r.kind);
                const QuoteInfo q = data->MarketLink().GetHeldQuote(code.c_str(), market);
                const double price = q.lastPrice;
                // Prices are stored in thousandths: 12500 becomes 12.50.
                const double cost = double(r.costPrice) / 1000.0;
                // A price equal to the cost takes the gain colour. The value and profit columns
                // share this choice.
                const COLORREF gain = price - cost >= 0 ? TableColour(5) : TableColour(6);
                switch (j) {
                case 0:
                    cell->text = FieldString(data->GetSecurityInfo(code.c_str(), market).name);
                    cell->colour = TableColour(8);
                    break;
                case 1: cell->text = holder; cell->colour = TableColour(10); break;
                case 2: cell->text = PaneFormat("%.2f", cost); cell->colour = TableColour(10); break;
                case 3:
                    cell->text = PaneFormat("%.2f", price);
                    // Unlike the gain colour, this comparison is strict: an unchanged price takes
                    // colour 6.
                    cell->colour = q.lastPrice > q.refPrice ? TableColour(5) : TableColour(6);
                    break;
                case 4: cell->text = PaneFormat("%d", r.quantity); cell->colour = TableColour(9); break;
                case 5: cell->text = PaneFormat("%.2f", r.quantity * price); cell->colour = gain; break;
                // For 200 units at a cost of 12.50 and a price of 13.00 this gives 100.00, beside
                // a value of 2600.00.
                case 6: cell->text = PaneFormat("%.2f", (price - cost) * r.quantity); cell->colour = gain; break;
                default: break;
                }
            } else if (r.kind == kKindCash) {
                // Cash rows fill only the currency name, the holder and the balance; the other
                // columns stay empty.
                switch (j) {
                case 0: cell->text = DetailCurrencyOfDigit(r.currency); cell->colour = TableColour(8); break;
                case 1: cell->text = holder; cell->colour = TableColour(10); break;
                case 7:
                    cell->text = PaneFormat("%.2f", double(r.amount) / 1000.0);
                    cell->colour = TableColour(10);
                    break;
                default: break;
                }
            } else {
                TraceLine("Unknow Now Data !");
            }
        }
    }
}

void CDetailTablePane::FillJournal()
{
    // Without a journal copy the method leaves the cells as ShowTable cleared them.
    if (!hasJournal)
        return;
    CBrokerData* data = PaneData();
    SetSize(10, journalCount);
    ClearCells();
    // These pointers refer into journal, which must not be resized while they are in use.
    std::vector<const JournalRecord*> passed;
    for (const JournalRecord& r : journal) {
        // Here the row's own digit decides for securities too, unlike in FillHoldings.
        const bool currencyPasses = currencyFilter == -1 || r.currency - '0' == currencyFilter;
        // Both ends must be set for the range to count, and both are inclusive: 20240101 to
        // 20240131 keeps a row dated 20240131. Having them positive also makes the unsigned casts
        // exact.
        const bool datePasses = dateFrom <= 0 || dateTo <= 0 ||
                                (uint32_t(dateFrom) <= r.date && r.date <= uint32_t(dateTo));
        if (currencyPasses && datePasses)
            passed.push_back(&r);
    }
    if (selectedRow >= journalCount)
        selectedRow = 0;
    SetSize(10, int(passed.size()));
    ClearCells();
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < int(passed.size()); ++i) {
            const JournalRecord& r = *passed[size_t(i)];
            GridCell* cell = Cell(j, i);
            if (!cell)
                continue;
            // Columns that apply only to securities keep this blank on cash rows.
            cell->text = " ";
            cell->colour = TableColour(8);
            const bool security = IsSecurityKind(r.kind);
            if (!security && r.kind != kKindCash)
                TraceLine("Unknow Data !");
            const std::string code = CodeOf(r.code);
            const int market = MarketOfKind(r.kind);
            switch (j) {
            case 0: cell->text = PaneFormat("%u", r.date); break;
            case 1:
                if (const std::string holder = FieldString(r.holder); !holder.empty()) {
                    cell->text = holder;
                    cell->colour = TableColour(10);
                }
                break;
            case 2:
                if (security && data)
                    cell->text = FieldString(data->GetSecurityInfo(code.c_str(), market).name);
                else
                    cell->text = DetailCurrencyOfDigit(r.currency);
                break;
            case 3: {
                const std::string business = FieldString(r.business);
                BusinessCodeTable& table = BusinessCodes();
                // An unlisted code is passed on with an empty name before the lookup. If the name
                // found is empty, the check at the end of the loop turns the cell into a single
                // space.
                if (table.find(business) == table.end())
                    AddUnknownBusinessCode(business, "");
                cell->text = table[business].name;
                break;
            }
            case 4: cell->text = DetailCurrencyOfDigit(r.currency); cell->colour = TableColour(10); break;
            case 5:
                if (security && data) {
                    const double price = double(r.price) / 1000.0;
                    const QuoteInfo q = data->GetQuoteInfo(code.c_str(), market);
                    cell->text = PaneFormat("%.2f", price);
                    // Compares the latest price with the price of the trade: a trade at 10.00 with
                    // the price still at 10.00 takes colour 5.
                    cell->colour = q.lastPrice >= price ? TableColour(5) : TableColour(6);
                }
                break;
            case 6:
                if (security) {
                    cell->text = PaneFormat("%d", r.quantity);
                    cell->colour = TableColour(9);
                }
                break;
            case 7:
                if (security) {
                    cell->text = PaneFormat("%d", r.stockBalance);
                    cell->colour = TableColour(9);
                }
                break;
            case 8:
                cell->text = PaneFormat("%.2f", double(r.amount) / 1000.0);
                cell->colour = TableColour(10);
                break;
            default:
                cell->text = PaneFormat("%.2f", double(r.cashBalance) / 1000.0);
                cell->colour = TableColour(10);
                break;
            }
            if (cell->text.empty())
                cell->text = " ";
        }
    }
}

// Builds the headline from the nickname, the view and the active filters; with no filter set it
// invites a click instead.
std::string CDetailTablePane::HeadlineText() const
{
    std::string nickname;
    if (CBrokerData* data = PaneData()) {
        // The record pointer is used only under the lock, and the nickname is kept as a string for
        // the formatting below.
        plat::CsLock lock(ModuleSync().sync);
        if (const UserRecord* u = data->GetUser(uint32_t(currentKey)))
            nickname = FieldString(u->nickname);
    }
    char text[800];
    const char* name = nickname.c_str();
    const bool range = dateFrom > 0 && dateTo > 0;
    // The holdings headline mentions no dates because FillHoldings does not apply the range.
    if (!journalShown) {
        if (currencyFilter >= 0)
            std::snprintf(text, sizeof text, "客户%s 当前持仓明细表    =====>> 过滤条件,显示币种:%s", name,
                          DetailCurrencyName(currencyFilter));
        else
            std::snprintf(text, sizeof text, "客户%s 当前持仓明细表    =====>> 点击此栏目进行过滤选择", name);
    } else if (currencyFilter >= 0 && range) {
        std::snprintf(text, sizeof text, "客户%s 历史流水明细表    =====>> 过滤条件,显示币种:%s ,显示区间:%u ～%u",
                      name, DetailCurrencyName(currencyFilter), unsigned(dateFrom), unsigned(dateTo));
    } else if (range) {
        std::snprintf(text, sizeof text,
                      "客户%s 历史流水明细表    =====>> 过滤条件,显示币种:全部 ,显示区间:%u ～%u", name,
                      unsigned(dateFrom), unsigned(dateTo));
    } else if (currencyFilter >= 0) {
        std::snprintf(text, sizeof text, "客户%s 历史流水明细表    =====>> 过滤条件,显示币种:%s", name,
                      DetailCurrencyName(currencyFilter));
    } else {
        std::snprintf(text, sizeof text, "客户%s 历史流水明细表    =====>> 点击此栏目进行过滤选择", name);
    }
    // A very long nickname can make snprintf stop inside a multi-byte character, hence the pass
    // through CutWholeChars with the same limit of 799 bytes.
    return CutWholeChars(text, 799);
}

// Spans all columns and is one row high, the strip that WM_SIZE freed by moving the content down.
// Without columns it has no width and cannot be hit.
RECT CDetailTablePane::HeadlineRect() const
{
    const int left = columnCount > 0 ? columns.front().left : 0;
    const int right = columnCount > 0 ? columns.back().right : 0;
    return RECT{left, 0, right, rowHeight};
}

// Tests the rectangle stored by the last UpdateHeadline, in coordinates relative to the pane.
bool CDetailTablePane::InHeadline(int x, int y) const
{
    return !notes.empty() && CRect(notes.front().rect).PtInRect(CPoint(x, y));
}

void CDetailTablePane::UpdateHeadline()
{
    if (notes.empty())
        return;
    GridNote& n = notes.front();
    n.fillColour = headerFillColour;
    n.textColour = kHeadlineText;
    n.text = HeadlineText();
    n.rect = HeadlineRect();
}

void CDetailTablePane::OnPaint()
{
    // Refreshed at each paint, since the filters, the nickname and the column edges may have
    // changed since the last one. It must precede the base class's painting, which works from the
    // notes.
    UpdateHeadline();
    CTablePane::OnPaint();
}

void CDetailTablePane::PaintLayers(CDC& mem)
{
    if (CBrush* brush = PaneGdi().Brush(6))
        mem.FillRect(&view, brush);
    mem.SetBkMode(TRANSPARENT);
    DrawHeader(mem);
    DrawCells(mem);
}

void CDetailTablePane::AfterCopy(CDC& window)
{
    if (notes.empty())
        return;
    const RECT r = notes.front().rect;
    // Drawn straight onto the window, so the pane's origin is added. The icon reaches 30 pixels
    // right of its x, ending 10 pixels before the headline's right edge.
    DrawFilterIcon(window, m_rect.left + r.right - 40, m_rect.top + r.top - 3);
}

bool CDetailTablePane::RunFilter()
{
    CDataFilterDlg dlg(HostWidget(hostWindow));
    dlg.currency = currencyFilter;
    dlg.dateFrom = dateFrom;
    dlg.dateTo = dateTo;
    // The date pickers are usable only in the journal view, the one view that filters by date.
    dlg.datesEnabled = journalShown;
    if (dlg.DoModal() != IDOK)
        return false;
    currencyFilter = dlg.currency;
    // An OK in the holdings view stores a range as well, and the journal view then applies it.
    dateFrom = dlg.dateFrom;
    dateTo = dlg.dateTo;
    return true;
}

// Repeats the headline check of ProcessMsg for callers that reach this handler directly with a
// device context.
void CDetailTablePane::OnLButtonDown(CDC& dc, int x, int y)
{
    if (InHeadline(x - m_rect.left, y - m_rect.top)) {
        RunFilter();
        ProcessMsg(hostWindow, kPaneTableKind, WPARAM(viewMode), 0);
        Repaint();
        return;
    }
    CTablePane::OnLButtonDown(dc, x, y);
}

void CDetailTablePane::OnLButtonDblClk(CDC& dc, int x, int y)
{
    if (InHeadline(x - m_rect.left, y - m_rect.top)) {
        RunFilter();
        ProcessMsg(hostWindow, kPaneTableKind, WPARAM(viewMode), 0);
        return;
    }
    CTablePane::OnLButtonDblClk(dc, x, y);
}

void DrawFilterIcon(CDC& dc, int x, int y)
{
    // A funnel over a table sheet: the filter is chosen by a click here.
    CPen outline(PS_SOLID, 1, RGB(64, 64, 64));
    CBrush sheet(RGB(255, 255, 255)), funnel(RGB(255, 204, 0));
    CPen* oldPen = dc.SelectObject(&outline);
    CBrush* oldBrush = dc.SelectObject(&sheet);
    dc.Rectangle(x + 4, y + 6, x + 22, y + 28);
    // Four lines, 4 pixels apart from y + 11 to y + 23, stay within the sheet.
    for (int row = 0; row < 4; ++row)
        CPaneGdiSet::DrawLine(dc, x + 7, y + 11 + row * 4, x + 19, y + 11 + row * 4);
    dc.SelectObject(&funnel);
    const POINT cone[] = {{x + 14, y + 4}, {x + 30, y + 4}, {x + 24, y + 14}, {x + 24, y + 24},
                          {x + 20, y + 27}, {x + 20, y + 14}};
    dc.Polygon(cone, 6);
    // The previous brush and pen go back before the local ones are destroyed, because a GDI object
    // must not be deleted while it is selected.
    if (oldBrush)
        dc.SelectObject(oldBrush);
    if (oldPen)
        dc.SelectObject(oldPen);
}

} // namespace moxavel
