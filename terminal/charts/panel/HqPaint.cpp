/*
 * Draws the quote panel: header, order book, statistics and the rows that depend on the kind of
 * security. Paint goes through an off-screen bitmap to PaintTo, which fills the background,
 * selects font and pen and hands over to the extended or the stock painter. PaintStockPanel then
 * picks the index, big or normal layout and stacks the blocks downwards, each block's end giving
 * the next one's top. The painters read values, stock and the user settings without changing them;
 * only the book history kept by TrackBookChange is updated while painting. Helpers in hqpaint wrap
 * the shared GDI resources.
 */
#include "terminal/charts/panel/HqPaintKit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/Format.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>

namespace hqpaint {

// The converted text is passed as an argument to "%s", so a percent sign in a label is printed and
// not read as a format.
void Label(CDC* dc, int x, int y, const char* gbk)
{
    GdiResources().TextOutF(nullptr, dc, x, y, SchemeColour(kSlotChartText), "%s", ConvertText(gbk));
}

void Line(CDC* dc, int width, int y) { DrawLine(dc, 0, y, width, y); }

void Right(CDC* dc, int x, int y, int width, COLORREF colour, const char* text)
{
    GdiResources().TextOutRightText(nullptr, dc, x, y, colour, width, text);
}

void Price(CDC* dc, int x, int y, int width, float value, float reference, int decimals, int signMode)
{
    GdiResources().DrawPriceNumber(nullptr, dc, x, y, value, reference, decimals, width, signMode);
}

void Number(CDC* dc, int x, int y, int width, COLORREF colour, float value, int decimals, int signMode)
{
    GdiResources().DrawNumber(nullptr, dc, x, y, colour, value, decimals, width, signMode);
}

// The upper bound stays below INT32_MAX (2147483647), which a float cannot hold exactly: it would
// round up to 2147483648 and overflow the cast. Negative counts become 0.
int WanInt(float value) { return static_cast<int>(std::clamp(value, 0.0f, 2.0e9f)); }

// Size goes before direction: a big trade takes its own colour whatever its side. Only the two low
// bits of flags count here; 0 is up, 1 is down, and both 2 and 3 fall to the level colour.
COLORREF CurrentVolumeColour(const StockRecord* stock, const QuoteSnapshot& q, uint32_t volume)
{
    if (IsBigVolume(volume, stock))
        return RGB(192, 0, 192);
    switch (q.flags & 3) {
    case 0: return SchemeColour(kHqSlotGridUp);
    case 1: return SchemeColour(kHqSlotGridDown);
    default: return SchemeColour(kHqSlotGridLevel);
    }
}

COLORREF NameColour(const StockRecord* stock)
{
    return SchemeColour(IsInFavourites(stock) ? kHqSlotGridOther : kSlotTitle);
}

} // namespace hqpaint

using namespace hqpaint;

namespace {

const char* const kHqAskLabels[5] = {"卖五", "卖四", "卖三", "卖二", "卖一"};
const char* const kHqBidLabels[5] = {"买一", "买二", "买三", "买四", "买五"};

// Tells whether there is a quote at all, by adding up the best level, the day's range and the last
// price. The first operand is cast so that the whole sum runs in double; two volumes of 3000000000
// would wrap around in 32 bits. One traded lot or one price is enough to make the book count as
// filled.
bool HqBookEmpty(const HqPanelValues& v)
{
    return double(v.askVolume[0]) + v.bidVolume[0] + v.low + v.high + v.last + v.askPrice[0] + v.bidPrice[0] <
           0.0001;
}

// Compares the stored bytes, so even the smallest change of a price or volume at one of the five
// levels counts as a new book.
bool HqLevelsDiffer(const HqPanelValues& a, const HqPanelValues& b)
{
    return std::memcmp(a.bidPrice, b.bidPrice, sizeof a.bidPrice) != 0 ||
           std::memcmp(a.bidVolume, b.bidVolume, sizeof a.bidVolume) != 0 ||
           std::memcmp(a.askPrice, b.askPrice, sizeof a.askPrice) != 0 ||
           std::memcmp(a.askVolume, b.askVolume, sizeof a.askVolume) != 0;
}

// Copies just the four level arrays; the other fields of the target keep what they held.
void HqCopyLevels(HqPanelValues* to, const HqPanelValues& from)
{
    std::memcpy(to->bidPrice, from.bidPrice, sizeof to->bidPrice);
    std::memcpy(to->bidVolume, from.bidVolume, sizeof to->bidVolume);
    std::memcpy(to->askPrice, from.askPrice, sizeof to->askPrice);
    std::memcpy(to->askVolume, from.askVolume, sizeof to->askVolume);
}

} // namespace

// Tip rectangles of the host window are dropped before drawing, so none from the previous picture
// survives. In a custom layout they are left alone.
void CHqUnit::Paint()
{
    ViewHost* host = ViewHost::Get();
    if (host && !inCustomLayout && ownerView)
        host->RemoveTipRects(ownerView->UnitHostWindow());
    PaintThroughBitmap([this](CDC* dc) { PaintTo(dc); });
}

// The background is filled before the check for a security, so a panel that has lost its security
// is cleared and not left with old figures. Font and pen are selected only after the last early
// return, which keeps each selection paired with its restore below.
void CHqUnit::PaintTo(CDC* dc)
{
    if (!dc)
        return;
    CGdiResourceSet& gdi = GdiResources();
    // Until the shared resources are built there is no brush to use, and the scheme colour is
    // filled in directly.
    if (CBrush* background = gdi.IsBuilt() ? gdi.Brush(6) : nullptr)
        dc->FillRect(&clientRect, background);
    else
        dc->FillSolidRect(&clientRect, SchemeColour(kSlotBackground));
    if (stockNo < 0 || !stock)
        return;
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = gdi.SelectFont(dc, 3);
    CPen* oldPen = gdi.SelectPen(dc, 0);
    DrawPanelFrame(dc);
    if (isExtended)
        PaintExtPanel(dc);
    else
        PaintStockPanel(dc);
    gdi.RestorePen(dc, oldPen);
    gdi.RestoreFont(dc, oldFont);
}

// Icons are 14 pixels square from y = 4, inside the top 20 pixels that HitTest examines for
// clicks. The icon number indexes kGlyphs, so it must stay within 0 to 2.
void CHqUnit::PaintIcons(CDC* dc)
{
    auto draw = [&](int icon, int x, int y) {
        // Until the application's icons are there: a framed mark of the icon.
        static const char* const kGlyphs[3] = {"评", "贡", "关"};
        CGdiResourceSet& gdi = GdiResources();
        gdi.DrawFrameWithPen(dc, x, y, x + 14, y + 14, SchemeColour(kSlotTitle), PS_SOLID, 1);
        CFont* old = gdi.SelectFont(dc, 1);
        RECT r{x, y, x + 14, y + 14};
        gdi.TextOutRectF(nullptr, dc, r, SchemeColour(kSlotTitle), DT_CENTER | DT_VCENTER | DT_SINGLELINE, "%s",
                         ConvertText(kGlyphs[icon]));
        gdi.RestoreFont(dc, old);
    };
    if (isExtended) {
        if (relatedCount >= 1)
            draw(HQ_ICON_RELATED, 2, 4);
        return;
    }
    // Ratings and contribution share one place, and ratings win. HitTest checks them in the same
    // order, so a click opens what is drawn; change both together.
    if (ratingCount > 0)
        draw(HQ_ICON_RATINGS, 2, 4);
    else if (kind.indexFamily != -1)
        draw(HQ_ICON_CONTRIBUTION, 2, 4);
    if (relatedCount > 0)
        draw(HQ_ICON_RELATED, 18, 4);
}

// Needs a valid stock, which PaintTo has checked. Each piece of the live header starts where the
// measured width of the piece before it ends.
void CHqUnit::PaintHeader(CDC* dc, int y)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* old = gdi.SelectFont(dc, 5);
    // The buffers are one byte longer than the record's fields and zeroed, so a name or code that
    // fills its field completely still ends in a null.
    char name[sizeof stock->name + 1] = {};
    std::memcpy(name, stock->name, sizeof stock->name);
    char code[sizeof stock->code + 1] = {};
    std::memcpy(code, stock->code, sizeof stock->code);
    // A paused panel has no icons, so its text may start at x = 1. cutTime is in minutes: 570
    // gives 09:30, and 1500 wraps past midnight to 01:00.
    if (paused) {
        gdi.TextOutF(nullptr, dc, 1, y, SchemeColour(kSlotTitle), "%6s %8s [%02d:%02d]", code, name,
                     (cutTime / 60) % 24, cutTime % 60);
    } else {
        // Starting at 36 clears the two icon places, of which the second ends at 32.
        SIZE e{};
        gdi.TextOutF(&e, dc, 36, y, SchemeColour(kSlotTitle), "%6s ", code);
        int x = 36 + e.cx;
        gdi.TextOutSpacedF(&e, dc, x, y, NameColour(stock), "%s", name);
        x += e.cx;
        DrawStockMarkSymbol(stock, dc, x, y - 3, 0, 0, nullptr);
    }
    gdi.RestoreFont(dc, old);
}

// Chooses the layout in order: index, then big, then normal. Low mode overrules the big setting
// and drops the order book, which lets PaintStatistics start right under the header and show extra
// rows.
void CHqUnit::PaintStockPanel(CDC* dc)
{
    const int t = clientRect.right, h = clientRect.bottom;
    if (h < 20)
        return;
    if (!paused)
        PaintIcons(dc);
    if (isIndex) {
        PaintIndexPanel(dc);
        return;
    }
    const UserSettingsRecord& u = UserSettings();
    if (u.BigHQ && !lowMode) {
        PaintBigStockPanel(dc);
        return;
    }
    PaintHeader(dc, 6);
    Line(dc, t, 27);

    // Top of the statistics. In low mode it stays at 29; otherwise the book painted below moves it
    // down.
    int d = 29;
    if (!lowMode) {
        if (u.PillarBSChart) {
            PaintBarBook(dc);
            d = 244;
        } else {
            int a = 29;
            // The order ratio row takes 19 pixels, moving the book from 29 to 48. Without it the
            // statistics start at 225 and not 244, and PaintStatistics fills the gap with a row of
            // its own.
            if (u.ShowJUNJ == 0) {
                const HqColumns c = HqColumns::Of(t);
                Label(dc, 3, 29, "委比");
                Label(dc, t / 2 + 3, 29, "委差");
                if (!HqBookEmpty(values)) {
                    Price(dc, c.x1, 29, c.w, values.orderRatio, 0, 2, 1);
                    Right(dc, c.x2, 29, c.w,
                          SchemeColour(values.orderDiff >= 0 ? kSlotRising : kSlotFallingText),
                          FormatVolume(values.orderDiff));
                }
                Line(dc, t, 47);
                a = 48;
            }
            PaintOrderRows(dc, a);
            // PaintOrderRows draws its closing line at a + 193, and three more pixels give the
            // next text room. With a = 48 this is 244, the same top as below the bar book.
            d = a + 196;
        }
    }
    const int kindTop = PaintStatistics(dc, d);
    // These widths fit the normal layout: share counts may run one pixel wider than other values,
    // and the mark for a missing P/E ends four pixels earlier.
    HqKindColumns c;
    const HqColumns cols = HqColumns::Of(t);
    c.x1 = cols.x1;
    c.x2 = cols.x2;
    c.w = cols.w;
    c.missingPeWidth = cols.w - 4;
    c.shareWidth = cols.w + 1;
    PaintKindRows(dc, kindTop, c);
}

// Keeps two generations of the book. When B replaces A, olderValues receives A and previousValues
// receives B, so the marks compare B with A. Repaints with an unchanged book touch neither, and
// the marks stay until the next real change. The order matters: copying the new levels first would
// lose A.
void CHqUnit::TrackBookChange()
{
    if (HqLevelsDiffer(values, previousValues)) {
        olderValues = previousValues;
        HqCopyLevels(&previousValues, values);
    }
}

// Works out the volume change beside one level; side 0 is ask, 1 is bid, and level 0 is the best
// price. Levels are matched by price, not by position. If 9.99 was the second bid with 300 and is
// now the best with 350, the mark is "+50". On a false result *text and *grew are not to be used.
// Nothing is marked while securityChanged is set, as the older book may belong to another
// security.
bool CHqUnit::LevelChangeMark(int side, int level, std::string* text, bool* grew) const
{
    if (side < 0 || side > 1 || level < 0 || level > 4 || securityChanged)
        return false;
    const float price = side == 0 ? values.askPrice[level] : values.bidPrice[level];
    const uint32_t volume = side == 0 ? values.askVolume[level] : values.bidVolume[level];
    if (volume == 0 || price <= 0.0001f)
        return false;
    const float* olderPrices = side == 0 ? olderValues.askPrice : olderValues.bidPrice;
    const uint32_t* olderVolumes = side == 0 ? olderValues.askVolume : olderValues.bidVolume;
    int found = 5;
    // The loop stops at the first equal price; found stays 5 when the older book did not show this
    // price.
    for (int i = 0; i < 5 && found == 5; ++i)
        if (std::fabs(olderPrices[i] - price) < 0.0001f)
            found = i;
    // Equal best ask and bid prices mean that the book is not in continuous trading; two zero
    // prices, as in a book never filled, count as equal too. Volumes from such a book are no base
    // for a comparison.
    const bool olderContinuous = std::fabs(olderValues.askPrice[0] - olderValues.bidPrice[0]) >= 0.0001f;
    const bool nowContinuous = std::fabs(values.askPrice[0] - values.bidPrice[0]) > 0.0001f;
    char buffer[24];
    if (found < 5 && olderContinuous) {
        const uint32_t before = olderVolumes[found];
        if (volume == before)
            return false;
        *grew = volume > before;
        // The smaller volume is subtracted from the larger one because both are unsigned; 300 -
        // 350 would wrap to a huge number.
        std::snprintf(buffer, sizeof buffer, *grew ? "+%u" : "-%u", *grew ? volume - before : before - volume);
    } else if (found == 5 && olderContinuous && nowContinuous) {
        *grew = true;
        // A price that was not among the older five counts as new with its full volume, even if it
        // only moved up from a deeper level.
        std::snprintf(buffer, sizeof buffer, "+%u", volume);
    } else {
        return false;
    }
    *text = buffer;
    return true;
}

// Draws ten rows of 19 pixels from a, with a line between the two sides. The book history is
// updated before the first row, since each row's mark is measured against it.
void CHqUnit::PaintOrderRows(CDC* dc, int a)
{
    const int t = clientRect.right;
    const HqColumns c = HqColumns::Of(t);
    const bool marks = UserSettings().ShowMmpChg != 0;
    const bool empty = HqBookEmpty(values);
    CGdiResourceSet& gdi = GdiResources();
    TrackBookChange();
    auto row = [&](int side, int level, int y, const char* label) {
        Label(dc, 3, y, label);
        const float price = side == 0 ? values.askPrice[level] : values.bidPrice[level];
        const uint32_t volume = side == 0 ? values.askVolume[level] : values.bidVolume[level];
        if (empty)
            return;
        if (price > 0.0001f)
            Price(dc, c.x1, y, c.w, price, values.prevClose, priceDecimals, 0);
        if (volume == 0)
            return;
        char text[16];
        std::snprintf(text, sizeof text, "%9u", volume);
        if (!marks) {
            Right(dc, c.x2, y, c.w, SchemeColour(kSlotVolume), text);
            return;
        }
        // With marks on, the volume moves left to free the right edge. In a panel 200 wide, x2 is
        // 135 and w is 63, so the volume ends at 90 + 63 = 153 and the mark at 198.
        const int shifted = (2 * c.x2) / 3;
        Right(dc, shifted, y, c.w, SchemeColour(kSlotVolume), text);
        std::string mark;
        bool grew = false;
        if (LevelChangeMark(side, level, &mark, &grew)) {
            CFont* old = gdi.SelectFont(dc, 1);
            Right(dc, c.x2, y + 2, c.w, SchemeColour(grew ? kSlotRising : kSlotFallingText), mark.c_str());
            gdi.RestoreFont(dc, old);
        }
    };
    // The labels run from the fifth ask down to the first, so levels are taken backwards: i = 0
    // draws level 4 at the top, and i = 4 draws the best ask just above the line.
    for (int i = 0; i < 5; ++i)
        row(0, 4 - i, a + 2 + 19 * i, kHqAskLabels[i]);
    Line(dc, t, a + 96);
    for (int j = 0; j < 5; ++j)
        row(1, j, a + 99 + 19 * j, kHqBidLabels[j]);
    Line(dc, t, a + 193);
}

// The alternative to PaintOrderRows: each volume becomes a bar scaled to the largest one of both
// sides. Its positions are fixed from 35 to 241, which is why the caller goes on at 244.
void CHqUnit::PaintBarBook(CDC* dc)
{
    const int t = clientRect.right;
    const bool empty = HqBookEmpty(values);
    const bool ferrow = UnitFrame::Get() && UnitFrame::Get()->FerrowStyle() != 0;
    // Starts at 1 so that a book without volumes cannot cause a division by zero.
    uint32_t largest = 1;
    for (int i = 0; i < 5; ++i)
        largest = std::max({largest, values.askVolume[i], values.bidVolume[i]});
    // Length in pixels of the longest bar. Volumes of six digits or more need a wider reserve for
    // the number behind the bar. For a width of 200 that leaves 135 - 32 = 103, or 85 once the
    // largest volume passes 99999.
    const int scale = std::max(0, (2 * t / 3 + 2) - (largest > 99999 ? 50 : 32));
    CGdiResourceSet& gdi = GdiResources();
    auto row = [&](int side, int level, int y) {
        const float price = side == 0 ? values.askPrice[level] : values.bidPrice[level];
        const uint32_t volume = side == 0 ? values.askVolume[level] : values.bidVolume[level];
        if (empty)
            return;
        if (price > 0.0001f) {
            // This style colours by side of the book; the other one compares each price with the
            // previous close. The brush below follows the same choice.
            if (ferrow)
                Number(dc, 3, y, 42, SchemeColour(side == 0 ? kSlotFallingText : kSlotRising), price, priceDecimals,
                       0);
            else
                Price(dc, 3, y, 42, price, values.prevClose, priceDecimals, 0);
        }
        if (volume == 0)
            return;
        // Deep books: the product passes 32 bits.
        const int64_t length = static_cast<int64_t>(volume) * scale / largest;
        // Bars start at x = 50, so that is added to the length. With a scale of 103, the largest
        // volume ends at 153 and one half as large at 101; the number follows three pixels later.
        const int end = std::max(48, static_cast<int>(std::min<int64_t>(length, t)) + 50);
        const int brush = ferrow ? (side == 1 ? 0 : 4) : (price > values.prevClose ? 0 : 4);
        gdi.FillBar(dc, 50, y + 6, end, y + 9, brush);
        gdi.TextOutF(nullptr, dc, end + 3, y, SchemeColour(kSlotVolume), "%9u", volume);
    };
    for (int i = 0; i < 5; ++i)
        row(0, 4 - i, 35 + 19 * i);
    Line(dc, t, 135);
    for (int j = 0; j < 5; ++j)
        row(1, j, 139 + 19 * j);
    Line(dc, t, 241);
}

// Stacks rows of 19 pixels from d and returns the top for PaintKindRows. Labels are drawn even for
// an empty book, so the grid stays put while values are still to come. With d = 244 and no extra
// rows, the last row lies at 320 and the result is 341.
int CHqUnit::PaintStatistics(CDC* dc, int d)
{
    const int t = clientRect.right;
    const HqColumns c = HqColumns::Of(t);
    const UserSettingsRecord& u = UserSettings();
    const bool empty = HqBookEmpty(values);
    const HqPanelValues& v = values;
    const COLORREF label = SchemeColour(kSlotChartText);
    const COLORREF volume = SchemeColour(kSlotVolume);
    const int l2 = t / 2 + 3;
    int y = d;
    auto labels = [&](const char* a, const char* b) {
        Label(dc, 3, y, a);
        Label(dc, l2, y, b);
    };
    labels("现价", "今开");
    if (!empty) {
        if (v.last > 0.0001f)
            Price(dc, c.x1, y, c.w, v.last, v.prevClose, priceDecimals, 0);
        if (v.open > 0.0001f)
            Price(dc, c.x2, y, c.w, v.open, v.prevClose, priceDecimals, 0);
    }
    y += 19;
    labels("涨跌", "最高");
    if (!empty) {
        // A change is already a difference, so it is passed with reference 0 and not with the
        // previous close. Unlike the prices around it, it is drawn when zero too.
        Price(dc, c.x1, y, c.w, v.change, 0, priceDecimals, 0);
        if (v.high > 0.0001f)
            Price(dc, c.x2, y, c.w, v.high, v.prevClose, priceDecimals, 0);
    }
    y += 19;
    labels("涨幅", "最低");
    if (!empty) {
        Price(dc, c.x1, y, c.w, v.changePercent, 0, 2, 1);
        if (v.low > 0.0001f)
            Price(dc, c.x2, y, c.w, v.low, v.prevClose, priceDecimals, 0);
    }
    y += 19;
    // This row takes the place of the order ratio row that PaintStockPanel leaves out. Starting at
    // 225 with one row more brings the total volume to 301, just as starting at 244 does without
    // it. The bar book has a fixed height, so there is no gap to fill.
    const bool rowO = lowMode || (u.ShowJUNJ > 0 && !u.PillarBSChart);
    auto amplitudeRow = [&] {
        labels("振幅", "金额");
        if (!empty) {
            if (v.amplitude > 0.0001f)
                Number(dc, c.x1, y, c.w, label, v.amplitude, 2, 1);
            if (v.amount > 0.0001f)
                Right(dc, c.x2, y, c.w, volume, FormatAmountShort(v.amount));
        }
        y += 19;
    };
    if (rowO) {
        if (u.ShowJUNJ == 2) {
            amplitudeRow();
        } else {
            labels("现量", "均价");
            if (!empty) {
                // FormatVolume is given a signed int, so volumes are capped at INT32_MAX first;
                // 3000000000 would otherwise turn negative.
                if (v.curVolume)
                    Right(dc, c.x1, y, c.w, CurrentVolumeColour(stock, quote, v.curVolume),
                          FormatVolume(static_cast<int>(std::min<uint32_t>(v.curVolume, INT32_MAX))));
                if (v.average > 0.0001f)
                    Price(dc, c.x2, y, c.w, v.average, v.prevClose, priceDecimals, 0);
            }
            y += 19;
        }
    }
    labels("总量", "量比");
    if (!empty) {
        if (v.volume)
            Right(dc, c.x1, y, c.w, volume, FormatVolume(static_cast<int>(std::min<uint32_t>(v.volume, INT32_MAX))));
        if (v.volumeRatio > 0.0001f)
            Number(dc, c.x2, y, c.w, label, v.volumeRatio, priceDecimals, 0);
    }
    y += 19;
    if (lowMode) {
        // A warrant's price limits already appear in PaintKindRows, so the amplitude takes their
        // place here.
        if (kind.warrant) {
            amplitudeRow();
        } else {
            labels("涨停", "跌停");
            if (!empty) {
                if (v.limitUp > 0.0001f)
                    Price(dc, c.x1, y, c.w, v.limitUp, v.prevClose, priceDecimals, 0);
                if (v.limitDown > 0.0001f)
                    Price(dc, c.x2, y, c.w, v.limitDown, v.prevClose, priceDecimals, 0);
            }
            y += 19;
        }
        labels("总笔", "每笔");
        if (!empty) {
            // No trades means no average trade size: both values show the missing mark, and the
            // division below is never done with zero.
            if (v.tradeCount == 0) {
                Right(dc, c.x1, y, c.w, label, kMissingValueText);
                Right(dc, c.x2, y, c.w, label, kMissingValueText);
            } else {
                Right(dc, c.x1, y, c.w, label, FormatVolume(static_cast<int>(std::min<uint32_t>(v.tradeCount, INT32_MAX))));
                char each[32];
                std::snprintf(each, sizeof each, "%.1f", double(v.volume) / v.tradeCount);
                Right(dc, c.x2, y, c.w, label, each);
            }
        }
        y += 19;
    }
    labels("外盘", "内盘");
    if (!empty) {
        if (v.outerVolume)
            Right(dc, c.x1, y, c.w, SchemeColour(kSlotRising),
                  FormatVolume(static_cast<int>(std::min<uint32_t>(v.outerVolume, INT32_MAX))));
        if (v.innerVolume)
            Right(dc, c.x2, y, c.w, SchemeColour(kSlotFallingText),
                  FormatVolume(static_cast<int>(std::min<uint32_t>(v.innerVolume, INT32_MAX))));
    }
    Line(dc, t, y + 18);
    return y + 21;
}

// Fills three rows from k1 according to the kind of security. The kinds are tested in turn and the
// first match returns, so their order decides for a security with several flags set. The caller
// supplies the columns, which lets layouts of different widths share these rows.
void CHqUnit::PaintKindRows(CDC* dc, int k1, const HqKindColumns& c)
{
    const int t = clientRect.right;
    const int l2 = t / 2 + 3;
    // The big layout judges emptiness by prices alone; volumes at the best level do not count
    // there.
    const bool empty = c.big ? values.last + values.askPrice[0] + values.bidPrice[0] + values.high + values.low < 0.0001f
                             : HqBookEmpty(values);
    const HqPanelValues& v = values;
    const COLORREF label = SchemeColour(kSlotChartText);
    // Before the first trade of the day the previous close stands in, so the full bond price and
    // the fund premium can still be worked out.
    const float price = v.last > 0.0001f ? v.last : v.prevClose;
    const int k2 = k1 + 19, k3 = k1 + 38;
    char text[64];
    // All values are formatted into one shared buffer, so a result must be drawn before fmt is
    // called again.
    auto fmt = [&](const char* format, double value) {
        std::snprintf(text, sizeof text, format, value);
        return text;
    };
    if (kind.bond) {
        Label(dc, 3, k1, "应计利息");
        Label(dc, 3, k2, "结算价全价");
        if (!empty) {
            Right(dc, c.x2, k1, c.w, label, fmt("%9.2f", v.value56));
            Right(dc, c.x2, k2, c.w, label, fmt("%9.2f", price + v.value56));
        }
        if (market == 0) {
            Label(dc, 3, k3, "到期收益率");
            if (!empty)
                Right(dc, c.x2, k3, c.w, label, fmt("%9.2f", v.yield));
        }
        return;
    }
    if (kind.listedEtf) {
        Label(dc, 3, k1, "IOPV");
        Label(dc, l2, k1, "昨PV");
        Label(dc, 3, k2, "PV涨");
        Label(dc, l2, k2, "PV幅");
        Label(dc, 3, k3, "溢价");
        Label(dc, l2, k3, "溢率");
        if (empty)
            return;
        if (v.fundValue > 0.0001f)
            Price(dc, c.x1, k1, c.w, v.fundValue, v.prevFundValue, 3, 0);
        Right(dc, c.x2, k1, c.w, label, fmt("%9.3f", v.prevFundValue));
        // Both values must be present, as the earlier one is the divisor. A rise from 1.000 to
        // 1.020 shows 0.020 and 2.00%.
        if (v.fundValue > 0.0001f && v.prevFundValue > 0.0001f) {
            const float rise = v.fundValue - v.prevFundValue;
            Price(dc, c.x1, k2, c.w, rise, 0, 3, 0);
            Price(dc, c.x2, k2, c.w, rise / v.prevFundValue * 100.0f, 0, 2, 1);
        }
        // The premium is measured against the fund value, not the price: last 1.030 over 1.020
        // gives 0.010, or 0.98%.
        if (v.last > 0.0001f && v.fundValue > 0.0001f) {
            const float premium = v.last - v.fundValue;
            Price(dc, c.x1, k3, c.w, premium, 0, 3, 0);
            Price(dc, c.x2, k3, c.w, premium / v.fundValue * 100.0f, 0, 2, 1);
        }
        return;
    }
    if (kind.code15or16) {
        Label(dc, 3, k1, "股本");
        Label(dc, l2, k1, "换手");
        Label(dc, 3, k2, "时点单位净值");
        Label(dc, 3, k3, "昨日单位净值");
        if (empty)
            return;
        if (v.totalShares > 0.0001f)
            Right(dc, c.x1, k1, c.shareWidth, label, FormatWanUnits(WanInt(v.totalShares)));
        if (v.turnover > 0.0001f)
            Right(dc, c.x2, k1, c.shareWidth, label, fmt("%9.2f%%", v.turnover));
        Right(dc, c.x2, k2, c.w, label, fmt("%9.4f", v.fundValue));
        // For this kind value56 holds the net value times 100, so 123.45 is shown as 1.2345; for
        // bonds the same field is the accrued interest.
        if (v.value56 > 0.0001f)
            Right(dc, c.x2, k3, c.w, label, fmt("%9.4f", v.value56 * 0.01));
        return;
    }
    if (kind.warrant) {
        Label(dc, 3, k1, "涨停");
        Label(dc, l2, k1, "跌停");
        Label(dc, 3, k2, "换手");
        Label(dc, l2, k2, "杠杆");
        Label(dc, 3, k3, "价值");
        Label(dc, l2, k3, "溢价");
        if (!empty && v.prevClose > 0.0001f) {
            if (v.limitUp > 0.0001f)
                Price(dc, c.x1, k1, c.w, v.limitUp, v.prevClose, priceDecimals, 0);
            if (v.limitDown > 0.0001f)
                Price(dc, c.x2, k1, c.w, v.limitDown, v.prevClose, priceDecimals, 0);
        }
        if (!empty)
            Right(dc, c.x1, k2, c.w, label, fmt("%9.2f%%", v.turnover));
        // Leverage, value and premium do not depend on the book being filled. The big layout hides
        // a leverage that is not positive, while the normal one prints it as it is.
        if (!c.big || v.warrant[0] > 0)
            Right(dc, c.x2, k2, c.w + 1, label, fmt("%9.2f", v.warrant[0]));
        Right(dc, c.x1, k3, c.w, label, fmt("%9.3f", v.warrant[1]));
        Right(dc, c.x2, k3, c.w, label, fmt("%9.2f%%", v.warrant[2]));
        return;
    }
    Label(dc, 3, k1, kind.fund ? "溢价" : "市盈");
    Label(dc, l2, k1, "股本");
    Label(dc, 3, k2, "换手");
    Label(dc, l2, k2, "流通");
    Label(dc, 3, k3, kind.fund ? "净值" : "净资");
    // Adding one half rounds to the nearest month, so 5.9999 counts as 6 and is not cut to 5. Only
    // full quarters get a numbered label; other values get the plain one.
    const int months = static_cast<int>(stock->reportMonths + 0.5f);
    const char* earnings = months == 3 ? "收益㈠" : months == 6 ? "收益㈡" : months == 9 ? "收益㈢"
                         : months == 12 ? "收益㈣" : "收益";
    Label(dc, l2, k3, earnings);
    if (!empty) {
        // Funds show a premium over net assets where shares show P/E: a price of 1.05 against 1.00
        // gives 5.0%. The test on netAssets also guards the division.
        if (kind.fund) {
            if (v.netAssets > 0.0001f)
                Right(dc, c.x1, k1, c.w, label, fmt("%9.1f%%", (price - v.netAssets) / v.netAssets * 100.0));
        } else if (v.pe > 0) {
            Right(dc, c.x1, k1, c.w, label, fmt("%9.1f", v.pe));
        } else {
            Right(dc, c.x1, k1, c.missingPeWidth, label, kMissingValueText);
        }
        Right(dc, c.x1, k2, c.w, label, fmt("%9.2f%%", v.turnover));
    }
    // Share counts, net assets and earnings are drawn even when the book is empty, as they do not
    // come from the day's trading.
    Right(dc, c.x2, k1, c.shareWidth, label, FormatWanUnits(WanInt(v.totalShares)));
    Right(dc, c.x2, k2, c.shareWidth, label, FormatWanUnits(WanInt(v.tradableShares)));
    Right(dc, c.x1, k3, c.w, label, fmt("%9.2f", v.netAssets));
    Right(dc, c.x2, k3, c.w, label, fmt("%9.2f", v.earnings));
}

// Index layout: one value per row, running down from y. The big setting puts the market value
// above the list and leaves out the latest, change and percentage rows. Emptiness depends on the
// last index value alone, as an index has no order book to look at.
void CHqUnit::PaintIndexPanel(CDC* dc)
{
    const int t = clientRect.right;
    const bool big = UserSettings().BigHQ != 0;
    const IndexPanelValues& v = indexValues;
    const bool empty = v.last < 0.0001f;
    const bool csi = kind.csi300 != 0;
    const int vx = t / 2 + 3, vw = t / 2 - 6;
    const COLORREF volume = SchemeColour(kSlotVolume);
    const COLORREF label = SchemeColour(kSlotChartText);
    int y;
    if (big) {
        PaintBigHeader(dc);
        Line(dc, t, 64);
        Label(dc, 3, 67, csi ? "沪深市值" : market != 0 ? "沪总市值" : "深总市值");
        Right(dc, vx, 67, vw, label, FormatAmountShort(totals.totalValue));
        Line(dc, t, 86);
        y = 89;
    } else {
        PaintHeader(dc, 5);
        Line(dc, t, 28);
        y = 31;
    }
    if (csi) {
        Label(dc, 3, y, "沪深成交");
        // This total adds the amounts of two separate index quotes, so it does not come from
        // indexValues like the rows below.
        if (!empty)
            Right(dc, vx, y, vw, volume, FormatAmountShort(indexQuotes[3].amount + indexQuotes[0].amount));
        y += 20;
    }
    static const char* const kClassLabels[HQ_CLASS_COUNT] = {"Ａ股成交", "Ｂ股成交", "国债成交", "基金成交",
                                                             "权证成交", "债券成交", "其它成交"};
    for (int k = 0; k < HQ_CLASS_COUNT; ++k, y += 19) {
        Label(dc, 3, y, kClassLabels[k]);
        if (!empty)
            Right(dc, vx, y, vw, volume, FormatWanTrimmed(v.classAmount[k]));
    }
    Line(dc, t, y);
    y += 3;
    // Draws the label and then the value at the same y before moving on. The value callbacks
    // capture y by reference and rely on being run before the increment; run later, they would
    // draw one row too low.
    auto row = [&](const char* text, const std::function<void()>& value) {
        Label(dc, 3, y, text);
        if (!empty)
            value();
        y += 19;
    };
    if (!big)
        row("最新指数", [&] { Price(dc, vx, y, vw, v.last, v.prevClose, priceDecimals, 0); });
    row("今日开盘", [&] { Price(dc, vx, y, vw, v.open, v.prevClose, priceDecimals, 0); });
    row("昨日收盘", [&] { Number(dc, vx, y, vw, SchemeColour(kSlotUnchanged), v.prevClose, priceDecimals, 0); });
    if (!big) {
        row("指数涨跌", [&] { Price(dc, vx, y, vw, v.change, 0, priceDecimals, 0); });
        row("指数涨幅", [&] { Price(dc, vx, y, vw, v.changePercent, 0, 2, 1); });
    }
    row("指数振幅", [&] { Number(dc, vx, y, vw, label, v.amplitude, 2, 1); });
    row("总成交量", [&] {
        if (v.volume) {
            char text[16];
            std::snprintf(text, sizeof text, "%9u", v.volume);
            Right(dc, vx, y, vw, volume, text);
        }
    });
    row("总成交额", [&] {
        if (v.amount > 0)
            Right(dc, vx, y, vw, volume, FormatWanTrimmed(v.amount));
    });
    row("最高指数", [&] {
        if (v.high > 0)
            Price(dc, vx, y, vw, v.high, v.prevClose, priceDecimals, 0);
    });
    row("最低指数", [&] {
        if (v.low > 0)
            Price(dc, vx, y, vw, v.low, v.prevClose, priceDecimals, 0);
    });
    // Taken before row() moves y on, so the positions below are measured from the turnover row
    // itself.
    const int turnoverY = y;
    row(csi ? "沪深换手" : market != 0 ? "上证换手" : "深证换手", [&] {
        if (v.volume) {
            char text[24];
            std::snprintf(text, sizeof text, "%9.2f%%", static_cast<double>(v.turnover));
            Right(dc, vx, y, vw, label, text);
        }
    });
    // The counts of rising and falling securities are not shown for this index, so the panel ends
    // here.
    if (csi)
        return;
    Line(dc, t, turnoverY + 19);
    y = turnoverY + 23;
    Label(dc, 3, y, "涨家数");
    Label(dc, t / 2 + 3, y, "跌家数");
    char text[16];
    // Zero counts stay blank. In a panel 200 wide, the two numbers end at 33 + 64 = 97 and 133 +
    // 64 = 197.
    if (!empty && v.rising) {
        std::snprintf(text, sizeof text, "%9u", v.rising);
        Right(dc, t / 6, y, t / 3 - 2, SchemeColour(kSlotRising), text);
    }
    if (!empty && v.falling) {
        std::snprintf(text, sizeof text, "%9u", v.falling);
        Right(dc, 2 * t / 3, y, t / 3 - 2, SchemeColour(kSlotFallingText), text);
    }
}
