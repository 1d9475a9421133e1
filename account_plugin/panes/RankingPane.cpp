/*
 * Ranks securities and customers into nine short lists and shows them as fixed blocks of one text
 * grid. A recomputation gathers every value while holding the module lock, sorts pairs of value
 * and index, fills the list members and then copies the head of each list into cells. Painting
 * only draws those cells, so figures change when a recomputation runs and not with each repaint.
 * The block titles are notes laid over the column edges, and they have to be placed again whenever
 * those edges may have moved.
 */
#include "account_plugin/panes/RankingPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

// The height follows from the blocks: five entries from row 0, five from row 6 and seven from row
// 12 make 12 + 7 = 19. Rows 5 and 11 get no entries, which leaves a gap between the blocks.
constexpr int kRankingRows = 19;
constexpr int kRankingColumns = 6;
constexpr int kRankedStocks = 5;

// Where each customer list is shown: first column, first data row, rows,
// value colour (a table colour number).
struct RankingPlace {
    int column;
    int row;
    int entries;
    int colour;
};
// The index is the list number that ComputeRankings uses for v[0] to v[6], so both must keep the
// same order. The stock lists fill columns 0 and 1 in the upper two blocks, which leaves that pair
// free for list 4 from row 12 on.
const RankingPlace kRankingPlaces[CRankingPane::kCustomerLists] = {
    {2, 0, 5, 5}, {4, 0, 5, 5}, {2, 6, 5, 6}, {4, 6, 5, 5}, {0, 12, 7, 10}, {2, 12, 7, 9}, {4, 12, 7, 10}};

// A NaN compares false with everything and would break the strict ordering std::sort requires, so
// such values become 0 before they reach a sort.
double RankingFinite(double v) { return std::isfinite(v) ? v : 0; }

// The customer's full name; users of account mode carry only their
// nickname (the login's user), which then stands for it.
std::string RankingName(const UserRecord& u)
{
    const std::string full = FieldString(u.fullName);
    return full.empty() ? FieldString(u.nickname) : full;
}

} // namespace

// Index n is block * 3 + column pair. The texts therefore have to follow the places in
// kRankingPlaces, with entries 0 and 3 belonging to the two stock lists.
const char* const CRankingPane::kTitles[9] = {"股票涨幅%",  "资产涨幅%",    "30日成交额排名",
                                              "股票跌幅%",  "资产跌幅%",    "日成交额排名",
                                              "总资产排名", "股票市值排名", "仓筹比例排名"};

CRankingPane::CRankingPane(HWND host) : CTablePane(host)
{
    kind = 112;
    sortingDisabled = 1;
    defaultColumnWidth = 100;
    selectedRow = selectedColumn = 0;
    copyMargin = 1;
    SetSize(kRankingColumns, kRankingRows);
    ClearCells();
    for (CPaneScrollBar* bar : {HScrollBar(), VScrollBar()})
        if (bar)
            bar->SetRange(0, 0);
}

double CRankingPane::StockChange(const QuoteInfo& q)
{
    return RankingFinite((double(q.lastPrice) - q.refPrice) * 100.0 / std::max(double(q.refPrice), 0.1));
}

void CRankingPane::PlaceTitleNotes()
{
    notes.resize(9);
    for (int n = 0; n < 9; ++n) {
        // Title 5, for example, has k = 2 and b = 1: it spans columns 4 and 5 and starts six row
        // heights below the top of the content.
        const int k = n % 3, b = n / 3;
        GridNote& note = notes[size_t(n)];
        note.layer = 1;
        note.transparent = 0;
        note.fillColour = headerFillColour;
        note.textColour = TableColour(3);
        note.text = kTitles[n];
        const int top = content.top + rowHeight * 6 * b;
        // With fewer columns than expected the rectangle shrinks to zero width, so the columns
        // array is not read past its end.
        const int left = 2 * k < columnCount ? columns[size_t(2 * k)].left : 0;
        const int right = 2 * k + 1 < columnCount ? columns[size_t(2 * k + 1)].right : left;
        note.rect = RECT{left, top, right, top + rowHeight};
    }
}

int CRankingPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (host != hostWindow)
        return 0;
    switch (message) {
    case WM_SIZE:
        CGridPane::ProcessMsg(host, message, wParam, lParam);
        // Six columns share the width, but none goes below 20 pixels. The titles are placed last
        // because they use the column edges the resize leaves behind.
        defaultColumnWidth = int16_t(std::max(GetWidth() / 6, 20));
        PlaceTitleNotes();
        return 0;
    case WM_PAINT: OnPaint(); return 0;
    case kGridHScrollMessage:
    case kGridVScrollMessage: return 0;
    case WM_TIMER:
        UpdateMarketValues();
        // The counter is tested before it is raised. The first tick sees 0 and is kept out by the
        // first condition; the seventh sees 6, computes and leaves the counter at 1, so the next 6
        // comes six ticks later.
        if (tickCount > 0 && tickCount % 6 == 0) {
            tickCount = 0;
            ComputeRankings();
        }
        ++tickCount;
        break;
    case kPanePrepare:
        if (CBrokerData* data = PaneData(); data && data->UserCount() != customerCountSeen)
            ComputeRankings();
        break;
    default: break;
    }
    return CTablePane::ProcessMsg(host, message, wParam, lParam);
}

void CRankingPane::ComputeRankings()
{
    CBrokerData* data = PaneData();
    stockGains.clear();
    stockLosses.clear();
    for (auto& list : customerLists)
        list.clear();
    if (!data)
        return;
    // Held until the function returns, WriteCells included, since the holder map, user records and
    // day states are used through pointers into the data client.
    plat::CsLock lock(ModuleSync().sync);
    const auto* holders = data->HoldersBySecurity();
    if (!holders || holders->empty())
        return;
    std::vector<RankedStock> stocks;
    // Pairs of change and index into stocks are sorted, so the records themselves stay where they
    // are. Equal changes come out in no particular order.
    std::vector<std::pair<double, int>> work;
    for (const auto& [key, list] : *holders) {
        RankedStock s;
        s.market = int8_t(KeyMarket(key));
        CopyTextField(s.code, KeyCode(key));
        const QuoteInfo q = data->GetQuoteInfo(s.code, s.market);
        s.change = StockChange(q);
        work.emplace_back(s.change, int(stocks.size()));
        stocks.push_back(s);
    }
    std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // With three securities both lists show the same three, in opposite order.
    const int shown = std::min(kRankedStocks, int(work.size()));
    for (int i = 0; i < shown; ++i)
        stockLosses.push_back(stocks[size_t(work[size_t(i)].second)]);
    for (int i = 0; i < shown; ++i)
        stockGains.push_back(stocks[size_t(work[work.size() - 1 - size_t(i)].second)]);

    // The seven values of every customer, its journal read once.
    const int c = CurrencyIndex();
    const int users = data->UserCount();
    // Entries start as zeros, and a position whose user record is null keeps key 0 and zero
    // values.
    std::vector<std::array<double, kCustomerLists>> values(static_cast<size_t>(std::max(users, 0)));
    std::vector<int32_t> keys(values.size());
    for (int i = 0; i < users; ++i) {
        const UserRecord* u = data->UserAt(i);
        if (!u)
            continue;
        keys[size_t(i)] = int32_t(u->id);
        // The first call has no buffer and only yields the row count. The second fills the rows,
        // and its result is clamped so that later readers stay within the vector.
        const int n = std::max(data->ReadJournal(u->id, nullptr), 0);
        std::vector<JournalRecord> rows(static_cast<size_t>(n));
        const int got = n > 0 ? std::clamp(data->ReadJournal(u->id, rows.data()), 0, n) : 0;
        if (data->UserCount() != customerCountSeen) {
            data->Prepare();
            customerCountSeen = data->UserCount();
        }
        const UserSummary* s = data->GetUserSummary(u->id);
        const double cash = s ? double(s->cash[c]) / 1000.0 : 0;
        const double market = s ? s->marketValue[c] : 0;
        double change = 0;
        const std::vector<DayState>* days = data->DayStateArray(u->id);
        const int last = data->DayCount() - 1;
        // Without holdings in this currency on the last day the change stays 0, whatever the cash
        // did.
        if (days && last >= 0 && last < int(days->size()) && !(*days)[size_t(last)].quantities[c].empty()) {
            const DayState& d = (*days)[size_t(last)];
            double base = double(d.cash[c]) / 1000.0;
            for (const auto& [key, v] : d.values[c])
                base += double(v) / 1000.0;
            // Assets now are compared with the last day state, its cash plus the value of each
            // holding. A base of 1000 and assets of 1050 give 5 percent; a base below 1 is
            // replaced by 1 in the divisor.
            change = (cash + market - base) * 100.0 / (base < 1 ? 1.0 : base);
        }
        std::array<double, kCustomerLists>& v = values[size_t(i)];
        // Lists 0 and 2 hold the same figure and differ only in the direction of their sort below.
        v[0] = v[2] = RankingFinite(change);
        v[1] = data->TradedQuantity(30, rows.data(), got);
        v[3] = data->TradedQuantity(1, rows.data(), got);
        v[4] = RankingFinite(cash + market);
        v[5] = RankingFinite(market);
        // No assets at all: no share of them either.
        v[6] = cash + market == 0 ? 0 : RankingFinite(market / (cash + market));
    }
    for (int list = 0; list < kCustomerLists; ++list) {
        std::vector<std::pair<double, int>> order;
        for (int i = 0; i < int(values.size()); ++i)
            order.emplace_back(values[size_t(i)][size_t(list)], i);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // List 2 keeps the ascending order so that the largest losses come first; the others are
        // turned to descending.
        if (list != 2)
            std::reverse(order.begin(), order.end());
        for (const auto& [value, i] : order)
            customerLists[list].push_back(RankedCustomer{keys[size_t(i)], value});
    }
    customerCountSeen = data->UserCount();
    WriteCells();
}

void CRankingPane::WriteCells()
{
    CBrokerData* data = PaneData();
    for (int i = 0; i < int(stockGains.size()); ++i) {
        SetCell(0, i, stockGains[size_t(i)].code, TableColour(8));
        SetCell(1, i, PaneFormat("%.2f", stockGains[size_t(i)].change).c_str(), TableColour(5));
    }
    for (int i = 0; i < int(stockLosses.size()); ++i) {
        SetCell(0, 6 + i, stockLosses[size_t(i)].code, TableColour(8));
        SetCell(1, 6 + i, PaneFormat("%.2f", stockLosses[size_t(i)].change).c_str(), TableColour(6));
    }
    const int users = data ? data->UserCount() : 0;
    for (int list = 0; list < kCustomerLists; ++list) {
        const RankingPlace& at = kRankingPlaces[list];
        // Without a data client users is 0, so n is 0 and the loop below never dereferences the
        // null pointer.
        const int n = std::min({at.entries, users, int(customerLists[list].size())});
        for (int i = 0; i < n; ++i) {
            const RankedCustomer& e = customerLists[list][size_t(i)];
            // The key is looked up afresh because the list stores no pointer. A user no longer
            // found leaves an empty name beside the value.
            const UserRecord* u = data->GetUser(uint32_t(e.key));
            SetCell(at.column, at.row + i, u ? RankingName(*u).c_str() : "", TableColour(8));
            SetCell(at.column + 1, at.row + i, PaneFormat("%.2f", e.value).c_str(), TableColour(at.colour));
        }
    }
}

void CRankingPane::OnPaint()
{
    PlaceTitleNotes();
    CTablePane::OnPaint();
}

void CRankingPane::PaintLayers(CDC& mem)
{
    if (CBrush* brush = PaneGdi().Brush(6))
        mem.FillRect(&view, brush);
    mem.SetBkMode(TRANSPARENT);
    DrawHeader(mem);
    // The header's fitting may have moved the column edges the titles span.
    PlaceTitleNotes();
    DrawCells(mem);
}

} // namespace moxavel
