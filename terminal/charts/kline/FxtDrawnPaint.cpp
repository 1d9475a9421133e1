// Painting of the self-drawn lines: each tool's geometry from the three
// anchor points into the plot rectangle of the pane being drawn, straight
// on the view's surface after the panes' images. The rubber band of a line
// being placed or moved is drawn by XOR, so drawing it twice removes it.

#include "terminal/charts/kline/DrawnLineRecord.h"
#include "terminal/charts/kline/FxtPaintKit.h"
#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/LineClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns stored line records and up to three anchor points into strokes, labels and selection
// squares on the pane being drawn. PaintDrawnLines picks the records of the shown securities and,
// for each pane that shows one, fills drawing.pane, drawing.paneRect, drawing.paneBars and
// drawing.anchors. PaintDrawnLine reads that shared state instead of taking it as arguments, so it
// must be set before the call; it then branches on the tool and leaves the regression tools to
// PaintRegression, which fits the pane's bars. Painting is not read-only: several tools write
// derived values such as text size, curve coefficients and band prices back into the record.
struct DrawnLevel {
    double ratio;
    bool solid;
    const char* label;
};

// Ratio 0 falls on the first anchor and 1 on the second; both are solid and carry no label. The
// labels are printf formats, hence the doubled percent sign: "23.6%%" prints as 23.6%.
const DrawnLevel kGoldenLevels[] = {{0, true, ""},          {0.236, false, "23.6%%"}, {0.382, false, "38.2%%"},
                                    {0.5, false, "50%%"},     {0.618, false, "61.8%%"}, {0.809, false, "80.9%%"},
                                    {1, true, ""},          {1.382, false, "138.2%%"}, {1.618, false, "161.8%%"},
                                    {2, false, "200%%"},    {2.382, false, "238.2%%"}, {2.618, false, "261.8%%"}};
const DrawnLevel kPercentLevels[] = {
    {0, true, ""}, {0.25, false, "25.0%%"}, {0.333, false, "33.3%%"}, {0.5, false, "50.0%%"}, {1, true, ""}};
const DrawnLevel kEighthLevels[] = {{0, true, ""},          {0.125, false, "12.5%%"}, {0.25, false, "25.0%%"},
                                    {0.375, false, "37.5%%"}, {0.5, false, "50.0%%"},   {0.625, false, "62.5%%"},
                                    {0.75, false, "75.0%%"},  {0.875, false, "87.5%%"}, {1, true, ""}};
// Factors applied to the price under the second anchor; 1 is the base line itself.
const double kGoldenPriceRatios[] = {0.191, 0.236, 0.382, 0.5, 0.618, 0.809, 1, 1.191, 1.382, 1.5, 1.618, 1.809, 2};
// Shares of the move from the first anchor's price to the second's, added to the third anchor's
// price.
const double kGoldenTargetRatios[] = {0.191, 0.382, 0.5, 0.618, 0.809, 1};
// Multiples of the slope from the first anchor to the second; 1 is the line through both, drawn
// solid.
const double kGannSlopes[] = {8, 4, 3, 2, 1, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 8};

// A finite screen coordinate, or the guard value far outside any pane.
int DrawnCoord(double v)
{
    // This test has to come first: clamp passes NaN through, and converting NaN to int is
    // undefined. Both infinities end at the same negative guard value, whatever their sign.
    if (!std::isfinite(v))
        return -1000000;
    // The fraction is cut off, not rounded: 10.9 gives 10, and 2.5e9 gives 1000000.
    return static_cast<int>(std::clamp(v, -1e6, 1e6));
}

} // namespace

// Takes the counts from the same tables DrawnLevelRatio reads, so a new level tool must be added
// to both switches. Tools without levels give 0.
int DrawnLevelCount(int tool)
{
    switch (tool) {
    case kToolGolden: return static_cast<int>(std::size(kGoldenLevels));
    case kToolPercent: return static_cast<int>(std::size(kPercentLevels));
    case kToolEighths: return static_cast<int>(std::size(kEighthLevels));
    case kToolGoldenPrice: return static_cast<int>(std::size(kGoldenPriceRatios));
    case kToolGoldenTarget: return static_cast<int>(std::size(kGoldenTargetRatios));
    default: return 0;
    }
}

// k is not checked here: it must lie from 0 to DrawnLevelCount(tool) - 1 for the same tool.
double DrawnLevelRatio(int tool, int k)
{
    switch (tool) {
    case kToolGolden: return kGoldenLevels[k].ratio;
    case kToolPercent: return kPercentLevels[k].ratio;
    case kToolEighths: return kEighthLevels[k].ratio;
    case kToolGoldenPrice: return kGoldenPriceRatios[k];
    case kToolGoldenTarget: return kGoldenTargetRatios[k];
    default: return 0;
    }
}

// A non-zero final paints the finished line with font, labels and squares; zero paints the rubber
// band, which leaves those out. A rop of 7 selects the XOR pen, any other value the solid or
// dotted one. The anchors and paneRect are in view coordinates, while the bar and value helpers
// work relative to the unit's rect, so rect.left and rect.top are added or taken off at each
// crossing.
void CFxtUnit::PaintDrawnLine(CDC* dc, int index, int final, int rop)
{
    if (!dc || hasOverlay || index < 0 || index >= kMaxDrawnLines)
        return;
    DrawnLineRecord& rec = DrawnLineAt(index);
    const int tool = rec.tool;
    if (!IsLineTool(tool))
        return;
    const int L = drawing.paneRect.left, T = drawing.paneRect.top, R = drawing.paneRect.right,
              B = drawing.paneRect.bottom;
    // These are references, so an assignment to P1 below changes the shared anchor, not a local
    // copy.
    POINT& P0 = drawing.anchors[0];
    POINT& P1 = drawing.anchors[1];
    POINT& P2 = drawing.anchors[2];
    const COLORREF colour =
        drawing.colourOverride != CLR_INVALID ? drawing.colourOverride : SchemeColour(kSlotDrawTool);
    const COLORREF textColour = SchemeColour(kSlotChartText);
    const bool xorMode = rop == 7;
    // Selection counts in the final pass only, so the rubber band gets no squares.
    const bool selected =
        final && input.selection.selActive && input.selection.selKind == 30 && input.selection.selEntry == index;
    if (selected)
        input.selectionMarksShown = 1;
    CGdiResourceSet& set = GdiResources();
    CFont* oldFont = nullptr;
    int oldBk = 0;
    // Font and background mode are changed in the final pass only and put back by endPaint. Every
    // way out from here on must run endPaint, which is why the cases leave by break and not by
    // return.
    if (final) {
        oldFont = set.SelectFont(dc, 1);
        oldBk = dc->SetBkMode(TRANSPARENT);
    }
    // Lines in the caller's mode, or always by XOR for the tools that ask.
    auto line = [&](int x1, int y1, int x2, int y2, bool solid, bool alwaysXor = false) {
        // With alwaysXor the finished line is XORed too, so two such strokes over the same pixels
        // cancel out.
        DrawClippedLine(dc, x1, y1, x2, y2, L, T, R, B, colour, xorMode || alwaysXor ? kXorPenStyle : solid ? PS_SOLID : PS_DOT,
                        1);
    };
    auto label = [&](int x, int y, const char* text) {
        if (final)
            fxtpaint::PutText(dc, x, y, textColour, text);
    };
    auto square = [&](int x, int y) {
        // The square is left out when its centre is outside the plot rectangle, but one near the
        // edge may reach up to four pixels past it.
        if (selected && x >= L && x <= R && y >= T && y <= B)
            set.FillBar(dc, x - 3, y - 3, x + 4, y + 4, 3);
    };
    // A point at exactly (0, 0) also counts as not given; the tools with a third anchor use this
    // besides PointSet.
    auto set0 = [](POINT p) { return p.x != 0 || p.y != 0; };
    auto barXAt = [&](int i) {
        // The inner max keeps the upper bound at 0 for an empty barX, since clamp needs its bounds
        // in order. Indices outside the bars land on the first or last bar.
        i = std::clamp(i, 0, std::max(0, static_cast<int>(geo.barX.size()) - 1));
        return geo.barX.empty() ? rect.left : rect.left + geo.barX[static_cast<size_t>(i)];
    };
    auto barUnder = [&](POINT p) { return XToBarIndex(p.x - rect.left); };
    auto yOf = [&](double price) { return rect.top + ValueToY(drawing.pane, price, 0); };
    // The inverse of yOf: from a view y back to the value on the current pane's scale.
    auto priceAt = [&](int y) { return YToValue(drawing.pane, y - rect.top); };
    const int firstX = barXAt(geo.firstVisible), lastX = barXAt(geo.lastVisible);
    auto endPaint = [&] {
        if (final) {
            set.RestoreFont(dc, oldFont);
            dc->SetBkMode(oldBk);
        }
    };
    // Where an anchor has no position (its date is not among the bars) the
    // line is not painted.
    const bool secondOnly = tool == kToolFibonacci || tool == kToolGoldenPrice;
    const bool onePoint = tool == kToolText || tool == kToolUpMark || tool == kToolDownMark;
    // The tools in secondOnly are placed by P1 alone. Text and the two marks need P0 alone, and
    // the arc also passes with just P0, so that its cross can be shown before the second anchor
    // exists. The other tools need both.
    if (secondOnly ? !PointSet(P1) : !PointSet(P0) || (!onePoint && tool != kToolArc && !PointSet(P1))) {
        endPaint();
        return;
    }

    switch (tool) {
    case kToolSegment:
        line(P0.x, P0.y, P1.x, P1.y, true);
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    case kToolStraight: {
        int i0 = barUnder(P0), i1 = barUnder(P1);
        // Two anchors on one bar have no finite slope, so they count as vertical whatever slope
        // the record holds.
        const bool vertical = IsVerticalSlope(rec.slope) || i0 == i1;
        int xa = barXAt(i0), xb = barXAt(i1);
        // A real vertical is drawn for the rubber band, or when both stored dates are equal. A
        // finished line with two different dates takes the other branch even if both fall on one
        // bar.
        if (vertical && (!final || rec.date0 == rec.a.date1)) {
            line(P1.x, T, P1.x, B, true);
        } else {
            if (vertical) {
                // Keep the anchors a bar apart: the earlier one moves left,
                // or the later one right when the earlier is the first bar.
                const bool firstEarlier = rec.date0 < rec.a.date1;
                // References into i0 and i1, so the step changes the right index whichever date is
                // earlier. With both on bar 12 and date0 earlier, i0 becomes 11; with both on bar
                // 0, i1 becomes 1.
                int& early = firstEarlier ? i0 : i1;
                int& late = firstEarlier ? i1 : i0;
                if (early > 0)
                    --early;
                else
                    ++late;
                xa = barXAt(i0);
                xb = barXAt(i1);
            }
            // The x positions can still be equal, because barXAt clamps an index past the last
            // bar; then no line is drawn rather than dividing by zero.
            if (xa != xb) {
                // Pixels down per pixel right, used to extend the line to the first and last
                // visible bars. From y 100 at x 50 to y 120 at x 60 the slope is 2, so at x 10 the
                // line stands at 100 - 80 = 20.
                const double k = static_cast<double>(P1.y - P0.y) / (xb - xa);
                line(firstX, DrawnCoord(P0.y + (firstX - xa) * k), lastX, DrawnCoord(P0.y + (lastX - xa) * k), true);
            }
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    }
    case kToolGolden:
    case kToolPercent:
    case kToolEighths: {
        const int n = DrawnLevelCount(tool);
        const DrawnLevel* levels = tool == kToolGolden ? kGoldenLevels : tool == kToolPercent ? kPercentLevels : kEighthLevels;
        for (int k = 0; k < n; ++k) {
            // Adding 0.5 before the cut rounds a positive y to the nearest pixel. With anchors at
            // y 100 and 300, level 0.382 gives 76.4 + 100 + 0.5 = 176.9, so 176.
            const int y = static_cast<int>((P1.y - P0.y) * levels[k].ratio + P0.y + 0.5);
            line(L, y, R, y, levels[k].solid);
            // The text sits 14 pixels above its line; levels outside the pane or within 20 pixels
            // of its bottom get none.
            if (y > T && y < B - 20 && levels[k].label[0]) {
                char text[32];
                // The label is itself the format; it holds no conversion but %%, so the argument 0
                // is ignored.
                std::snprintf(text, sizeof text, levels[k].label, 0);
                label(L, y - 14, text);
            }
        }
        square((L + R) / 2, P0.y);
        square((L + R) / 2, P1.y);
        break;
    }
    case kToolRegressBand:
    case kToolRegressLong:
    case kToolRegress:
        // PaintRegression wants the left edge first and both edges relative to the unit, so the
        // anchors are ordered and shifted here.
        PaintRegression(dc, std::min(P0.x, P1.x) - rect.left, std::max(P0.x, P1.x) - rect.left, index, tool, rop,
                        selected ? 1 : 0);
        // Verticals at both anchors show the chosen span while dragging. They are skipped when
        // both share one x, since the second XOR stroke would wipe out the first.
        if (!final && P0.x != P1.x) {
            line(P0.x, T, P0.x, B, true, true);
            line(P1.x, T, P1.x, B, true, true);
        }
        break;
    case kToolCycle: {
        const int i0 = barUnder(P0), i1 = barUnder(P1);
        // The distance in bars is kept in the record and is the step of the repetition.
        rec.a.date2 = std::abs(i1 - i0);
        // A step of 0 would keep the loop below from ending. Clearing P1 also clears the shared
        // second anchor.
        if (i0 == i1) {
            P1 = Unset();
            break;
        }
        const int step = rec.a.date2;
        int drawn = 0;
        // Starts at the earlier anchor whichever was placed first, and stops short of the last
        // visible bar. Anchors on bars 10 and 15 with lastVisible 30 give lines at 10, 15, 20 and
        // 25.
        for (int i = std::min(i0, i1); i < geo.lastVisible; i += step) {
            const int x = barXAt(i);
            line(x, T, x, B, true);
            if (drawn == 0) {
                char text[32];
                std::snprintf(text, sizeof text, "间距:%d", step);
                label(x + 2, T, text);
            }
            // The first two lines stand on the anchors themselves, so just these carry selection
            // squares.
            if (drawn < 2)
                square(x, (T + B) / 2);
            ++drawn;
        }
        break;
    }
    case kToolFibonacci: {
        // A finished line starts from the bar of its stored date, a rubber band from the bar under
        // the pointer's anchor. A date that is not found gives a negative index and no lines.
        const int start = final ? FindBarByDate(rec.a.date1) : barUnder(P1);
        if (start < 0)
            break;
        bool first = true;
        // d is the distance in bars from the start and a, b are the running pair: d takes the
        // values 0, 1, 1, 2, 3, 5, 8 and so on. Lines before the first visible bar are stepped
        // over, not drawn.
        for (long a = 0, b = 1, d = 0; start + d <= geo.lastVisible; d = b, b = a + b, a = d) {
            const int i = static_cast<int>(start + d);
            if (i >= geo.firstVisible) {
                const int x = barXAt(i);
                line(x, T, x, B, true);
                // The square goes on the first line that is visible, which need not be the
                // starting bar.
                if (first)
                    square(x, (T + B) / 2);
                first = false;
            }
            if (b > 100000)
                break;
        }
        break;
    }
    case kToolSpeed:
    case kToolGann: {
        // The rays run to the right edge, so P0 must be left of P1. This also keeps the next
        // division from a zero width.
        if (P0.x >= P1.x)
            break;
        const double k = static_cast<double>(P1.y - P0.y) / (P1.x - P0.x);
        if (tool == kToolSpeed) {
            for (double m : {1.0, 1.0 / 3, 2.0 / 3})
                line(P0.x, P0.y, R, DrawnCoord((R - P0.x) * k * m + P0.y), m == 1.0, true);
        } else {
            // Each ray keeps P0 and takes a multiple of the base slope. With k = -0.5 and 100
            // pixels to the right edge, multiple 2 ends 100 pixels above P0.
            for (double m : kGannSlopes)
                line(P0.x, P0.y, R, DrawnCoord((R - P0.x) * k * m + P0.y), m == 1.0, true);
            // Screen y grows downwards, so this means the fan opens down. The texts are then
            // raised by their own height plus 2.
            const bool below = P1.y > P0.y;
            const int raise = below ? fxtpaint::MeasureText(dc, "O").cy + 2 : 0;
            const int dx = P1.x - P0.x, dy = P1.y - P0.y;
            char text[16];
            // Steep rays are labelled where they cross P1's height, flat ones below where they
            // cross P1's column. With dx = 80 and dy = -40, the ray of multiple 8 gets "1:8" at
            // P0.x + 10, and the ray of multiple 1/4 gets "4:1" at P0.y - 10.
            for (int n : {8, 4, 3, 2}) {
                std::snprintf(text, sizeof text, "1:%d", n);
                label(P0.x + dx / n, P1.y - raise, text);
            }
            for (int n : {2, 3, 4, 8}) {
                std::snprintf(text, sizeof text, "%d:1", n);
                label(P1.x, P0.y + dy / n - raise, text);
            }
            line(P0.x, P0.y, R, P0.y, true, true);
            line(P0.x, P0.y, P0.x, below ? B : T, true, true);
            const int ow = final ? fxtpaint::MeasureText(dc, "O").cx : 0;
            label(P0.x - ow - 2, P0.y - raise, "O");
            label(P1.x, P0.y - raise, "X");
            // With both anchors at one height this letter would land on the "O".
            if (P1.y != P0.y)
                label(P0.x - ow - 2, P1.y - raise, "Y");
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    }
    case kToolText: {
        if (!final || P0.x < L || P0.x > R || P0.y < T || P0.y > B)
            break;
        // A negative height asks GDI for a character height instead of a cell height. Sizes 1 to
        // 50 give -7 to -56; any other size falls back to -14, the height of size 8.
        int height = -rec.fontSize - 6;
        if (height < -56 || height > -7)
            height = -14;
        CFont font;
        font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        // The first paint fixes the colour in the record, so a later change of scheme does not
        // recolour this text.
        if (!rec.colourSet) {
            rec.colour = textColour;
            rec.colourSet = 1;
        }
        const std::string text = rec.Text();
        CFont* old = dc->SelectObject(&font);
        // The state is saved with the new font already selected, so RestoreDC below undoes the
        // clipping and keeps that font. The old font is then selected back before the local CFont
        // is destroyed, as GDI must not delete a font still in use.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(L, T, R, B);
        const CSize extent = dc->GetTextExtent(text.c_str(), static_cast<int>(text.size()));
        // The measured size is written to the record at each paint, so it follows the current text
        // and font.
        rec.textWidth = extent.cx;
        rec.textHeight = extent.cy;
        // The mask drops the high byte, which in a COLORREF changes how the colour is looked up.
        const COLORREF oldColour = dc->SetTextColor(rec.colour & 0xFFFFFF);
        dc->TextOut(P0.x, P0.y, text.c_str(), static_cast<int>(text.size()));
        dc->SetTextColor(oldColour);
        if (selected) {
            fxtpaint::ColourPen pen(dc, SchemeColour(kSlotHighlight));
            dc->MoveTo(P0.x - 1, P0.y - 1);
            dc->LineTo(P0.x + extent.cx, P0.y - 1);
            dc->LineTo(P0.x + extent.cx, P0.y + extent.cy);
            dc->LineTo(P0.x - 1, P0.y + extent.cy);
            dc->LineTo(P0.x - 1, P0.y - 1);
        }
        dc->RestoreDC(saved);
        dc->SelectObject(old);
        break;
    }
    case kToolRect:
        line(P0.x, P0.y, P1.x, P0.y, true, true);
        line(P1.x, P0.y, P1.x, P1.y, true, true);
        line(P1.x, P1.y, P0.x, P1.y, true, true);
        line(P0.x, P1.y, P0.x, P0.y, true, true);
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    case kToolArc: {
        // Marks the first anchor while the arc is being placed, even before there is a second one.
        if (!final)
            set.DrawCross(dc, P0.x, P0.y, 6);
        // No curve is drawn without a second anchor, with both in one column, or with either on
        // the unit's left edge.
        if (!PointSet(P1) || P0.x == P1.x || P0.x == rect.left || P1.x == rect.left || (P0.x == P1.x && P0.y == P1.y))
            break;
        const int b0 = barUnder(P0), b1 = barUnder(P1);
        const double dx = P0.x - P1.x, dy = P0.y - P1.y;
        // The sign of the screen slope picks the curve: falling to the right gives a parabola
        // opening up or down, anything else one opening sideways.
        if ((P1.y - P0.y) / static_cast<double>(P1.x - P0.x) > 0) {
            // A vertical parabola with its vertex at P1 through P0.
            const double a = dy / (dx * dx);
            // Curve coefficient, vertex position relative to the unit, and the direction as the
            // sign of date2: 100 here, -100 for the sideways curve. With P0 at (100, 100) and P1
            // at (140, 180), a = -80 / 1600 = -0.05, so at x 120 the curve stands at 180 - 20 =
            // 160.
            rec.a.price2 = static_cast<float>(a);
            rec.a.arcVertex = static_cast<float>(P1.y - rect.top);
            rec.a.date2 = 100;
            // The curve runs as many bars past the vertex as P0 lies before it, cut to the visible
            // bars.
            const int reach = std::abs(b0 - b1);
            const int from = std::max(b1 - reach, std::max(geo.firstVisible, 0));
            const int to = std::min(b1 + reach, geo.lastVisible);
            for (int i = from; i < to; ++i) {
                const int xa = barXAt(i), xb = barXAt(i + 1);
                line(xa, DrawnCoord(a * (xa - P1.x) * (xa - P1.x) + P1.y), xb,
                     DrawnCoord(a * (xb - P1.x) * (xb - P1.x) + P1.y), true, true);
            }
        } else {
            // A horizontal parabola: both anchors at one height have none.
            if (dy == 0)
                break;
            // The same form with x and y exchanged. With P0 at (100, 180) and P1 at (140, 100), a
            // = -40 / 6400 = -0.00625; at x 100, q is 6400 and r is 80, so the two branches pass y
            // 20 and y 180.
            const double a = dx / (dy * dy);
            rec.a.price2 = static_cast<float>(a);
            rec.a.arcVertex = static_cast<float>(P1.x - rect.left);
            rec.a.date2 = -100;
            const int lo = std::min(b0, b1), hi = std::max(b0, b1);
            // This lastX is the previous point of the curve and hides the outer lastX, the last
            // visible bar's position.
            int lastX = 0, lastUp = 0, lastDown = 0;
            bool have = false;
            for (int i = lo; i <= hi; ++i) {
                const int x = barXAt(i);
                const double q = (x - P1.x) / a;
                // A negative q lies on the side of the vertex where the curve has no point.
                // Writing it as !(q >= 0) catches NaN too, and clearing have keeps the next point
                // from being joined across the gap.
                if (!(q >= 0) || !std::isfinite(q)) {
                    have = false;
                    continue;
                }
                const double r = std::sqrt(q);
                const int up = DrawnCoord(P1.y - r), down = DrawnCoord(P1.y + r);
                if (have) {
                    line(lastX, lastUp, x, up, true, true);
                    line(lastX, lastDown, x, down, true, true);
                }
                lastX = x;
                lastUp = up;
                lastDown = down;
                have = true;
            }
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    }
    case kToolUpMark:
    case kToolDownMark:
        if (final && P0.x >= L && P0.x <= R && P0.y >= T && P0.y <= B) {
            const bool up = tool == kToolUpMark;
            // The selected form is the next icon number: 721 instead of 720, 723 instead of 722.
            fxtpaint::DrawIcon(dc, (up ? 720 : 722) + (selected ? 1 : 0), P0.x - 15, P0.y - (up ? 4 : 26));
        }
        break;
    case kToolChannel: {
        line(P0.x, P0.y, P1.x, P1.y, true);
        if (set0(P2) && PointSet(P2) && P1.x != P0.x && P1.y != P0.y) {
            const double k = static_cast<double>(P1.y - P0.y) / (P1.x - P0.x);
            // The channel's half width is the horizontal distance from P2 to the line at P2's
            // height. With P0 (100, 100), P1 (200, 200) and P2 (180, 150) the line passes x 150
            // there, so the parallels lie 30 pixels to either side.
            const int d = std::abs(P2.x - DrawnCoord((P2.y - P0.y) / k + P0.x));
            line(P0.x - d, P0.y, P1.x - d, P1.y, true);
            line(P0.x + d, P0.y, P1.x + d, P1.y, true);
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        break;
    }
    case kToolParallel: {
        double ks = 0; // screen slope of the line
        bool vertical = IsVerticalSlope(rec.slope) || !std::isfinite(rec.slope);
        if (!vertical) {
            // As with the Fibonacci lines, a finished line uses its stored date and the rubber
            // band the anchor's bar.
            const int i0 = final ? FindBarByDate(rec.date0) : barUnder(P0);
            if (i0 < 0)
                break;
            // The record's slope is in price per bar, so the line is worked out in prices and then
            // mapped to pixels. With price0 10 at bar 20 and slope 0.5, it stands at 5 on bar 10.
            const int ya = yOf(rec.price0 + static_cast<double>(rec.slope) * (geo.firstVisible - i0));
            const int yb = yOf(rec.price0 + static_cast<double>(rec.slope) * (geo.lastVisible - i0));
            // With one visible column there is no screen slope to measure, so the line is treated
            // as vertical.
            if (lastX != firstX) {
                ks = static_cast<double>(yb - ya) / (lastX - firstX);
                line(rect.left, DrawnCoord(ya + (rect.left - firstX) * ks), lastX, yb, true);
            } else {
                vertical = true;
            }
        }
        if (vertical)
            line(P1.x, T, P1.x, B, true);
        if (set0(P2) && PointSet(P2) && drawing.pane >= 0 && drawing.pane < geo.paneCount) {
            // The second line spans the pane's whole rectangle here, not the plot rectangle that
            // clips the drawing.
            const int top = rect.top + geo.panes[drawing.pane].paneRect.top,
                      bottom = rect.top + geo.panes[drawing.pane].paneRect.bottom;
            int xt, xb;
            if (vertical) {
                xt = xb = P2.x;
            } else if (ks == 0) {
                xt = L;
                xb = R;
            } else {
                // Solves the line through P2 for x at the pane's top and bottom. With P2 (200,
                // 150), ks 0.5 and top 50, xt = 200 - 100 / 0.5 = 0.
                xt = DrawnCoord(P2.x + (top - P2.y) / ks);
                xb = DrawnCoord(P2.x + (bottom - P2.y) / ks);
            }
            const int yt = ks == 0 && !vertical ? P2.y : top, yb = ks == 0 && !vertical ? P2.y : bottom;
            line(xt, yt, xb, yb, true);
            // Both ends of the second line, relative to the unit and stored y before x.
            rec.a.parallel[0] = yt - rect.top;
            rec.a.parallel[1] = xt - rect.left;
            rec.a.parallel[2] = yb - rect.top;
            rec.a.parallel[3] = xb - rect.left;
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        square(P2.x, P2.y);
        break;
    }
    case kToolGoldenPrice: {
        // The base is read back from the screen position, so it is as fine as one pixel of the
        // pane's scale. A base of 10 puts the 0.382 line at 3.82, labelled "38.2%:3.820".
        const double base = priceAt(P1.y);
        for (double r : kGoldenPriceRatios) {
            const int y = yOf(base * r);
            line(firstX, y, lastX, y, r == 1, true);
            if (y > T + 20 && y < B - 20) {
                char text[64];
                if (r == 1)
                    std::snprintf(text, sizeof text, "BASE:%.3f", base);
                else
                    std::snprintf(text, sizeof text, "%.1f%%:%.3f", r * 100, base * r);
                label(L, y - 14, text);
            }
        }
        square((firstX + lastX) / 2, P1.y);
        break;
    }
    case kToolGoldenTarget: {
        const bool has2 = set0(P2) && PointSet(P2);
        if (set0(P0) && set0(P1))
            line(P0.x, P0.y, P1.x, P1.y, true, true);
        if (set0(P1) && has2)
            line(P1.x, P1.y, P2.x, P2.y, true, true);
        // Until the third anchor is set, just the first leg is drawn.
        if (has2) {
            const double pA = priceAt(P0.y), pB = priceAt(P1.y), pC = priceAt(P2.y);
            char text[64];
            line(L, P2.y, R, P2.y, true, true);
            if (P2.y > T + 20 && P2.y < B - 20) {
                std::snprintf(text, sizeof text, "BASE:%.3f", pC);
                label(L, P2.y - 14, text);
            }
            for (double r : kGoldenTargetRatios) {
                // The first leg's move is projected from the third anchor. With prices 10, 14 and
                // 12, ratio 0.618 gives 4 * 0.618 + 12 = 14.472, and ratio 1 gives 16.
                const double price = (pB - pA) * r + pC;
                const int y = yOf(price);
                line(L, y, R, y, false, true);
                if (y > T + 20 && y < B - 20) {
                    std::snprintf(text, sizeof text, "%.1f%%:%.3f", r * 100, price);
                    label(L, y - 14, text);
                }
            }
        }
        square(P0.x, P0.y);
        square(P1.x, P1.y);
        square(P2.x, P2.y);
        break;
    }
    default:
        break;
    }
    endPaint();
}

// Fits a least-squares line of close price against bar index between two x positions relative to
// the unit. It relies on drawing.pane and drawing.paneBars being set, and stores the fitted and
// band prices in the record for the rubber band as well as for the finished line.
void CFxtUnit::PaintRegression(CDC* dc, int leftX, int rightX, int index, int tool, int rop, int squares)
{
    if (!dc || drawing.pane < 0 || drawing.pane >= geo.paneCount || index < 0 || index >= kMaxDrawnLines)
        return;
    const FxtEntry* first = geo.panes[drawing.pane].entries[0];
    const KLineBar* b = drawing.paneBars;
    if (!first || first->kind != FXK_KLINE || !b)
        return;
    int i0 = XToBarIndex(leftX), i1 = XToBarIndex(rightX);
    if (i0 > i1)
        std::swap(i0, i1);
    // When the pane's first entry owns these bars, its capacity bounds the index as well as the
    // bar count.
    const int limit = std::min<int>(data.barCount, first->bars == b ? first->capacity : data.barCount);
    // At least two different bars are needed, and both ends must lie inside the data.
    if (!(i0 < i1) || i1 >= limit || i0 < 0)
        return;
    double high = -99999, low = 99999;
    int highAt = i0, lowAt = i0;
    double sumI = 0, sumC = 0;
    const int n = i1 - i0 + 1;
    for (int i = i0; i <= i1; ++i) {
        if (b[i].high > high) {
            high = b[i].high;
            highAt = i;
        }
        if (b[i].low < low) {
            low = b[i].low;
            lowAt = i;
        }
        sumI += i;
        sumC += b[i].close;
    }
    const double meanI = sumI / n, meanC = sumC / n;
    double num = 0, den = 0;
    for (int i = i0; i <= i1; ++i) {
        num += (i - meanI) * (b[i].close - meanC);
        den += (i - meanI) * (i - meanI);
    }
    if (den < 0.0001)
        return;
    // On bars 5, 6 and 7 with closes 10, 12 and 14 the means are 6 and 12, num is 4 and den is 2.
    // The slope is then 2 and the intercept a = 12 - 2 * 6 = 0, which gives 10 back at bar 5.
    const double slope = num / den, a = meanC - slope * meanI;
    if (!std::isfinite(slope) || !std::isfinite(a))
        return;
    // Upper and lower are intercepts at bar 0, not prices, so they can share the fitted slope. A
    // high of 15 at bar 5 with slope 2 gives 5, and the band then stands at 19 on bar 7.
    double upper = high - slope * highAt, lower = low - slope * lowAt;
    for (int i = i0; i < i1; ++i) {
        upper = std::max(upper, b[i].high - slope * i);
        lower = std::min(lower, b[i].low - slope * i);
    }
    DrawnLineRecord& rec = DrawnLineAt(index);
    rec.price0 = static_cast<float>(a + slope * i0);
    rec.a.price1 = static_cast<float>(a + slope * i1);
    // The band slots run lower right, lower left, upper right, upper left.
    rec.a.bands[0] = static_cast<float>(lower + slope * i1);
    rec.a.bands[1] = static_cast<float>(lower + slope * i0);
    rec.a.bands[2] = static_cast<float>(upper + slope * i1);
    rec.a.bands[3] = static_cast<float>(upper + slope * i0);

    const int L = drawing.paneRect.left, T = drawing.paneRect.top, R = drawing.paneRect.right,
              B = drawing.paneRect.bottom;
    const COLORREF colour =
        drawing.colourOverride != CLR_INVALID ? drawing.colourOverride : SchemeColour(kSlotDrawTool);
    const int style = rop == 7 ? kXorPenStyle : PS_SOLID;
    auto yOf = [&](double v) { return rect.top + ValueToY(drawing.pane, v, 0); };
    const int xl = rect.left + leftX, xr = rect.left + rightX;
    auto band = [&](double offset, int st, int fromX, int toX, int fromI, int toI) {
        DrawClippedLine(dc, fromX, yOf(offset + slope * fromI), toX, yOf(offset + slope * toI), L, T, R, B, colour, st, 1);
    };
    band(a, style, xl, xr, i0, i1);
    // kToolRegress shows the fitted line alone; the other regression tools add both bands.
    if (tool != kToolRegress) {
        band(upper, style, xl, xr, i0, i1);
        band(lower, style, xl, xr, i0, i1);
    }
    // Kept inside barX, since lastVisible may lie beyond the x positions that exist.
    const int lastIndex = std::clamp(geo.lastVisible, 0, std::max(0, static_cast<int>(geo.barX.size()) - 1));
    const int lastX = geo.barX.empty() ? xr : rect.left + geo.barX[static_cast<size_t>(lastIndex)];
    // Extends all three lines to the last visible bar, but only if the fitted span ends before it.
    if (tool == kToolRegressLong && xr < lastX) {
        const COLORREF oldBk = dc->SetBkColor(SchemeColour(kSlotBackground));
        const int dotted = rop == 7 ? kXorPenStyle : PS_DOT;
        for (double offset : {a, upper, lower})
            band(offset, dotted, xr, lastX, i1, lastIndex);
        dc->SetBkColor(oldBk);
    }
    if (squares) {
        CGdiResourceSet& set = GdiResources();
        // The squares sit on the ends of the fitted line, not where the anchors were placed.
        for (const auto& [x, v] : {std::pair<int, double>{xl, a + slope * i0}, std::pair<int, double>{xr, a + slope * i1}}) {
            const int y = yOf(v);
            if (x >= L && x <= R && y >= T && y <= B)
                set.FillBar(dc, x - 3, y - 3, x + 4, y + 4, 3);
        }
    }
}

// Paints the finished lines pane by pane. It holds back altogether while a line is being placed or
// dragged, or while another security is overlaid.
void CFxtUnit::PaintDrawnLines(CDC* dc)
{
    if (!dc || !data.barsLoaded || hasOverlay || drawing.placing ||
        (input.selection.selActive && input.selection.selKind == 30 && input.selection.selDragging && input.leftDown))
        return;
    // The securities the panes show: a record of none of them is passed
    // over without a closer look (the table holds every security's lines).
    struct Key {
        uint8_t market;
        char code[8];
    };
    Key keys[kFxtMaxPanes];
    int keyCount = 0;
    for (int p = 0; p < geo.paneCount; ++p) {
        const FxtEntry* first = geo.panes[p].entries[0];
        // A pane belongs to the unit's own security unless its first entry is a K-line other than
        // the head of the entry list; then it belongs to that entry's security.
        const StockRecord* s =
            !first || first->kind != FXK_KLINE || first == data.entryList ? stock : RecordOf(EntryStock(first));
        if (!s)
            continue;
        Key k{s->market, {}};
        // Copying at most 7 bytes into a zeroed key leaves a terminator and zero padding, so whole
        // codes can be compared by memcmp.
        std::memcpy(k.code, s->code, strnlen(s->code, 7));
        // Panes of one security share their key.
        if (std::none_of(keys, keys + keyCount, [&](const Key& o) {
                return o.market == k.market && std::memcmp(o.code, k.code, sizeof k.code) == 0;
            }))
            keys[keyCount++] = k;
    }
    // A record of another security is told by its first bytes (market and
    // code), so that a full table of other securities' lines costs one
    // cache line a record; the period and the hidden flag further on are
    // read for the panes' securities only. Between paints the table leaves
    // the caches, and at 298 bytes a record the walk outruns what the
    // processor fetches ahead by itself: each record's first line is asked
    // for sixteen records before it is read.
    const DrawnLineTable& table = DrawnLines();
    // The stored count is held to both the fixed limit and the table's real size before it is used
    // as a loop bound.
    const int count = std::clamp(table.count, 0, std::min(kMaxDrawnLines, static_cast<int>(table.lines.size())));
    constexpr int kAhead = 16;
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(table.lines[static_cast<size_t>(i + kAhead)].data());
        const DrawnLineRecord& rec = *reinterpret_cast<const DrawnLineRecord*>(table.lines[static_cast<size_t>(i)].data());
        bool mine = false;
        // Market and first character are compared first, so most foreign records are dropped
        // without a string comparison.
        for (int k = 0; k < keyCount && !mine; ++k)
            mine = rec.market == keys[k].market && rec.code[0] == keys[k].code[0] &&
                   std::strncmp(rec.code, keys[k].code, sizeof rec.code) == 0;
        if (!mine || rec.period != period || rec.hidden)
            continue;
        // One record may be shown in several panes, and each pane needs its own rectangle and
        // anchors.
        for (int p = 0; p < geo.paneCount; ++p) {
            if (!PaneShowsLine(p, i))
                continue;
            const FxtPane& pane = geo.panes[p];
            drawing.pane = p;
            // The plot rectangle is relative to the unit; the drawing code expects view
            // coordinates.
            drawing.paneRect = RECT{pane.plotRect.left + rect.left, pane.plotRect.top + rect.top,
                                pane.plotRect.right + rect.left, pane.plotRect.bottom + rect.top};
            // Lines on a "STANDK" chart use the bars of the pane's own first entry, which may be
            // another security's; lines on other charts use the unit's bars.
            drawing.paneBars = rec.ChartName() == "STANDK" && pane.entries[0] ? pane.entries[0]->bars : bars();
            for (int k = 0; k < 3; ++k)
                drawing.anchors[k] = AnchorToPoint(i, k);
            PaintDrawnLine(dc, i, 1, 13);
        }
    }
    // Clears the first two anchors and the pane number, so nothing of the last painted line stays
    // in the shared state.
    drawing.anchors[0] = drawing.anchors[1] = Unset();
    drawing.pane = 0;
}
