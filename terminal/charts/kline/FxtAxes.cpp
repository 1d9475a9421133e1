// The K-line unit's axes: the date strip with its ticks and cursor label,
// the vertical grid positions, the scale step of every pane, and the value
// axis strip in its coordinate modes with the fixed-line labels, the unit
// suffix and the cursor value box.

#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/view/LineClip.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "outside/qalcen/CalcInterface.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace fxtpaint;

namespace {

constexpr int kWalkLimit = 400; // labels one walk may try

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The clamp comes before the cast because
// converting a double beyond the range of int is undefined.
int RoundAway(double v) { return static_cast<int>(std::clamp(std::round(v), -2e9, 2e9)); }

// The label of a value in the price format, or with the pane's divisor.
void PriceLabel(char* out, size_t size, double v, int divisor, int decimals)
{
    if (divisor > 0) {
        std::snprintf(out, size, "%5ld", static_cast<long>(std::clamp(std::round(v / divisor), -9e15, 9e15)));
        return;
    }
    const double a = std::fabs(v);
    // Decimals shrink as the figure grows, so labels stay about five characters wide: 1234.6 reads
    // 1235, 123.4 keeps one decimal, and 1.234 keeps three decimals if the security has three,
    // otherwise two. The absolute value decides, so a negative figure gets the same precision.
    const char* f = a >= 1000 ? "%5.0f" : a >= 100 ? "%5.1f" : decimals == 3 ? (a >= 10 ? "%5.2f" : "%5.3f") : "%5.2f";
    std::snprintf(out, size, f, v);
}

// The suffix that names a pane's unit divisor: ten thousands read as 万.
void DivisorSuffix(char* out, size_t size, int divisor)
{
    if (divisor == 1000000)
        std::snprintf(out, size, "X100万");
    else if (divisor == 100000)
        std::snprintf(out, size, "X10万");
    else if (divisor == 10000)
        std::snprintf(out, size, "X1万");
    else
        std::snprintf(out, size, "X%d", divisor);
}

// A label right-aligned in the strip, centred on y.
void AxisLabel(CDC* dc, int width, int y, int half, const char* text)
{
    const char* shown = ConvertText(text);
    const CSize ext = dc->GetTextExtent(shown);
    // A figure wider than the strip would lose its first digits ("100000"
    // reading "00000"): such a label is left out.
    if (ext.cx > width)
        return;
    dc->SetTextColor(SchemeColour(kSlotAxisText));
    dc->TextOut(width - ext.cx, y - half, shown);
}

void Tick(CDC* dc, int y, int length)
{
    // Starts at x 1 because column 0 belongs to the strip's vertical frame line.
    DrawLine(dc, 1, y, 1 + length, y);
}

// The unit suffix box at the bottom left of a pane's section.
void SuffixBox(CDC* dc, int plotBottom, const char* text)
{
    const SIZE ext = MeasureText(dc, text);
    CGdiResourceSet& gdi = GdiResources();
    // The filled bar wipes out what lies beneath it, so the box has to be drawn after the labels
    // and ticks of its pane.
    gdi.FillBar(dc, 1, plotBottom - 17, ext.cx + 4, plotBottom - 2, 6);
    fxtpaint::PutText(dc, 3, plotBottom - 17, SchemeColour(kSlotAxisText), text);
    gdi.DrawFrame(dc, 1, plotBottom - 17, ext.cx + 4, plotBottom - 2);
}

// Starts with Sunday, so the index has to count from 0 for Sunday to 6 for Saturday.
const char* const kWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};

} // namespace

// Paints into an off-screen strip in layers: labels with their ticks, then the cursor's date, then
// the frame lines. Only the first layer is kept between paints, in geo.dateLabelPixels under
// geo.dateLabelKey, so a moving cursor does not cause the labels to be laid out again.
void CFxtUnit::DrawDateAxis(CDC* dc, int x, int y)
{
    const int vaw = FxtShared().valueAxisWidth;
    const int cw = clientRect.right - clientRect.left, ch = clientRect.bottom - clientRect.top;
    if (!dc || cw <= vaw)
        return;
    const int w = cw - vaw;
    // Filled below unless the kept labels are copied in whole.
    StripDC made(dc, w, kFxtDateStrip, false);
    if (!made.ok())
        return;
    CDC& strip = *made.dc();
    CGdiResourceSet& gdi = GdiResources();
    const COLORREF text = SchemeColour(kSlotAxisText);
    const int* vx = visibleX();
    const KLineBar* b = bars();
    const int count = b ? VisibleBars(*this) : 0;
    const bool day = IsDayBasedPeriod(period);
    char label[64];
    // What the labels and ticks below are drawn from, in one key.
    uint64_t key = 14695981039346656037ull;
    // Folds a value into the key byte by byte, lowest first, in the FNV-1a manner; the order of
    // the mix calls therefore counts as well as the values.
    auto mix = [&key](uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            key = (key ^ (v & 0xFF)) * 1099511628211ull;
    };
    QImage* pixels = strip.surface();
    // The kept pixels are copied as 32-bit words over the full strip, which is right only for a
    // surface of exactly this format and size.
    const bool keep = pixels && pixels->format() == QImage::Format_RGB32 && pixels->width() == w &&
                      pixels->height() == kFxtDateStrip && count > 0 && style != US_FXT_MULTI;
    if (keep) {
        mix(static_cast<uint64_t>(w) | static_cast<uint64_t>(count) << 16 | static_cast<uint64_t>(day) << 48);
        mix(static_cast<uint64_t>(text) | static_cast<uint64_t>(SchemeColour(kSlotBackground)) << 32);
        // Pen and font shape the pixels as much as the dates do, so a change of either has to give
        // another key.
        const CPen* pen = strip.GetCurrentPen();
        mix(pen ? static_cast<uint64_t>(pen->qpen().color().rgba()) | static_cast<uint64_t>(pen->qpen().style()) << 32
                : 0);
        const CFont* font = strip.GetCurrentFont();
        for (const QChar c : font ? font->qfont().key() : QString())
            mix(c.unicode());
        // Every visible bar's date and place, in four independent chains of
        // one multiplication a bar (a byte at a time, thousands of bars cost
        // more than the labels); each step is one to one, so a change of
        // one bar always changes the key.
        const KLineBar* shown = b + geo.firstVisible;
        // The date fills the low half and the x position the high half. Without the cast to
        // uint32_t a negative date would spread its sign bits over the position.
        auto word = [&](int l) {
            return static_cast<uint32_t>(shown[l].date) | static_cast<uint64_t>(static_cast<uint32_t>(vx[l])) << 32;
        };
        // The multiplier is odd, so multiplying modulo 2^64 maps no two values to the same one.
        constexpr uint64_t kStep = 0x9E3779B97F4A7C15ull;
        // Bar l goes to chain l mod 4: four bars a step, then the rest.
        uint64_t c0 = 1, c1 = 2, c2 = 3, c3 = 4;
        int l = 0;
        for (; l + 4 <= count; l += 4) {
            c0 = (c0 ^ word(l)) * kStep;
            c1 = (c1 ^ word(l + 1)) * kStep;
            c2 = (c2 ^ word(l + 2)) * kStep;
            c3 = (c3 ^ word(l + 3)) * kStep;
        }
        uint64_t* const chains[4] = {&c0, &c1, &c2, &c3};
        // Continues at a multiple of four, so the chains stay in step: of 10 bars, 0 to 7 go
        // through the loop above and bars 8 and 9 join c0 and c1.
        for (; l < count; ++l)
            *chains[l & 3] = (*chains[l & 3] ^ word(l)) * kStep;
        for (const uint64_t c : {c0, c1, c2, c3})
            mix(c);
    }
    const size_t strideWords = keep ? static_cast<size_t>(pixels->bytesPerLine()) / 4 : 0;
    // The size is compared along with the key because the memcpy below takes its length from the
    // kept pixels.
    const bool kept = keep && key == geo.dateLabelKey && geo.dateLabelPixels.size() == strideWords * kFxtDateStrip;
    if (!kept)
        made.Fill();
    if (kept) {
        std::memcpy(pixels->bits(), geo.dateLabelPixels.data(), geo.dateLabelPixels.size() * 4);
    } else if (count > 0 && style != US_FXT_MULTI) {
        int lastX = 0;
        int lastMonth = -1;
        bool leftLabel = false;
        const int32_t firstDate = b[geo.firstVisible].date;
        // Bars left of edge get no label of their own, which leaves room for the year or day
        // written at the first bar; gap is the distance a mark must exceed from the one before.
        const int edge = day ? 40 : 60, gap = day ? 15 : 40;
        for (int l = 0; l < count; ++l) {
            const int32_t date = b[geo.firstVisible + l].date;
            const int bx = vx[l];
            if (day) {
                // Day-based dates are decimal: 20240315 / 100 % 100 gives month 3. Only the first
                // visible bar of a month goes on from here, and if it stands too close to the last
                // mark, that month gets none.
                const int month = date / 100 % 100;
                if (month == lastMonth)
                    continue;
                lastMonth = month;
            }
            if (bx < edge && !leftLabel) {
                if (day)
                    std::snprintf(label, sizeof label, "%04d年", firstDate / 10000);
                else
                    std::snprintf(label, sizeof label, "%02d月%02d日", (firstDate & 0xFFFF) / 100, (firstDate & 0xFFFF) % 100);
                fxtpaint::PutText(&strip, vx[0] + 1, 1, text, label);
                leftLabel = true;
            }
            if (bx - lastX <= gap)
                continue;
            if (bx > edge) {
                if (day) {
                    std::snprintf(label, sizeof label, "%d", date / 100 % 100);
                } else {
                    const int minutes = static_cast<int>(static_cast<uint32_t>(date) >> 16);
                    std::snprintf(label, sizeof label, "%02d:%02d", minutes / 60 % 100, minutes % 60);
                }
                fxtpaint::PutText(&strip, bx + 1, 1, text, label);
            }
            // Splits the stretch between two marks into quarters: marks at 100 and 180 give short
            // ticks at 120, 140 and 160. The first mark has no predecessor, so lastX is still 0
            // and no ticks are drawn.
            if (lastX > 0)
                for (int j = 1; j <= 3; ++j) {
                    const int tx = lastX + RoundAway(j * (bx - lastX) * 0.25);
                    DrawLine(&strip, tx, 0, tx, 4);
                }
            if (bx > edge)
                DrawLine(&strip, bx, 0, bx, 16);
            lastX = bx;
        }
        // Saved before the cursor label and the frame are drawn; a later save would bring an old
        // cursor date back with the labels.
        if (keep) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(pixels->constBits());
            geo.dateLabelPixels.assign(from, from + strideWords * kFxtDateStrip);
            geo.dateLabelKey = key;
        }
    }
    // The cursor label.
    if (count > 0 && x >= 0 && x < cw && y >= 0 && y < ch - kFxtDateStrip) {
        int offset = -1;
        // The keyboard cursor is an index into all bars and has to be made relative to the first
        // visible one, whereas the mouse position is matched against the visible bars directly. An
        // offset outside them shows dashes.
        if (input.keyCursorOn) {
            offset = input.keyCursorIndex - geo.firstVisible;
        } else {
            offset = fxtpaint::SlotAt(vx, count, (geo.barWidth + geo.barGap) / 2, x);
        }
        if (offset >= 0 && offset < count) {
            const int32_t date = b[geo.firstVisible + offset].date;
            if (day) {
                // The clamp keeps the table index valid whatever GetWeekday returns for an odd
                // date.
                const int wd = std::clamp(GetWeekday(date), 0, 6);
                std::snprintf(label, sizeof label, "%4u/%02u/%02u/%s", static_cast<unsigned>(date / 10000 % 10000),
                              static_cast<unsigned>(date / 100 % 100), static_cast<unsigned>(date % 100), kWeekdays[wd]);
            } else {
                const unsigned md = static_cast<uint32_t>(date) & 0xFFFF, minutes = static_cast<uint32_t>(date) >> 16;
                std::snprintf(label, sizeof label, "%02d/%02u %2u:%02u", static_cast<int>(md / 100), md % 100,
                              minutes / 60 % 100, minutes % 60);
            }
        } else {
            std::snprintf(label, sizeof label, "--- ");
        }
        const char* shown = ConvertText(label);
        const int width = strip.GetTextExtent(shown).cx + 1;
        // The label stands to the right of the cursor and flips to its left where it would leave
        // the strip: 70 wide at x 500 in a strip of 560, it starts at 430.
        const int left = x + width + 1 > w ? x - width : x;
        DrawTextFormatted(&strip, RECT{left, 0, left + width, kFxtDateStrip}, "%s", shown);
    }
    // The frame lines.
    CPen* framePen = gdi.SelectPen(&strip, 0);
    fxtpaint::PenLine(&strip, 0, 0, 0, 16);
    fxtpaint::PenLine(&strip, 0, 0, cw, 0);
    // The bottom row closes the strip in every style (across the client
    // width with the tab bar or in the small unit, which the strip spans).
    fxtpaint::PenLine(&strip, 0, 15, w, 15);
    gdi.RestorePen(&strip, framePen);
    if (style != US_FXT_MULTI)
        dc->BitBlt(clientRect.left, clientRect.bottom - kFxtDateStrip, w, kFxtDateStrip, &strip, 0, 0, SRCCOPY);
}

void CFxtUnit::ComputeGridPositions(CDC*)
{
    // Goes by the value, not the name: a nonzero XHidden has the positions worked out here, and
    // periods 7 and 0 have them regardless.
    const UserSettingsRecord& s = UserSettings();
    if (style == US_FXT_MULTI || (!s.XHidden && period != 7 && period != 0))
        return;
    geo.gridCount = 0;
    const int* vx = visibleX();
    const KLineBar* b = bars();
    const int count = b ? VisibleBars(*this) : 0;
    geo.gridX.assign(static_cast<size_t>(std::max(count, 0)), 0);
    if (count <= 0)
        return;
    // Guards the size of gridX, which has one slot per visible bar.
    auto put = [&](int x) {
        if (geo.gridCount < count)
            geo.gridX[static_cast<size_t>(geo.gridCount++)] = x;
    };
    // At least 5, which also keeps the remainder below from dividing by zero.
    const int every = std::max(s.FixedXAxisNum, 5);
    if (s.BeFixedXAxis && count > every) {
        // Counts back from the last visible bar, so the lines keep their distance from the newest
        // one. With 50 bars and a spacing of 10 they fall on bars 39, 29, 19 and 9, less those
        // within 30 pixels of the left edge.
        for (int l = count - 2, d = 1; l >= 0; --l, ++d)
            if (d % every == 0 && vx[l] > 30)
                put(vx[l]);
        return;
    }
    int lastX = 0;
    int monthChanges = 0;
    for (int l = 1; l < count; ++l) {
        const int32_t date = b[geo.firstVisible + l].date, before = b[geo.firstVisible + l - 1].date;
        // The longer the period, the coarser the boundary: a new day for bars within the day, a
        // new month for period 4, every second month change for period 5, and a new year for the
        // others.
        bool change;
        if (!IsDayBasedPeriod(period)) {
            change = (date & 0xFFFF) != (before & 0xFFFF);
        } else if (period == 4 || period == 5) {
            change = date / 100 % 100 != before / 100 % 100;
            if (change && period == 5)
                change = ++monthChanges % 2 == 0;
        } else {
            change = date / 10000 != before / 10000;
        }
        // A boundary too close to the last line is dropped, not moved, and lastX stays with the
        // line that was drawn.
        if (change && vx[l] - lastX > 30) {
            put(vx[l]);
            lastX = vx[l];
        }
    }
}

void CFxtUnit::ComputeScaleSteps()
{
    // Zero makes DrawValueAxes measure the label font again at its next paint.
    geo.labelHalfHeight = 0;
    for (int p = 0; p < geo.paneCount; ++p)
        ComputePaneScaleStep(p);
}

// Turns a pane's value range into a first label, a step and a span. It needs the pane's rectangles
// and raw extremes to be set already; scaleValid stays 0 when they give no usable range, and
// DrawValueAxes then leaves the pane without labels.
void CFxtUnit::ComputePaneScaleStep(int pane)
{
    if (pane < 0 || pane >= geo.paneCount)
        return;
    FxtPane& p = geo.panes[pane];
    p.scaleValid = 0;
    p.unitDivisor = 0;
    p.scaleBase = p.scaleStep = p.scaleSpan = 0;
    // Extremes still at their starting marks mean that no value has been taken in, so there is
    // nothing to scale.
    if (std::fabs(p.rawMax - kFxtNoMax) < 1 || std::fabs(p.rawMin - kFxtNoMin) < 1)
        return;
    if (!std::isfinite(p.rawMax) || !std::isfinite(p.rawMin))
        return;
    // The larger extreme in whole ten-thousands picks the divisor. 25000000 gives 2500 and so a
    // divisor of 1000, and the label reads 25000; extremes under 100000 stay undivided.
    const double t = std::max(std::trunc(std::fabs(p.rawMax) * 0.0001), std::trunc(std::fabs(p.rawMin) * 0.0001));
    if (t >= 10) {
        if (t >= 1000000)
            p.unitDivisor = 1000000;
        else if (t >= 100000)
            p.unitDivisor = 100000;
        else if (t >= 10000)
            p.unitDivisor = 10000;
        else if (t >= 1000)
            p.unitDivisor = 1000;
        else if (t >= 100)
            p.unitDivisor = 100;
        else
            p.unitDivisor = 10;
    }
    // The plot's edges may show more than the data covers, so the span is widened to what is
    // visible there.
    const double hi = std::max(p.rawMax, YToValue(pane, p.plotRect.top));
    const double lo = std::min(p.rawMin, YToValue(pane, p.plotRect.bottom));
    const double span = hi - lo;
    // Written as a negated comparison so that a NaN span is refused as well.
    if (!(span >= 0.0001) || !std::isfinite(span))
        return;
    p.scaleValid = 1;
    // f becomes the power of ten that fits 10 to 100 times into the span: 2500 gives 100, 50 gives
    // 1 and 0.5 gives 0.01. The loop limits only guard against running on without end.
    double f = 1, h = 0.5;
    if (span > 100) {
        f = 10;
        for (int i = 0; i < 40 && span / (10 * f) > 10; ++i)
            f *= 10;
    } else if (span < 10) {
        f = 0.1;
        for (int i = 0; i < 40 && span / f < 10; ++i)
            f /= 10;
        h = f / 2;
    }
    const double H = p.paneRect.bottom - p.paneRect.top;
    double step = 2 * f;
    // Labels at least 30 pixels apart; a pane of no height takes one step.
    if (H <= 0)
        step = span;
    // The step grows from 2f through 5f, 10f, 15f and on until labels are 30 pixels apart. A span
    // of 50 over 200 pixels has f 1: steps 2 and 5 give 8 and 20 pixels, so 10 with its 40 pixels
    // is taken.
    for (int k = 5; H > 0 && H * step / span < 30 && k < 2000000; k += 5)
        step = k * f;
    // Looks for the first multiple of the step that is not below the lowest value: with step 10, a
    // minimum of 12 first gives 10 and is raised to 20. A base of zero is raised too, so a pane
    // that starts at 0 has its first label at 10.
    double base = std::trunc((h + p.rawMin) / step) * step;
    if (base < p.rawMin || base < 0.0001)
        base += step;
    p.scaleBase = base;
    p.scaleStep = step;
    p.scaleSpan = span;
}

// Builds the strip off screen in a fixed order: pane labels, cursor value, frame lines, then one
// copy to the window. The scale steps must have been computed beforehand. Drawing the labels also
// sets each pane's gridY, which is why those rows are kept and restored together with the pixels.
void CFxtUnit::DrawValueAxes(CDC* dc, int x, int y)
{
    const int ch = clientRect.bottom - clientRect.top;
    const int vaw = FxtShared().valueAxisWidth;
    if (!dc || ch <= kFxtDateStrip || vaw <= 0)
        return;
    const int height = style == US_FXT_MULTI ? ch : ch - kFxtDateStrip;
    // Filled below unless the kept labels are copied in whole.
    StripDC made(dc, vaw, height, false);
    if (!made.ok())
        return;
    CDC& strip = *made.dc();
    CGdiResourceSet& gdi = GdiResources();
    // Half the text height, rounded up (15 gives 8), used to centre labels on their value; it is
    // measured once after each ComputeScaleSteps.
    if (geo.labelHalfHeight == 0)
        geo.labelHalfHeight = (strip.GetTextExtent("Test").cy + 1) / 2;
    // The labels and ticks of every pane as last drawn (and the grid rows
    // they set), kept with a key of what they are drawn from: a mouse move
    // redraws the strip for its cursor value alone. The cursor value goes on
    // after them; no pane draws above its own top, where the cursor value of
    // the pane above may reach.
    uint64_t key = 14695981039346656037ull;
    auto mix = [&key](uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            key = (key ^ (v & 0xFF)) * 1099511628211ull;
    };
    // Takes the bit pattern, so the smallest change of a value gives another key, and a NaN
    // matches itself.
    auto mixDouble = [&mix](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        mix(bits);
    };
    QImage* pixels = strip.surface();
    const bool keep = pixels && pixels->format() == QImage::Format_RGB32 && pixels->width() == vaw &&
                      pixels->height() == height && geo.paneCount <= kFxtMaxPanes;
    if (keep) {
        // Whatever DrawPaneValueAxis reads has to be mixed in here. A new input left out would let
        // the strip go on showing labels made from its old value.
        const UserSettingsRecord& s = UserSettings();
        mix(static_cast<uint64_t>(vaw) | static_cast<uint64_t>(height) << 16 | static_cast<uint64_t>(style) << 32 |
            static_cast<uint64_t>(geo.paneCount) << 40 | static_cast<uint64_t>(geo.axisMode) << 48);
        mix(static_cast<uint64_t>(geo.narrowPercent) | static_cast<uint64_t>(priceDecimals) << 8 |
            static_cast<uint64_t>(geo.labelHalfHeight) << 16 | static_cast<uint64_t>(data.barCount) << 32);
        mix(static_cast<uint32_t>(geo.firstVisible) |
            static_cast<uint64_t>(static_cast<uint32_t>(geo.lastVisible)) << 32);
        mix(static_cast<uint32_t>(s.PerScale) | static_cast<uint64_t>(static_cast<uint32_t>(s.PerSect)) << 32);
        mix(static_cast<uint64_t>(s.YHidden));
        mixDouble(geo.pctMax);
        mixDouble(geo.pctMin);
        mix(static_cast<uint64_t>(SchemeColour(kSlotAxisText)) | static_cast<uint64_t>(SchemeColour(kSlotBackground)) << 32);
        mix(static_cast<uint64_t>(gdi.BrushColour(6)));
        const CPen* pen = strip.GetCurrentPen();
        mix(pen ? static_cast<uint64_t>(pen->qpen().color().rgba()) | static_cast<uint64_t>(pen->qpen().style()) << 32
                : 0);
        const CFont* font = strip.GetCurrentFont();
        for (const QChar c : font ? font->qfont().key() : QString())
            mix(c.unicode());
        const KLineBar* b = bars();
        if (b && data.barCount > 0) {
            // The same bar choice as in DrawPaneValueAxis: this close and the open below are the
            // base prices of the coordinate modes.
            const int i = geo.lastVisible - 1 >= 0 && geo.lastVisible - 1 < data.barCount ? geo.lastVisible - 1 : 0;
            mixDouble(b[i].close);
            if (geo.firstVisible >= 0 && geo.firstVisible < data.barCount)
                mixDouble(b[geo.firstVisible].open);
        }
        CalcInterface* engine = GetCalcEngine();
        for (int i = 0; i < geo.paneCount; ++i) {
            const FxtPane& p = geo.panes[i];
            for (const LONG v : {p.paneRect.left, p.paneRect.top, p.paneRect.right, p.paneRect.bottom, p.plotRect.left,
                                 p.plotRect.top, p.plotRect.right, p.plotRect.bottom})
                mix(static_cast<uint32_t>(v));
            for (const double v : {p.maxValue, p.minValue, p.pixelsPerUnit, p.rawMax, p.rawMin, p.rawPixelsPerUnit,
                                   p.scaleBase, p.scaleStep, p.scaleSpan})
                mixDouble(v);
            mix(static_cast<uint64_t>(p.scaleValid) | static_cast<uint64_t>(static_cast<uint32_t>(p.unitDivisor)) << 8 |
                static_cast<uint64_t>(p.entryCount) << 40);
            const FxtEntry* e = p.entries[0];
            // The address alone would miss an entry changed in place, so its fields are mixed in
            // as well.
            mix(reinterpret_cast<uintptr_t>(e));
            if (e) {
                mix(static_cast<uint64_t>(e->kind) | static_cast<uint64_t>(static_cast<uint32_t>(e->formulaNo)) << 8 |
                    static_cast<uint64_t>(e->flags) << 40);
                for (const char c : e->name)
                    mix(static_cast<unsigned char>(c));
                mixDouble(e->maxValue);
                mixDouble(e->minValue);
                const tag_INDEXINFO* info =
                    e->kind == FXK_INDICATOR && engine ? engine->GetIndexInfo(FXK_INDICATOR, e->formulaNo) : nullptr;
                if (info)
                    for (int h = 0; h < 7; ++h)
                        mixDouble(info->hlines[h]);
            }
        }
    }
    const size_t words = keep ? static_cast<size_t>(pixels->bytesPerLine()) / 4 * static_cast<size_t>(height) : 0;
    if (keep && key == geo.valueLabelKey && geo.valueLabelPixels.size() == words &&
        geo.valueLabelGrid.size() == static_cast<size_t>(geo.paneCount) * (kFxtGridY + 1)) {
        std::memcpy(pixels->bits(), geo.valueLabelPixels.data(), words * 4);
        // DrawPaneValueAxis does not run on this path, so the grid rows it would have set are put
        // back from the kept copy: the count in slot 0, the rows after it.
        for (int i = 0; i < geo.paneCount && data.barCount > 0; ++i) {
            const int16_t* g = geo.valueLabelGrid.data() + static_cast<size_t>(i) * (kFxtGridY + 1);
            geo.panes[i].gridYCount = static_cast<uint8_t>(g[0]);
            std::copy(g + 1, g + 1 + kFxtGridY, geo.panes[i].gridY);
        }
    } else {
        made.Fill();
        for (int i = 0; i < geo.paneCount; ++i) {
            FxtPane& p = geo.panes[i];
            if (style != US_FXT_MULTI)
                DrawLine(&strip, 0, p.paneRect.bottom - 1, vaw, p.paneRect.bottom - 1);
            if (data.barCount > 0) {
                // The rows are appended one by one while the labels are drawn, so the count has to
                // start from zero.
                p.gridYCount = 0;
                // The position of -1 keeps the cursor value out of these pixels, which are saved
                // right afterwards; it is drawn on top further down.
                if (p.scaleValid)
                    DrawPaneValueAxis(&strip, i, -1, -1);
            }
        }
        if (keep) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(pixels->constBits());
            geo.valueLabelPixels.assign(from, from + words);
            geo.valueLabelGrid.assign(static_cast<size_t>(geo.paneCount) * (kFxtGridY + 1), 0);
            for (int i = 0; i < geo.paneCount; ++i) {
                int16_t* g = geo.valueLabelGrid.data() + static_cast<size_t>(i) * (kFxtGridY + 1);
                g[0] = geo.panes[i].gridYCount;
                std::copy(geo.panes[i].gridY, geo.panes[i].gridY + kFxtGridY, g + 1);
            }
            geo.valueLabelKey = key;
        }
    }
    // Runs on both paths, over copied labels and fresh ones alike.
    for (int i = 0; i < geo.paneCount; ++i)
        if (data.barCount > 0 && geo.panes[i].scaleValid)
            DrawPaneCursorValue(&strip, i, x, y);
    if (style == US_FXT_MULTI)
        fxtpaint::PenLine(&strip, 0, 0, vaw, 0);
    fxtpaint::PenLine(&strip, 0, 0, 0, height);
    if (style != US_FXT_MULTI && geo.paneCount > 0) {
        // Zero or less selects the last pane: with three panes, 0 becomes 2. The minimum below
        // covers an active pane that is gone because the pane count has shrunk.
        if (geo.activePane <= 0)
            geo.activePane = static_cast<int16_t>(geo.paneCount - 1);
        const int a = std::min<int>(geo.activePane, geo.paneCount - 1);
        fxtpaint::PenFrame(&strip, 1, geo.panes[a].paneRect.top + 1, vaw - 1, geo.panes[a].paneRect.bottom - 1);
    }
    dc->BitBlt(clientRect.right - vaw, clientRect.top, vaw, height, &strip, 0, 0, SRCCOPY);
}

// Labels one pane in one of three ways, tested in this order: the fixed lines of a formula, a
// coordinate mode of the main pane, or evenly spaced scale steps. Each value label also records a
// grid row, and the cursor value comes last so that it lies over the labels.
void CFxtUnit::DrawPaneValueAxis(CDC* dc, int pane, int x, int y)
{
    if (!dc || pane < 0 || pane >= geo.paneCount)
        return;
    FxtPane& p = geo.panes[pane];
    const int vaw = FxtShared().valueAxisWidth;
    const int width = vaw - 2, half = geo.labelHalfHeight;
    const bool ticks = style != US_FXT_MULTI;
    const bool mirror = p.entries[0] && std::strcmp(p.entries[0]->name, "WR") == 0;
    const int top = p.paneRect.top, bottom = p.paneRect.bottom;
    auto Y = [&](double v) {
        const int yy = ValueToY(pane, v, 0);
        // Reflects the position within the plot: between 20 and 120, a y of 30 becomes 110.
        return mirror ? p.plotRect.bottom + p.plotRect.top - yy : yy;
    };
    auto grid = [&](int yy) {
        // A nonzero YHidden is what lets rows be recorded here. They are stored relative to the
        // plot's top, and rows beyond the array's size are dropped.
        if (UserSettings().YHidden && p.gridYCount < kFxtGridY)
            p.gridY[p.gridYCount++] = static_cast<int16_t>(std::clamp(yy - p.plotRect.top, -32768, 32767));
    };
    char text[64];
    const int decimals = priceDecimals;
    const FxtEntry* first = p.entries[0];
    const UserSettingsRecord& s = UserSettings();

    CalcInterface* engine = GetCalcEngine();
    const tag_INDEXINFO* info =
        first && first->kind == FXK_INDICATOR && engine ? engine->GetIndexInfo(FXK_INDICATOR, first->formulaNo) : nullptr;
    if (info && (first->flags & 0x200)) {
        // Fixed-line formulas: their seven values, scaled together.
        int d = 1;
        float values[7];
        for (int i = 0; i < 7; ++i)
            values[i] = info->hlines[i];
        // One divisor serves all seven, set by the largest: 500 together with 2500 gives 1000, and
        // they read 0.50 and 2.50 with the suffix X1000.
        for (const float v : values) {
            const double a = std::fabs(v);
            if (a >= 10000000) {
                d = 10000000;
                break;
            }
            if (a >= 100000)
                d = std::max(d, 100000);
            else if (a >= 1000)
                d = std::max(d, 1000);
        }
        for (const float v : values) {
            if (!std::isfinite(v))
                continue;
            const int yy = Y(v);
            if (yy - half > top && yy + half < bottom) {
                std::snprintf(text, sizeof text, "%5.2f", v / d);
                AxisLabel(dc, width, yy, half, text);
                grid(yy);
            }
        }
        if (d > 1) {
            if (d == 100000)
                std::snprintf(text, sizeof text, "X10万");
            else if (d == 1000)
                std::snprintf(text, sizeof text, "X1000");
            else
                std::snprintf(text, sizeof text, "X%d", d);
            SuffixBox(dc, p.plotRect.bottom, text);
        }
    } else if (pane == 0 && geo.axisMode >= 1 && geo.axisMode <= 5) {
        const KLineBar* b = bars();
        // G is the base the labels are counted from: the last visible close in modes 1 and 4, the
        // pane's minimum in 2 and 5, the first visible open in 3. It is held at 0.0001 or more
        // because the percentages divide by it.
        double G = 0.0001;
        const double range = p.maxValue - p.minValue;
        if (geo.axisMode == 1 || geo.axisMode == 4) {
            const int i = geo.lastVisible - 1 >= 0 && geo.lastVisible - 1 < data.barCount ? geo.lastVisible - 1 : 0;
            G = b && data.barCount > 0 ? b[i].close : 0;
        } else if (geo.axisMode == 2 || geo.axisMode == 5) {
            G = p.minValue;
        } else if (b && geo.firstVisible >= 0 && geo.firstVisible < data.barCount) {
            G = b[geo.firstVisible].open;
        }
        if (!(G >= 0.0001))
            G = 0.0001;
        // t is the step as a fraction of G. Mode 2 divides the range into PerSect equal parts.
        // Mode 3 doubles 1% until at most 20 steps fill the range: a base of 10 and a range of 5
        // go through 50 and 25 steps and stop at 4%, with 12.5.
        double t = 0.1;
        if (geo.axisMode == 1)
            t = std::clamp(s.PerScale, 1, 10000) * 0.01;
        else if (geo.axisMode == 2)
            t = range / (std::clamp(s.PerSect, 1, 100) * G);
        else if (geo.axisMode == 3)
            for (t = 0.01; range / (t * G) > 20 && t < 1e12;)
                t *= 2;
        // A zero range would give a step of 0, and the walk would stay on one value.
        if (!(t > 0) || !std::isfinite(t))
            t = 0.1;
        const int e = geo.axisMode == 4 ? 8 : 0;
        static const double kGolden[7] = {0, 19.1, 38.2, 50, 61.8, 80.9, 100};
        // The first pass climbs from G and the second descends. Modes 2 and 5 start at the
        // minimum, so nothing lies below for a second pass.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && (geo.axisMode == 2 || geo.axisMode == 5))
                break;
            double v = G;
            int prevY = 1 << 30, prevLabelY = 1 << 30;
            double prevPv = 0;
            bool middles = false, firstGap = true;
            for (int n = 0; n < kWalkLimit; ++n) {
                // In mode 5 step 0 is G itself and step n takes ratio n - 1, so steps 4 and 7 are
                // the 50 and 100 percent lines, which show a price alone.
                if (n > 0 || geo.axisMode == 5) {
                    const int k = geo.axisMode == 5 ? n - 1 : n;
                    if (geo.axisMode == 5 && k >= 0) {
                        if (k >= 7)
                            break;
                        // The 0.0002 taken off keeps the 100 percent line just under the pane's
                        // maximum, where the end test below would otherwise stop the walk before
                        // drawing it.
                        v = range * kGolden[k] / 100 + G - 0.0002;
                    } else if (geo.axisMode == 5) {
                        v = G;
                    } else if (pass == 0) {
                        // Modes 1 and 4 compound while the others add a fixed amount: from 10 at
                        // 10 percent, compounding gives 11, 12.1 and 13.31, adding gives 11, 12
                        // and 13.
                        v = geo.axisMode == 1 || geo.axisMode == 4 ? v * (1 + t) : v + t * G;
                    } else {
                        v = geo.axisMode == 1 || geo.axisMode == 4 ? v - t * v : v - t * G;
                    }
                }
                // In mode 4 the pane's limits are logarithms, so the price is converted for the
                // comparisons, while ValueToY is given the price itself.
                const double lv = geo.axisMode == 4 ? std::log10(std::max(v, 0.0001)) : v;
                if (pass == 0 && n > 0 && !(p.maxValue - lv > 0.0001))
                    break;
                // A compounding descent never reaches zero, so it also ends at one hundredth of
                // the base.
                if (pass == 1 && n > 0 && !(lv - p.minValue > 0.0001 && v - G / 100 > 0.0001))
                    break;
                const int yy = ValueToY(0, v, 0);
                // The label has to fit into the pane and keep its distance from the last one
                // drawn: 10 pixels, or 26 in mode 4. A skipped step leaves prevLabelY alone, so
                // the next one is measured from the label that is really there.
                if (!(yy + e + 8 < bottom && yy - e - 20 > top && std::abs(prevLabelY - yy) > 2 * e + 10))
                    continue;
                if (pass == 1 && n == 0)
                    continue; // G is labelled by the upward walk
                if (geo.axisMode != 3) {
                    PriceLabel(text, sizeof text, v, 0, decimals);
                    AxisLabel(dc, width, yy, half, text);
                }
                bool percent = false;
                double pv = 0;
                if (geo.axisMode == 3) {
                    percent = true;
                    pv = (v - G) * 100 / G;
                } else if (geo.axisMode == 4 && n > 0) {
                    percent = true;
                    pv = (pass == 0 ? n : -n) * 10.0;
                } else if (geo.axisMode == 5 && n != 0 && n != 4 && n != 7) {
                    percent = true;
                    pv = range > 0 ? (v - G) * 100 / range : 0;
                }
                if (percent) {
                    if (geo.narrowPercent)
                        std::snprintf(text, sizeof text, "%4.1f%%", pv);
                    else
                        std::snprintf(text, sizeof text, "%5d%%", RoundAway(pv));
                    // Mode 3 shows the percentage in place of a price; in the other modes it goes
                    // one text line lower, 13 pixels for a half height of 8.
                    AxisLabel(dc, width, yy + (geo.axisMode == 3 ? 0 : 2 * half - 3), half, text);
                }
                if (geo.axisMode == 3 && prevY != (1 << 30)) {
                    const int gap = std::abs(prevY - yy);
                    // The first gap decides for the whole walk, so labels between the steps appear
                    // throughout or not at all.
                    if (firstGap) {
                        middles = gap > 48;
                        firstGap = false;
                    }
                    if (middles) {
                        const int my = (prevY + yy) / 2;
                        const double mv = (prevPv + pv) / 2;
                        if (geo.narrowPercent)
                            std::snprintf(text, sizeof text, "%4.1f%%", mv);
                        else
                            std::snprintf(text, sizeof text, "%5d%%", RoundAway(mv));
                        AxisLabel(dc, width, my, half, text);
                        if (ticks) {
                            Tick(dc, my, 4);
                            Tick(dc, (prevY + my) / 2, 2);
                            Tick(dc, (my + yy) / 2, 2);
                        }
                    }
                }
                if (ticks)
                    Tick(dc, yy, 6);
                grid(yy);
                prevY = prevLabelY = yy;
                prevPv = pv;
            }
        }
        if (p.unitDivisor > 0) {
            DivisorSuffix(text, sizeof text, p.unitDivisor);
            SuffixBox(dc, p.plotRect.bottom, text);
        }
    } else {
        // Normal labels.
        int prevY = 1 << 30;
        double prevV = 0;
        bool middles = false, firstGap = true;
        const int divisor = p.unitDivisor;
        // Each value is computed from the base instead of from the one before, so rounding errors
        // do not add up along the axis.
        for (int i = 0; i < kWalkLimit && i * p.scaleStep <= p.scaleSpan; ++i) {
            const double v = p.scaleBase + i * p.scaleStep;
            const int yy = Y(v);
            if (!(yy + 8 < bottom && yy - 14 > top && prevY - yy > 6))
                continue;
            // Keeps labels clear of the suffix box that goes into the lower corner of a pane with
            // a divisor.
            if (divisor > 0 && !(yy + half + 8 < p.plotRect.bottom))
                continue;
            PriceLabel(text, sizeof text, v, divisor, decimals);
            AxisLabel(dc, width, yy, half, text);
            if (prevY != (1 << 30)) {
                const int gap = prevY - yy;
                if (firstGap) {
                    middles = gap > 48;
                    firstGap = false;
                }
                if (middles) {
                    // Labels 20 at y 100 and 30 at y 40 are 60 pixels apart, so 25 goes to y 70,
                    // with short ticks at 55 and 85.
                    const int my = (prevY + yy) / 2;
                    if (divisor <= 0 || my < p.plotRect.bottom) {
                        PriceLabel(text, sizeof text, (prevV + v) / 2, divisor, decimals);
                        AxisLabel(dc, width, my, half, text);
                    }
                    if (ticks) {
                        const int q = RoundAway(gap / 4.0);
                        Tick(dc, my, 4);
                        Tick(dc, yy + q, 2);
                        Tick(dc, prevY - q, 2);
                    }
                }
            }
            if (ticks)
                Tick(dc, yy, 6);
            grid(yy);
            prevY = yy;
            prevV = v;
        }
        if (divisor > 0) {
            DivisorSuffix(text, sizeof text, divisor);
            SuffixBox(dc, p.plotRect.bottom, text);
        }
    }

    DrawPaneCursorValue(dc, pane, x, y);
}

// Besides drawing, publishes the value under the cursor to the input state and, for the main pane,
// to the shared state and the feed. A pane the cursor is not in changes none of them, so they keep
// the last value.
void CFxtUnit::DrawPaneCursorValue(CDC* dc, int pane, int x, int y)
{
    if (!dc || pane < 0 || pane >= geo.paneCount)
        return;
    const FxtPane& p = geo.panes[pane];
    const int vaw = FxtShared().valueAxisWidth;
    const int top = p.paneRect.top, bottom = p.paneRect.bottom;
    const int decimals = priceDecimals;
    char text[64];
    // The value at the cursor height.
    if (x >= p.paneRect.left && x < clientRect.right && y >= top && y < bottom) {
        const double v = YToValue(pane, y);
        input.cursorValue = static_cast<float>(v);
        if (pane == 0) {
            FxtShared().cursorMainValue = v;
            if (cbFeed)
                cbFeed->cursorPrice = v; // the cost distribution draws its line at this price
        }
        if (p.unitDivisor > 0)
            std::snprintf(text, sizeof text, "%d", static_cast<int>(std::clamp(v / p.unitDivisor, -2e9, 2e9)));
        else if (decimals == 3)
            std::snprintf(text, sizeof text, "%6.3f", v);
        else if (stock && stock->storedClose >= 900)
            std::snprintf(text, sizeof text, "%6.1f", v);
        else
            std::snprintf(text, sizeof text, "%6.2f", v);
        DrawTextFormatted(dc, RECT{0, y - 16, vaw, y}, "%s", ConvertText(text));
    }
}
