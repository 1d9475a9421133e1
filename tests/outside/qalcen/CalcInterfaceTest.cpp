// The formula engine's catalogue, loading and calculation: every native
// indicator against a plain computation from its published definition over
// a few hundred bars, the records' byte layout, and hostile calls.

#include "outside/qalcen/CalcInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
using Line = std::vector<double>;

std::vector<CalcBarRecord> Fixture(int n)
{
    std::vector<CalcBarRecord> bars(n);
    uint32_t seed = 12345;
    auto rnd = [&] { seed = seed * 1103515245u + 12345u; return ((seed >> 8) & 0xFFFF) / 65535.0; };
    double close = 20;
    for (int i = 0; i < n; ++i) {
        CalcBarRecord& b = bars[i];
        std::memset(&b, 0, sizeof b);
        b.year = 2020;
        b.month = 1 + (i / 28) % 12;
        b.day = 1 + i % 28;
        const double open = close * (1 + (rnd() - 0.5) * 0.04);
        close = open * (1 + (rnd() - 0.5) * 0.06);
        b.open = float(open);
        b.close = float(close);
        b.high = float(std::max(open, close) * (1 + rnd() * 0.02));
        b.low = float(std::min(open, close) * (1 - rnd() * 0.02));
        b.volume = int32_t(10000 + rnd() * 90000);
        b.amount = float(b.volume * close);
    }
    return bars;
}

// Plain references, one loop per definition.
Line RefMa(const Line& x, int n)
{
    Line y(x.size(), NaN);
    for (size_t i = n - 1; i < x.size(); ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j)
            s += x[i - j];
        y[i] = s / n;
    }
    return y;
}

Line RefEma(const Line& x, int n)
{
    Line y(x.size());
    const double a = 2.0 / (n + 1);
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = i == 0 ? x[0] : a * x[i] + (1 - a) * y[i - 1];
    return y;
}

struct Case {
    int group;
    const char* name;
    int line;
    std::function<Line(const std::vector<CalcBarRecord>&)> reference;
};

Line Closes(const std::vector<CalcBarRecord>& b)
{
    Line c;
    for (auto& r : b)
        c.push_back(r.close);
    return c;
}

Line Macd(const std::vector<CalcBarRecord>& b, int which)
{
    Line c = Closes(b), dif(c.size()), out(c.size());
    Line s = RefEma(c, 12), l = RefEma(c, 26);
    for (size_t i = 0; i < c.size(); ++i)
        dif[i] = s[i] - l[i];
    Line dea = RefEma(dif, 9);
    for (size_t i = 0; i < c.size(); ++i)
        out[i] = which == 0 ? dif[i] : which == 1 ? dea[i] : 2 * (dif[i] - dea[i]);
    return out;
}

// Lane's stochastic over 9 bars, K and D smoothed 1/3, J = 3K - 2D.
Line Kdj(const std::vector<CalcBarRecord>& b, int which)
{
    Line out(b.size(), NaN);
    double k = NaN, d = NaN;
    for (size_t i = 8; i < b.size(); ++i) {
        double h = -1e30, l = 1e30;
        for (size_t j = i - 8; j <= i; ++j) {
            h = std::max<double>(h, b[j].high);
            l = std::min<double>(l, b[j].low);
        }
        const double rsv = (b[i].close - l) / (h - l) * 100;
        k = std::isnan(k) ? rsv : (rsv + 2 * k) / 3;
        d = std::isnan(d) ? k : (k + 2 * d) / 3;
        out[i] = which == 0 ? k : which == 1 ? d : 3 * k - 2 * d;
    }
    return out;
}

// RSI = SMA(MAX(C-LC,0),N,1)/SMA(ABS(C-LC),N,1)*100, both averages starting
// with the second bar's change.
Line Rsi(const std::vector<CalcBarRecord>& b, int n)
{
    Line c = Closes(b), out(c.size(), NaN);
    double up = 0, all = 0;
    for (size_t i = 1; i < c.size(); ++i) {
        const double ch = c[i] - c[i - 1];
        up = i == 1 ? std::max(ch, 0.0) : (std::max(ch, 0.0) + (n - 1) * up) / n;
        all = i == 1 ? std::fabs(ch) : (std::fabs(ch) + (n - 1) * all) / n;
        out[i] = 100 * up / all;
    }
    return out;
}

// Bollinger: 20-bar mean plus/minus two sample deviations (divisor 19).
Line Boll(const std::vector<CalcBarRecord>& b, int which)
{
    Line c = Closes(b), out(c.size(), NaN);
    for (size_t i = 19; i < c.size(); ++i) {
        double m = 0, v = 0;
        for (size_t j = i - 19; j <= i; ++j)
            m += c[j] / 20;
        for (size_t j = i - 19; j <= i; ++j)
            v += (c[j] - m) * (c[j] - m) / 19;
        out[i] = m + (which == 0 ? 0 : which == 1 ? 2 : -2) * std::sqrt(v);
    }
    return out;
}

// Lambert: typical price against its 14-bar mean over 0.015 mean deviation.
Line Cci(const std::vector<CalcBarRecord>& b)
{
    Line tp, out(b.size(), NaN);
    for (auto& r : b)
        tp.push_back((double(r.high) + r.low + r.close) / 3);
    for (size_t i = 13; i < tp.size(); ++i) {
        double m = 0, dev = 0;
        for (size_t j = i - 13; j <= i; ++j)
            m += tp[j] / 14;
        for (size_t j = i - 13; j <= i; ++j)
            dev += std::fabs(tp[j] - m) / 14;
        out[i] = (tp[i] - m) / (0.015 * dev);
    }
    return out;
}

Line Wr(const std::vector<CalcBarRecord>& b, int n)
{
    Line out(b.size(), NaN);
    for (size_t i = n - 1; i < b.size(); ++i) {
        double h = -1e30, l = 1e30;
        for (size_t j = i + 1 - n; j <= i; ++j) {
            h = std::max<double>(h, b[j].high);
            l = std::min<double>(l, b[j].low);
        }
        out[i] = 100 * (h - b[i].close) / (h - l);
    }
    return out;
}

Line Obv(const std::vector<CalcBarRecord>& b)
{
    Line out(b.size());
    double s = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i && b[i].close != b[i - 1].close)
            s += b[i].close > b[i - 1].close ? b[i].volume : -double(b[i].volume);
        out[i] = s;
    }
    return out;
}

Line Shift(const std::vector<CalcBarRecord>& b, int n, bool ratio)
{
    Line c = Closes(b), out(c.size(), NaN);
    for (size_t i = n; i < c.size(); ++i)
        out[i] = ratio ? 100 * (c[i] - c[i - n]) / c[i - n] : c[i] - c[i - n];
    return out;
}

Line Psy(const std::vector<CalcBarRecord>& b)
{
    Line out(b.size(), NaN);
    for (size_t i = 12; i < b.size(); ++i) {
        int up = 0;
        for (size_t j = i - 11; j <= i; ++j)
            up += b[j].close > b[j - 1].close;
        out[i] = up * 100.0 / 12;
    }
    return out;
}


// Directional movement over plain 14-bar sums, ADX the 6-bar mean of DX,
// ADXR the mean of ADX and ADX six bars before.
Line Dmi(const std::vector<CalcBarRecord>& b, int which)
{
    const int n = int(b.size()), N = 14, M = 6;
    Line tr(n), p(n), m(n), pdi(n, NaN), mdi(n, NaN), adx(n, NaN), adxr(n, NaN), dx(n, NaN);
    for (int i = 1; i < n; ++i) {
        tr[i] = std::max({double(b[i].high) - b[i].low, std::fabs(double(b[i].high) - b[i - 1].close),
            std::fabs(double(b[i].low) - b[i - 1].close)});
        const double hd = double(b[i].high) - b[i - 1].high, ld = double(b[i - 1].low) - b[i].low;
        p[i] = hd > 0 && hd > ld ? hd : 0;
        m[i] = ld > 0 && ld > hd ? ld : 0;
    }
    for (int i = N; i < n; ++i) {
        double st = 0, sp = 0, sm = 0;
        for (int j = i - N + 1; j <= i; ++j)
            st += tr[j], sp += p[j], sm += m[j];
        pdi[i] = 100 * sp / st;
        mdi[i] = 100 * sm / st;
        dx[i] = 100 * std::fabs(mdi[i] - pdi[i]) / (mdi[i] + pdi[i]);
    }
    for (int i = N + M - 1; i < n; ++i) {
        double s = 0;
        for (int j = i - M + 1; j <= i; ++j)
            s += dx[j];
        adx[i] = s / M;
        if (i >= N + 2 * M - 1)
            adxr[i] = (adx[i] + adx[i - M]) / 2;
    }
    return which == 0 ? pdi : which == 1 ? mdi : which == 2 ? adx : adxr;
}

// Wilder's parabolic SAR, acceleration 0.02 up to 0.20.
Line Sar(const std::vector<CalcBarRecord>& b)
{
    const int n = int(b.size());
    Line out(n, NaN);
    bool longPos = b[1].close >= b[0].close;
    double sar = longPos ? std::min(float(b[0].low), float(b[1].low)) : std::max(float(b[0].high), float(b[1].high));
    double ep = longPos ? std::max(float(b[0].high), float(b[1].high)) : std::min(float(b[0].low), float(b[1].low)), af = 0.02;
    out[1] = sar;
    for (int i = 2; i < n; ++i) {
        double next = sar + af * (ep - sar);
        if (longPos) {
            next = std::min(next, double(std::min(float(b[i - 1].low), float(b[i - 2].low))));
            if (b[i].low < next) {
                longPos = false, next = ep, ep = b[i].low, af = 0.02;
            } else if (b[i].high > ep) {
                ep = b[i].high, af = std::min(af + 0.02, 0.2);
            }
        } else {
            next = std::max(next, double(std::max(float(b[i - 1].high), float(b[i - 2].high))));
            if (b[i].high > next) {
                longPos = true, next = ep, ep = b[i].high, af = 0.02;
            } else if (b[i].low < ep) {
                ep = b[i].low, af = std::min(af + 0.02, 0.2);
            }
        }
        out[i] = sar = next;
    }
    return out;
}

// Wilder's swing index in the 16 x form, accumulated.
Line Asi(const std::vector<CalcBarRecord>& b)
{
    Line out(b.size(), NaN);
    double sum = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        const double c = b[i].close, o = b[i].open, h = b[i].high, l = b[i].low, pc = b[i - 1].close,
                     po = b[i - 1].open, pl = b[i - 1].low;
        const double A = std::fabs(h - pc), B = std::fabs(l - pc), C = std::fabs(h - pl), D = std::fabs(pc - po);
        double R;
        if (A > B && A > C)
            R = A + B / 2 + D / 4;
        else if (B > C && B > A)
            R = B + A / 2 + D / 4;
        else
            R = C + D / 4;
        sum += 16 * (c - pc + (c - o) / 2 + pc - po) / R * std::max(A, B);
        out[i] = sum;
    }
    return out;
}

Line Trix(const std::vector<CalcBarRecord>& b)
{
    Line t = RefEma(RefEma(RefEma(Closes(b), 12), 12), 12), out(b.size(), NaN);
    for (size_t i = 1; i < t.size(); ++i)
        out[i] = 100 * (t[i] - t[i - 1]) / t[i - 1];
    return out;
}

Line Dma(const std::vector<CalcBarRecord>& b)
{
    Line a = RefMa(Closes(b), 10), z = RefMa(Closes(b), 50), out(b.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = a[i] - z[i];
    return out;
}

Line Brar(const std::vector<CalcBarRecord>& b, bool br)
{
    Line out(b.size(), NaN);
    for (size_t i = 26; i < b.size(); ++i) {
        double u = 0, d = 0;
        for (size_t j = i - 25; j <= i; ++j) {
            u += br ? std::max(0.0, double(b[j].high) - b[j - 1].close) : double(b[j].high) - b[j].open;
            d += br ? std::max(0.0, double(b[j - 1].close) - b[j].low) : double(b[j].open) - b[j].low;
        }
        out[i] = 100 * u / d;
    }
    return out;
}

Line Vr(const std::vector<CalcBarRecord>& b)
{
    Line out(b.size(), NaN);
    for (size_t i = 26; i < b.size(); ++i) {
        double h = 0, l = 0, q = 0;
        for (size_t j = i - 25; j <= i; ++j)
            (b[j].close > b[j - 1].close ? h : b[j].close < b[j - 1].close ? l : q) += b[j].volume;
        out[i] = 100 * (2 * h + q) / (2 * l + q);
    }
    return out;
}

Line Cr(const std::vector<CalcBarRecord>& b)
{
    Line out(b.size(), NaN);
    for (size_t i = 26; i < b.size(); ++i) {
        double u = 0, d = 0;
        for (size_t j = i - 25; j <= i; ++j) {
            const double mid = (double(b[j - 1].high) + b[j - 1].low) / 2;
            u += std::max(0.0, b[j].high - mid);
            d += std::max(0.0, mid - b[j].low);
        }
        out[i] = 100 * u / d;
    }
    return out;
}

// Arms' ease of movement, averaged over 14 bars.
Line Emv(const std::vector<CalcBarRecord>& b)
{
    const size_t n = b.size();
    Line vol, range;
    for (auto& r : b) {
        vol.push_back(r.volume);
        range.push_back(double(r.high) - r.low);
    }
    const Line mv = RefMa(vol, 14), mr = RefMa(range, 14);
    Line x(n, NaN);
    for (size_t i = 13; i < n; ++i) {
        const double hl = double(b[i].high) + b[i].low, phl = double(b[i - 1].high) + b[i - 1].low;
        x[i] = 100 * (hl - phl) / hl * mv[i] / vol[i] * range[i] / mr[i];
    }
    Line out(n, NaN);
    for (size_t i = 26; i < n; ++i) {
        double s = 0;
        for (size_t j = i - 13; j <= i; ++j)
            s += x[j];
        out[i] = s / 14;
    }
    return out;
}

Line Fsl(const std::vector<CalcBarRecord>& b, int which)
{
    const Line c = Closes(b), e5 = RefEma(c, 5), e10 = RefEma(c, 10), e12 = RefEma(c, 12);
    Line out(c.size());
    for (size_t i = 0; i < c.size(); ++i)
        out[i] = which == 0 ? (7 * e5[i] + 3 * e10[i]) / 10 : e12[i];
    return out;
}

// 1 where a crosses above b, 0 elsewhere, none before both have two values.
Line Cross(const Line& a, const Line& b)
{
    Line out(a.size(), NaN);
    for (size_t i = 1; i < a.size(); ++i)
        if (!std::isnan(a[i - 1]) && !std::isnan(b[i - 1]) && !std::isnan(a[i]) && !std::isnan(b[i]))
            out[i] = a[i - 1] < b[i - 1] && a[i] > b[i] ? 1 : 0;
    return out;
}

// A condition's line as the engine gives it: 1 on signal bars, else 0.
Line Signal(const Line& x)
{
    Line out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = !std::isnan(x[i]) && x[i] != 0 ? 1 : 0;
    return out;
}

TEST(CalcInterface, IndicatorsAgreeWithTheirDefinitions)
{
    const std::vector<Case> cases = {
        {0, "MA", 0, [](auto& b) { return RefMa(Closes(b), 5); }},
        {0, "MA", 3, [](auto& b) { return RefMa(Closes(b), 60); }},
        {0, "MACD", 0, [](auto& b) { return Macd(b, 0); }},
        {0, "MACD", 1, [](auto& b) { return Macd(b, 1); }},
        {0, "MACD", 2, [](auto& b) { return Macd(b, 2); }},
        {0, "KDJ", 0, [](auto& b) { return Kdj(b, 0); }},
        {0, "KDJ", 1, [](auto& b) { return Kdj(b, 1); }},
        {0, "KDJ", 2, [](auto& b) { return Kdj(b, 2); }},
        {0, "RSI", 0, [](auto& b) { return Rsi(b, 6); }},
        {0, "RSI", 2, [](auto& b) { return Rsi(b, 24); }},
        {0, "BOLL", 0, [](auto& b) { return Boll(b, 0); }},
        {0, "BOLL", 1, [](auto& b) { return Boll(b, 1); }},
        {0, "BOLL", 2, [](auto& b) { return Boll(b, 2); }},
        {0, "CCI", 0, [](auto& b) { return Cci(b); }},
        {0, "WR", 0, [](auto& b) { return Wr(b, 10); }},
        {0, "WR", 1, [](auto& b) { return Wr(b, 6); }},
        {0, "OBV", 0, [](auto& b) { return Obv(b); }},
        {0, "ROC", 0, [](auto& b) { return Shift(b, 12, true); }},
        {0, "MTM", 0, [](auto& b) { return Shift(b, 12, false); }},
        {0, "PSY", 0, [](auto& b) { return Psy(b); }},
        {0, "DMI", 0, [](auto& b) { return Dmi(b, 0); }},
        {0, "DMI", 1, [](auto& b) { return Dmi(b, 1); }},
        {0, "DMI", 2, [](auto& b) { return Dmi(b, 2); }},
        {0, "DMI", 3, [](auto& b) { return Dmi(b, 3); }},
        {0, "SAR", 0, [](auto& b) { return Sar(b); }},
        {0, "ASI", 0, [](auto& b) { return Asi(b); }},
        {0, "TRIX", 0, [](auto& b) { return Trix(b); }},
        {0, "DMA", 0, [](auto& b) { return Dma(b); }},
        {0, "BRAR", 0, [](auto& b) { return Brar(b, true); }},
        {0, "VR", 0, [](auto& b) { return Vr(b); }},
        {0, "VOL-QOR", 0, [](auto& b) { Line v; for (auto& r : b) v.push_back(r.volume); return v; }},
        {0, "CR", 0, [](auto& b) { return Cr(b); }},
        {0, "EMV", 0, [](auto& b) { return Emv(b); }},
        {0, "MA2", 0, [](auto& b) { return RefMa(Closes(b), 5); }},
        {0, "MA2", 5, [](auto& b) { return RefMa(Closes(b), 120); }},
        {0, "FSL", 0, [](auto& b) { return Fsl(b, 0); }},
        {0, "FSL", 1, [](auto& b) { return Fsl(b, 1); }},
        {1, "MACD买入", 0, [](auto& b) { return Signal(Cross(Macd(b, 0), Macd(b, 1))); }},
        {1, "KDJ买入", 0, [](auto& b) { return Signal(Cross(Kdj(b, 0), Kdj(b, 1))); }},
        {1, "RSI买入", 0, [](auto& b) { return Signal(Cross(Rsi(b, 6), Line(b.size(), 20))); }},
    };
    const std::vector<CalcBarRecord> bars = Fixture(300);
    CalcInterface engine;
    ASSERT_TRUE(engine.Init("/p/", "/u/", "/p/Qorw.ini", ""));
    ASSERT_EQ(engine.InputData("600000", 1, CALC_PERIOD_DAY, bars.data(), int(bars.size()), 0, 0), 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " line " + std::to_string(c.line));
        const int no = engine.GetIndexNo(c.group, c.name);
        ASSERT_GE(no, 0);
        float* lines[16] = {};
        for (float*& l : lines)
            l = engine.Allocfloat(300);
        ASSERT_EQ(engine.Calc(c.group, no, lines), 0);
        const Line want = c.reference(bars);
        int compared = 0;
        for (int i = 0; i < 300; ++i) {
            const float got = lines[c.line][i];
            if (std::isnan(want[i])) {
                EXPECT_TRUE(CalcIsInvalid(got)) << "bar " << i;
                continue;
            }
            ASSERT_FALSE(CalcIsInvalid(got)) << "bar " << i;
            EXPECT_NEAR(got, want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << "bar " << i;
            ++compared;
        }
        EXPECT_GT(compared, 150);
        EXPECT_EQ(lines[c.line][6 * 300], 0.0f); // draw code of a plain line
        for (float* l : lines)
            engine.Freefloat(l);
    }
}

TEST(CalcInterface, HandComputedValues)
{
    // Closes 1..10: MA5 at bar 4 is 3, EMA-based DIF of a straight line
    // grows towards (26 - 12) / 2 per step.
    std::vector<CalcBarRecord> bars(10);
    for (int i = 0; i < 10; ++i) {
        std::memset(&bars[i], 0, sizeof bars[i]);
        bars[i].open = bars[i].high = bars[i].low = bars[i].close = float(i + 1);
        bars[i].high += 0.5f;
        bars[i].low -= 0.5f;
    }
    CalcInterface engine;
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 10, 0, 0);
    float* lines[16] = {engine.Allocfloat(10), engine.Allocfloat(10), engine.Allocfloat(10)};
    ASSERT_EQ(engine.Calc(0, engine.GetIndexNo(0, "MA"), lines), 0);
    EXPECT_TRUE(CalcIsInvalid(lines[0][3]));
    EXPECT_FLOAT_EQ(lines[0][4], 3.0f);
    EXPECT_FLOAT_EQ(lines[1][9], 5.5f);
    EXPECT_TRUE(CalcIsInvalid(lines[2][9])); // MA20 needs 20 bars
    // Only rises: RSI is 100 from the first change on.
    ASSERT_EQ(engine.Calc(0, engine.GetIndexNo(0, "RSI"), lines), 0);
    EXPECT_TRUE(CalcIsInvalid(lines[0][0]));
    EXPECT_FLOAT_EQ(lines[0][1], 100.0f);
    EXPECT_FLOAT_EQ(lines[0][9], 100.0f);
    // KDJ at the top of each range: close - low = range - 0.5.
    ASSERT_EQ(engine.Calc(0, engine.GetIndexNo(0, "KDJ"), lines), 0);
    EXPECT_NEAR(lines[0][8], (9.0 - 0.5) / 9.0 * 100, 1e-4);
    for (int i = 0; i < 3; ++i)
        engine.Freefloat(lines[i]);
}

// Lines of one chart are large blocks of the same size; their starts lie
// at different places within a page, so the same bar of every line falls
// into different sets of the data cache. Each buffer still holds its count
// prefilled with the no-value marker and goes back whole.
TEST(CalcInterface, LineBuffersStartAtDifferentCacheLinesOfAPage)
{
    CalcInterface engine;
    std::set<uintptr_t> starts;
    std::vector<float*> lines;
    for (int i = 0; i < 16; ++i) {
        float* l = engine.Allocfloat(20000);
        ASSERT_NE(l, nullptr);
        lines.push_back(l);
        starts.insert(reinterpret_cast<uintptr_t>(l) % 4096 / 64);
        for (size_t k : {size_t(0), size_t(7 * 20000 + 15)})
            EXPECT_TRUE(CalcIsInvalid(l[k])) << k;
        l[0] = 1; // the values are ours to write, to the last
        l[7 * 20000 + 15] = 1;
    }
    EXPECT_EQ(starts.size(), 16u);
    EXPECT_EQ(engine.BufferCount(), 16u);
    for (float* l : lines)
        engine.Freefloat(l);
    EXPECT_EQ(engine.BufferCount(), 0u);
}

// Bands and directional movement as the terminals publish them, on small
// series computed by hand from their formula texts.
TEST(CalcInterface, BandsAndDirectionalMovementByHand)
{
    struct Bar {
        float high, low, close;
    };
    const auto load = [](CalcInterface& engine, const std::vector<Bar>& rows) {
        static std::vector<CalcBarRecord> bars;
        bars.assign(rows.size(), CalcBarRecord{});
        for (size_t i = 0; i < rows.size(); ++i) {
            std::memset(&bars[i], 0, sizeof bars[i]);
            bars[i].open = bars[i].close = rows[i].close;
            bars[i].high = rows[i].high;
            bars[i].low = rows[i].low;
        }
        engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), int(bars.size()), 0, 0);
    };
    CalcInterface engine;
    float* lines[16] = {};
    for (int i = 0; i < 4; ++i)
        lines[i] = engine.Allocfloat(8);
    const auto check = [&](const char* name, const std::vector<std::vector<double>>& want) {
        tag_INDEXINFO* info = engine.GetIndexInfo(0, name);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(engine.Calc(0, info->number, lines), 0);
        for (size_t l = 0; l < want.size(); ++l)
            for (size_t i = 0; i < want[l].size(); ++i) {
                SCOPED_TRACE(std::string(name) + " line " + std::to_string(l) + " bar " + std::to_string(i));
                if (std::isnan(want[l][i]))
                    EXPECT_TRUE(CalcIsInvalid(lines[l][i]));
                else
                    EXPECT_NEAR(lines[l][i], want[l][i], 1e-4);
            }
    };

    // BOLL(5,2): mean 10.9, squared deviations 5.2 over 4, STD 1.140175.
    load(engine, {{9.5f, 9.5f, 9.5f}, {10.5f, 10.5f, 10.5f}, {11.5f, 11.5f, 11.5f}, {10.5f, 10.5f, 10.5f},
        {12.5f, 12.5f, 12.5f}});
    tag_INDEXINFO* boll = engine.GetIndexInfo(0, "BOLL");
    boll->params[0].value[CalcPeriodSlot(CALC_PERIOD_DAY)] = 5;
    boll->params[1].value[CalcPeriodSlot(CALC_PERIOD_DAY)] = 2;
    check("BOLL", {{NaN, NaN, NaN, NaN, 10.9}, {NaN, NaN, NaN, NaN, 13.180351}, {NaN, NaN, NaN, NaN, 8.619649}});

    // DMI(2,2): from the second bar on, true ranges 1.3, 1, 1.1, 1.1, 0.7, 1.1,
    // HD won .5, .5, 0, 0, 0, .8 and LD won 0, 0, .2, .7, 0, 0.
    load(engine, {{10, 9, 9.5f}, {10.5f, 9.2f, 10.2f}, {11, 10, 10.8f}, {10.9f, 9.8f, 10}, {10.2f, 9.1f, 9.4f},
        {10, 9.3f, 9.9f}, {10.8f, 9.7f, 10.6f}});
    tag_INDEXINFO* dmi = engine.GetIndexInfo(0, "DMI");
    dmi->params[0].value[CalcPeriodSlot(CALC_PERIOD_DAY)] = 2;
    dmi->params[1].value[CalcPeriodSlot(CALC_PERIOD_DAY)] = 2;
    check("DMI", {{NaN, NaN, 43.478261, 23.809524, 0, 0, 44.444444},
        {NaN, NaN, 0, 9.523810, 40.909091, 38.888889, 0},
        {NaN, NaN, NaN, 71.428571, 71.428571, 100, 100},
        {NaN, NaN, NaN, NaN, NaN, 85.714286, 85.714286}});

    // Bars that never move: no range, so no direction, never a crash.
    load(engine, std::vector<Bar>(6, Bar{10, 10, 10}));
    check("DMI", {{NaN, NaN, NaN, NaN, NaN, NaN}, {}, {NaN, NaN, NaN, NaN, NaN, NaN}, {}});
    for (int i = 0; i < 4; ++i)
        engine.Freefloat(lines[i]);
}

TEST(CalcInterface, RecordLayoutAndCatalogue)
{
    CalcInterface engine;
    tag_INDEXINFO* kdj = engine.GetIndexInfo(0, "KDJ");
    ASSERT_NE(kdj, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(kdj);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 3)), "KDJ");
    EXPECT_EQ(bytes[72], 3);
    float def;
    std::memcpy(&def, bytes + 101, 4);
    EXPECT_EQ(def, 9.0f);
    std::memcpy(&def, bytes + 121, 4); // day value of the first parameter
    EXPECT_EQ(def, 9.0f);
    EXPECT_EQ(bytes[553], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 554 + 2 * 28)), "J");
    int32_t draw;
    std::memcpy(&draw, engine.GetIndexInfo(0, "MACD")->lines[2].name + 16, 4);
    EXPECT_EQ(draw, 1); // MACD bars are sticks
    EXPECT_EQ(engine[0] + engine.GetIndexNo(0, "KDJ"), kdj);
    EXPECT_EQ(engine.GetIndexInfo(0, kdj->number), kdj);
    EXPECT_EQ(kdj->type, 0);
    EXPECT_GE(engine.GetIndexNo(1, "MACD买入"), 0);
    EXPECT_LT(engine.GetIndexNo(0, "MACD买入"), 0);
    EXPECT_LT(engine.GetIndexNo(0, "NOSUCH"), 0);
    EXPECT_EQ(engine.GetIndexInfo(0, "NOSUCH"), nullptr);
    EXPECT_EQ(engine.GetIndexInfo(0, "KDJ_AND_A_NAME_TOO_LONG"), nullptr);
    EXPECT_EQ(engine.GetIndexInfo(0, static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(engine.GetIndexInfo(9, 0), nullptr);
    EXPECT_EQ(engine.GetIndexInfo(0, -1), nullptr);
    EXPECT_EQ(engine[-1], nullptr);
    EXPECT_EQ(engine.GetIndexNum(7), 0);
    for (int i = 0; i < engine.GetIndexNum(0); ++i)
        EXPECT_LT(engine.GetIndexInfo(0, i)->folder, engine.GetTypeNum());
    EXPECT_STREQ(engine.GetTypeName(99), "");

    // The folder tree of each type holds every formula's folder.
    for (int type : {0, 1}) {
        const int folders = engine.GetTreeInfo(type, nullptr, 0);
        ASSERT_GT(folders, 0);
        std::vector<tag_TREEINFO> tree(size_t(folders) + 1);
        std::memset(&tree.back(), 0x55, sizeof tree.back());
        ASSERT_EQ(engine.GetTreeInfo(type, tree.data(), folders), folders);
        const int32_t past = tree.back().number;
        EXPECT_EQ(past, 0x55555555); // nothing past the room given
        for (int i = 0; i < engine.GetIndexNum(type); ++i) {
            const int folder = engine.GetIndexInfo(type, i)->folder;
            EXPECT_TRUE(std::any_of(tree.begin(), tree.end() - 1, [&](const tag_TREEINFO& t) {
                const int32_t number = t.number, parent = t.parent;
                return number == folder && parent == type && std::string(t.name) == engine.GetTypeName(folder);
            })) << type << " " << i;
        }
        EXPECT_EQ(engine.GetTreeInfo(type, tree.data(), 1), 1);
    }
    EXPECT_EQ(engine.GetTreeInfo(9, nullptr, 0), 0);

    // Every formula has its usage note; damaged handles give none.
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < engine.GetIndexNum(g); ++i)
            EXPECT_GT(std::strlen(engine.UsageText(engine.GetIndexInfo(g, i))), 4u) << g << " " << i;
    tag_INDEXINFO copy = *kdj;
    copy.usageText = 0xFFFFFFFF;
    EXPECT_STREQ(engine.UsageText(&copy), "");
    copy.usageText = 0;
    EXPECT_STREQ(engine.UsageText(&copy), "");
    EXPECT_STREQ(engine.UsageText(nullptr), "");
    EXPECT_STREQ(engine.ParamText(kdj), "N: Param#1 (1-100)\r\nM1: Param#2 (2-40)\r\nM2: Param#3 (2-40)");
    EXPECT_EQ(engine.ParamText(engine.GetIndexInfo(0, "FSL")), nullptr); // no parameters
    copy.paramText = 0x7FFFFFFF;
    EXPECT_EQ(engine.ParamText(&copy), nullptr);
}

TEST(CalcInterface, ParametersPerPeriodAreUsed)
{
    const std::vector<CalcBarRecord> bars = Fixture(100);
    CalcInterface engine;
    tag_INDEXINFO* ma = engine.GetIndexInfo(0, "MA");
    ma->params[0].value[CalcPeriodSlot(CALC_PERIOD_WEEK)] = 3;
    ma->params[1].value[CalcPeriodSlot(CALC_PERIOD_WEEK)] = 9999; // out of range: default
    float* lines[16] = {engine.Allocfloat(100), engine.Allocfloat(100)};
    engine.InputData("x", 0, CALC_PERIOD_WEEK, bars.data(), 100, 0, 0);
    ASSERT_EQ(engine.Calc(0, ma->number, lines), 0);
    const Line c = Closes(bars);
    EXPECT_NEAR(lines[0][50], RefMa(c, 3)[50], 1e-4);
    EXPECT_NEAR(lines[1][50], RefMa(c, 10)[50], 1e-4);
    engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), 100, 0, 0);
    ASSERT_EQ(engine.Calc(0, ma->number, lines), 0);
    EXPECT_NEAR(lines[0][50], RefMa(c, 5)[50], 1e-4);
    engine.Freefloat(lines[0]);
    engine.Freefloat(lines[1]);
}

// A caller that keeps where its lines' calculation is (CalcNewest's at)
// gets, tick after tick, the newest values a whole calculation gives, also
// after the engine's runs moved (lines of other formulas calculated, lines
// freed) and in a new engine whose calls went as the old one's did, each
// time with the bars before the newest changed and VOL calculated whole
// again (a run left where it was would answer from the old bars); the
// place of the lines never answers for another formula.
TEST(CalcInterface, TheNewestBarThroughAKeptPlaceFollowsTheEngine)
{
    const int n = 120;
    std::vector<CalcBarRecord> bars = Fixture(n);
    auto newest = [&](float* const* l) {
        std::vector<uint32_t> bits(3);
        for (int k = 0; k < 3; ++k)
            std::memcpy(&bits[size_t(k)], &l[k][n - 1], sizeof(uint32_t));
        return bits;
    };
    // The newest value of each line after a whole calculation of the bars.
    auto whole = [&](int number) {
        CalcInterface e;
        float* l[16] = {e.Allocfloat(n), e.Allocfloat(n), e.Allocfloat(n)};
        e.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        EXPECT_EQ(e.Calc(0, number, l), 0);
        const std::vector<uint32_t> bits = newest(l);
        for (int k = 0; k < 3; ++k)
            e.Freefloat(l[k]);
        return bits;
    };
    auto engine = std::make_unique<CalcInterface>();
    const int vol = engine->GetIndexNo(0, "VOL"), ma = engine->GetIndexNo(0, "MA");
    ASSERT_GE(vol, 0);
    ASSERT_GE(ma, 0);
    float* lines[16] = {};
    std::vector<float*> others;
    auto calcOthers = [&](CalcInterface& e, int count) {
        for (int i = 0; i < count; ++i) {
            float* l[16] = {e.Allocfloat(n), e.Allocfloat(n), e.Allocfloat(n), e.Allocfloat(n)};
            ASSERT_EQ(e.Calc(0, ma, l), 0);
            others.insert(others.end(), l, l + 4);
        }
    };
    auto calcVol = [&](CalcInterface& e) {
        e.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        ASSERT_EQ(e.Calc(0, vol, lines), 0);
    };
    // Other formulas' lines first, VOL's after them.
    auto start = [&](CalcInterface& e) {
        e.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        calcOthers(e, 3);
        for (int k = 0; k < 3; ++k)
            lines[k] = e.Allocfloat(n);
        calcVol(e);
    };
    auto freeOthers = [&] {
        for (float* l : others)
            engine->Freefloat(l);
        others.clear();
    };
    start(*engine);
    CalcNewestAt at;
    enum Before { kNothing, kNewEngine, kOthersCalculated, kOthersFreed };
    int step = 0;
    for (const Before before :
        {kNothing, kNewEngine, kNothing, kOthersCalculated, kNothing, kOthersFreed, kNothing}) {
        SCOPED_TRACE("step " + std::to_string(step++));
        if (before != kNothing)
            bars[n - 2].volume += 5000;
        switch (before) {
        case kNothing:
            break;
        case kNewEngine: // the same calls as the first engine's
            freeOthers();
            for (int k = 0; k < 3; ++k)
                engine->Freefloat(lines[k]);
            engine.reset();
            engine = std::make_unique<CalcInterface>();
            start(*engine);
            break;
        case kOthersCalculated: // the runs' table grows past where it was
            calcOthers(*engine, 40);
            calcVol(*engine);
            break;
        case kOthersFreed: // and shrinks, VOL's run moving down
            freeOthers();
            calcVol(*engine);
            break;
        }
        bars[n - 1].volume += 1000;
        bool unchanged = true;
        ASSERT_EQ(engine->CalcNewest(0, vol, bars.data(), n, lines, &unchanged, &at), 0);
        EXPECT_FALSE(unchanged);
        EXPECT_EQ(newest(lines), whole(vol));
        // The same lines asked for another formula: no answer of VOL's.
        EXPECT_EQ(engine->CalcNewest(0, ma, bars.data(), n, lines, nullptr, &at), -1);
    }
    freeOthers();
    for (int k = 0; k < 3; ++k)
        engine->Freefloat(lines[k]);
}

// KDJ's newest values tick after tick are a whole calculation's, to the
// bit, whatever the nine bars of its window hold: the newest bar's high and
// low above, below and tied with the eight before it or NaN, a NaN high or
// low among those eight, and lows of -0 and +0.
TEST(CalcInterface, KdjNewestValuesAreTheWholeCalculationsOverAnyWindow)
{
    const int n = 60;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int at; // a bar of the window before the newest (n - 9 .. n - 2), -1 none
        bool setHigh, setLow;
        float high, low; // what that bar's high and low become
    };
    const Case cases[] = {{"the bars as they are", -1, false, false, 0, 0},
        {"a NaN high first in the window", n - 9, true, false, nan, 0},
        {"a NaN high in the middle", n - 5, true, false, nan, 0},
        {"a NaN low in the middle", n - 4, false, true, 0, nan},
        {"a high that a tick ties", n - 6, true, false, 30, 0},
        {"a -0 low after a +0 low", n - 3, false, true, 0, -0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CalcBarRecord> bars = Fixture(n);
        if (c.setHigh)
            bars[size_t(c.at)].high = c.high;
        if (c.setLow)
            bars[size_t(c.at)].low = c.low;
        if (c.setLow && c.low == 0)
            bars[size_t(c.at) - 1].low = 0.0f;
        CalcInterface engine;
        const int kdj = engine.GetIndexNo(0, "KDJ");
        ASSERT_GE(kdj, 0);
        float* lines[16] = {engine.Allocfloat(n), engine.Allocfloat(n), engine.Allocfloat(n)};
        engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        ASSERT_EQ(engine.Calc(0, kdj, lines), 0);
        CalcNewestAt at;
        // The newest bar's high, low and close at each tick: inside the
        // window's range, a new high, a tie with the tied high, a new low,
        // a zero low of either sign, a NaN high or low.
        const float ticks[][3] = {{21, 19, 20}, {40, 19, 39}, {30, 19, 29}, {22, 1, 2}, {22, 0, 1}, {22, -0.0f, 1},
            {nan, 19, 20}, {22, nan, 20}, {21, 19, 20}};
        for (const auto& t : ticks) {
            CalcBarRecord& last = bars[size_t(n - 1)];
            last.high = t[0];
            last.low = t[1];
            last.close = t[2];
            ASSERT_EQ(engine.CalcNewest(0, kdj, bars.data(), n, lines, nullptr, &at), 0);
            CalcInterface whole;
            float* want[16] = {whole.Allocfloat(n), whole.Allocfloat(n), whole.Allocfloat(n)};
            whole.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
            ASSERT_EQ(whole.Calc(0, kdj, want), 0);
            for (int k = 0; k < 3; ++k) {
                uint32_t got, expected;
                std::memcpy(&got, &lines[k][n - 1], sizeof got);
                std::memcpy(&expected, &want[k][n - 1], sizeof expected);
                EXPECT_EQ(got, expected) << "line " << k << ", tick high " << t[0] << " low " << t[1];
                whole.Freefloat(want[k]);
            }
        }
        for (int k = 0; k < 3; ++k)
            engine.Freefloat(lines[k]);
    }
}

// MA's and VOL's newest values tick after tick are a whole calculation's,
// to the bit, over as many bars as the windows take and one more or fewer
// (5, 10, 20 and 60 closes; 5 and 10 volumes), with a NaN close in the
// window or as the value that leaves it, and a window of equal closes that
// the newest close keeps flat or breaks.
TEST(CalcInterface, WindowMeansOfTheNewestBarAreTheWholeCalculations)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int n;
        int nanAt;     // a bar whose close is NaN, counted back from the newest (0 none)
        int flatFrom;  // the closes from this bar back from the newest are all 20 (0 none)
    };
    const Case cases[] = {{"two bars", 2, 0, 0}, {"five bars", 5, 0, 0}, {"six bars", 6, 0, 0},
        {"nine bars", 9, 0, 0}, {"twenty bars", 20, 0, 0}, {"sixty bars", 60, 0, 0}, {"sixty-one bars", 61, 0, 0},
        {"a NaN in every window", 70, 2, 0}, {"a NaN leaving the five", 70, 5, 0},
        {"a NaN leaving the sixty", 70, 60, 0}, {"equal closes", 70, 0, 12}};
    CalcInterface names;
    const int ma = names.GetIndexNo(0, "MA"), vol = names.GetIndexNo(0, "VOL");
    ASSERT_GE(ma, 0);
    ASSERT_GE(vol, 0);
    auto bitsOf = [](const float* line, int i) {
        uint32_t u;
        std::memcpy(&u, &line[i], sizeof u);
        return u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = c.n;
        std::vector<CalcBarRecord> bars = Fixture(n);
        if (c.nanAt)
            bars[size_t(n - 1 - c.nanAt)].close = nan;
        for (int i = n - c.flatFrom; c.flatFrom && i < n; ++i)
            bars[size_t(i)].close = 20;
        CalcInterface engine;
        float* lines[2][16] = {};
        CalcNewestAt at[2];
        engine.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
        for (int f = 0; f < 2; ++f) {
            for (int k = 0; k < 4; ++k)
                lines[f][k] = engine.Allocfloat(n);
            ASSERT_EQ(engine.Calc(0, f ? vol : ma, lines[f]), 0);
        }
        // The newest close: as the flat ones, another, NaN and back; the
        // volume grows with each.
        for (const float close : {20.0f, 20.5f, nan, 19.25f, 20.0f}) {
            CalcBarRecord& last = bars[size_t(n - 1)];
            last.close = close;
            last.volume += 700;
            CalcInterface whole;
            whole.InputData("x", 0, CALC_PERIOD_DAY, bars.data(), n, 0, 0);
            for (int f = 0; f < 2; ++f) {
                ASSERT_EQ(engine.CalcNewest(0, f ? vol : ma, bars.data(), n, lines[f], nullptr, &at[f]), 0);
                float* want[16] = {whole.Allocfloat(n), whole.Allocfloat(n), whole.Allocfloat(n), whole.Allocfloat(n)};
                ASSERT_EQ(whole.Calc(0, f ? vol : ma, want), 0);
                for (int k = 0; k < (f ? 3 : 4); ++k)
                    EXPECT_EQ(bitsOf(lines[f][k], n - 1), bitsOf(want[k], n - 1))
                        << (f ? "VOL" : "MA") << " line " << k << ", close " << close;
                for (float* w : want)
                    if (w)
                        whole.Freefloat(w);
            }
        }
        for (auto& l : lines)
            for (float* w : l)
                if (w)
                    engine.Freefloat(w);
    }
}

TEST(CalcInterface, HostileCallsFailCleanly)
{
    CalcInterface engine;
    float* lines[16] = {};
    EXPECT_EQ(engine.Calc(0, 0, lines), -1); // nothing loaded
    EXPECT_EQ(engine.InputData("x", 0, 4, nullptr, 10, 0, 0), -1);
    const std::vector<CalcBarRecord> bars = Fixture(1);
    EXPECT_EQ(engine.InputData("x", 0, 4, bars.data(), 0, 0, 0), -1);
    EXPECT_EQ(engine.InputData("x", 0, 4, bars.data(), -5, 0, 0), -1);
    ASSERT_EQ(engine.InputData("x", 0, 4, bars.data(), 1, 0, 0), 1);
    EXPECT_EQ(engine.Calc(0, 0, nullptr), -1);
    EXPECT_EQ(engine.Calc(0, 999, lines), -1);
    EXPECT_EQ(engine.Calc(-3, 0, lines), -1);
    // A single bar and all-null outputs: every formula runs.
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < engine.GetIndexNum(g); ++i)
            EXPECT_EQ(engine.Calc(g, i, lines), 0);
    // Zero and negative prices give no values, never a crash.
    std::vector<CalcBarRecord> bad = Fixture(40);
    for (int i = 0; i < 40; i += 3)
        bad[i].close = bad[i].high = bad[i].low = float(i % 2 ? 0 : -1);
    engine.InputData("x", 0, 99, bad.data(), 40, 0, 0); // unknown period: day values
    for (float*& l : lines)
        l = engine.Allocfloat(40);
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < engine.GetIndexNum(g); ++i)
            EXPECT_EQ(engine.Calc(g, i, lines), 0);
    for (float* l : lines)
        engine.Freefloat(l);
    engine.Freefloat(nullptr);
    float own[4];
    engine.Freefloat(own); // not ours: left alone
    float* none = engine.Allocfloat(-7);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(CalcIsInvalid(none[0]));
    engine.Freefloat(none);
}

// A host that keeps 40 bars of one security.
std::vector<CalcBarRecord> g_hostBars;
int g_sizeQueries = 0;
bool g_sizeIgnoresCount = false;

int32_t Host(const char* code, int16_t, int16_t, void* out, int16_t count, tag_NTime, tag_NTime, uint8_t, uintptr_t)
{
    if (std::string(code) != "600000")
        return -1;
    // The terminal's host answers a null buffer with everything it holds,
    // whatever the count.
    const bool whole = count < 0 || (!out && g_sizeIgnoresCount);
    const int n = whole ? int(g_hostBars.size()) : std::min<int>(count, int(g_hostBars.size()));
    if (!out) {
        ++g_sizeQueries;
        return n;
    }
    std::memcpy(out, g_hostBars.data() + g_hostBars.size() - n, n * sizeof(CalcBarRecord));
    return n;
}

TEST(CalcInterface, LoadsThroughTheDataCallback)
{
    g_hostBars = Fixture(40);
    g_sizeQueries = 0;
    CalcInterface engine;
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, 100, 1, 0), 0); // no callback yet
    engine.RegisterDataIO(Host);
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, 100, 1, 0), 40);
    EXPECT_EQ(g_sizeQueries, 1);
    EXPECT_EQ(std::memcmp(engine.Data(), g_hostBars.data(), 40 * sizeof(CalcBarRecord)), 0);
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, 10, 1, 0), 10);
    EXPECT_EQ(float(engine.Data()[9].close), float(g_hostBars[39].close)); // copies: the record is packed
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, -1, 1, 0), 40);
    tag_NTime from{2020, 1, 1, 0, 0, 0, 0}, to{2020, 12, 31, 0, 0, 0, 0};
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, from, to, 1, 0), 40);
    EXPECT_EQ(engine.InputDataInfo("999999", 1, CALC_PERIOD_DAY, 100, 1, 0), 0);
    EXPECT_EQ(engine.DataCount(), 0);
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, 0, 1, 0), 0);
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, -9, 1, 0), 0);
    EXPECT_EQ(engine.InputDataInfo(nullptr, 1, CALC_PERIOD_DAY, 10, 1, 0), 0);
    EXPECT_EQ(engine.InputDataInfo("600000", 1, 13, 10, 1, 0), 0);

    // A host whose size answer ignores the count still gives only the bars asked for, the latest.
    g_sizeIgnoresCount = true;
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, 10, 1, 0), 10);
    EXPECT_EQ(engine.DataCount(), 10);
    EXPECT_EQ(float(engine.Data()[9].close), float(g_hostBars[39].close));
    EXPECT_EQ(engine.InputDataInfo("600000", 1, CALC_PERIOD_DAY, -1, 1, 0), 40);
    g_sizeIgnoresCount = false;
}

} // namespace

namespace {

// A host whose security has 5,000 tradable lots (0.05 of 10,000 shares).
int32_t CapitalHost(const char*, int16_t, int16_t type, void* out, int16_t, tag_NTime, tag_NTime, uint8_t, uintptr_t)
{
    if (type != 105 || !out)
        return 0;
    const float shares = 500000;
    std::memcpy(static_cast<unsigned char*>(out) + 49, &shares, 4);
    return 1;
}

TEST(CalcInterface, MarketCostAndTurningPoints)
{
    // Market cost: the turnover-weighted average price, from the host's capital.
    const std::vector<CalcBarRecord> bars = Fixture(300);
    CalcInterface engine;
    float* lines[16] = {};
    for (float*& l : lines)
        l = engine.Allocfloat(300);
    const int mcst = engine.GetIndexNo(0, "MCST");
    ASSERT_GE(mcst, 0);
    engine.InputData("600000", 1, CALC_PERIOD_DAY, bars.data(), 300, 0, 0);
    ASSERT_EQ(engine.Calc(0, mcst, lines), 0);
    EXPECT_TRUE(CalcIsInvalid(lines[0][299])); // no host: capital unknown
    engine.RegisterDataIO(CapitalHost);
    engine.InputData("600000", 1, CALC_PERIOD_DAY, bars.data(), 300, 0, 0);
    ASSERT_EQ(engine.Calc(0, mcst, lines), 0);
    double y = NaN;
    for (int i = 0; i < 300; ++i) {
        const double x = bars[i].amount / (100.0 * bars[i].volume);
        const double a = std::min(1.0, bars[i].volume / 5000.0);
        y = i == 0 ? x : a * x + (1 - a) * y;
        EXPECT_NEAR(lines[0][i], y, 1e-4 * y) << "bar " << i;
    }

    // Turning points at 5 %: closes 10, 11, 12, 11.5, 11.3 (-5.8 % from 12),
    // 11, 11.6 (+5.5 % from 11), and prices of 0 and below are passed over.
    const float closes[] = {10, 11, 12, 11.5f, 11.3f, 11, 0, -2, 11.6f, 11.7f};
    std::vector<CalcBarRecord> zig(std::size(closes));
    for (size_t i = 0; i < zig.size(); ++i) {
        std::memset(&zig[i], 0, sizeof zig[i]);
        zig[i].open = zig[i].high = zig[i].low = zig[i].close = closes[i];
    }
    engine.InputData("x", 0, CALC_PERIOD_DAY, zig.data(), int(zig.size()), 0, 0);
    ASSERT_EQ(engine.Calc(0, engine.GetIndexNo(0, "ZXNH"), lines), 0);
    const double want[] = {0, 0.1, 0, 0, (11.3 - 12) / 12, 0, 0, 0, (11.6 - 11) / 11, 0};
    for (size_t i = 0; i < zig.size(); ++i)
        EXPECT_NEAR(lines[0][i], want[i], 1e-5) << "bar " << i;
    for (float* l : lines)
        engine.Freefloat(l);
}

} // namespace
