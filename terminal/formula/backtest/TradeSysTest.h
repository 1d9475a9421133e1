#pragma once
// The trading-system test: simulated trades of a trading-system formula
// (or the price windows after a condition formula's signals) on the bars
// the engine loaded for one security, the sixteen targets, the search over
// a formula's parameter grid, the decoding of the best combination and the
// trade records the detail list and the performance chart draw. Headless:
// the test window drives it and shows what it leaves in its members.

#include "outside/qalcen/CalcRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CalcInterface;

#pragma pack(push, 1)
// One simulated trade event.
struct TradeRecord {
    int32_t security;  // security number; -1 in condition markers
    uint8_t time[7];   // the bar's time: 16-bit year, month, day, hour, minute, zero
    int16_t kind;      // 1 buy, 0 sell, -1 closing sell at the end of the data, 3 condition met
    float price;       // the bar's close
    int32_t shares;    // bought (kind 1) or held and sold (0 and -1); 0 for kind 3
    float profit;      // yuan, of a sale
    float profitPercent;
    float bestPercent;  // sold at the highest high while held
    float worstPercent; // sold at the lowest low while held

    int Year() const { return time[0] | time[1] << 8; }
    int Month() const { return time[2]; }
    int Day() const { return time[3]; }
    int32_t DateKey() const { return Year() * 10000 + Month() * 100 + Day(); }
};
#pragma pack(pop)
static_assert(sizeof(TradeRecord) == 37);

// Field by field (floats compare by value).
bool operator==(const TradeRecord& a, const TradeRecord& b);
inline bool operator!=(const TradeRecord& a, const TradeRecord& b) { return !(a == b); }

// The fee rate paid once on each buy and once on each sale.
float GetTradeFeeRate(const char* code, int market);

// A line of Calc's output is set on a bar when it is 1 (within 0.0001).
inline bool TradeLineSet(const float* line, int i) { return line && line[i] - 1.0f < 0.0001f && 1.0f - line[i] < 0.0001f; }

constexpr float kTradeScoreUnset = -10000000.0f;
constexpr int kTradeTestListMax = 6000;
constexpr int64_t kTradeGridMax = 10000000; // combinations a search may visit

// What a formula's parameters give a search.
struct TradeGrid {
    int paramCount = 0;
    std::array<int64_t, 6> counts{};    // values per parameter (1 for a fixed one)
    std::array<float, 6> minimum{}, step{}, fixed{};
    std::array<bool, 6> usable{};       // false: the parameter keeps fixed
    int64_t combinations = 0;           // product of the counts
    bool tooManyParams = false;
    bool tooLarge = false;              // above kTradeGridMax
    bool Searchable() const { return !tooManyParams && !tooLarge && combinations > 0; }
    // The k-th value of parameter j: minimum + k * step.
    float Value(int j, int64_t k) const { return usable[size_t(j)] ? minimum[size_t(j)] + float(k) * step[size_t(j)] : fixed[size_t(j)]; }
};
// The grid of a record's parameters with the values of a period index. A
// step of 0 or below or a maximum below the minimum leaves that parameter
// its current value; counts are 64-bit.
TradeGrid MakeTradeGrid(const tag_INDEXINFO& info, int periodIndex);

// The simulated trades of one evaluation (shared by the eight targets).
struct TradeSimulation {
    bool bought = false;    // a buy at a close above 0.0001
    int n = 0, wins = 0, losses = 0;
    // Summed in double: a large win would leave no digits for the rest.
    double T = 0, W = 0, L = 0, maxWin = 0, minLoss = 0;
};

// The four measures after a condition's signals.
struct SignalMeasures {
    int signalCount = 0;
    std::array<float, 8> values{}; // totals and averages: high, low, weighted close, last close
};

class CTradeSysTest {
public:
    explicit CTradeSysTest(CalcInterface* engine = nullptr);

    // --- test state ---------------------------------------------------
    CalcInterface* engine;
    int formulaType = 2;  // 2 trading system, 1 selection condition
    int formulaIndex = 0; // in the engine's group
    std::vector<int32_t> testList;
    int feeChoice = 0;    // 0 fees deducted, 1 not
    int testKind = 1;     // 0 best-parameter test, 1 parameter return test
    int windowLength = 20;
    int periodIndex = 5;
    char code[10] = {};
    int16_t market = 0;
    const CalcBarRecord* bars = nullptr;
    std::vector<float> comboScores;
    float currentScore = kTradeScoreUnset;
    float periodChange = kTradeScoreUnset;
    std::array<float, 7> figures{};     // trading-system targets 1 to 7
    float totalReturn = kTradeScoreUnset;
    std::array<float, 8> condFigures{};
    float condBest = kTradeScoreUnset;
    int trades = 0, wins = 0, losses = 0;
    std::array<int16_t, 6> bestParams{};
    std::vector<TradeRecord> chartTrades;
    std::map<int32_t, TradeRecord> chartCloses;
    std::vector<TradeRecord> detailTrades;

    // The per-security reset before a security is evaluated.
    void ResetSecurity();
    // Takes the security's code and market (for the fee rate).
    void SetSecurity(const char* securityCode, int securityMarket);
    float FeeRate() const { return feeChoice == 0 ? GetTradeFeeRate(code, market) : 0.0f; }

    // --- evaluation ---------------------------------------------------
    // Evaluates the loaded bars with the formula's current values. info:
    // the record whose values of the period are the combination (null in
    // the return test). False when Calc failed.
    bool EvaluateCombination(tag_INDEXINFO* info, int barCount, int target, int64_t combination);
    // The same over four lines already computed (Calc's output).
    void EvaluateLines(float* const lines[4], tag_INDEXINFO* info, int barCount, int target, int64_t combination);

    TradeSimulation Simulate(float* const lines[4], int barCount) const;
    float ScoreTotalReturn(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreAverageReturn(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreReturnLessBestWin(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreAverageWin(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreAverageLoss(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreLargestWin(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreLargestLoss(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    float ScoreProfitFactor(float* const lines[4], int barCount, const tag_INDEXINFO* info);
    // The score of one target from a simulation (the table of targets).
    static float TargetScore(int target, const TradeSimulation& s);

    float ScoreConditionSignals(float* const lines[4], int barCount, int target, const tag_INDEXINFO* info);
    SignalMeasures MeasureSignals(const float* line, int barCount) const;
    // Highest high, lowest low, weighted close and last close of the window
    // after bar i; false when there is no bar after it.
    bool MeasureSignalWindow(int barCount, int i, int length, float out[4]) const;
    float ComputePeriodChange(int barCount) const;

    // --- search ------------------------------------------------------
    // Prepares comboScores for a grid; false when it cannot be searched.
    bool PrepareSearch(const TradeGrid& grid);
    // Visits every combination of the grid for the loaded security, writing
    // each into the record's values of the period; after each one `after`
    // is called and a false return stops the sweep. False when stopped.
    bool SearchSecurity(tag_INDEXINFO& info, const TradeGrid& grid, int barCount, int target,
        const std::function<bool()>& after = {});
    // The first combination with the greatest summed score, -1 when none.
    int64_t BestCombination() const;
    // The best combination's values into values (count of them).
    void DecodeBestParams(const TradeGrid& grid, float* values) const;
    static void DecodeCombination(const TradeGrid& grid, int64_t index, float* values);

    // --- trade records -----------------------------------------------
    // destination 1 the detail trades, 0 the chart trades and closes.
    void BuildTradeRecords(float* const lines[4], int barCount, int security, int destination);
    void BuildSignalRecords(float* const lines[4], int barCount);

private:
    void ScanHoldingRange(int from, int to, float* high, float* low) const;
    void KeepBest(float score, const TradeSimulation& s, const tag_INDEXINFO* info);
    int m_target = 0; // the target a best-parameter evaluation keeps its best on
};

// Saves a formula record and puts its six parameters back when it goes out
// of scope: every test leaves the engine's formulas as it found them.
class TradeParamGuard {
public:
    explicit TradeParamGuard(tag_INDEXINFO* info);
    ~TradeParamGuard();
    TradeParamGuard(const TradeParamGuard&) = delete;
    TradeParamGuard& operator=(const TradeParamGuard&) = delete;
    const tag_INDEXINFO& Saved() const { return m_saved; }

private:
    tag_INDEXINFO* m_info;
    tag_INDEXINFO m_saved;
};

// The formula tools' shared pump (FormulaPump.h) under the back-test's names.
std::function<void()>& BacktestPumpHook();
void BacktestPumpIfDue();
// One long run counted into the terminal's busy flag (the frame refuses to
// close and the formula manager waits while any runs).
class BacktestBusy {
public:
    BacktestBusy();
    ~BacktestBusy();
    BacktestBusy(const BacktestBusy&) = delete;
    BacktestBusy& operator=(const BacktestBusy&) = delete;
    static int Running();
};
