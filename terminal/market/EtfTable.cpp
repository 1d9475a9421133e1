/*
 * Decides from a security's market, code, kind and previous close whether requests for it need the
 * three-decimal form, and applies the user's saved switches to the server's warning list. The
 * three tests share one flag and answer 0 for a null record or while it is off, so
 * SetServerThreeDecimals must run before they are asked. Shanghai funds are matched against the
 * built-in table, Shenzhen ones by code prefix alone. LoadServerWarnFlags works on the list
 * ServerWarnings returns, so that must be filled first.
 */
#include "terminal/market/EtfTable.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/StockRecord.h"

#include "platform/ini/Profile.h"

#include <cstdio>
#include <cstring>
#include <string>

const EtfEntry kEtfTable[kEtfCount] = {
    {1, "510050", "上证50  ETF", "510051", "000016"},
    {1, "510180", "上证180 ETF", "510181", "000010"},
    {1, "510880", "上证红利ETF", "510881", "000015"},
    {0, "159901", "深证100 ETF", "159901", "399004"},
    {0, "159902", "中小板  ETF", "159902", "399101"},
};

namespace {

bool g_threeDecimals = false;

// A terminated copy of the record's code, which may fill its field with no NUL; text must stay
// longer than that field.
struct Code {
    explicit Code(const StockRecord* s)
    {
        const size_t n = strnlen(s->code, sizeof(s->code));
        std::memcpy(text, s->code, n);
        text[n] = '\0';
    }
    bool startsWith(const char* p) const { return std::strncmp(text, p, std::strlen(p)) == 0; }
    char text[10] = {};
};

bool OnShanghaiTable(const StockRecord* stock, const Code& code)
{
    if (stock->market != 1)
        return false;
    for (const EtfEntry& e : kEtfTable)
        if (e.market == 1 && std::strcmp(e.code, code.text) == 0)
            return true;
    return false;
}

bool ShenzhenFund(const StockRecord* stock, const Code& code)
{
    return stock->market == 0 && (code.startsWith("15") || code.startsWith("16"));
}

// The previous close of the security's current quote; a record that is not
// the store's own is looked up by its code, and one the store does not know
// falls back to the close its code table carried.
float PreviousClose(const StockRecord* stock, const Code& code)
{
    CStockDataStore* store = StockStore();
    if (store != nullptr) {
        if (store->GetNumberOf(stock) >= 0)
            return store->GetPrevClose(stock);
        if (const StockRecord* own = store->FindStock(code.text, stock->market))
            return store->GetPrevClose(own);
    }
    return stock->storedClose;
}

} // namespace

void SetServerThreeDecimals(bool on) { g_threeDecimals = on; }
bool ServerHasThreeDecimals() { return g_threeDecimals; }

int IsListedEtf(const StockRecord* stock)
{
    if (stock == nullptr || !g_threeDecimals)
        return 0;
    const Code code(stock);
    // Narrower than ShenzhenFund: 159901 passes here, while 160505 counts only for the two request
    // tests.
    if (stock->market == 0 && code.startsWith("1599"))
        return 1;
    return OnShanghaiTable(stock, code) ? 1 : 0;
}

int NeedsExsolvedMinuteRequest(const StockRecord* stock)
{
    if (stock == nullptr || !g_threeDecimals)
        return 0;
    const Code code(stock);
    if (ShenzhenFund(stock, code)) {
        // The limit is inclusive, and a previous close of 0 also answers 1.
        return PreviousClose(stock, code) <= 10.0f ? 1 : 0;
    }
    return OnShanghaiTable(stock, code) ? 1 : 0;
}

int NeedsExsolvedQuoteRequest(const StockRecord* stock)
{
    if (stock == nullptr || !g_threeDecimals)
        return 0;
    const Code code(stock);
    if (ShenzhenFund(stock, code) || OnShanghaiTable(stock, code))
        return 1;
    const int kind = GetStockKind(stock->market, code.text);
    return kind == 2 || kind == 12 ? 1 : 0;
}

ServerWarnList& ServerWarnings()
{
    static ServerWarnList list;
    return list;
}

void LoadServerWarnFlags()
{
    ServerWarnList& list = ServerWarnings();
    // Bounds the count to the array: -1 gives 0 and 250 gives 200.
    const int count = list.count < 0 ? 0 : (list.count > kMaxServerWarnItems ? kMaxServerWarnItems : list.count);
    if (count == 0)
        return;
    const std::string file = CoreGlobals().userFolder + "srvwarn.dat";
    char key[128];
    for (int i = 0; i < count; ++i) {
        ServerWarnItem& item = list.items[i];
        const int nameLen = static_cast<int>(strnlen(item.shortName, sizeof(item.shortName)));
        std::snprintf(key, sizeof(key), "%d#%.*s", item.number, nameLen, item.shortName);
        // The current switch is passed as the default, so a missing key changes nothing. Only the
        // low byte is kept: a stored 256 becomes 0.
        const UINT flag = GetPrivateProfileIntA("WARNFLAG", key, item.enabled, file.c_str());
        item.enabled = static_cast<int8_t>(static_cast<uint8_t>(flag));
    }
}
