// The self-drawn lines as the mouse makes them: the drawing tools' commands,
// a new line started, tracked and completed, a line or one anchor moved,
// the conversion between anchors (bar date, price) and screen points, the
// line under the mouse, and the end of every left-button drag.

#include "terminal/charts/kline/DrawnLineRecord.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/view/units/UnitTypes.h"
#include "shared/controls/TextToolDlg.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/LineClip.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "shared/ui/AppMessageBox.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Stands for "no bar at this date" in the hit test. Half of INT_MIN leaves room for differences
// such as x - x0 to be taken without int overflow.
constexpr int kNoX = INT_MIN / 2;

std::string DrawnStockCode(const StockRecord* s) { return s ? std::string(s->code, strnlen(s->code, 7)) : std::string(); }

// Compared in place: the line under the mouse is looked for among every
// record of the table at every move, and no text is made for it.
bool DrawnLineOf(const DrawnLineRecord& r, const StockRecord* s)
{
    return s && r.market == s->market &&
           std::string_view(r.code, strnlen(r.code, sizeof r.code)) == std::string_view(s->code, strnlen(s->code, 7));
}

// Puts the market and code of a stock into a record. With no stock the code is left empty and the
// market keeps its old value, which in BeginDrawnLine is the zero of a freshly cleared record.
void DrawnPutCode(DrawnLineRecord& r, const StockRecord* s)
{
    std::memset(r.code, 0, sizeof r.code);
    if (!s)
        return;
    r.market = s->market;
    const std::string code = DrawnStockCode(s);
    std::memcpy(r.code, code.data(), code.size());
}

// Returns the button pressed, so the same helper serves plain warnings and the yes/no question
// before all lines are deleted. A missing owner gives a box without a parent window.
int DrawnWarn(CUnitHost* owner, const char* text, UINT icon = MB_ICONWARNING)
{
    return AppMessageBox(owner ? owner->UnitHostWindow() : nullptr, text, icon);
}

} // namespace

// Ends placing or dragging by resetting the working state; paneBars stays as it was. The table is
// not touched, so a record that has to be kept or emptied is handled by the caller.
void FxtDrawing::Clear()
{
    placing = tool = point = pane = 0;
    for (POINT& p : anchors)
        p = POINT{};
    paneRect = RECT{};
    dragStarted = 0;
    colourOverride = CLR_INVALID;
}

// Asked after point has been advanced. A two-point tool goes press (1), release (2) and is
// complete; a three-point tool is still open at 2 and needs a second press, which makes it 3.
int FxtDrawing::Complete() const
{
    if (IsThreePointTool(tool))
        return point == 3 ? 1 : 0;
    return 1;
}

// A line belongs to a pane when its period, its stock and the pane's first entry all match.
// Further entries of the pane are not looked at.
bool CFxtUnit::PaneShowsLine(int pane, int index) const
{
    if (pane < 0 || pane >= geo.paneCount || index < 0 || index >= kMaxDrawnLines)
        return false;
    const DrawnLineRecord& r = DrawnLineAt(index);
    const FxtEntry* first = geo.panes[pane].entries[0];
    if (!first || r.period != period)
        return false;
    const std::string_view name(r.chartName, strnlen(r.chartName, sizeof r.chartName));
    // This name marks a line on a candle chart. Such a pane may show another stock than the
    // unit's, so the line is compared with the stock of that entry unless it is the head of the
    // unit's own list.
    if (name == "STANDK") {
        if (first->kind != FXK_KLINE)
            return false;
        const StockRecord* s = first == data.entryList ? stock : RecordOf(EntryStock(first));
        return DrawnLineOf(r, s);
    }
    if (first->kind == FXK_KLINE || !DrawnLineOf(r, stock))
        return false;
    // Names longer than the field keep their first nine characters.
    return name == std::string_view(first->name, strnlen(first->name, 9));
}

// Gives window coordinates, or Unset when the anchor has no place on the chart. The price is
// scaled by drawing.pane, not by a pane passed in, so drawing.pane must be set first, as
// StartLineDrag does.
POINT CFxtUnit::AnchorToPoint(int index, int anchor) const
{
    if (index < 0 || index >= kMaxDrawnLines)
        return Unset();
    const DrawnLineRecord& r = DrawnLineAt(index);
    const int tool = r.tool;
    if (!IsLineTool(tool))
        return Unset();
    // This tool hangs on one date, date1, so each anchor asked for answers with that one. The hit
    // test starts from the same field.
    if (tool == kToolFibonacci)
        anchor = 1;
    if ((tool == kToolText || tool == kToolUpMark || tool == kToolDownMark) && anchor > 0)
        return Unset();
    // A two-point tool answers a request for its third anchor with the second one, so callers may
    // loop over 0 to 2 for all tools.
    if (anchor == 2 && !IsThreePointTool(tool))
        anchor = 1;
    const int32_t date = anchor == 0 ? r.date0 : anchor == 1 ? r.a.date1 : r.a.date2;
    float price = anchor == 0 ? r.price0 : anchor == 1 ? r.a.price1 : r.a.price2;
    if (tool == kToolGoldenPrice)
        price = r.a.price1;
    int i = FindBarByDate(date);
    // The level tools run across the pane and have no bar of their own, so the first visible bar
    // gives x. The test relies on these tool numbers being consecutive, from kToolGolden to
    // kToolEighths.
    if (tool >= kToolGolden && tool <= kToolEighths)
        i = geo.firstVisible;
    if (i < 0 || i >= static_cast<int>(geo.barX.size()) || !std::isfinite(price))
        return Unset();
    return POINT{rect.left + geo.barX[static_cast<size_t>(i)], rect.top + ValueToY(drawing.pane, price, 0)};
}

// The way back from AnchorToPoint: takes window coordinates and writes date and price into the
// record. It needs the record's tool and drawing.pane to be set already, and does nothing without
// bars.
void CFxtUnit::PointToAnchor(POINT pt, int index, int anchor)
{
    if (index < 0 || index >= kMaxDrawnLines || !bars() || data.barCount <= 0)
        return;
    DrawnLineRecord& r = DrawnLineAt(index);
    const int tool = r.tool;
    if (!IsLineTool(tool))
        return;
    // A point left of the first bar or right of the last one is pulled to that bar, so the stored
    // date is that of a real bar.
    const int i = std::clamp(XToBarIndex(pt.x - rect.left), 0, data.barCount - 1);
    const int32_t date = Bar(i).date;
    const double v = YToValue(drawing.pane, pt.y - rect.top);
    const float price = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    // Regression tools take dates from the mouse but no prices; their price fields are left as
    // they are.
    const bool dateOnly = IsRegressionTool(tool);
    if (tool == kToolText && anchor != 0)
        return;
    // The slope comes from the screen anchors, not from the dates stored here, so both must be set
    // before this call. With anchor 0 the slope is left for the calls for anchors 1 and 2.
    if (tool == kToolStraight && anchor >= 1 && PointSet(drawing.anchors[0]) && PointSet(drawing.anchors[1]))
        r.slope = SlopeOfAnchors();
    if (anchor == 0) {
        r.date0 = date;
        if (!dateOnly)
            r.price0 = price;
    } else if (anchor == 1) {
        r.a.date1 = date;
        // For other tools a third anchor is ignored rather than stored, because date2 and price2
        // can hold something else: the hit test reads the step of kToolCycle from date2 and the
        // curve factor of kToolArc from price2.
        if (!dateOnly)
            r.a.price1 = price;
    } else if (anchor == 2 && IsThreePointTool(tool)) {
        r.a.date2 = date;
        r.a.price2 = price;
    }
}

// Takes window coordinates and returns the first matching index, so of two crossing lines the
// older record wins. A hit also fills input.selection through HitTestDrawnLine. Nothing is found
// while a new line is being placed.
int CFxtUnit::FindDrawnLineAt(int pane, POINT pt)
{
    if (drawing.placing || pane < 0 || pane >= geo.paneCount)
        return -1;
    const int count = std::clamp(DrawnLines().count, 0, kMaxDrawnLines);
    const POINT rel{pt.x - rect.left, pt.y - rect.top};
    for (int i = 0; i < count; ++i)
        if (!DrawnLineAt(i).hidden && PaneShowsLine(pane, i) && HitTestDrawnLine(pane, rel, i)) {
            input.selection.selLastPoint = pt;
            return i;
        }
    return -1;
}

// Takes a point relative to the unit's rect, unlike FindDrawnLineAt. A miss returns 0 and leaves
// the selection alone; a hit returns 1 and prepares a drag. The anchor found counts from 1, with 0
// meaning the line as a whole.
int CFxtUnit::HitTestDrawnLine(int pane, POINT pt, int index)
{
    if (pane < 0 || pane >= geo.paneCount || index < 0 || index >= kMaxDrawnLines)
        return 0;
    const DrawnLineRecord& r = DrawnLineAt(index);
    const int tool = r.tool;
    if (!IsLineTool(tool))
        return 0;
    const FxtPane& p = geo.panes[pane];
    auto xOf = [&](int32_t date) {
        const int i = FindBarByDate(date);
        return i < 0 || i >= static_cast<int>(geo.barX.size()) ? kNoX : geo.barX[static_cast<size_t>(i)];
    };
    auto yOf = [&](double v) { return ValueToY(pane, v, 0); };
    const bool three = IsThreePointTool(tool);
    const int x0 = xOf(r.date0), y0 = yOf(r.price0);
    // Text and the two marks have a single anchor, so their second x is declared missing whatever
    // date1 holds.
    const int x1 = tool == kToolText || tool == kToolUpMark || tool == kToolDownMark ? kNoX : xOf(r.a.date1);
    const int y1 = yOf(r.a.price1);
    // For tools without a third anchor the third point repeats the second, so later code can read
    // x2 and y2 without asking for the tool.
    const int x2 = three ? xOf(r.a.date2) : x1, y2 = three ? yOf(r.a.price2) : y1;
    const int x = pt.x, y = pt.y;
    const int R = p.plotRect.right, midX = (p.plotRect.left + p.plotRect.right) / 2,
              midY = (p.plotRect.top + p.plotRect.bottom) / 2;
    auto near = [&](double ax, double ay, double bx, double by, double within = 5) {
        return PointToLineDistance(x, y, ax, ay, bx, by) <= within;
    };
    bool hit = false;
    int anchor = 0;
    switch (tool) {
    case kToolSegment:
    case kToolStraight:
    case kToolChannel:
    case kToolParallel:
        // When either end has no bar, the line cannot be placed on the screen and is not hit.
        if (x0 == kNoX || x1 == kNoX)
            break;
        if (near(x0, y0, x1, y1)) {
            if (tool == kToolSegment) {
                const int lo = std::min(x0, x1), hi = std::max(x0, x1);
                // The distance test does not keep the pointer between the ends, so a segment is
                // bounded here. By x normally; an upright one has no width, so it is bounded by y
                // with 5 pixels to spare.
                hit = x0 == x1 ? std::abs(x - x0) <= 5 && y >= std::min(y0, y1) - 5 && y <= std::max(y0, y1) + 5
                               : x >= lo && x <= hi;
            } else {
                hit = true;
            }
        }
        // The second line of the pair is kept as screen points with y before x: [0] and [2] are
        // the y values, [1] and [3] the x values. Two zero y values mean there is no second line
        // to test.
        if (!hit && tool == kToolParallel && (r.a.parallel[0] || r.a.parallel[2]))
            hit = near(r.a.parallel[1], r.a.parallel[0], r.a.parallel[3], r.a.parallel[2]);
        // The ends are tried in order, so where two of them lie together the lower one is taken.
        // The third is matched by x alone.
        if (hit) {
            if (std::abs(x - x0) < 5 && std::abs(y - y0) < 5)
                anchor = 1;
            else if (std::abs(x - x1) <= 4 && std::abs(y - y1) < 5)
                anchor = 2;
            else if (three && x2 != kNoX && std::abs(x - x2) <= 4)
                anchor = 3;
        }
        break;
    case kToolGolden:
    case kToolPercent:
    case kToolEighths:
        hit = std::abs(y - y0) < 6 || std::abs(y - y1) < 6;
        // Each level is interpolated in pixels between the two base lines, with 0.5 added for
        // rounding. With y0 = 100, y1 = 200 and a ratio of 0.5 the level is at 150, and y from 145
        // to 155 hits it.
        for (int k = 0; !hit && k < DrawnLevelCount(tool); ++k)
            hit = std::abs(y - static_cast<int>((y1 - y0) * DrawnLevelRatio(tool, k) + y0 + 0.5)) < 6;
        // The lines have no ends to grab, so the handles sit in the middle of the pane on the two
        // base lines. Elsewhere on the levels the whole drawing is taken.
        if (hit && std::abs(x - midX) <= 10 && (std::abs(y - y0) < 6 || std::abs(y - y1) < 6))
            anchor = std::abs(y - y0) <= 5 ? 1 : 2;
        break;
    case kToolRegressBand:
    case kToolRegressLong:
    case kToolRegress: {
        if (x0 == kNoX || x1 == kNoX || x0 == x1)
            break;
        // Only where the band is drawn: between its ends (to the last bar
        // for the continued band).
        const int lo = std::min(x0, x1) - 5;
        const int lastX =
            geo.barX.empty()
                ? R
                : geo.barX[static_cast<size_t>(std::clamp<int>(geo.lastVisible, 0, int(geo.barX.size()) - 1))];
        const int hi = tool == kToolRegressLong ? std::max(lastX, std::max(x0, x1)) + 5 : std::max(x0, x1) + 5;
        if (x < lo || x > hi)
            break;
        // price0 goes with the left end and price1 with the right end, even when date0 is the
        // later date. The bands follow the same pairing: [3] and [1] are left values, [2] and [0]
        // right values.
        const int xl = std::min(x0, x1), xr = std::max(x0, x1);
        hit = near(xl, y0, xr, y1);
        if (!hit && tool != kToolRegress)
            hit = near(xl, yOf(r.a.bands[3]), xr, yOf(r.a.bands[2])) || near(xl, yOf(r.a.bands[1]), xr, yOf(r.a.bands[0]));
        if (hit)
            anchor = (tool == kToolRegress ? std::abs(x - x0) < 5 : std::abs(x - x0) <= 4) ? 1
                     : std::abs(x - x1) <= 4                                                ? 2
                                                                                            : 0;
        break;
    }
    case kToolCycle: {
        // Here date2 is a number of bars, not a date. With a start at bar 10 and a step of 5 the
        // uprights stand at bars 10, 15, 20 and so on; near half height the first two act as
        // anchors 1 and 2. A step of zero would never end the loop.
        const int step = r.a.date2;
        const int start = FindBarByDate(r.date0);
        if (step <= 0 || start < 0)
            break;
        const int end = std::min<int>(data.barCount, static_cast<int>(geo.barX.size()));
        for (int i = start; i < end && !hit; i += step)
            if (std::abs(x - geo.barX[static_cast<size_t>(i)]) <= 3) {
                hit = true;
                if (std::abs(y - midY) <= 15)
                    anchor = i == start ? 1 : i == start + step ? 2 : 0;
            }
        break;
    }
    case kToolFibonacci: {
        const int start = FindBarByDate(r.a.date1);
        const int end = std::min<int>(data.barCount, static_cast<int>(geo.barX.size()));
        // d runs through the bar offsets 0, 1, 1, 2, 3, 5, 8 and on, until the bars end. No anchor
        // is set, so a hit takes the whole drawing.
        for (long a = 0, b = 1, d = 0; start >= 0 && start + d < end && !hit; d = b, b = a + b, a = d) {
            hit = std::abs(x - geo.barX[static_cast<size_t>(start + d)]) < 6;
            // Stops the growth of the numbers long before they could overflow.
            if (b > 100000)
                break;
        }
        break;
    }
    case kToolSpeed:
    case kToolGann: {
        // The fan opens to the right, so the second anchor must lie right of the first, and so
        // must the pointer.
        if (x0 == kNoX || x1 == kNoX || x0 >= x1 || x <= x0)
            break;
        // Slope in pixels of the line through both anchors; each ray multiplies it. From (100,
        // 300) to (200, 200) k is -1, so with R = 400 the ray for 1/3 ends at y = 200.
        const double k = static_cast<double>(y1 - y0) / (x1 - x0);
        const double speed[] = {1.0, 1.0 / 3, 2.0 / 3};
        const double gann[] = {8, 4, 3, 2, 1, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 8};
        const double* m = tool == kToolSpeed ? speed : gann;
        const int n = tool == kToolSpeed ? 3 : 9;
        for (int j = 0; j < n && !hit; ++j)
            hit = near(x0, y0, R, (R - x0) * k * m[j] + y0);
        // This fan also has a level arm and an upright arm, the latter on the side the second
        // anchor lies on. The check above has already left out x0 and everything to its left, so
        // the upright one answers from x0 + 1 to x0 + 5.
        if (!hit && tool == kToolGann)
            hit = std::abs(y - y0) <= 5 ||
                  (std::abs(x - x0) <= 5 && (y1 > y0 ? y >= y0 : y <= y0));
        if (hit)
            anchor = std::abs(x - x0) <= 5 && std::abs(y - y0) <= 5 ? 1 : std::abs(x - x1) <= 5 && std::abs(y - y1) <= 5 ? 2 : 0;
        break;
    }
    case kToolText:
        hit = x0 != kNoX && x >= x0 - 4 && x < x0 + r.textWidth + 5 && y >= y0 - 4 && y < y0 + r.textHeight + 5;
        break;
    case kToolRect: {
        if (x0 == kNoX || x1 == kNoX)
            break;
        const int top = std::min(y0, y1), bottom = std::max(y0, y1);
        // onLeft means near the first anchor and onRight near the second, whichever lies further
        // left on the screen.
        const bool onLeft = std::abs(x - x0) <= 10, onRight = std::abs(x - x1) <= 10;
        hit = ((onLeft || onRight) && y >= top - 5 && y <= bottom + 5) ||
              ((std::abs(y - y0) <= 5 || std::abs(y - y1) <= 5) && x >= std::min(x0, x1) && x <= std::max(x0, x1));
        if (hit)
            anchor = onLeft && std::abs(y - y0) <= 10 ? 1 : onRight && std::abs(y - y1) <= 10 ? 2 : 0;
        break;
    }
    case kToolArc: {
        const double a = r.a.price2;
        if (x0 == kNoX || x1 == kNoX || !std::isfinite(a) || a == 0)
            break;
        // date2 chooses the form of the curve, and (x1, y1) is its vertex. For 100 it is y = a *
        // (x - x1)² + y1 in pixels: with a = 0.02, x1 = 100 and y1 = 50, x = 120 gives 58, so y
        // from 53 to 63 hits.
        if (r.a.date2 == 100) {
            hit = std::fabs(y - (a * (x - x1) * (x - x1) + y1)) <= 5;
        } else if (r.a.date2 == -100) {
            // The sideways form solved for y. With a = 0.25 and x 25 pixels right of the vertex q
            // is 100, so the branches lie 10 pixels above and below y1. A negative q is the side
            // where there is no curve.
            const double q = (x - x1) / a;
            if (q >= 0 && std::isfinite(q)) {
                const double s = std::sqrt(q);
                hit = std::fabs(y - (y1 - s)) <= 5 || std::fabs(y - (y1 + s)) <= 5;
            }
        }
        if (hit)
            anchor = std::abs(x - x0) <= 5 ? 1 : std::abs(x - x1) <= 5 ? 2 : 0;
        break;
    }
    case kToolUpMark:
    case kToolDownMark:
        hit = x0 != kNoX && std::abs(x - x0) <= 10 && std::abs(y - y0) <= 10;
        break;
    case kToolGoldenPrice:
        // The levels are multiples of one price and are scaled one by one: from a price of 20 a
        // ratio of 0.5 gives the level at 10.
        for (int k = 0; k < DrawnLevelCount(tool) && !hit; ++k)
            hit = std::abs(y - yOf(r.a.price1 * DrawnLevelRatio(tool, k))) < 6;
        break;
    case kToolGoldenTarget: {
        // The level through each of the three points is hit at any x; near the point itself its
        // anchor is taken as well.
        if (std::abs(y - y0) <= 5) {
            hit = true;
            anchor = std::abs(x - x0) <= 5 ? 1 : 0;
        } else if (std::abs(y - y1) <= 5) {
            hit = true;
            anchor = std::abs(x - x1) <= 5 ? 2 : 0;
        } else if (std::abs(y - y2) <= 5) {
            hit = true;
            anchor = std::abs(x - x2) <= 5 ? 3 : 0;
        } else {
            hit = (x0 != kNoX && x1 != kNoX && near(x0, y0, x1, y1)) || (x1 != kNoX && x2 != kNoX && near(x1, y1, x2, y2));
            // The move from the first to the second price is projected from the third. With prices
            // 10, 14 and 12 a ratio of 0.5 gives 4 * 0.5 + 12 = 14.
            for (int k = 0; k < DrawnLevelCount(tool) && !hit; ++k)
                hit = std::abs(y - yOf((r.a.price1 - r.price0) * DrawnLevelRatio(tool, k) + r.a.price2)) < 6;
        }
        break;
    }
    default:
        break;
    }
    if (!hit)
        return 0;
    input.selection.selActive = 1;
    input.selection.selDragging = 1;
    // 30 marks the selection as a drawn line, with selEntry as its index in the table.
    // OnDrawToolCommand and OnLButtonUp test for this value; for other kinds selEntry is a slot of
    // the pane.
    input.selection.selKind = 30;
    input.selection.selPane = static_cast<uint8_t>(pane);
    input.selection.selEntry = static_cast<int16_t>(index);
    input.selection.selLastPoint = POINT{pt.x + rect.left, pt.y + rect.top};
    input.selection.selAnchor = static_cast<int16_t>(anchor);
    // With selMoved at 0 a plain click writes nothing back on release, and with dragStarted at 0
    // the first move sets up the drag anew.
    input.selection.selMoved = 0;
    drawing.dragStarted = 0;
    return 1;
}

// Fills the record just behind the counted lines and does not count it; CompleteLine does that at
// the end. A 0 means the press was refused, and PlaceLinePress then drops the tool.
int CFxtUnit::BeginDrawnLine(CDC* dc, POINT pt)
{
    (void)dc;
    if (hasOverlay) {
        DrawnWarn(ownerView, "在叠加品种时不能画线!");
        return 0;
    }
    DrawnLineTable& table = DrawnLines();
    if (table.count >= kMaxDrawnLines) {
        DrawnWarn(ownerView, "画线空间已满,不能再画新的自画线!\n请删除其它画线再画新线.");
        return 0;
    }
    const int index = std::max(table.count, 0);
    int pane = -1;
    for (int i = 0; i < geo.paneCount; ++i) {
        const RECT& r = geo.panes[i].plotRect;
        // Right and bottom edges do not belong to a plot, so a point on a shared border falls into
        // one pane.
        if (pt.x - rect.left >= r.left && pt.x - rect.left < r.right && pt.y - rect.top >= r.top &&
            pt.y - rect.top < r.bottom) {
            pane = i;
            break;
        }
    }
    if (pane < 0)
        return 0;
    const FxtEntry* first = geo.panes[pane].entries[0];
    if (!first)
        return 0;
    if (IsRegressionTool(drawing.tool) && first->kind != FXK_KLINE) {
        DrawnWarn(ownerView, "一般指标线上不允许画线性回归等画线!");
        return 0;
    }
    drawing.pane = pane;
    const RECT& plot = geo.panes[pane].plotRect;
    drawing.paneRect = RECT{plot.left + rect.left, plot.top + rect.top, plot.right + rect.left, plot.bottom + rect.top};
    // The mouse is held inside the plot until EndPanDrag frees it at button up. The cursor change
    // counted below is taken back there too, in OnLButtonUp.
    ConfineMouse(&plot);
    SetUnitCursor(Qt::CrossCursor);
    ++input.cursorChanges;
    DrawnLineRecord& r = DrawnLineAt(index);
    // The record is cleared first, which also leaves the copied chart name with a closing zero, as
    // at most one byte less than the field is copied.
    std::memset(&r, 0, sizeof r);
    DrawnPutCode(r, stock);
    std::memcpy(r.chartName, first->name, strnlen(first->name, sizeof r.chartName - 1));
    r.tool = drawing.tool;
    r.period = period;
    drawing.paneBars = bars();
    // A candle pane below the first shows a stock of its own, so the line is filed under that
    // stock and measured on its bars.
    if (pane != 0 && first->kind == FXK_KLINE) {
        DrawnPutCode(r, RecordOf(EntryStock(first)));
        drawing.paneBars = first->bars;
    }
    // Needs drawing.pane and the tool in the record, both set above. The second anchor is then
    // unset, which is how TrackNewLine and the button-up code see that the mouse has not moved
    // yet.
    PointToAnchor(pt, index, 0);
    drawing.anchors[0] = pt;
    drawing.anchors[1] = Unset();
    return 1;
}

// Painting the same line a second time takes it off the screen. The old line must therefore be
// painted before an anchor or the slope changes, and the new one after.
void CFxtUnit::TrackNewLine(CDC* dc, POINT pt, int index)
{
    POINT* P = drawing.anchors;
    if (hasOverlay || (pt.x == P[1].x && pt.y == P[1].y) || index < 0 || index >= kMaxDrawnLines)
        return;
    if (PointSet(P[0]) && PointSet(P[1]))
        PaintDrawnLine(dc, index, 0, 7);
    DrawnLineRecord& r = DrawnLineAt(index);
    if (drawing.tool == kToolGoldenTarget)
        P[std::clamp(drawing.point, 0, 2)] = pt;
    else if ((drawing.tool == kToolChannel || drawing.tool == kToolParallel) && drawing.point == 2)
        P[2] = pt;
    else
        P[1] = pt;
    // While the line is tracked, date1 holds a distance in bars: anchors at bars 12 and 17 give 5.
    // On release PointToAnchor writes a date there.
    if (drawing.tool == kToolCycle)
        r.a.date1 = XToBarIndex(P[1].x - rect.left) - XToBarIndex(P[0].x - rect.left);
    if (!PointSet(P[0]) || !PointSet(P[1]))
        return;
    r.slope = SlopeOfAnchors();
    PaintDrawnLine(dc, index, 0, 7);
}

// Runs once per drag; later calls return at dragStarted. It loads the record's anchors as screen
// points, and the moves then work on those.
void CFxtUnit::StartLineDrag(int index, int cursor)
{
    if (drawing.dragStarted || input.selection.selPane >= geo.paneCount)
        return;
    drawing.dragStarted = 1;
    SetUnitCursor(cursor);
    ++input.cursorChanges;
    // Must come before the anchors are converted, since AnchorToPoint scales prices by
    // drawing.pane.
    drawing.pane = input.selection.selPane;
    const RECT& plot = geo.panes[drawing.pane].plotRect;
    drawing.paneRect = RECT{plot.left + rect.left, plot.top + rect.top, plot.right + rect.left, plot.bottom + rect.top};
    const FxtEntry* first = geo.panes[drawing.pane].entries[0];
    drawing.paneBars = first && first->kind == FXK_KLINE ? first->bars : bars();
    for (int k = 0; k < 3; ++k)
        drawing.anchors[k] = AnchorToPoint(index, k);
    // Holds for the length of the drag; Clear takes it back.
    drawing.colourOverride = SchemeColour(kSlotIndicator1 + 4);
}

// Price change per bar, not per pixel: 20.0 at bar 10 and 22.0 at bar 14 give 0.5. Two anchors on
// one bar would divide by zero and get kVerticalSlope instead.
float CFxtUnit::SlopeOfAnchors() const
{
    const int i0 = XToBarIndex(drawing.anchors[0].x - rect.left), i1 = XToBarIndex(drawing.anchors[1].x - rect.left);
    if (i0 == i1)
        return kVerticalSlope;
    const double p0 = YToValue(drawing.pane, drawing.anchors[0].y - rect.top),
                 p1 = YToValue(drawing.pane, drawing.anchors[1].y - rect.top);
    const double slope = (p1 - p0) / (i1 - i0);
    return std::isfinite(slope) ? static_cast<float>(slope) : kVerticalSlope;
}

void CFxtUnit::MoveDrawnLine(CDC* dc, POINT pt)
{
    const POINT last = input.selection.selLastPoint;
    const int index = input.selection.selEntry;
    if (hasOverlay || (pt.x == last.x && pt.y == last.y) || index < 0 || index >= kMaxDrawnLines)
        return;
    // The first move draws the line once, every later one erases the last.
    StartLineDrag(index, Qt::SizeAllCursor);
    PaintDrawnLine(dc, index, 0, 7);
    const int dx = pt.x - last.x, dy = pt.y - last.y;
    // The screen anchors move by the exact pixels while the record snaps to bars, so rounding does
    // not add up over many small moves. Unset anchors stay unset.
    for (POINT& p : drawing.anchors)
        if (PointSet(p)) {
            p.x += dx;
            p.y += dy;
        }
    const int tool = DrawnLineAt(index).tool;
    // The records of these tools follow every move; the others keep their old dates and prices
    // until OnLButtonUp writes them.
    if (tool == kToolStraight || tool == kToolParallel || tool == kToolGoldenTarget)
        for (int k = 0; k < 3; ++k)
            PointToAnchor(drawing.anchors[k], index, k);
    PaintDrawnLine(dc, index, 0, 7);
    input.selection.selLastPoint = pt;
    input.selection.selMoved = 1;
}

void CFxtUnit::MoveDrawnAnchor(CDC* dc, POINT pt)
{
    const POINT last = input.selection.selLastPoint;
    const int index = input.selection.selEntry;
    // The selection counts anchors from 1, so 0, the line as a whole, becomes -1 and is turned
    // away below.
    const int which = input.selection.selAnchor - 1;
    if (hasOverlay || (pt.x == last.x && pt.y == last.y) || index < 0 || index >= kMaxDrawnLines || which < 0 ||
        which > 2)
        return;
    StartLineDrag(index, Qt::SizeFDiagCursor);
    PaintDrawnLine(dc, index, 0, 7);
    drawing.anchors[which].x += pt.x - last.x;
    drawing.anchors[which].y += pt.y - last.y;
    DrawnLineRecord& r = DrawnLineAt(index);
    if (r.tool == kToolStraight || r.tool == kToolParallel) {
        // The slope must be renewed before the second painting. The dates and prices of the moved
        // anchor reach the record on release.
        r.slope = SlopeOfAnchors();
    } else if (r.tool == kToolGoldenTarget) {
        const double v = YToValue(drawing.pane, drawing.anchors[which].y - rect.top);
        float& price = which == 0 ? r.price0 : which == 1 ? r.a.price1 : r.a.price2;
        if (std::isfinite(v))
            price = static_cast<float>(v);
    }
    PaintDrawnLine(dc, index, 0, 7);
    input.selection.selLastPoint = pt;
    input.selection.selMoved = 1;
}

// Later lines get an index one lower, so an index held elsewhere, such as selEntry, no longer
// fits. The callers clear the selection afterwards.
void CFxtUnit::DeleteDrawnLine(int index)
{
    DrawnLineTable& t = DrawnLines();
    if (index < 0 || index >= std::min(t.count, kDrawnLinesInUse))
        return;
    // The lines after it move up; the records past the lines in use are
    // all zero and stay so (moving them too would copy 1.8 MB a delete).
    const int used = std::min(t.count, kMaxDrawnLines);
    for (int i = index; i + 1 < used; ++i)
        t.lines[static_cast<size_t>(i)] = t.lines[static_cast<size_t>(i) + 1];
    --t.count;
    t.lines[static_cast<size_t>(t.count)].fill(0);
}

void CFxtUnit::OnDrawToolCommand(int command)
{
    if (command == 4105) {
        drawing.Clear();
        return;
    }
    if (command == kToolDelete) {
        if (input.selection.selKind == 30) {
            const int i = input.selection.selEntry;
            // The last record of the table is the spare one for a line in the making and cannot be
            // deleted as a selected line.
            if (i < 0 || i > kMaxDrawnLines - 2)
                return;
            DeleteDrawnLine(i);
            ClearSelection();
            Repaint();
            return;
        }
        // With no drawn line selected, the command means all lines of the current stock, in every
        // period and pane, after a question. Lines of other stocks stay.
        DrawnLineTable& t = DrawnLines();
        bool any = false;
        for (int i = 0; i < t.count && !any; ++i)
            any = DrawnLineOf(DrawnLineAt(i), stock);
        if (!any) {
            Repaint();
            return;
        }
        if (DrawnWarn(ownerView, "您要删除所有的画线吗 ?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            for (int i = 0; i < t.count;)
                if (DrawnLineOf(DrawnLineAt(i), stock))
                    DeleteDrawnLine(i); // the line moved into its place is tested next
                else
                    ++i;
            ClearSelection();
        }
        Repaint();
        return;
    }
    if (!IsLineTool(command))
        return;
    drawing.tool = command;
    drawing.anchors[2] = POINT{};
    // From here the mouse places a line: the first press goes to PlaceLinePress with point at 0,
    // and FindDrawnLineAt finds nothing.
    drawing.placing = 1;
}

// The finished record already stands at index count, so raising the count is what keeps it. An
// uncounted record is overwritten by the next line.
void CFxtUnit::CompleteLine()
{
    drawing.Clear();
    DrawnLineTable& t = DrawnLines();
    if (t.count < kDrawnLinesInUse) {
        ++t.count;
    } else {
        // The line was made in the spare record: it is not kept.
        t.lines[kMaxDrawnLines - 1].fill(0);
        DrawnWarn(ownerView, "不能再画新的线了!");
    }
    Repaint();
}

void CFxtUnit::PlaceLinePress(CDC* dc, POINT pt)
{
    if (toolTip) {
        toolTip->Activate(FALSE);
        toolTip->UpdateTipText("", nullptr, 0);
    }
    tipText.clear();
    const int index = std::clamp(DrawnLines().count, 0, kMaxDrawnLines - 1);
    if (drawing.point == 0) {
        // Advanced before the attempt; a refusal clears the whole state, so the tool must be
        // chosen again.
        drawing.point = 1;
        if (!BeginDrawnLine(dc, pt))
            drawing.Clear();
        return;
    }
    // Reached by the later press of a three-point tool: point is 2 after the first release, so
    // this sets the third anchor, and the step to 3 completes the line.
    PointToAnchor(pt, index, drawing.point);
    if (drawing.point <= 2)
        drawing.anchors[drawing.point] = pt;
    ++drawing.point;
    if (drawing.Complete())
        CompleteLine();
}

// Tells whether the button ended a pan. The mouse is freed and the button state cleared in either
// case, so it must run at every button up.
bool CFxtUnit::EndPanDrag()
{
    FreeMouse();
    input.mouseButtonDown = 0;
    if (!(input.panMode || input.dragStartBar > 0))
        return false;
    // Pan mode stays on; the drag ends.
    input.dragPane = 0;
    if (input.panMode)
        input.panMode = 1;
    input.dragStartBar = 0;
    return true;
}

// Ends whichever drag was running. The pan comes first, then the zoom box; after that a line being
// placed takes precedence over a dragged selection. leftDown is cleared last because the zoom box
// still reads it.
int CFxtUnit::OnLButtonUp(CDC* dc, int x, int y)
{
    if (!EndPanDrag() && (input.cursorChanges || input.splitDragging)) {
        input.cursorChanges = std::max(input.cursorChanges - 1, 0);
        if (input.splitDragging)
            MovePaneBoundary();
        input.splitDragging = 0;
        SetUnitCursor(Qt::ArrowCursor);
    }
    if (input.boxing) {
        input.boxing = 0;
        if (input.leftDown && input.boxEnd.x + input.boxEnd.y > 0 && std::abs(input.boxEnd.x - input.boxStart.x) > 10) {
            const int a = XToBarOffset(input.boxStart.x - rect.left), b = XToBarOffset(x - rect.left);
            const int d = b - a;
            // A box drawn to the left or over fewer than 5 bars does not zoom. From offset 10 to
            // 40 with firstVisible at 100 and 500 bars, d is 30, the range becomes 109 to 139 and
            // 30 slots are wanted.
            if (d >= 5) {
                geo.firstVisible += a;
                geo.lastVisible = geo.firstVisible + d;
                // When the box reaches the last bar, four more bars are taken in on the left and
                // as many slots added: with 141 bars the same box starts at 106 and wants 34
                // slots.
                if (geo.lastVisible >= data.barCount - 1) {
                    geo.firstVisible = std::max(geo.firstVisible - 4, 0);
                    geo.wantedSlots = d + 4;
                } else {
                    geo.firstVisible = std::max(geo.firstVisible - 1, 0);
                    --geo.lastVisible;
                    geo.wantedSlots = d;
                }
                input.cursorIndex = -1;
            }
            LayoutBars(1, 0);
            ComputeScaleSteps();
            Repaint();
        }
    }
    if (drawing.placing) {
        const int index = std::clamp(DrawnLines().count, 0, kMaxDrawnLines - 1);
        // A click without a move gives the second point where it ended.
        if (!PointSet(drawing.anchors[1]) && PointSet(drawing.anchors[0]))
            drawing.anchors[1] = POINT{x, y};
        PointToAnchor(drawing.anchors[1], index, 1);
        ++drawing.point;
        if (drawing.tool == kToolText) {
            // Placing is already off while the dialog runs. The record at index is filled but not
            // yet counted, so it can still be dropped.
            drawing.Clear();
            std::string text;
            COLORREF colour = CurrentTextToolSettings().colour;
            ChartDialogs* dialogs = ChartDialogs::Get();
            const int answer =
                dialogs ? dialogs->RunTextTool(*this, &text, &colour) : RunTextToolDialog(*this, &text, &colour);
            DrawnLineRecord& r = DrawnLineAt(index);
            if (answer == IDOK && !text.empty()) {
                std::memset(r.text, 0, sizeof r.text);
                // At most 200 bytes of the note are kept.
                std::memcpy(r.text, text.data(), std::min<size_t>(text.size(), 200));
                r.colourSet = 1;
                r.fontSize = std::clamp(CurrentTextToolSettings().fontSize, 1, 50);
                r.colour = colour & 0xFFFFFF;
                r.enteredWidth = dc ? dc->GetTextExtent(r.Text().c_str()).cx : 0;
                CompleteLine();
            } else {
                // A cancelled or empty note is dropped.
                std::memset(&r, 0, sizeof r);
                Repaint();
            }
        } else if (drawing.Complete()) {
            CompleteLine();
        }
    } else if (input.selection.selDragging) {
        input.selection.selDragging = 0;
        if (input.selection.selKind == 30) {
            // Anchors are written back only after a real move. Without one they were not loaded
            // from the record, and writing them would replace its dates and prices.
            if (input.selection.selMoved && input.selection.selEntry >= 0 &&
                input.selection.selEntry < kMaxDrawnLines && drawing.dragStarted)
                for (int k = 0; k < 3; ++k)
                    PointToAnchor(drawing.anchors[k], input.selection.selEntry, k);
            drawing.Clear();
            Repaint();
        } else {
            DropDraggedEntry(x, y);
        }
    }
    input.leftDown = 0;
    return 1;
}

// Takes window coordinates. A drop on the date strip opens a new pane, a drop on a pane adds the
// entry there; selCopy decides whether the source stays. Candles are not moved, and a drop
// elsewhere does nothing.
void CFxtUnit::DropDraggedEntry(int wx, int wy)
{
    if (geo.paneCount <= 0 || input.selection.selPane >= geo.paneCount || input.selection.selEntry < 0 ||
        input.selection.selEntry >= kFxtMaxSlots)
        return;
    FxtEntry* e = geo.panes[input.selection.selPane].entries[input.selection.selEntry];
    if (!e)
        return;
    const int x = wx - rect.left, y = wy - rect.top;
    if (wy > rect.bottom - kFxtDateStrip && wx < rect.right) {
        if (e->kind == FXK_KLINE || geo.paneCount >= kFxtMaxPanes)
            return;
        if (e->kind == FXK_INDICATOR)
            PushRemoved(e);
        FxtSignalMemory& m = FxtSignals();
        // Steps through 0 to 10 and back to 0 at each such drop, even when the entry then comes
        // from the removed ones.
        m.paneTurn = (m.paneTurn + 1) % 11;
        FxtEntry* fresh = nullptr;
        // The most recently removed indicator is taken first; when there is none, the user's
        // favourites supply the name at the current turn.
        if (data.removedCount > 0) {
            --data.removedCount;
            const FxtRemovedIndicator r = data.removedIndicators[data.removedCount];
            data.removedIndicators[data.removedCount] = FxtRemovedIndicator{};
            fresh = AddEntry(r.kind, r.formulaNo, -1);
        } else {
            const auto& names = UserSettings().FavUseZb;
            const size_t at = static_cast<size_t>(m.paneTurn);
            fresh = AddEntryByName(FXK_INDICATOR, at < names.size() ? names[at].c_str() : "", -1);
        }
        if (!fresh)
            return;
        FxtPane& p = geo.panes[geo.paneCount];
        p = FxtPane{};
        p.entries[0] = fresh;
        p.entryCount = 1;
        // The buffers must have their size before the entry is calculated, and its values must
        // exist before the ranges of entry and pane are taken.
        SizeEntryBuffers(fresh, data.barCount);
        RecalcEntry(fresh);
        CalcEntryRange(fresh, geo.lastVisible - geo.visibleCount + 1);
        const int added = geo.paneCount;
        ++geo.paneCount;
        CalcPaneRange(added);
        geo.panesDirty = 1;
        if (!input.selection.selCopy)
            RemoveEntry(input.selection.selPane, e, 0);
        Repaint();
        return;
    }
    for (int i = 0; i < geo.paneCount; ++i) {
        FxtPane& p = geo.panes[i];
        if (!(x >= p.paneRect.left && x < p.paneRect.right && y >= p.paneRect.top && y < p.paneRect.bottom))
            continue;
        if (input.selection.selKind == FXK_KLINE || p.entryCount >= kFxtMaxSlots)
            return;
        // An entry dropped on the pane it came from is found here, so nothing changes.
        for (int k = 0; k < p.entryCount; ++k)
            if (p.entries[k] == e)
                return;
        // The target gets a new entry of the same kind and formula. The source is removed after
        // that, so a failed addition loses nothing.
        FxtEntry* added = AddEntry(e->kind, e->formulaNo, -1);
        if (!added)
            return;
        p.entries[p.entryCount++] = added;
        if (!input.selection.selCopy)
            RemoveEntry(input.selection.selPane, e, 0);
        geo.barsDirty = 1;
        Repaint();
        return;
    }
}

// Text and colour are handed back whatever the answer was, so the caller must look at the result
// before using them. Either pointer may be null. An owner that is not a QWidget gives a dialog
// without a parent.
int RunTextToolDialog(CFxtUnit& unit, std::string* text, COLORREF* colour)
{
    CTextToolDlg dlg(dynamic_cast<QWidget*>(unit.ownerView));
    dlg.m_bAdd = TRUE;
    const int answer = dlg.DoModal();
    if (text)
        *text = dlg.m_strText;
    if (colour)
        *colour = dlg.colour();
    return answer;
}
