// The financial and quote items, the built-in pattern groups and the value
// of an item for one security.

#include "terminal/formula/plans/SelectPlanEngine.h"

#include "terminal/market/PriceRules.h"

#include <cmath>
#include <cstring>

namespace {

// The id, not the row position, goes into a condition's index and picks the case in PlanItemValue,
// so rows may be reordered while ids must keep their meaning. The third field is the group: the
// dialog lists group 0 under its financial node and group 1 under its quote node. The empty row at
// the end stops the loops over the table.
const PlanItemEntry kPlanItems[] = {
    {"总股本", 0, 0, 0, "万股"},
    {"流通股本", 1, 0, 0, "万股"},
    {"B股/A股", 4, 0, 0, "万股"},
    {"H股", 5, 0, 0, "万股"},
    {"总市值", 7, 0, 0, "万元"},
    {"流通值", 8, 0, 0, "万元"},
    {"总资产", 9, 0, 0, "万元"},
    {"流动资产", 10, 0, 0, "万元"},
    {"无形资产", 11, 0, 0, "万元"},
    {"长期投资", 12, 0, 0, "万元"},
    {"流动负债", 13, 0, 0, "万元"},
    {"长期负债", 14, 0, 0, "万元"},
    {"资本公积金", 15, 0, 0, "万元"},
    {"应收帐款", 16, 0, 0, "万元"},
    {"营业利润", 17, 0, 0, "万元"},
    {"投资收益", 18, 0, 0, "万元"},
    {"经营现金流量", 19, 0, 0, "万元"},
    {"总现金流量", 20, 0, 0, "万元"},
    {"存货", 21, 0, 0, "万元"},
    {"净利润", 22, 0, 0, "万元"},
    {"未分配利润", 23, 0, 0, "万元"},
    {"净资产(股东权益)", 24, 0, 0, "万元"},
    {"每股净资产", 25, 0, 0, "元"},
    {"每股公积金", 26, 0, 0, "元"},
    {"每股未分配", 27, 0, 0, "元"},
    {"每股收益", 28, 0, 0, "元"},
    {"股东权益比", 29, 0, 0, "%"},
    {"资本公积金", 30, 0, 0, "万元"},
    {"主营收入", 31, 0, 0, "万元"},
    {"利润总额", 32, 0, 0, "万元"},
    {"税后利润", 33, 0, 0, "万元"},
    {"净资产收益率", 34, 0, 0, "%"},
    {"现价", 40, 1, 0, "元"},
    {"最高", 41, 1, 0, "元"},
    {"最低", 42, 1, 0, "元"},
    {"今开", 43, 1, 0, "元"},
    {"昨收", 44, 1, 0, "元"},
    {"总量", 45, 1, 0, "手"},
    {"总金额", 46, 1, 0, "元"},
    {"涨幅", 47, 1, 0, "%"},
    {"振幅", 48, 1, 0, "%"},
    {"市盈率", 49, 1, 0, "倍"},
    {"换手率", 50, 1, 0, "%"},
    {"量比", 51, 1, 0, "倍"},
    {"上市天数", 60, 2, 0, "天"},
    {"KDJ中的J值", 61, 2, 0, ""},
    {"RSI指标值", 62, 2, 0, ""},
    {"DMI中的ADX值", 63, 2, 0, ""},
    {"WR指标", 64, 2, 0, ""},
    {"VR指标值", 65, 2, 0, ""},
    {},
};

// Sixteen entries and an empty one that ends the list; BuiltinPatternCount counts up to that empty
// name.
const BuiltinPatternEntry kSecurityClasses[17] = {
    {"小盘次新股", 201, 0, 0},       {"中盘次新股", 202, 0, 0},       {"大盘次新股", 203, 0, 0},
    {"小盘绩优股", 204, 0, 0},       {"小盘绩平股", 205, 0, 0},       {"小盘绩差股", 206, 0, 0},
    {"中盘绩优股", 207, 0, 0},       {"中盘绩平股", 208, 0, 0},       {"中盘绩差股", 209, 0, 0},
    {"大盘绩优股", 210, 0, 0},       {"大盘绩平股", 211, 0, 0},       {"大盘绩差股", 212, 0, 0},
    {"亏损股", 213, 0, 0},           {"具股本扩张能力股", 214, 0, 0}, {"具高送配能力股", 215, 0, 0},
    {"具丰厚滚存利润股", 216, 0, 0}, {},
};

float Invalid() { return CalcInvalidValue(); }
// Turns zero, negative and tiny values into the invalid value, so a price or volume not yet
// received is not compared as a real 0.
float Positive(float v) { return v < 0.0001f ? Invalid() : v; }

} // namespace

const PlanItemEntry* PlanItemTable() { return kPlanItems; }

// Walks the table up to the empty name; an unknown id gives null, which callers must test for.
const PlanItemEntry* FindPlanItem(int id)
{
    for (const PlanItemEntry* e = kPlanItems; e->name[0]; ++e)
        if (e->id == id)
            return e;
    return nullptr;
}

// Group 4 is kept in this file, the other groups come from PatternTable; the count, title and
// lookup functions make the same split.
const BuiltinPatternEntry* BuiltinPatternTable(int group)
{
    if (group == 4)
        return kSecurityClasses;
    return PatternTable(group);
}

// A group without a table counts as empty, which lets BuiltinPatternAt refuse it through its
// position test.
int BuiltinPatternCount(int group)
{
    const BuiltinPatternEntry* t = BuiltinPatternTable(group);
    int n = 0;
    while (t && t[n].name[0])
        ++n;
    return n;
}

const char* BuiltinPatternGroupTitle(int group)
{
    return group == 4 ? "股票类别" : PatternTableCaption(group);
}

// The index packs group * 100 + position, as the dialog's tree builds it: 302 is group 3, position
// 2. A negative index has to go first, because -1 would split into group 0 and position -1 and
// point before the table.
const BuiltinPatternEntry* BuiltinPatternAt(int index)
{
    if (index < 0)
        return nullptr;
    const int group = index / 100, position = index % 100;
    if (group >= kBuiltinGroupCount || position >= BuiltinPatternCount(group))
        return nullptr;
    return BuiltinPatternTable(group) + position;
}

// Answers in two stages: the first switch covers the financial items, which take no account of the
// condition's date, and what it does not know falls through to the quote items, which read either
// the bar at pos or the live quote.
float PlanItemValue(int id, const StockRecord* r, const QuoteSnapshot* q, const CalcBarRecord* bars, int n, int pos,
                    bool historic, int tradedMinutes)
{
    if (!r || !q)
        return Invalid();
    const float* f = r->finance;
    const bool index = IsIndexStock(r) != 0;
    const float zgb = f[FIN_ZGB];
    const bool haveBar = bars && pos >= 0 && pos < n;
    const CalcBarRecord* bar = haveBar ? bars + pos : nullptr;
    switch (id) {
    case 0: return zgb;
    case 1: return r->tradableShares;
    case 4: return f[FIN_BG];
    case 5: return f[FIN_HG];
    // H shares are taken out before multiplying by the live price: (10000 - 2000) * 5 gives 40000,
    // in units of ten thousand because the share counts are.
    case 7: return (zgb - f[FIN_HG]) * q->last;
    case 8: return q->last * r->tradableShares;
    case 9: return f[FIN_ZZC];
    case 10: return f[FIN_LDZC];
    case 11: return f[FIN_WXZC];
    case 12: return f[FIN_CQTZ];
    case 13: return f[FIN_LDFZ];
    case 14: return f[FIN_CQFZ];
    case 15: case 30: return f[FIN_ZBGJJ];
    case 16: return f[FIN_QTLY];
    case 17: return f[FIN_YYLY];
    case 18: return f[FIN_TZSY];
    case 19: return f[FIN_BTSY];
    case 20: return f[FIN_YYWSZ];
    case 21: return f[FIN_SNSYTZ];
    case 22: return f[FIN_JLY];
    case 23: return f[FIN_WFPLY];
    case 24: return f[FIN_JZC];
    // The fabs lets negative net assets be divided too; without usable share capital or net assets
    // the per-share figure of the record stands in.
    case 25: return zgb > 1 && std::fabs(f[FIN_JZC]) > 0.0001f ? f[FIN_JZC] / zgb : f[FIN_TZMGJZ];
    case 26: return zgb > 1 ? f[FIN_ZBGJJ] / zgb : Invalid();
    case 27: return zgb > 1 ? f[FIN_WFPLY] / zgb : Invalid();
    case 28: return zgb > 1 ? f[FIN_JLY] / zgb : Invalid();
    case 29: return !index && f[FIN_ZZC] > 1 ? f[FIN_JZC] * 100 / f[FIN_ZZC] : Invalid();
    case 31: return f[FIN_ZYSY];
    case 32: return f[FIN_LYZE];
    case 33: return f[FIN_SHLY];
    case 34: return !index && f[FIN_JZC] > 1 ? f[FIN_JLY] / f[FIN_JZC] * 100 : Invalid();
    default: break;
    }
    // Quote items: the bar of the condition's date, or the live quote.
    if (historic && !bar)
        return Invalid();
    switch (id) {
    case 40: return Positive(historic ? bar->close : q->last);
    case 41: return Positive(historic ? bar->high : q->high);
    case 42: return Positive(historic ? bar->low : q->low);
    case 43: return Positive(historic ? bar->open : q->open);
    case 44:
        // Yesterday's close: the bar before the condition's bar.
        if (!historic)
            return Positive(q->prevClose);
        // The first bar has no predecessor, so position 0 gives the invalid value.
        return pos >= 1 ? Positive(bars[pos - 1].close) : Invalid();
    case 45: return Positive(historic ? float(bar->volume) : float(q->volume));
    case 46: {
        // The live amount is scaled by the record's multiplier, with 1 when that is not positive;
        // a bar's amount is taken as it is.
        const float amount = historic ? bar->amount
                                      : q->amount * (r->amountMultiplier > 0 ? r->amountMultiplier : 1.0f);
        return Positive(amount);
    }
    case 47: {
        const float close = historic ? bar->close : q->last;
        const float prev = historic ? (pos >= 1 ? bars[pos - 1].close : 0.0f) : q->prevClose;
        // Written as a negated comparison so that a NaN is refused along with zero.
        if (!(prev > 0.0001f))
            return Invalid();
        // A security without a price counts as unchanged instead of showing a fall of 100 percent.
        if (close < 0.0001f)
            return 0.0f;
        return (close - prev) / prev * 100;
    }
    case 48: {
        const float high = historic ? bar->high : q->high, low = historic ? bar->low : q->low;
        const float base = historic ? bar->close : q->prevClose;
        if (!(base > 0.0001f))
            return Invalid();
        if (!(high > 0.0001f) || !(low > 0.0001f))
            return 0.0f;
        return (high - low) / base * 100;
    }
    case 49: {
        if (index || !(zgb > 1) || !(r->reportMonths > 0))
            return Invalid();
        // Brings the profit of the reported months to a full year, per share: 3000 over 9 months
        // with 10000 shares is 3000 * 12 / 9 / 10000 = 0.4, so a price of 8 gives a ratio of 20.
        const double e = double(f[FIN_JLY]) * 12 / r->reportMonths / zgb;
        const float close = bar ? bar->close : 0.0f;
        if (!(e > 0.0001) || !(q->last > 0.0001f) || !(close > 0.0001f))
            return Invalid();
        return float((historic ? close : q->last) / e);
    }
    case 50: {
        if (index || !(r->tradableShares * 10000 > 1))
            return Invalid();
        const double volume = historic ? double(bar->volume) : double(q->volume);
        // Tradable shares are in ten thousands, so the factor 100 is 10000 divided by the 100 of
        // the percentage: 5000 lots of 100 against 10000 give 500000 / 1000000 = 0.5 percent.
        return float(volume * r->lotSize / (double(r->tradableShares) * 100));
    }
    case 51: {
        // With fewer than six bars a historic condition uses the live formula as well: volume per
        // traded minute, divided by the record's serverValue.
        if (!historic || n < 6) {
            if (index || tradedMinutes < 1 || r->serverValue < 1)
                return Invalid();
            return float(double(q->volume) / tradedMinutes / r->serverValue);
        }
        if (pos < 4)
            return Invalid();
        double sum = 0;
        for (int k = pos - 4; k <= pos; ++k)
            sum += bars[k].volume;
        // Compares the bar with the average of five bars that include itself: volumes 100, 100,
        // 100, 100, 200 give 200 * 5 / 600, about 1.67.
        return sum > 0 ? float(double(bar->volume) * 5 / sum) : Invalid();
    }
    default: return Invalid();
    }
}
