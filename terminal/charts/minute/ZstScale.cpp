// The minute chart's geometry: the panes, the time axis, the vertical
// scales and the conversions between values, minutes and pixels.

#include "terminal/charts/minute/ZstUnit.h"

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A computed pixel position as an int: a damaged value (a price or volume of
// no number, a range of none) lands on the given baseline, and one off every
// screen stops at a bound far outside the unit instead of past an int.
int ZstScalePixel(double y, int baseline)
{
    // NaN passes through std::clamp unchanged, and its conversion to int would be undefined.
    if (std::isnan(y))
        return baseline;
    // The bound of 1e9 fits an int, and an infinite value ends on it too.
    return static_cast<int>(std::clamp(y, -1e9, 1e9));
}

// Prices and averages not above this count as missing and take no part in the scale.
constexpr float kScaleEmpty = 0.0001f;
// Volumes from here up are taken as damaged and set to 0. A negative volume, read as unsigned, is
// at least 2147483648 and so is caught as well.
constexpr uint32_t kScaleVolumeLimit = 2000000001u;

} // namespace

// Lists the sessions that the time axis joins end to end, without the breaks: the extended
// market's own times, the current session alone, or all sessions of one or more days. XToMinute
// and MinuteToX both work from this list.
void CZstUnit::BuildAxisSessions()
{
    axisCount = 0;
    axisMinutes = 0;
    axisCurrent = 0;
    auto add = [this](int open, int close) {
        // An empty or reversed session, or one beyond the table, is skipped and adds nothing to
        // axisMinutes, so the total always fits the listed sessions.
        if (axisCount >= kZstMaxAxisSessions || close <= open)
            return;
        axisOpen[axisCount] = static_cast<int16_t>(open);
        axisClose[axisCount] = static_cast<int16_t>(close);
        ++axisCount;
        axisMinutes += close - open;
    };
    if (isExtended) {
        if (!extMarketTimes)
            return;
        const ExtMarketTimes& t = *extMarketTimes;
        add(t.open1, t.close1);
        // A second session equal to the first means there is only one; adding it would double the
        // axis.
        if (t.open2 != t.open1 || t.close2 != t.close1)
            add(t.open2, t.close2);
        return;
    }
    const int count = CountTradeSessions(sessions);
    if (!fullDay && !multiDay) {
        // The upper bound is kept at 0 or more, since std::clamp needs its limits in order even
        // when there are no sessions.
        axisCurrent = std::clamp(GetCurrentSessionIndex(sessions), 0, std::max(count - 1, 0));
        if (count > 0)
            add(sessions.open(axisCurrent), sessions.close(axisCurrent));
        return;
    }
    // The past days and the current one repeat the same sessions: one past day with two sessions
    // of 120 minutes gives four entries and 480 minutes.
    const int days = multiDay ? pastDays + 1 : 1;
    for (int d = 0; d < days; ++d)
        for (int i = 0; i < count; ++i)
            add(sessions.open(i), sessions.close(i));
}

// Rebuilds the geometry from the client size and style. For style 1 with three panes and a height
// of 418, top is 20 and bottom 400; the price pane ends at 210, the volume pane at 305, and the
// lower pane takes the last 95 pixels.
void CZstUnit::ComputeLayout()
{
    const int w = clientRect.right, h = clientRect.bottom;
    ZstGeometry& g = geo;
    g = ZstGeometry{};
    g.tooSmall = style < 3 ? (w < 125 || h < 58) : (w < 70 || h < 58);
    g.top = style <= 3 ? 20 : 12;
    if (style < 3) {
        g.left = 55;
        // The lower bounds here keep a very small window from giving panes of negative size.
        g.bottom = std::max(h - 18, g.top);
        g.right = std::max(w - 50, 55);
    } else {
        g.left = 0;
        g.bottom = style == 3 ? h : h - 10;
        g.right = std::max(w - 50, 0);
    }
    g.bottom = std::max(g.bottom, g.top);
    const int span = g.bottom - g.top;
    g.threePanes = (style == 1 || style == 2) && !isExtended;
    if (g.threePanes) {
        g.priceBottom = g.top + static_cast<int>(span * 0.5);
        g.volumeBottom = g.priceBottom + static_cast<int>(span * 0.25);
    } else {
        g.priceBottom = g.top + static_cast<int>(static_cast<float>(span) * 0.6666667f);
        // With two panes the lower pane has no height, because the volume pane reaches the bottom.
        g.volumeBottom = g.bottom;
    }
    g.middle = g.top + (g.priceBottom - g.top) / 2;
    g.priceLines = std::clamp((g.priceBottom - g.top) / 32, 1, 7);
    g.volumeLines = std::clamp((g.volumeBottom - g.priceBottom) / 18, 1, 8);
    g.lowerLines = std::clamp((g.bottom - g.volumeBottom) / 18, 1, 5);
    // Must come before the next line, which divides by the axisMinutes counted here.
    BuildAxisSessions();
    pixelsPerMinute = axisMinutes > 0 ? static_cast<double>(g.right - g.left) / axisMinutes : 0.0;
}

// Sets the ranges that the ...ToY methods read, so it has to run after the points or the window
// size change. It also alters the points themselves: damaged volumes become 0 and stray averages
// are replaced.
void CZstUnit::CalcScale()
{
    ComputeLayout();
    const int n = std::clamp(displayedCount, 0, kZstPoints);
    double high = quote.high, low = quote.low;
    // Without a high or low yet, the range starts at the previous close, and the minimum below
    // gives it height.
    if (high < kScaleEmpty || low < kScaleEmpty)
        high = low = quote.prevClose;
    // In a replay the quote's high and low cover more than the points shown so far, so the range
    // starts from the first point.
    if (replayActive && n > 0)
        high = low = points[0].price;
    maxVolume = 0;
    float extraMax = 0, extraMin = 0;
    bool extraSeen = false;
    auto take = [&](MinutePoint& p) {
        if (p.price > kScaleEmpty) {
            high = std::max<double>(high, p.price);
            low = std::min<double>(low, p.price);
        }
        if (kind.exMinuteRequest && p.extra > kScaleEmpty) {
            high = std::max<double>(high, p.extra);
            low = std::min<double>(low, p.extra);
        }
        if (static_cast<uint32_t>(p.volume) >= kScaleVolumeLimit)
            p.volume = 0;
        maxVolume = std::max(maxVolume, static_cast<uint32_t>(p.volume));
        // A copy: the point is a packed wire record, its float unaligned.
        const float extra = p.extra;
        // Starting from the first value rather than 0 keeps a series around 5000 from being
        // stretched down to 0.
        if (!extraSeen) {
            extraMax = extraMin = extra;
            extraSeen = true;
        }
        extraMax = std::max(extraMax, extra);
        extraMin = std::min(extraMin, extra);
    };
    for (int i = 0; i < n; ++i)
        take(points[i]);
    if (multiDay)
        for (int d = 0; d < pastDays; ++d)
            if (dayHead[d] >= kScaleEmpty)
                for (int i = 0; i < std::min(totalMinutes, kZstPoints); ++i)
                    take(dayPoints[d][i]);
    // 3.
    maxVolume = static_cast<uint32_t>(std::min(maxVolume * 1.1, 4294967295.0));
    // Extremes of 1000 and 1200 give d = 200 and a range of 940 to 1260. The least spread of 100
    // keeps a flat series from having no range, and the lower end stops at 0.
    const double d = std::max(static_cast<double>(extraMax) - extraMin, 100.0);
    extraLower = static_cast<int32_t>(std::max(extraMin - 0.3 * d, 0.0));
    extraUpper = static_cast<int32_t>(extraMax + 0.3 * d);
    // 4.
    const double ref = reference;
    // The price axis is symmetric about the reference: with 10 as reference, a high of 10.3 and a
    // low of 9.8 give a half range of 0.3.
    double half = std::max(std::fabs(high - ref), std::fabs(low - ref));
    // The smallest half range is 0.4% of the reference, or 1% for an index above 1000: 0.04 at a
    // reference of 10, 30 for an index at 3000.
    const double floorShare = isIndex && quote.prevClose > 1000 ? 0.01 : 0.004;
    half = std::max(half, floorShare * ref);
    // 5.
    for (int k = 0; k < overlayCount; ++k) {
        // Overlays are compared by their change from their own previous close. One at 21 with a
        // close of 20 counts as 10.5 on a reference of 10, so it needs a half range of 0.5.
        const double close = overlayQuotes[k].prevClose;
        if (overlayPoints[k][0].price <= kScaleEmpty || close <= 0)
            continue;
        for (int i = 0; i < n; ++i)
            if (overlayPoints[k][i].price > kScaleEmpty)
                half = std::max(half, std::fabs(overlayPoints[k][i].price * ref / close - ref));
    }
    // 6.
    const bool limitAxis = ChartGlobals().limitPriceAxis != 0;
    // Widens the axis until both limit prices fit: limits of 11 and 9 around 10 give a half range
    // of at least 1.
    if (limitAxis && stock) {
        const double up = CalcLimitPrice(stock, quote.prevClose, 1);
        const double down = CalcLimitPrice(stock, quote.prevClose, 0);
        if (up > kScaleEmpty)
            half = std::max(half, up - ref);
        if (down > kScaleEmpty)
            half = std::max(half, ref - down);
    }
    // 7.
    outlier = 0;
    // An average more than three half ranges from the reference is an outlier. This is tested
    // before averages may widen the range, or one bad value would flatten the whole chart.
    for (int i = 0; i < n; ++i)
        if (points[i].average > kScaleEmpty && std::fabs(points[i].average - ref) > 3 * half)
            outlier = 1;
    // Going forward, each outlier takes the average before it, so a run of them repeats the value
    // that preceded the run; point 0 takes the previous close.
    if (outlier)
        for (int i = 0; i < n; ++i)
            if (points[i].average > kScaleEmpty && std::fabs(points[i].average - ref) > 3 * half)
                points[i].average = i == 0 ? quote.prevClose : points[i - 1].average;
    for (int i = 0; i < n; ++i)
        if (points[i].average > kScaleEmpty)
            half = std::max(half, std::fabs(points[i].average - ref));
    // 8.
    if (!limitAxis)
        half = std::max(half, priceDecimals == 2 ? 0.07 : 0.007);
    halfRange = half;
    // 9.
    specialMax = 0;
    // These starting values keep 0 inside the range and the range above zero even when aux holds
    // only zeros.
    auxUpper = 0.01;
    auxLower = -0.01;
    maxPair = 1;
    for (int i = 0; i < n; ++i) {
        specialMax = std::max(specialMax, std::fabs(static_cast<double>(aux[i])));
        auxUpper = std::max<double>(auxUpper, aux[i]);
        auxLower = std::min<double>(auxLower, aux[i]);
        // The last displayed point is left out of this maximum.
        if (i + 1 < n)
            maxPair = std::max({maxPair, PairFirst(points[i]), PairSecond(points[i])});
    }
    if (specialMax == 0)
        specialMax = 1.0;
    // Adds a sixteenth of the range at each end, so the extremes stay off the pane's edges.
    const double widen = (auxUpper - auxLower) / 16;
    auxUpper += widen;
    auxLower -= widen;
    maxPair = static_cast<int32_t>(std::min(maxPair * 1.05, 2147483647.0));
    // 10.
    alertUp = alertDown = -0.0001f;
    // Both alerts hold a negative value when there is none; only a price above kScaleEmpty
    // replaces it.
    const int at = stockNo >= 0 ? FindPriceWarnStock(stockNo) : -1;
    const auto& warn = Alerts().priceWarn;
    if (at >= 0 && at < static_cast<int>(warn.size())) {
        // The upper and lower alert prices follow the code and market.
        float up = 0, down = 0;
        // The first four bytes hold the upper price and the next four the lower. They are copied
        // because the byte field need not be aligned for a float.
        std::memcpy(&up, warn[static_cast<size_t>(at)].rest, 4);
        std::memcpy(&down, warn[static_cast<size_t>(at)].rest + 4, 4);
        if (up > kScaleEmpty)
            alertUp = up;
        if (down > kScaleEmpty)
            alertDown = down;
    }
}

// The pane's top is reference + halfRange and its bottom reference - halfRange. With a pane from
// 20 to 210, reference 10 and half range 0.5, the price 10.25 lands on 67.
int CZstUnit::PriceToY(double price) const
{
    if (halfRange <= 0)
        return geo.middle;
    return ZstScalePixel(geo.top + (reference + halfRange - price) * (geo.priceBottom - geo.top) / (2 * halfRange),
                         geo.middle);
}

int CZstUnit::SpecialToY(double value) const
{
    // Dividing by 3 lets the largest value reach only a third of the way from the middle to the
    // top.
    return ZstScalePixel(geo.middle - (geo.middle - geo.top) * (value / 3) / (specialMax > 0 ? specialMax : 1.0),
                         geo.middle);
}

// Mode 1 places volumes from 0 at the pane's bottom. Other modes place the extra series in the
// pane's upper half: for a pane from 210 to 305, extraLower lands on 257 and extraUpper on 210.
int CZstUnit::VolumeToY(double value, int mode) const
{
    const int span = geo.volumeBottom - geo.priceBottom;
    if (mode == 1) {
        // A day without volume draws no bars.
        if (maxVolume == 0)
            return geo.volumeBottom;
        return ZstScalePixel(geo.volumeBottom - value * span / maxVolume, geo.volumeBottom);
    }
    const double range = static_cast<double>(extraUpper) - extraLower;
    if (range <= 0)
        return geo.volumeBottom;
    return ZstScalePixel((geo.volumeBottom + geo.priceBottom - (value - extraLower) * span / range) / 2,
                         geo.volumeBottom);
}

// auxLower lies on the chart's bottom and auxUpper on the upper edge of the lower pane.
int CZstUnit::AuxToY(double value) const
{
    const double range = auxUpper - auxLower;
    if (range <= 0)
        return geo.bottom;
    return ZstScalePixel(geo.bottom - (geo.bottom - geo.volumeBottom) * (value - auxLower) / range, geo.bottom);
}

int CZstUnit::PairToY(double value) const
{
    return ZstScalePixel(geo.bottom - (geo.bottom - geo.volumeBottom) * value / std::max(maxPair, 1), geo.bottom);
}

// Zero lies in the middle of the lower pane and positive differences rise above it. The halving is
// in whole numbers, so 7 counts as 3; a difference of about maxPair reaches the edge.
int CZstUnit::PairDiffToY(int value) const
{
    const int middle = (geo.bottom + geo.volumeBottom) / 2;
    return ZstScalePixel(middle - static_cast<double>(geo.bottom - geo.volumeBottom) * (value / 2) / std::max(maxPair, 1),
                         middle);
}

int CZstUnit::XToMinute(int x) const
{
    if (axisCount == 0)
        return sessions.open(0);
    if (pixelsPerMinute <= 0)
        return axisOpen[0];
    const int m = static_cast<int>((x - geo.left) / pixelsPerMinute);
    // On a single-session axis the result is not limited: an x left of the chart gives a minute
    // before the opening, so callers have to bound what they derive from it.
    if (!fullDay && !multiDay && !isExtended)
        return axisOpen[0] + m;
    if (m <= 0)
        return axisOpen[0];
    // Walks the joined sessions. With 570 to 690 and 780 to 900, an offset of 150 uses up the
    // first 120 and gives 780 + 30 = 810; an offset of exactly 120 gives 780, not 690.
    int rest = m;
    for (int i = 0; i < axisCount; ++i) {
        const int length = axisClose[i] - axisOpen[i];
        if (rest < length)
            return axisOpen[i] + rest;
        rest -= length;
    }
    return axisClose[axisCount - 1];
}

// Finds the offset within one day's sessions, then shifts it to the wanted day. A day below 0
// means the current one, drawn rightmost.
int CZstUnit::MinuteToX(int minute, int day) const
{
    const int total = axisMinutes;
    if (total <= 0 || axisCount == 0)
        return geo.left;
    // One day's sessions: the first 1/(D+1) of the axis.
    const int days = multiDay ? pastDays + 1 : 1;
    const int perDay = std::max(axisCount / days, 1);
    int b = 0;
    bool inside = false;
    for (int i = 0; i < perDay; ++i) {
        // A minute inside a break adds nothing to the sessions before it, so it lands on the seam
        // between them.
        if (minute <= axisClose[i]) {
            b += std::max(0, minute - axisOpen[i]);
            inside = true;
            break;
        }
        b += axisClose[i] - axisOpen[i];
    }
    (void)inside;
    // The offset is at least 1, so even the opening minute is drawn one minute's width in from the
    // left.
    b = std::clamp(b, 1, total);
    const int width = geo.right - geo.left;
    int x;
    if (!multiDay) {
        x = geo.left + static_cast<int>(static_cast<int64_t>(b) * width / total) + (historyDate != 0 ? 1 : 0);
    } else {
        const int d = day < 0 ? pastDays : std::clamp(day, 0, pastDays);
        // With one past day, 480 minutes and a width of 960, minute 810 has offset 150, or 300
        // pixels: left + 780 for the current day, left + 301 for day 0. The 64-bit product cannot
        // overflow.
        x = geo.left + d * width / (pastDays + 1) + static_cast<int>(static_cast<int64_t>(width) * b / total) +
            (day < 0 ? 0 : 1);
    }
    return std::min(x, geo.right);
}

// An x beyond the data takes the nearest displayed point; with no points the result is the middle
// line.
int CZstUnit::PriceYAtX(int x) const
{
    const int index = PointIndexAt(XToMinute(x));
    const int last = std::clamp(displayedCount, 0, kZstPoints) - 1;
    if (last < 0)
        return geo.middle;
    return PriceToY(points[std::clamp(index, 0, last)].price);
}

// The result is held at 0 from below but not from above, so callers must limit it to the displayed
// points, as PriceYAtX does.
int CZstUnit::PointIndexAt(int minute) const
{
    // Points carry the minute their bar ends at: the point of minute m is
    // the one before the trading minute that m begins.
    return std::max(MinuteToTradeIndex(minute, sessions) - 2, 0);
}
