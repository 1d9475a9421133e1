/*
 * Turns a stock record, its quote and the extended-market extra into the text, number and colour
 * of a grid cell. FormatCellValue is the full path and covers the built-in columns; QuoteFigure
 * and SortFigures give just the number of some columns that rest on the quote, so that a sort
 * needs no text, and their rules must match FormatCellValue's. A separate table, filled by the
 * constructor, translates field codes into column numbers and titles. A derived grid supplies the
 * index change, the link state and whether the favourites are on show through virtual methods.
 */
#include "terminal/lists/QuoteColumns.h"

#include "shared/TextConvert.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/TradeClock.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The position in this table is the column number that the switches below test, so entries cannot
// be moved or removed. A doubled percent sign stays doubled in the string GetColumnTitle returns.
// Column 87 has an empty title and no value.
constexpr const char* kTitles[kBuiltinColumns] = {
    "代码   ", "名称", "昨收", "今开", "最高", "最低", "现价", "买入价", "卖出价", "总量",
    "总金额", "现量", "日涨跌", "笔涨跌", "涨幅%%", "振幅%%", "均价", "市盈率", "委比%%", "内盘",
    "外盘", "内外比", "委量差", "买量一", "卖量一", "买价一", "卖价一", "买价二", "买量二", "卖价二",
    "卖量二", "买价三", "买量三", "卖价三", "卖量三", "量比", "换手%%", "流通股本", "流通市值", "总市值",
    "多空平衡", "多头获利", "多头止损", "空头回补", "空头止损", "强弱度%%", "涨速%%", "活跃度", "每笔均量", "每笔换手",
    "更新日期", "上市日期", "总股本(万)", "国家股", "发起股", "法人股", "B股(或A)", "H股", "职工股", "总资产(万)",
    "流动资产", "固定资产", "无形资产", "长期投资", "流动负债", "长期负债", "公积金", "净资产", "主营收入", "主营利润",
    "市净率", "营业利润", "投资收益", "经营现金流", "总现金流", "存货", "利润总额", "税后利润", "净利润", "未分利润",
    "调整后净资", "净益率%%", "每股未分配", "每股收益", "每股公积", "每股净资", "权益比%%", "", "外汇简称", "结算",
    "昨结", "买卖差价", "单位", "币种", "均价", "收益率", "年最高", "年最低", "参考价", "参考量",
    "市值", "市盈", "溢价", "贡杆比率", "行使价", "换购比率", "到期日", "仓差", "开仓", "平仓",
};

struct FieldCodeDef {
    const char* code;
    int number;
    const char* title; // null: the header title
};

// A title is given where it differs from the grid header: "$CJL" is column 9, headed 总量 in the
// grid but named 总手 here. Some columns, such as 10 and 50, have no code.
constexpr FieldCodeDef kFieldCodes[] = {
    {"$ZQDM", 0, "代码"}, {"$ZQJC", 1, nullptr}, {"$ZRSP", 2, nullptr}, {"$JRKP", 3, nullptr},
    {"$ZGCJ", 4, nullptr}, {"$ZDCJ", 5, nullptr}, {"$ZJCJ", 6, nullptr}, {"$ZGJM", 7, "叫买价"},
    {"$ZDJM", 8, "叫卖价"}, {"$CJL", 9, "总手"}, {"$XS", 11, "现手"}, {"$QRSD", 12, nullptr},
    {"$QBSD", 13, nullptr}, {"$ZAF", 14, nullptr}, {"$ZEF", 15, "振幅"}, {"$JUNJ", 16, nullptr},
    {"$SYL", 17, nullptr}, {"$WTB", 18, "委比"}, {"$LP", 19, nullptr}, {"$WP", 20, nullptr},
    {"$LWB", 21, nullptr}, {"$WLC", 22, nullptr}, {"$LIANGB", 35, nullptr}, {"$J_HSL", 36, "换手率"},
    {"$J_LTGB", 37, nullptr}, {"$J_LTSZ", 38, nullptr}, {"$J_ZSZ", 39, nullptr}, {"$DKPH", 40, nullptr},
    {"$DTHL", 41, nullptr}, {"$DTZS", 42, nullptr}, {"$KTHB", 43, nullptr}, {"$KTZS", 44, nullptr},
    {"$QRD", 45, "强弱度"}, {"$ZANGSU", 46, nullptr}, {"$HYD", 47, nullptr}, {"$MBZL", 48, nullptr},
    {"$MBHSL", 49, nullptr}, {"$J_START", 51, nullptr}, {"$J_ZGB", 52, "总股本"}, {"$J_BG", 56, "B股"},
    {"$J_HG", 57, nullptr}, {"$J_ZZC", 59, "总资产(万元)"}, {"$J_LDZC", 60, nullptr}, {"$J_GDZC", 61, nullptr},
    {"$J_WXZC", 62, nullptr}, {"$J_CQTZ", 63, nullptr}, {"$J_LDFZ", 64, nullptr}, {"$J_CQFZ", 65, nullptr},
    {"$J_ZBGJJ", 66, "资本公积金"}, {"$J_JZC", 67, nullptr}, {"$J_ZYSY", 68, nullptr}, {"$J_ZYLY", 69, nullptr},
    {"$SJL", 70, "市净率"}, {"$J_YYLY", 71, nullptr}, {"$J_TZSY", 72, nullptr}, {"$J_BTSY", 73, "经营现金流量"},
    {"$J_YYWSZ", 74, "总现金流量"}, {"$J_SNSYTZ", 75, nullptr}, {"$J_LYZE", 76, nullptr}, {"$J_SHLY", 77, nullptr},
    {"$J_JLY", 78, nullptr}, {"$J_WFPLY", 79, "未分配利润"}, {"$J_TZMGJZ", 80, "调整每股净资产"},
    {"$J_MGWFP", 82, nullptr}, {"$J_MGSY", 83, nullptr}, {"$J_MGGJJ", 84, "每股公积金"},
    {"$J_MGJZC", 85, "每股净资产"}, {"$J_GDQYB", 86, "股东权益比"},
};
// Adding or dropping a code stops the build until this count is changed too.
static_assert(sizeof(kFieldCodes) / sizeof(kFieldCodes[0]) == 68);

// Prices and ratios at or below this count as absent, and two prices closer than this count as
// equal.
constexpr float kEps = 0.0001f;
constexpr COLORREF kBigVolumeColour = RGB(192, 0, 192);

// Indexes into the current colour scheme, resolved by SchemeColour at each use so that a change of
// scheme takes effect at the next formatting.
enum : int { kSlotUp = 26, kSlotDown = 27, kSlotFlat = 28, kSlotCode = 29, kSlotVolumes = 30,
             kSlotFavourite = 31, kSlotNeutral = 9 };

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char buf[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    // vsnprintf returns the length it wanted to write, which may exceed the buffer; the clamp
    // keeps the copy to the 127 characters really there.
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

float Fin(const StockRecord* s, int field) { return s->finance[field]; }

// Marks figures that cover only part of a year: columns 81 and 83 append it because their profit
// is not scaled to twelve months. Six months give ㈡; a month count that ends no quarter gives no
// mark.
const char* QuarterMark(float reportMonths)
{
    switch (static_cast<int>(reportMonths)) {
    case 3: return "㈠";
    case 6: return "㈡";
    case 9: return "㈢";
    case 12: return "㈣";
    default: return "";
    }
}

// The same four bytes hold an integer for column 107 and a float for column 100; the column
// decides which reader applies. Copying the bytes avoids reading the field through a pointer of
// the wrong type.
int32_t PrevOpenInterest(const DsQuoteExtra* x)
{
    int32_t v;
    std::memcpy(&v, x->marketValueOrPrevOi, 4);
    return v;
}

float MarketValue(const DsQuoteExtra* x)
{
    float v;
    std::memcpy(&v, x->marketValueOrPrevOi, 4);
    return v;
}

// The offset counts bytes from the start of the snapshot, so the callers' constants (0, 24, 44,
// 48, 56) depend on the exact layout of QuoteSnapshot and must follow any change to it.
uint32_t QuoteU32(const QuoteSnapshot* q, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(q) + offset, 4);
    return v;
}

// Column 89 reads offset 142, which is no multiple of four; memcpy works at any alignment.
float QuoteF(const QuoteSnapshot* q, size_t offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(q) + offset, 4);
    return v;
}

// The 日涨跌/涨幅 price: during the call auction the matched bid stands in.
float ChangePrice(const QuoteSnapshot* q)
{
    float p = q->last;
    // The bid stands in only while there is no last price and bid and ask agree. With last 0, bid
    // and ask 10.50 and a previous close of 10.00, column 12 shows 0.50 and column 14 shows 5.00.
    // If bid and ask differ, the result stays at the empty last price.
    if (q->last < kEps && q->bidPrice[0] > kEps && std::fabs(q->bidPrice[0] - q->askPrice[0]) < kEps)
        p = q->bidPrice[0];
    return p;
}

// Before the first trade the previous close serves as the price, so market values and the
// price-earnings ratio can already be shown.
float LastOrPrev(const QuoteSnapshot* q) { return q->last > kEps ? q->last : q->prevClose; }

} // namespace

const char* GetColumnTitle(int column)
{
    return column >= 0 && column < kBuiltinColumns ? kTitles[column] : nullptr;
}

float GetDefaultColumnWidth(int column)
{
    return column >= 0 && column < kBuiltinColumns ? Layouts().widths[column] : 0.0f;
}

FieldCodeEntry::FieldCodeEntry(int n, const char* text) : number(n)
{
    // A null text becomes an empty title, and a text longer than the field is cut to fit.
    std::snprintf(title, sizeof title, "%s", text ? text : "");
}

bool FieldCodeLess::operator()(const std::string& a, const std::string& b) const
{
    // Plain byte order, so case counts: "$cjl" and "$CJL" are different codes.
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

CQuoteColumnTable::CQuoteColumnTable() { BuildFieldCodeTable(); }

void CQuoteColumnTable::BuildFieldCodeTable()
{
    m_fieldCodes.clear();
    // Each number must be a valid index into kTitles, since a code without its own title takes the
    // header's.
    for (const FieldCodeDef& d : kFieldCodes)
        m_fieldCodes.emplace(d.code, FieldCodeEntry(d.number, d.title ? d.title : kTitles[d.number]));
}

void CQuoteColumnTable::LookupFieldCode(const char* code, char* titleOut, size_t titleSize, int* numberOut) const
{
    if (!code)
        code = "";
    const auto it = m_fieldCodes.find(code);
    // An unknown code yields kUnknownColumn and the code itself as the title, so the caller still
    // has something to display.
    const int number = it == m_fieldCodes.end() ? kUnknownColumn : it->second.number;
    const char* title = it == m_fieldCodes.end() ? code : it->second.title;
    if (numberOut)
        *numberOut = number;
    if (titleOut && titleSize > 0) {
        // Whichever is smaller, the caller's buffer or a table entry's title, sets the limit, less
        // one byte for the terminator.
        const size_t limit = std::min(titleSize - 1, sizeof(FieldCodeEntry::title) - 1);
        size_t n = std::min(std::strlen(title), limit);
        // Never cut a two-byte character in half.
        size_t i = 0;
        while (i < n) {
            // A byte from 0x81 up is taken as the first half of a pair. With room for 5 bytes and
            // three such pairs, i goes 0, 2, 4 and stops, because 4 + 2 exceeds 5; four bytes are
            // copied.
            const size_t step = static_cast<unsigned char>(title[i]) >= 0x81 ? 2 : 1;
            if (i + step > n)
                break;
            i += step;
        }
        std::memcpy(titleOut, title, i);
        titleOut[i] = '\0';
    }
}

std::string CQuoteColumnTable::FormatNumberText(float v, int decimals, int decoration)
{
    const char* format;
    switch (decimals) {
    case 0: format = "%20.f"; break;
    case 1: format = "%20.1f"; break;
    case 3: format = "%20.3f"; break;
    case 4: format = "%20.4f"; break;
    case 5: format = "%20.5f"; break;
    // Two decimals also serve any count not listed above.
    default: format = "%20.2f"; break;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
    // The number is right-aligned in 20 characters. A longer one loses its last characters here,
    // before the decoration is added.
    buf[20] = '\0';
    DecorateValueText(decoration, v > kEps, buf, sizeof buf);
    return buf;
}

// Differences within kEps count as unchanged: against 10.00, a value of 10.01 gets the up colour
// and 10.00005 the flat one.
COLORREF CQuoteColumnTable::CompareColor(float value, float reference)
{
    if (value - reference > kEps)
        return SchemeColour(kSlotUp);
    if (reference - value > kEps)
        return SchemeColour(kSlotDown);
    return SchemeColour(kSlotFlat);
}

// False for the columns where FormatCellValue leaves the number at 0 whatever the text says, such
// as the code, the name or the current volume, so that this 0 is not taken for a figure. True
// means only that the column can have a number; a given row may still lack one.
bool CQuoteColumnTable::ColumnHasValue(int column)
{
    if (column < 0 || column >= kBuiltinColumns)
        return false;
    switch (column) {
    case 0: case 1: case 11: case 50: case 87: case 88: case 93: case 106:
        return false;
    default:
        return true;
    }
}

namespace {

// QuoteFigure's rule for a quote (and the stock, for a column that reads
// it); inlined where the column is known beforehand, so that a loop over
// many quotes does no dispatch per row.
[[gnu::always_inline]] inline bool FigureOf(int column, const StockRecord* s, const QuoteSnapshot* q, float* value,
                                            bool* shown)
{
    // Kept to the same tests as FormatCellValue's cases of these columns.
    const auto price = [&](float v) {
        *shown = v > kEps;
        *value = *shown ? v : 0.0f;
        return true;
    };
    // An index has no bid or ask to show. This reads the stock record, so the columns using it
    // must be listed in FigureReadsStock and kept out of SortFigures, which passes a null stock.
    const auto bidAsk = [&](float v) {
        if (IsIndexStock(s)) {
            *shown = false;
            *value = 0;
            return true;
        }
        return price(v);
    };
    switch (column) {
    case 2: *value = q->prevClose; *shown = true; return true;
    case 3: return price(q->open);
    case 4: return price(q->high);
    case 5: return price(q->low);
    // A last price of 0 still counts as shown, as FormatCellValue prints it too; such a row sorts
    // as 0 and not as missing.
    case 6: *value = q->last; *shown = true; return true;
    case 7: case 25: return bidAsk(q->bidPrice[0]);
    case 8: case 26: return bidAsk(q->askPrice[0]);
    case 27: return bidAsk(q->bidPrice[1]);
    case 29: return bidAsk(q->askPrice[1]);
    case 31: return bidAsk(q->bidPrice[2]);
    case 33: return bidAsk(q->askPrice[2]);
    case 9: *value = static_cast<float>(static_cast<int>(q->volume)); *shown = true; return true;
    case 12: {
        // Without a usable price the figure is marked as not shown and value keeps the near-zero
        // price, just as in FormatCellValue.
        const float p = ChangePrice(q);
        *shown = p > kEps;
        *value = *shown ? p - q->prevClose : p;
        return true;
    }
    case 13: *value = q->last < kEps ? 0.0f : q->priceDiff; *shown = true; return true;
    case 14: {
        const float p = ChangePrice(q), prev = q->prevClose;
        *shown = prev > kEps && p > kEps;
        *value = *shown ? (p - prev) / prev * 100 : 0.0f;
        return true;
    }
    // The column has no short rule here; its figure has to come from FormatCellValue.
    default:
        return false;
    }
}

template <int Column>
bool SortFiguresOf(const CStockDataStore& store, const int16_t* rows, int n, float missing, float* keys)
{
    // Stays true only if each row had a quote. A row without one keeps whatever its key held
    // before, so the caller has to fill in those keys by other means.
    bool all = true;
    for (int i = 0; i < n; ++i) {
        const QuoteSnapshot* q = store.ListedQuote(rows[i]);
        if (!q) {
            all = false;
            continue;
        }
        float value = 0;
        bool shown = false;
        // Column is a compile-time constant and the call is inlined, so the switch disappears from
        // the loop. The null stock is fine because the columns instantiated below never touch it.
        FigureOf(Column, nullptr, q, &value, &shown);
        keys[i] = shown ? value : missing;
    }
    return all;
}

} // namespace

bool CQuoteColumnTable::QuoteFigure(int column, const StockRecord* s, const QuoteSnapshot* q, float* value,
                                     bool* shown)
{
    // A missing stock is refused only for the columns that look at it; the others work from the
    // quote alone.
    if (!q || (!s && FigureReadsStock(column)))
        return false;
    return FigureOf(column, s, q, value, shown);
}

bool CQuoteColumnTable::SortFigures(int column, const CStockDataStore& store, const int16_t* rows, int n,
                                    float missing, float* keys, bool* all)
{
    // Each case picks a loop built for its column. On false neither the keys nor *all have been
    // written, and the caller must get every key another way.
    switch (column) {
    case 2: *all = SortFiguresOf<2>(store, rows, n, missing, keys); return true;
    case 3: *all = SortFiguresOf<3>(store, rows, n, missing, keys); return true;
    case 4: *all = SortFiguresOf<4>(store, rows, n, missing, keys); return true;
    case 5: *all = SortFiguresOf<5>(store, rows, n, missing, keys); return true;
    case 6: *all = SortFiguresOf<6>(store, rows, n, missing, keys); return true;
    case 9: *all = SortFiguresOf<9>(store, rows, n, missing, keys); return true;
    case 12: *all = SortFiguresOf<12>(store, rows, n, missing, keys); return true;
    case 13: *all = SortFiguresOf<13>(store, rows, n, missing, keys); return true;
    case 14: *all = SortFiguresOf<14>(store, rows, n, missing, keys); return true;
    default: return false; // reads the stock, or needs more than the quote
    }
}

// Must list the same columns as the bidAsk cases of FigureOf: a column left out here would reach
// IsIndexStock with a null stock.
bool CQuoteColumnTable::FigureReadsStock(int column)
{
    // The bid and ask columns show nothing for an index.
    switch (column) {
    case 7: case 8: case 25: case 26: case 27: case 29: case 31: case 33:
        return true;
    default:
        return false;
    }
}

// Without an index to compare with, column 45 shows the stock's own change; a derived table
// overrides this to subtract its market's index.
float CQuoteColumnTable::IndexChangeRatio(int) const { return 0.0f; }

bool CQuoteColumnTable::IsMainLinkUp() const { return TradeClock().loggedIn; }

// Gives the minutes that column 35 divides the volume by. Markets 0 and 1 use the fixed session
// tables, other markets the times found through the stock's timeIndex. Unknown times give 0, and
// column 35 then stays empty.
int CQuoteColumnTable::MinutesTraded(const StockRecord* stock, const DsQuoteExtra* extra) const
{
    if (stock->market == 0 || stock->market == 1) {
        TradeSessions table{};
        GetTradeSessions(stock->market == 1, &table);
        return GetElapsedTradeMinutes(table);
    }
    const CStockDataStore* store = StockStore();
    const ExtMarketTimes* times = store ? store->GetExtMarketTimes(stock->timeIndex) : nullptr;
    if (!times)
        return 0;
    // Mode 1 is passed when the quote's date is not the market's current day. Without the extra
    // record the date is unknown and mode 0 is used.
    const int mode = extra && extra->quoteDate != GetMarketToday(times, stock->market) ? 1 : 0;
    return GetDsCurrentMinute(times, mode, stock->market);
}

// Works through groups of columns in order: first those that need only the stock, then those of
// the extended record, and last those that need a quote. Any output pointer may be null. The
// return value is 0 on every path, so a missing value shows only in the text.
int CQuoteColumnTable::FormatCellValue(int column, const StockRecord* s, const QuoteSnapshot* q,
                                       const DsQuoteExtra* x, CellStyle* style, float* valueOut,
                                       std::string* textOut, std::string* exactOut) const
{
    CellStyle scratchStyle;
    float scratchValue = 0;
    std::string scratchText, scratchExact;
    // Null outputs are redirected to local scratch variables, so the cases below can write without
    // testing each pointer.
    CellStyle& st = style ? *style : scratchStyle;
    float& value = valueOut ? *valueOut : scratchValue;
    std::string& text = textOut ? *textOut : scratchText;
    std::string& exact = exactOut ? *exactOut : scratchExact;

    // Every column starts as missing, and a case that finds no value simply leaves this text
    // standing. The style is not reset: a case that sets no colour keeps the caller's, and the
    // decimals come from the caller as well.
    text = kMissingValueText;
    exact.clear();
    value = 0;
    if (column < 0 || column >= kBuiltinColumns || !s)
        return 0;

    const bool index = IsIndexStock(s) != 0;
    if (column == 50 || (column >= 52 && column <= 80)) {
        if (index)
            return 0;
        if (column == 50) {
            text = Printf("%ld", static_cast<long>(s->financeDate));
        } else if (column == 70) {
            // Net assets per share, taken from the adjusted figure unless net assets and total
            // shares are both usable. With net assets 50000 and 10000 shares it is 5, so a price
            // of 12.50 gives 2.50. The price is the last, else the previous close, else the stored
            // close; with none of them the ratio shows as 0.00.
            float b = Fin(s, FIN_TZMGJZ);
            if (Fin(s, FIN_ZGB) > 1 && std::fabs(Fin(s, FIN_JZC)) > kEps)
                b = Fin(s, FIN_JZC) / Fin(s, FIN_ZGB);
            float ratio = 0;
            if (b > kEps) {
                float price = 0;
                if (q && q->last > kEps)
                    price = q->last;
                else if (q && q->prevClose > kEps)
                    price = q->prevClose;
                else if (s->storedClose > kEps)
                    price = s->storedClose;
                if (price > 0)
                    ratio = price / b;
            }
            text = Printf("%14.2f", static_cast<double>(ratio));
            value = ratio;
        } else {
            // Columns 52 to 80 follow the order of the finance array: column 59 reads finance[7].
            // Reordering either side breaks the other.
            value = s->finance[column - 52];
            text = Printf("%14.2f", static_cast<double>(value));
        }
        if (exact.empty())
            exact = text;
        return 0;
    }

    // Columns that need no quote.
    switch (column) {
    case 0:
        text = s->code;
        st.colour = SchemeColour(kSlotCode);
        st.horizontalKind = 0;
        return 0;
    case 1:
        // The length is bounded by the field, since a name that fills it may have no terminator.
        text.assign(s->name, strnlen(s->name, sizeof s->name));
        // In the favourites list itself the mark would colour every row, so the ordinary colour is
        // used there.
        st.colour = SchemeColour(IsInFavourites(s) && !IsShowingFavourites() ? kSlotFavourite : kSlotCode);
        st.horizontalKind = 0;
        return 0;
    case 88:
        text.assign(s->spell, strnlen(s->spell, sizeof s->spell));
        st.colour = SchemeColour(kSlotCode);
        st.horizontalKind = 0;
        return 0;
    case 87:
    case 93:
        return 0;
    default:
        break;
    }

    const bool noIndex = !index;
    const float tradable = s->tradableShares;
    const float totalShares = Fin(s, FIN_ZGB);
    const auto priceText = [&](float v) { return FormatNumberText(v, st.decimals, 0); };

    // Columns of the extended record.
    if (column >= 89 && column <= 106) {
        // Column 89 takes its value from the quote, so it alone goes on without the extended
        // record.
        if (!x && column != 89)
            return 0;
        // Without a quote the reference is 0, and any price above kEps is then coloured as up.
        const float prev = q ? q->prevClose : 0;
        const auto vsPrev = [&](float v) { text = priceText(v); value = v; st.colour = CompareColor(v, prev); };
        const auto neutral = [&](std::string t, float v, int slot) { text = std::move(t); value = v; st.colour = SchemeColour(slot); };
        switch (column) {
        case 89:
            if (q)
                vsPrev(QuoteF(q, 142));
            break;
        case 90: vsPrev(x->prevSettleOrPe); break;
        case 91: neutral(Printf("%.3f", static_cast<double>(x->bidAskSpread)), x->bidAskSpread, kSlotNeutral); break;
        case 92: neutral(Printf("%d", x->unit), static_cast<float>(x->unit), kSlotNeutral); break;
        case 94: vsPrev(x->averagePrice); break;
        case 95: text = priceText(x->yield); value = x->yield; st.colour = CompareColor(x->yield, 0); break;
        case 96: vsPrev(x->yearHigh); break;
        case 97: vsPrev(x->yearLow); break;
        case 98: vsPrev(x->referencePrice); break;
        case 99: neutral(Printf("%.0f", static_cast<double>(x->referenceVolume)), x->referenceVolume, kSlotVolumes); break;
        case 100: neutral(FormatAmountF(MarketValue(x)), MarketValue(x), kSlotNeutral); break;
        case 101: {
            // This is the field that column 90 prints as a price; as a ratio, anything outside 0
            // to 10000 is shown as 0.000.
            const float pe = x->prevSettleOrPe > 0 && x->prevSettleOrPe < 10000 ? x->prevSettleOrPe : 0;
            neutral(Printf("%.3f", static_cast<double>(pe)), pe, kSlotNeutral);
            break;
        }
        case 102: neutral(Printf("%.3f", static_cast<double>(x->premium)), x->premium, kSlotNeutral); break;
        case 103: neutral(Printf("%.3f", static_cast<double>(x->gearingRatio)), x->gearingRatio, kSlotNeutral); break;
        case 104: vsPrev(x->exercisePrice); break;
        case 105: neutral(Printf("%.3f", static_cast<double>(x->conversionRatio)), x->conversionRatio, kSlotNeutral); break;
        case 106:
            text.assign(x->expiryDate, strnlen(x->expiryDate, sizeof x->expiryDate));
            st.colour = SchemeColour(kSlotNeutral);
            break;
        default: break;
        }
        return 0;
    }

    if (column == 81 || (column >= 82 && column <= 86)) {
        if (index)
            return 0;
        switch (column) {
        case 81:
            if (Fin(s, FIN_JZC) > 1) {
                // Net profit as a percentage of net assets: 600 on 5000 gives 12.00, followed by
                // the quarter mark because the profit is that of the report period.
                value = Fin(s, FIN_JLY) / Fin(s, FIN_JZC) * 100;
                text = Printf("%14.2f", static_cast<double>(value)) + QuarterMark(s->reportMonths);
            }
            break;
        case 82:
            if (totalShares > 1) {
                value = Fin(s, FIN_WFPLY) / totalShares;
                text = Printf("%14.2f", static_cast<double>(value));
            }
            break;
        case 83:
            if (totalShares > 1) {
                value = Fin(s, FIN_JLY) / totalShares;
                // Uses the cell's own decimals, where the neighbouring per-share columns are fixed
                // at two.
                text = priceText(value) + QuarterMark(s->reportMonths);
            }
            break;
        case 84:
            if (totalShares > 1) {
                value = Fin(s, FIN_ZBGJJ) / totalShares;
                text = Printf("%14.2f", static_cast<double>(value));
            }
            break;
        case 85:
            if (totalShares > 1) {
                // Falls back on the adjusted figure when net assets are near zero, as column 70
                // does.
                value = std::fabs(Fin(s, FIN_JZC)) > kEps ? Fin(s, FIN_JZC) / totalShares : Fin(s, FIN_TZMGJZ);
                text = Printf("%14.2f", static_cast<double>(value));
            }
            break;
        case 86:
            if (Fin(s, FIN_ZZC) > 1) {
                value = Fin(s, FIN_JZC) * 100 / Fin(s, FIN_ZZC);
                text = Printf("%14.2f", static_cast<double>(value));
            }
            break;
        default: break;
        }
        return 0;
    }

    if (column == 51) {
        if (noIndex && s->listingDate >= 1) {
            text = Printf("%7ld", static_cast<long>(s->listingDate));
            value = static_cast<float>(s->listingDate);
        }
        return 0;
    }
    if (column == 47) {
        if (s->listValue6 != 0 && noIndex) {
            text = Printf("%7ld", static_cast<long>(s->listValue6));
            value = static_cast<float>(s->listValue6);
            st.colour = SchemeColour(kSlotNeutral);
        }
        return 0;
    }
    if (column >= 40 && column <= 44) {
        if (index || !q)
            return 0;
        // The value selects the side: 1 fills columns 41 and 42, 0 fills columns 43 and 44, and
        // the columns of the other side stay missing. Both sides share one target and one stop
        // price; column 40 shows for either.
        const int longShort = s->supplementValue;
        const float balance = s->furtherPrices[0], stop = s->furtherPrices[1], target = s->furtherPrices[2];
        float v;
        switch (column) {
        case 40: v = balance; break;
        case 41: if (longShort != 1) return 0; v = target; break;
        case 42: if (longShort != 1) return 0; v = stop; break;
        case 43: if (longShort != 0) return 0; v = target; break;
        default: if (longShort != 0) return 0; v = stop; break;
        }
        text = priceText(v);
        value = v;
        st.colour = CompareColor(v, q->prevClose);
        return 0;
    }

    // From here on each case reads the quote without testing it, so a column that can do without
    // one belongs above this line.
    if (!q)
        return 0;
    const float prev = q->prevClose;
    const auto vol = [&](uint32_t v, int slot) {
        text = FormatVolume(static_cast<int>(v));
        // Keeps the plain integer next to the text FormatVolume makes for the cell.
        exact = Printf("%d", static_cast<int>(v));
        value = static_cast<float>(static_cast<int>(v));
        st.colour = SchemeColour(slot);
    };
    const auto priceVsPrev = [&](float v) {
        // A price of zero leaves the missing text in place; it is not printed as 0.00.
        if (v > kEps) {
            text = priceText(v);
            value = v;
            st.colour = CompareColor(v, prev);
        }
    };
    const uint32_t inner = QuoteU32(q, 44), outer = QuoteU32(q, 48);

    switch (column) {
    case 2:
        text = priceText(prev);
        value = prev;
        break;
    case 3: priceVsPrev(q->open); break;
    case 4: priceVsPrev(q->high); break;
    case 5: priceVsPrev(q->low); break;
    case 6:
        text = priceText(q->last);
        value = q->last;
        // The price is printed even when it is 0, but coloured only once there is one; otherwise a
        // stock without a trade would look as if it had fallen.
        if (q->last > kEps)
            st.colour = CompareColor(q->last, prev);
        break;
    case 7: case 25: if (noIndex) priceVsPrev(q->bidPrice[0]); break;
    case 8: case 26: if (noIndex) priceVsPrev(q->askPrice[0]); break;
    case 27: if (noIndex) priceVsPrev(q->bidPrice[1]); break;
    case 29: if (noIndex) priceVsPrev(q->askPrice[1]); break;
    case 31: if (noIndex) priceVsPrev(q->bidPrice[2]); break;
    case 33: if (noIndex) priceVsPrev(q->askPrice[2]); break;
    case 9: vol(q->volume, kSlotVolumes); break;
    case 10:
        if (GetStockKind(s->market, s->code) != 3) {
            text = FormatAmountF(q->amount);
            exact = Printf("%.f", static_cast<double>(q->amount));
            value = q->amount;
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 11:
        if (noIndex) {
            text = FormatVolume(static_cast<int>(q->curVolume));
            exact = Printf("%d", static_cast<int>(q->curVolume));
            // A big volume in markets 0 and 1 gets its own colour in place of the direction
            // colour, which comes from the two lowest flag bits: 0 up, 1 down, anything else flat.
            if ((s->market == 0 || s->market == 1) && IsBigVolume(q->curVolume, s))
                st.colour = kBigVolumeColour;
            else
                st.colour = SchemeColour((q->flags & 3) == 0 ? kSlotUp : (q->flags & 3) == 1 ? kSlotDown : kSlotFlat);
        }
        break;
    case 12: {
        const float p = ChangePrice(q);
        // Set before the test so that a row without a price ends with the same number as in
        // FigureOf.
        value = p;
        if (p > kEps) {
            value = p - prev;
            text = priceText(value);
            st.colour = CompareColor(value, 0);
        }
        break;
    }
    case 13: {
        const float change = q->last < kEps ? 0.0f : q->priceDiff;
        text = priceText(change);
        value = change;
        st.colour = CompareColor(change, 0);
        break;
    }
    case 14: {
        const float p = ChangePrice(q);
        if (prev > kEps && p > kEps) {
            value = (p - prev) / prev * 100;
            text = Printf("%.2f", static_cast<double>(value));
            st.colour = CompareColor(value, 0);
        }
        break;
    }
    case 15:
        if (prev > kEps && q->last > kEps) {
            // The day's range counts as 0 until both high and low exist. High 10.60, low 10.10 and
            // previous close 10.00 give 5.00.
            const float range = q->high > kEps && q->low > kEps ? q->high - q->low : 0.0f;
            value = range / prev * 100;
            text = Printf("%5.2f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 16: {
        const float avg = GetAveragePrice(s, q);
        text = priceText(avg);
        value = avg;
        st.colour = CompareColor(avg, prev);
        break;
    }
    case 17:
        if (s->market == 0 || s->market == 1) {
            if (index || totalShares <= 1 || s->reportMonths == 0)
                break;
            // Scales the profit of the report period to a full year. A profit of 300 after 3
            // months becomes 1200; over 1000 shares that is 1.20 a share, and a price of 24 gives
            // 20.00. The test above keeps zero months and missing shares out of the divisions.
            const float eps = Fin(s, FIN_JLY) * 12 / s->reportMonths / totalShares;
            const float price = LastOrPrev(q);
            if (eps > kEps && price > kEps) {
                value = price / eps;
                text = Printf("%9.2f", static_cast<double>(value));
                st.colour = SchemeColour(kSlotNeutral);
            }
        } else {
            // Outside markets 0 and 1 the column shows the count at offset 56, the one column 107
            // compares with the previous open interest.
            const float oi = static_cast<float>(QuoteU32(q, 56));
            if (oi > kEps) {
                value = oi;
                text = Printf("%9.0f", static_cast<double>(oi));
                st.colour = SchemeColour(kSlotNeutral);
            }
        }
        break;
    case 18:
        if (noIndex) {
            double b = 0, a = 0;
            for (int i = 0; i < 5; ++i) {
                b += q->bidVolume[i];
                a += q->askVolume[i];
            }
            // With nothing on either side the ratio has no meaning and the cell stays missing.
            // Bids of 600 against asks of 400 over the five levels give 200 * 100 / 1000 = 20.00.
            if (a + b != 0) {
                value = static_cast<float>((b - a) * 100 / (b + a));
                text = Printf("%.2f", static_cast<double>(value));
                st.colour = CompareColor(value, 0);
            }
        }
        break;
    case 19: if (noIndex) vol(inner, kSlotDown); break;
    case 20: if (noIndex) vol(outer, kSlotUp); break;
    case 21:
        if (noIndex && outer != 0) {
            value = static_cast<float>(static_cast<double>(inner) / outer);
            text = Printf("%6.2f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 22:
        if (noIndex) {
            int64_t diff = 0;
            for (int i = 0; i < 5; ++i)
                diff += static_cast<int64_t>(q->bidVolume[i]) - q->askVolume[i];
            // The sum is made in 64 bits and then narrowed. A negative difference passes through
            // the unsigned parameter and vol casts it back, so -200 is still shown as -200.
            vol(static_cast<uint32_t>(static_cast<int32_t>(diff)), kSlotNeutral);
        }
        break;
    case 23: if (noIndex) vol(static_cast<uint32_t>(q->bidVolume[0]), kSlotVolumes); break;
    case 24: if (noIndex) vol(static_cast<uint32_t>(q->askVolume[0]), kSlotVolumes); break;
    case 28: if (noIndex) vol(static_cast<uint32_t>(q->bidVolume[1]), kSlotVolumes); break;
    case 30: if (noIndex) vol(static_cast<uint32_t>(q->askVolume[1]), kSlotVolumes); break;
    case 32: if (noIndex) vol(static_cast<uint32_t>(q->bidVolume[2]), kSlotVolumes); break;
    case 34: if (noIndex) vol(static_cast<uint32_t>(q->askVolume[2]), kSlotVolumes); break;
    case 35:
        if (noIndex) {
            const int m = MinutesTraded(s, x);
            const float perMinute = static_cast<float>(static_cast<int32_t>(s->serverValue));
            if (m >= 1 && perMinute >= 1) {
                // Today's volume per minute against the server's per-minute figure: 48000 after
                // 120 minutes is 400 a minute, and against 200 that gives 2.00.
                value = static_cast<float>(q->volume) / m / perMinute;
                text = Printf("%6.2f", static_cast<double>(value));
                st.colour = SchemeColour(kSlotNeutral);
            }
        }
        break;
    case 36:
        if (noIndex && tradable * 10000 > 1) {
            // Tradable shares are in units of 10000, so dividing by tradable * 100 already yields
            // a percentage. A volume of 50000 in lots of 100 is 5000000 shares; with tradable at
            // 10000 the result is 5.00.
            value = static_cast<float>(q->volume) * s->lotSize / (tradable * 100);
            text = Printf("%14.2f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 37:
        if (noIndex) {
            value = tradable;
            text = Printf("%14.2f", static_cast<double>(tradable));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 38:
    case 39:
        if (noIndex) {
            // The total value leaves out the H shares. Shares are in units of 10000 and the text
            // in units of 亿, hence the factor: 50000 at a price of 10 gives 50.00.
            const float shares = column == 38 ? tradable : totalShares - Fin(s, FIN_HG);
            value = LastOrPrev(q) * shares * 0.0001f;
            char format[32];
            // The unit in the format must first go through ConvertText, so the format is no
            // literal any more and the compiler's warning is switched off around its use.
            std::snprintf(format, sizeof format, "%s", ConvertText("%14.2f亿"));
            char buf[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(buf, sizeof buf, format, static_cast<double>(value));
#pragma GCC diagnostic pop
            text = buf;
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 45:
        if (prev > kEps) {
            const float change = q->last < kEps ? 0.0f : q->last - prev;
            // Both changes are fractions until the final factor: 0.03 for the stock and 0.01 for
            // its index give 2.00. A stock without a last price counts as unchanged.
            value = (change / prev - IndexChangeRatio(s->market)) * 100;
            text = Printf("%6.2f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    case 46:
        // 7654321 marks a missing value; a float holds it exactly, so the direct comparison works.
        if (IsMainLinkUp() && s->listValue5 != 7654321.0f && q->last > kEps) {
            value = s->listValue5;
            text = Printf("%14.2f", static_cast<double>(value));
            st.colour = CompareColor(value, 0);
        }
        break;
    case 48:
        // The count at offset 0 divides the volume here and the turnover in column 49, so a zero
        // count leaves both cells missing.
        if (QuoteU32(q, 0) != 0 && noIndex) {
            value = static_cast<float>(q->volume) / static_cast<float>(QuoteU32(q, 0));
            text = Printf("%9.2f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotVolumes);
        }
        break;
    case 49:
        if (QuoteU32(q, 0) != 0 && tradable * 10000 > 1 && noIndex) {
            value = static_cast<float>(q->volume) * s->lotSize / (tradable * 100) / static_cast<float>(QuoteU32(q, 0));
            text = Printf("%14.4f", static_cast<double>(value));
            st.colour = SchemeColour(kSlotNeutral);
        }
        break;
    // The subtraction is done in 64-bit signed arithmetic so that a fall stays negative: 1000 now
    // against 1200 before gives -200. Without the extended record the whole current figure is
    // shown.
    case 107: {
        const float diff = x ? static_cast<float>(static_cast<int64_t>(QuoteU32(q, 56)) - PrevOpenInterest(x))
                             : static_cast<float>(QuoteU32(q, 56));
        text = FormatNumberText(diff, 0, 0);
        value = diff;
        st.colour = CompareColor(diff, 0);
        break;
    }
    case 108:
        if (noIndex) {
            const uint32_t opening = QuoteU32(q, 24);
            text = Printf("%7ld", static_cast<long>(opening));
            value = static_cast<float>(opening);
            st.colour = SchemeColour(kSlotDown);
        }
        break;
    case 109:
        if (noIndex) {
            // Whatever part of the volume did not open positions counts as closing them: a volume
            // of 1000 with 600 opening leaves 400.
            const long closing = static_cast<long>(q->volume) - static_cast<long>(QuoteU32(q, 24));
            text = Printf("%7ld", closing);
            value = static_cast<float>(closing);
            st.colour = SchemeColour(kSlotDown);
        }
        break;
    default:
        break;
    }
    return 0;
}
