/*
 * Decides which function pages the client offers and records the functions placed on them.
 * CurrentPageTableInputs gathers the login facts, settings and loaded modules, and BuildPageTable
 * turns them into g_pageTable and the pane width. Build the pages before adding tree items,
 * because AddFunctionTreeItem copies the page's name from the table into the registry.
 * CorrectCurrentPage belongs after a rebuild, when the current page may be gone.
 */
#include "trading/shell/app/FunctionItems.h"

#include <algorithm>
#include <cstring>

#include "platform/ini/Profile.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/ReplyText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/app/TradeModules.h"

PageTable g_pageTable;
FunctionRegistry g_functionRegistry;
int g_pageStartIndex[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_leftPaneWidth = 130;
int g_currentPageId = kPageStock;
int g_shownPageId = kPageStock;

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    // Lowest byte first on every machine: 2134 (0x0856) is stored as 56 08 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr int kWideFunction = 2134;

} // namespace

// Fixed layout of 66 bytes: page at 0, function at 4, text at 8, image at 58, handle at 62. The
// text field must be exactly 50 bytes to fill its gap. Fields are written one by one because the
// layout leaves no room for alignment padding.
void WriteFunctionItem(const FunctionItem& item, uint8_t out[66])
{
    Put32(out, uint32_t(item.pageId));
    Put32(out + 4, uint32_t(item.functionId));
    std::memcpy(out + 8, item.text, sizeof item.text);
    Put32(out + 58, uint32_t(item.imageIndex));
    Put32(out + 62, item.handle);
}

FunctionItem ReadFunctionItem(const uint8_t in[66])
{
    FunctionItem item {};
    item.pageId = int32_t(Get32(in));
    item.functionId = int32_t(Get32(in + 4));
    std::memcpy(item.text, in + 8, sizeof item.text);
    // Input bytes need not contain a closing zero, so one is forced.
    item.text[sizeof item.text - 1] = 0;
    item.imageIndex = int32_t(Get32(in + 58));
    item.handle = Get32(in + 62);
    return item;
}

// Returns false and changes nothing when the table is full; a null name is stored as an empty one.
bool PageTable::Add(int pageId, const char* name)
{
    if (count >= kMaxPages)
        return false;
    PageTableEntry& e = entries[count++];
    e = PageTableEntry {};
    e.pageId = pageId;
    CopyTextField(e.name, sizeof e.name, name ? name : "");
    return true;
}

PageTableEntry* PageTable::Find(int pageId)
{
    const int i = IndexOf(pageId);
    return i < 0 ? nullptr : &entries[i];
}

int PageTable::IndexOf(int pageId) const
{
    // With a page id entered twice, the first entry is found.
    for (int i = 0; i < count && i < kMaxPages; ++i)
        if (entries[i].pageId == pageId)
            return i;
    return -1;
}

void ClearFunctionRegistry()
{
    g_functionRegistry = FunctionRegistry {};
    for (int& i : g_pageStartIndex)
        i = -1;
}

// Builds the item the caller attaches to the tree and, if asked, a registry entry for it. When the
// registry is full the item is still returned, only without an entry.
FunctionItem AddFunctionTreeItem(int pageId, int functionId, int imageIndex, uint32_t item, const char* text,
                                 int registerIt)
{
    const std::string t = text ? text : "";
    if (registerIt && g_functionRegistry.count < FunctionRegistry::kMaxEntries) {
        FunctionRegistryEntry& r = g_functionRegistry.entries[g_functionRegistry.count++];
        r = FunctionRegistryEntry {};
        r.functionId = functionId;
        // Ids from 65536 up carry the function number in their upper half: 327683 gives 5. Smaller
        // ids are the number itself.
        r.functionNumber = functionId >= 65536 ? functionId >> 16 : functionId;
        CopyTextField(r.text, sizeof r.text, t);
        r.item = item;
        r.pageId = pageId;
        // For a page not in the table the name stays empty.
        if (const PageTableEntry* p = g_pageTable.Find(pageId))
            std::memcpy(r.pageName, p->name, sizeof r.pageName);
    }
    FunctionItem f {};
    f.pageId = pageId;
    f.functionId = functionId;
    CopyTextField(f.text, sizeof f.text, t);
    f.imageIndex = imageIndex;
    f.handle = item;
    return f;
}

void BuildPageTable(const PageTableInputs& in)
{
    PageTable& t = g_pageTable;
    // Starts from an empty table, which also drops the view pointers of the former pages.
    t = PageTable {};
    const int stockPage = in.futuresAccount ? kPageFutures : kPageStock;
    // A futures account has no fund page.
    const bool fund = in.fundAccount && !in.futuresAccount;
    if (!fund) {
        // A single main page is called "全部". When an ETF page joins it, the entry just added is
        // renamed to its own kind, for example "股票" beside "ETF". Module and custom pages do not
        // cause this renaming.
        t.Add(stockPage, "全部");
        if (in.etfTrading) {
            CopyTextField(t.entries[t.count - 1].name, 20, in.futuresAccount ? "期货" : "股票");
            t.Add(kPageEtf, "ETF");
        }
    } else if (in.fundOnly) {
        t.Add(kPageFund, "全部");
        if (in.etfTrading) {
            CopyTextField(t.entries[t.count - 1].name, 20, "基金");
            t.Add(kPageEtf, "ETF");
        }
    } else {
        t.Add(stockPage, "股票");
        t.Add(kPageFund, "基金");
        if (in.etfTrading)
            t.Add(kPageEtf, "ETF");
    }
    if (!in.moduleTabName.empty())
        t.Add(kPageModule, in.moduleTabName.c_str());
    if (in.showZx)
        t.Add(kPageCustom, "自选");
    g_leftPaneWidth = in.hasWideFunction ? 140 : 130;
}

PageTableInputs CurrentPageTableInputs()
{
    PageTableInputs in;
    in.futuresAccount = g_loginFacts.futuresAccount != 0;
    in.fundAccount = g_loginFacts.openFundPage != 0;
    in.fundOnly = g_loginFacts.fundOnlyAccount != 0;
    in.etfTrading = g_loginFacts.etfPage != 0;
    // The custom page is shown unless the setting turns it off, as a missing key counts as 1.
    in.showZx = int(GetPrivateProfileIntA("OTHER", "SHOWZX", 1, g_clientConfig.connectCfg.c_str()));
    // The first module of type 6 names the module page; without one the name stays empty and no
    // such page is added.
    for (const LoadedTradeModule& m : LoadedTradeModules())
        if (m.type == 6) {
            in.moduleTabName = m.tabName;
            break;
        }
    // Keeps the loop inside the id array even if the stored count is larger.
    const int n = std::min(g_brokerSettings.wtgnCount, BrokerSettings::kMaxFunctions);
    for (int i = 0; i < n; ++i) {
        const int fn = g_brokerSettings.wtgnId[i];
        if (fn == kWideFunction && fn > 0 && fn < 32768 && IsWtFunctionSupported(short(fn))) {
            in.hasWideFunction = true;
            break;
        }
    }
    return in;
}

void BuildPageTable()
{
    BuildPageTable(CurrentPageTableInputs());
}

void CorrectCurrentPage()
{
    // BuildPageTable puts in at least one page, so after it the first entry is there to fall back
    // on. g_shownPageId is not touched.
    if (g_pageTable.IndexOf(g_currentPageId) < 0)
        g_currentPageId = g_pageTable.entries[0].pageId;
}

plat::Wnd* FindFunctionView(int pageId)
{
    PageTableEntry* e = g_pageTable.Find(pageId);
    // Null means either an unknown page or a page that has no view yet.
    return e ? e->view : nullptr;
}
