// The K-line unit's hover tip, the texts of one bar that the titles, the
// tip and the bar window share, the feed of the cost distribution unit,
// and the period switch that reloads the bars.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/ChartDialogs.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"
#include "outside/vistome/Vistome.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes at most N - 1 characters and always the NUL.
template <size_t N, typename... A> void TipPut(char (&dst)[N], const char* format, A... args)
{
    if (std::snprintf(dst, N, format, args...) < 0)
        dst[0] = 0; // a text the C library cannot write leaves the tip empty
}

// The source goes through "%s", so percent signs in a name stay plain text. A null source gives an
// empty text.
template <size_t N> void TipCopy(char (&dst)[N], const char* src) { TipPut(dst, "%s", src ? src : ""); }

// Strips the blanks that widths such as %9.2f put in front of a number. Source and target overlap,
// hence memmove. A text of blanks only becomes empty, because start then stops at the NUL and end
// cannot pass below it.
template <size_t N> void TipTrim(char (&text)[N])
{
    size_t start = 0;
    while (text[start] == ' ')
        ++start;
    size_t end = std::strlen(text);
    while (end > start && text[end - 1] == ' ')
        --end;
    std::memmove(text, text + start, end - start);
    text[end - start] = 0;
}

// Sunday comes first; callers clamp the weekday number to 0..6 before indexing.
const char* const kTipWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};

// Markets 2 to 63 skip the lot and index rules for the volume text and get no turnover.
bool TipExtMarket(int market) { return market >= 2 && market <= 63; }

// The date is passed first, as three ints, then the four doubles, so a format must open with three
// integer conversions. 20240315 gives 2024, 3 and 15. A format may use fewer doubles than four, as
// printf ignores surplus arguments, but it must take them in this order.
std::string TipFormat(const char* format, double a, double b, double c, double d, int32_t date)
{
    char text[512];
    std::snprintf(text, sizeof text, format, date / 10000, date / 100 % 100, date % 100, a, b, c, d);
    return text;
}

} // namespace

// The text of one capital-change record by its category; empty for none.
std::string CapitalChangeText(const CapitalChangeRecord& r, bool cashInCents)
{
    const int32_t d = r.date;
    // e is value4, because d already holds the date.
    const double a = r.value1, b = r.value2, c = r.value3, e = r.value4;
    char text[512];
    const char* structure = "\n上市前流通股本%5.3f万股\n上市前总股本%5.3f万股\n上市后流通股本%5.3f万股\n上市后总股本%5.3f万股";
    // Joins a heading with the common four-line share structure, which takes value1 to value4 in
    // their stored order.
    auto shares = [&](const char* head) { return TipFormat((std::string(head) + structure).c_str(), a, b, c, e, d); };
    switch (r.category) {
    case 1: {
        std::string t = TipFormat("除权,除息:%04d/%02d/%02d", 0, 0, 0, 0, d);
        // Each part of a dividend record appears only when its value is above 0.0001, so a pure
        // cash dividend has two lines. Only the cash can be in cents: 250 then reads 2.500.
        if (a > 0.0001) {
            std::snprintf(text, sizeof text, "\n每10股派现金%5.3f元", cashInCents ? a * 0.01 : a);
            t += text;
        }
        if (b > 0.0001) {
            std::snprintf(text, sizeof text, "\n每股配股价%5.3f元", b);
            t += text;
        }
        if (c > 0.0001) {
            std::snprintf(text, sizeof text, "\n每10股送股比例%5.3f股", c);
            t += text;
        }
        if (e > 0.0001) {
            std::snprintf(text, sizeof text, "\n每10股配股比例%5.3f股", e);
            t += text;
        }
        return t;
    }
    case 2: return shares("送配股上市:%04d/%02d/%02d");
    case 3: return shares("非流通股上市:%04d/%02d/%02d");
    case 5: return shares("股本变化:%04d/%02d/%02d");
    // From here on the categories differ in which values they use. This one reads value2 and
    // value3, the share expansion and reduction only value3, and the warrants value3 before
    // value1.
    case 6: return TipFormat("增发新股:%04d/%02d/%02d\n增发价格%5.3f元\n增发额度%5.3f股", b, c, 0, 0, d);
    case 7:
        return TipFormat("回购:%04d/%02d/%02d\n回购前流通股本%5.3f万股\n回购前总股本%5.3f万股\n回购后流通股本%5.3f万股"
                         "\n回购后总股本%5.3f万股",
                         a, b, c, e, d);
    case 8: return shares("增发新股上市:%04d/%02d/%02d");
    case 9: return shares("转配股上市:%04d/%02d/%02d");
    case 10: return shares("可转债上市:%04d/%02d/%02d");
    case 11: return TipFormat("流通股扩股:%04d/%02d/%02d\n扩股比例:%.3f倍", c, 0, 0, 0, d);
    case 12: return TipFormat("非流通股缩股:%04d/%02d/%02d\n缩股比例:%.3f倍", c, 0, 0, 0, d);
    case 13: return TipFormat("送认购权证:%04d/%02d/%02d\n每10股送:%.3f份\n行权价:%.3f", c, a, 0, 0, d);
    case 14: return TipFormat("送认沽权证:%04d/%02d/%02d\n每10股送:%.3f份\n行权价:%.3f", c, a, 0, 0, d);
    // An empty text tells BuildHoverTip to leave the record out of its list.
    default: return std::string();
    }
}

// Returns 1 with the tip in tipText, or 0 for no tip. The pane's slots are tried in order and the
// first that matches the cursor wins; a break inside the switch only moves on to the next slot.
// The early returns leave an older tipText untouched, so a caller must go by the return value.
int CFxtUnit::BuildHoverTip(int x, int y)
{
    if ((TableState().online && (data.awaitingBars || !data.barsLoaded)) || data.barCount <= 0 || !bars())
        return 0;
    if (drawing.placing)
        return 0;
    const int i = std::clamp(XToBarOffset(x) + geo.firstVisible, 0, data.barCount - 1);
    // The bar index is clamped to the data, so without this test the empty space right of the last
    // bar would show that bar's tip.
    const int lastShown = std::min(geo.lastVisible, data.barCount - 1);
    if (lastShown >= 0 && lastShown < static_cast<int>(geo.barX.size()) &&
        x > geo.barX[static_cast<size_t>(lastShown)] + geo.barWidth / 2)
        return 0;
    const int pane = PaneAt(y);
    if (pane < 0)
        return 0;
    tipText.clear();
    const FxtPane& p = geo.panes[pane];
    const FxtPane& main = geo.panes[0];
    CalcInterface* engine = InitCalcEngine() ? GetCalcEngine() : nullptr;
    // Markers are searched over the bars from 4 pixels left to 1 pixel right of the cursor. Where
    // bars are narrower than that, from..to spans several, which keeps a marker easy to hit on a
    // dense chart.
    const int from = std::clamp(XToBarOffset(x - 4) + geo.firstVisible, 0, data.barCount - 1);
    const int to = std::clamp(XToBarOffset(x + 1) + geo.firstVisible, 0, data.barCount - 1);
    auto markerSum = [&](const FxtEntry* e) {
        double sum = 0;
        for (int j = from; j <= to; ++j) {
            const float v = e->Value(0, j);
            if (!IsInvalidValue(v) && std::isfinite(v))
                sum += v;
        }
        return sum;
    };
    // The rightmost marked bar in range, or -1. The diary and news markers below look for the
    // leftmost one instead.
    auto lastMarked = [&](const FxtEntry* e) {
        for (int j = to; j >= from; --j)
            if (e->Value(0, j) > 0.0001f)
                return j;
        return -1;
    };
    char text[1024];
    for (int slot = 0; slot < p.entryCount && slot < kFxtMaxSlots; ++slot) {
        const FxtEntry* e = p.entries[slot];
        if (!e)
            continue;
        switch (e->kind) {
        case FXK_INDICATOR: {
            const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(e->kind, e->formulaNo) : nullptr;
            for (int k = 0; k < e->lineCount && k < kFxtLines; ++k) {
                const float v = e->Value(k, i);
                // The cursor must be within 5 pixels of the line's value at this bar. Where lines
                // lie close together the first in order is taken, not the nearest.
                if (IsInvalidValue(v) || !std::isfinite(v) || std::abs(ValueToY(pane, v, slot) - y) > 5)
                    continue;
                char formula[16] = {}, line[17] = {};
                if (info) {
                    std::memcpy(formula, info->name, sizeof info->name);
                    if (k < CALC_MAX_LINES)
                        std::memcpy(line, info->lines[k].name, sizeof info->lines[k].name);
                }
                std::snprintf(text, sizeof text, priceDecimals == 3 ? "%s(%s):%-6.3f" : "%s(%s):%-6.2f", formula,
                              line, static_cast<double>(v));
                tipText = ConvertText(text);
                return 1;
            }
            break;
        }
        case FXK_KLINE: {
            if (!e->bars || i >= e->capacity || IsEmptyBar(e->bars[i]))
                break;
            // Must run before barTexts is read below, since those texts still describe whichever
            // bar was built last.
            BuildBarInfoTexts(i);
            const KLineBar& b = e->bars[i];
            const int yh = ValueToY(pane, b.high, slot), yl = ValueToY(pane, b.low, slot);
            // Both limits are excluded, so a bar whose high and low fall on the same pixel has no
            // tip.
            if (!(y > std::min(yh, yl) && y < std::max(yh, yl)))
                break;
            const StockRecord* r = RecordOf(EntryStock(e));
            const BarInfoTextSet& t = barTexts;
            std::string prefix;
            if (hasOverlay && r) {
                char name[18] = {};
                std::memcpy(name, r->name, sizeof r->name);
                prefix = std::string(name) + "\n";
            }
            // barTexts is filled from the unit's own stock and bars. It serves only when this
            // entry shows the stock of that name; for another stock the texts are formatted from
            // the entry's own bar further down.
            if (r && std::strncmp(r->name, t.name, sizeof r->name) == 0) {
                // The bar texts are display text already: only the labels convert.
                const std::string labels = ConvertText("%s\n开盘:%s\n最高:%s\n最低:%s\n收盘:%s\n总量:%s\n总额:%s\n涨幅:%s");
                std::snprintf(text, sizeof text, labels.c_str(), t.time, t.open, t.high, t.low, t.close, t.volume,
                              t.amount, t.changePercent);
                tipText = prefix + text;
                return 1;
            }
            const int dec = std::clamp(priceDecimals, 0, 6);
            char prices[160];
            // Builds a format with a format: %% becomes a single percent sign and %d the decimals,
            // so with dec 2 each price gets %6.2f.
            std::snprintf(prices, sizeof prices, "\n开盘:%%6.%df\n最高:%%6.%df\n最低:%%6.%df\n收盘:%%6.%df\n", dec, dec, dec,
                          dec);
            const bool minute = !IsDayBasedPeriod(period);
            const uint32_t raw = static_cast<uint32_t>(b.date);
            char when[48];
            if (minute) {
                // The low word holds month * 100 + day, the high word minutes since midnight: 315
                // and 570 read as the 15th of March, 09:30.
                const int md = static_cast<int>(raw & 0xFFFF), minutes = static_cast<int>(raw >> 16);
                std::snprintf(when, sizeof when, "%d%s%d%s%02d:%02d", md / 100, "月", md % 100, "日", minutes / 60,
                              minutes % 60);
            } else {
                std::snprintf(when, sizeof when, "%04d/%02d/%02d", b.date / 10000, b.date / 100 % 100, b.date % 100);
            }
            const std::string format = ConvertText((std::string("%s") + prices + "总量:%9d").c_str());
            std::snprintf(text, sizeof text, format.c_str(), ConvertText(when),
                          static_cast<double>(b.open), static_cast<double>(b.high), static_cast<double>(b.low),
                          static_cast<double>(b.close), static_cast<int>(b.volume));
            tipText = prefix + text;
            return 1;
        }
        case FXK_GBBQ: {
            // The mark is hit in a strip from 18 pixels above the bottom of the main plot to the
            // bottom of the main pane. The diary and renaming marks below use the same strip.
            if (y < main.plotRect.bottom - 18 || y > main.paneRect.bottom || markerSum(e) <= 0.0001)
                break;
            const int J = lastMarked(e);
            if (J < 0)
                break;
            const float first = e->Value(1, J);
            if (!(first >= 0) || !std::isfinite(first))
                break;
            const bool cents = stock && (kind.code15or16 || kind.code5Not50) && stock->storedClose > 50;
            std::string all;
            const int count = std::min<int>(data.capChangeCount, static_cast<int>(data.capChangeRecords.size()));
            // An index from the marks past the records ends the list; the
            // bar's first record may lie before the one the mark names.
            int start = static_cast<int>(first);
            // A bar covers the dates after the previous bar up to its own. For a weekly bar of
            // 20240315 after one of 20240308, a mark naming the record of 20240314 is moved back
            // to one of 20240312. The first bar has no predecessor, and 0 lets in every earlier
            // positive date.
            const int32_t previous = J > 0 ? BarDate(J - 1) : 0;
            if (start < count)
                while (start > 0 && data.capChangeRecords[static_cast<size_t>(start - 1)].date > previous &&
                       data.capChangeRecords[static_cast<size_t>(start - 1)].date <= BarDate(J))
                    --start;
            for (int k = start; k < count; ++k) {
                const CapitalChangeRecord& r = data.capChangeRecords[static_cast<size_t>(k)];
                // Stopping at the first later date relies on the records being in ascending order
                // of date.
                if (r.date > BarDate(J))
                    break;
                const std::string one = CapitalChangeText(r, cents);
                if (one.empty())
                    continue;
                // The heading comes with the first text that is not empty, so records without a
                // text leave neither a heading nor a stray gap.
                all += all.empty() ? "权息资料变动\n" : "\r\n\r\n";
                all += one;
            }
            if (all.empty())
                break;
            tipText = ConvertText(all.c_str());
            return 1;
        }
        case FXK_GGBW: {
            if (y < main.plotRect.bottom - 18 || y > main.paneRect.bottom || markerSum(e) <= 0.0001)
                break;
            int first = -1;
            for (int j = from; j <= to && first < 0; ++j)
                if (e->Value(0, j) > 0.0001f)
                    first = j;
            const float at = first >= 0 ? e->Value(1, first) : -1.0f;
            // Limited by the stated count and by the whole records the byte buffer really holds,
            // so the copy below stays inside the buffer.
            const int count =
                std::min<int>(data.ggbwCount, static_cast<int>(data.ggbwTitles.size() / sizeof(ext_ggbw_title)));
            // A record index from the marks outside the titles says nothing.
            if (!(at >= 0) || at >= count)
                break;
            ext_ggbw_title t;
            // The titles are kept as raw bytes, so a record is copied out rather than reached
            // through a cast pointer that might be misaligned.
            std::memcpy(&t, data.ggbwTitles.data() + static_cast<size_t>(at) * sizeof t, sizeof t);
            // One byte longer than the field and zeroed, so a title that fills its whole width is
            // still terminated.
            char title[sizeof t.title + 1] = {};
            std::memcpy(title, t.title, sizeof t.title);
            const uint32_t d = static_cast<uint32_t>(t.date);
            std::snprintf(text, sizeof text, "%s%4u/%02u/%02u/%s\r\n%s", "投资日记:", d / 10000, d / 100 % 100, d % 100,
                          kTipWeekdays[std::clamp(GetWeekday(t.date), 0, 6)], title);
            tipText = ConvertText(text);
            return 1;
        }
        case FXK_THUNDER: {
            const int count =
                std::min<int>(data.mineTitleCount, static_cast<int>(data.mineTitles.size() / sizeof(ext_info_title)));
            // These marks sit at the top of the main pane, so the strip runs from 5 pixels below
            // the pane's top edge to 10 pixels below the plot's.
            if (y < main.paneRect.top + 5 || y > main.plotRect.top + 10 || markerSum(e) <= 0.0001 || count <= 0)
                break;
            int bar = -1;
            for (int j = from; j <= to && bar < 0; ++j)
                if (e->Value(0, j) > 0.0001f)
                    bar = j;
            const float at = bar >= 0 ? e->Value(1, bar) : -1.0f;
            const float many = bar >= 0 ? e->Value(2, bar) : 0.0f;
            // Indexes from the marks that leave the titles say nothing.
            if (!(at >= 0) || at >= count || !std::isfinite(many))
                break;
            auto title = [&](int k) {
                ext_info_title t;
                std::memcpy(&t, data.mineTitles.data() + static_cast<size_t>(k) * sizeof t, sizeof t);
                // strnlen stops at the field width, as a title may fill it without a NUL.
                return std::string(t.title, strnlen(t.title, sizeof t.title));
            };
            const int first = static_cast<int>(at);
            // One past the last title. The number from the marks is held to 1..count before the
            // cast, then the end is cut to the titles held: with first 3, many 20 and count 10
            // this gives min(10, 3 + 10) = 10.
            const int last = std::min(count, first + static_cast<int>(std::clamp(many, 1.0f, static_cast<float>(count))));
            std::string all = "历史信息地雷(双击标记或按16进入查看)\n" + title(first);
            for (int k = first + 1; k < last; ++k) {
                all += "\n" + title(k);
                // k - first is 7 at the eighth title, where the list stops and dots follow.
                if (k - first == 7) {
                    all += "\r\n........";
                    break;
                }
            }
            tipText = ConvertText(all.c_str());
            return 1;
        }
        case FXK_FC: {
            if (y < main.plotRect.bottom - 18 || y > main.paneRect.bottom || markerSum(e) <= 0.0001)
                break;
            const int J = lastMarked(e);
            const float at = J >= 0 ? e->Value(1, J) : -1.0f;
            const int count = std::min<int>(data.profileCount, static_cast<int>(data.profileRecords.size()));
            if (!(at >= 0) || at >= count || !stock)
                break;
            const int k = static_cast<int>(at);
            // Reads a text field by its byte offset, ending at a NUL or at the width. The layout
            // used here is the old name at 8 with 9 bytes, the date at 17 with 4, and the reason
            // from 21 to the end of the record.
            auto field = [](const ProfileEntry& p, size_t offset, size_t width) {
                const char* s = reinterpret_cast<const char*>(&p) + offset;
                return std::string(s, strnlen(s, width));
            };
            const ProfileEntry& p = data.profileRecords[static_cast<size_t>(k)];
            int32_t d;
            // Offset 17 is not aligned for an int32_t, so the date is copied bytewise.
            std::memcpy(&d, reinterpret_cast<const uint8_t*>(&p) + 17, sizeof d);
            // The new name is the next record's old name, or today's name,
            // which the table holds converted for display already.
            const std::string head = TipFormat("更名:%d/%d/%d", 0, 0, 0, 0, d) + "\n旧名:" + field(p, 8, 9) + "\n新名:";
            tipText = ConvertText(head.c_str());
            if (k + 1 < count)
                tipText += ConvertText(field(data.profileRecords[static_cast<size_t>(k + 1)], 8, 9).c_str());
            else
                tipText.append(stock->name, strnlen(stock->name, sizeof stock->name));
            const std::string reason = field(p, 21, sizeof p - 21);
            if (!reason.empty())
                tipText += ConvertText(("\n原因:" + reason).c_str());
            return 1;
        }
        case FXK_TRADESYS:
        case FXK_COLORK: {
            if (!hasSignalCaption || i >= data.barCount)
                break;
            const KLineBar& b = Bar(i);
            const int yh = ValueToY(0, b.high, 0) - 8, yl = ValueToY(0, b.low, 0) + 8;
            auto counts = [&](int k) {
                const float v = e->Value(k, i);
                return !IsInvalidValue(v) && std::isfinite(v) && std::fabs(v) > 0.1f;
            };
            // The entry must also be the one the caption was made for; other signal entries in the
            // pane give no tip.
            const bool trade = e->kind == FXK_TRADESYS && tradeSysCaption.entry == e;
            const bool colour = e->kind == FXK_COLORK && colorKCaption.entry == e;
            if (trade && counts(1) && std::abs(y - yh) <= 5) {
                std::snprintf(text, sizeof text, "%s:%s", e->name, "多头卖出");
                tipText = ConvertText(text);
                return 1;
            }
            if (colour && counts(1) && std::abs(y - yh) <= 5) {
                tipText = ConvertText(colorKCaption.text);
                return 1;
            }
            if (trade && counts(0) && std::abs(y - yl) <= 5) {
                std::snprintf(text, sizeof text, "%s:%s", e->name, "多头买入");
                tipText = ConvertText(text);
                return 1;
            }
            if (colour && counts(0) && std::abs(y - yl) <= 5) {
                tipText = ConvertText(colorKCaption.text);
                return 1;
            }
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

// Gives every bar a yyyymmdd date, so bars of minute periods can also be compared with record
// dates. An index outside the data, or no bars, gives 0.
int32_t CFxtUnit::BarDate(int i) const
{
    if (i < 0 || i >= data.barCount || !bars())
        return 0;
    if (IsDayBasedPeriod(period))
        return Bar(i).date;
    // Month and day in the low word; the year falls back at every turn.
    int year = TableState().dataDate > 0 ? TableState().dataDate / 10000 : 2000;
    // Minute bars carry no year, so the walk goes back from the last bar, which is taken to lie in
    // the year of the data date. With 20240105 and neighbouring bars of 1229 and 0102, 1229 > 102
    // marks the turn and the earlier bar becomes 20231229. The cost grows with the distance from
    // the last bar.
    for (int j = data.barCount - 1; j > i; --j) {
        const uint32_t a = static_cast<uint32_t>(Bar(j - 1).date) & 0xFFFF;
        const uint32_t b = static_cast<uint32_t>(Bar(j).date) & 0xFFFF;
        if (a > b)
            --year;
    }
    return year * 10000 + static_cast<int32_t>(static_cast<uint32_t>(Bar(i).date) & 0xFFFF);
}

// Fills barTexts for one bar, with i clamped to the data. With no bars or no stock it returns
// early and the previous texts stay.
void CFxtUnit::BuildBarInfoTexts(int i)
{
    if (data.barCount <= 0 || !bars() || !stock)
        return;
    i = std::clamp(i, 0, data.barCount - 1);
    BarInfoTextSet& t = barTexts;
    // Cleared first, because several fields are written only under conditions and would otherwise
    // keep the values of another bar.
    t = BarInfoTextSet{};
    const KLineBar& b = Bar(i);
    const int32_t date = BarDate(i);
    if (IsDayBasedPeriod(period)) {
        const int w = std::clamp(GetWeekday(date), 0, 6);
        // Display text, as the amounts and volumes of the formatters are.
        TipPut(t.time, "%02d/%02d/%02d/%s", date / 10000 % 100, date / 100 % 100, date % 100,
               ConvertText(kTipWeekdays[w]));
    } else {
        const uint32_t raw = static_cast<uint32_t>(b.date);
        const int md = static_cast<int>(raw & 0xFFFF), minutes = static_cast<int>(raw >> 16);
        TipPut(t.time, "%d/%d/%02d:%02d", md / 100, md % 100, minutes / 60, minutes % 60);
    }
    // The current share count stands in when there is no base info store; otherwise the store is
    // asked for the capital as of the bar's date, so that turnover of old bars uses the shares of
    // that time.
    float tradable = stock->tradableShares, total = stock->tradableShares;
    if (CBaseInfoStore* info = GetBaseInfoStore(StockStore()))
        info->GetCapitalAtDate(stock, date, &tradable, &total, stock->tradableShares, stock->tradableShares);
    const double cv = input.cursorValue;
    // Values from 10,000 are shown in units of 万 and from 100,000,000 in 亿: 123456 becomes
    // 12.346万. The sign is ignored in choosing the unit.
    if (std::fabs(cv) < 10000)
        TipPut(t.cursorValue, "%9.3f", cv);
    else if (std::fabs(cv) < 100000000)
        TipPut(t.cursorValue, ConvertText("%9.3f万"), cv / 10000);
    else
        TipPut(t.cursorValue, ConvertText("%9.3f亿"), cv / 100000000);
    char name[18] = {};
    std::memcpy(name, stock->name, sizeof stock->name);
    TipCopy(t.name, name);
    const char* pf = priceDecimals == 1 ? "%9.1f" : priceDecimals == 3 ? "%9.3f" : "%9.2f";
    TipPut(t.open, pf, static_cast<double>(b.open));
    TipPut(t.high, pf, static_cast<double>(b.high));
    TipPut(t.low, pf, static_cast<double>(b.low));
    TipPut(t.close, pf, static_cast<double>(b.close));
    const double lot = stock->lotSize > 0 ? stock->lotSize : 100.0;
    // The volume in lots is the default text, with 100 as the lot when the stock names none. It
    // stands for markets 2 to 63; the branches below overwrite it for the others: an index shows
    // 万手 on day-based periods and nothing on minute ones, and stocks not traded in lots show the
    // plain number.
    TipCopy(t.volume, FormatVolume(static_cast<int>(b.volume / lot)));
    if (!TipExtMarket(stock->market)) {
        if (isIndex) {
            if (IsDayBasedPeriod(period))
                TipPut(t.volume, ConvertText("%.1f万手"), b.volume * 0.0001);
            else
                t.volume[0] = 0;
        } else if (IsLotTraded(stock->market, stock)) {
            TipPut(t.volume, "%.1f", b.volume / lot);
        } else {
            TipPut(t.volume, "%u", b.volume);
        }
    }
    if (stock->category == 3) {
        int32_t count;
        // For category 3 the four bytes of amount hold an integer count, not an amount, so the
        // bits are copied and not converted.
        std::memcpy(&count, &b.amount, sizeof count);
        TipCopy(t.amountCount, FormatVolume(count));
    } else {
        const double mul = stock->amountMultiplier > 0 ? stock->amountMultiplier : 1.0;
        TipCopy(t.amount, FormatAmountF(static_cast<float>(b.amount / mul)));
    }
    const double tw = tradable; // units of 10,000
    // Also keeps the divisions below away from zero: without at least a tenth of a unit of
    // tradable shares there is no turnover.
    if (!TipExtMarket(stock->market) && !isIndex && tw * 10 > 1) {
        double turnover;
        if (kind.warrant)
            turnover = (period == 5 || period == 6 || period >= 9) ? b.volume * lot / tw : b.volume * lot / (tw * 100);
        else
            turnover = b.volume / (tw * 100);
        TipPut(t.turnover, "%6.2f%%", turnover);
        TipCopy(t.freeFloat, FormatWanUnits(static_cast<int>(tradable)));
    }
    double ref = 0;
    // The reference is the previous close, or this bar's own open when that close is practically
    // zero. The first bar has no predecessor and takes the stored close only if it is a day-based
    // bar of the current data date; otherwise the reference stays 0.
    if (i > 0)
        ref = Bar(i - 1).close > 0.0001f ? Bar(i - 1).close : b.open;
    else if (IsDayBasedPeriod(period) && b.date == TableState().dataDate)
        ref = stock->storedClose;
    TipPut(t.reference, "%9.3f", ref);
    // Without a reference the change, percentage and amplitude stay empty instead of dividing by
    // zero. With a reference of 10.00, a close of 10.50, a high of 10.80 and a low of 9.90 they
    // are 0.50, 5.00% and 9.00%.
    if (ref > 0.0001) {
        const double change = b.close - ref;
        TipPut(t.change, priceDecimals == 1 ? "%6.1f" : priceDecimals == 3 ? "%6.3f" : "%6.2f", change);
        TipPut(t.changePercent, "%6.2f%%", change * 100 / ref);
        TipPut(t.amplitude, "%6.2f%%", (b.high - b.low) * 100.0 / ref);
    }
    TipTrim(t.open);
    TipTrim(t.high);
    TipTrim(t.low);
    TipTrim(t.close);
    TipTrim(t.volume);
    TipTrim(t.amount);
    TipTrim(t.amountCount);
    TipTrim(t.change);
    TipTrim(t.changePercent);
    TipTrim(t.amplitude);
    TipTrim(t.reference);
    TipTrim(t.turnover);
    TipTrim(t.freeFloat);
}

// The dialogs object decides when there is one; the unit's own flag is only the fallback.
bool CFxtUnit::InfoDialogOpen() const
{
    if (const ChartDialogs* dialogs = ChartDialogs::Get())
        return dialogs->InfoDialogOpen(*this);
    return infoDialogShown != 0;
}

void CFxtUnit::ShowInfoDialog()
{
    if (!UserSettings().FxtShowInfoDlg)
        return;
    // The flag is set even without a dialogs object, since InfoDialogOpen then depends on it
    // alone.
    infoDialogShown = 1;
    if (ChartDialogs* dialogs = ChartDialogs::Get())
        dialogs->OpenInfoDialog(*this);
}

void CFxtUnit::CloseInfoDialog()
{
    if (!InfoDialogOpen())
        return;
    infoDialogShown = 0;
    if (ChartDialogs* dialogs = ChartDialogs::Get())
        dialogs->CloseInfoDialog(*this);
}

void CFxtUnit::UpdateInfoDialog()
{
    if (data.barCount <= 0)
        return;
    // The user setting may have been switched off while the window was open; it is then closed
    // here and the panes are marked for a new layout.
    if (!UserSettings().FxtShowInfoDlg && InfoDialogOpen()) {
        CloseInfoDialog();
        geo.panesDirty = 1;
        return;
    }
    if (ChartDialogs* dialogs = ChartDialogs::Get(); dialogs && InfoDialogOpen())
        dialogs->RefreshInfoDialog(*this, !TipExtMarket(market));
}

// Refreshes the record the cost distribution unit reads. The count, pixel range, period and bar
// pointer are written every time, but the cursor fields only while active is set, so with active
// off they are left over from an earlier call. The pointer refers to the unit's own bars and is
// not a copy, so the feed must be filled again after they are reloaded.
void CFxtUnit::FillCbFeed(int y, int barIndex)
{
    if (!cbFeed)
        return;
    CbFeedRecord& f = *cbFeed;
    f.barCount = data.barCount;
    f.topY = geo.paneCount > 0 ? ValueToY(0, geo.panes[0].rawMax, 0) : 0;
    f.bottomY = geo.paneCount > 0 ? ValueToY(0, geo.panes[0].rawMin, 0) : 0;
    f.period = period;
    f.bars = bars();
    // Cursor moves feed the cost distribution only while the feed holds bars.
    f.active = data.barsLoaded && f.bars && data.barCount > 0;
    if (!f.active)
        return;
    barIndex = std::clamp(barIndex, 0, data.barCount - 1);
    f.barIndex = barIndex;
    f.y = y;
    f.closeY = ValueToY(0, Bar(barIndex).close, 0);
    // With an overlay, and outside axis mode 3, the range comes from the highs and lows of the
    // unit's own visible bars instead of the pane's raw limits.
    if (hasOverlay && geo.axisMode != 3) {
        double hi = -1e300, lo = 1e300;
        for (int j = std::max(geo.firstVisible, 0); j <= std::min(geo.lastVisible, data.barCount - 1); ++j) {
            hi = std::max<double>(hi, Bar(j).high);
            lo = std::min<double>(lo, Bar(j).low);
        }
        f.high = hi;
        f.low = lo;
    } else {
        f.high = geo.panes[0].rawMax;
        f.low = geo.panes[0].rawMin;
    }
    f.stock = stock;
}

// Changes the period and, if reload is set, fetches its bars. Local data is loaded and laid out
// within the call; online only the request goes out, and the bars are still missing on return.
void CFxtUnit::SetPeriod(int code, int reload)
{
    const bool online = TableState().online;
    // While an earlier request is open the switch is refused and the old period stays, so the
    // awaited bars still match the period.
    if (online && data.awaitingBars)
        return;
    if (code >= 0 && code <= 11) {
        SetPeriod(code);
    } else {
        period = static_cast<uint8_t>(code);
    }
    // Only the period has changed at this point; the loaded bars are still those of the old one.
    if (!reload)
        return;
    if (!online || UsesLocalDayData()) {
        LoadBars(0); // local bars are read at once
        LayoutBars(1, 0);
        geo.barsDirty = 1;
    } else {
        // The old bars are dropped before the request so that they are not shown under the new
        // period. Zero counts make the tip, the bar texts and the feed stop early.
        data.barCount = 0;
        geo.wantedSlots = geo.visibleCount = 0;
        data.allBarsLoaded = data.barsLoaded = 0;
        data.sourceBars.clear();
        data.sourceBars.shrink_to_fit();
        // If the request fails, awaitingBars stays clear, so a later switch is not blocked; the
        // chart is left empty and the feed and view are not told.
        if (!LoadBars(0))
            return;
        data.awaitingBars = 1;
    }
    // Comes after the counts are settled on either path. Online the count is 0 here, which turns
    // the feed's active flag off until it is filled again with bars.
    FillCbFeed(rect.bottom, geo.lastVisible);
    SendToView(5087, 4, 0);
    Repaint();
}
