/*
 * Turns stored quotes into ranked security numbers and turns style or arrangement data into panel
 * rectangles and cell indices. Offline ranking runs from a market choice to a list of numbers,
 * then to value and number pairs per value type, then to the first rows of each kind. One sentinel
 * value stands for "no value" all the way, and the selection steps put such securities last in
 * either direction. Geometry is indexed by kind, so hit tests and key steps can work on plain
 * integers. Nothing is remembered between calls; quotes, the clock and the user settings are read
 * afresh.
 */
#include "terminal/charts/rank/ZhSortModel.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by market choice, so the order must match the choice numbers used elsewhere; the default
// choice 6 is the seventh name.
constexpr const char* kZhSortMarketNames[kZhSortChoices] = {
    "上证Ａ股", "上证Ｂ股", "深证Ａ股", "深证Ｂ股", "上证债券", "深证债券", "深沪Ａ股",
    "深沪Ｂ股", "深沪债券", "深沪基金", "所有商品", "所有指数", "中小企业", "深沪权证",
};

// One ranking kind. Two kinds can share a value type and differ only in direction, as kinds 0 and
// 1 do.
struct ZhSortKindRow {
    const char* title;
    int type;
    bool descending;
    ZhSortColumn column;
};

// Indexed by kind. Only rows 3 and 4 may hold a %d, because BuildZhSortTitles passes just those
// two titles to snprintf as the format string.
constexpr ZhSortKindRow kZhSortKindRows[kZhSortKinds] = {
    {"今日涨幅排名", 0, true, ZhSortColumn::Signed},  {"今日跌幅排名", 0, false, ZhSortColumn::Signed},
    {"今日振幅排名", 1, true, ZhSortColumn::Plain},   {"%d分钟涨速排名", 2, true, ZhSortColumn::Signed},
    {"%d分钟跌速排名", 2, false, ZhSortColumn::Signed}, {"今日量比排名", 3, true, ZhSortColumn::Plain},
    {"今日委比前排名", 4, true, ZhSortColumn::Signed}, {"今日委比后排名", 4, false, ZhSortColumn::Signed},
    {"今日总金额排名", 5, true, ZhSortColumn::Amount},
};

bool ZhSortKindOk(int kind) { return kind >= 0 && kind < kZhSortKinds; }

} // namespace

// The block keeps raw 32-bit patterns, so the bits are reinterpreted, not converted. An entry
// outside 0..19 reads as having no price.
float RankingPrice(const RankingPageBlock& block, int entry)
{
    return entry >= 0 && entry < kZhSortMaxRows ? std::bit_cast<float>(block.first[entry]) : kZhSortNone;
}

float RankingValue(const RankingPageBlock& block, int entry)
{
    return entry >= 0 && entry < kZhSortMaxRows ? std::bit_cast<float>(block.second[entry]) : kZhSortNone;
}

// Bits from the wire can form a NaN or an infinity, which count as none too. Exact comparison
// works because the sentinel is a whole number below 2^24, which a float holds exactly.
bool IsRankingNone(float value) { return !std::isfinite(value) || value == kZhSortNone; }

const char* ZhSortMarketName(int choice)
{
    return choice >= 0 && choice < kZhSortChoices ? kZhSortMarketNames[choice] : nullptr;
}

int ZhSortPeriod()
{
    if (!HqServer().NewerListProtocol())
        return 5;
    // The clamp also keeps the number in the titles of kinds 3 and 4 to two digits, so they fit
    // the fixed title buffer.
    return std::clamp(UserSettings().ZFPeriod, 1, 60);
}

void BuildZhSortTitles(ZhSortTitles* titles, bool setDialog)
{
    if (!titles)
        return;
    const int n = ZhSortPeriod();
    for (int k = 0; k < kZhSortKinds; ++k) {
        char* t = (*titles)[static_cast<size_t>(k)].data();
        if (setDialog && k == 6)
            std::snprintf(t, kZhSortTitleSize, "%s", "今日委比前六名");
        else if (setDialog && k == 7)
            std::snprintf(t, kZhSortTitleSize, "%s", "今日委比后六名");
        else if (k == 3 || k == 4)
            std::snprintf(t, kZhSortTitleSize, kZhSortKindRows[k].title, n);
        else
            std::snprintf(t, kZhSortTitleSize, "%s", kZhSortKindRows[k].title);
    }
}

// A kind out of range falls back to a plain column, to type 2, which yields no value, and to
// ascending order.
ZhSortColumn ZhSortColumnOf(int kind) { return ZhSortKindOk(kind) ? kZhSortKindRows[kind].column : ZhSortColumn::Plain; }
int ZhSortValueType(int kind) { return ZhSortKindOk(kind) ? kZhSortKindRows[kind].type : 2; }
bool ZhSortDescending(int kind) { return ZhSortKindOk(kind) && kZhSortKindRows[kind].descending; }

namespace {

struct ZhSortPair {
    float value;
    int16_t number;
};

// Minutes traded so far by market (Shenzhen, Shanghai): the clock is read
// once per ranking, not per security.
struct ZhSortMinutes {
    // Index 1 is market 1; ZhSortValueOfQuote maps every other market to index 0.
    int byMarket[2] = {};
    ZhSortMinutes()
    {
        for (int m = 0; m < 2; ++m) {
            TradeSessions sessions{};
            GetTradeSessions(m, &sessions);
            byMarket[m] = GetElapsedTradeMinutes(sessions);
        }
    }
};

// Computes one type's value from a quote already read, so RankOffline can call it for all types on
// one quote. Types 3 and 4 use r, which must not be null.
float ZhSortValueOfQuote(int type, const StockRecord* r, const QuoteSnapshot& q, const ZhSortMinutes& minutes)
{
    if (type == 2 || type < 0 || type > 5)
        return kZhSortNone;
    float v = kZhSortNone;
    switch (type) {
    case 0:
        // Written as a negated comparison so that a NaN previous close is rejected as well as
        // zero, before the division.
        if (!(q.prevClose > 0.0001f))
            return kZhSortNone;
        // Without a last price the change counts as 0; the formula would give -100 and put the
        // security at the top of the losers. Normally, 10.00 to 10.50 gives 5.
        if (q.last < 0.0001f)
            return 0.0f;
        v = (q.last - q.prevClose) / q.prevClose * 100.0f;
        break;
    case 1:
        if (!(q.prevClose > 0.0f))
            return kZhSortNone;
        // A missing high or low gives a swing of 0, not "no value", so the security still ranks
        // among those with one.
        if (q.high > 0.0001f && q.low > 0.0001f)
            v = (q.high - q.low) / q.prevClose * 100.0f;
        else
            v = 0.0f;
        break;
    case 3: {
        if (IsIndexStock(r))
            return kZhSortNone;
        const int m = minutes.byMarket[r->market == 1 ? 1 : 0];
        // No minutes traded yet, or a zero divisor from the server, means there is no ratio.
        if (m <= 0 || r->serverValue == 0)
            return kZhSortNone;
        // Volume per traded minute divided by serverValue: 24000 over 60 minutes with a
        // serverValue of 200 gives 2.0. The cast to double comes first so that no fraction is lost
        // to integer division.
        v = static_cast<float>(static_cast<double>(q.volume) / m / r->serverValue);
        break;
    }
    case 4: {
        if (IsIndexStock(r))
            return kZhSortNone;
        double b = 0, a = 0;
        // Only the first three levels of each side count. Bids of 300 against asks of 100 give
        // (300 - 100) * 100 / 400 = 50; with both sides empty there is no value.
        for (int i = 0; i < 3; ++i) {
            b += q.bidVolume[i];
            a += q.askVolume[i];
        }
        if (a + b == 0)
            return kZhSortNone;
        v = static_cast<float>((b - a) * 100.0 / (a + b));
        break;
    }
    case 5: v = q.amount; break;
    default: break;
    }
    // A value that is not a number ranks as none, so the order stays total.
    return std::isnan(v) ? kZhSortNone : v;
}

// The path for a single security: an unknown number, a missing store or a type without values ends
// before any quote is read.
float ZhSortValueOf(int type, int16_t number, CStockDataStore* store, const ZhSortMinutes& minutes)
{
    StockRecord* r = store && number >= 0 ? store->GetStock(number) : nullptr;
    if (!r)
        return kZhSortNone;
    if (type == 2 || type < 0 || type > 5)
        return kZhSortNone;
    QuoteSnapshot q{};
    store->GetQuote(r, &q);
    return ZhSortValueOfQuote(type, r, q, minutes);
}

// Breaking ties by number makes the order total, so unstable sorts still give the same result each
// time. It relies on values never being NaN, which ZhSortValueOfQuote ensures.
bool ZhSortLess(const ZhSortPair& a, const ZhSortPair& b)
{
    return a.value != b.value ? a.value < b.value : a.number < b.number;
}

// The list paired with its values, ascending by value, ties by number.
std::vector<ZhSortPair> ZhSortAscending(const std::vector<int16_t>& list, int type, const ZhSortMinutes& minutes)
{
    CStockDataStore* store = StockStore();
    std::vector<ZhSortPair> pairs;
    pairs.reserve(list.size());
    for (int16_t n : list)
        pairs.push_back({ZhSortValueOf(type, n, store, minutes), n});
    std::sort(pairs.begin(), pairs.end(), ZhSortLess);
    return pairs;
}

// ZhSortTake of the sorted pairs without sorting them all: the first `take`
// of those with a value in the kind's order (the order is total, and
// descending is its exact reverse), then as many without one.
size_t ZhSortTop(std::vector<ZhSortPair>& pairs, bool descending, size_t take, int16_t* out)
{
    // Securities with a value are moved to the front first, because the sentinel is an ordinary
    // number: an amount of ten million is greater than it, so sorting by value alone could put
    // "none" in the middle.
    const auto split = std::partition(pairs.begin(), pairs.end(),
                                      [](const ZhSortPair& p) { return p.value != kZhSortNone; });
    size_t n = 0;
    for (const auto& [from, to] : {std::pair{pairs.begin(), split}, std::pair{split, pairs.end()}}) {
        // The second range gets only the places the first left open: with take 6 and four valued
        // pairs, k is 4 and then 2. out must have room for take numbers.
        const size_t k = std::min<size_t>(take - n, static_cast<size_t>(to - from));
        // Swapping the arguments reverses ties too, so equal values then run from the higher
        // number to the lower.
        if (descending)
            std::partial_sort(from, from + static_cast<std::ptrdiff_t>(k), to,
                              [](const ZhSortPair& a, const ZhSortPair& b) { return ZhSortLess(b, a); });
        else
            std::partial_sort(from, from + static_cast<std::ptrdiff_t>(k), to, ZhSortLess);
        for (size_t i = 0; i < k; ++i)
            out[n++] = from[static_cast<std::ptrdiff_t>(i)].number;
    }
    return n;
}

// Up to `take` numbers in the kind's order: the ascending pairs as they
// are or reversed, those with a value first, in that order.
size_t ZhSortTake(const std::vector<ZhSortPair>& ascending, bool descending, size_t take, int16_t* out)
{
    size_t n = 0;
    const size_t count = ascending.size();
    const auto at = [&](size_t i) -> const ZhSortPair& { return ascending[descending ? count - 1 - i : i]; };
    // Pass 0 takes the pairs with a value and pass 1 those without, both through the same,
    // possibly reversed, index.
    for (int pass = 0; pass < 2 && n < take; ++pass)
        for (size_t i = 0; i < count && n < take; ++i)
            if ((at(i).value == kZhSortNone) == (pass == 1))
                out[n++] = at(i).number;
    return n;
}

} // namespace

// Reads the trading clock on every call; for a whole list SortByRankValue reads it once.
float GetRankValue(int type, int16_t number)
{
    return ZhSortValueOf(type, number, StockStore(), ZhSortMinutes());
}

void SortByRankValue(std::vector<int16_t>& list, int type, bool descending)
{
    const std::vector<ZhSortPair> pairs = ZhSortAscending(list, type, ZhSortMinutes());
    // The pairs are copies and their count equals the list's, so the result can overwrite the list
    // in place.
    ZhSortTake(pairs, descending, pairs.size(), list.data());
}

void RankOffline(const std::vector<int16_t>& list, int rows, ZhSortLocalLists* out)
{
    if (!out)
        return;
    for (auto& l : *out)
        l.fill(-1);
    // Bounded by the 20 slots of a result row and by the list: rows 20 with three securities takes
    // 3, and negative rows take 0.
    const size_t take = std::min<size_t>(static_cast<size_t>(std::clamp(rows, 0, kZhSortMaxRows)), list.size());
    const ZhSortMinutes minutes;
    // Each security's quote is read once for the values of every type; a
    // kind takes the first rows of its type's order, not a sort of all.
    constexpr int kTypes = 6;
    // One pair list per type, shared by the kinds of that type. The list for type 2 holds nothing
    // but sentinels, so kinds 3 and 4 come out ordered by number alone.
    std::array<std::vector<ZhSortPair>, kTypes> pairs;
    for (auto& p : pairs)
        p.reserve(list.size());
    CStockDataStore* store = StockStore();
    // A number the store doesn't know keeps its place in the lists with no value, so it can still
    // fill a row after the valued ones.
    for (int16_t n : list) {
        StockRecord* r = store && n >= 0 ? store->GetStock(n) : nullptr;
        QuoteSnapshot q{};
        if (r)
            store->GetQuote(r, &q);
        for (int type = 0; type < kTypes; ++type)
            pairs[size_t(type)].push_back({r ? ZhSortValueOfQuote(type, r, q, minutes) : kZhSortNone, n});
    }
    for (int k = 0; k < kZhSortKinds; ++k) {
        const int type = ZhSortValueType(k);
        if (type < 0 || type >= kTypes)
            continue;
        // Reorders the shared pairs, which does no harm to a later kind of the same type: the
        // result depends on the total order, not on the incoming sequence.
        ZhSortTop(pairs[size_t(type)], ZhSortDescending(k), take, (*out)[static_cast<size_t>(k)].data());
    }
}

std::vector<int16_t> LoadZhSortStocks(int choice)
{
    if (choice < 0 || choice >= kZhSortChoices)
        return {};
    // Room for every security of both exchanges, whatever the list holds.
    std::vector<int16_t> all(2 * kMaxExchangeStocks + 16, -1);
    // A negative count becomes 0 and so gives an empty list.
    const int n = std::clamp(GetCategoryStocks(-1, choice, all.data()), 0, kMaxExchangeStocks);
    all.resize(static_cast<size_t>(n));
    return all;
}

std::array<int, kZhSortKinds> IdentityArrangement()
{
    std::array<int, kZhSortKinds> a{};
    for (int i = 0; i < kZhSortKinds; ++i)
        a[static_cast<size_t>(i)] = i;
    return a;
}

bool IsArrangement(const std::array<int, kZhSortKinds>& a)
{
    bool seen[kZhSortKinds] = {};
    for (int k : a) {
        // The range test must come first, since k indexes seen.
        if (!ZhSortKindOk(k) || seen[k])
            return false;
        seen[k] = true;
    }
    return true;
}

// Checks the range of the entries but not repeats; text with a repeated kind is turned into the
// identity by ParseArrangement.
std::string FormatArrangement(const std::array<int, kZhSortKinds>& a)
{
    for (int k : a)
        if (!ZhSortKindOk(k))
            return "012345678";
    std::string s;
    for (int k : a)
        s += static_cast<char>('0' + k);
    return s;
}

std::array<int, kZhSortKinds> ParseArrangement(const char* text)
{
    if (!text || std::strlen(text) != kZhSortKinds)
        return IdentityArrangement();
    std::array<int, kZhSortKinds> a{};
    for (int i = 0; i < kZhSortKinds; ++i) {
        if (text[i] < '0' || text[i] > '8')
            return IdentityArrangement();
        a[static_cast<size_t>(i)] = text[i] - '0';
    }
    // A repeated kind would leave another kind with no position at all.
    return IsArrangement(a) ? a : IdentityArrangement();
}

int CheckedLayoutSize(int value) { return value == 2 || value == 3 ? value : 2; }
int CheckedChoice(int value) { return value >= 0 && value < kZhSortChoices ? value : kZhSortDefaultChoice; }

bool AssignKindToPosition(std::array<int, kZhSortKinds>& a, int kind, int position)
{
    if (!ZhSortKindOk(kind) || position < 0 || position >= kZhSortKinds)
        return false;
    const auto it = std::find(a.begin(), a.end(), kind);
    if (it == a.end())
        return false;
    // Swapping keeps the arrangement a permutation. From the identity, moving kind 7 to position 2
    // leaves kind 2 at position 7; a kind already in place swaps with itself and still returns
    // true.
    std::swap(*it, a[static_cast<size_t>(position)]);
    return true;
}

// Any d other than 2 or 3 gives false, so LayoutZhSortUnit never divides by such a value.
bool ZhSortUnitShowsPanels(int d, int width, int height)
{
    return (d == 3 && width > 420 && height > 425) || (d == 2 && width > 300 && height > 300);
}

ZhSortUnitLayout LayoutZhSortUnit(int d, const std::array<int, kZhSortKinds>& arrangement, int width, int height,
                                  int titleHeight, int previousRows)
{
    ZhSortUnitLayout l;
    l.rows = previousRows;
    if (!ZhSortUnitShowsPanels(d, width, height))
        return l;
    l.panels = true;
    // Positions run down each column, i being the column. With d 3, 600 x 450 and a title of 24, w
    // is 200 and h 142, so position 5 (i 1, j 2) spans 200..400 by 308..450. With d 2 only the
    // first four positions are placed, and the other kinds keep empty rectangles.
    const int w = width / d, h = (height - titleHeight) / d;
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) {
            const int kind = arrangement[static_cast<size_t>(i * d + j)];
            if (ZhSortKindOk(kind))
                l.rects[static_cast<size_t>(kind)] = {i * w, titleHeight + j * h, (i + 1) * w, titleHeight + (j + 1) * h};
        }
    // The 142-pixel panel gives (142 - 22) / 20 = 6 rows. The upper limit matches the length of
    // the result lists.
    l.rows = std::clamp((h - 22) / 20, 6, kZhSortMaxRows);
    return l;
}

int HitTestZhSort(const std::array<RECT, kZhSortKinds>& rects, int rows, int listCount, int x, int y, int rowTop,
                  int cellStride)
{
    for (int k = 0; k < kZhSortKinds; ++k) {
        const RECT& r = rects[static_cast<size_t>(k)];
        // Empty rectangles belong to kinds not shown. Right and bottom edges are exclusive, so a
        // shared border belongs to one panel.
        if (r.right <= r.left || x < r.left || x >= r.right || y < r.top || y >= r.bottom)
            continue;
        // Rows beyond the number of securities can't be hit. With rowTop 21 and stride 20, a point
        // 65 below the top of kind 2 falls in row 2 (61..80) and gives cell 42.
        const int n = std::min(rows, listCount);
        for (int j = 0; j < n; ++j)
            if (x >= r.left + 5 && y >= r.top + rowTop + 20 * j && y < r.top + rowTop + 20 + 20 * j)
                return k * cellStride + j;
        return -1;
    }
    return -1;
}

int StepZhSortUnitCell(int s, int key, int d, int rows)
{
    // Cells are numbered in blocks of rows, so left and right jump d blocks and wrap. With d 3 and
    // 6 rows there are 54 cells: Left from 4 gives 40, Right from 40 gives 4, and Up from 0 gives
    // 53. A cell outside the range is returned unchanged.
    const int t = d * d * rows;
    if (t <= 0 || s < 0 || s >= t)
        return s;
    switch (key) {
    case kZhKeyLeft: return s < d * rows ? s + (d - 1) * d * rows : s - d * rows;
    case kZhKeyRight: return s >= (d - 1) * d * rows ? s - (d - 1) * d * rows : s + d * rows;
    case kZhKeyUp: return s == 0 ? t - 1 : s - 1;
    case kZhKeyDown: return (s + 1) % t;
    default: return s;
    }
}

ZhSortStyle ZhSortStyleOf(int style)
{
    ZhSortStyle s;
    // Style 1 shows four kinds in a single row of longer panels; any other number keeps the
    // struct's default 3 x 3 grid with all kinds visible.
    if (style == 1) {
        for (int k : {0, 1, 3, 5})
            s.visible[static_cast<size_t>(k)] = 1;
        s.panelRows = 1;
        s.panelColumns = 4;
        s.rows = 20;
        s.offset = 4;
    } else {
        s.visible.fill(1);
    }
    return s;
}

int StepVisibleKind(const std::array<short, kZhSortKinds>& visible, int k, int count, bool forward)
{
    if (!ZhSortKindOk(k))
        return 0;
    // With nothing visible the loop below would never end.
    if (std::none_of(visible.begin(), visible.end(), [](short v) { return v != 0; }))
        return k;
    for (int counted = 0; counted < count;) {
        // Adding kZhSortKinds - 1 steps back without a negative remainder. Hidden kinds are passed
        // without being counted: with 0, 1, 3 and 5 visible, one step forward from 5 gives 0.
        k = forward ? (k + 1) % kZhSortKinds : (k + kZhSortKinds - 1) % kZhSortKinds;
        if (visible[static_cast<size_t>(k)])
            ++counted;
    }
    return k;
}

std::array<RECT, kZhSortKinds> LayoutZhSortWindow(const ZhSortStyle& style, int width, int height)
{
    std::array<RECT, kZhSortKinds> rects{};
    int order[kZhSortKinds];
    int n = 0;
    // Visible kinds are packed in ascending order and then fill the grid column by column, so in
    // style 1 kind 3 takes the third column. Hidden kinds keep empty rectangles, which
    // HitTestZhSort skips.
    for (int k = 0; k < kZhSortKinds; ++k)
        if (style.visible[static_cast<size_t>(k)])
            order[n++] = k;
    const int w = width / std::max(style.panelColumns, 1), h = height / std::max(style.panelRows, 1);
    for (int i = 0; i < style.panelColumns; ++i)
        for (int j = 0; j < style.panelRows; ++j) {
            const int at = i * style.panelRows + j;
            if (at < n)
                rects[static_cast<size_t>(order[at])] = {i * w, j * h, (i + 1) * w, (j + 1) * h};
        }
    return rects;
}

int StepZhSortWindowCell(const ZhSortStyle& style, int styleNumber, int s, int key)
{
    if (s < 0)
        return -1;
    // The stride is 20 whatever number of rows the style shows, so a cell maps to the same kind
    // and row in both styles.
    int k = s / kZhSortMaxRows, c = s % kZhSortMaxRows;
    const int r = style.rows;
    switch (key) {
    // Three visible kinds make one column of the 3 x 3 grid, while in the single row each kind is
    // its own column. The row is kept: Right from cell 165 (kind 8, row 5) gives kind 2, cell 45.
    case kZhKeyLeft: k = StepVisibleKind(style.visible, k, styleNumber == 1 ? 1 : 3, false); break;
    case kZhKeyRight: k = StepVisibleKind(style.visible, k, styleNumber == 1 ? 1 : 3, true); break;
    case kZhKeyUp:
        if (c > 0) {
            --c;
        } else {
            // Leaving the top row enters the previous visible kind at its last row: in the 3 x 3
            // style Up from cell 0 gives 8 * 20 + 5 = 165, and Down from there returns to 0.
            k = StepVisibleKind(style.visible, k, 1, false);
            c = r - 1;
        }
        break;
    case kZhKeyDown:
        if (c < r - 1) {
            ++c;
        } else {
            k = StepVisibleKind(style.visible, k, 1, true);
            c = 0;
        }
        break;
    default: return -1;
    }
    return k * kZhSortMaxRows + c;
}
