/*
 * Shows four tables in one grid: the clients, their assets, the holders of each held security, and
 * the held securities with their quotes. ProcessMsg turns a table message or a timer tick into a
 * call of ShowTable, which sizes and clears the grid, records the mode, writes the headings and
 * runs the fill method for that kind. The fill methods read the broker store directly and take no
 * lock themselves, so their callers, the constructor and ShowTable, hold the module lock from the
 * row count to the last cell.
 */
#include "account_plugin/panes/ClientTablePane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneScrollBar.h"

#include <algorithm>

namespace moxavel {

namespace {

// A heading and the flag handed on with it to SetColumnName.
struct ClientColumnName {
    const char* name;
    bool numeric;
};

// The position in each of these arrays is the column index the fill methods write to, so a heading
// and its SetCell call must move together. The array lengths 7, 12, 13 and 11 match the column
// counts given to SetSize.
const ClientColumnName kClientListNames[] = {{"ID  号", false}, {"昵称", false}, {"实名", false}, {"性别", false},
                                             {"出生日", false}, {"电话", false}, {"住址", false}};
const ClientColumnName kClientAssetNames[] = {
    {"姓    名", false}, {"总市值", true}, {"资金", true},   {"总资产", true}, {"持股一", false}, {"持仓量", true},
    {"持股二", false},   {"持仓量", true}, {"持股三", false}, {"持仓量", true}, {"持股四", false}, {"持仓量", true}};
const ClientColumnName kStockHolderNames[] = {
    {"名称", false},     {"代码", false},   {"现价", true},      {"总手", true},   {"涨幅", true},
    {"持仓人一", false}, {"持仓量", true},  {"持仓人二", false}, {"持仓量", true}, {"持仓人三", false},
    {"持仓量", true},    {"持仓人四", false}, {"持仓量", true}};
const ClientColumnName kHeldStockNames[] = {
    {"名称", false},     {"代码", false},     {"现价", true},     {"总手", true},     {"涨幅", true},     {"流通股本", true},
    {"叫买", true},      {"叫卖", true},      {"持仓市值", true}, {"持仓手数", true}, {"持仓人数", true}};

// Percentage change from ref to last: 10.50 against 10.00 gives 5.00. The floor of 0.001 keeps a
// zero ref from dividing by zero.
float ChangeAgainst(float last, float ref) { return (last - ref) * 100.0f / std::max(ref, 0.001f); }

} // namespace

CClientTablePane::CClientTablePane(HWND host) : CTablePane(host)
{
    kind = 48;
    currentKey = 0;
    defaultColumnWidth = 70;
    selectedRow = selectedColumn = 0;
    CBrokerData* data = PaneData();
    plat::CsLock lock(ModuleSync().sync);
    // SetSize must precede SetNames, which stops at columnCount, and the fill, which stops at
    // DataRows. Without a data store the table starts with no rows and the timer tries again.
    SetSize(7, data ? data->UserCount() : 0);
    ClearCells();
    tableMode = 0;
    SetNames(48);
    FillClientList();
}

std::string CClientTablePane::ChangeText(const QuoteInfo& q)
{
    return PaneFormat("%.2f%%", ChangeAgainst(q.lastPrice, q.refPrice));
}

COLORREF CClientTablePane::ChangeColour(const QuoteInfo& q)
{
    // An unchanged price counts as a rise here and takes colour 5.
    return q.lastPrice - q.refPrice >= 0 ? TableColour(5) : TableColour(6);
}

// Compares with secondPrice, while ChangeColour uses refPrice, so a row and its percentage cell
// can differ in colour.
COLORREF CClientTablePane::HeldRowColour(const QuoteInfo& q)
{
    return q.lastPrice - q.secondPrice > 0 ? TableColour(5) : TableColour(6);
}

// Maps the mode back to the kind number that ShowTable accepts; the timer uses it to rebuild the
// table on display.
int CClientTablePane::GetKind()
{
    switch (tableMode) {
    case 0: return 48;
    case 1: return 64;
    case 2: return 80;
    default: return 96;
    }
}

void CClientTablePane::SetNames(int k)
{
    const ClientColumnName* names = nullptr;
    int n = 0;
    switch (k) {
    case 48: names = kClientListNames; n = int(std::size(kClientListNames)); break;
    case 64: names = kClientAssetNames; n = int(std::size(kClientAssetNames)); break;
    case 80: names = kStockHolderNames; n = int(std::size(kStockHolderNames)); break;
    case 96: names = kHeldStockNames; n = int(std::size(kHeldStockNames)); break;
    // An unknown kind leaves the headings as they are.
    default: return;
    }
    for (int i = 0; i < n && i < columnCount; ++i)
        SetColumnName(i, names[i].name, names[i].numeric);
}

int CClientTablePane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (host != hostWindow)
        return 0;
    switch (message) {
    case WM_SIZE:
        // The base class handles the new size first, then both scroll messages run with zero
        // parameters. The return keeps the base from handling WM_SIZE a second time.
        CTablePane::ProcessMsg(host, message, wParam, lParam);
        ProcessMsg(host, kGridHScrollMessage, 0, 0);
        ProcessMsg(host, kGridVScrollMessage, 0, 0);
        return 0;
    case WM_TIMER:
        // A client list that already has rows is left alone; an empty one is retried, and the
        // other three tables are rebuilt to pick up changed data.
        if (DataRows() == 0 || tableMode != 0)
            ProcessMsg(host, kPaneTableKind, WPARAM(GetKind()), 0);
        break;
    case kPaneTableKind: ShowTable(int(wParam)); break;
    default: break;
    }
    return CTablePane::ProcessMsg(host, message, wParam, lParam);
}

void CClientTablePane::ShowTable(int k)
{
    // Compared before the switch below changes tableMode. A timer refresh passes the current kind
    // and so keeps the selection.
    if (k != GetKind())
        selectedRow = selectedColumn = 0;
    firstColumn = vScrollPos = hOffset = vOffset = 0;
    CBrokerData* data = PaneData();
    // Held until the method returns, so the counts taken here still match the lists the fill
    // methods walk.
    plat::CsLock lock(ModuleSync().sync);
    const int clients = data ? data->UserCount() : 0;
    const auto* holders = data ? data->HoldersBySecurity() : nullptr;
    const int securities = holders ? int(holders->size()) : 0;
    switch (k) {
    case 48:
        SetSize(7, clients);
        ClearCells();
        tableMode = 0;
        SetNames(48);
        // No SortRows here, unlike the other kinds: FillClientList does its own ordering.
        FillClientList();
        break;
    case 64:
        SetSize(12, clients);
        ClearCells();
        tableMode = 1;
        SetNames(64);
        FillClientAssets();
        SortRows();
        break;
    case 80:
        SetSize(13, securities);
        ClearCells();
        tableMode = 2;
        SetNames(80);
        FillStockHolders();
        SortRows();
        break;
    case 96:
        SetSize(11, securities);
        ClearCells();
        tableMode = 3;
        SetNames(96);
        FillHeldStocks();
        SortRows();
        break;
    default: break;
    }
    // Either bar may be missing, hence the null test.
    for (CPaneScrollBar* bar : {HScrollBar(), VScrollBar()})
        if (bar)
            bar->SetPos(0);
}

void CClientTablePane::FillClientList()
{
    CBrokerData* data = PaneData();
    const std::vector<UserRecord>* users = data ? data->UserList() : nullptr;
    if (!users || users->empty() || DataRows() == 0)
        return;
    // Sorting pointers leaves the store's own list in place. They point into that list and are
    // valid only while the caller's lock is held.
    std::vector<const UserRecord*> order;
    for (const UserRecord& u : *users)
        order.push_back(&u);
    // Ids are compared as numbers, so 9 comes before 10, and equal ids keep the store's order.
    // This happens before the rows are cut to the table size, so the cut follows the sorted order.
    const bool byNumber = sortColumn == 0;
    if (byNumber) {
        if (sortDirection >= 0)
            std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->id < b->id; });
        else
            std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->id > b->id; });
    }
    const COLORREF colour = ModuleColour(9);
    const int rows = std::min(DataRows(), int(order.size()));
    for (int i = 0; i < rows; ++i) {
        const UserRecord& u = *order[size_t(i)];
        SetCell(0, i, PaneFormat("%u", u.id).c_str(), colour);
        SetCell(1, i, PaneFormat("%s", FieldString(u.nickname).c_str()).c_str(), colour);
        SetCell(2, i, PaneFormat("%s", FieldString(u.fullName).c_str()).c_str(), colour);
        SetCell(3, i, u.sex != 0 ? "男" : "女", colour);
        SetCell(4, i, PaneFormat("%u", u.birthDate).c_str(), colour);
        SetCell(5, i, PaneFormat("%s", FieldString(u.telephone).c_str()).c_str(), colour);
        SetCell(6, i, PaneFormat("%s", FieldString(u.address).c_str()).c_str(), colour);
        rowKeys[size_t(i)] = int32_t(u.id);
    }
    // The other columns can be sorted only once their cells are filled.
    if (!byNumber)
        SortRows();
}

// Rows are written in the store's order; ShowTable sorts them afterwards.
void CClientTablePane::FillClientAssets()
{
    CBrokerData* data = PaneData();
    const std::vector<UserRecord>* users = data ? data->UserList() : nullptr;
    if (!users)
        return;
    const int c = CurrencyIndex();
    const int rows = std::min(DataRows(), int(users->size()));
    for (int i = 0; i < rows; ++i) {
        const UserRecord& u = (*users)[size_t(i)];
        rowKeys[size_t(i)] = int32_t(u.id);
        SetRowColour(i, ModuleColour(9));
        SetCell(0, i, PaneFormat("%s", FieldString(u.fullName).c_str()).c_str(), ModuleColour(9));
        const UserSummary* s = data->GetUserSummary(u.id);
        // A client without a summary keeps the name and row key, with the figures left blank.
        if (!s)
            continue;
        // Cash is held in thousandths while marketValue is not: 1234500 becomes 1234.50 before the
        // two are added.
        const double cash = double(s->cash[c]) * 0.001;
        SetCell(1, i, PaneFormat("%.2f", s->marketValue[c]).c_str(), TableColour(9));
        SetCell(2, i, PaneFormat("%.2f", cash).c_str(), ModuleColour(8));
        SetCell(3, i, PaneFormat("%.2f", cash + s->marketValue[c]).c_str(), TableColour(5));
        int n = 0;
        for (const auto& [key, quantity] : s->quantities[c]) {
            // Only four name and quantity pairs fit: n = 0 fills columns 4 and 5, n = 3 fills 10
            // and 11, the last of the twelve. Further holdings are not shown.
            if (n == 4)
                break;
            const SecurityInfo info = data->GetSecurityInfo(KeyCode(key).c_str(), KeyMarket(key));
            SetCell(4 + 2 * n, i, PaneFormat("%s", FieldString(info.name).c_str()).c_str(), ModuleColour(9));
            SetCell(5 + 2 * n, i, PaneFormat("%d", quantity).c_str(), TableColour(9));
            ++n;
        }
    }
}

// Writes one row per security, with up to four holders beside the quote. The quantities per holder
// come from each user's summary in the selected currency, whereas the total comes from the holder
// list.
void CClientTablePane::FillStockHolders()
{
    CBrokerData* data = PaneData();
    const auto* holders = data ? data->HoldersBySecurity() : nullptr;
    if (!holders)
        return;
    const auto* counts = data->HolderCountMap();
    const int c = CurrencyIndex();
    int i = 0;
    for (const auto& [key, list] : *holders) {
        if (i >= DataRows())
            break;
        const std::string code = KeyCode(key);
        const int market = KeyMarket(key);
        const SecurityInfo info = data->GetSecurityInfo(code.c_str(), market);
        const QuoteInfo q = data->GetQuoteInfo(code.c_str(), market);
        const COLORREF rowColour = q.lastPrice - q.secondPrice >= 0 ? TableColour(5) : TableColour(6);
        SetRowColour(i, rowColour);
        SetCell(0, i, PaneFormat("%s", FieldString(info.name).c_str()).c_str(), TableColour(8));
        SetCell(1, i, code.c_str(), TableColour(8));
        SetCell(2, i, PaneFormat("%.2f", q.lastPrice).c_str(), rowColour);
        SetCell(3, i, PaneFormat("%d", list.totalQuantity).c_str(), TableColour(9));
        SetCell(4, i, ChangeText(q).c_str(), ChangeColour(q));
        int count = int(list.holderIds.size());
        // The count map can only lower the number of holders shown: six ids with a count of 3 give
        // three names, and a security absent from the map gives none. Without the map the id list
        // alone decides.
        if (counts) {
            const auto it = counts->find(key);
            count = std::min(count, it == counts->end() ? 0 : int(it->second));
        }
        // The fourth holder, n = 3, takes columns 11 and 12, the last of the thirteen.
        for (int n = 0; n < 4 && n < count; ++n) {
            const int32_t holder = list.holderIds[size_t(n)];
            const UserRecord* u = data->GetUser(uint32_t(holder));
            SetCell(5 + 2 * n, i, PaneFormat("%s", u ? FieldString(u->fullName).c_str() : "").c_str(), TableColour(8));
            // A holder with no summary, or with no holding under this currency, keeps the name but
            // gets a blank quantity.
            if (const UserSummary* s = data->GetUserSummary(uint32_t(holder))) {
                const auto held = s->quantities[c].find(key);
                if (held != s->quantities[c].end())
                    SetCell(6 + 2 * n, i, PaneFormat("%d", held->second).c_str(), TableColour(9));
            }
        }
        // The row key is the first holder's id, or 0 when the list is empty.
        rowKeys[size_t(i)] = list.holderIds.empty() ? 0 : list.holderIds.front();
        ++i;
    }
}

// Walks the same holder map as FillStockHolders, but sums up each security instead of naming its
// holders.
void CClientTablePane::FillHeldStocks()
{
    CBrokerData* data = PaneData();
    const auto* holders = data ? data->HoldersBySecurity() : nullptr;
    if (!holders)
        return;
    int i = 0;
    for (const auto& [key, list] : *holders) {
        if (i >= DataRows())
            break;
        const std::string code = KeyCode(key);
        const int market = KeyMarket(key);
        const SecurityInfo info = data->GetSecurityInfo(code.c_str(), market);
        const QuoteInfo q = data->GetQuoteInfo(code.c_str(), market);
        const COLORREF rowColour = HeldRowColour(q);
        SetRowColour(i, rowColour);
        SetCell(0, i, PaneFormat("%s", FieldString(info.name).c_str()).c_str(), TableColour(8));
        SetCell(1, i, code.c_str(), TableColour(8));
        SetCell(2, i, PaneFormat("%.2f", q.lastPrice).c_str(), rowColour);
        SetCell(3, i, PaneFormat("%d", list.totalQuantity).c_str(), TableColour(9));
        SetCell(4, i, ChangeText(q).c_str(), ChangeColour(q));
        // The data hold no share capital: the column reads 0.00.
        SetCell(5, i, PaneFormat("%.2f", 0.0).c_str(), rowColour);
        SetCell(6, i, PaneFormat("%.2f", q.extra[0]).c_str(), rowColour);
        SetCell(7, i, PaneFormat("%.2f", q.extra[1]).c_str(), rowColour);
        // Multiplied as double, since a float product would lose digits on large positions; 12.50
        // times 300 gives 3750.00.
        SetCell(8, i, PaneFormat("%.2f", double(q.lastPrice) * list.totalQuantity).c_str(), rowColour);
        SetCell(9, i, PaneFormat("%d", list.totalQuantity).c_str(), rowColour);
        // Counts every id in the list, without the limit the holder table takes from the count
        // map.
        SetCell(10, i, PaneFormat("%d", int(list.holderIds.size())).c_str(), rowColour);
        // These rows stand for a security and not for one client, so the key is 0.
        rowKeys[size_t(i)] = 0;
        ++i;
    }
}

} // namespace moxavel
