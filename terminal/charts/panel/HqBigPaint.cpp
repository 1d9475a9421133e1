/*
 * Paints the large-type quote panel: a header with name, code, price and change, then a five-level
 * order book, the day's figures and the rows that depend on the kind of security.
 * PaintBigStockPanel calls PaintBigHeader first and works downwards at fixed heights, while
 * horizontal positions come from the width of the client rectangle. Both draw from values already
 * held in the unit. Prices too close to zero count as absent.
 */
#include "terminal/charts/panel/HqPaintKit.h"

#include "terminal/view/Format.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockKind.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace hqpaint;

namespace {

// A change within 0.00001 of zero counts as flat, so float noise shows no arrow. Flat gives two
// spaces rather than an empty string, and colour is set on each path.
const char* HqArrow(float change, COLORREF* colour)
{
    if (change > 0.00001f) {
        *colour = SchemeColour(kSlotRising);
        return "▲";
    }
    if (change < -0.00001f) {
        *colour = SchemeColour(kSlotFallingText);
        return "▼";
    }
    *colour = SchemeColour(kSlotUnchanged);
    return "  ";
}

} // namespace

// Places each piece by the measured width of the one before it. The font found on entry is kept in
// old and put back at the end, whatever is selected in between.
void CHqUnit::PaintBigHeader(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int r = clientRect.right;
    CFont* old = gdi.SelectFont(dc, 6);
    // One byte longer than the field and zeroed, so a name that fills its field still ends in a
    // NUL before it reaches %s.
    char name[sizeof stock->name + 1] = {};
    std::memcpy(name, stock->name, sizeof stock->name);
    char code[sizeof stock->code + 1] = {};
    std::memcpy(code, stock->code, sizeof stock->code);
    SIZE e{};
    gdi.TextOutSpacedF(&e, dc, 34, 3, NameColour(stock), "%s", name);
    int nameWidth = e.cx;
    const CSize mark = DrawStockMarkSymbol(stock, dc, nameWidth + 32, 0, 0, 0, nullptr);
    // Only a mark above zero pushes the code to the right; otherwise the code follows the name
    // directly.
    if (stock->mark > 0)
        nameWidth += mark.cx - 8;
    gdi.SelectFont(dc, 3);
    gdi.TextOutF(nullptr, dc, nameWidth + 37, 7, SchemeColour(kSlotChartText), "%6s", code);

    const float prevClose = isIndex ? indexValues.prevClose : values.prevClose;
    // Without a previous close there is no reference for the change, so the whole price line stays
    // empty.
    if (prevClose > 0.0001f) {
        const float last = isIndex ? indexValues.last : values.last;
        const float change = isIndex ? indexValues.change : values.change;
        const float percent = isIndex ? indexValues.changePercent : values.changePercent;
        // Before the first trade last is zero, and the previous close is shown in its place.
        const float shown = last < 0.0001f ? prevClose : last;
        gdi.SelectFont(dc, 7);
        COLORREF arrowColour = 0;
        const char* arrow = HqArrow(change, &arrowColour);
        if (isIndex) {
            gdi.DrawPriceNumber(nullptr, dc, 1, 32, shown, prevClose, priceDecimals, 0, 0);
            if (last > 0.0001f) {
                gdi.SelectFont(dc, 8);
                const int xa = r / 3 + 10;
                gdi.TextOutF(&e, dc, xa, 34, arrowColour, "%s", ConvertText(arrow));
                gdi.DrawPriceNumber(nullptr, dc, xa + e.cx - 2, 34, change, 0, priceDecimals, 0, 0);
                gdi.DrawPriceNumber(nullptr, dc, r - r / 3 + 1, 34, percent, 0, 2, r / 3, 2);
            }
        } else {
            gdi.DrawPriceNumber(&e, dc, 2, 30, shown, prevClose, priceDecimals, 0, 0);
            const int kind = GetStockKind(market, stock->code);
            // Only these kinds get the yuan suffix. It must be drawn while e still holds the
            // extent of the price, since the arrow below overwrites e.
            if (kind == 0 || kind == 7 || kind == 8 || kind == 10 || kind == 17 || kind == 20) {
                CFont* big = gdi.SelectFont(dc, 3);
                gdi.TextOutF(nullptr, dc, 2 + e.cx + 1, 34, SchemeColour(kSlotChartText), "%s", ConvertText("元"));
                gdi.RestoreFont(dc, big);
            }
            gdi.SelectFont(dc, 8);
            int xa = r / 3 + 5 - (priceDecimals == 3 ? 10 : 0);
            // A price such as 12.345 is wide enough to need the arrow's place, so the arrow is
            // dropped and the change starts further right. With r = 240 that is 80 + 5 - 10 + 16 =
            // 91.
            if (priceDecimals == 3 && last >= 10) {
                xa += 16;
            } else {
                gdi.TextOutF(&e, dc, xa, 32, arrowColour, "%s", ConvertText(arrow));
                xa += e.cx;
            }
            gdi.DrawPriceNumber(nullptr, dc, xa, 32, change, 0, priceDecimals, 0, 0);
            gdi.DrawPriceNumber(nullptr, dc, r - r / 3 + 1, 32, percent, 0, 2, r / 3, 2);
        }
    }
    gdi.RestoreFont(dc, old);
}

void CHqUnit::PaintBigStockPanel(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int t = clientRect.right;
    // Columns for a width of 240: left values start at 40, right values at 160, each 77 wide, and
    // the right-hand labels start at 123.
    const int x1 = t / 6, x2 = 2 * t / 3, w = t / 3 - 3, big = t / 3, l2 = t / 2 + 3;
    const HqPanelValues& v = values;
    // True when no price has arrived at all. The labels are still drawn then, but the book and the
    // day's figures stay blank.
    const bool empty = v.last + v.askPrice[0] + v.bidPrice[0] + v.high + v.low < 0.0001f;
    const COLORREF label = SchemeColour(kSlotChartText);
    const COLORREF volume = SchemeColour(kSlotVolume);

    PaintBigHeader(dc);
    Line(dc, t, 54);
    Label(dc, 3, 57, "现量");
    Label(dc, l2, 57, "总量");
    if (!empty) {
        // Volumes are unsigned 32-bit; without the cap at INT32_MAX a larger one would turn
        // negative in the cast.
        if (v.curVolume)
            Right(dc, x1, 57, w, CurrentVolumeColour(stock, quote, v.curVolume),
                  FormatVolume(static_cast<int>(std::min<uint32_t>(v.curVolume, INT32_MAX))));
        if (v.volume)
            Right(dc, x2, 57, w, label, FormatVolume(static_cast<int>(std::min<uint32_t>(v.volume, INT32_MAX))));
    }
    Line(dc, t, 75);

    static const char* const kAskDigits[5] = {"五", "四", "三", "二", "一"};
    static const char* const kBidDigits[5] = {"一", "二", "三", "四", "五"};
    // Draws one level: side 0 is ask, anything else bid, and lv counts from 0 at the best price.
    // Level 0 gets larger fonts, and on the ask side its own heights of 148 and 150, slightly
    // above its label at 151.
    auto level = [&](int side, int lv, int y, const char* digit, const char* sideLabel) {
        Label(dc, x1 + 7, y, digit);
        if (sideLabel)
            Label(dc, 3, y, sideLabel);
        const float price = side == 0 ? v.askPrice[lv] : v.bidPrice[lv];
        const uint32_t vol = side == 0 ? v.askVolume[lv] : v.bidVolume[lv];
        if (empty)
            return;
        char text[16];
        std::snprintf(text, sizeof text, "%9u", vol);
        if (lv == 0) {
            CFont* old = gdi.SelectFont(dc, 7);
            if (price > 0.0001f)
                Price(dc, x1 + 25, side == 0 ? 148 : y, big, price, v.prevClose, priceDecimals, 0);
            gdi.SelectFont(dc, 8);
            if (vol)
                Right(dc, x2, side == 0 ? 150 : y, w, volume, text);
            gdi.RestoreFont(dc, old);
            return;
        }
        if (price > 0.0001f)
            Price(dc, x1 + 25, y, w, price, v.prevClose, priceDecimals, 0);
        if (vol)
            Right(dc, x2, y, w, volume, text);
    };
    static const int kAskY[5] = {78, 96, 114, 132, 151};
    static const int kBidY[5] = {172, 191, 209, 227, 245};
    // Asks run from the deepest level down to the best, so i = 0 draws level index 4 at the top
    // and i = 4 the best ask, next to the split bar and the best bid.
    for (int i = 0; i < 5; ++i)
        level(0, 4 - i, kAskY[i], kAskDigits[i], i == 4 ? "卖盘" : nullptr);

    // The split of the width between bid and ask volume; deep books pass 32 bits.
    const uint64_t b = uint64_t(v.bidVolume[0]) + v.bidVolume[1] + v.bidVolume[2] + v.bidVolume[3] + v.bidVolume[4];
    const uint64_t a = uint64_t(v.askVolume[0]) + v.askVolume[1] + v.askVolume[2] + v.askVolume[3] + v.askVolume[4];
    if (b + a > 0) {
        // With t = 240, 300 bid and 100 ask, split is 240 * 300 / 400 = 180: the bid bar fills 0
        // to 180 and the ask bar the rest. The test above keeps an empty book from dividing by
        // zero.
        const int split = static_cast<int>(uint64_t(t) * b / (b + a));
        gdi.FillBar(dc, 0, 168, split, 171, 2);
        gdi.FillBar(dc, split, 168, t, 171, 4);
    }
    for (int j = 0; j < 5; ++j)
        level(1, j, kBidY[j], kBidDigits[j], j == 0 ? "买盘" : nullptr);
    Line(dc, t, 262);

    Label(dc, 3, 265, "今开");
    Label(dc, l2, 265, "均价");
    Label(dc, 3, 284, "最高");
    Label(dc, l2, 284, "量比");
    Label(dc, 3, 303, "最低");
    Label(dc, l2, 303, "市值");
    Label(dc, 3, 322, "外盘");
    Label(dc, l2, 322, "内盘");
    if (!empty) {
        if (v.open > 0.0001f)
            Price(dc, x1, 265, w, v.open, v.prevClose, priceDecimals, 0);
        if (v.average > 0.0001f)
            Price(dc, x2, 265, w, v.average, v.prevClose, priceDecimals, 0);
        if (v.high > 0.0001f)
            Price(dc, x1, 284, w, v.high, v.prevClose, priceDecimals, 0);
        if (v.volumeRatio > 0.0001f)
            Number(dc, x2, 284, w, label, v.volumeRatio, priceDecimals, 0);
        if (v.low > 0.0001f)
            Price(dc, x1, 303, w, v.low, v.prevClose, priceDecimals, 0);
        if (v.outerVolume)
            Right(dc, x1, 322, w, SchemeColour(kSlotRising),
                  FormatVolume(static_cast<int>(std::min<uint32_t>(v.outerVolume, INT32_MAX))));
        if (v.innerVolume)
            Right(dc, x2, 322, w, SchemeColour(kSlotFallingText),
                  FormatVolume(static_cast<int>(std::min<uint32_t>(v.innerVolume, INT32_MAX))));
    }
    const float p = v.last > 0.0001f ? v.last : v.prevClose;
    // Price times the difference of the two share figures, scaled by 10000: 10.0 * (5000 - 1000) *
    // 10000 gives 400 million. It is computed in double and narrowed only for formatting, and sits
    // outside the empty test, so the previous close can still yield a value.
    const double marketValue = double(p) * (double(stock->finance[FIN_ZGB]) - stock->finance[FIN_HG]) * 10000.0;
    Right(dc, x2, 303, big - 2, label, FormatAmountShort(static_cast<float>(marketValue)));
    Line(dc, t, 340);

    // Passes this panel's columns on, so that the rows below the last line align with those above.
    HqKindColumns c;
    c.x1 = x1;
    c.x2 = x2;
    c.w = w;
    c.missingPeWidth = big - 7;
    c.shareWidth = big - 2;
    c.big = true;
    PaintKindRows(dc, 343, c);
}
