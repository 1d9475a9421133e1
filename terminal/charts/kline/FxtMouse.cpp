// The K-line unit's mouse: the XOR cross-hair, the hit test of what lies
// under a point, hovering, and the drags that the buttons start (pan, the
// date strip, boxes, pane boundaries, entries).

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/userfiles/SmallUserFiles.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "shared/TextConvert.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kMouseCtrlBit = 0x04000000u;
constexpr int kMouseNear = 5;        // pixels from a line that still hit it
// OnContextMenu tests the width of a right-button box against its own literal 10, so the two have
// to change together.
constexpr int kMouseBoxMinimum = 10; // a box narrower than this is a click
constexpr uint32_t kMouseCmdZoomUnit = 4021;
constexpr uint32_t kMouseCmdMinuteChart = 4331;

// XORing this onto the background gives the text colour, and XORing it again restores the
// background. White FFFFFF and text 000080 give FFFF7F, and FFFFFF ^ FFFF7F is 000080.
COLORREF MouseXorColour() { return SchemeColour(kSlotBackground) ^ SchemeColour(kSlotChartText); }

bool MouseInRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Sets the cursor just when the shape differs, and does nothing for an owner that is not a widget.
void MouseSetCursor(CUnitHost* owner, Qt::CursorShape shape)
{
    if (QWidget* view = dynamic_cast<QWidget*>(owner))
        if (view->cursor().shape() != shape)
            view->setCursor(shape);
}

} // namespace

void CFxtUnit::SetUnitCursor(int shape) { MouseSetCursor(ownerView, static_cast<Qt::CursorShape>(shape)); }

// Takes a point in view coordinates. Drawing is its own inverse: a second call with the same
// point, colours and layout removes the cross, which is what EraseCrossHair relies on.
void CFxtUnit::DrawCrossAt(CDC* dc, POINT p)
{
    if (!dc)
        return;
    // Straight on the pixels when the DC draws on an image of its own at
    // its origin: the XOR of a few thousand pixels, nothing more.
    QImage* image = dc->surface();
    const CPoint origin = dc->GetViewportOrg();
    // bits() makes a deep copy of an image that shares its data, so a shared one takes the slower
    // way. The 32-bit format is needed for the four-byte steps, and the zero origin because points
    // are used as pixel positions.
    if (image && image->isDetached() && image->format() == QImage::Format_RGB32 && origin.x == 0 &&
        origin.y == 0) {
        const COLORREF c = MouseXorColour();
        // A COLORREF keeps red in its low byte while the image keeps blue there, so the ends swap:
        // COLORREF 0x0000FF becomes 0x00FF0000. The top byte stays 0 and the XOR leaves the
        // image's fourth byte alone.
        const uint32_t bits = (uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
        const int w = image->width(), h = image->height();
        // The pixels are reached once: a row each, down the column of p.x.
        uchar* const base = image->bits();
        const qsizetype stride = image->bytesPerLine();
        if (p.x >= 0 && p.x < w)
            for (int i = 0; i < geo.paneCount; ++i) {
                const RECT& r = geo.panes[i].paneRect;
                // The first 16 pixels of each pane, its title strip, are left out. Both ends are
                // cut to the image because the writes below have no clipping of their own.
                const int top = std::max(rect.top + r.top + 16, 0), bottom = std::min(rect.top + r.bottom, h);
                uchar* at = base + top * stride + qsizetype(p.x) * 4;
                for (int y = top; y < bottom; ++y, at += stride)
                    *reinterpret_cast<uint32_t*>(at) ^= bits;
            }
        if (p.y >= 0 && p.y < h) {
            auto* line = reinterpret_cast<uint32_t*>(base + p.y * stride);
            // The horizontal line stops at the value axis.
            const int x1 = std::min(rect.left + geo.valueAxisRect.left, w);
            for (int x = std::max(rect.left + clientRect.left, 0); x < x1; ++x)
                line[x] ^= bits;
        }
        return;
    }
    // Otherwise one-pixel strips XORed in the cross-hair colour.
    CBrush brush(MouseXorColour());
    CBrush* old = dc->SelectObject(&brush);
    for (int i = 0; i < geo.paneCount; ++i) {
        const RECT& r = geo.panes[i].paneRect;
        dc->PatBlt(p.x, rect.top + r.top + 16, 1, r.bottom - r.top - 16, PATINVERT);
    }
    dc->PatBlt(rect.left + clientRect.left, p.y, geo.valueAxisRect.left - clientRect.left, 1, PATINVERT);
    // The old brush goes back before the local one is destroyed at the end of the method.
    dc->SelectObject(old);
}

// Toggles the cross and notes where it was drawn. A shown cross must be erased before the point
// moves; otherwise the old one stays on screen and crossShown flips to 0. The mouse's cross takes
// precedence over the keyboard's.
void CFxtUnit::XorCrossHair(CDC* dc)
{
    POINT p;
    if (input.mouseCrossOn && input.mouseCrossPt.x > 0) {
        // The stored points are relative to the unit, while DrawCrossAt wants view coordinates.
        p = POINT{input.mouseCrossPt.x + rect.left, input.mouseCrossPt.y + rect.top};
        input.homePresses = input.endPresses = 0;
    } else if (input.keyCursorOn && (input.keyCursorPt.x > 0 || input.keyCursorPt.y > 0)) {
        p = POINT{input.keyCursorPt.x + rect.left, input.keyCursorPt.y + rect.top};
    } else {
        return;
    }
    DrawCrossAt(dc, p);
    input.crossShown = !input.crossShown;
    input.crossAt = p;
}

void CFxtUnit::EraseCrossHair(CDC* dc)
{
    // Uses the noted point and not the current one, which may have moved since the cross was
    // drawn.
    if (input.crossShown)
        DrawCrossAt(dc, input.crossAt);
    input.crossShown = 0;
}

// Switches off both the mouse's and the keyboard's cross and forgets their points. A cursorIndex
// of -1 stands for no bar.
void CFxtUnit::ClearCrossHair(CDC* dc)
{
    EraseCrossHair(dc);
    input.keyCursorPt = POINT{};
    input.mouseCrossOn = 0;
    input.mouseCrossPt = POINT{};
    input.keyCursorOn = 0;
    input.cursorIndex = -1;
}

// Takes a rectangle relative to the unit and stores it in view coordinates for ClampToClip.
// Grabbing the mouse keeps the moves coming when it leaves the widget during a drag; a grab held
// by another widget is respected.
void CFxtUnit::ConfineMouse(const RECT* r)
{
    if (!r)
        return;
    input.mouseClip = RECT{r->left + rect.left, r->top + rect.top, r->right + rect.left, r->bottom + rect.top};
    input.mouseClipped = 1;
    if (QWidget* view = dynamic_cast<QWidget*>(ownerView))
        if (view->isVisible() && !QWidget::mouseGrabber())
            view->grabMouse();
}

void CFxtUnit::FreeMouse()
{
    if (!input.mouseClipped)
        return;
    input.mouseClipped = 0;
    if (QWidget* view = dynamic_cast<QWidget*>(ownerView))
        if (QWidget::mouseGrabber() == view)
            view->releaseMouse();
}

// The right and bottom edges are outside, so 10 to 110 allows 10 to 109 and an x of 150 becomes
// 109. The inner max covers an empty rectangle, since std::clamp requires its lower bound not to
// exceed the upper one.
void CFxtUnit::ClampToClip(int* x, int* y) const
{
    if (!input.mouseClipped)
        return;
    *x = std::clamp(*x, static_cast<int>(input.mouseClip.left),
                    static_cast<int>(std::max(input.mouseClip.left, input.mouseClip.right - 1)));
    *y = std::clamp(*y, static_cast<int>(input.mouseClip.top),
                    static_cast<int>(std::max(input.mouseClip.top, input.mouseClip.bottom - 1)));
}

// Looks at the height alone, relative to the unit, so a point beside a pane, such as on the value
// axis, still gives that pane.
int CFxtUnit::PaneAt(int y) const
{
    for (int i = 0; i < geo.paneCount; ++i)
        if (y >= geo.panes[i].paneRect.top && y < geo.panes[i].paneRect.bottom)
            return i;
    return -1;
}

// The part of HitTest for trade system and colour-K entries. Returns 1 with the selection filled
// in, or 0 with the selection untouched.
int CFxtUnit::HitSignalMark(int pane, int slot, int bar, int x, int y)
{
    if (!hasSignalCaption || pane < 0 || pane >= geo.paneCount || slot < 0 || slot >= kFxtMaxSlots)
        return 0;
    FxtEntry* e = geo.panes[pane].entries[slot];
    if (!e)
        return 0;
    auto select = [&](int kind) {
        input.selection.selActive = 1;
        input.selection.selKind = static_cast<uint8_t>(kind);
        input.selection.selPane = static_cast<uint8_t>(pane);
        input.selection.selEntry = static_cast<int16_t>(slot);
        input.selection.selValue = e->formulaNo;
        return 1;
    };
    // The caption has to belong to this very entry; the rectangle alone does not tell whose it is.
    if (e->kind == FXK_COLORK && colorKCaption.entry == e && MouseInRect(colorKCaption.rect, x, y))
        return select(FXK_COLORK);
    if (e->kind != FXK_TRADESYS)
        return 0;
    if (tradeSysCaption.entry == e && MouseInRect(tradeSysCaption.rect, x, y))
        return select(FXK_TRADESYS);
    if (hasOverlay || bar < 0 || bar >= data.barCount || !bars())
        return 0;
    const KLineBar& b = Bar(bar);
    auto counts = [](float v) { return !IsInvalidValue(v) && std::isfinite(v) && std::fabs(v) > 0.1f; };
    if (counts(e->Value(0, bar)) && std::abs(y - (ValueToY(0, b.low, 0) + 8)) <= kMouseNear)
        return select(FXK_TRADESYS);
    if (counts(e->Value(1, bar)) && std::abs(y - (ValueToY(0, b.high, 0) - 8)) <= kMouseNear)
        return select(FXK_TRADESYS);
    return 0;
}

int CFxtUnit::HitTest(int wx, int wy)
{
    const int x = wx - rect.left, y = wy - rect.top;
    // Cleared up front, so a miss leaves nothing selected. Callers that want to keep the selection
    // must save it themselves.
    ClearSelection();
    int pane = -1;
    for (int i = 0; i < geo.paneCount; ++i) {
        const RECT& r = geo.panes[i].paneRect;
        // activePane also follows a point in the 16 pixels above a pane, whereas a hit needs the
        // pane's own rectangle.
        if (y >= r.top - 16 && y < r.bottom && x >= clientRect.left && x < clientRect.right)
            geo.activePane = static_cast<int16_t>(i);
        if (MouseInRect(r, x, y)) {
            pane = i;
            break;
        }
    }
    if (pane < 0)
        return 0;
    const FxtPane& p = geo.panes[pane];
    // Points beyond the bars fall on the nearest one: with 500 bars, firstVisible 400 and offset
    // 120, 520 becomes 499. Without bars it is -1 and the tests that need values are skipped.
    const int b = data.barCount > 0 ? std::clamp(XToBarOffset(x) + geo.firstVisible, 0, data.barCount - 1) : -1;
    auto select = [&](int kind, int slot, int value, int line) {
        input.selection.selActive = 1;
        input.selection.selKind = static_cast<uint8_t>(kind);
        input.selection.selPane = static_cast<uint8_t>(pane);
        input.selection.selEntry = static_cast<int16_t>(slot);
        input.selection.selValue = value;
        input.selection.selLine = static_cast<uint8_t>(line);
    };
    for (int slot = 0; slot < p.entryCount && slot < kFxtMaxSlots; ++slot) {
        FxtEntry* e = p.entries[slot];
        if (!e)
            continue;
        if (b >= 0) {
            if (e->kind == FXK_THUNDER && y >= p.plotRect.top - 13 && y <= p.plotRect.top + 3 &&
                e->Value(0, b) > 0.0001f) {
                select(FXK_THUNDER, slot, static_cast<int>(e->Value(1, b)), 0);
                return 1;
            }
            if (e->kind == FXK_TRADESYS || e->kind == FXK_COLORK) {
                if (HitSignalMark(pane, slot, b, x, y))
                    return 1;
            } else if (e->kind == FXK_INDICATOR) {
                for (int k = 0; k < e->lineCount && k < kFxtLines; ++k) {
                    const float v = e->Value(k, b);
                    if (IsInvalidValue(v) || !std::isfinite(v))
                        continue;
                    if (std::abs(ValueToY(pane, v, slot) - y) <= kMouseNear) {
                        select(FXK_INDICATOR, slot, e->formulaNo, k);
                        return 1 | k << 16;
                    }
                }
            } else if (e->kind == FXK_KLINE && e->bars && b < e->capacity && !IsEmptyBar(e->bars[b])) {
                // The x position merely picks the bar, so the gap beside a candle counts too. The
                // two heights are ordered below because y runs against the value.
                const int yh = ValueToY(pane, e->bars[b].high, slot), yl = ValueToY(pane, e->bars[b].low, slot);
                if (y >= std::min(yh, yl) && y <= std::max(yh, yl)) {
                    // With colour-K on, a bar of the main pane selects the colouring entry instead
                    // of the bars. If that entry is not in this pane, the bars are selected after
                    // all.
                    if (pane == 0 && hasColorK && colorKCaption.entry) {
                        for (int j = 0; j < p.entryCount; ++j)
                            if (p.entries[j] == colorKCaption.entry) {
                                select(FXK_COLORK, j, colorKCaption.entry->formulaNo, 0);
                                return 1;
                            }
                    }
                    select(FXK_KLINE, slot, e->formulaNo, 0);
                    return 1;
                }
            }
        }
        {
            // Tested within the slot loop, so an earlier slot wins over a drawn line, and a pane
            // without entries does not get here.
            const int line = FindDrawnLineAt(pane, POINT{wx, wy});
            if (line >= 0) {
                select(30, line, 0, 0);
                return 1;
            }
        }
        if (y >= p.paneRect.top && y < p.plotRect.top) {
            for (int t = 0; t < p.titleItemCount && t < kFxtTitleItems; ++t) {
                const FxtTitleItem& item = p.titleItems[t];
                // Title rectangles are stored relative to the pane and are shifted here to the
                // unit.
                const RECT r{item.left + p.paneRect.left, item.top + p.paneRect.top, item.right + p.paneRect.left,
                             item.bottom + p.paneRect.top};
                if (item.entry == slot && MouseInRect(r, x, y) && e->kind == FXK_INDICATOR) {
                    select(FXK_INDICATOR, slot, e->formulaNo, item.line);
                    return 1 | item.line << 16;
                }
            }
        }
        if (b >= 0 && y > p.plotRect.bottom &&
            (e->kind == FXK_GBBQ || e->kind == FXK_FC || e->kind == FXK_GGBW) && e->Value(0, b) > 0.0001f) {
            select(e->kind, slot, static_cast<int>(e->Value(1, b)), 0);
            return 1;
        }
    }
    return 0;
}

// The first matching state takes the move: placing a line, panning, the date strip, dragging a
// line, dragging an entry, a box, then hovering. Panning and the date strip return early; branches
// that fall through reach the cross-hair and the feed at the end.
int CFxtUnit::OnMouseMove(CDC* dc, int wx, int wy)
{
    // A repeated point does no work. Code that needs a pass at the same place has to reset
    // lastMouse first, as OnLButtonDblClk does.
    if (wx == input.lastMouse.x && wy == input.lastMouse.y)
        return 0;
    input.lastMouse = POINT{wx, wy};
    const int x = wx - rect.left, y = wy - rect.top;
    const int dateStripTop = clientRect.bottom - kFxtDateStrip;
    const bool placing = drawing.placing;
    auto steps = [this] { ComputeScaleSteps(); };
    if (placing) {
        tipText.clear();
        if (toolTip)
            toolTip->Activate(FALSE);
        MouseSetCursor(ownerView, Qt::CrossCursor);
    } else if (input.panMode) {
        MouseSetCursor(ownerView, Qt::OpenHandCursor);
        if ((input.panMode & 0x10000) && input.dragStartBar > 0 && input.dragPane >= 0 &&
            input.dragPane < geo.paneCount) {
            const int b = XToBarOffset(x) + geo.firstVisible;
            // The shift that brings the pressed value back under the mouse: pressed at 10 and now
            // over 9, dv is 1, and raising both ends of the range by 1 makes the point read 10
            // again.
            const double dv = input.dragStartValue - YToValue(input.dragPane, y);
            FxtPane& p = geo.panes[input.dragPane];
            if (input.leftDown) {
                ScrollBars(input.dragStartBar - b, 0);
                // Percent and logarithmic axes keep the main pane where it is.
                if (std::fabs(dv) > 0.0001 && !(input.dragPane == 0 && (geo.axisMode == 3 || geo.axisMode == 4))) {
                    p.maxValue += dv;
                    p.minValue += dv;
                    p.rawMax += dv;
                    p.rawMin += dv;
                }
            } else if (input.rightDown && geo.wantedSlots > 0) {
                // Amounts to the old width plus the bars moved: 100 slots and a move of 50 bars
                // give 150. With 120 bars in all that is then cut to 123, and the lower limit is
                // 20.
                int w = static_cast<int>(geo.wantedSlots *
                                         (static_cast<double>(b - input.dragStartBar) / geo.wantedSlots + 1));
                if (w > data.barCount)
                    w = data.barCount + 3;
                if (w <= 20)
                    w = 20;
                geo.wantedSlots = w;
                LayoutBars(1, 0);
                // A start value of 0 scales nothing.
                if (std::fabs(input.dragStartValue) > 1e-9 && std::fabs(dv / input.dragStartValue) > 0.01) {
                    const bool up = dv > 0.0001;
                    if (up || dv < -0.0001) {
                        p.pixelsPerUnit *= up ? 0.97 : 1.03;
                        p.maxValue *= up ? 1.03 : 0.97;
                        p.rawMax *= up ? 1.03 : 0.97;
                    }
                    // The start value is taken anew after each step, so another 3 percent step
                    // needs a further move of more than 1 percent.
                    input.dragStartValue = YToValue(input.dragPane, y);
                }
            }
            steps();
            Repaint();
        }
        return 0;
    } else if (y >= dateStripTop && x < geo.valueAxisRect.left) {
        // This branch returns before the cross-hair code, so the cross has to be removed here.
        EraseCrossHair(dc);
        if (!input.cursorChanges)
            MouseSetCursor(ownerView, Qt::SizeHorCursor);
        // A start bar of 0 means that no drag began here; the press handlers store at least 1 for
        // a real one.
        if (input.dragStartBar > 0 && geo.wantedSlots > 0) {
            const int b = XToBarIndex(x);
            if (input.leftDown) {
                const int g = b - input.dragStartBar;
                const long same = static_cast<long>(g) * (wx - input.pressPoint.x);
                // Positive when the bars and the pixels moved the same way. With 100 slots, 25
                // bars to the right give 125 and 25 to the left give 75, kept between 20 and ten
                // more than the bar count.
                if (same > 0) {
                    int w = static_cast<int>(geo.wantedSlots * (static_cast<double>(g) / geo.wantedSlots + 1));
                    w = std::clamp(w, 20, std::max(20, data.barCount + 10));
                    geo.wantedSlots = w;
                    LayoutBars(1, 0);
                    steps();
                    Repaint();
                } else if (same < 0 && static_cast<long>(g) * (wx - input.boxStart.x) < 0) {
                    // The mouse has turned back, so the direction is measured from here on.
                    input.pressPoint = POINT{wx, wy};
                }
            } else if (input.rightDown) {
                ScrollBars(input.dragStartBar - b, 1);
                steps();
                Repaint();
            }
        }
        return 0;
    } else if (input.selection.selActive && input.selection.selDragging && input.selection.selKind == 30) {
        if (input.leftDown) {
            // An anchor number of 0 moves the whole line; any other moves that one anchor.
            if (input.selection.selAnchor == 0)
                MoveDrawnLine(dc, POINT{wx, wy});
            else
                MoveDrawnAnchor(dc, POINT{wx, wy});
        }
    } else if (input.leftDown && input.selection.selActive && input.selection.selKind != 30) {
        // Over its own pane the entry merely shows the move cursor. Over another place Ctrl
        // decides between copy and move, except for bars and colour-K, which leave selCopy alone.
        const int over = PaneAt(y);
        if (over == input.selection.selPane || input.selection.selKind == FXK_COLORK ||
            input.selection.selKind == FXK_KLINE) {
            MouseSetCursor(ownerView, Qt::DragMoveCursor);
        } else {
            const bool copy = FxtKeyModifiers() & kMouseCtrlBit;
            input.selection.selCopy = copy ? 1 : 0;
            MouseSetCursor(ownerView, copy ? Qt::DragCopyCursor : Qt::DragMoveCursor);
        }
        input.selection.selDragging = 1;
        input.cursorChanges = 1;
    } else if (input.boxing) {
        if (std::abs(wx - input.boxStart.x) > kMouseBoxMinimum && !dc) {
            // Without a DC there is nothing to draw, but the end is still noted because
            // OnContextMenu judges the box by it.
            input.boxEnd = POINT{wx, wy};
        } else if (std::abs(wx - input.boxStart.x) > kMouseBoxMinimum) {
            CPen pen(PS_SOLID, 1, MouseXorColour());
            CPen* old = dc->SelectObject(&pen);
            const int rop = dc->SetROP2(R2_XORPEN);
            auto frame = [dc](POINT a, POINT b) {
                dc->MoveTo(a.x, a.y);
                dc->LineTo(b.x, a.y);
                dc->LineTo(b.x, b.y);
                dc->LineTo(a.x, b.y);
                dc->LineTo(a.x, a.y);
            };
            // A zero end means that no frame is on screen yet. Otherwise the old frame is drawn
            // once more, which under XOR removes it, before the end moves.
            if (input.boxEnd.x + input.boxEnd.y > 0)
                frame(input.boxStart, input.boxEnd);
            input.boxEnd = POINT{wx, wy};
            frame(input.boxStart, input.boxEnd);
            dc->SetROP2(rop);
            dc->SelectObject(old);
            DrawCursorLabels(dc, x, y, false);
        }
    } else {
        // Hovering tests the lines without selecting one.
        const FxtSelection kept = input.selection;
        int line = -1;
        for (int i = 0; i < geo.paneCount && line < 0; ++i)
            line = FindDrawnLineAt(i, POINT{wx, wy});
        const bool onAnchor = line >= 0 && input.selection.selAnchor != 0;
        input.selection = kept;
        if (line >= 0) {
            MouseSetCursor(ownerView, onAnchor ? Qt::SizeFDiagCursor : Qt::PointingHandCursor);
            input.cursorChanges = 1;
            return 0;
        }
        const bool corner = x >= geo.valueAxisRect.left && y >= dateStripTop;
        if (MouseInRect(geo.periodLabelRect, x, y) || corner) {
            tipText.clear();
        } else if (HitTestPaneBoundary(POINT{x, y}) < 0) {
            if (!input.cursorChanges)
                MouseSetCursor(ownerView, Qt::ArrowCursor);
            // The tip is updated when its text changes or when there is nothing to show, so moving
            // within the same text does not set it again.
            const std::string before = tipText;
            tipText.clear();
            bool shown = false;
            if (!hasOverlay && hasSignalCaption) {
                for (const FxtCaption* c : {&colorKCaption, &tradeSysCaption})
                    if (c->entry && MouseInRect(c->rect, x, y)) {
                        tipText = ConvertText(c->text);
                        shown = true;
                        break;
                    }
            }
            if (!shown && BuildHoverTip(x, y) && !tipText.empty())
                shown = true;
            if (tipText != before || !shown)
                ShowHoverTip(shown ? tipText.c_str() : nullptr);
            DrawCursorLabels(dc, x, y, false);
        } else {
            MouseSetCursor(ownerView, Qt::SizeVerCursor);
            if (input.splitDragging && dc) {
                CPen pen(PS_DOT, 1, MouseXorColour());
                CPen* old = dc->SelectObject(&pen);
                const int rop = dc->SetROP2(R2_XORPEN);
                // -1 means that no guide line is drawn yet; otherwise the XOR first removes the
                // old one.
                if (input.splitLineY >= 0) {
                    dc->MoveTo(rect.left, input.splitLineY);
                    dc->LineTo(rect.right, input.splitLineY);
                }
                input.splitLineY = wy;
                dc->MoveTo(rect.left, input.splitLineY);
                dc->LineTo(rect.right, input.splitLineY);
                dc->SetROP2(rop);
                dc->SelectObject(old);
            }
            return 0;
        }
    }
    // The cross-hair follows the mouse once it is on.
    if (input.keyCursorOn) {
        // The mouse takes over from the keyboard cursor. Clearing also resets mouseCrossOn, so
        // that flag is set afterwards.
        ClearCrossHair(dc);
        input.mouseCrossOn = 1;
    }
    if (input.mouseCrossOn) {
        if (x >= 0 && x < geo.valueAxisRect.left && y >= 0 && y < dateStripTop) {
            // The cross comes off before the titles are painted and goes back on last. Painting
            // over it would break the XOR pairing and leave stray pixels at the next erase.
            EraseCrossHair(dc);
            input.mouseCrossPt = POINT{x, y};
            const int bar =
                data.barCount > 0 ? std::clamp(XToBarOffset(x) + geo.firstVisible, 0, data.barCount - 1) : -1;
            BuildBarInfoTexts(bar);
            // The titles show the values of the cursor bar: this one, not
            // the one of the move before.
            input.cursorIndex = bar;
            if (bar >= 0)
                input.cursorBar = Bar(bar);
            if (dc)
                DrawTitleStrips(dc, x, y, 0);
            XorCrossHair(dc);
            UpdateInfoDialog();
        } else {
            EraseCrossHair(dc);
            // Outside the chart the point is zeroed, which XorCrossHair takes as nothing to draw.
            // mouseCrossOn stays set, so the cross returns with the mouse.
            input.mouseCrossPt = POINT{};
        }
    }
    // The number of existing lines is the index of the one being placed, held to the last slot
    // when the list is full.
    if (drawing.placing && drawing.point > 0)
        TrackNewLine(dc, POINT{wx, wy}, std::clamp(DrawnLines().count, 0, kMaxDrawnLines - 1));
    if (cbFeed && cbFeed->active && data.barCount > 0) {
        FillCbFeed(y, std::clamp(XToBarOffset(x) + geo.firstVisible, 0, data.barCount - 1));
        SendToView(5087, 6, 0);
    }
    return 1;
}

// Sets the bar and value that OnMouseMove measures from, and the 0x10000 bit that allows it to
// pan. A press outside the plots does not set the bit.
void CFxtUnit::StartPan(int x, int y)
{
    for (int i = 0; i < geo.paneCount; ++i)
        if (MouseInRect(geo.panes[i].plotRect, x, y)) {
            input.dragPane = i;
            // At least 1, because 0 is read as no drag.
            input.dragStartBar = std::max(1, XToBarOffset(x) + geo.firstVisible);
            input.dragStartValue = YToValue(i, y);
            input.panMode |= 0x10000;
            ConfineMouse(&geo.panes[i].plotRect);
            return;
        }
}

// The tests run in order of precedence: zoom box, line placing, pan, date strip, pane boundary,
// something selectable, and at last a box on empty ground. The zoom box leaves before leftDown is
// set, so it starts no drag.
int CFxtUnit::OnLButtonDown(CDC* dc, int wx, int wy)
{
    const int x = wx - rect.left, y = wy - rect.top;
    if (MouseInRect(geo.zoomBoxRect, x, y)) {
        SendToView(WM_COMMAND, kMouseCmdZoomUnit, 0);
        return 1;
    }
    input.leftDown = 1;
    input.mouseButtonDown = 1;
    input.dragStartBar = 0;
    if (input.selectionMarksShown) {
        input.selectionMarksShown = 0;
        Repaint();
    }
    const int dateStripTop = clientRect.bottom - kFxtDateStrip;
    if (drawing.placing) {
        PlaceLinePress(dc, POINT{wx, wy});
        input.pressPoint = POINT{wx, wy};
        return 1;
    }
    if (input.panMode) {
        StartPan(x, y);
    } else if (y >= dateStripTop && x < geo.valueAxisRect.left) {
        input.dragStartBar = std::max(1, XToBarIndex(x));
        const RECT strip{0, dateStripTop, geo.valueAxisRect.left, clientRect.bottom};
        ConfineMouse(&strip);
        if (!input.mouseCrossOn && !input.keyCursorOn)
            input.cursorIndex = -1;
    } else if (HitTestPaneBoundary(POINT{x, y}) >= 0) {
        input.splitDragging = 1;
        // No guide line yet; the first move draws one without trying to erase another.
        input.splitLineY = -1;
        input.cursorChanges = 1;
        MouseSetCursor(ownerView, Qt::SizeVerCursor);
        ConfineMouse(&clientRect);
    } else if (HitTest(wx, wy)) {
        // HitTest has just filled the selection. With leftDown set, the next move treats it as a
        // drag of that entry or line.
        input.selectionMarksShown = 1;
        ConfineMouse(&clientRect);
        Repaint();
    } else {
        const int pane = PaneAt(y);
        if (pane >= 0) {
            input.boxing = 1;
            input.boxStart = POINT{wx, wy};
            // Zeroed so that the first move of the new box does not try to erase a frame of the
            // last one.
            input.boxEnd = POINT{};
            ConfineMouse(&geo.panes[pane].plotRect);
        }
    }
    DrawCursorLabels(dc, x, y, false);
    input.pressPoint = POINT{wx, wy};
    return 1;
}

int CFxtUnit::OnLButtonUpInput(CDC* dc, int wx, int wy) { return OnLButtonUp(dc, wx, wy); }

int CFxtUnit::OnLButtonDblClk(CDC* dc, int wx, int wy)
{
    const int x = wx - rect.left, y = wy - rect.top;
    // The result is not needed; the branches below read the selection that this call leaves.
    HitTest(wx, wy);
    if (input.selection.selActive && input.selection.selKind == FXK_THUNDER) {
        ProcessMsg(UM_MINE_MARKS, static_cast<uint32_t>(input.selection.selValue), 0);
        return 1;
    }
    if (input.selection.selActive && input.selection.selKind == FXK_GGBW) {
        ShowInfoPages(0, 1, input.selection.selValue);
        Repaint();
        return 1;
    }
    if (MouseInRect(geo.periodLabelRect, x, y) && !inCustomLayout) {
        if (HostMainWindow())
            PostMessage(HostMainWindow(), WM_COMMAND, kMouseCmdMinuteChart, 0);
        return 1;
    }
    const int pane = PaneAt(y);
    if (pane > 0 &&
        !(input.selection.selActive && input.selection.selKind == FXK_KLINE && input.selection.selEntry == 0)) {
        // Zooming needs more than two panes, because it cuts the view down to two windows. The
        // pane's slot and the name of its first entry are kept to identify it.
        if (!geo.zoomedPane && geo.paneCount > 2) {
            geo.zoomedPaneSlot = static_cast<int16_t>(pane);
            const FxtEntry* e = geo.panes[pane].entries[0];
            std::memset(geo.zoomedPaneName, 0, sizeof geo.zoomedPaneName);
            if (e)
                std::memcpy(geo.zoomedPaneName, e->name, std::min(sizeof geo.zoomedPaneName - 1, std::strlen(e->name)));
            geo.activePaneSaved = geo.activePane;
            geo.zoomedPane = 1;
            ProcessMsg(UM_WINDOW_COUNT, 2, 1);
        } else if (geo.zoomedPane) {
            geo.zoomedPane = 0;
            // Read before the window count is restored and used after it, so the clamp works with
            // the new number of panes.
            const int16_t back = geo.activePaneSaved;
            ProcessMsg(UM_WINDOW_COUNT, static_cast<uint32_t>(std::max<int>(geo.paneCountSaved, 2)), 1);
            geo.activePane = std::clamp<int16_t>(back, 0, static_cast<int16_t>(geo.paneCount - 1));
            Repaint();
        }
        return 1;
    }
    if (input.selection.selActive && input.selection.selKind == FXK_KLINE && input.selection.selEntry == 0) {
        input.mouseCrossOn = 1;
        input.mouseCrossPt = POINT{x, y};
        ProcessMsg(UM_HISTORY_RECALL, 0, 0);
        return 1;
    }
    if (input.mouseCrossOn) {
        // With the cross already on, a double click acts like the escape key, code 27.
        OnKeyDown(27, 1);
        return 1;
    }
    if (!InfoDialogOpen())
        ShowInfoDialog();
    if (input.keyCursorOn)
        ClearCrossHair(dc);
    input.mouseCrossOn = 1;
    input.mouseCrossPt = POINT{};
    // Without this, OnMouseMove would take the click's position as a repeat and return before
    // drawing the cross.
    input.lastMouse = POINT{-1, -1};
    OnMouseMove(dc, wx, wy);
    return 1;
}

// Mirrors the left press, but selects nothing: OnContextMenu does the hit test on release. In the
// date strip it starts a scroll without confining the mouse.
int CFxtUnit::OnRButtonDown(CDC*, int wx, int wy)
{
    const int x = wx - rect.left, y = wy - rect.top;
    input.rightDown = 1;
    input.mouseButtonDown = 1;
    input.dragStartBar = 0;
    // Reset on each press, since OnContextMenu takes a leftover end for a finished box.
    input.boxEnd = POINT{};
    const int dateStripTop = clientRect.bottom - kFxtDateStrip;
    if (input.panMode) {
        StartPan(x, y);
    } else if (y >= dateStripTop && x < geo.valueAxisRect.left) {
        input.dragStartBar = std::max(1, XToBarIndex(x));
    } else {
        if (input.selectionMarksShown) {
            input.selectionMarksShown = 0;
            Repaint();
        }
        const int pane = PaneAt(y);
        if (pane >= 0) {
            input.boxing = 1;
            input.boxStart = POINT{wx, wy};
            ConfineMouse(&geo.panes[pane].plotRect);
        }
    }
    input.pressPoint = POINT{wx, wy};
    return 1;
}

// A null or empty text hides the tip. The control is made on first use, as it needs the view's
// widget.
void CFxtUnit::ShowHoverTip(const char* text)
{
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    if (!view)
        return;
    if (!toolTip) {
        auto tip = std::make_shared<CTitleToolTip>();
        if (!tip->Create(view))
            return;
        tip->SetMaxTipWidth(500);
        tip->SetDelayTime(TTDT_INITIAL, 150);
        tip->AddTool(view, "", nullptr, 209);
        // Stored once Create has succeeded, so a failed attempt is repeated at the next call.
        toolTip = tip;
        hoverTip = toolTip->GetSafeHwnd();
    }
    // The id 209 has to match the one given to AddTool.
    toolTip->UpdateTipText(text ? text : "", view, 209); // display text
    toolTip->Activate(text && *text ? TRUE : FALSE);
}
