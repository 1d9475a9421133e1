/*
 * Rates a formula on the bars of one security, either by simulating the buys and sales its lines
 * signal or by measuring prices after a condition held. SearchSecurity walks a parameter grid and
 * passes each calculated set of lines to EvaluateLines, which updates the security's best figures
 * and adds the score to comboScores. ResetSecurity leaves comboScores alone, so after
 * PrepareSearch the sums can grow over several securities before BestCombination picks the winner.
 * BuildTradeRecords and BuildSignalRecords replay the lines separately to produce the records for
 * display.
 */
#include "terminal/formula/backtest/TradeSysTest.h"

#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/formula/FormulaPump.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Prices and percentages compare exactly, with no tolerance, so a record holding a NaN is unequal
// even to itself.
bool operator==(const TradeRecord& a, const TradeRecord& b)
{
    return a.security == b.security && std::memcmp(a.time, b.time, sizeof a.time) == 0 && a.kind == b.kind
        && a.price == b.price && a.shares == b.shares && a.profit == b.profit && a.profitPercent == b.profitPercent
        && a.bestPercent == b.bestPercent && a.worstPercent == b.worstPercent;
}

float GetTradeFeeRate(const char* code, int market)
{
    const char c = code ? code[0] : 0;
    if (market == 0 && (c == '0' || c == '2'))
        return 0.0055f;
    if (market == 1) {
        if (c == '5')
            return 0.0025f;
        if (c == '6')
            return 0.0065f;
        if (c == '9')
            return 0.0055f;
    }
    return 0.0f;
}

TradeGrid MakeTradeGrid(const tag_INDEXINFO& info, int periodIndex)
{
    TradeGrid g;
    const int slot = std::clamp(periodIndex, 0, CALC_PERIOD_COUNT - 1);
    g.paramCount = info.paramCount;
    // Returning here keeps the loop below from indexing past the per-parameter arrays.
    if (info.paramCount > CALC_MAX_PARAMS) {
        g.tooManyParams = true;
        return g;
    }
    g.combinations = 1;
    for (int j = 0; j < info.paramCount; ++j) {
        const tag_PARAMINFO& p = info.params[j];
        const size_t u = size_t(j);
        g.minimum[u] = p.minimum;
        g.step[u] = p.step;
        g.fixed[u] = p.value[slot];
        // A zero step makes this infinite or NaN, which the finite test below rejects; such a
        // parameter counts as one value. Otherwise the count is the span plus one, cut to a whole
        // number: 5 to 20 by 5 gives 3 + 1 = 4, and 1 to 10 by 4 gives 3.
        const double span = (double(p.maximum) - double(p.minimum)) / double(p.step);
        g.usable[u] = p.step > 0 && p.maximum >= p.minimum && std::isfinite(span);
        // Far beyond the bound already: no need to count exactly.
        g.counts[u] = g.usable[u] ? int64_t(std::min(span + 1.0, double(kTradeGridMax) + 1.0)) : 1;
        if (g.counts[u] < 1)
            g.counts[u] = 1;
        // Dividing the limit instead of multiplying first avoids overflow. The quotient is rounded
        // down, so the extra one may let a product slightly over the limit through; the test after
        // the loop catches it.
        if (g.combinations > kTradeGridMax / g.counts[u] + 1)
            g.combinations = kTradeGridMax + 1;
        else
            g.combinations *= g.counts[u];
    }
    if (g.combinations > kTradeGridMax) {
        g.tooLarge = true;
        g.combinations = kTradeGridMax + 1;
    }
    return g;
}

CTradeSysTest::CTradeSysTest(CalcInterface* e) : engine(e) { ResetSecurity(); }

void CTradeSysTest::ResetSecurity()
{
    // The best figures start from a sentinel because KeepBest and ScoreConditionSignals replace
    // them only with a greater score.
    currentScore = periodChange = totalReturn = condBest = kTradeScoreUnset;
    figures.fill(kTradeScoreUnset);
    // Only test kind 1 writes condFigures, so only that kind needs them cleared.
    if (testKind == 1)
        condFigures.fill(kTradeScoreUnset);
    trades = wins = losses = 0;
    bestParams.fill(0);
    // Dropping the pointer makes the next evaluation ask the engine for its data again.
    bars = nullptr;
}

void CTradeSysTest::SetSecurity(const char* securityCode, int securityMarket)
{
    // Clearing the buffer and copying one byte less than its size keeps the code terminated; a
    // null code leaves it empty.
    std::memset(code, 0, sizeof code);
    if (securityCode)
        std::strncpy(code, securityCode, sizeof code - 1);
    market = static_cast<int16_t>(securityMarket);
}

float CTradeSysTest::ComputePeriodChange(int barCount) const
{
    // The negated comparison also turns away a NaN close. The result is a fraction: a rise from 10
    // to 12 gives 0.2.
    if (!bars || barCount < 1 || !(bars[0].close > 0.0001f))
        return 0.0f;
    return (bars[barCount - 1].close - bars[0].close) / bars[0].close;
}

bool CTradeSysTest::EvaluateCombination(tag_INDEXINFO* info, int barCount, int target, int64_t combination)
{
    if (!bars && engine)
        bars = engine->Data();
    if (!engine || !bars || barCount < 1)
        return false;
    float* lines[4];
    for (float*& l : lines)
        l = engine->Allocfloat(barCount);
    // Calc reports success as 0. On failure nothing is scored, but the four lines are still freed
    // below.
    const bool ok = engine->Calc(formulaType, formulaIndex, lines) == 0;
    if (ok)
        EvaluateLines(lines, info, barCount, target, combination);
    for (float* l : lines)
        engine->Freefloat(l);
    return ok;
}

void CTradeSysTest::EvaluateLines(float* const lines[4], tag_INDEXINFO* info, int barCount, int target,
    int64_t combination)
{
    periodChange = ComputePeriodChange(barCount);
    m_target = target;
    float score = 0.0f;
    // Formula type 2 has buy and sale lines to simulate; other types are read as a condition on
    // the first line.
    if (formulaType == 2) {
        const TradeSimulation s = Simulate(lines, barCount);
        if (testKind == 1) {
            // Test kind 1 reports all figures of a single run instead of searching for a best.
            // Targets 1 to 7 go to slots 0 to 6, and target 0 is totalReturn. Without a buy the
            // values set by ResetSecurity remain.
            if (s.bought) {
                totalReturn = float(s.T);
                trades = s.n;
                wins = s.wins;
                losses = s.losses;
                for (int t = 1; t < 8; ++t)
                    figures[size_t(t - 1)] = TargetScore(t, s);
            }
            return;
        }
        // A combination without a buy ranks as no trades: it adds 0.
        if (s.bought) {
            score = TargetScore(target, s);
            currentScore = score;
            KeepBest(score, s, info);
        }
    } else {
        score = ScoreConditionSignals(lines, barCount, target, info);
        if (testKind == 1)
            return;
    }
    // A negative index, or scores never prepared, adds nothing. Adding rather than assigning is
    // what sums one combination over several securities.
    if (combination >= 0 && size_t(combination) < comboScores.size())
        comboScores[size_t(combination)] += score;
}

TradeSimulation CTradeSysTest::Simulate(float* const lines[4], int barCount) const
{
    TradeSimulation s;
    if (!bars || barCount < 1)
        return s;
    // Each buy signal invests another 100000 plus fee, in fractional shares, and a sale closes the
    // whole position. At a fee of 0.0055, buying at 10 gives 10000 shares costing 100550; selling
    // at 12 brings in 119340, a return of 18790 / 100550, about 0.187.
    const double f = FeeRate();
    double cost = 0, shares = 0;
    auto sell = [&](double price) {
        const double r = ((1 - f) * price * shares - cost) / cost;
        cost = shares = 0;
        ++s.n;
        s.T += r;
        // A return below 0.0001 counts among the losses even when slightly positive, but only a
        // negative one can become the largest loss.
        if (r >= 0.0001) {
            ++s.wins;
            s.W += r;
            s.maxWin = std::max(s.maxWin, r);
        } else {
            ++s.losses;
            s.L += r;
            if (r < 0)
                s.minLoss = std::min(s.minLoss, r);
        }
    };
    for (int i = 0; i < barCount; ++i) {
        const double p = bars[i].close;
        // A buy signal wins over a sale signal on the same bar, even when the price is too small
        // to buy at.
        if (TradeLineSet(lines[0], i) || TradeLineSet(lines[2], i)) {
            if (p > 0.0001) {
                shares += 100000.0 / p;
                cost += (1 + f) * 100000.0;
                s.bought = true;
            }
        } else if (TradeLineSet(lines[1], i) || TradeLineSet(lines[3], i)) {
            // A cost above 1 means a position is open, which also keeps the division in sell away
            // from zero.
            if (cost > 1 && p > 0.0001)
                sell(p);
        }
    }
    // A position still open is valued at the last close and counts as a trade. Bought on that very
    // bar at a fee of 0.0055, it returns about -0.011. If the last close is unusable it stays out
    // of the figures, so bought can be set with no trades.
    if (cost > 1 && bars[barCount - 1].close > 0.0001f)
        sell(bars[barCount - 1].close);
    return s;
}

float CTradeSysTest::TargetScore(int target, const TradeSimulation& s)
{
    // A greater score is better for every target, the loss targets included, since losses are
    // negative. The tests of n cover a buy that was never closed.
    switch (target) {
    case 0: return float(s.T);
    case 1: return float(s.n ? s.T / s.n : s.T);
    case 2: return float(s.T - s.maxWin);
    case 3: return float(s.n ? s.W / s.n : s.W);
    case 4: {
        // The average loss over every trade: at most 0.0001, greater is better.
        const double a = s.n ? s.L / s.n : s.L;
        return a <= 0.0001 ? float(a) : 0.0f;
    }
    case 5: return float(s.maxWin);
    case 6: return float(s.minLoss);
    // The balance of gains and losses runs from -1 to 1: gains of 0.3 against losses of -0.1 give
    // 0.2 / 0.4 = 0.5.
    case 7: {
        const double w = std::fabs(s.W), l = std::fabs(s.L);
        return w + l >= 0.0001 ? float((w - l) / (w + l)) : 0.0f;
    }
    default: return 0.0f;
    }
}

void CTradeSysTest::KeepBest(float score, const TradeSimulation& s, const tag_INDEXINFO* info)
{
    // The best so far is the chosen target's figure (the total return for
    // target 0); each target compares on its own score.
    const int target = m_target;
    float* figure = target == 0 ? &totalReturn : &figures[size_t(std::clamp(target, 1, 7) - 1)];
    // Ties keep the earlier combination, and a NaN score is never kept.
    if (!(score > *figure))
        return;
    *figure = score;
    // For the other targets this is the total return of the winning combination, not the best
    // total return seen. The parameters are read from info, so it must still hold the values that
    // were scored; they are cut to whole numbers, 2.5 being kept as 2.
    totalReturn = float(s.T);
    trades = s.n;
    wins = s.wins;
    losses = s.losses;
    if (info)
        for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
            bestParams[size_t(j)] = static_cast<int16_t>(std::trunc(info->params[j].value[std::clamp(periodIndex, 0, 11)]));
}

// Each generated method scores one target by itself. KeepBest chooses the figure to beat through
// m_target, so that is switched for the call and then put back; currentScore and comboScores are
// not touched.
#define TRADE_SCORE_FN(Name, target)                                                                   \
    float CTradeSysTest::Name(float* const lines[4], int barCount, const tag_INDEXINFO* info)          \
    {                                                                                                  \
        const TradeSimulation s = Simulate(lines, barCount);                                           \
        if (!s.bought)                                                                                 \
            return 0.0f;                                                                               \
        const float score = TargetScore(target, s);                                                    \
        if (testKind == 0) {                                                                           \
            const int keep = m_target;                                                                 \
            m_target = target;                                                                         \
            KeepBest(score, s, info);                                                                  \
            m_target = keep;                                                                           \
        }                                                                                              \
        return score;                                                                                  \
    }
TRADE_SCORE_FN(ScoreTotalReturn, 0)
TRADE_SCORE_FN(ScoreAverageReturn, 1)
TRADE_SCORE_FN(ScoreReturnLessBestWin, 2)
TRADE_SCORE_FN(ScoreAverageWin, 3)
TRADE_SCORE_FN(ScoreAverageLoss, 4)
TRADE_SCORE_FN(ScoreLargestWin, 5)
TRADE_SCORE_FN(ScoreLargestLoss, 6)
TRADE_SCORE_FN(ScoreProfitFactor, 7)
#undef TRADE_SCORE_FN

bool CTradeSysTest::MeasureSignalWindow(int barCount, int i, int length, float out[4]) const
{
    // The window starts on the bar after the signal and is shortened at the end of the data: with
    // 100 bars, a signal at 97 and length 5 cover only bars 98 and 99. On the last bar nothing is
    // left and the method fails.
    const int k = std::min(std::max(length, 1), barCount - 1 - i);
    if (!bars || k <= 0)
        return false;
    float high = bars[i + 1].high, low = bars[i + 1].low;
    double volumes = 0, weighted = 0;
    for (int b = i + 1; b <= i + k; ++b) {
        high = std::max(high, bars[b].high);
        low = std::min(low, bars[b].low);
        volumes += double(bars[b].volume);
        weighted += double(bars[b].volume) * double(bars[b].close);
    }
    out[0] = high;
    out[1] = low;
    // This is the average close weighted by volume; without volume it falls back to the window's
    // last close.
    out[2] = volumes < 0.0001 ? bars[i + k].close : float(weighted / volumes);
    out[3] = bars[i + k].close;
    return true;
}

SignalMeasures CTradeSysTest::MeasureSignals(const float* line, int barCount) const
{
    SignalMeasures m;
    if (!bars)
        return m;
    std::array<float, 4> totals{};
    for (int i = 0; i < barCount; ++i) {
        const float base = bars[i].close;
        // Signals on a bar without a usable close are not counted, since the close is the divisor
        // below.
        if (!TradeLineSet(line, i) || !(base > 0.0001f))
            continue;
        ++m.signalCount;
        float x[4];
        // A signal on the last bar has no window: it counts, measuring 0.
        if (MeasureSignalWindow(barCount, i, windowLength, x))
            for (size_t k = 0; k < 4; ++k)
                totals[k] += (x[k] - base) / base;
    }
    // Even slots hold the sum and odd slots the average of each measure, in the order high, low,
    // weighted close, last close. Two signals with highs 0.2 and 0.4 above their closes give 0.6
    // and 0.3.
    for (size_t k = 0; k < 4; ++k) {
        m.values[2 * k] = m.signalCount ? totals[k] : 0.0f;
        m.values[2 * k + 1] = m.signalCount ? totals[k] / float(m.signalCount) : 0.0f;
    }
    return m;
}

float CTradeSysTest::ScoreConditionSignals(float* const lines[4], int barCount, int target, const tag_INDEXINFO* info)
{
    const SignalMeasures m = MeasureSignals(lines[0], barCount);
    const float score = m.values[size_t(std::clamp(target, 0, 7))];
    if (testKind == 1) {
        trades = m.signalCount;
        condFigures = m.values;
        return score;
    }
    currentScore = score;
    // Requiring a signal stops the 0 of a combination that never fired from beating real but
    // negative scores.
    if (score > condBest && m.signalCount > 0) {
        condBest = score;
        trades = m.signalCount;
        if (info)
            for (int j = 0; j < std::min<int>(info->paramCount, 6); ++j)
                bestParams[size_t(j)] = static_cast<int16_t>(std::trunc(info->params[j].value[std::clamp(periodIndex, 0, 11)]));
    }
    return score;
}

bool CTradeSysTest::PrepareSearch(const TradeGrid& grid)
{
    // Clearing comes before the test, so a grid that cannot be searched leaves no scores and
    // BestCombination returns -1. Call this once before the first security, as it discards the
    // sums.
    comboScores.clear();
    if (!grid.Searchable())
        return false;
    comboScores.assign(size_t(grid.combinations), 0.0f);
    return true;
}

bool CTradeSysTest::SearchSecurity(tag_INDEXINFO& info, const TradeGrid& grid, int barCount, int target,
    const std::function<bool()>& after)
{
    // True means the search was not stopped, so a grid without a search also returns true; false
    // comes only from the after callback.
    if (!grid.Searchable())
        return true;
    const int slot = std::clamp(periodIndex, 0, CALC_PERIOD_COUNT - 1);
    const int n = grid.paramCount;
    std::array<int64_t, 6> k{};
    // The combinations are written straight into info, which is left holding the last one tried. A
    // caller that needs the former values must restore them, as TradeParamGuard does.
    for (int j = 0; j < n; ++j)
        info.params[j].value[slot] = grid.Value(j, 0);
    m_target = target;
    // Four result lines serve every combination (a pair of allocations and a
    // 56 KB fill each cost a tenth of the search): the values the simulation
    // reads are set to a fresh line's pattern before each Calc, so every
    // combination sees what lines of its own would hold.
    if (!bars && engine)
        bars = engine->Data();
    std::array<float*, 4> lines{};
    if (engine && bars && barCount > 0)
        for (float*& l : lines)
            l = engine->Allocfloat(barCount);
    // The lines are freed on every way out, including the early return when after stops the
    // search; the null test covers lines that were not allocated.
    struct Release {
        CalcInterface* engine;
        std::array<float*, 4>& lines;
        ~Release()
        {
            for (float* l : lines)
                if (l)
                    engine->Freefloat(l);
        }
    } release{engine, lines};
    for (int64_t index = 0; index < grid.combinations; ++index) {
        if (index > 0) {
            // The odometer: the last parameter innermost.
            for (int j = n - 1; j >= 0; --j) {
                // Counts of 2 and 3 run (0,0), (0,1), (0,2), (1,0) and so on. DecodeCombination
                // relies on this order to turn an index back into values.
                const size_t u = size_t(j);
                if (++k[u] < grid.counts[u]) {
                    info.params[j].value[slot] = grid.Value(j, k[u]);
                    break;
                }
                // A wrapped counter starts over and the loop carries on to the parameter on its
                // left.
                k[u] = 0;
                info.params[j].value[slot] = grid.Value(j, 0);
            }
        }
        if (lines[0] && lines[1] && lines[2] && lines[3]) {
            for (float* l : lines)
                std::memset(l, 0xF8, size_t(barCount) * sizeof(float)); // as Allocfloat fills it
            if (engine->Calc(formulaType, formulaIndex, lines.data()) == 0)
                EvaluateLines(lines.data(), &info, barCount, target, index);
        } else {
            // Without all four shared lines, each combination tries to allocate its own.
            EvaluateCombination(&info, barCount, target, index);
        }
        if (after && !after())
            return false;
    }
    return true;
}

int64_t CTradeSysTest::BestCombination() const
{
    if (comboScores.empty())
        return -1;
    // Among equal sums the lowest index wins.
    return std::max_element(comboScores.begin(), comboScores.end()) - comboScores.begin();
}

void CTradeSysTest::DecodeCombination(const TradeGrid& grid, int64_t index, float* values)
{
    // The index is read as a number with mixed digits, d being the product of the counts to the
    // right. With counts 2 and 3, index 4 gives 4 % 3 = 1 for the last parameter and (4 / 3) % 2 =
    // 1 for the first. A negative index gives the fixed values instead.
    int64_t d = 1;
    for (int j = grid.paramCount - 1; j >= 0; --j) {
        const size_t u = size_t(j);
        values[j] = grid.Value(j, index < 0 ? 0 : (index / d) % grid.counts[u]);
        if (index < 0)
            values[j] = grid.fixed[u];
        d *= grid.counts[u];
    }
}

void CTradeSysTest::DecodeBestParams(const TradeGrid& grid, float* values) const
{
    DecodeCombination(grid, BestCombination(), values);
}

void CTradeSysTest::ScanHoldingRange(int from, int to, float* high, float* low) const
{
    *high = bars[from].high;
    *low = bars[from].low;
    // Both ends are included, but the scan stops at the first invalid close, so later bars do not
    // widen the range.
    for (int k = from + 1; k <= to; ++k) {
        if (CalcIsInvalid(bars[k].close))
            break;
        *high = std::max(*high, bars[k].high);
        *low = std::min(*low, bars[k].low);
    }
}

void CTradeSysTest::BuildTradeRecords(float* const lines[4], int barCount, int security, int destination)
{
    if (!bars || barCount < 1)
        return;
    const double f = FeeRate();
    int64_t held = 0;
    double cost = 0;
    int lastBuy = -1;
    // A bar priced outside these bounds is skipped entirely, signals included.
    auto inBounds = [](float p) { return p > 0.0001f && p < 10000000.0f; };
    auto record = [&](int i, int kind) {
        TradeRecord r{};
        r.security = security;
        // This copies the leading bytes of the bar, so the bar's time fields must stay first and
        // match the layout of r.time.
        std::memcpy(r.time, &bars[i], sizeof r.time);
        r.kind = static_cast<int16_t>(kind);
        r.price = bars[i].close;
        return r;
    };
    auto add = [&](const TradeRecord& r) {
        // Destination 1 fills the detail list; any other fills the chart list and also files each
        // sale by date, where a later sale with the same key replaces the earlier one. Neither
        // list is cleared here, so repeated calls append.
        if (destination == 1) {
            detailTrades.push_back(r);
            return;
        }
        chartTrades.push_back(r);
        if (r.kind == 0 || r.kind == -1)
            chartCloses[r.DateKey()] = r;
    };
    auto sale = [&](int i, int kind) {
        TradeRecord r = record(i, kind);
        const double p = bars[i].close;
        r.shares = static_cast<int32_t>(held);
        // With a fee of 0.0055, 30000 shares bought at 10 cost 301650; sold at 11 they bring in
        // 328185, a profit of 26535 or about 8.8 percent.
        const double profit = (1 - f) * double(held) * p - cost;
        r.profit = float(profit);
        r.profitPercent = float(profit * 100 / cost);
        // The best and worst percentages apply the highest and lowest price since the latest buy,
        // not the first, to all shares held and their full cost.
        float hi = float(p), lo = float(p);
        if (lastBuy >= 0)
            ScanHoldingRange(lastBuy, i, &hi, &lo);
        r.bestPercent = float(((1 - f) * double(held) * hi - cost) * 100 / cost);
        r.worstPercent = float(((1 - f) * double(held) * lo - cost) * 100 / cost);
        held = 0;
        cost = 0;
        add(r);
    };
    for (int i = 0; i < barCount; ++i) {
        const float p = bars[i].close;
        if (!inBounds(p))
            continue;
        if (TradeLineSet(lines[0], i) || TradeLineSet(lines[2], i)) {
            // Unlike Simulate, this buys whole lots of 100 for up to 300000: at a price of 7,
            // 42857 shares become 42800. A price above 3000 yields zero shares.
            const int64_t shares = int64_t(std::trunc(std::trunc(300000.0 / p) / 100)) * 100;
            held += shares;
            cost += double(shares) * p * (1 + f);
            lastBuy = i;
            TradeRecord r = record(i, 1);
            r.shares = static_cast<int32_t>(shares);
            add(r);
        } else if (TradeLineSet(lines[1], i) || TradeLineSet(lines[3], i)) {
            // An open position is also what keeps the percentages in sale from dividing by zero.
            if (cost > 1)
                sale(i, 0);
        }
    }
    // Kind -1 marks a closing at the end of the data rather than by a sale signal.
    if (cost > 1 && inBounds(bars[barCount - 1].close))
        sale(barCount - 1, -1);
}

void CTradeSysTest::BuildSignalRecords(float* const lines[4], int barCount)
{
    if (!bars)
        return;
    for (int i = 0; i < barCount; ++i) {
        if (!TradeLineSet(lines[0], i) || !(bars[i].close > 0.0001f))
            continue;
        // Shares and profit stay zero, which the detail dialog shows as blank cells.
        TradeRecord r{};
        r.security = -1;
        std::memcpy(r.time, &bars[i], sizeof r.time);
        r.kind = 3;
        r.price = bars[i].close;
        detailTrades.push_back(r);
    }
}

TradeParamGuard::TradeParamGuard(tag_INDEXINFO* info) : m_info(info), m_saved{}
{
    // The guard keeps the pointer, so info must outlive it. A null info makes both ends do
    // nothing.
    if (info)
        m_saved = *info;
}

TradeParamGuard::~TradeParamGuard()
{
    // Only the parameters are put back; other changes made to info in the meantime survive.
    if (m_info)
        std::memcpy(m_info->params, m_saved.params, sizeof m_saved.params);
}

std::function<void()>& BacktestPumpHook() { return FormulaPumpHook(); }

void BacktestPumpIfDue() { FormulaPumpIfDue(); }

// Tying the busy count to an object's lifetime keeps begin and end paired on early returns, and
// lets busy scopes nest.
BacktestBusy::BacktestBusy() { BeginBusyTask(); }

BacktestBusy::~BacktestBusy() { EndBusyTask(); }

int BacktestBusy::Running() { return BusyTaskCount(); }
