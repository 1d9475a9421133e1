#pragma once
// The built-in formulas computed in C++. Each one is a description (names,
// parameters, lines) and a body; bodies written in the formula language
// later plug in beside these through the same FormulaBody type.

#include "outside/qalcen/CalcRecords.h"
#include "outside/qalcen/WindowSum.h"

#include <functional>
#include <vector>

namespace qalcen {

// Output of a body: one series per line, NaN where there is no value.
using Series = std::vector<double>;

// A line of a drawing function is a series of 6n + 1 values: argument
// array k at k x n and the function's marker (1..4) at 6n.
// bars[0..n-1] oldest first, p the current parameter values (6) and then
// the loaded security's tradable capital in lots (0 when unknown), out sized
// by the caller to the formula's line count, each series to n.
using FormulaBody = std::function<void(const CalcBarRecord* bars, int n, const double* p, std::vector<Series>& out)>;

// The same lines written straight into float arrays of n values (null
// arrays skipped, no value as the engine's pattern): the path of long series.
// A condition's direct body writes its signals as Calc leaves them, 1 or 0.
using DirectBody = std::function<void(const CalcBarRecord* bars, int n, const double* p, float* const* lines)>;

// What the bars before the newest left in a formula's windows and
// recurrences: enough to work out the newest bar's values alone.
struct NewestState {
    // A running mean's window over the bars before the newest, with what the
    // newest bar's step takes besides its own value: the value N bars back
    // that leaves the window (when one does), and whether the newest bar
    // completes a window at all.
    struct Window {
        WindowSum sum{1};
        double out = 0;
        bool leaving = false;
        bool ready = false;
    };
    static constexpr int kWindows = 6;
    Window windows[kWindows];
    double v[8] = {};
};

// Plain functions (every form holds nothing of its own), called straight
// at each tick of a live bar.
// Keeps in s what bars[0..n) left (n the bars before the newest).
using NewestPrepare = void (*)(const CalcBarRecord* bars, int n, const double* p, NewestState& s);
// The values of bar n - 1 alone into lines[l][n - 1] (null lines skipped),
// with the arithmetic of the whole calculation in its order, so that each
// value is the one the whole calculation gives to the bit: as the direct
// body writes it when direct, else as Calc converts the body's series.
using NewestBody = void (*)(const CalcBarRecord* bars, int n, const double* p, const NewestState& s,
    float* const* lines, bool direct);

struct ParamDef {
    const char* name;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
};

struct LineDef {
    const char* name;
    int32_t drawType;
    uint32_t colour = 0;    // COLORREF, used when colourFlag is set
    uint8_t colourFlag = 0;
    uint8_t width = 1;
};

struct FormulaDef {
    int group;
    const char* name;
    const char* description;
    uint8_t folder;
    uint32_t flags;
    std::vector<ParamDef> params;
    std::vector<LineDef> lines;
    FormulaBody body;
    bool needsCapital = false; // reads the tradable capital after the parameters
    DirectBody direct = {};    // optional
    const char* usage = "";    // the usage note
    std::vector<float> hlines = {}; // horizontal reference values, at most 7
    // Optional: the newest bar alone, for a live bar that changes.
    NewestPrepare prepareNewest = {};
    NewestBody newest = {};
    // The newest bar's fields its newest form reads (kReads*; 0: any of
    // them): a tick that changes none of them leaves its values as they are.
    uint32_t newestReads = 0;
};

constexpr uint32_t kReadsHigh = 1, kReadsLow = 2, kReadsClose = 4, kReadsVolume = 8;

// Every built-in formula, groups in order.
const std::vector<FormulaDef>& NativeFormulas();

// Series helpers the bodies are built from; NaN in, NaN out.
Series Ma(const Series& x, int n);
Series Ema(const Series& x, int n);
// Weighted moving average y = (m*x + (n-m)*y')/n, seeded with the first value.
Series Sma(const Series& x, int n, int m);
Series Hhv(const Series& x, int n);
Series Llv(const Series& x, int n);
Series Ref(const Series& x, int n);
// STD, the sample deviation (divisor n - 1), and STDP, the population one.
Series Std(const Series& x, int n);
Series StdP(const Series& x, int n);
// The parabolic stop and reverse; step and limit as fractions (0.02).
Series Sar(const CalcBarRecord* bars, int n, double step, double limit);

} // namespace qalcen
