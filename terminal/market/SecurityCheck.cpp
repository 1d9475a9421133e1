/*
 * Answers questions about single securities for highlighting, Level-2 access, alerts and warrants,
 * and looks after related lists and caches. The thresholds and status-bar stocks are copied from
 * the user settings into one shared object by LoadSecurityCheckSettings, so that must run before
 * the checks that read them. The alert scan list is rebuilt from the alert settings, the user
 * switches and the stock store into another shared object. Warrant values chain three steps: side
 * from the name, underlying from the related stocks, then the figures from both quotes.
 */
#include "terminal/market/SecurityCheck.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "terminal/market/UserNotice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// Whether the text holds the word (m > 0). The places where the word's
// first and last bytes both stand are found 32 at a time and only those are
// compared whole: a string's find compared the word at every byte equal to
// its first, which in plain text is one in a few dozen.
bool TextHasWord(const char* text, size_t n, const char* w, size_t m)
{
    if (m > n)
        return false;
    size_t i = 0;
#if defined(__x86_64__)
    const __m128i first = _mm_set1_epi8(w[0]);
    const __m128i last = _mm_set1_epi8(w[m - 1]);
    // The furthest load starts at p + m + 15 and reads 16 bytes, so a block needs m + 31 bytes
    // from i. With m = 4 that is 35 bytes.
    for (; i + m + 31 <= n; i += 32) {
        const char* p = text + i;
        const __m128i f0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first);
        const __m128i f1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), first);
        const __m128i l0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1)), last);
        const __m128i l1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m + 15)), last);
        // Bit k is set when a word starting at p + k would have the right first and last byte. The
        // second half fills bits 16 to 31.
        uint32_t both = uint32_t(_mm_movemask_epi8(_mm_and_si128(f0, l0))) |
                        uint32_t(_mm_movemask_epi8(_mm_and_si128(f1, l1))) << 16;
        // Each pass clears the lowest set bit, so candidates are compared in text order.
        for (; both; both &= both - 1)
            if (std::memcmp(p + __builtin_ctz(both), w, m) == 0)
                return true;
    }
#endif
    // Every start before i has been ruled out by now, so only the remaining tail is searched.
    // Without SSE2 i is 0 and this searches the whole text.
    return memmem(text + i, n - i, w, m) != nullptr;
}

// Picks the kinds to which the big-volume and big-amount thresholds apply; other securities are
// never flagged.
bool IsShareKind(const StockRecord* r)
{
    int k = GetStockKind(r->market, r->code);
    return k == 0 || k == 7 || k == 8 || k == 10 || k == 17;
}

bool SameEntry(const AlertStockEntry& e, const StockRecord& r)
{
    // Seven bytes go into a zeroed buffer of eight, so the code is terminated even if the entry's
    // field is full. The length test rejects a longer code that agrees in the first six
    // characters.
    char code[8] = {};
    std::memcpy(code, e.code, 7);
    return e.market == r.market && std::strncmp(code, r.code, 6) == 0 && std::strlen(code) == std::strlen(r.code);
}

// Days since 0000-03-01 of a yyyymmdd date.
long DayNumberSecurityCheck(int32_t date)
{
    long y = date / 10000, m = date / 100 % 100, d = date % 100;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // last. 20240229 and 20240301 thus come out exactly one day apart. Only differences between
    // two results are used.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d;
}

// The tables own the blocks their entries point to; FreeStockDataCaches deletes them.
StockDataCacheEntry g_cacheTables[2][6000];

} // namespace

SecurityCheckSettings& SecurityChecks()
{
    static SecurityCheckSettings settings;
    return settings;
}

// Copies the values, so a later change of the user settings has no effect on the checks until this
// runs again.
void LoadSecurityCheckSettings()
{
    SecurityCheckSettings& s = SecurityChecks();
    const UserSettingsRecord& u = UserSettings();
    s.bigVolume = u.HLIGHTNOWVOL;
    s.bigAmount = u.HLIGHTAMOUT;
    for (int i = 0; i < 4; ++i) {
        s.statusStocks[i].code = u.StatusGP_Code[i];
        s.statusStocks[i].market = static_cast<uint8_t>(u.StatusGP_SetCode[i]);
    }
}

AlertSettings& Alerts()
{
    static AlertSettings settings;
    return settings;
}

AlertStockList& AlertList()
{
    static AlertStockList list;
    return list;
}

int IsBigVolume(uint32_t volume, const StockRecord* record)
{
    // A negative threshold is raised to 0 first; cast to unsigned as it is, it would become huge
    // and flag nothing. With 0 every share is flagged.
    return record && IsShareKind(record) && volume >= static_cast<uint32_t>(std::max(0, SecurityChecks().bigVolume));
}

int IsBigAmount(float amount, const StockRecord* record)
{
    // The setting counts in ten thousands: 50 means an amount of 500000.
    return record && IsShareKind(record) && amount >= SecurityChecks().bigAmount * 10000.0f;
}

int IsStatusBarStock(const StockRecord* record)
{
    if (!record)
        return 0;
    for (const auto& s : SecurityChecks().statusStocks)
        if (!s.code.empty() && s.market == record->market && s.code == record->code)
            return 1;
    return 0;
}

int HasLevel2Quotes()
{
    const SecurityCheckSettings& s = SecurityChecks();
    return s.level2Logged && (s.level2Shanghai || s.level2Shenzhen);
}

int IsLevel2Stock(const StockRecord* record)
{
    // Being logged in with one exchange's rights is not enough: the right must be for the record's
    // own exchange, and indexes never qualify.
    if (!record || !HasLevel2Quotes() || IsIndexStock(record))
        return 0;
    const SecurityCheckSettings& s = SecurityChecks();
    return (record->market == 0 && s.level2Shenzhen) || (record->market == 1 && s.level2Shanghai);
}

int CheckTradeLoggedIn(HWND parent)
{
    SecurityCheckHost* host = SecurityCheckHost::Get();
    // A missing host counts as a negative status, which returns 0 without a message. Otherwise bit
    // 0 tells whether trading is logged in, and only when it is clear does the user see the
    // notice.
    const int status = host ? host->TradeStatus() : -1;
    if (status < 0)
        return 0;
    if (status & 1)
        return 1;
    AskUser(parent, "交易系统尚未登录!不能使用此功能", MB_OK | MB_ICONWARNING);
    return 0;
}

int StockKeyMatches(const StockRecord* key, const char* code, int market)
{
    if (!key || !code || std::strcmp(key->code, code) != 0)
        return 0;
    // A market other than 0 or 1 acts as a wildcard, leaving the code alone to decide.
    return (market != 0 && market != 1) || market == key->market;
}

// Returns the position in the price-warning list, or -1. The position holds only until that list
// changes.
int FindPriceWarnStock(int16_t number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(number) : nullptr;
    if (!r)
        return -1;
    const auto& list = Alerts().priceWarn;
    for (size_t i = 0; i < list.size(); ++i)
        if (SameEntry(list[i], *r))
            return static_cast<int>(i);
    return -1;
}

// Counts up to the date of the loaded data, not today's. A result of 0 can also mean that the
// stock or one of the dates is unknown, or that the listing lies after the data date.
int GetDaysSinceListing(int16_t number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(number) : nullptr;
    if (!r || r->listingDate <= 0 || TableState().dataDate <= 0)
        return 0;
    long days = DayNumberSecurityCheck(TableState().dataDate) - DayNumberSecurityCheck(r->listingDate);
    return days < 0 ? 0 : static_cast<int>(days);
}

// A setting below 1 counts as 1, as does every other period type.
int GetPeriodMultiple(int periodType)
{
    // The N-minute and N-day charts' periods (user.ini MinNNum, DayNNum).
    if (periodType == 8)
        return std::max(1, UserSettings().MinNNum);
    if (periodType == 9)
        return std::max(1, UserSettings().DayNNum);
    return 1;
}

int GetWarrantSide(const StockRecord* warrant)
{
    if (!warrant)
        return 0;
    size_t len = strnlen(warrant->name, sizeof warrant->name);
    if (len <= 2)
        return 0;
    // The mark may be followed by one more character, so both last places are checked: "ABCP" and
    // "ABCP1" both give -1, the put side. Names without it count as calls, and those of two bytes
    // or fewer have no side.
    if (warrant->name[len - 1] == 'P' || warrant->name[len - 2] == 'P')
        return -1;
    return 1;
}

const StockRecord* FindRelatedUnderlying(const StockRecord* warrant)
{
    CStockDataStore* store = StockStore();
    if (!warrant || !store)
        return nullptr;
    int kind = GetStockKind(warrant->market, warrant->code);
    if (kind != 1 && kind != 11)
        return nullptr;
    RelatedStockEntry related[100];
    int n = store->GetRelatedStocks(warrant, related, 100);
    // Bounded by the array as well as by n, so a count above 100 cannot lead past the entries.
    for (int i = 0; i < n && i < 100; ++i) {
        char code[12] = {};
        std::memcpy(code, related[i].code, 11);
        int m = related[i].market;
        // An entry without a Shenzhen or Shanghai market is looked up by code in any market.
        StockRecord* r = (m == 0 || m == 1) ? store->FindStock(code, m) : store->FindStockAnyMarket(code);
        if (!r || r == warrant)
            continue;
        int k = GetStockKind(r->market, r->code);
        // The first related stock of kind 0 or 10 wins, so the order of the related list decides.
        if (k == 0 || k == 10)
            return r;
    }
    return nullptr;
}

void CalcWarrantValues(const StockRecord* warrant, const QuoteSnapshot* quote, float* gearing, float* intrinsic,
                       float* premiumPercent)
{
    // The outputs are cleared before any check, so each early return leaves zeros in those that
    // were passed. The figures themselves need all three pointers.
    if (gearing)
        *gearing = 0;
    if (intrinsic)
        *intrinsic = 0;
    if (premiumPercent)
        *premiumPercent = 0;
    if (!warrant || !quote || !gearing || !intrinsic || !premiumPercent)
        return;
    double k = warrant->finance[FIN_TZMGJZ];
    int side = GetWarrantSide(warrant);
    if (k < 0.0001 || side == 0)
        return;
    const StockRecord* under = FindRelatedUnderlying(warrant);
    CStockDataStore* store = StockStore();
    if (!under || !store)
        return;
    QuoteSnapshot uq;
    store->GetQuote(const_cast<StockRecord*>(under), &uq);
    double u = uq.last < 0.0001f ? uq.prevClose : uq.last;
    // Without a last price the previous close stands in, here and for the underlying.
    double w = quote->last < 0.0001f ? quote->prevClose : quote->last;
    // The conversion ratio; a missing one counts as 1 and so keeps the divisions by r valid.
    double r = warrant->finance[FIN_CQTZ] < 0.0001f ? 1.0 : warrant->finance[FIN_CQTZ];
    if (w > 0.0001)
        *gearing = static_cast<float>(u / (w / r));
    // Call example: exercise price 10, underlying 12, warrant 1.5, ratio 0.5. One whole share
    // costs 3 in warrants, so gearing is 12 / 3 = 4, intrinsic value (12 - 10) * 0.5 = 1 and
    // premium (13 / 12 - 1) * 100, about 8.33.
    if (side > 0) {
        *intrinsic = static_cast<float>((u - k) * r);
        if (w > 0.0001 && u > 0.0001)
            *premiumPercent = static_cast<float>(((w / r + k) / u - 1) * 100);
    } else {
        *intrinsic = static_cast<float>((k - u) * r);
        // Put example: exercise price 10, underlying 8, warrant 1.5, ratio 0.5 gives (1 - 7 / 8) *
        // 100 = 12.5.
        if (w > 0.0001 && u > 0.0001)
            *premiumPercent = static_cast<float>((1 - (k - w / r) / u) * 100);
    }
}

int ClassifyRadarSignal(int type, int direction)
{
    // The type indexes the direction table below, so it is checked first.
    if (type < 0 || type > 23)
        return 2;
    int setting = SecurityChecks().radarDirections[type];
    // A setting of 1 or -1 fixes the result at 0 or 1 whatever the direction. Otherwise only four
    // types follow the direction, and the rest give the neutral 2.
    if (setting == 1)
        return 0;
    if (setting == -1)
        return 1;
    if (type == 2 || type == 5 || type == 6 || type == 21)
        return direction == 0 ? 0 : direction == 1 ? 1 : 2;
    return 2;
}

// Rebuilds the scan list in two stages: stocks in the chosen range, if warnings are on or
// conditions exist, then the price-warning stocks, if their switch is on. The return value is the
// size of the price-warning list, or 0 with that switch off; the length of the result is
// list.count.
int BuildAlertStockList()
{
    AlertStockList& list = AlertList();
    for (auto& n : list.numbers)
        n = -1;
    list.count = 0;
    CStockDataStore* store = StockStore();
    const AlertSettings& a = Alerts();
    if (!store)
        return 0;
    const UserSettingsRecord& us = UserSettings();
    if (us.WarnSwitch || a.conditionCount > 0) {
        std::vector<int16_t> favourites;
        if (a.range != 0 && a.range != 2) {
            // Room for every stock of the store, regular and extended, plus one; then cut to the
            // number loaded.
            favourites.resize(static_cast<size_t>(store->GetStockCount(10) + store->GetExtCount()) + 1);
            favourites.resize(static_cast<size_t>(LoadBlockStocks(0, favourites.data())));
        }
        int count = store->GetStockCount(10);
        for (int16_t i = 0; i < count && list.count < 6000; ++i) {
            const StockRecord* r = store->GetStock(i);
            // Stocks without a stored close are left out, here and in the second stage.
            if (!r || r->storedClose < 0.0001f)
                continue;
            bool take = false;
            if (a.range == 0) {
                int k = GetStockKind(r->market, r->code);
                take = k == 0 || k == 8 || k == 10;
            } else if (a.range == 2) {
                for (const auto& e : a.custom)
                    if (SameEntry(e, *r)) {
                        take = true;
                        break;
                    }
            } else {
                for (int16_t f : favourites)
                    if (f == i) {
                        take = true;
                        break;
                    }
            }
            if (take)
                list.numbers[list.count++] = i;
        }
    }
    if (!us.TjWarnSwitch)
        return 0;
    for (const auto& e : a.priceWarn) {
        if (list.count >= 6000)
            break;
        char code[8] = {};
        std::memcpy(code, e.code, 7);
        int16_t number = store->GetNumberByCodeInMarket(code, e.market);
        const StockRecord* r = store->GetStock(number);
        if (!r || r->storedClose < 0.0001f)
            continue;
        bool listed = false;
        // The range stage, or an earlier entry, may already have added this stock; each number is
        // to appear once.
        for (int i = 0; i < list.count && !listed; ++i)
            listed = list.numbers[i] == number;
        if (!listed)
            list.numbers[list.count++] = number;
    }
    return static_cast<int>(a.priceWarn.size());
}

void ClearConceptBlocks()
{
    ConceptBlockTable& t = ConceptBlocks();
    std::memset(t.entries, 0, sizeof t.entries);
    std::memset(t.names, 0, sizeof t.names);
    t.count = 0;
}

StockDataCacheEntry* StockDataCacheTable(int which)
{
    // Any selector but 0 and 1 gives null, which callers must check.
    return which == 0 || which == 1 ? g_cacheTables[which] : nullptr;
}

void FreeStockDataCaches()
{
    for (auto& table : g_cacheTables)
        for (auto& e : table) {
            delete e.block;
            // Resetting the entry leaves no pointer to the deleted block, so a second call finds
            // nothing to delete. Block pointers taken from a table earlier are invalid after this.
            e = StockDataCacheEntry{};
        }
}

void FreeShareReformCache() { FreeShareReformRecords(); }

int FileContainsAllKeywords(const std::string& path, int listSelector)
{
    const auto& lists = CoreGlobals().newsKeywordLists;
    const auto& words = listSelector == 0 ? lists.first : lists.second;
    std::string text;
    // An unreadable file counts as not matching, while a readable one with no keywords to look for
    // gives 1.
    if (!plat::ReadWholeFile(path, text, size_t(64) << 20))
        return 0;
    for (const auto& w : words)
        if (!w.empty() && !TextHasWord(text.data(), text.size(), w.data(), w.size()))
            return 0;
    return 1;
}

// Returns 1 once the host's download has been called, whatever comes of it. Being offline, a null
// question, any answer but Yes or a missing host gives 0.
int AskAndDownloadHistory(HWND parent, const char* question)
{
    if (!TableState().online || !question)
        return 0;
    if (AskUser(parent, question, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return 0;
    SecurityCheckHost* host = SecurityCheckHost::Get();
    if (!host)
        return 0;
    host->DownloadHistory(parent);
    return 1;
}
