/*
 * Builds and paints the quote panel for futures, Hong Kong, foreign, forex, index and other
 * extended markets. ChooseExtList picks a list from the security's category and market, and
 * BuildExtRows turns the quote and its supplement into a flat sequence of rows without touching a
 * DC. PaintExtPanel refreshes both inputs from the store, draws the header and hands the finished
 * rows to DrawFieldRows. Values that are not available keep a no-value marker instead of a zero.
 */
#include "terminal/charts/panel/HqPaintKit.h"

#include "terminal/market/PriceRules.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/TradeClock.h"

#include "shared/TextConvert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace hqpaint;

namespace {

// Prices and divisors at or below this count as missing.
constexpr float kExtEps = 0.0001f;

// Copies the bytes instead of casting the pointer, because the offsets need not be aligned; 142,
// used below, is not. The caller must keep offset + 4 within the object.
int32_t ExtInt(const void* base, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
    return v;
}

float ExtFloat(const void* base, size_t offset)
{
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
    return v;
}

int ExtU16(const void* base, size_t offset)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 2);
    return v;
}

// Fills a row list item by item; a closed gate leaves no value.
class ExtRowWriter {
public:
    // Keeps a reference to the caller's vector, which must outlive the writer. Rows are appended
    // in call order, so the order of the calls below is the order of the list.
    explicit ExtRowWriter(std::vector<PanelFieldRow>& rows) : m_rows(rows) {}

    void Separator() { Add("", 0, 0); }
    void Label(const char* label, int right = 0) { Add(label, 14, right); }
    // With the gate closed the marker set by Add stays, which keeps a real 0 distinct from an
    // unknown value.
    void Float(const char* label, int kind, int right, float value, bool gate)
    {
        PanelFieldRow& r = Add(label, kind, right);
        if (gate)
            r.fvalue = value;
    }
    void Int(const char* label, int kind, int right, int32_t value, bool gate)
    {
        PanelFieldRow& r = Add(label, kind, right);
        if (gate)
            r.value = value;
    }
    void Text(const char* label, int right)
    {
        // The text itself is filled in at the end of BuildExtRows, which finds these rows by kind
        // 11.
        PanelFieldRow& r = Add(label, 11, right);
        r.value = 0;
    }
    // A level: its price (with its order count) left, its volume right.
    void Level(const char* label, float price, int32_t volume, bool needVolume, int count)
    {
        // p must be finished before Int() appends the volume row, since that push_back may
        // reallocate the vector and leave p dangling.
        PanelFieldRow& p = Add(label, 12, 0);
        p.value = count;
        // With needVolume a price that has no volume behind it is left out; without it the price
        // alone is enough.
        if (price > kExtEps && (!needVolume || volume != 0))
            p.fvalue = price;
        Int("", 4, 1, volume, volume != 0);
    }

private:
    // The returned reference holds only until the next Add. An overlong label is cut to fit its
    // field.
    PanelFieldRow& Add(const char* label, int kind, int right)
    {
        PanelFieldRow r{};
        std::snprintf(r.label, sizeof r.label, "%s", label);
        r.kind = static_cast<uint8_t>(kind);
        r.rightCell = static_cast<uint8_t>(right);
        r.value = NoValueInt();
        r.fvalue = NoValueFloat();
        m_rows.push_back(r);
        return m_rows.back();
    }
    std::vector<PanelFieldRow>& m_rows;
};

const char* const kExtAsk[5] = {"卖一", "卖二", "卖三", "卖四", "卖五"};
const char* const kExtBid[5] = {"买一", "买二", "买三", "买四", "买五"};

} // namespace

// The order of the tests matters. Market 38 must be caught before the general test for category 6,
// and the index test comes before forex and Hong Kong, so an index of those categories gets the
// index list. Market 48 is reached only when no category has matched. A null stock gets the
// general list.
int ChooseExtList(const StockRecord* stock)
{
    if (!stock)
        return HQ_EXT_OTHER;
    const int kind = stock->category;
    const int market = stock->market;
    if (kind == 3)
        return market == 47 ? HQ_EXT_FUTURES47 : HQ_EXT_FUTURES;
    if (kind == 6 && market == 38)
        return HQ_EXT_FOREIGN38;
    if (kind == 5 || kind == 6 || IsIndexStock(stock))
        return HQ_EXT_INDEX;
    if (kind == 4)
        return HQ_EXT_FOREX;
    if (kind == 2)
        return HQ_EXT_HONGKONG;
    if (market == 48)
        return HQ_EXT_MARKET48;
    return HQ_EXT_OTHER;
}

void BuildExtRows(const StockRecord* stock, const QuoteSnapshot& q, const ExtQuoteSupplement& extra,
                  const TradeSessions& sessions, HqExtRowList* out)
{
    if (!out)
        return;
    // Clearing first lets the caller reuse the same list for another security.
    out->rows.clear();
    out->list = ChooseExtList(stock);
    const char* title = stock ? GetExtMarketTitle(stock) : "";
    // The title may be null, which a std::string cannot be assigned from.
    out->marketTitle = title ? title : "";
    const uint8_t* x = extra.bytes;
    // The gate for most fields: without a last price they show no value.
    const bool L = q.last > kExtEps;

    // The book's difference and sum: level 1 only for futures off market 47.
    int64_t bid = 0, ask = 0;
    const int levels = out->list == HQ_EXT_FUTURES ? 1 : 5;
    for (int i = 0; i < levels; ++i) {
        bid += q.bidVolume[i];
        ask += q.askVolume[i];
    }
    const int64_t diff = bid - ask, sum = bid + ask;
    // A bid sum of 300 against an ask sum of 100 gives 100 * 200 / 400 = 50 percent; an empty book
    // gives 0 instead of dividing by zero.
    const float ratio = sum != 0 ? static_cast<float>(100.0 * double(diff) / double(sum)) : 0.0f;
    // Five levels can add up to more than 32 bits, so the difference is capped before narrowing.
    const int32_t diff32 = static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN, INT32_MAX));

    // The percentages use the previous close, or the open when there is none. With no previous
    // close, open 50, last 51, high 52 and low 49, the rise is 2 percent and the amplitude 6. If
    // base stays 0 both fields are left without a value.
    float base = 0;
    if (q.prevClose > kExtEps && L)
        base = q.prevClose;
    else if (q.open > kExtEps && L)
        base = q.open;
    const bool relative = base > 0;
    const float percent = relative ? 100.0f * (q.last - base) / base : 0;
    const float amplitude = relative ? 100.0f * (q.high - q.low) / base : 0;
    const float change = q.last - q.prevClose;

    // Uses the supplied average if there is one, else amount / volume * 0.01: 1050000 / 1000 *
    // 0.01 = 10.5. A computed result outside the day's low and high cannot be an average price, so
    // the previous close replaces it.
    float average = ExtFloat(x, 0);
    if (average < kExtEps) {
        average = q.volume != 0 ? static_cast<float>(double(q.amount) / q.volume * 0.01) : 0.0f;
        if (q.volume != 0 && (average > q.high || average < q.low))
            average = q.prevClose;
    }
    const int minutes = GetElapsedTradeMinutes(sessions);
    // The futures list reads these same four bytes as an integer. The ratio built from them is
    // shown only for Hong Kong and market 38, so the float reading never reaches the futures rows.
    const float perMinute = ExtFloat(x, 36);
    // Volume per elapsed minute over the reference rate: 12000 in 60 minutes against 100 gives 200
    // / 100 = 2. Needing at least one minute avoids a division by zero.
    const float volumeRatio =
        minutes >= 1 && perMinute > kExtEps ? static_cast<float>(double(q.volume) / minutes / perMinute) : 0.0f;
    const int32_t volume = static_cast<int32_t>(std::min<uint32_t>(q.volume, INT32_MAX));
    const int32_t current = static_cast<int32_t>(std::min<uint32_t>(q.curVolume, INT32_MAX));
    // These are read by raw byte offset into QuoteSnapshot, so a change to that struct's layout
    // would shift them without a compile error.
    const int32_t position = ExtInt(&q, 56);
    const int32_t opening = ExtInt(&q, 24);

    ExtRowWriter w(out->rows);
    auto pos = [](float v) { return v > kExtEps; };
    auto orderRow = [&] {
        w.Float("委比", 3, 0, ratio, L);
        w.Int("委差", 4, 1, diff32, L);
    };
    // Asks go from the deepest level to the first and bids from the first down, so the best prices
    // meet at the separator. Order counts are 16-bit values in the supplement, bids from offset 64
    // and asks from 74; for five levels the last ask count is at 82.
    auto book = [&](int depth, bool needVolume, bool counts) {
        for (int i = depth - 1; i >= 0; --i)
            w.Level(kExtAsk[i], q.askPrice[i], q.askVolume[i], needVolume, counts ? ExtU16(x, 74 + 2 * i) : 0);
        w.Separator();
        for (int i = 0; i < depth; ++i)
            w.Level(kExtBid[i], q.bidPrice[i], q.bidVolume[i], needVolume, counts ? ExtU16(x, 64 + 2 * i) : 0);
        w.Separator();
    };
    // Brings its own closing separator, so callers must not add another.
    auto outerInner = [&] {
        w.Int("外盘", 5, 0, q.count2, q.count2 != 0);
        w.Int("内盘", 6, 1, q.count1, q.count1 != 0);
        w.Separator();
    };
    auto marketRow = [&] {
        w.Label("市场");
        w.Text("", 1);
        w.Separator();
    };
    // The day's rows of market 48 and of the markets without a list of their own.
    auto dayRows = [&] {
        // Left and right cells alternate here, so a row added or removed singly would upset the
        // pairing of those after it.
        w.Float("现价", 1, 0, q.last, L);
        w.Float("前收", 1, 1, q.prevClose, L);
        w.Float("涨跌", 2, 0, change, L);
        w.Float("最高", 1, 1, q.high, L);
        w.Float("涨幅", 3, 0, percent, relative);
        w.Float("最低", 1, 1, q.low, L);
        w.Float("振幅", 3, 0, amplitude, relative);
        // The open and the current volume are passed with an open gate, so they appear even
        // without a last price.
        w.Float("今开", 1, 1, q.open, true);
        w.Int("总量", 4, 0, volume, L);
        w.Int("现量", 4, 1, current, true);
    };
    // One value a line: the label left, the value in the right cell.
    auto single = [&](const char* label, int kind, float value, bool gate) {
        w.Label(label);
        w.Float("", kind, 1, value, gate);
    };

    switch (out->list) {
    case HQ_EXT_FUTURES:
        out->rowHeight = 22;
        out->separatorHeight = 6;
        orderRow();
        w.Separator();
        w.Level("卖一", q.askPrice[0], q.askVolume[0], true, 0);
        w.Level("买一", q.bidPrice[0], q.bidVolume[0], true, 0);
        w.Separator();
        w.Float("最新", 1, 0, q.last, L);
        w.Float("今开", 1, 1, q.open, pos(q.open));
        w.Float("涨跌", 2, 0, change, L);
        w.Float("最高", 1, 1, q.high, L && pos(q.high));
        w.Float("涨幅", 3, 0, percent, relative);
        w.Float("最低", 1, 1, q.low, L && pos(q.low));
        w.Int("现量", 4, 0, current, L);
        // The previous settlement is gated by its own value rather than by L, so it can appear
        // before the first trade.
        w.Float("昨结", 1, 1, ExtFloat(x, 4), pos(ExtFloat(x, 4)));
        w.Int("总量", 7, 0, volume, L);
        w.Float("均价", 1, 1, average, L && pos(average));
        w.Int("持仓", 7, 0, position, L);
        // Today's position less the figure at offset 12: 5200 - 5000 gives 200.
        w.Int("仓差", 7, 1, position - ExtInt(x, 12), L);
        w.Float("振幅", 9, 0, amplitude, relative);
        w.Int("增仓", 7, 1, ExtInt(&q, 52), L);
        w.Separator();
        w.Int("开仓", 7, 0, opening, L);
        // Closing volume is whatever was not opening: 1000 traded with 600 opening leaves 400.
        w.Int("平仓", 7, 1, volume - opening, L);
        w.Int("多开", 7, 0, ExtInt(x, 32), true);
        w.Int("多平", 7, 1, ExtInt(x, 36), true);
        w.Int("空开", 7, 0, ExtInt(x, 40), true);
        w.Int("空平", 7, 1, ExtInt(x, 44), true);
        w.Separator();
        outerInner();
        marketRow();
        break;
    case HQ_EXT_FUTURES47:
        out->rowHeight = 19;
        out->separatorHeight = 6;
        // This list opens with the book and has no order-ratio rows. It also ends without the
        // market row, so the title is not shown.
        book(5, true, false);
        w.Float("最新", 1, 0, q.last, L);
        w.Float("今开", 1, 1, q.open, pos(q.open));
        w.Float("涨跌", 2, 0, change, L);
        w.Float("最高", 1, 1, q.high, L && pos(q.high));
        w.Float("涨幅", 3, 0, percent, relative);
        w.Float("最低", 1, 1, q.low, L && pos(q.low));
        w.Float("结算", 1, 0, ExtFloat(&q, 142), pos(ExtFloat(&q, 142)));
        w.Float("昨结", 1, 1, ExtFloat(x, 4), pos(ExtFloat(x, 4)));
        w.Int("总量", 7, 0, volume, L);
        w.Float("均价", 1, 1, average, L && pos(average));
        w.Int("持仓", 7, 0, position, L);
        w.Int("仓差", 7, 1, position - ExtInt(x, 12), L);
        w.Separator();
        w.Int("开仓", 7, 0, opening, L);
        w.Int("平仓", 7, 1, volume - opening, L);
        outerInner();
        break;
    case HQ_EXT_FOREIGN38:
    case HQ_EXT_HONGKONG: {
        const bool hk = out->list == HQ_EXT_HONGKONG;
        out->rowHeight = hk ? 19 : 23;
        out->separatorHeight = hk ? 5 : 8;
        orderRow();
        w.Separator();
        // Hong Kong shows five levels with order counts, market 38 three levels without them.
        book(hk ? 5 : 3, true, hk);
        w.Float("现价", 1, 0, q.last, L);
        w.Float("今开", 1, 1, q.open, L);
        w.Float("涨跌", 2, 0, change, L);
        w.Float("最高", 1, 1, q.high, L);
        w.Float("涨幅", 3, 0, percent, relative);
        w.Float("最低", 1, 1, q.low, L);
        w.Int("总量", 4, 0, volume, L);
        w.Int("现量", 4, 1, current, L);
        w.Float("总额", 13, 0, q.amount, L);
        w.Float("均价", 1, 1, average, pos(average));
        w.Float("量比", 3, 0, volumeRatio, pos(volumeRatio));
        w.Float("振幅", hk ? 9 : 3, 1, amplitude, relative);
        w.Separator();
        outerInner();
        break;
    }
    case HQ_EXT_INDEX:
    case HQ_EXT_FOREX: {
        const bool fx = out->list == HQ_EXT_FOREX;
        out->rowHeight = 30;
        out->separatorHeight = 8;
        single("现价", 1, q.last, L);
        single("涨跌", 2, change, L);
        single("涨幅", 3, percent, relative);
        single("振幅", 3, amplitude, relative);
        w.Separator();
        single("前收", 1, q.prevClose, true);
        // For forex each price must be present as well as the last one; for an index a last price
        // alone opens the gate, even if the field is 0.
        single("今开", 1, q.open, fx ? L && pos(q.open) : L);
        single("最高", 1, q.high, fx ? L && pos(q.high) : L);
        single("最低", 1, q.low, fx ? L && pos(q.low) : L);
        w.Separator();
        // Forex has bid and ask here, where an index has volume and amount.
        if (fx) {
            single("买入", 1, q.bidPrice[0], L);
            single("卖出", 1, q.askPrice[0], L);
        } else {
            w.Label("总量");
            w.Int("", 4, 1, volume, L);
            single("成交额", 13, q.amount, L);
        }
        w.Separator();
        marketRow();
        break;
    }
    case HQ_EXT_MARKET48:
        out->rowHeight = 30;
        out->separatorHeight = 8;
        orderRow();
        w.Separator();
        // Here a price is shown even when its volume is zero, unlike in the futures lists.
        w.Level("卖一", q.askPrice[0], q.askVolume[0], false, 0);
        w.Level("买一", q.bidPrice[0], q.bidVolume[0], false, 0);
        w.Separator();
        dayRows();
        w.Float("均价", 1, 0, ExtFloat(x, 24), pos(ExtFloat(x, 24)));
        w.Float("总额", 13, 1, q.amount, L);
        w.Float("收益率", 1, 0, ExtFloat(x, 4), pos(ExtFloat(x, 4)));
        // Stored as an integer but shown as a price, hence the conversion; zero or less leaves it
        // blank.
        w.Float("利息", 1, 1, static_cast<float>(ExtInt(x, 12)), ExtInt(x, 12) > 0);
        w.Separator();
        marketRow();
        break;
    // Also reached for a null stock, which ChooseExtList maps to this list.
    default:
        out->rowHeight = 20;
        out->separatorHeight = 6;
        orderRow();
        w.Separator();
        book(5, false, false);
        dayRows();
        w.Separator();
        marketRow();
        break;
    }
    // Done last, once the rows are complete, so that one pass serves whichever list was built.
    for (PanelFieldRow& r : out->rows)
        if (r.kind == 11)
            r.text = out->marketTitle.c_str();
}

// Paints nothing when the panel is under 20 pixels high or no security is set.
void CHqUnit::PaintExtPanel(CDC* dc)
{
    const int t = clientRect.right, h = clientRect.bottom;
    CStockDataStore* store = StockStore();
    if (h < 20 || !stock)
        return;
    // Refreshes the unit's own quote and supplement before the rows are built from them. Without a
    // store the values already held are painted.
    if (store)
        store->GetExtQuote(stock, &quote, &extExtra);
    CGdiResourceSet& gdi = GdiResources();
    if (!paused)
        PaintIcons(dc);
    CFont* old = gdi.SelectFont(dc, 5);
    char name[sizeof stock->name + 1] = {};
    std::memcpy(name, stock->name, sizeof stock->name);
    char code[sizeof stock->code + 1] = {};
    std::memcpy(code, stock->code, sizeof stock->code);
    SIZE e{};
    gdi.TextOutF(&e, dc, 20, 6, SchemeColour(kSlotTitle), "%s ", code);
    int x = 20 + e.cx;
    gdi.TextOutF(&e, dc, x, 6, NameColour(stock), "%s", name);
    DrawStockMarkSymbol(stock, dc, x + e.cx, 3, 0, 0, nullptr);
    gdi.RestoreFont(dc, old);
    Line(dc, t, 28);

    // The list is local and must live until DrawFieldRows returns, because that call works on a
    // pointer to its rows.
    HqExtRowList list;
    BuildExtRows(stock, quote, extExtra, sessions, &list);
    DrawFieldRows(dc, t - 1, h, 31, static_cast<int>(list.rows.size()), list.rows.data(), priceDecimals,
                  quote.prevClose, list.rowHeight, list.separatorHeight);
}
