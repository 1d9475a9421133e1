// The minute chart's painting: the frame and grid, the title line, the axis
// labels, the price, average, overlay and volume series, the past days, the
// mine icons, the cursor information column and the axis marks.

#include "terminal/charts/minute/ZstUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <QLine>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Prices, limits, strikes and closes at or below this count as missing: they are left out of the
// text, break a line, or are kept out of a division.
constexpr float kDrawEmpty = 0.0001f;

// Formats a GBK text and draws its display form; the drawn width.
int __attribute__((format(printf, 5, 6))) ZstText(CDC* dc, int x, int y, COLORREF colour, const char* format, ...)
{
    // vsnprintf cuts text longer than the buffer and still terminates it. The finished text then
    // goes to TextOutF as an argument of "%s", so a percent sign in it is not read as a format
    // again.
    char text[kGdiTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SIZE ext{0, 0};
    GdiResources().TextOutF(&ext, dc, x, y, colour, "%s", ConvertText(text));
    // The title adds this width to its x, so each piece starts where the one before it ended.
    return ext.cx;
}

// Gives the colour that belongs to a pen number, so that text can match a line. The title asks
// with 33 + k for overlay k, the number DrawChart strokes that overlay with; change both together.
// Pens in the fixed range index the palette from its start, and unlisted numbers get the chart
// text colour.
COLORREF PenColour(int pen)
{
    if (pen >= CGdiResourceSet::kFirstFixedPen && pen < CGdiResourceSet::kPens)
        return CGdiResourceSet::kPalette[pen - CGdiResourceSet::kFirstFixedPen];
    switch (pen) {
    case 12: return SchemeColour(kSlotIndicator1);
    case 13: return SchemeColour(kSlotIndicator1 + 1);
    case 14: return SchemeColour(kSlotIndicator1 + 2);
    case 11: return SchemeColour(kSlotVolume);
    default: return SchemeColour(kSlotChartText);
    }
}

// Compares with a tolerance of 0.0001, because prices held as floats rarely match exactly once
// widened to double. A missing price or close gives an empty string, so callers can append the
// result without a check.
const char* ArrowOf(double price, double close)
{
    if (price <= kDrawEmpty || close <= kDrawEmpty)
        return "";
    if (price > close + 0.0001)
        return "▲";
    if (price < close - 0.0001)
        return "▼";
    return "◆";
}

// Selects a pen for the length of a scope and puts the old one back on every way out, early
// returns included. Copying is deleted because a second destructor would restore the pen twice.
class ZstPenScope {
public:
    ZstPenScope(CDC* dc, int pen) : m_dc(dc), m_old(GdiResources().SelectPen(dc, pen)) {}
    ~ZstPenScope() { GdiResources().RestorePen(m_dc, m_old); }
    ZstPenScope(const ZstPenScope&) = delete;
    ZstPenScope& operator=(const ZstPenScope&) = delete;

private:
    CDC* m_dc;
    CPen* m_old;
};

// A series or a run of bars in one call on the painter when the DC draws
// plainly; the DC's own segment by segment otherwise.
bool PlainPainter(CDC* dc) { return dc->painter() && dc->GetROP2() == R2_COPYPEN; }

// Needs at least two points, so a lone value between two gaps in a series leaves no trace. Both
// branches draw the same line; the painter path is taken only when the pen exists and the DC
// copies plainly, since the direct call bypasses the DC's raster operation.
void StrokePolyline(CDC* dc, int pen, const std::vector<POINT>& line)
{
    if (line.size() < 2)
        return;
    CPen* p = GdiResources().Pen(pen);
    if (p && PlainPainter(dc)) {
        QPainter* painter = dc->painter();
        QPolygon poly(static_cast<int>(line.size()));
        for (size_t i = 0; i < line.size(); ++i)
            poly.setPoint(static_cast<int>(i), line[i].x, line[i].y);
        painter->setPen(p->qpen());
        painter->drawPolyline(poly);
        return;
    }
    ZstPenScope scope(dc, pen);
    dc->Polyline(line.data(), static_cast<int>(line.size()));
}

// Draws the collected bars with one pen and empties the vector, so DrawVolumeBars can go on
// filling the same one for the next colour. An empty run returns before any pen is touched.
void StrokeBars(CDC* dc, int pen, std::vector<QLine>& bars)
{
    if (bars.empty())
        return;
    CPen* p = GdiResources().Pen(pen);
    if (p && PlainPainter(dc)) {
        dc->painter()->setPen(p->qpen());
        dc->painter()->drawLines(bars.data(), static_cast<int>(bars.size()));
    } else {
        ZstPenScope scope(dc, pen);
        for (const QLine& l : bars)
            DrawLine(dc, l.x1(), l.y1(), l.x2(), l.y2());
    }
    bars.clear();
}

} // namespace

// An index outside the point array yields minute 0 instead of reading past the end.
int CZstUnit::MinuteOfPoint(int i) const { return i >= 0 && i < kZstPoints ? points[i].minute : 0; }

void CZstUnit::Paint()
{
    if (!ownerView)
        return;
    PaintThroughBitmap([this](CDC* dc) { PaintTo(dc); });
}

// Paints one full picture in a fixed order: background, outer lines, frame and grid, series, range
// marks, and the cursor cross last. The order matters because later steps cover earlier ones and
// because the frame step computes the layout the others read.
void CZstUnit::PaintTo(CDC* dc)
{
    if (!dc)
        return;
    CGdiResourceSet& gdi = GdiResources();
    // The shared brush can be used only once the resource set is built; until then the fill takes
    // the scheme colour directly.
    if (gdi.IsBuilt())
        dc->FillRect(&clientRect, gdi.Brush(6));
    else
        dc->FillSolidRect(&clientRect, SchemeColour(kSlotBackground));
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = gdi.SelectFont(dc, 1);
    ZstPenScope pen(dc, 0);
    // Tests bits 16 to 23 of ownerValue, so a value such as 0x00070000 draws the outer frame
    // whatever the other bits hold.
    if (((ownerValue >> 16) & 0xFF) == 7)
        gdi.DrawFrame(dc, 0, 0, clientRect.right - 1, clientRect.bottom - 1);
    // The small charts beside a quote column on the left close their right edge.
    if (ChartLeftHQInfo() && !inCustomLayout && (style == 4 || style == 5))
        DrawLine(dc, clientRect.right - 1, 0, clientRect.right - 1, clientRect.bottom);
    if (stock) {
        // DrawFrame must come first: it runs ComputeLayout, which sets geo, including the tooSmall
        // flag tested on the next line.
        DrawFrame(dc);
        if (!geo.tooSmall) {
            DrawChart(dc);
            DrawRangeMarks(dc);
            // The background fill has wiped any cross drawn earlier, so it is put back here on the
            // finished chart. An x of 0 stands for no position.
            if (cursorDrawn && cursorPos.x != 0) {
                if (cursorPos.x >= geo.left && cursorPos.x <= geo.right && cursorPos.y >= geo.top &&
                    cursorPos.y <= geo.bottom) {
                    XorCross(dc, 0, 0, cursorPos);
                } else {
                    // After a resize the old position can lie outside the plot. Clearing both the
                    // flag and the point keeps the state in step with the picture, which now holds
                    // no cross.
                    cursorDrawn = 0;
                    cursorPos = POINT{0, 0};
                }
            }
        }
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

// Computes the layout, then draws borders, grid, time lines, the small controls and the title. It
// also stores panelGlyph and layoutMenu, so those always describe the latest painted frame.
void CZstUnit::DrawFrame(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    ComputeLayout();
    const ZstGeometry& g = geo;
    const int w = clientRect.right, h = clientRect.bottom;
    // With too little room only the left edge is drawn; PaintTo tests the same flag and skips the
    // chart too.
    if (g.tooSmall) {
        DrawLine(dc, 0, 0, 0, h);
        return;
    }
    const bool big = style < 3;
    const COLORREF axis = SchemeColour(kSlotAxes);
    ZstPenScope pen(dc, 0);
    DrawLine(dc, g.left, g.top, g.right, g.top);
    DrawLine(dc, g.left, g.top, g.left, g.bottom);
    if (big)
        DrawLine(dc, g.right, 0, g.right, h);
    else
        DrawLine(dc, g.right, g.top, g.right, g.bottom);
    if (!big)
        DrawLine(dc, 0, 0, 0, h);
    DrawLine(dc, 0, g.bottom, w, g.bottom);
    // Styles below 3 get solid grid lines, the smaller ones dotted lines in the axis colour.
    auto hline = [&](int y) {
        if (big)
            DrawLine(dc, g.left, y, g.right, y);
        else
            gdi.DrawDottedLine(dc, g.left, y, g.right, y, axis, 2);
    };
    // Price pane grid, the middle and the borders a pixel lower.
    for (int k = 1; k < g.priceLines; ++k) {
        hline(g.top + (g.middle - g.top) * k / g.priceLines);
        hline(g.middle + (g.priceBottom - g.middle) * k / g.priceLines);
    }
    hline(g.middle + 1);
    hline(g.priceBottom + 1);
    // Volume lines are measured up from the pane's bottom, where volume is zero, to match the
    // volume labels.
    for (int k = 1; k < g.volumeLines; ++k)
        hline(g.volumeBottom - (g.volumeBottom - g.priceBottom) * k / g.volumeLines);
    if (g.threePanes) {
        hline(g.volumeBottom + 1);
        if (style == 2) {
            for (int k = 1; k < g.lowerLines; ++k)
                hline(g.bottom - (g.bottom - g.volumeBottom) * k / g.lowerLines);
        } else {
            // Outside style 2 the lower pane has a single dotted line at value 0 of the auxiliary
            // scale, wherever that scale puts it.
            const int y = AuxToY(0);
            gdi.DrawDottedLine(dc, g.left, y, g.right, y, axis, 2);
        }
    }
    // Time axis.
    int step = big ? 30 : 60;
    // In multi-day mode axisMinutes spans all days, so the limit grows with them: with 4 past days
    // it is 500 * 5 = 2500 minutes. Beyond it the lines are spread out, to 180 or 360 minutes.
    if (isExtended && axisMinutes > 500 * (multiDay ? pastDays + 1 : 1))
        step = big ? 180 : 360;
    if (axisMinutes > 0) {
        if (multiDay) {
            for (int m = step; m < axisMinutes; m += step) {
                // The product is taken in 64 bits, so minutes times pixels cannot overflow before
                // the division.
                const int x = g.left + static_cast<int>(static_cast<int64_t>(m) * (g.right - g.left) / axisMinutes);
                gdi.DrawDottedLine(dc, x, g.top, x, g.volumeBottom, axis, 2);
            }
            // Today is the last section, hence one more than pastDays. With 4 past days, solid
            // lines stand at one to four fifths of the width.
            const int days = pastDays + 1;
            for (int d = 1; d < days; ++d) {
                const int x = g.left + d * (g.right - g.left) / days;
                DrawLine(dc, x, g.top, x, g.volumeBottom);
            }
        } else {
            // Counts the minutes of the sessions already passed, so the pause between two sessions
            // takes no width. With sessions 9:30-11:30 and 13:00-15:00, the second starts at done
            // = 120 of 240, the middle of the plot.
            int done = 0;
            for (int i = 0; i < axisCount; ++i) {
                const int length = axisClose[i] - axisOpen[i];
                for (int m = step; m < length; m += step) {
                    const int x = g.left + static_cast<int>(static_cast<int64_t>(done + m) * (g.right - g.left) /
                                                            axisMinutes);
                    gdi.DrawDottedLine(dc, x, g.top, x, g.volumeBottom, axis, 2);
                }
                done += length;
                if (i + 1 < axisCount) {
                    const int x =
                        g.left + static_cast<int>(static_cast<int64_t>(done) * (g.right - g.left) / axisMinutes);
                    DrawLine(dc, x, g.top, x, g.volumeBottom);
                    // The border after the first, third and later odd-numbered sessions is two
                    // pixels thick.
                    if (i % 2 == 0)
                        DrawLine(dc, x + 1, g.top, x + 1, g.volumeBottom);
                }
            }
        }
    }
    // The quote-panel glyph.
    panelGlyph = RECT{};
    if (big && !inCustomLayout && !createReserved) {
        const RECT box{g.right - 13, 4, g.right - 3, 14};
        gdi.DrawFrame(dc, box.left, box.top, box.right, box.bottom);
        DrawLine(dc, box.right - 4, box.top, box.right - 4, box.bottom);
        // The stored rectangle is larger than the drawn box: 10 by 10 pixels become 16 by 18.
        panelGlyph = RECT{box.left - 3, box.top - 4, box.right + 3, box.bottom + 4};
    }
    // && binds tighter than ||, so a history date turns the label on by itself, even in a custom
    // layout or with createReserved set. It also picks which of the two captions is shown.
    layoutMenu = (IsLevel2Stock(stock) && !inCustomLayout && !createReserved) || historyDate != 0 ? 1 : 0;
    if (layoutMenu)
        ZstText(dc, g.right + 10, g.bottom + 1, SchemeColour(kSlotChartText), "%s",
                historyDate != 0 ? "操作▲" : "布局▲");
    if (style < 4)
        DrawTitle(dc);
}

// Writes the title from left to right. x is the running pen position: each piece adds its drawn
// width and usually a gap of 4, so an item that is left out closes up without a hole.
void CZstUnit::DrawTitle(CDC* dc)
{
    // Both icon rectangles are emptied first and set again only if the icon is drawn in this pass.
    firstDayIcon = RECT{};
    broadcastIcon = RECT{};
    CGdiResourceSet& gdi = GdiResources();
    const UserSettingsRecord& u = UserSettings();
    int x = geo.left + 2;
    const int y = 3;
    char name[24] = {};
    // At most 23 bytes go into a zeroed buffer of 24, so the name is terminated even when the
    // record's field is filled to its end. The other names below are copied the same way.
    std::memcpy(name, stock->name, std::min(sizeof name - 1, sizeof stock->name));
    SIZE ext{0, 0};
    if (style == 3 || isExtended)
        gdi.TextOutF(&ext, dc, x, y, SchemeColour(titleHighlight ? kSlotHighlight : kSlotTitle), "%8s ", name);
    else
        gdi.TextOutSpacedF(&ext, dc, x, y, SchemeColour(titleHighlight ? kSlotHighlight : kSlotTitle), "%8s ", name);
    x += ext.cx + 4;
    if (!fullDay && !multiDay && axisCount > 0) {
        // Session minutes may run past midnight; the hour is taken modulo 24, so minute 1500 reads
        // 01:00.
        x += ZstText(dc, x, y, SchemeColour(kSlotChartText), "区段%02d:%02d--", axisOpen[0] / 60 % 24, axisOpen[0] % 60);
        x += ZstText(dc, x, y, SchemeColour(kSlotChartText), "%02d:%02d  ", axisClose[0] / 60 % 24, axisClose[0] % 60);
    }
    const COLORREF level = SchemeColour(kSlotUnchanged);
    if (style < 3) {
        if (multiDay)
            x += ZstText(dc, x, y, SchemeColour(kSlotIndicator1), "最近%d日分时 ", pastDays + 1) + 4;
        else if (!inCustomLayout)
            x += ZstText(dc, x, y, SchemeColour(kSlotIndicator1), "分时 ") + 4;
        if (clientRect.right > 300 && !inCustomLayout) {
            if (!isIndex)
                x += ZstText(dc, x, y, SchemeColour(kSlotIndicator1 + 1), "均线 ") + 4;
            // With DiffVolColor the bars are coloured by price direction, so the caption shows the
            // rising and the falling colour instead of the single volume colour.
            if (u.DiffVolColor) {
                x += ZstText(dc, x, y, SchemeColour(kSlotRising), "成");
                x += ZstText(dc, x, y, SchemeColour(kSlotFalling), "交");
                x += ZstText(dc, x, y, level, "%s ", isIndex ? "额(万元)" : "量") + 4;
            } else {
                x += ZstText(dc, x, y, SchemeColour(kSlotVolume), "%s ", isIndex ? "成交额(万元)" : "成交量") + 4;
            }
            if (kind.exMinuteRequest)
                x += ZstText(dc, x, y, SchemeColour(kSlotIndicator1 + 2), "%s ", kind.listedEtf ? "IOPV" : "时净值") + 4;
            if (style == 1)
                x += ZstText(dc, x, y, level, "%s ", isIndex ? "多空" : "量比") + 4;
            else if (style == 2)
                x += ZstText(dc, x, y, level, "%s ", isIndex ? "涨跌率" : "买卖力道") + 4;
            if (IsFuture())
                x += ZstText(dc, x, y, level, "持仓量 ") + 4;
            if (historyDate == 0 && isExtended && notToday)
                x += ZstText(dc, x, y, level, "日期:%08d ", TableState().dataDate) + 4;
            // The underlying's price and the strike appear only when there is a strike, a related
            // record and a known side. A positive side picks the call caption, a negative one the
            // put caption.
            if (kind.warrant && !inCustomLayout && !createReserved && stock->finance[FIN_TZMGJZ] > kDrawEmpty) {
                const StockRecord* under = FindRelatedUnderlying(stock);
                const int side = GetWarrantSide(stock);
                if (under && side != 0) {
                    const float last = GetLastPrice(under);
                    const float strike = stock->finance[FIN_TZMGJZ];
                    char body[64];
                    std::snprintf(body, sizeof body, "%.2f%s%s:%.2f", static_cast<double>(last),
                                  ArrowOf(last, under->storedClose), side > 0 ? "认购价" : "认沽价",
                                  static_cast<double>(strike));
                    char uname[24] = {};
                    std::memcpy(uname, under->name, std::min(sizeof uname - 1, sizeof under->name));
                    SIZE e{0, 0};
                    char framed[96];
                    // Only the body passes through ConvertText; the name goes in as stored, like
                    // the other security names in the title.
                    std::snprintf(framed, sizeof framed, "[%s:%s]", uname, ConvertText(body));
                    gdi.TextOutF(&e, dc, x, y, level, "%s", framed);
                    x += e.cx + 4;
                }
            }
            if (u.ShowTPPriceInZST && !isIndex && !createReserved && !isExtended) {
                // The last argument picks the limit, 1 for the upper and 0 for the lower. Each is
                // shown only if it comes out above the empty threshold.
                const float up = CalcLimitPrice(stock, quote.prevClose, 1);
                const float down = CalcLimitPrice(stock, quote.prevClose, 0);
                if (up > kDrawEmpty)
                    x += ZstText(dc, x, y, SchemeColour(kSlotRising), "涨停价:%.2f ", static_cast<double>(up)) + 4;
                if (down > kDrawEmpty)
                    x += ZstText(dc, x, y, SchemeColour(kSlotFalling), "跌停价:%.2f ", static_cast<double>(down)) + 4;
            }
        }
        for (int k = 0; k < overlayCount; ++k) {
            const StockRecord* o = overlays[k];
            if (!o)
                continue;
            char oname[24] = {};
            std::memcpy(oname, o->name, std::min(sizeof oname - 1, sizeof o->name));
            const QuoteSnapshot& q = overlayQuotes[k];
            SIZE e{0, 0};
            const COLORREF c = PenColour(33 + k);
            // Without a last price the overlay shows its name alone. Otherwise the price has two
            // decimals when GetPriceDecimals says 2, and three in the other cases.
            if (q.last > kDrawEmpty)
                gdi.TextOutF(&e, dc, x, y, c, GetPriceDecimals(o) == 2 ? "[%s %.2f%s]" : "[%s %.3f%s]", oname,
                             static_cast<double>(q.last), ConvertText(ArrowOf(q.last, q.prevClose)));
            else
                gdi.TextOutF(&e, dc, x, y, c, "[%s]", oname);
            x += e.cx + 4;
        }
        if (kind.newListing) {
            firstDayIcon = RECT{x, 4, x + 14, 16};
            gdi.DrawFrame(dc, x, 4, x + 14, 16);
            x += ZstText(dc, x + 3, y, SchemeColour(kSlotRising), "N") + 20;
        }
        const int state = ZstBroadcastNow();
        // State 2 shows the notice steadily; state 1 shows it only while blink is set, so it
        // flashes as repaints see blink change.
        if (historyDate == 0 && !inCustomLayout && slot == 0 && (state == 2 || (state == 1 && blink))) {
            gdi.FillSolid(dc, x, 5, x + 12, 15, RGB(255, 0, 0));
            const int iconLeft = x;
            x += 16;
            x += ZstText(dc, x, y, RGB(255, 0, 0), "即时播报");
            // Spans the red box and its text, which is why the left edge is saved before x moves
            // on.
            broadcastIcon = RECT{iconLeft, 3, x, 17};
        }
    }
    if (inCustomLayout || style == 3) {
        // Measured once, before any number is drawn. The limits below therefore compare with the
        // space at the start of the row, not with what is left after each item.
        const int room = geo.right - x;
        // Without a trade yet the previous close stands in, so the change reads 0.00 rather than a
        // full drop to zero.
        const float last = quote.last > kDrawEmpty ? quote.last : quote.prevClose;
        if (room > 90) {
            SIZE e{0, 0};
            gdi.DrawPriceNumber(&e, dc, x, y, last, quote.prevClose, priceDecimals, 0, 0);
            x += e.cx + 4;
        }
        if (room > 130 && quote.prevClose > kDrawEmpty) {
            x += ZstText(dc, x, y, level, "%.2f%%", (last - quote.prevClose) * 100.0 / quote.prevClose) + 4;
        }
        if (room > 170)
            x += ZstText(dc, x, y, level, "%s%.2f", ArrowOf(last, quote.prevClose),
                         static_cast<double>(last - quote.prevClose)) + 4;
        if (room > 220) {
            if (isIndex && !inCustomLayout)
                x += ZstText(dc, x, y, level, "成交额%s", FormatAmountShort(quote.amount)) + 4;
            else
                x += ZstText(dc, x, y, level, "现量%d", static_cast<int>(quote.curVolume)) + 4;
            // The formula takes tradableShares in units of ten thousand: volume 50000 with lot
            // size 100 and tradableShares 10000 gives 5000000 / 1000000 = 5.00%. The test for more
            // than 1 also keeps zero out of the divisor.
            if (room > 260 && stock->tradableShares > 1 && !isIndex)
                ZstText(dc, x, y, level, "换手%9.2f%%",
                        quote.volume * static_cast<double>(stock->lotSize) / (stock->tradableShares * 100.0));
        }
    }
}

// The parameter selects the axis: 0 the times below, 1 the prices on the left with the volume and
// lower-pane labels and the market buttons, 2 the percentages on the right, 3 prices on the right
// for the small styles. It hides the member named kind inside this method. DrawAxisMark calls it
// again to renew a single strip.
void CZstUnit::DrawAxisLabels(CDC* dc, int kind)
{
    CGdiResourceSet& gdi = GdiResources();
    const ZstGeometry& g = geo;
    const COLORREF level = SchemeColour(kSlotUnchanged);
    if (kind == 0) {
        const COLORREF c = SchemeColour(kSlotAxisText);
        // Centres the text on x, then holds it inside the client area so that the labels at the
        // ends are not cut.
        auto label = [&](int x, const char* text) {
            SIZE e = dc->GetTextExtent(text);
            gdi.TextOutF(nullptr, dc, std::clamp(static_cast<int>(x - e.cx / 2), 0, static_cast<int>(clientRect.right - e.cx)),
                         g.bottom + 1, c, "%s", text);
        };
        char text[16];
        if (multiDay) {
            const int W = g.right - g.left;
            // Each date stands near the left of its day's section; the last section, today, gets
            // the opening time instead.
            for (int d = 0; d < pastDays; ++d) {
                std::snprintf(text, sizeof text, "%02d/%02d", dayDate[d] / 100 % 100, dayDate[d] % 100);
                label(g.left + d * W / (pastDays + 1) + 16, text);
            }
            if (axisCount > 0) {
                std::snprintf(text, sizeof text, "%02d:%02d", axisOpen[0] / 60 % 24, axisOpen[0] % 60);
                label(g.left + pastDays * W / (pastDays + 1) + 16, text);
            }
            return;
        }
        int step = style < 3 ? 30 : 90;
        if (isExtended && axisMinutes > 500)
            step = style < 3 ? 90 : 270;
        for (int i = 0; i < axisCount; ++i) {
            // k restarts with each session and odd steps are skipped, so labels are two steps
            // apart. For 9:30 to 11:30 with step 30, the texts are 9:30 and 10:30; the closing
            // minute itself is not labelled.
            for (int m = axisOpen[i], k = 0; m < axisClose[i]; m += step, ++k) {
                if (k % 2 != 0)
                    continue;
                std::snprintf(text, sizeof text, "%02d:%02d", m / 60 % 24, m % 60);
                label(i == 0 && m == axisOpen[i] ? g.left + 16 : MinuteToX(m, -1), text);
            }
        }
        return;
    }
    const int n = g.priceLines;
    const double half = halfRange, ref = reference;
    // Indexes above 1000 and stocks of kind 5 are labelled without decimals.
    const int decimals = (isIndex && ref > 1000) || (stock && GetStockKind(market, stock->code) == 5) ? 0 : priceDecimals;
    // Walks 2n + 1 levels from top to bottom, changing formula at the middle because the two
    // halves may differ in height. With reference 10, halfRange 0.4 and n = 2 the values are 10.4,
    // 10.2, 10.0, 9.8 and 9.6.
    for (int k = 0; k <= 2 * n; ++k) {
        double value;
        int y;
        if (k < n) {
            value = ref + half * (n - k) / n;
            y = g.top + (g.middle - g.top) * k / n;
        } else {
            const int j = k - n;
            value = ref - half * j / n;
            y = g.middle + (g.priceBottom - g.middle) * j / n;
        }
        // Raises the text so that the grid line runs beside it and not along its top.
        y -= 7;
        if (kind == 1) {
            gdi.DrawPriceNumber(nullptr, dc, 0, y, static_cast<float>(value), quote.prevClose, decimals, g.left - 2, 0);
        } else if (kind == 2) {
            // The middle level is written as a constant in the neutral colour, so rounding cannot
            // turn it into a signed zero, and it needs no reference to divide by.
            if (k == n) {
                gdi.TextOutF(nullptr, dc, g.right + 3, y, level, "0.00%%");
            } else if (ref > kDrawEmpty) {
                gdi.TextOutF(nullptr, dc, g.right + 3, y, SchemeColour(k < n ? kSlotRising : kSlotFalling), "%6.2f%%",
                             (value - ref) * 100.0 / ref);
            }
        } else {
            gdi.DrawPriceNumber(nullptr, dc, g.right + 1, y, static_cast<float>(value), quote.prevClose, decimals, 0, 0);
        }
    }
    if (kind != 1)
        return;
    // Volume labels, the lower pane's, and the market buttons.
    // The pane's top border carries the lowest price label.
    for (int k = 1; k < g.volumeLines && maxVolume > 0; ++k) {
        const int y = g.volumeBottom - (g.volumeBottom - g.priceBottom) * k / g.volumeLines - 7;
        const int v = static_cast<int>(static_cast<double>(maxVolume) * k / g.volumeLines);
        gdi.TextOutRightF(nullptr, dc, 0, y, SchemeColour(kSlotVolume), g.left - 2, "%s", FormatVolume(v));
    }
    if (g.threePanes) {
        for (int k = 1; k <= g.lowerLines; ++k) {
            const int y = g.bottom - (g.bottom - g.volumeBottom) * k / g.lowerLines - 7;
            // Style 1 runs from auxLower to auxUpper, which need not start at zero; the other
            // three-pane style runs from 0 to maxPair.
            const double v = style == 1 ? auxLower + (auxUpper - auxLower) * k / g.lowerLines
                                        : static_cast<double>(maxPair) * k / g.lowerLines;
            gdi.TextOutRightF(nullptr, dc, 0, y, level, g.left - 2, "%.2f", v);
        }
    }
    // Reset before the conditions, so that the buttons of an earlier pass do not stay counted when
    // none are drawn now.
    marketButtonCount = 0;
    const auto& buttons = ZstMarketButtons();
    if (historyDate == 0 && !inCustomLayout && !createReserved && !buttons.empty()) {
        // The smallest of three limits: how many 22-pixel rows fit, ten, and the size of the list.
        // A height of 120 pixels leaves room for 5. The buttons are stacked upwards from the
        // bottom.
        const int count = std::min({(g.bottom - g.priceBottom) / 22, 10, static_cast<int>(buttons.size())});
        for (int i = 0; i < count; ++i) {
            const int bottom = g.bottom - 16 - 22 * i;
            const RECT r{0, bottom - 22, 50, bottom};
            // Alternate fills: the background, and a shade between it and the axes.
            const COLORREF bg = SchemeColour(kSlotBackground), ax = SchemeColour(kSlotAxes);
            // Three parts background to one part axis colour per channel: 0 and 200 give 50.
            const COLORREF shade = RGB((GetRValue(bg) * 3 + GetRValue(ax)) / 4, (GetGValue(bg) * 3 + GetGValue(ax)) / 4,
                                       (GetBValue(bg) * 3 + GetBValue(ax)) / 4);
            gdi.FillSolid(dc, r.left, r.top, r.right, r.bottom, i % 2 ? bg : shade);
            gdi.TextOutRectF(nullptr, dc, r, SchemeColour(kSlotChartText), DT_CENTER | DT_VCENTER | DT_SINGLELINE, "%s",
                             ConvertText(buttons[static_cast<size_t>(i)].c_str()));
            marketButtons[i] = r;
            ++marketButtonCount;
        }
    }
}

// Draws one quantity of a series as a broken line. what selects it: 0 price, 1 average, 2 extra, 3
// the auxiliary value, 4 and 5 the two halves of the pair; the same code then picks the vertical
// scale. day is a past day's section or -1 for today, and last is exclusive.
void CZstUnit::DrawSeriesLine(CDC* dc, const MinutePoint* series, int first, int last, int day, int pen, int what,
                              double scale)
{
    if (axisCount == 0 || last <= first)
        return;
    std::vector<POINT> line;
    line.reserve(static_cast<size_t>(last - first) + 8);
    // Strokes what has been gathered and starts afresh, so a missing value leaves a gap instead of
    // a line across it.
    auto flush = [&] {
        StrokePolyline(dc, pen, line);
        line.clear();
    };
    for (int i = first; i < last; ++i) {
        const MinutePoint& m = series[i];
        if (m.minute < axisOpen[0])
            continue;
        double value;
        switch (what) {
        case 0: value = m.price; break;
        case 1: value = m.average; break;
        case 2: value = m.extra; break;
        // aux runs parallel to today's points only, so it must not be indexed for another series.
        case 3: value = series == points ? aux[i] : 0; break;
        case 4: value = PairFirst(m); break;
        default: value = PairSecond(m); break;
        }
        // Only price-like values treat zero as missing. In the auxiliary and pair series zero is a
        // real value and is drawn.
        if ((what <= 2) && value <= kDrawEmpty) {
            flush();
            continue;
        }
        value *= scale;
        int y;
        switch (what) {
        case 3: y = AuxToY(value); break;
        case 4: case 5: y = PairToY(value); break;
        default: y = PriceToY(value); break;
        }
        // Holds the point between the plot's side borders, whatever minute the data carries.
        int x = std::clamp(MinuteToX(m.minute, day), geo.left, geo.right);
        // A step back is drawn upright at the new x.
        if (!line.empty() && x < line.back().x)
            line.push_back(POINT{x, line.back().y});
        line.push_back(POINT{x, y});
    }
    flush();
}

// Draws a bar for each minute with volume, coloured by the price move when DiffVolColor is set.
// head is the price before the first point, the previous close for today or dayHead for a past
// day, so the first bar has something to compare with.
void CZstUnit::DrawVolumeBars(CDC* dc, const MinutePoint* series, int first, int last, int day, double head)
{
    const bool diff = UserSettings().DiffVolColor != 0;
    int current = 11;
    std::vector<QLine> bars;
    // The max keeps a negative count from turning into a huge size_t.
    bars.reserve(static_cast<size_t>(std::max(last - first, 0)));
    for (int i = first; i < last; ++i) {
        const MinutePoint& m = series[i];
        if (m.minute < axisOpen[0] || m.volume <= 0)
            continue;
        int pen = 11;
        if (diff) {
            const double before = i > first ? series[i - 1].price : head;
            // Pen 18 is for a rise, 19 for a fall, 20 for no change within 0.0001. From 10.00 to
            // 10.01 takes pen 18.
            pen = m.price > before + 0.0001 ? 18 : m.price < before - 0.0001 ? 19 : 20;
        }
        // Neighbouring bars of one pen are gathered and drawn together. The run must be stroked
        // before current changes, or it would take the new pen's colour.
        if (pen != current) {
            StrokeBars(dc, current, bars);
            current = pen;
        }
        const int top = VolumeToY(static_cast<uint32_t>(m.volume), 1);
        if (top >= geo.volumeBottom)
            continue; // too small to rise above the pane's bottom
        const int x = std::clamp(MinuteToX(m.minute, day), geo.left, geo.right);
        bars.emplace_back(x, geo.volumeBottom, x, top);
    }
    // The last run has no colour change after it, so it is drawn here.
    StrokeBars(dc, current, bars);
}

// Draws a 10 by 12 box above the plot for each mine slot whose minute lies between the first
// opening and the last closing. Slots outside that span are skipped.
void CZstUnit::DrawMines(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    if (axisCount == 0)
        return;
    for (int k = 0; k < mineSlotCount; ++k) {
        const ZstMineSlot& s = mineSlots[k];
        if (s.minute < axisOpen[0] || s.minute > axisClose[axisCount - 1])
            continue;
        int x = MinuteToX(s.minute, -1);
        // Near the right border the box moves 8 pixels to the left.
        if (x >= geo.right)
            x -= 8;
        const int left = x - 15 + 8, top = geo.top - 20 + 3;
        // A type outside 0 to 5 falls back to 0, so the palette is read only within its first six
        // entries.
        int type = s.type >= 0 && s.type <= 5 ? s.type : 0;
        COLORREF c = s.kind ? CGdiResourceSet::kPalette[type] : RGB(255, 0, 0);
        gdi.FillSolid(dc, left, top, left + 10, top + 12, c);
        // Two or more entries of kind 0 get a hole in the background colour. It has to follow the
        // fill above, which would cover it.
        if (!s.kind && s.count >= 2)
            gdi.FillSolid(dc, left + 3, top + 3, left + 7, top + 9, SchemeColour(kSlotBackground));
    }
}

// Draws the labels and all series on the layout left by DrawFrame. Without a reference price there
// is no vertical scale, so nothing is drawn at all. Lines drawn later lie over earlier ones.
void CZstUnit::DrawChart(CDC* dc)
{
    if (reference < 0.0001)
        return;
    CGdiResourceSet& gdi = GdiResources();
    const bool big = style < 3;
    const bool online = TableState().online;
    if (big) {
        DrawAxisLabels(dc, 0);
        DrawAxisLabels(dc, 2);
        DrawAxisLabels(dc, 1);
    } else {
        DrawAxisLabels(dc, 3);
    }
    // Alerts.
    for (float level : {alertUp, alertDown}) {
        // An alert that is unset or beyond the visible range is dropped, not pinned to the border:
        // with reference 10 and halfRange 0.4, an alert at 10.50 is not shown.
        if (level <= kDrawEmpty || std::fabs(level - reference) > halfRange)
            continue;
        const int y = PriceToY(level);
        gdi.DrawLineWithPen(dc, geo.left + 1, y, clientRect.right - 50, y, SchemeColour(kSlotChartText), PS_DOT, 1);
    }
    // The replay shows today's series only up to its position.
    const int total = std::min(totalMinutes, kZstPoints);
    int todayEnd = std::clamp(displayedCount, 0, kZstPoints);
    int lastDay = pastDays, dayEnd = total;
    // In a multi-day replay a displayedCount of zero or less places the position in a past day.
    // With 4 past days of 240 minutes, -10 gives p = 960 - 10 - 1 = 949, so lastDay is 3 and
    // dayEnd is 949 % 240 + 1 = 230. Today then has no points.
    if (multiDay && replayActive && displayedCount <= 0) {
        const int p = pastDays * total + displayedCount - 1;
        lastDay = std::clamp(p / std::max(total, 1), 0, pastDays);
        dayEnd = p % std::max(total, 1) + 1;
        todayEnd = 0;
    }
    // The pair lines, and the difference bars further down, depend on this one test, so they
    // appear and vanish together.
    const bool pairsOn = style == 2 && !isExtended && online && maxPair >= 6;
    // Price line and the lower-pane lines.
    DrawSeriesLine(dc, points, 0, todayEnd, -1, 12, 0, 1.0);
    if (style == 1 && !isExtended)
        DrawSeriesLine(dc, points, 0, todayEnd, -1, 12, 3, 1.0);
    if (pairsOn)
        DrawSeriesLine(dc, points, 0, todayEnd, -1, 12, 4, 1.0);
    DrawMines(dc);
    if (!isIndex || specialIndex)
        DrawSeriesLine(dc, points, 0, todayEnd, -1, 13, 1, 1.0);
    if (pairsOn)
        DrawSeriesLine(dc, points, 0, todayEnd, -1, 13, 5, 1.0);
    // The newest point decides: if it carries no extra value, today's whole line is left out.
    if (kind.exMinuteRequest && todayEnd > 0 && points[todayEnd - 1].extra > kDrawEmpty)
        DrawSeriesLine(dc, points, 0, todayEnd, -1, 14, 2, 1.0);
    for (int k = 0; k < overlayCount; ++k) {
        const StockRecord* o = overlays[k];
        const double close = overlayQuotes[k].prevClose;
        // Skips an overlay that is the charted stock itself, one without a first price, and one
        // without a close to scale by.
        if (!o || o == stock || overlayPoints[k][0].price <= kDrawEmpty || close < 0.0001)
            continue;
        // Scaling by reference / close puts the overlay on the same percentage axis. With
        // reference 10 and an overlay close of 50, a price of 51 is drawn at 10.2, which is 2% up
        // on both.
        DrawSeriesLine(dc, overlayPoints[k], 0, todayEnd, -1, 33 + k, 0, reference / close);
    }
    DrawVolumeBars(dc, points, 0, todayEnd, -1, quote.prevClose);
    // Extended charts stop here, after the futures' extra line on the volume pane's scale, so the
    // auxiliary bars, pair bars and past days below are not drawn for them.
    if (isExtended) {
        if (IsFuture()) {
            ZstPenScope p(dc, 9);
            for (int i = 1; i < todayEnd; ++i)
                DrawLine(dc, MinuteToX(points[i - 1].minute, -1), VolumeToY(points[i - 1].extra, 0),
                         MinuteToX(points[i].minute, -1), VolumeToY(points[i].extra, 0));
        }
        return;
    }
    if (specialIndex && !multiDay) {
        bool any = false;
        // If every value is practically zero, the bars are skipped as a whole.
        for (int i = 0; i < todayEnd; ++i)
            any = any || std::fabs(aux[i]) > 0.0001f;
        if (any) {
            for (int i = 0; i < todayEnd; ++i) {
                if (points[i].minute < axisOpen[0])
                    continue;
                const int x = MinuteToX(points[i].minute, -1);
                gdi.DrawLineWithPen(dc, x, geo.middle, x, SpecialToY(aux[i]),
                                    SchemeColour(aux[i] > 0 ? kSlotRising : kSlotFalling), PS_SOLID, 1);
            }
        }
    }
    if (pairsOn) {
        // Difference bars start at the lower pane's middle, and PairDiffToY places their other
        // end. A difference of 1 or more takes the rising colour; zero counts with the falling
        // side.
        const int mid = (geo.bottom + geo.volumeBottom) / 2;
        for (int i = 0; i < todayEnd; ++i) {
            if (points[i].minute < axisOpen[0])
                continue;
            const int d = PairFirst(points[i]) - PairSecond(points[i]);
            const int x = MinuteToX(points[i].minute, -1);
            gdi.DrawLineWithPen(dc, x, mid, x, PairDiffToY(d), SchemeColour(d >= 1 ? kSlotRising : kSlotFalling),
                                PS_SOLID, 1);
        }
    }
    if (multiDay) {
        for (int d = 0; d < pastDays && d <= lastDay; ++d) {
            // Only the day holding the replay position is cut at dayEnd; the days before it are
            // complete, and the loop condition leaves out those after it. Without such a replay
            // lastDay is pastDays, so all past days are drawn in full.
            const int end = d == lastDay && todayEnd == 0 && replayActive ? dayEnd : total;
            DrawSeriesLine(dc, dayPoints[d], 0, end, d, 12, 0, 1.0);
            DrawSeriesLine(dc, dayPoints[d], 0, end, d, 13, 1, 1.0);
            if (kind.exMinuteRequest)
                DrawSeriesLine(dc, dayPoints[d], 0, end, d, 14, 2, 1.0);
            DrawVolumeBars(dc, dayPoints[d], 0, end, d, dayHead[d]);
        }
    }
}

// The marks are pixel positions; a value below 1 means that the mark is not set.
void CZstUnit::DrawRangeMarks(CDC* dc)
{
    for (int x : rangeMark)
        if (x >= 1)
            GdiResources().DrawLineWithPen(dc, x, geo.top, x, geo.bottom, SchemeColour(kSlotDrawTool), 4, 1);
}

// Builds a 55-pixel column with the values of the point under x in a memory bitmap and copies it
// out in one step. toScreen selects the unit's place in the owner view; otherwise the copy goes to
// dc. dc is needed in both cases, since the memory DC and bitmap are made compatible with it.
void CZstUnit::DrawCursorInfo(CDC* dc, int x, int toScreen)
{
    if (reference < 0.0001 || !stock || (!dataLoaded && TableState().online))
        return;
    CGdiResourceSet& gdi = GdiResources();
    // Which point: today's, or a past day's section in multi-day mode.
    const MinutePoint* series = points;
    int count = displayedCount;
    double head = quote.prevClose;
    int day = -1;
    const int minute = XToMinute(x);
    int index = PointIndexAt(minute);
    // Finds the day section first, then the minute inside it. With a width of 500 and 4 past days,
    // an offset of 250 gives 250 * 5 / 500 = section 2. The last section is today and keeps the
    // values set above.
    if (multiDay && pastDays > 0) {
        const int W = geo.right - geo.left;
        const int section = std::clamp((x - geo.left) * (pastDays + 1) / std::max(W, 1), 0, pastDays);
        const int total = std::max(totalMinutes, 1);
        // The offset in minutes counts across all days, so the sections before this one are taken
        // off. The lower bound on pixelsPerMinute prevents a division by zero.
        index = std::clamp(static_cast<int>((x - geo.left) / std::max(pixelsPerMinute, 1e-9)) - section * total, 0,
                           total - 1);
        if (section < pastDays) {
            day = section;
            series = dayPoints[day];
            count = total;
            head = dayHead[day];
        }
    }
    if (count <= 0)
        return;
    // Right of the newest point the column shows that newest point. The test above guarantees at
    // least one, which the clamp needs for a valid range.
    const MinutePoint& p = series[std::clamp(index, 0, count - 1)];
    const int height = clientRect.bottom;
    CDC memory;
    CBitmap bitmap;
    CDC* target = dc;
    if (!memory.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, 55, height))
        return;
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 55, height, SchemeColour(kSlotBackground));
    memory.SetBkMode(TRANSPARENT);
    CFont* oldFont = gdi.SelectFont(&memory, 3);
    const COLORREF level = SchemeColour(kSlotUnchanged);
    int y = geo.top;
    // Large prices lose decimals so that they take less of the narrow column: none from 100000,
    // one from 10000.
    const int decimals = p.price >= 100000 ? 0 : p.price >= 10000 ? 1 : priceDecimals;
    // The two helpers share y: a caption moves it by 14 and a value by 16. Rows drawn directly
    // must add their 16 themselves or the next caption would overlap them.
    auto caption = [&](const char* text) {
        ZstText(&memory, 1, y, level, "%s", text);
        y += 14;
    };
    auto text = [&](COLORREF c, const char* value) {
        gdi.TextOutRightText(nullptr, &memory, 1, y, c, 53, value);
        y += 16;
    };
    char buf[32];
    if (multiDay) {
        caption("日期");
        const int date = day >= 0 ? dayDate[day] : TableState().dataDate;
        std::snprintf(buf, sizeof buf, "%02d/%02d", date / 100 % 100, date % 100);
        text(level, buf);
    }
    caption("时间");
    std::snprintf(buf, sizeof buf, "%02d:%02d", p.minute / 60 % 24, p.minute % 60);
    text(level, buf);
    caption("价位");
    gdi.DrawPriceNumber(nullptr, &memory, 1, y, p.price, static_cast<float>(head), decimals, 53, 0);
    y += 16;
    caption("均价");
    gdi.DrawPriceNumber(nullptr, &memory, 1, y, p.average, static_cast<float>(head), decimals, 53, 0);
    y += 16;
    caption("涨跌");
    gdi.DrawPriceNumber(nullptr, &memory, 1, y, static_cast<float>(p.price - head), 0, decimals, 53, 0);
    y += 16;
    caption("涨幅");
    if (head > kDrawEmpty) {
        std::snprintf(buf, sizeof buf, "%.2f%%", (p.price - head) * 100.0 / head);
        text(SchemeColour(p.price > head ? kSlotRising : p.price < head ? kSlotFallingText : kSlotUnchanged), buf);
    } else {
        // Without a base price there is no percentage, but the row keeps its height.
        y += 16;
    }
    caption(isIndex ? "成交额" : "成交量");
    text(SchemeColour(kSlotVolume), FormatVolume(p.volume));
    if (IsFuture()) {
        caption("持仓量");
        text(SchemeColour(kSlotVolume), FormatVolume(static_cast<int>(p.extra)));
    } else if (!isIndex && IsLotTraded(market, stock)) {
        caption("成交额");
        // The amount is worked out from the minute's price, not read from the data: volume 100
        // with lot size 100 at 10.00 gives 100000.
        text(SchemeColour(kSlotVolume), FormatAmountShort(static_cast<float>(p.volume * stock->lotSize * p.price)));
    }
    if (kind.exMinuteRequest) {
        if (kind.listedEtf) {
            caption("IOPV");
            gdi.DrawPriceNumber(nullptr, &memory, 1, y, p.extra, static_cast<float>(head), 3, 53, 0);
            y += 16;
            caption("溢折价");
            gdi.DrawPriceNumber(nullptr, &memory, 1, y, p.price - p.extra, 0, 3, 53, 0);
            y += 16;
            caption("溢折率");
            if (p.extra > kDrawEmpty) {
                std::snprintf(buf, sizeof buf, "%.2f%%", (p.price - p.extra) * 100.0 / p.extra);
                text(level, buf);
            }
        } else {
            caption("时净值");
            gdi.DrawNumber(nullptr, &memory, 1, y, level, p.extra, 4, 53, 0);
            y += 16;
        }
    }
    // aux and the pair rows are shown for today only; a past day ends with the rows above.
    if (day < 0 && style == 1 && !isExtended) {
        caption(isIndex ? "多空" : "量比");
        std::snprintf(buf, sizeof buf, "%9.2f", static_cast<double>(aux[std::clamp(index, 0, kZstPoints - 1)]));
        text(SchemeColour(kSlotIndicator1), buf);
    } else if (day < 0 && style == 2) {
        caption(isIndex ? "涨家" : "委买");
        std::snprintf(buf, sizeof buf, "%9d", PairFirst(p));
        text(SchemeColour(kSlotIndicator1), buf);
        caption(isIndex ? "跌家" : "委卖");
        std::snprintf(buf, sizeof buf, "%9d", PairSecond(p));
        text(SchemeColour(kSlotIndicator1 + 1), buf);
    }
    {
        // The inner scope puts the pen back before the memory DC is copied and torn down.
        ZstPenScope pen(&memory, 0);
        DrawLine(&memory, 0, y + 1, 55, y + 1);
        DrawLine(&memory, 54, geo.top, 54, y + 1);
    }
    if (oldFont)
        gdi.RestoreFont(&memory, oldFont);
    // Only the box goes over the axis labels.
    const int boxHeight = std::min(y + 2, height);
    if (toScreen && ownerView) {
        if (CDC* screen = ownerView->AcquireUnitDC()) {
            // The acquired DC covers the owner view, so the unit's own corner is added; dc already
            // starts at that corner.
            screen->BitBlt(rect.left, rect.top, 55, boxHeight, &memory, 0, 0, SRCCOPY);
            ownerView->ReleaseUnitDC(screen);
        }
    } else {
        target->BitBlt(0, 0, 55, boxHeight, &memory, 0, 0, SRCCOPY);
    }
    // bitmap is declared after memory and so destroyed first. It must be out of the DC by then,
    // because GDI does not delete a bitmap that is still selected.
    memory.SelectObject(oldBitmap);
}

// Repaints one axis strip with its labels and, if show is set, the cursor's value on it. Calling
// it with show 0 therefore removes an earlier mark. kind is 0 for the time axis, 1 for the left
// and 2 for the right; value is a pixel x for the time axis and a pixel y for the others.
void CZstUnit::DrawAxisMark(CDC* dc, int kind, int show, int value)
{
    if (!stock || reference < 0.0001)
        return;
    CGdiResourceSet& gdi = GdiResources();
    const int width = clientRect.right, height = clientRect.bottom;
    RECT strip;
    switch (kind) {
    case 0: strip = RECT{0, geo.bottom + 1, width - 50, geo.bottom + 18}; break;
    case 1: strip = RECT{0, 0, 55, height - 18}; break;
    default: strip = RECT{geo.right + 1, 0, geo.right + 50, height - 18}; break;
    }
    const int sw = strip.right - strip.left, sh = strip.bottom - strip.top;
    // A window too small to leave a strip ends here, before a bitmap of no size is requested.
    if (sw <= 0 || sh <= 0)
        return;
    // Without a DC from the caller the unit borrows one from its owner, and must return it at the
    // end.
    CDC* screen = dc;
    if (!screen && ownerView)
        screen = ownerView->AcquireUnitDC();
    if (!screen)
        return;
    CDC memory;
    CBitmap bitmap;
    if (memory.CreateCompatibleDC(screen) && bitmap.CreateCompatibleBitmap(screen, sw, sh)) {
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, sw, sh, SchemeColour(kSlotBackground));
        memory.SetBkMode(TRANSPARENT);
        CFont* oldFont = gdi.SelectFont(&memory, 1);
        // Shifts the origin so that DrawAxisLabels can draw in the unit's normal coordinates while
        // only the strip lands in the bitmap. The button rectangles it stores on the left axis
        // stay valid for the same reason.
        memory.SetViewportOrg(-strip.left, -strip.top);
        DrawAxisLabels(&memory, kind == 0 ? 0 : kind == 1 ? 1 : 2);
        if (show) {
            char text[32];
            if (kind == 0) {
                const int m = XToMinute(value);
                std::snprintf(text, sizeof text, "%02d:%02d", m / 60 % 24, m % 60);
                const SIZE e = memory.GetTextExtent(text);
                // The box is centred on the cursor but held between the left edge and the 50
                // pixels kept free at the right.
                const int x = std::clamp(static_cast<int>(value - e.cx / 2), 0, static_cast<int>(width - 50 - e.cx));
                gdi.FillSolid(&memory, x - 1, strip.top, x + e.cx + 1, strip.bottom, SchemeColour(kSlotBackground));
                gdi.DrawFrame(&memory, x - 2, strip.top, x + e.cx + 2, strip.bottom - 1);
                gdi.TextOutF(nullptr, &memory, x, strip.top + 1, SchemeColour(kSlotChartText), "%s", text);
            } else {
                const int y = value;
                if (y >= geo.top && y <= geo.priceBottom && geo.middle > geo.top) {
                    // Reverses the price scale, as a price on either side axis. With reference 10,
                    // halfRange 0.4, top 20 and middle 100, y = 60 gives 10 + 0.4 * 40 / 80 =
                    // 10.2.
                    const double price = reference + halfRange * (geo.middle - y) / (geo.middle - geo.top);
                    std::snprintf(text, sizeof text, priceDecimals == 3 ? "%9.3f" : priceDecimals < 2 ? "%9.0f" : "%9.2f",
                                  price);
                } else if (y > geo.priceBottom && y <= geo.volumeBottom && geo.volumeBottom > geo.priceBottom) {
                    std::snprintf(text, sizeof text, "%9.0f",
                                  static_cast<double>(maxVolume) * (geo.volumeBottom - y) /
                                      (geo.volumeBottom - geo.priceBottom));
                } else if (y > geo.volumeBottom && geo.bottom > geo.volumeBottom) {
                    // Runs from 0 at the plot's bottom to 1 at the top of the lower pane, and is
                    // then applied to the range the pane's labels use.
                    const double f = static_cast<double>(geo.bottom - y) / (geo.bottom - geo.volumeBottom);
                    if (style == 1 && !isExtended)
                        std::snprintf(text, sizeof text, "%9.2f", auxLower + (auxUpper - auxLower) * f);
                    else
                        std::snprintf(text, sizeof text, "%9.0f", maxPair * f);
                } else {
                    // Above the price pane there is no value; the empty text suppresses the box
                    // below.
                    text[0] = 0;
                }
                if (text[0]) {
                    const int boxWidth = kind == 1 ? 55 : 50;
                    // The box stands on the cursor's line, with its lower edge at y.
                    const RECT box{strip.left, y - 16, strip.left + boxWidth - 1, y};
                    gdi.FillSolid(&memory, box.left, box.top, box.right, box.bottom, SchemeColour(kSlotBackground));
                    gdi.DrawFrameRect(&memory, box);
                    gdi.TextOutRightText(nullptr, &memory, box.left + 1, box.top + 1, SchemeColour(kSlotChartText),
                                         boxWidth - 3, text);
                }
            }
        }
        // The copy below reads from 0, 0, which is the strip's corner only after the origin is
        // back.
        memory.SetViewportOrg(0, 0);
        if (oldFont)
            gdi.RestoreFont(&memory, oldFont);
        // A borrowed DC needs the unit's offset in the view; the caller's DC does not.
        const int ox = dc ? 0 : rect.left, oy = dc ? 0 : rect.top;
        screen->BitBlt(ox + strip.left, oy + strip.top, sw, sh, &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
    }
    // Stands outside the bitmap test, so a borrowed DC goes back even when the bitmap could not be
    // created.
    if (!dc)
        ownerView->ReleaseUnitDC(screen);
}
