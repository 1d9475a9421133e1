/*
 * Shows how much single stocks contribute to one of four stock indexes, as a ranked list with one
 * tab per index. When the dialog opens, BuildMemberLists picks the members of each tab and
 * computes their weights once. From then on FillList feeds last prices into the list of the tab on
 * show, sorts its entries by contribution and rebuilds m_rows. Tab changes, the tab message and
 * the timer lead to FillList, so m_tab has to name the tab on show. A column click reorders m_rows
 * without new prices, and export writes the list as displayed.
 */
#include "terminal/analysis/IndexContribDlg.h"

#include "terminal/view/ListExport.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/lists/GenieKeyWnd.h"

#include "platform/fs/Path.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/ui/DialogParts.h"
#include "platform/wnd/Messages.h"
#include "shared/ui/AppMessageBox.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// For tabs 1 and 2 listName is also the key by which Candidates finds the special block, so it
// must match the block's name byte for byte; the caption is free to differ, as it does for tab 2.
struct ContribTabRow {
    const char* caption;
    const char* indexCode;
    int indexMarket; // 0 Shenzhen, 1 Shanghai
    const char* listName;
};
// The position of a row is the tab number that IsMember, ShareBase and Candidates switch on, so
// reordering rows means changing those too.
constexpr ContribTabRow kContribTabs[4] = {
    {"上证指数", "000001", 1, "上证指数"},
    {"深证成指", "399001", 0, "深证成指"},
    {"沪深300指数", "000300", 1, "沪深300"},
    {"中小板指", "399101", 0, "中小板指"},
};

// The order must match the cells FillList pushes and the flags in kContribNumeric.
constexpr ListColumn kContribColumns[6] = {
    {"股票代码", 70}, {"股票名称", 70}, {"贡献点数", 70}, {"昨收盘", 60}, {"参与计算股本(万)", 110}, {"名次", 40},
};
// Names (column 1) compare as texts: as numbers they would all be equal.
constexpr bool kContribNumeric[6] = {false, false, true, true, false, true};

bool CodeStarts(const StockRecord& r, const char* prefix)
{
    return std::strncmp(r.code, prefix, std::strlen(prefix)) == 0;
}

// The length is bounded because a name or code may fill its array with no terminating zero.
std::string ContribCode(const char* code, size_t n) { return std::string(code, strnlen(code, n)); }

// The special block of that name, -1 when there is none.
int SpecialBlockNamed(const char* name)
{
    const SpecialBlockTable& t = SpecialBlocks();
    for (int i = 0; i < std::min(t.count, kMaxSpecialBlocks); ++i)
        if (ContribCode(t.entries[i].name, sizeof t.entries[i].name) == name)
            return i;
    return -1;
}

} // namespace

// Rounds a ratio up to the top of its band: 0.08 stays 0.08, 0.23 becomes 0.3 and 0.75 becomes 1.
// Zero and negative ratios come back unchanged.
float BandedFreeFloatRatio(float ratio)
{
    if (ratio <= 0.1f)
        return ratio;
    // Small margins keep 0.3 (which floats hold as 0.30000001) in its own band.
    static const float kBands[6] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    for (float b : kBands)
        if (ratio <= b + 1e-6f)
            return b;
    return 1.0f;
}

CIndexContribDlg::CIndexContribDlg(HWND frame, QWidget* parent)
    : CRankedListDlg(frame, IDD, u"個股對指數的貢獻度", {}, parent)
{
    auto* exportButton = new QPushButton(u"導出"_qs, this);
    SetItemId(exportButton, IDC_EXPORT);
    // Inserting at count minus one keeps the last button of the row last.
    m_buttons->insertWidget(m_buttons->count() - 1, exportButton);
    connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
}

void CIndexContribDlg::OnTabChanged(int tab)
{
    if (tab != m_tab) {
        m_tab = tab;
        FillList(tab);
    }
}

BOOL CIndexContribDlg::OnInitDialog()
{
    // Removing and adding tabs makes QTabBar emit currentChanged; blocking it keeps a fill from
    // starting before the member lists exist.
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count())
        m_tabs->removeTab(0);
    for (const ContribTabRow& t : kContribTabs)
        m_tabs->addTab(ShownText(t.caption));
    m_tabs->setCurrentIndex(0);
    m_tab = 0;
    m_icons = {TerminalIcon(325)};
    SetListColumns(m_list, kContribColumns, 6);
    // Must come before FillList, which shows no rows for a tab whose m_usable flag is not set.
    BuildMemberLists();
    FillList(0);
    StartTimer(kTimer, kTimerMs);
    return TRUE;
}

// Narrows what Candidates offers. Stocks whose name begins with N are out on every tab, even when
// a block lists them.
bool CIndexContribDlg::IsMember(int tab, const StockRecord& r, int dataDate)
{
    if (r.name[0] == 'N')
        return false;
    switch (tab) {
    case 0:
        if (r.market != 1 || !(CodeStarts(r, "6") || CodeStarts(r, "90")))
            return false;
        // A listing date before 20000102, including 0, passes without a day count. Later listings
        // need more than 13 days: 13 is still out, 14 is in.
        return r.listingDate < 20000102 || DaysBetweenDates(dataDate, r.listingDate) > 13;
    case 3: return r.market == 0 && CodeStarts(r, "002");
    default: return true; // the blocks say
    }
}

// Gives the share count that weighs a stock. On tab 2 the ratio of tradable shares to the
// remainder is banded first: with a remainder of 1000 and 230 tradable, 0.23 becomes 0.3 and the
// result is 300.
float CIndexContribDlg::ShareBase(int tab, const StockRecord& r)
{
    const float free = r.finance[FIN_ZGB] - r.finance[FIN_HG] - r.finance[FIN_BG];
    switch (tab) {
    case 0: return CodeStarts(r, "90") ? r.finance[FIN_BG] : free;
    case 2:
        // Keeps the division below away from a zero, tiny or negative divisor; such a stock counts
        // with no shares.
        if (free < 0.0001f)
            return 0;
        return free * BandedFreeFloatRatio(r.tradableShares / free);
    default: return r.tradableShares;
    }
}

std::vector<int16_t> CIndexContribDlg::Candidates(int tab) const
{
    std::vector<int16_t> out;
    CStockDataStore* store = StockStore();
    if (!store)
        return out;
    if (tab == 1 || tab == 2) {
        const int b = SpecialBlockNamed(kContribTabs[tab].listName);
        if (b < 0)
            return out;
        std::vector<int16_t> members(400);
        const int n = ListSpecialBlockStocks(b, members.data());
        out.assign(members.begin(), members.begin() + std::clamp(n, 0, 400));
        return out;
    }
    const int market = tab == 0 ? 1 : 0;
    // Store numbers run through Shenzhen first, then Shanghai. With 2000 Shenzhen stocks, Shanghai
    // index 5 is number 2005.
    const int base = market == 1 ? store->Count(0) : 0;
    for (int i = 0; i < store->Count(market); ++i) {
        const StockRecord* r = store->GetStockInMarket(market, static_cast<int16_t>(i));
        if (!r)
            continue;
        if (tab == 0 ? CodeStarts(*r, "6") || CodeStarts(*r, "9") : CodeStarts(*r, "002"))
            out.push_back(static_cast<int16_t>(base + i));
    }
    return out;
}

void CIndexContribDlg::BuildMemberLists()
{
    CStockDataStore* store = StockStore();
    const int dataDate = TableState().dataDate;
    for (int t = 0; t < 4; ++t) {
        // Stays false unless the list begins and ComputeWeights returns nonzero, so a failed tab
        // shows empty while the others still work.
        m_usable[t] = false;
        if (!store)
            continue;
        const ContribTabRow& row = kContribTabs[t];
        QuoteSnapshot index{};
        // The security table keeps the Shanghai composite as "999999".
        if (!store->GetQuoteByCode(row.indexCode, row.indexMarket, &index) &&
            !(t == 0 && store->GetQuoteByCode("999999", 1, &index)))
            index.prevClose = 0;
        if (!m_lists[t].Begin(row.listName, index.prevClose, kCapacity))
            continue;
        for (int16_t n : Candidates(t)) {
            StockRecord* r = store->GetStock(n);
            if (!r || !IsMember(t, *r, dataDate))
                continue;
            QuoteSnapshot q{};
            if (!store->GetQuote(r, &q))
                continue;
            m_lists[t].Add(r->market, r->code, q.prevClose, ShareBase(t, *r));
        }
        m_usable[t] = m_lists[t].ComputeWeights() != 0;
    }
}

// Clears the rows first, so a missing store or an unusable tab leaves an empty list rather than
// the previous tab's rows.
void CIndexContribDlg::FillList(int tab)
{
    if (tab < 0 || tab > 3)
        return;
    m_rows.clear();
    CStockDataStore* store = StockStore();
    if (store && TableState().online)
        RefreshAllQuotesIfDue(120);
    int count = 0;
    const IndexStockEntry* entries = m_usable[tab] ? m_lists[tab].GetEntries(&count) : nullptr;
    if (store && entries) {
        for (int16_t n : Candidates(tab)) {
            StockRecord* r = store->GetStock(n);
            QuoteSnapshot q{};
            if (r && store->GetQuote(r, &q))
                m_lists[tab].UpdatePrice(r->market, r, q.last);
        }
        // Fetched again after the price updates; sorting a copy leaves the list's own order alone.
        entries = m_lists[tab].GetEntries(&count);
        std::vector<IndexStockEntry> sorted(entries, entries + count);
        // Largest first; equal contributions by code, so ranks repeat.
        std::stable_sort(sorted.begin(), sorted.end(), [](const IndexStockEntry& a, const IndexStockEntry& b) {
            if (a.contribution != b.contribution)
                return a.contribution > b.contribution;
            return std::strcmp(a.code, b.code) < 0;
        });
        for (const IndexStockEntry& e : sorted) {
            const int16_t number = store->GetNumberByCodeInMarket(e.code, e.market);
            if (number < 0)
                continue;
            ListRow row;
            row.number = number;
            row.icon = 0;
            row.shownColumn = 1;
            char text[64];
            row.cells.push_back(ContribCode(e.code, sizeof e.code));
            const char* name = store->GetStockName(number);
            row.cells.push_back(name ? name : "");
            std::snprintf(text, sizeof text, "%.2f", e.contribution);
            row.cells.push_back(text);
            std::snprintf(text, sizeof text, "%.3f", e.basePrice);
            row.cells.push_back(text);
            std::snprintf(text, sizeof text, "%12.2f", e.shares);
            row.cells.push_back(text);
            // Ranks count the rows kept, so an entry skipped for lack of a number leaves no gap.
            std::snprintf(text, sizeof text, "%d", static_cast<int>(m_rows.size()) + 1);
            row.cells.push_back(text);
            m_rows.push_back(std::move(row));
        }
    }
    // Records the order just built, so every refill, the timer's included, returns to
    // contribution, largest first.
    m_sort.column = 2;
    m_sort.descending = true;
    ShowRows();
}

void CIndexContribDlg::ShowRows() { ShowListRows(m_list, m_rows, m_icons); }

// Unlike OnTabChanged, this refills even when the tab is already current.
void CIndexContribDlg::SelectTab(int tab)
{
    if (tab < 0 || tab > 3)
        return;
    m_tab = tab;
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    FillList(tab);
}

void CIndexContribDlg::OnColumnClick(int column)
{
    if (column < 0 || column >= 6)
        return;
    // Click updates the direction that the sort reads next. Rank cells are stored text, so they
    // keep the contribution rank under any other order.
    m_sort.Click(column);
    SortListRows(m_rows, column, kContribNumeric[column], m_sort.descending);
    ShowRows();
}

// The chooseFile and openFile hooks, when set, replace the file dialog and the system opener. A
// cancelled choice or failed write ends quietly, before the question about opening the file.
void CIndexContribDlg::OnExport()
{
    std::string path;
    const std::string defaultName = "贡献度.txt";
    if (chooseFile) {
        if (!chooseFile(defaultName, &path))
            return;
    } else {
        const QString chosen = QFileDialog::getSaveFileName(
            this, QString(), ShownText(defaultName),
            ShownText("文本文件(*.txt)") + u" (*.txt);;"_qs + ShownText("所有文件(*.*)") + u" (*)"_qs);
        if (chosen.isEmpty())
            return;
        path = plat::ToWinPath(chosen.toStdString());
    }
    if (!ExportListCtrlToText(m_list->model(), path))
        return;
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    if (openFile)
        openFile(path);
    else
        plat::OpenUrl(path);
}

LRESULT CIndexContribDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgSelectTab) {
        const intptr_t tab = static_cast<intptr_t>(wParam);
        // A tab out of range is ignored, yet the message still counts as handled.
        if (tab >= 0 && tab <= 3)
            SelectTab(static_cast<int>(tab));
        return 0;
    }
    if (message == WM_TIMER && wParam == kTimer) {
        FillList(m_tab);
        return 0;
    }
    return CRankedListDlg::OnMessage(message, wParam, lParam);
}
