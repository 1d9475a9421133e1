#pragma once
// The smart stock pick's engine: every A and B share of both exchanges is
// classified by the candlestick pattern that completes on its last day bar
// and by a set of fundamental and technical flags; the pick window then
// asks for the securities of one pattern or one condition. Results are kept
// in tmp\clecache.tmp of the user folder so that reopening within the hour
// and the data day does not recompute. GUI thread only.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/StockRecord.h"

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CalcInterface;
struct CalcBarRecord;

// StockPickFlags bits.
enum : int32_t {
    kPickNewListing = 0x01,
    kPickMediumCap = 0x02,
    kPickSmallCap = 0x04,
    kPickSizeMask = 0x06,
    kPickEarningsAverage = 0x08,
    kPickEarningsPoor = 0x10,
    kPickEarningsLoss = 0x18,
    kPickEarningsMask = 0x18,
    kPickNetAssets = 0x20,
    kPickReserve = 0x40,
    kPickRetained = 0x80,
    kPickSignalFirst = 0x100, // "BIAS买入" .. "MTM买入" at 0x100 .. 0x2000
};

// The values the engine classifies by; set by every engine's constructor.
struct SmartPickTuning {
    double smallCapLimit = 4500; // tradable shares, units of 10,000
    double largeCapLimit = 15000;
    double goodEpsThreshold = 0.6;
    double poorEpsThreshold = 0.1;
    double lossEpsThreshold = 0.0;
    int newListingDays = 120;
    double netAssetsPerShareMin = 2.5;
    double reservePerShareMin = 1.5;
    double retainedPerShareMin = 0.5;
};
SmartPickTuning& PickTuning();

// The progress window of the batch.
class ISmartPickProgress {
public:
    virtual ~ISmartPickProgress() = default;
    virtual void SetText(const char* text) = 0; // display script (a security name)
    virtual void StepIt() = 0;
    // Lets pending input through; true when the user cancelled.
    virtual bool PumpAndCheckCancel() = 0;
};

// What the batch asks of the terminal around it.
class ISmartPickHost {
public:
    virtual ~ISmartPickHost() = default;
    // 1 to go on with the local day files as they are, 0 when the user declined.
    virtual int ConfirmHistory(HWND owner);
    // The progress window over 0..upper with the given text (GBK); null: none.
    virtual std::unique_ptr<ISmartPickProgress> OpenProgress(HWND owner, const char* text, int upper, int step);
    // Seconds since 1970.
    virtual int64_t Now();
};

// The tolerances of the bar classes and the position test. The smart pick
// and the selection plan's pattern conditions use the same rules with
// different thresholds.
struct PatternMetrics {
    double flatBody;      // |C - O| below it: a flat bar
    double highPlace;     // position at or above it: high
    double lowPlace;      // position at or below it: low
    bool halfOnFlatRange; // a flat close history stands at 0.5 (else at its mean close)
    bool completeRules;   // patterns 41, 70, 75, 86, 87, 88 and 129 may end on the last bar
};
const PatternMetrics& SmartPickMetrics();
const PatternMetrics& PlanPatternMetrics();

// The position of a security from its whole history: the close series cut
// into segments at the turning points of the "ZXNH" line, newest first.
struct PickPosition {
    bool valid = false;   // at least two points and the formula
    int barCount = 0;
    int segmentBase = 5;
    int segments = 0;     // n
    double slope = 0;     // s of the newest segment
    double area = 0;      // a
    int length = 0;       // len
    double place = 0;     // P: the last five closes within the range of all
    bool flatRange = false; // the highest close equals the lowest
};

class CSmartPickEngine {
public:
    static constexpr int kMaxStocks = 6000;
    static constexpr int kMaxBars = 200;
    static constexpr int kCacheHeaderSize = 9;
    static constexpr int kCacheRecordSize = 12;
    static constexpr uint8_t kCacheVersion = 1;

    explicit CSmartPickEngine(HWND owner);
    ~CSmartPickEngine();
    CSmartPickEngine(const CSmartPickEngine&) = delete;
    CSmartPickEngine& operator=(const CSmartPickEngine&) = delete;

    // Null: the headless default (the history question of the core, no
    // progress window, the system clock). Not owned.
    void SetHost(ISmartPickHost* host) { m_host = host; }
    // Null: the terminal's formula engine. Not owned.
    void SetCalcEngine(CalcInterface* engine) { m_calc = engine; }

    // 1 when results are available, 0 when the user declined or nothing was
    // computed.
    int RunBatch();

    int GetStocksByPattern(int16_t code, int16_t* out) const;
    int GetStocksByCondition(int condition, int16_t* out) const;
    static int MatchCondition(int condition, int32_t flags);

    int32_t ComputeStockFlags(int16_t stockNumber, const KLineBar* bars, int16_t barCount);
    // The part of the flags that comes from the security's record: listing,
    // size, earnings and the per-share figures.
    static int32_t RecordFlags(int16_t stockNumber, const StockRecord& record);
    // What the batch keeps of one security: its flags, as ComputeStockFlags,
    // and in pattern the pattern EvaluatePatterns reports on its last bar
    // (0 for 20 bars or fewer), from one hand-over of the bars to the
    // formula engine.
    int32_t EvaluateSecurity(int16_t stockNumber, const KLineBar* bars, int16_t barCount, int16_t* pattern);
    int TestSignalFormula(int16_t stockNumber, const KLineBar* bars, int16_t barCount, const char* formula);

    // Bar classes: direction 9 up, 10 down, 11 flat; body 12 big, 3 small,
    // 16 medium; shadows 1 to 8.
    static int16_t ClassifyDirection(const KLineBar* bars, int16_t i, const PatternMetrics& m = SmartPickMetrics());
    static int16_t ClassifyBody(const KLineBar* bars, int16_t i);
    static int16_t ClassifyShadows(const KLineBar* bars, int16_t i);
    // k when formation k ends at bar i, else 0 (always 0 for i < 1).
    static int16_t TestFormation(const KLineBar* bars, int16_t i, int16_t formation,
                                 const PatternMetrics& m = SmartPickMetrics());
    static int16_t FindRun(const KLineBar* bars, int16_t window, int16_t end, int16_t direction, int16_t body,
                           int16_t shadows, int16_t n, int16_t consecutive,
                           const PatternMetrics& m = SmartPickMetrics());
    static int16_t FindFormation(const KLineBar* bars, int16_t window, int16_t end, int16_t formation, int16_t n,
                                 int16_t consecutive, const PatternMetrics& m = SmartPickMetrics());

    // The condition when it holds, else 0.
    int16_t TestPosition(const StockRecord* record, const KLineBar* bars, int16_t barCount, int16_t segmentBase,
                         int16_t last, int16_t condition);
    // The segments once, for all 34 conditions.
    PickPosition ComputePosition(const StockRecord* record, const KLineBar* bars, int16_t barCount,
                                 int16_t segmentBase);
    static bool MatchPosition(const PickPosition& position, int condition,
                              const PatternMetrics& m = SmartPickMetrics());

    // The number of patterns found, 0 unless the first completes on bar
    // last; out gets the first outCount codes (0 for missing ones).
    int16_t EvaluatePatterns(const StockRecord* record, const KLineBar* bars, int16_t barCount, int16_t last,
                             int16_t* out, int16_t outCount);
    // The catalogue walk over the position conditions 1 to 34 (holds[c]),
    // as EvaluatePatterns after its checks.
    static int16_t MatchCatalogue(const bool* holds, const KLineBar* bars, int16_t last, int16_t* out,
                                  int16_t outCount);
    // The bar the rule of a catalogue code matches at (bars 0..last), -1 none.
    static int MatchPatternRule(const KLineBar* bars, int last, int16_t code,
                                const PatternMetrics& m = SmartPickMetrics());

    // The results, by list position.
    int count() const { return m_count; }
    int16_t patternCode(int i) const { return InList(i) ? m_patternCodes[i] : 0; }
    int32_t stockFlags(int i) const { return InList(i) ? m_stockFlags[i] : -1; }
    int16_t stockNumber(int i) const { return InList(i) ? m_stockNumbers[i] : -1; }
    const char* code(int i) const { return InList(i) ? m_codes[i] : ""; }
    HWND owner() const { return m_owner; }
    // True when the last RunBatch answered from the cache without computing.
    bool answeredFromCache() const { return m_fromCache; }

    // tmp\clecache.tmp of the user folder.
    static std::string CachePath();

private:
    bool InList(int i) const { return i >= 0 && i < m_count; }
    int BuildList();
    int ReadCache(bool* matched);
    void WriteCache(int cached, bool keepHeader);
    CalcInterface* Calc() const;
    // Converts and loads the bars; the count the formula engine accepted.
    int FeedFormula(const StockRecord* record, const KLineBar* bars, int barCount);
    // The first output line of a formula over the loaded bars (accepted of
    // them), in the engine's own buffer; null when it cannot be computed.
    const float* FirstLineOnFedBars(int type, const char* formula, int accepted);
    // One signal formula over the loaded bars.
    int SignalOnFedBars(int accepted, const char* formula);
    // The part of the flags from the six signals over the loaded bars.
    int32_t SignalFlags(int accepted);
    // ComputePosition over bars already loaded (accepted of them).
    PickPosition PositionOnFedBars(const KLineBar* bars, int16_t barCount, int16_t segmentBase, int accepted);

    HWND m_owner = nullptr;
    ISmartPickHost* m_host = nullptr;
    CalcInterface* m_calc = nullptr;
    int m_count = 0;
    bool m_fromCache = false;
    int64_t m_cacheTime = 0;
    int32_t m_cacheDate = 0;
    int16_t m_patternCodes[kMaxStocks] = {};
    int32_t m_stockFlags[kMaxStocks] = {};
    char m_codes[kMaxStocks][7] = {};
    int16_t m_stockNumbers[kMaxStocks] = {};
    // Kept between securities: the converted bars and the one result line
    // that is read.
    std::vector<CalcBarRecord> m_converted;
    std::vector<float> m_line;
};

// The one engine of the terminal, created by the smart-pick command and
// read by the pick window; null when there is none.
CSmartPickEngine* SmartPickEngine();
void SetSmartPickEngine(std::unique_ptr<CSmartPickEngine> engine);
