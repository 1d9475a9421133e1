#include "outside/qalcen/NativeFormulas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qalcen {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Series Field(const CalcBarRecord* bars, int n, float CalcBarRecord::*f)
{
    Series s(n);
    for (int i = 0; i < n; ++i)
        s[i] = bars[i].*f;
    return s;
}

Series Volume(const CalcBarRecord* bars, int n)
{
    Series s(n);
    for (int i = 0; i < n; ++i)
        s[i] = bars[i].volume;
    return s;
}

int Period(double p) { return std::max(1, static_cast<int>(p + 0.5)); }

double Ratio(double num, double den) { return den == 0 ? kNaN : num / den; }

bool Crossed(const Series& a, const Series& b, int i)
{
    return i > 0 && a[i - 1] < b[i - 1] && a[i] > b[i];
}

Series Constant(int n, double v) { return Series(n, v); }

// Cross signals as 1/0, no value until both series have two values.
Series CrossSignal(const Series& a, const Series& b)
{
    const int n = static_cast<int>(a.size());
    Series s(n, kNaN);
    for (int i = 1; i < n; ++i)
        if (!std::isnan(a[i - 1]) && !std::isnan(b[i - 1]) && !std::isnan(a[i]) && !std::isnan(b[i]))
            s[i] = Crossed(a, b, i) ? 1 : 0;
    return s;
}

void MacdLines(const CalcBarRecord* bars, int n, const double* p, Series& dif, Series& dea, Series& macd)
{
    const Series c = Field(bars, n, &CalcBarRecord::close);
    const Series s = Ema(c, Period(p[0]));
    const Series l = Ema(c, Period(p[1]));
    dif.assign(n, kNaN);
    for (int i = 0; i < n; ++i)
        dif[i] = s[i] - l[i];
    dea = Ema(dif, Period(p[2]));
    macd.assign(n, kNaN);
    for (int i = 0; i < n; ++i)
        macd[i] = 2 * (dif[i] - dea[i]);
}

void KdjLines(const CalcBarRecord* bars, int n, const double* p, Series& k, Series& d, Series& j)
{
    const Series c = Field(bars, n, &CalcBarRecord::close);
    const Series h = Hhv(Field(bars, n, &CalcBarRecord::high), Period(p[0]));
    const Series l = Llv(Field(bars, n, &CalcBarRecord::low), Period(p[0]));
    Series rsv(n, kNaN);
    for (int i = 0; i < n; ++i)
        if (!std::isnan(h[i]))
            rsv[i] = h[i] == l[i] ? 50.0 : (c[i] - l[i]) / (h[i] - l[i]) * 100;
    k = Sma(rsv, Period(p[1]), 1);
    d = Sma(k, Period(p[2]), 1);
    j.assign(n, kNaN);
    for (int i = 0; i < n; ++i)
        j[i] = 3 * k[i] - 2 * d[i];
}

// Wilder's RSI: the first average is the mean of the first n changes, then
// each average is (previous * (n - 1) + change) / n.
Series WilderRsi(const Series& c, int period)
{
    const int n = static_cast<int>(c.size());
    Series r(n, kNaN);
    if (n <= period)
        return r;
    double up = 0, down = 0;
    for (int i = 1; i <= period; ++i) {
        const double ch = c[i] - c[i - 1];
        up += std::max(ch, 0.0);
        down += std::max(-ch, 0.0);
    }
    up /= period;
    down /= period;
    r[period] = Ratio(up * 100, up + down);
    for (int i = period + 1; i < n; ++i) {
        const double ch = c[i] - c[i - 1];
        up = (up * (period - 1) + std::max(ch, 0.0)) / period;
        down = (down * (period - 1) + std::max(-ch, 0.0)) / period;
        r[i] = Ratio(up * 100, up + down);
    }
    return r;
}

Series MtmLine(const CalcBarRecord* bars, int n, int period)
{
    const Series c = Field(bars, n, &CalcBarRecord::close);
    const Series r = Ref(c, period);
    Series m(n);
    for (int i = 0; i < n; ++i)
        m[i] = c[i] - r[i];
    return m;
}

std::vector<FormulaDef> Build()
{
    std::vector<FormulaDef> all;
    const int I = CALC_GROUP_INDICATOR;

    all.push_back({I, "MA", "均线", 5, CALC_FLAG_MAINCHART | 0x04,
        {{"N1", 1, 250, 1, 5}, {"N2", 1, 250, 1, 10}, {"N3", 1, 250, 1, 20}, {"N4", 1, 250, 1, 60}},
        {{"MA1", 0}, {"MA2", 0}, {"MA3", 0}, {"MA4", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            for (int k = 0; k < 4; ++k)
                out[k] = Ma(c, Period(p[k]));
        }});

    all.push_back({I, "MACD", "平滑异同平均", 2, 0,
        {{"SHORT", 2, 200, 1, 12}, {"LONG", 2, 200, 1, 26}, {"MID", 2, 200, 1, 9}},
        {{"DIF", 0}, {"DEA", 0}, {"MACD", 1}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            MacdLines(b, n, p, out[0], out[1], out[2]);
        }});

    all.push_back({I, "KDJ", "随机指标", 1, 0,
        {{"N", 1, 100, 1, 9}, {"M1", 2, 40, 1, 3}, {"M2", 2, 40, 1, 3}},
        {{"K", 0}, {"D", 0}, {"J", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            KdjLines(b, n, p, out[0], out[1], out[2]);
        }});

    all.push_back({I, "RSI", "相对强弱指标", 1, 0,
        {{"N1", 2, 120, 1, 6}, {"N2", 2, 250, 1, 12}, {"N3", 2, 500, 1, 24}},
        {{"RSI1", 0}, {"RSI2", 0}, {"RSI3", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            for (int k = 0; k < 3; ++k)
                out[k] = WilderRsi(c, Period(p[k]));
        }});

    all.push_back({I, "BOLL", "布林线", 6, CALC_FLAG_MAINCHART | 0x04,
        {{"N", 5, 300, 1, 20}, {"P", 1, 10, 1, 2}},
        {{"BOLL", 0}, {"UB", 0}, {"LB", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const int N = Period(p[0]);
            out[0] = Ma(c, N);
            const Series sd = StdP(c, N);
            out[1].assign(n, kNaN);
            out[2].assign(n, kNaN);
            for (int i = 0; i < n; ++i) {
                out[1][i] = out[0][i] + p[1] * sd[i];
                out[2][i] = out[0][i] - p[1] * sd[i];
            }
        }});

    all.push_back({I, "WR", "威廉指标", 1, 0,
        {{"N", 2, 100, 1, 10}, {"N1", 2, 100, 1, 6}},
        {{"WR1", 0}, {"WR2", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series hi = Field(b, n, &CalcBarRecord::high), lo = Field(b, n, &CalcBarRecord::low);
            for (int k = 0; k < 2; ++k) {
                const Series h = Hhv(hi, Period(p[k])), l = Llv(lo, Period(p[k]));
                out[k].assign(n, kNaN);
                for (int i = 0; i < n; ++i)
                    out[k][i] = Ratio(100 * (h[i] - c[i]), h[i] - l[i]);
            }
        }});

    all.push_back({I, "CCI", "商品路径指标", 1, 0,
        {{"N", 2, 100, 1, 14}},
        {{"CCI", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series tp(n);
            for (int i = 0; i < n; ++i)
                tp[i] = (double(b[i].high) + b[i].low + b[i].close) / 3;
            const int N = Period(p[0]);
            const Series ma = Ma(tp, N);
            out[0].assign(n, kNaN);
            for (int i = N - 1; i < n; ++i) {
                double dev = 0;
                for (int j = i - N + 1; j <= i; ++j)
                    dev += std::fabs(tp[j] - ma[i]);
                out[0][i] = Ratio(tp[i] - ma[i], 0.015 * dev / N);
            }
        }});

    all.push_back({I, "ROC", "变动率指标", 2, 0,
        {{"N", 2, 120, 1, 12}, {"M", 2, 60, 1, 6}},
        {{"ROC", 0}, {"MAROC", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series r = Ref(c, Period(p[0]));
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = Ratio(100 * (c[i] - r[i]), r[i]);
            out[1] = Ma(out[0], Period(p[1]));
        }});

    all.push_back({I, "MTM", "动量线", 2, 0,
        {{"N", 2, 120, 1, 12}, {"M", 2, 60, 1, 6}},
        {{"MTM", 0}, {"MTMMA", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = MtmLine(b, n, Period(p[0]));
            out[1] = Ma(out[0], Period(p[1]));
        }});

    all.push_back({I, "PSY", "心理线", 1, 0,
        {{"N", 2, 100, 1, 12}, {"M", 2, 100, 1, 6}},
        {{"PSY", 0}, {"PSYMA", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series up(n, kNaN);
            for (int i = 1; i < n; ++i)
                up[i] = b[i].close > b[i - 1].close ? 100 : 0;
            out[0] = Ma(up, Period(p[0]));
            out[1] = Ma(out[0], Period(p[1]));
        }});

    all.push_back({I, "OBV", "累积能量线", 3, 0,
        {{"M", 2, 100, 1, 30}},
        {{"OBV", 0}, {"MAOBV", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0].assign(n, kNaN);
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    sum += b[i].close > b[i - 1].close ? b[i].volume : b[i].close < b[i - 1].close ? -double(b[i].volume) : 0;
                out[0][i] = sum;
            }
            out[1] = Ma(out[0], Period(p[0]));
        }});

    all.push_back({I, "VOL", "成交量", 4, 0,
        {{"M1", 1, 250, 1, 5}, {"M2", 1, 250, 1, 10}},
        {{"VOLUME", 1}, {"MAVOL1", 0}, {"MAVOL2", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = Volume(b, n);
            out[1] = Ma(out[0], Period(p[0]));
            out[2] = Ma(out[0], Period(p[1]));
        }});

    const int C = CALC_GROUP_CONDITION;
    all.push_back({C, "MACD买入", "MACD金叉买入", 2, 0,
        {{"SHORT", 2, 200, 1, 12}, {"LONG", 2, 200, 1, 26}, {"MID", 2, 200, 1, 9}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series dif, dea, macd;
            MacdLines(b, n, p, dif, dea, macd);
            out[0] = CrossSignal(dif, dea);
        }});
    all.push_back({C, "KDJ买入", "KDJ金叉买入", 1, 0,
        {{"N", 1, 100, 1, 9}, {"M1", 2, 40, 1, 3}, {"M2", 2, 40, 1, 3}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series k, d, j;
            KdjLines(b, n, p, k, d, j);
            out[0] = CrossSignal(k, d);
        }});
    all.push_back({C, "RSI买入", "RSI低位上穿买入", 1, 0,
        {{"N", 2, 100, 1, 6}, {"LL", 1, 100, 1, 20}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series r = WilderRsi(Field(b, n, &CalcBarRecord::close), Period(p[0]));
            out[0] = CrossSignal(r, Constant(n, p[1]));
        }});
    all.push_back({C, "MTM买入", "MTM上穿零轴买入", 2, 0,
        {{"N", 2, 120, 1, 12}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = CrossSignal(MtmLine(b, n, Period(p[0])), Constant(n, 0));
        }});
    return all;
}

} // namespace

const std::vector<FormulaDef>& NativeFormulas()
{
    static const std::vector<FormulaDef> all = Build();
    return all;
}

Series Ma(const Series& x, int n)
{
    const int size = static_cast<int>(x.size());
    Series y(size, kNaN);
    double sum = 0;
    int bad = 0; // NaN values inside the window
    for (int i = 0; i < size; ++i) {
        if (std::isnan(x[i]))
            ++bad;
        else
            sum += x[i];
        if (i >= n) {
            if (std::isnan(x[i - n]))
                --bad;
            else
                sum -= x[i - n];
        }
        if (i >= n - 1 && bad == 0)
            y[i] = sum / n;
    }
    return y;
}

Series Ema(const Series& x, int n)
{
    return Sma(x, n + 1, 2);
}

Series Sma(const Series& x, int n, int m)
{
    Series y(x.size(), kNaN);
    double prev = kNaN;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i]))
            continue;
        prev = std::isnan(prev) ? x[i] : (m * x[i] + (n - m) * prev) / n;
        y[i] = prev;
    }
    return y;
}

namespace {
template <typename Better> Series Extreme(const Series& x, int n, Better better)
{
    const int size = static_cast<int>(x.size());
    Series y(size, kNaN);
    for (int i = n - 1; i < size; ++i) {
        double v = x[i - n + 1];
        for (int j = i - n + 2; j <= i; ++j)
            if (better(x[j], v))
                v = x[j];
        y[i] = v;
    }
    return y;
}
} // namespace

Series Hhv(const Series& x, int n)
{
    return Extreme(x, n, [](double a, double b) { return a > b; });
}

Series Llv(const Series& x, int n)
{
    return Extreme(x, n, [](double a, double b) { return a < b; });
}

Series Ref(const Series& x, int n)
{
    Series y(x.size(), kNaN);
    for (size_t i = n; i < x.size(); ++i)
        y[i] = x[i - n];
    return y;
}

Series StdP(const Series& x, int n)
{
    const int size = static_cast<int>(x.size());
    const Series mean = Ma(x, n);
    Series y(size, kNaN);
    for (int i = n - 1; i < size; ++i) {
        double s = 0;
        for (int j = i - n + 1; j <= i; ++j)
            s += (x[j] - mean[i]) * (x[j] - mean[i]);
        y[i] = std::sqrt(s / n);
    }
    return y;
}

} // namespace qalcen
