/*
 * Sorts securities into small kind numbers by market and leading code digits, and builds on that
 * the lists, price limits and flags that depend on the kind. List requests arrive as a packed
 * reference or a block id, pass through GetCategoryStocks, and end in a rule run over the whole
 * table, a stored member table or a block file; each writes 16-bit security numbers to the
 * caller's array and returns how many. No array size is passed, so the caller must bring room for
 * the longest result. The functions work on whatever StockStore() returns at the call, and most
 * give 0 or -1 without a store. The switches in TableState() alter some kinds and lists.
 */
#include "terminal/market/StockKind.h"

#include "terminal/market/EtfTable.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Called for every quote of a scan: the prefix is compared in place (a
// shorter code differs at its end, so nothing past it is read).
bool Starts(const char* code, const char* prefix)
{
    if (!code)
        return false;
    for (; *prefix; ++prefix, ++code)
        if (*code != *prefix)
            return false;
    return true;
}

// A row's position is the listKind that GetCategoryStocks takes, so rows can't be reordered:
// FindDualListedStock asks for row 6 by number. flagsOn goes to ListStocksByKind while
// separateFunds is set, flagsOff otherwise.
struct ListDef {
    const char* name;
    int markets;
    int flagsOn;
    int flagsOff;
};
const ListDef kLists[14] = {
    {"1、上证Ａ股", 1, 0x001, 0x205}, {"2、上证Ｂ股", 1, 0x002, 0x002}, {"3、深证Ａ股", 0, 0x081, 0x285},
    {"4、深证Ｂ股", 0, 0x002, 0x002}, {"5、上证债券", 1, 0x058, 0x178}, {"6、深证债券", 0, 0x058, 0x178},
    {"7、深沪Ａ股", 3, 0x081, 0x285}, {"8、深沪Ｂ股", 3, 0x002, 0x002}, {"9、深沪债券", 3, 0x058, 0x178},
    {"10.深沪基金", 3, 0x004, 0x004}, {"11.所有商品", 3, 0, 0},        {"12.所有指数", 3, 153, 153},
    {"13.中小企业", 0, 0x080, 0x080}, {"14.深沪权证", 3, 0x020, 0x020},
};

bool IsBondKindStockKind(int kind) { return (kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15); }

// Rounds half up to three decimals. The extra 0.001 lifts a half that binary storage holds
// slightly low: 1.2345 gives 1234.5 + 0.501 = 1235.001, cut to 1.235.
double Round3(double v) { return std::trunc(v * 1000 + 0.501) / 1000; }

// u is the number of price steps in one unit of money, 100 or 1000. Going up, the rise itself is
// rounded to whole steps before it is added: 10.05 at 10% gives trunc(100.5 + 0.501) = 101 steps,
// so 11.06. Going down, the reduced price is rounded once: trunc(904.5 + 0.501) = 905, so 9.05.
double PercentLimit(double x, double u, double pct, int upper)
{
    if (upper) {
        double g = std::trunc(x * u * pct + 0.501);
        return std::trunc(u * (x + g / u) + 0.501) / u;
    }
    return std::trunc(x * u * (1 - pct) + 0.501) / u;
}

// Records of both exchanges that pass a test, in number order.
template <class Test> int ListMatching(int16_t* out, Test test)
{
    CStockDataStore* store = StockStore();
    if (!store || !out)
        return 0;
    int n = 0;
    int count = store->GetStockCount(10);
    for (int16_t i = 0; i < count; ++i) {
        const StockRecord* r = store->GetStock(i);
        if (r && test(*r))
            out[n++] = i;
    }
    return n;
}

} // namespace

// For markets 2 to 63 the kind is the market number itself, so a kind such as 10 has its share
// meaning only together with market 0 or 1. A null code is taken as empty and falls to the default
// of its market.
int GetStockKind(int market, const char* code)
{
    if (market >= 2 && market <= 63)
        return market;
    if (!code)
        code = "";
    char c0 = code[0];
    char c1 = c0 ? code[1] : 0;
    if (market == 0) {
        // Codes with 002 form a kind of their own only while smeBoard is set; otherwise they count
        // as the other 00 codes. Code testing for main shares therefore has to accept both 0 and
        // 8.
        if (Starts(code, "00"))
            return Starts(code, "002") && TableState().smeBoard ? 8 : 0;
        if (Starts(code, "03") || Starts(code, "08"))
            return 1;
        if (Starts(code, "10"))
            return 2;
        if (Starts(code, "11"))
            return 3;
        if (Starts(code, "12"))
            return 4;
        if (Starts(code, "13"))
            return 5;
        if (Starts(code, "15") || Starts(code, "16"))
            return 19;
        if (Starts(code, "17") || Starts(code, "18"))
            return 6;
        if (c0 == '2')
            return 7;
        if (c0 == '4')
            return 20;
        return 9;
    }
    if (market == 1) {
        // The numeric value splits the codes that begin with 0: 000001 reads as 1 and gives 18,
        // 010107 reads as 10107 and gives 12.
        if (c0 == '0')
            return std::atol(code) <= 30 ? 18 : 12;
        // The two-digit tests here and below must stay ahead of the one-digit tests: after c0 ==
        // '1' the 12 codes would never reach 13, and after c0 == '5' the 58 codes would never
        // reach 11.
        if (Starts(code, "75") || Starts(code, "77"))
            return 12;
        if (Starts(code, "12"))
            return 13;
        if (c0 == '1')
            return 14;
        if (c0 == '2')
            return 15;
        if (Starts(code, "58"))
            return 11;
        if (c0 == '5')
            return 16;
        if (c0 == '6')
            return 10;
        if (Starts(code, "900"))
            return 17;
        (void)c1;
        return 18;
    }
    return 18;
}

const char* GetMarketPrefix(int market)
{
    return market == 0 ? "sz" : market == 1 ? "sh" : "ds";
}

const char* GetCategoryListName(int list)
{
    return list >= 0 && list < 14 ? kLists[list].name : nullptr;
}

// Numbers 0 and 1 are fixed blocks, and user blocks start at 2, hence the shift by two. The result
// is never null; an empty text means no such block, which LoadBlockStocks tests for.
const char* GetBlockShortName(int blockNumber)
{
    if (blockNumber == 0)
        return "ZXG";
    if (blockNumber == 1)
        return "TJG";
    UserBlockNames* names = UserBlockNames::Get();
    const char* name = names && blockNumber > 1 ? names->ShortName(blockNumber - 2) : nullptr;
    return name ? name : "";
}

int LoadBlockStocks(int blockNumber, int16_t* out)
{
    CStockDataStore* store = StockStore();
    const char* shortName = GetBlockShortName(blockNumber);
    // The short name becomes part of a path, so it must be a plain file name and not empty.
    if (!store || !out || !*shortName || !plat::IsPlainFileName(shortName))
        return 0;
    std::string path = store->UserFolder() + "blocknew\\" + shortName + ".blk";
    plat::File f;
    // Create without truncate keeps an existing file's contents and makes an absent one, which
    // then reads as an empty list.
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate
                          | plat::File::typeBinary))
        return 0;
    std::string bytes;
    char chunk[65536];
    for (UINT got; (got = f.Read(chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, got);
    // Stops the output at the number of securities in the table. Repeated lines are not merged, so
    // without this limit a long file could write more entries than there are securities.
    int limit = store->GetStockCount(10) + store->GetExtCount();
    int n = 0;
    size_t pos = 0;
    while (pos < bytes.size() && n < limit) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        // Blank lines end here, so the line[0] below is a real character.
        if (b == std::string::npos)
            continue;
        line.erase(0, b);
        int market;
        std::string code;
        size_t hash = line.find('#');
        // Two line forms are read: 1600000 is market 1 with code 600000, while a market of more
        // than one digit needs the separator, as in 31#00700.
        if (hash != std::string::npos) {
            market = std::atoi(line.substr(0, hash).c_str());
            code = line.substr(hash + 1);
        } else {
            market = line[0] - '0';
            code = line.substr(1);
        }
        int16_t number = store->GetNumberByCodeInMarket(code.c_str(), market);
        // A code the table doesn't know is dropped without notice, so the result can be shorter
        // than the file.
        if (number >= 0)
            out[n++] = number;
    }
    return n;
}

int ListRegionOrIndustryStocks(int industry, int index, int16_t* out)
{
    if (industry ? (index < 0 || index > 51) : (index < 0 || index > 31))
        return 0;
    // The index counts from 0 and the record fields from 1, so index 0 selects records holding 1.
    return ListMatching(out, [&](const StockRecord& r) { return (industry ? r.industry : r.region) == index + 1; });
}

int ListThirdBoardStocks(int16_t* out)
{
    return ListMatching(out, [](const StockRecord& r) { return r.market == 0 && r.code[0] == '4'; });
}

int ListCode8Stocks(int16_t* out)
{
    return ListMatching(out, [](const StockRecord& r) { return r.code[0] == '8' && !Starts(r.code, "88888"); });
}

// Blocks with one of the names below are worked out afresh from the records and their stored
// members are ignored; the other blocks use the stored list.
int ListSpecialBlockStocks(int index, int16_t* out)
{
    SpecialBlockTable& t = SpecialBlocks();
    CStockDataStore* store = StockStore();
    if (!store || !out || index < 0 || index >= t.count || index >= kMaxSpecialBlocks)
        return 0;
    const SpecialBlockEntry& e = t.entries[index];
    char name[10] = {};
    // The tenth byte stays zero, so a name that fills all nine bytes still ends for strcmp.
    std::memcpy(name, e.name, 9);
    if (!std::strcmp(name, "中小企业"))
        return ListMatching(out, [](const StockRecord& r) { return r.market == 0 && Starts(r.code, "002"); });
    if (!std::strcmp(name, "三板证券"))
        return ListThirdBoardStocks(out);
    if (!std::strcmp(name, "退市警示"))
        return ListMatching(out, [](const StockRecord& r) { return std::strstr(r.name, "*ST") != nullptr; });
    if (!std::strcmp(name, "次新股")) {
        int32_t date = TableState().dataDate;
        return ListMatching(out, [date](const StockRecord& r) {
            int kind = GetStockKind(r.market, r.code);
            // With dates written as yyyymmdd, taking off 10000 goes back one year: 20240315
            // becomes 20230315. That day itself and the data date are both left out, and only
            // share kinds pass.
            return r.listingDate > date - 10000 && r.listingDate != date && (kind == 0 || kind == 8 || kind == 10);
        });
    }
    if (!std::strcmp(name, "基金通"))
        return ListMatching(out, [](const StockRecord& r) { return r.market == 1 && Starts(r.code, "519"); });
    if (!std::strcmp(name, "ST板块"))
        return ListMatching(out, [](const StockRecord& r) { return std::strstr(r.name, "ST") != nullptr; });
    int n = 0;
    // Both limits are needed: count may exceed the 400 members read here. Numbers that no longer
    // name a security are skipped, so the output holds no gaps.
    for (int i = 0; i < e.count && i < 400; ++i)
        if (store->GetStock(e.members[i]))
            out[n++] = e.members[i];
    return n;
}

int ListConceptBlockStocks(int index, int16_t* out)
{
    ConceptBlockTable& t = ConceptBlocks();
    CStockDataStore* store = StockStore();
    if (!store || !out || index < 0 || index >= t.count || index >= kMaxConceptBlocks)
        return 0;
    const ConceptBlockEntry& e = t.entries[index];
    int n = 0;
    for (int i = 0; i < e.count && i < 820; ++i)
        if (store->GetStock(e.members[i]))
            out[n++] = e.members[i];
    return n;
}

// The order of the tests decides which argument rules. A listKind of 50 to 99 wins over any
// blockId, and 14 to 17 do too; the fixed lists 0 to 13 also need blockId -1. To select by
// blockId, pass a listKind outside all of these, such as -1.
int GetCategoryStocks(int blockId, int listKind, int16_t* out)
{
    CStockDataStore* store = StockStore();
    if (!store || !out)
        return 0;
    if (listKind >= 50 && listKind <= 99)
        return store->ListExtMarketStocks(listKind - 50, out, kMaxExchangeStocks);
    if (blockId == -1 && listKind >= 0 && listKind <= 13) {
        const ListDef& d = kLists[listKind];
        return store->ListStocksByKind(d.markets, TableState().separateFunds ? d.flagsOn : d.flagsOff, out);
    }
    switch (listKind) {
    case 14: return LoadBlockStocks(0, out);
    case 15: return LoadBlockStocks(1, out);
    case 16: return ListThirdBoardStocks(out);
    case 17: return ListCode8Stocks(out);
    default: break;
    }
    if (blockId < 0)
        return 0;
    // Block ids 0 to 99 are user blocks, and the shift by two steps over the fixed block numbers 0
    // and 1.
    if (blockId < 100)
        return LoadBlockStocks(blockId + 2, out);
    if (blockId >= 400)
        return ListConceptBlockStocks(blockId - 400, out);
    if (blockId >= 300)
        return ListSpecialBlockStocks(blockId - 300, out);
    if (blockId < 200)
        return ListRegionOrIndustryStocks(0, blockId - 100, out);
    return ListRegionOrIndustryStocks(1, blockId - 200, out);
}

// The low half holds the class and the high half the index: 0x00050003 is class 3, index 5, which
// becomes block id 305 and so special block 5. An index of 100 or more is refused because it would
// run into the id range of the next class.
int GetBlockRefStocks(uint32_t packedRef, int16_t* out)
{
    int cls = static_cast<int>(packedRef & 0xFFFF);
    int index = static_cast<int>(packedRef >> 16);
    // Kind 0 the built-in lists 0-17, 1-4 regions, industries, special and
    // concept blocks (100 of each at most), 5 the user blocks.
    if (index < 0 || index >= 100 || (cls == 0 && index > 17))
        return 0;
    if (cls == 0)
        return GetCategoryStocks(-1, index, out);
    if (cls == 5)
        return GetCategoryStocks(index, -1, out);
    if (cls > 4)
        return 0;
    return GetCategoryStocks(index + 100 * cls, -1, out);
}

// Looks for the A share of the same company by comparing share counts, since the records hold no
// direct link. The first match in list order wins. When it returns 0 the outputs are untouched;
// codeOut needs room for the record's code and its end.
int FindDualListedStock(char* codeOut, int* marketOut, const char* code, int market)
{
    CStockDataStore* store = StockStore();
    if (!store || !code)
        return 0;
    StockRecord* b = store->FindStock(code, market);
    if (!b)
        return 0;
    int kind = GetStockKind(b->market, b->code);
    if (kind != 7 && kind != 17)
        return 0;
    // One extra element keeps data() usable when the table is empty.
    std::vector<int16_t> list(static_cast<size_t>(store->GetStockCount(10)) + 1);
    int n = GetCategoryStocks(-1, 6, list.data());
    const int fields[3] = {FIN_ZGB, FIN_GJG, FIN_FRG};
    // Share counts that are zero on the B share say nothing about the
    // company (the loader clears state and legal-person shares), so they do
    // not count as equal; with only the total left, it alone decides.
    int evidence = 0;
    for (int f : fields)
        if (b->finance[f] >= 1)
            ++evidence;
    if (b->finance[FIN_ZGB] < 1)
        return 0;
    // With a total of 1000 and zeros in the other two fields, evidence is 1 and an equal total is
    // enough. With two or three filled fields, two must agree.
    int needed = evidence >= 2 ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        const StockRecord* a = store->GetStock(list[i]);
        if (!a)
            continue;
        int k = GetStockKind(a->market, a->code);
        if (k == 7 || k == 17)
            continue;
        int equal = 0;
        // The counts are floating-point, so a difference below one share counts as equal.
        for (int f : fields)
            if (b->finance[f] >= 1 && std::fabs(a->finance[f] - b->finance[f]) < 1)
                ++equal;
        if (equal >= needed) {
            if (codeOut)
                std::strcpy(codeOut, a->code);
            if (marketOut)
                *marketOut = a->market;
            return 1;
        }
    }
    return 0;
}

// A result of 0 stands for no limit or one that can't be worked out. The name is tested before the
// kind, so an ST security gets 5% whatever its kind.
float CalcLimitPrice(const StockRecord* record, float basePrice, int upper)
{
    if (!record)
        return 0;
    double x = basePrice;
    double u = GetPriceDecimals(record) == 3 ? 1000 : 100;
    const char* name = record->name;
    if (std::strstr(name, "ST") || name[0] == 'S')
        return static_cast<float>(PercentLimit(x, u, 0.05, upper));
    if (name[0] == 'N')
        return 0;
    int kind = GetStockKind(record->market, record->code);
    if (IsBondKindStockKind(kind))
        return 0;
    if (kind == 20)
        return static_cast<float>(PercentLimit(x, u, 0.05, upper));
    // These kinds take their limit from the underlying share's possible move in money, and use the
    // stored closes of both; basePrice plays no part.
    if (kind == 1 || kind == 11) {
        CStockDataStore* store = StockStore();
        if (!store)
            return 0;
        RelatedStockEntry related[100];
        int n = store->GetRelatedStocks(record, related, 100);
        const StockRecord* under = nullptr;
        for (int i = 0; i < n && i < 100; ++i) {
            // The twelfth byte stays zero, so a code filling all 11 bytes still ends.
            char code[12] = {};
            std::memcpy(code, related[i].code, 11);
            int m = related[i].market;
            StockRecord* r = (m == 0 || m == 1) ? store->FindStock(code, m) : store->FindStockAnyMarket(code);
            if (!r || r == record)
                continue;
            int k = GetStockKind(r->market, r->code);
            // The loop runs on after a hit, so the last fitting relation is used. Both closes must
            // be positive, as the formulas below start from them.
            if ((k == 10 || k == 0) && r->storedClose >= 0.0001f && record->storedClose >= 0.0001f)
                under = r;
        }
        if (!under)
            return 0;
        double ratio = record->finance[FIN_CQTZ] < 0.0001f ? 1.0 : record->finance[FIN_CQTZ];
        double s = under->storedClose;
        double w = record->storedClose;
        double v;
        if (GetStockKind(under->market, under->code) == 10) {
            // The call goes only one level deep, because an underlying of kind 10 can't enter this
            // branch. With closes 10.00 and 2.000, ratio 1 and an upper limit of 11.00, the result
            // is 2 + 1 * 1.25 = 3.25.
            double limit = CalcLimitPrice(under, under->storedClose, upper);
            v = upper ? w + (limit - s) * ratio * 1.25 : w - (s - limit) * ratio * 1.25;
            v = Round3(v);
            return v < 0.0001 ? 0.0f : static_cast<float>(v);
        }
        v = upper ? w + ratio * (Round3(1.1 * s) - s) * 1.25 : w - (s - Round3(0.9 * s)) * ratio * 1.25;
        v = Round3(v);
        // A lower limit that falls to zero or below becomes the smallest step, 0.001, so it isn't
        // taken for no limit: closes 10 and 1 at ratio 1 give 1 - 1.25, hence 0.001.
        if (v < 0.0001)
            return upper ? 0.0f : 0.001f;
        return static_cast<float>(v);
    }
    return static_cast<float>(PercentLimit(x, u, 0.1, upper));
}

int16_t GetReferenceIndex(int16_t number)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return -1;
    const StockRecord* r = store->GetStock(number);
    // An unknown number is treated as security 14; if that is absent too, the index of market 1 is
    // used.
    if (!r)
        r = store->GetStock(14);
    if (!r || r->market != 0)
        return store->GetNumberByCodeInMarket("999999", 1);
    if (Starts(r->code, "30") || Starts(r->code, "37") || Starts(r->code, "38"))
        return store->GetNumberByCodeInMarket("399006", 0);
    return store->GetNumberByCodeInMarket("399001", 0);
}

// a walks 1, 2, 3, 5, 8 and stops once it passes n: for 7 it ends at 8 and gives false. Zero and
// negative numbers give false at once.
bool IsFibonacciNumber(int n)
{
    long a = 1, b = 2;
    while (a <= n) {
        if (a == n)
            return true;
        long c = a + b;
        a = b;
        b = c;
    }
    return false;
}

SpecialBlockTable& SpecialBlocks()
{
    static SpecialBlockTable table;
    return table;
}

ConceptBlockTable& ConceptBlocks()
{
    static ConceptBlockTable table;
    return table;
}

std::string ConceptBlockNameAt(int index)
{
    const ConceptBlockTable& t = ConceptBlocks();
    // The count is capped at the array size as well, so a larger count can't lead past the names.
    if (index < 0 || index >= std::min(t.count, kMaxConceptBlocks))
        return {};
    return std::string(t.names[index], strnlen(t.names[index], sizeof t.names[index]));
}

QuoteRefreshState& QuoteRefresh()
{
    static QuoteRefreshState state;
    return state;
}

int RefreshAllQuotesIfDue(int intervalSeconds)
{
    QuoteRefreshState& s = QuoteRefresh();
    CStockDataStore* store = StockStore();
    if (!TableState().online || !store)
        return 0;
    // Tables that are not of the trading date get a single refresh.
    if (TableState().notCurrent && s.refreshed)
        return 0;
    // afternoonClose is in minutes and lastRefresh in seconds of the day: with 900, a refresh at
    // 54000 or later was the last one.
    if (s.lastRefresh >= s.afternoonClose * 60 && s.lastRefresh < 24 * 3600)
        return 0;
    if (!s.mainWindowNormal)
        return 0;
    int now;
    if (s.secondsNow) {
        now = s.secondsNow();
    } else {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        now = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    }
    // A negative lastRefresh means none yet. The substitute lies just beyond the interval, so the
    // first call passes even at midnight: with 30 seconds, 0 - (-31) = 31.
    int last = s.lastRefresh < 0 ? -intervalSeconds - 1 : s.lastRefresh;
    if (now - last <= intervalSeconds)
        return 0;
    int count = std::min(store->GetStockCount(10), static_cast<int>(sizeof s.list / sizeof s.list[0]));
    for (int i = 0; i < count; ++i)
        s.list[i] = static_cast<int16_t>(i);
    s.listCount = count;
    // The list and the time are stored before the command is sent, so its receiver finds them
    // ready and a nested call is held back by the interval.
    s.lastRefresh = now;
    s.refreshed = true;
    if (s.sendRefreshCommand)
        s.sendRefreshCommand(s.mainWindow);
    return 1;
}

namespace {

bool CodeIs(const StockRecord* s, const char* code) { return std::strncmp(s->code, code, 6) == 0; }

// The code alone can't tell the index 000001 from a share with the same code, so SecurityKindOf
// asks this only after IsIndexStock.
int IndexFamilyOf(const StockRecord* s)
{
    if (CodeIs(s, "999999") || CodeIs(s, "000001"))
        return 0;
    if (CodeIs(s, "399001"))
        return 1;
    if (CodeIs(s, "399300") || CodeIs(s, "000300"))
        return 2;
    if (CodeIs(s, "399101"))
        return 3;
    return -1;
}

} // namespace

SecurityKind SecurityKindOf(const StockRecord* stock, int market)
{
    SecurityKind k;
    if (!stock)
        return k;
    k.index = IsIndexStock(stock) != 0;
    if (k.index) {
        k.csi300 = CodeIs(stock, "399300") || CodeIs(stock, "000300");
        k.indexFamily = IndexFamilyOf(stock);
    }
    // The kind follows the market argument, not the record's own market, so the caller must pass
    // the matching one.
    const int kind = GetStockKind(market, stock->code);
    // Narrower than IsBondKindStockKind, which also takes kinds 3 to 5 and 13 to 15.
    k.bond = kind == 2 || kind == 12;
    k.warrant = kind == 1 || kind == 11;
    k.share = kind == 0 || kind == 7 || kind == 8 || kind == 10 || kind == 17;
    k.fund = kind == 6 || kind == 16;
    k.listedEtf = IsListedEtf(stock) != 0;
    // These two flags look at the code digits alone, so they can be set along with the kind flags
    // above and in either market.
    k.code15or16 = stock->code[0] == '1' && (stock->code[1] == '5' || stock->code[1] == '6');
    k.code5Not50 = stock->code[0] == '5' && stock->code[1] != '0';
    k.newListing = stock->name[0] == 'N';
    k.exMinuteRequest = NeedsExsolvedMinuteRequest(stock) != 0;
    k.exQuoteRequest = NeedsExsolvedQuoteRequest(stock) != 0;
    return k;
}
