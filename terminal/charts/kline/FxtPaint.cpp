// The K-line unit's paint: the order of the steps, the frames and the corner
// zoom box, every pane into its own bitmap with its grid and entries (which
// painter draws what, in which colour), the states of formulas that cannot
// be drawn, the trade-system icons, the latest price gap and the marks of
// the visible extremes and events.

#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/Format.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

using namespace fxtpaint;

namespace {

// Sent to the view after the bars were laid out again and FillCbFeed has run; a repaint with clean
// bars does not send it.
constexpr UINT kPaintCostFeedMsg = 5087;

// Ignores case and accepts null, so it can be asked of an empty slot.
bool NamedVol(const FxtEntry* e) { return e && strcasecmp(e->name, "VOL") == 0; }

// Three decimals stay three and everything else becomes two, so a setting of 0 still prints 10.00.
int PriceDecimalsShown(int decimals) { return decimals == 3 ? 3 : 2; }

} // namespace

// Layout comes first, then axes and frames, then the panes, and last what lies over them. The
// title strips end the sequence because they cover part of the thunder marks drawn by
// DrawPriceMarks.
void CFxtUnit::PaintUnit(CDC* dc)
{
    // A unit no taller than the date strip returns before the dirty flags are looked at, so the
    // pending layout is done by the first paint that has room.
    const int ch = clientRect.bottom - clientRect.top;
    if (!dc || ch <= kFxtDateStrip)
        return;
    // New pane sizes change where bars and values fall, so this also forces the bar layout below.
    if (geo.panesDirty) {
        LayoutPanes();
        geo.barsDirty = 1;
        geo.panesDirty = 0;
    }
    // Scale steps and info texts follow LayoutBars, since it may change the visible range they
    // depend on.
    if (geo.barsDirty) {
        LayoutBars(1, 1);
        ComputeScaleSteps();
        geo.barsDirty = 0;
        BuildBarInfoTexts(geo.lastVisible);
        FillCbFeed(rect.bottom, geo.lastVisible);
        SendToView(kPaintCostFeedMsg, 4, 0);
    }
    // Cleared for each paint; DrawPane sets it again when it draws the trade icons as selected.
    input.selectionMarksShown = 0;
    DrawValueAxes(dc, -1, -1);
    DrawDateAxis(dc, -1, -1);
    ComputeGridPositions(dc);
    DrawFrames(dc);
    // Axes and frames appear even before the bars are loaded; the panes wait for them.
    if (data.barCount > 0 && data.barsLoaded)
        for (int p = 0; p < geo.paneCount; ++p)
            DrawPane(dc, p);
    PaintSpanMarks(dc);
    // The small unit ends here, without period label, price marks or title strips. Its pane lines
    // stop at the value axis in DrawFrames, so the bottom line across the axis strip is added
    // here.
    if (style == US_FXT_MULTI) {
        const int vaw = FxtShared().valueAxisWidth;
        GdiResources().DrawLineWithPen(dc, clientRect.right - vaw, clientRect.bottom - 1, clientRect.right,
                                       clientRect.bottom - 1, SchemeColour(kSlotAxes), PS_SOLID, 1);
        return;
    }
    DrawPeriodLabel(dc);
    DrawPriceMarks(dc);
    // The mouse cross takes precedence over the keyboard cursor. Without either, -1 stands for no
    // position.
    if (input.mouseCrossOn && input.mouseCrossPt.x > 0)
        DrawTitleStrips(dc, input.mouseCrossPt.x, input.mouseCrossPt.y, 1);
    else if (input.keyCursorOn && (input.keyCursorPt.x > 0 || input.keyCursorPt.y > 0))
        DrawTitleStrips(dc, input.keyCursorPt.x, input.keyCursorPt.y, 1);
    else
        DrawTitleStrips(dc, -1, -1, 1);
}

// Draws the pane borders and the value axis line, then either the zoom box of a full unit or the
// quote line of the small one. It also sets the rectangles of the period label and the zoom box.
void CFxtUnit::DrawFrames(CDC* dc)
{
    if (!dc)
        return;
    const int vaw = FxtShared().valueAxisWidth;
    const int x0 = clientRect.right - vaw;
    const int top = clientRect.top;
    geo.periodLabelRect = RECT{x0, clientRect.bottom - kFxtDateStrip, clientRect.right, clientRect.bottom};
    CGdiResourceSet& gdi = GdiResources();
    const COLORREF axis = SchemeColour(kSlotAxes);
    {
        ColourPen pen(dc, axis);
        for (int i = 0; i < geo.paneCount; ++i) {
            const RECT& r = geo.panes[i].paneRect;
            // The small unit's borders stop at the value axis, while a full unit's run on to the
            // right edge.
            DrawLine(dc, r.left, r.bottom - 1, style == US_FXT_MULTI ? x0 : clientRect.right, r.bottom - 1);
        }
        DrawLine(dc, x0, top, x0, clientRect.bottom);
    }
    // The cast gives null for a missing owner or another kind of view, and then no zoom box is
    // drawn and zoomBoxRect keeps its old value.
    const auto* view = dynamic_cast<const CComView*>(ownerView);
    if (style != US_FXT_MULTI && view) {
        // Larger than the drawn symbol: with x0 at 500 and top at 0 it spans 484 to 500 and -1 to
        // 17, while the symbol lies within 488 to 497 and 3 to 12.
        geo.zoomBoxRect = RECT{x0 - 13 - 3, top + 3 - 4, x0 - 3 + 3, top + 13 + 4};
        ColourPen pen(dc, axis);
        // Zoomed in, the symbol is one frame split by a vertical line; otherwise it is two
        // overlapping frames.
        if (view->zoomedIn) {
            gdi.DrawFrame(dc, x0 - 12, top + 3, x0 - 3, top + 12);
            DrawLine(dc, x0 - 6, top + 3, x0 - 6, top + 12);
        } else {
            gdi.DrawFrame(dc, x0 - 10, top + 3, x0 - 3, top + 10);
            gdi.DrawFrame(dc, x0 - 12, top + 5, x0 - 5, top + 12);
            // Filling the front frame's inside hides the part of the rear frame that would show
            // through.
            const RECT inside{x0 - 11, top + 6, x0 - 5, top + 11};
            dc->FillSolidRect(&inside, SchemeColour(kSlotBackground));
        }
    }
    if (style != US_FXT_MULTI)
        return;

    // The quote summary of the small unit.
    CFont* oldFont = gdi.SelectFont(dc, 1);
    dc->SetBkMode(TRANSPARENT);
    const int width = clientRect.right - clientRect.left;
    const int y = 1;
    int x = 1;
    char text[64];
    if (stock) {
        // One byte longer than the record's field and zeroed, so a name that fills the field still
        // ends properly.
        char name[sizeof stock->name + 1] = {};
        std::memcpy(name, stock->name, sizeof stock->name);
        std::snprintf(text, sizeof text, "%8s ", name);
        x += DrawShown(dc, x, y, SchemeColour(kSlotChartText), text).cx;
    }
    // The clamp keeps an odd period index inside the table of names.
    std::snprintf(text, sizeof text, "(%s)", kFxtPeriodNames[std::clamp<int>(periodIndex, 0, 11)]);
    x += fxtpaint::DrawText(dc, x, y, SchemeColour(kSlotChartText), text).cx + 3;
    const double last = quote.last, prev = quote.prevClose;
    // Each piece moves x on by its measured width, and a missing price leaves its pieces out.
    // Narrow units drop pieces from the end: the percentage needs more than 200 pixels, the change
    // more than 240, the volume 281 and the turnover more than 300.
    if (last > 0.0001) {
        SIZE ext{};
        gdi.DrawPriceNumber(&ext, dc, x, y, quote.last, quote.prevClose, PriceDecimalsShown(priceDecimals), 0, 0);
        x += ext.cx + 3;
        if (width > 200 && prev > 0.0001) {
            // The previous close was tested above, so the division is sound: 10.50 against 10.00
            // gives 5.00.
            gdi.DrawNumber(&ext, dc, x, y,
                           SchemeColour(last > prev ? kSlotRising : last < prev ? kSlotFalling : kSlotUnchanged),
                           static_cast<float>((last - prev) / prev * 100), 2, 0, 1);
            x += ext.cx + 3;
        }
    }
    if (prev > 0.0001 && width > 240 && last > 0.0001) {
        const double change = last - prev;
        // The small tolerance keeps rounding noise from showing an arrow on an unchanged price.
        const int slotOf = change > 0.00001 ? kSlotRising : change < -0.00001 ? kSlotFallingText : kSlotUnchanged;
        x += fxtpaint::DrawText(dc, x, y, SchemeColour(slotOf), change > 0.00001 ? "▲" : change < -0.00001 ? "▼" : "  ")
                 .cx;
        SIZE ext{};
        gdi.DrawPriceNumber(&ext, dc, x, y, static_cast<float>(change), 0, PriceDecimalsShown(priceDecimals), 0, 1);
        x += ext.cx + 3;
    }
    if (width >= 281 && !isIndex) {
        x += fxtpaint::DrawText(dc, x, y, SchemeColour(kSlotChartText), "现量").cx + 2;
        // Capped at nine digits, which fits the column and keeps the conversion to int in range.
        std::snprintf(text, sizeof text, "%9d", static_cast<int>(std::min<uint32_t>(quote.curVolume, 999999999u)));
        x += DrawShown(dc, x, y, SchemeColour(kSlotVolume), text).cx + 3;
        if (width > 300 && stock && stock->tradableShares > 1) {
            x += fxtpaint::DrawText(dc, x, y, SchemeColour(kSlotChartText), "换手").cx + 2;
            // A missing lot size counts as 100.
            const double lot = stock->lotSize > 0 ? stock->lotSize : 100;
            // The formula takes tradableShares in units of ten thousand: a volume of 50000 lots of
            // 100 against 1000 such units is 5 million of 10 million shares, and gives 50.00%.
            std::snprintf(text, sizeof text, "%9.2f%%", quote.volume * lot / (stock->tradableShares * 100.0));
            x += DrawShown(dc, x, y, SchemeColour(kSlotVolume), text).cx + 3;
        }
    } else if (width >= 281 && quote.amount > 0) {
        // With the width already sufficient, this branch is left to indexes, which show the amount
        // instead of volume and turnover.
        x += fxtpaint::DrawText(dc, x, y, SchemeColour(kSlotChartText), "成交额").cx + 2;
        x += DrawShown(dc, x, y, SchemeColour(kSlotVolume), FormatWanTrimmed(quote.amount)).cx + 3;
    }
    gdi.RestoreFont(dc, oldFont);
}

// Paints one pane into a bitmap and copies it out at the end. While it runs, plotRect starts at
// 0,0 instead of the pane's place in the unit, so the painters and ValueToY share the bitmap's
// coordinates.
void CFxtUnit::DrawPane(CDC* dc, int pane)
{
    if (!dc || pane < 0 || pane >= geo.paneCount)
        return;
    FxtPane& p = geo.panes[pane];
    const RECT plot = p.plotRect;
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    if (w <= 1 || h <= 0)
        return;
    // Tested before plotRect is exchanged; a return after the exchange would leave the pane with
    // the bitmap's rectangle.
    PlotDC made(dc, plot);
    if (!made.ok())
        return;
    CDC& bdc = *made.dc();
    const RECT all{0, 0, w, h};
    // Every painter draws in the bitmap's coordinates meanwhile.
    p.plotRect = all;
    CGdiResourceSet& gdi = GdiResources();
    const UserSettingsRecord& s = UserSettings();
    const COLORREF axis = SchemeColour(kSlotAxes);
    // The horizontal lines are drawn when this setting is non-zero.
    if (s.YHidden)
        for (int i = 0; i < p.gridYCount && i < kFxtGridY; ++i)
            DottedLine(&bdc, 0, p.gridY[i], w, p.gridY[i], axis, 4);
    // Periods 0 and 7 get their vertical lines whatever the setting says.
    if (s.XHidden || period == 7 || period == 0)
        for (int i = 0; i < geo.gridCount && i < static_cast<int>(geo.gridX.size()); ++i)
            DottedLine(&bdc, geo.gridX[size_t(i)], 0, geo.gridX[size_t(i)], h, axis, 4);
    // True when the first entry is VOL and a later one is VOL as well. Lines of types 0, 2, 3 and
    // 4 are then left out in the whole pane, while the volume sticks of type 1 are still drawn.
    bool volumePair = false;
    if (NamedVol(p.entries[0]))
        for (int k = 1; k < p.entryCount; ++k)
            volumePair = volumePair || NamedVol(p.entries[k]);
    // Drawn before the entries so that the bars lie over the gap's band.
    if (pane == 0 && s.ShowKGap)
        DrawLastGap(&bdc);

    CalcInterface* engine = GetCalcEngine();
    // Both limits grow by one for each overlay, so three overlays give 32 and 20; the cap keeps
    // them within a byte.
    const uint8_t penLimit = static_cast<uint8_t>(std::min(29 + overlapCount, 255));
    const uint8_t brushLimit = static_cast<uint8_t>(std::min(17 + overlapCount, 255));
    // True when both ends of the range are practically zero; lines of type 0 are then skipped.
    const bool rangeEmpty = (std::fabs(p.rawMax) + std::fabs(p.rawMin)) / 2 <= 0.0001;
    // Counts on across the entries of the pane, so a second indicator continues the colours where
    // the first stopped.
    int rotation = 0;
    const int* vx = visibleX();
    const int count = VisibleBars(*this);
    for (int k = 0; k < p.entryCount && k < kFxtMaxSlots; ++k) {
        FxtEntry* e = p.entries[k];
        if (!e)
            continue;
        switch (e->kind) {
        case FXK_KLINE:
            PaintBars(&bdc, pane, k, ChartGlobals().mainChartKind, -1, penLimit, brushLimit);
            break;
        case FXK_SPECIAL:
            PaintSpecialChart(&bdc, pane, k);
            break;
        case FXK_TRADESYS: {
            // Trade icons are placed by the unit's own bars and are left out while another
            // security is overlaid.
            if (hasOverlay || !bars())
                break;
            const bool lit = input.selection.selActive && input.selection.selKind == FXK_TRADESYS;
            for (int l = 0; l < count; ++l) {
                const int i = geo.firstVisible + l;
                const float buy = e->Value(0, i), sell = e->Value(1, i);
                const KLineBar& b = Bar(i);
                // A signal is any valid value larger than 0.1 in size, of either sign. Buys go 10
                // pixels under the bar's low and sells 26 above its high, both moved 7 to the left
                // of the bar's position.
                if (Valid(buy) && std::fabs(buy) > 0.1)
                    DrawIcon(&bdc, lit ? 721 : 720, vx[l] - 7, ValueToY(pane, b.low, 0) + 10);
                if (Valid(sell) && std::fabs(sell) > 0.1)
                    DrawIcon(&bdc, lit ? 723 : 722, vx[l] - 7, ValueToY(pane, b.high, 0) - 26);
            }
            if (lit)
                input.selectionMarksShown = 1;
            break;
        }
        case FXK_INDICATOR: {
            const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(FXK_INDICATOR, e->formulaNo) : nullptr;
            // Without an engine or a known formula the entry is skipped, and info may be used
            // freely from here on.
            if (!info)
                break;
            // The main pane shows its bars already, in the chosen kind.
            if (pane != 0 && (info->flags & 0x04))
                PaintBars(&bdc, 0, 0, 0, pane, penLimit, brushLimit);
            else if (pane != 0 && (info->flags & 0x08))
                PaintBars(&bdc, 0, 0, 1, pane, penLimit, brushLimit);
            char name[sizeof info->name + 1] = {};
            std::memcpy(name, info->name, sizeof info->name);
            // With several bits set the first match wins: disabled, then not compiled, then
            // deleted.
            const char* state = info->compileFlags & 0x80   ? "公式:%s 已被禁用"
                                : info->compileFlags & 0x40 ? "公式:%s 编译未通过"
                                : info->compileFlags & 0x20 ? "公式:%s 已经删除"
                                                            : nullptr;
            if (state) {
                char text[96];
                std::snprintf(text, sizeof text, state, name);
                bdc.SetBkMode(TRANSPARENT);
                CFont* old = gdi.SelectFont(&bdc, 1);
                fxtpaint::DrawText(&bdc, w / 2 - 18, h / 2, SchemeColour(kSlotChartText), text);
                gdi.RestoreFont(&bdc, old);
                // Leaves the switch, so such a formula gets neither its lines nor its horizontal
                // levels.
                break;
            }
            // These two chart kinds replace the line by line drawing, though the horizontal levels
            // below still apply.
            if (info->flags & 0x20) {
                PaintRelationChart(&bdc, pane, k);
            } else if (info->flags & 0x40) {
                PaintDotChart(&bdc, pane, k);
            } else {
                // The smallest of the three counts keeps j inside the entry's lines and the
                // formula's description alike.
                const int lines = std::min<int>({e->lineCount, info->lineCount, kFxtLines});
                for (int j = 0; j < lines; ++j) {
                    const int type = info->lines[j].drawType;
                    const COLORREF own = OwnLineColour(info, j);
                    const int width = std::max<int>(info->lines[j].width, 1);
                    // The formula's own colour counts when its width is at least 1; otherwise the
                    // line takes the next colour in turn.
                    const COLORREF colour = own != CLR_INVALID && info->lines[j].width >= 1 ? own : IndicatorColour(rotation);
                    const bool skipPair = volumePair && (type == 0 || type == 2 || type == 3 || type == 4);
                    // In the small unit, the type 0 lines of VOL are left out too.
                    const bool skipZero = type == 0 && (rangeEmpty || (style == US_FXT_MULTI && NamedVol(e)));
                    const bool draw = !skipPair && !skipZero;
                    switch (type) {
                    case 0: {
                        // The marker turns a type 0 line into formula bars, sticks, icons or text;
                        // any other value gives a plain curve.
                        const int marker = LineMarker(e, j);
                        if (draw) {
                            if (marker == 1)
                                PaintFormulaKLine(&bdc, pane, k, j, width);
                            else if (marker == 2)
                                PaintStickLine(&bdc, pane, k, j, colour, width);
                            else if (marker == 3)
                                PaintIconLine(&bdc, pane, k, j);
                            else if (marker == 4)
                                PaintTextLine(&bdc, pane, k, j, own != CLR_INVALID ? own : SchemeColour(kSlotUnchanged));
                            else
                                PaintPolyline(&bdc, pane, k, j, colour, width);
                        }
                        // Just unmarked lines use up a colour, and they do so even when not drawn,
                        // so hiding a line does not recolour those after it.
                        if (marker == 0)
                            ++rotation;
                        break;
                    }
                    case 1:
                        if (draw)
                            PaintVolumeSticks(&bdc, pane, k, j);
                        break;
                    case 2:
                        if (draw)
                            PaintSignSticks(&bdc, pane, k, j);
                        break;
                    case 4:
                        if (draw)
                            PaintSticks(&bdc, pane, k, j, colour, width);
                        ++rotation;
                        break;
                    case 5:
                        if (draw)
                            PaintLineSticks(&bdc, pane, k, j, colour, width);
                        ++rotation;
                        break;
                    case 6:
                        if (draw)
                            PaintCircleDots(&bdc, pane, k, j, colour, width);
                        ++rotation;
                        break;
                    case 7:
                        if (draw)
                            PaintCrossDots(&bdc, pane, k, j, colour, width);
                        ++rotation;
                        break;
                    case 8:
                        if (draw)
                            PaintPointDots(&bdc, pane, k, j, colour, width);
                        break;
                    // Draws nothing but still takes its place in the colour order.
                    case 255:
                        ++rotation;
                        break;
                    default:
                        break;
                    }
                    // Wraps after six colours: a rotation of 5 is followed by 0.
                    rotation %= 6;
                }
            }
            // The formula's fixed levels, seven at most, are placed on this entry's own scale;
            // values that are not finite are skipped.
            if (e->flags & 0x100) {
                const COLORREF text = SchemeColour(kSlotChartText);
                for (int i = 0; i < info->hlineCount && i < 7; ++i) {
                    const float v = info->hlines[i];
                    if (!std::isfinite(v))
                        continue;
                    const int y = ValueToY(pane, v, k);
                    DottedLine(&bdc, 0, y, w, y, text, 2);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Back to the unit's coordinates before the bitmap is finished; DrawPriceMarks later reads
    // this rectangle to place its marks.
    p.plotRect = plot;
    made.Finish();
}

// Walks back from the last visible bar and stops at the nearest gap that no later visible bar has
// filled. The band runs from the bar before the gap to the last visible bar.
void CFxtUnit::DrawLastGap(CDC* dc)
{
    const KLineBar* b = bars();
    // Both ends of the visible range must lie within the bars, the x positions and the entry's
    // capacity, as the code below indexes them unchecked.
    if (!dc || !b || geo.firstVisible < 0 || geo.lastVisible >= data.barCount || geo.lastVisible < geo.firstVisible ||
        geo.lastVisible >= static_cast<int>(geo.barX.size()) || geo.lastVisible >= data.entryList->capacity)
        return;
    // The lowest low and highest high of all bars from i to the last visible one. Comparing
    // against this range, not just the next bar, is what excludes filled gaps.
    double lo = b[geo.lastVisible].low, hi = b[geo.lastVisible].high;
    int i = geo.lastVisible;
    bool up = false, found = false;
    double lower = 0, upper = 0;
    for (; i > geo.firstVisible; --i) {
        const KLineBar& before = b[i - 1];
        if (IsEmptyBar(before))
            continue;
        // An earlier high of 10.00 with later lows of 10.50 and 10.30 gives lo 10.30, so the gap
        // still open is 10.00 to 10.30. A later low of 9.90 would have closed it.
        if (lo > before.high + 0.0001) {
            up = found = true;
            lower = before.high;
            upper = lo;
            break;
        }
        // The mirrored case: everything since stayed below the earlier bar's low.
        if (hi + 0.0001 < before.low) {
            found = true;
            lower = hi;
            upper = before.low;
            break;
        }
        // No gap here, so this bar joins the range before the walk goes one further back.
        lo = std::min<double>(lo, before.low);
        hi = std::max<double>(hi, before.high);
    }
    if (!found)
        return;
    const int half = static_cast<int>(geo.barWidth / 2);
    // On a match i was not moved, so i - 1 is the bar before the gap.
    const int x1 = geo.barX[size_t(i - 1)] + half, x2 = geo.barX[size_t(geo.lastVisible)] + half;
    int yTop = ValueToY(0, upper, 0), yBottom = ValueToY(0, lower, 0);
    // A gap narrower than a pixel is still drawn one pixel high.
    if (yBottom <= yTop)
        yBottom = yTop + 1;
    GdiResources().FillBar(dc, x1, yTop, x2, yBottom, 7);
    char text[64];
    std::snprintf(text, sizeof text, priceDecimals == 3 ? "%.3f-%.3f" : "%.2f-%.2f", lower, upper);
    CFont* old = GdiResources().SelectFont(dc, 1);
    dc->SetBkMode(TRANSPARENT);
    DrawShown(dc, x1 + 2, up ? yBottom + 2 : yTop - 16, SchemeColour(kSlotChartText), text);
    GdiResources().RestoreFont(dc, old);
}

namespace {
// The bits of the least float a mark's test (above 0.0001) takes.
const int32_t kLeastMarkBits = [] {
    // As a float, 0.0001 is slightly below the double of the same name and fails the test, so the
    // next float up is taken.
    float f = 0.0001f;
    if (!(static_cast<double>(f) > 0.0001))
        f = std::nextafter(f, 1.0f);
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}();
} // namespace

// Draws on the unit itself, after the panes: first labels and arrows at the highest and lowest
// visible price, then the event icons. The visible x positions count from the plot's edge, so left
// is added to each.
void CFxtUnit::DrawPriceMarks(CDC* dc)
{
    if (!dc || data.barCount <= 0 || !data.barsLoaded || geo.paneCount <= 0)
        return;
    const int* vx = visibleX();
    FxtEntry* main = geo.panes[0].entries[0];
    if (!vx || !main)
        return;
    CGdiResourceSet& gdi = GdiResources();
    const int vaw = FxtShared().valueAxisWidth;
    const int axisX = clientRect.right - vaw;
    const int left = geo.panes[0].plotRect.left + 1;
    const COLORREF text = SchemeColour(kSlotChartText);
    CFont* oldFont = gdi.SelectFont(dc, 1);
    dc->SetBkMode(TRANSPARENT);
    const int count = VisibleBars(*this);
    if (style != US_FXT_MULTI && main->kind == FXK_KLINE && main->HasRange()) {
        char format[16];
        // The doubled percent sign survives as one, so two decimals give the format %10.2f.
        std::snprintf(format, sizeof format, "%%10.%df", PriceDecimalsShown(priceDecimals));
        char value[48];
        ColourPen pen(dc, text);
        // The mark is an index among the visible bars, so one beyond the count is left out.
        if (main->highMarkCount > 0 && main->highMarks[0] >= 0 && main->highMarks[0] < count) {
            const int x = left + vx[main->highMarks[0]], y = ValueToY(0, main->maxValue, 0);
            // Within 60 pixels of the value axis the label turns to the left of the bar. For the
            // high it then starts at x - 42 instead of x + 15.
            const bool near = axisX - x < 60;
            const int dx = near ? -20 : 12;
            std::snprintf(value, sizeof value, format, main->maxValue);
            gdi.TextOutRightText(nullptr, dc, x + 9 * dx / 5 - 6, y, text, near ? 20 : 0, value);
            // A shaft from the label side and two short strokes that meet at the bar's extreme and
            // form the arrow head.
            DrawLine(dc, x + dx, y + 4, x, y);
            DrawLine(dc, x + dx / 4, y + 4, x, y);
            DrawLine(dc, x + dx / 3, y - 1, x, y);
        }
        if (main->lowMarkCount > 0 && main->lowMarks[0] >= 0 && main->lowMarks[0] < count) {
            const int x = left + vx[main->lowMarks[0]], y = ValueToY(0, main->minValue, 0);
            const bool near = axisX - x < 60;
            int dx = near ? -20 : 12, offset = 0;
            std::snprintf(value, sizeof value, format, main->minValue);
            // Just the leftward label can cross the left edge, when x is under 20. It is turned to
            // the right again, with its text at x + 20.
            if (x + dx < 0) {
                dx = 15;
                offset = -5;
            }
            gdi.TextOutRightText(nullptr, dc, x + dx - offset, y - 4, text, near && dx < 0 ? 20 : 0, value);
            DrawLine(dc, x + dx, y + 4, x, y + 4);
            DrawLine(dc, x + dx / 3, y + 2, x, y + 4);
            DrawLine(dc, x + dx / 3, y + 7, x, y + 4);
        }
    }
    // Event marks.
    const FxtPane& p = geo.panes[0];
    for (int k = 0; k < p.entryCount; ++k) {
        const FxtEntry* e = p.entries[k];
        if (!e || !(e->kind == FXK_GBBQ || e->kind == FXK_THUNDER || e->kind == FXK_GGBW || e->kind == FXK_FC))
            continue;
        // Marks are few among thousands of bars: the line is read straight.
        const float* marks = e->lines[0] ? e->lines[0] + geo.firstVisible : nullptr;
        // The entry may hold fewer values than there are visible bars: with 200 visible, a
        // capacity of 1000 and a first bar of 900, just 100 are searched.
        const int within = marks ? static_cast<int>(std::min<long>(count, e->capacity - geo.firstVisible)) : 0;
        // Straight past the bars with no mark: a positive float's bits
        // order as the value does (no-value patterns and negative values
        // fall below, or are sorted out one by one).
        for (int l = FirstBitsAtLeast(marks, 0, within, kLeastMarkBits); l < within;
             l = FirstBitsAtLeast(marks, l + 1, within, kLeastMarkBits)) {
            const float v = marks[l];
            // The bit search also stops at positive infinity and at NaN patterns with a clear sign
            // bit, so each hit is tested again as a value.
            if (!(v > 0.0001) || !Valid(v))
                continue;
            const int x = left + vx[l];
            if (e->kind == FXK_THUNDER) {
                // The third line chooses between the two thunder icons: a valid value above 1
                // gives 734, anything else 733.
                const float third = e->Value(2, geo.firstVisible + l);
                // Under the title strip, which is drawn over its own rows afterwards.
                const int stripBottom = p.paneRect.top + 1 + (UserSettings().FxtShowInfoDlg == 0 ? 28 : 14);
                // Normally 20 pixels above the plot, but pushed down when that would reach under
                // the title strip.
                DrawIcon(dc, Valid(third) && third > 1 ? 734 : 733, x - 8, std::max(p.plotRect.top - 20, stripBottom + 1));
            } else {
                // The other events sit at the foot of the main pane whatever the price.
                DrawIcon(dc, e->kind == FXK_GBBQ ? 730 : e->kind == FXK_FC ? 731 : 732, x - 8, p.paneRect.bottom - 24);
            }
        }
    }
    gdi.RestoreFont(dc, oldFont);
}
