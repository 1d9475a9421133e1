// The trade-detail unit's painting: one column in the side column, several
// columns when the list fills the screen.

#include "terminal/charts/ticks/TickUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Trade counts use one fixed grey, and big volumes one fixed magenta, whatever colour scheme is in
// force; other colours here come from SchemeColour.
constexpr COLORREF kTradeCountGrey = RGB(128, 128, 128);
constexpr COLORREF kBigTradeMagenta = RGB(192, 0, 192);
constexpr int kSlotGridLevel = 28;

// Column offsets of a basis width: ninths for ordinary securities,
// elevenths for futures.
struct TickColumns {
    // Offsets from a column's left edge: p/pw, v/vw and n/nw are the start and width of
    // right-aligned cells, and m/q is a narrower cell. n and nw stay 0 for ordinary securities, so
    // only futures painting may use them.
    int p, pw, v, vw, m, q, n, nw;
};

// Multiplication comes before the integer division, so little is lost to truncation. An ordinary W
// of 180 gives p 44, pw 60, v 97, vw 65, m 157 and q 20: the price cell ends at 104 and the B/S
// cell at 177.
TickColumns TickColumnsOf(int W, bool futures)
{
    if (futures)
        return {2 * W / 11 + 12, 2 * W / 11 + 14, 4 * W / 11 + 4, 3 * W / 11, 6 * W / 11 + 3, 3 * W / 11 + 3,
                8 * W / 11, 3 * W / 11};
    return {2 * W / 9 + 4, W / 3, 5 * W / 9 - 3, W / 3 + 5, 8 * W / 9 - 3, W / 9, 0, 0};
}

COLORREF DirectionColour(int direction)
{
    return SchemeColour(direction == 0 ? kSlotRising : (direction == 1 ? kSlotFallingText : kSlotUnchanged));
}

// A GBK text right-aligned in [x, x + width).
void TickCaption(CDC* dc, int x, int y, int width, COLORREF colour, const char* gbk)
{
    GdiResources().TextOutRightText(nullptr, dc, x, y, colour, width, ConvertText(gbk));
}

} // namespace

// A fund reference is excluded because its third field holds a price, not a trade count.
bool CTickUnit::CountColumnShown() const
{
    return !isExtended && !inCustomLayout && historyDate == 0 && !isIndex && !IsFundReference();
}

void CTickUnit::PaintUnit()
{
    PaintListFrame(*this, [this](CDC* dc) { Paint(dc); });
}

// Painting alters the held rows: late times are raised in place, in one forward pass, so a raised
// time carries on to the next row. 600, 598, 599, 601 becomes 600, 600, 600, 601.
void CTickUnit::Paint(CDC* dc)
{
    // Paint can be called with a DC directly, without PaintListFrame, so it makes its own height
    // check.
    if (!dc || !stock || clientRect.bottom < 20)
        return;
    // A tick earlier than the one before it takes that one's time.
    for (size_t i = 1; i < list.rows.size(); ++i)
        if (static_cast<int16_t>(list.rows[i].time) < static_cast<int16_t>(list.rows[i - 1].time))
            list.rows[i].time = list.rows[i - 1].time;
    if (style == US_TICK_SMALL)
        PaintNarrow(dc);
    else
        PaintWide(dc);
}

// x and y are the row's top left corner. W is the basis width for the column offsets, which in the
// wide view differs from the distance between columns.
void CTickUnit::DrawRow(CDC* dc, const TickRecord& t, int x, int y, int W, bool narrow, bool countColumn)
{
    CGdiResourceSet& gdi = GdiResources();
    const bool futures = IsFutures();
    const TickColumns c = TickColumnsOf(W, futures);
    const bool showBS = UserSettings().ShowBS != 0;
    // Market 0 reserves the count's space even for a tick without a count, so its rows stay
    // aligned; in other markets a row shifts only when it has a count to show.
    const bool countHere = countColumn && (t.third > 0 || market == 0);
    // The price moves left by s, the volume and the B/S letter by s + d: 24 pixels in the narrow
    // view, 22 in the wide one.
    const int s = countHere ? 14 : 0;
    const int d = countHere ? (narrow ? 10 : 8) : 0;
    // Minutes since midnight: 570 prints 09:30. The modulo 24 wraps a session running past
    // midnight, so 1500 prints 01:00.
    const int time = static_cast<int16_t>(t.time);
    gdi.TextOutF(nullptr, dc, x + 3, y, SchemeColour(kSlotChartText), "%02d:%02d", time / 60 % 24, time % 60);

    const float price = PriceFromInt(stock, static_cast<uint32_t>(t.price), priceDecimals);
    // Here third is a reference price in thousandths, as LiveAppend stores it. Its last three
    // digits follow the price, with a sign for the trade's side of it: price 1235 against 1234
    // prints "/234 +" in the rising colour. The integers are compared directly, so both must be on
    // the same scale.
    if (IsFundReference() && t.third > 0) {
        SIZE drawn{0, 0};
        gdi.DrawPriceNumber(&drawn, dc, x + c.p + 4, y, price, quote.prevClose, priceDecimals, 0, 0);
        const char* format = t.price > t.third ? "/%03d +" : (t.price < t.third ? "/%03d -" : "/%03d");
        const COLORREF colour = SchemeColour(t.price > t.third ? kSlotRising
                                             : t.price < t.third ? kSlotFallingText : kSlotUnchanged);
        gdi.TextOutF(nullptr, dc, x + c.p + 4 + drawn.cx + 5, y, colour, format, t.third % 1000);
    } else {
        gdi.DrawPriceNumber(nullptr, dc, x + c.p - s, y, price, quote.prevClose, priceDecimals, c.pw, 0);
    }

    // A futures flag packs direction x 10000 + closing share: 10350 is direction 1 with share 350.
    // Other securities hold the bare direction.
    const int direction = futures ? t.flag / 10000 : t.flag;
    if (isIndex) {
        // An index tick's volume is an amount in units of 10,000 and is scaled back before
        // formatting: 1234 stands for 12,340,000.
        gdi.TextOutRightF(nullptr, dc, x + c.v, y, SchemeColour(kSlotVolume), narrow ? 4 * W / 9 : c.vw, "%s",
                          FormatAmountShort(static_cast<float>(t.volume) * 10000.0f));
    } else {
        COLORREF colour;
        int vx;
        // With B/S letters or a futures nature text to show the direction, the volume's colour is
        // free to mark big trades. Without them the colour carries the direction, and the number
        // moves right by half of the unused B/S cell.
        if (showBS || futures) {
            colour = IsBigVolume(static_cast<uint32_t>(t.volume), stock) ? kBigTradeMagenta : SchemeColour(kSlotVolume);
            vx = c.v - d - s;
        } else {
            colour = direction == 0 || direction == 1 ? DirectionColour(direction) : SchemeColour(kSlotVolume);
            vx = c.v + c.q / 2 - d - s;
        }
        if (narrow)
            gdi.TextOutRightF(nullptr, dc, x + vx, y, colour, c.vw, "%s", FormatVolume(t.volume));
        else
            gdi.TextOutRightF(nullptr, dc, x + vx, y, colour, c.vw, "%9d", t.volume);
    }

    // Flags other than 0 and 1 get no letter, and the narrow view also leaves it off rows with
    // zero volume.
    if (showBS && !isIndex && !futures && (!narrow || t.volume > 0)) {
        if (t.flag == 0)
            gdi.TextOutRightF(nullptr, dc, x + c.m - d - s, y, SchemeColour(kSlotRising), c.q, "B");
        else if (t.flag == 1)
            gdi.TextOutRightF(nullptr, dc, x + c.m - d - s, y, SchemeColour(kSlotFallingText), c.q, "S");
    }

    // The count takes the cell at m, which the shifted B/S letter has vacated. Counts over 999
    // become dashes to stay within the cell.
    if (countHere && t.third > 0) {
        const int cx = narrow ? x + c.m : x + c.m + 10;
        const int cw = narrow ? c.q + 2 : c.q;
        if (t.third > 999)
            gdi.TextOutRightF(nullptr, dc, cx, y, kTradeCountGrey, cw, "---");
        else
            gdi.TextOutRightF(nullptr, dc, cx, y, kTradeCountGrey, cw, "%2d", t.third);
    }

    if (futures) {
        const int64_t change = FuturesPositionChange(t.volume, t.flag % 10000);
        const COLORREF colour = DirectionColour(direction);
        gdi.TextOutRightF(nullptr, dc, x + (narrow ? c.m - 5 : c.m), y, colour, c.q, "%lld",
                          static_cast<long long>(change));
        // The nature text alone uses font 4; the earlier font has to return because the following
        // rows are drawn on the same DC.
        CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 4) : nullptr;
        TickCaption(dc, x + (narrow ? c.n : c.n + 5), y, c.nw, colour, FuturesNatureText(change, t.volume, direction));
        if (old)
            gdi.RestoreFont(dc, old);
    }
}

void CTickUnit::PaintNarrow(CDC* dc)
{
    // An empty list returns before Layout, and for futures before the headings too.
    if (list.shownCount <= 0)
        return;
    const int W = clientRect.right;
    const int h = clientRect.bottom;
    int y = 1;
    int rows;
    if (IsFutures()) {
        CGdiResourceSet& gdi = GdiResources();
        CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 4) : nullptr;
        const TickColumns c = TickColumnsOf(W, true);
        const COLORREF text = SchemeColour(kSlotChartText);
        gdi.TextOutF(nullptr, dc, 3, 1, text, "%s", ConvertText("时间"));
        TickCaption(dc, c.p, 1, c.pw, text, "价格");
        TickCaption(dc, c.v, 1, c.vw, text, "现量");
        TickCaption(dc, c.m - 5, 1, c.q, text, "增仓");
        TickCaption(dc, c.n, 1, c.nw, text, "性质");
        if (old)
            gdi.RestoreFont(dc, old);
        y = 19;
        // The headings cost futures a row: a height of 200 leaves 180 / 18 = 10 rows, against 199
        // / 18 = 11 without them.
        rows = (h - 20) / kTickRowHeight;
    } else {
        rows = (h - 1) / kTickRowHeight;
    }
    // The row capacity must be passed in before topRow and bottomRow are read below.
    list.Layout(rows);
    const bool countColumn = CountColumnShown();
    const int last = std::min(list.bottomRow, list.shownCount - 1);
    for (int i = list.topRow; i <= last && i < list.held(); ++i) {
        const TickRecord& t = list.rows[static_cast<size_t>(i)];
        // A skipped tick does not advance y, so it leaves no gap.
        if (!IsValidTick(t))
            continue;
        DrawRow(dc, t, 0, y, W, true, countColumn);
        y += kTickRowHeight;
    }
}

void CTickUnit::PaintWide(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int width = clientRect.right;
    const int h = clientRect.bottom;
    const int W = ChartFixedWidth();
    const bool futures = IsFutures();

    char title[96];
    char code[10] = {};
    // The precision stops the read after 8 bytes even if the field has no terminator; the name is
    // bounded at 16 in the same way.
    std::snprintf(code, sizeof code, "%.8s", stock->code);
    char name[18] = {};
    std::snprintf(name, sizeof name, "%.16s", stock->name);
    // The name is held in the display script already; the rest is converted.
    std::snprintf(title, sizeof title, "%6s %8s ", code, name);
    SIZE drawn{0, 0};
    gdi.TextOutF(&drawn, dc, 18, 3, SchemeColour(kSlotTitle), "%s%s", title, ConvertText("分时成交明细"));
    gdi.TextOutF(nullptr, dc, 18 + drawn.cx + 42, 3, SchemeColour(kSlotGridLevel), "%s",
                 ConvertText("  Up/PageUp:上翻 Down/PageDown:下翻"));

    // As many columns as fit at W + 9 pixels, at least one, then widened to share the remainder.
    // Width 1000 with W 191 gives k = 5 and w = 199; dividing width - 1 keeps the last divider, at
    // 995, inside the unit.
    const int k = std::max(1, width / (W + 9));
    const int w = (width - 1) / k;
    CPen* oldPen = gdi.IsBuilt() ? gdi.SelectPen(dc, 0) : nullptr;
    DrawLine(dc, 0, 26, k * w, 26);
    DrawLine(dc, k * w, 0, k * w, h);
    for (int col = 0; col < k; ++col)
        DrawLine(dc, (col + 1) * w, 26, (col + 1) * w, h);
    DrawLine(dc, 0, 48, k * w, 48);
    if (oldPen)
        gdi.RestorePen(dc, oldPen);

    const TickColumns c = TickColumnsOf(W, futures);
    const COLORREF text = SchemeColour(kSlotChartText);
    for (int col = 0; col < k; ++col) {
        const int x = col * w;
        gdi.TextOutF(nullptr, dc, x + 3, 28, text, "%s", ConvertText("时间"));
        TickCaption(dc, x + c.p, 28, c.pw, text, "价格");
        TickCaption(dc, x + c.v, 28, c.vw, text, "现量");
        if (futures) {
            TickCaption(dc, x + c.m, 28, c.q, text, "增仓");
            TickCaption(dc, x + c.n + 5, 28, c.nw, text, "性质");
        }
    }

    // Rows start at 52, below title and headings: a height of 600 gives 548 / 18 = 30 per column.
    // A low unit gives 0, which must return before the division by perColumn in the loop.
    const int perColumn = std::max(0, (h - 52) / kTickRowHeight);
    list.Layout(perColumn * k);
    if (list.shownCount <= 0 || perColumn <= 0)
        return;
    const bool countColumn = CountColumnShown();
    const int last = std::min(list.bottomRow, list.shownCount - 1);
    int drawnRows = 0;
    for (int i = list.topRow; i <= last && i < list.held(); ++i) {
        const TickRecord& t = list.rows[static_cast<size_t>(i)];
        if (!IsValidTick(t))
            continue;
        // Columns fill from top to bottom, then left to right: with 30 per column the 31st drawn
        // tick opens column 1. Counting drawn ticks instead of i keeps skipped ones from leaving
        // holes.
        const int col = drawnRows / perColumn;
        if (col >= k)
            break;
        DrawRow(dc, t, col * w, 52 + (drawnRows % perColumn) * kTickRowHeight, W, false, countColumn);
        ++drawnRows;
    }
}
