#pragma once
// The selection plan: indicator line tests, condition formulas, financial
// and quote items, coloured K-line formulas and built-in candlestick
// patterns, combined all-AND or all-OR and decided security after security
// on the bar of each condition's date. Rank conditions ("排名为", "排名前",
// "排名后") collect every security's value and are picked after the last
// security. Headless: the selection plan dialog drives it. GUI thread only.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"
#include "terminal/pick/PatternCatalogue.h"
#include "terminal/pick/SmartPickEngine.h"

#include "outside/qalcen/CalcRecords.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CalcInterface;

#pragma pack(push, 1)
// One side of a test: a price item, an output line, an item, a pattern or a
// constant (float bits in value).
struct PlanOperand {
    int16_t source = 0; // 0 price, 1 output line, 2 item, 3 pattern, 4 constant
    int16_t item = 0;   // price 0 high, 1 open, 2 low, 3 close; output line 0..15
    uint32_t value = 0;
};

// One financial or quote item of the plan's tree.
struct PlanItemEntry {
    char name[30];  // GBK
    uint16_t id;
    int16_t group;  // 0 financial, 1 quote, 2 not offered
    int16_t flag;
    char unit[10];  // GBK
};
#pragma pack(pop)
static_assert(sizeof(PlanOperand) == 8);
static_assert(sizeof(PlanItemEntry) == 46);

enum PlanSource : int16_t { kPlanPrice = 0, kPlanLine = 1, kPlanItem = 2, kPlanPattern = 3, kPlanConstant = 4 };
enum PlanKind : int32_t { kPlanIndicator = 0, kPlanFormula = 1, kPlanItemKind = 2, kPlanColourK = 3, kPlanBuiltin = 4 };

float PlanOperandFloat(const PlanOperand& o);
PlanOperand PlanConstant(float v);

struct PlanCondition {
    int32_t kind = 0;
    int32_t index = 0;
    int16_t op = -1;
    PlanOperand left;
    std::vector<PlanOperand> right;
    int32_t date = 0;  // yyyymmdd
    std::string text;  // display form, "%y-%m-%d " first
};

constexpr int kPlanOperatorCount = 12;
// "等于" .. "下拐" (GBK); "" outside 0..11.
const char* PlanOperatorText(int op);
inline bool IsRankOperator(int op) { return op >= 3 && op <= 5; }

// The item table ended by an empty name; the entry of an id, null for none.
const PlanItemEntry* PlanItemTable();
const PlanItemEntry* FindPlanItem(int id);

// The built-in pattern tables: groups 0..3 the catalogue of the smart pick,
// group 4 the security classes (no rule). Each ends with an empty name.
using BuiltinPatternEntry = PatternCatalogueEntry;
constexpr int kBuiltinGroupCount = 5;
const BuiltinPatternEntry* BuiltinPatternTable(int group);
int BuiltinPatternCount(int group);
const char* BuiltinPatternGroupTitle(int group);
// group * 100 + position; null when out of the tables.
const BuiltinPatternEntry* BuiltinPatternAt(int index);

// The plan file body as bytes, little-endian (the archive of the plan file).
class PlanArchive {
public:
    PlanArchive() = default;                                        // storing
    PlanArchive(const void* data, size_t size) : m_loading(true)    // loading
    {
        m_bytes.assign(static_cast<const char*>(data), size);
    }
    bool IsLoading() const { return m_loading; }
    bool ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    const std::string& bytes() const { return m_bytes; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

    void PutInt16(int16_t v) { PutRaw(&v, 2); }
    void PutInt32(int32_t v) { PutRaw(&v, 4); }
    void PutUInt32(uint32_t v) { PutRaw(&v, 4); }
    // One length byte below 255; else 0xFF and 16 bits below 0xFFFE; else
    // 0xFF, 0xFFFF and 32 bits; then the bytes.
    void PutString(const std::string& s);
    int16_t GetInt16();
    int32_t GetInt32();
    uint32_t GetUInt32();
    std::string GetString();

private:
    void PutRaw(const void* p, size_t n);
    bool GetRaw(void* p, size_t n);
    std::string m_bytes;
    size_t m_pos = 0;
    bool m_loading = false;
    bool m_ok = true;
};

// Where the engine gets securities, quotes and bars; the default reads the
// security table, the local history files and the formula engine's data
// callback.
class IPlanData {
public:
    virtual ~IPlanData() = default;
    virtual const StockRecord* Stock(int number);
    virtual bool Quote(const StockRecord* record, QuoteSnapshot* quote);
    // Day K-lines with today's bar, forward-adjusted, oldest first.
    virtual int DayKLines(const StockRecord* record, KLineBar* out, int capacity, QuoteSnapshot* quote);
    // Loads bars into the formula engine (count -1 with no dates: the whole
    // history); the count.
    virtual int LoadBars(CalcInterface& calc, const char* code, int16_t market, int16_t period, const tag_NTime* start,
                         const tag_NTime* end, int exact);
    // The security table's data date, yyyymmdd.
    virtual int32_t DataDate();
    // Minutes traded today in the security's market.
    virtual int TradedMinutes(const StockRecord* record);
};
IPlanData& DefaultPlanData();

// The value of item id for a security at bar pos of the loaded bars (n of
// them); historic or live. Invalid as CalcInvalidValue().
float PlanItemValue(int id, const StockRecord* record, const QuoteSnapshot* quote, const CalcBarRecord* bars, int n,
                    int pos, bool historic, int tradedMinutes);

class CSelectPlanEngine {
public:
    static constexpr int32_t kUndetermined = INT32_MIN;
    static constexpr int kMaxConditions = 30;

    // calc null: the terminal's engine; data null: DefaultPlanData().
    explicit CSelectPlanEngine(CalcInterface* calc = nullptr, IPlanData* data = nullptr);
    virtual ~CSelectPlanEngine();
    CSelectPlanEngine(const CSelectPlanEngine&) = delete;
    CSelectPlanEngine& operator=(const CSelectPlanEngine&) = delete;

    // Plan maintenance.
    void AddCondition(const PlanCondition& c) { m_conditions.push_back(c); }
    void DeleteCondition(int index);
    void RemoveRankCondition(int index);
    void AddRankCondition(int number);
    int RegisterRankConditions();
    int HasRankConditions() const { return m_rankFlag; }
    int CountPlainConditions() const { return int(m_conditions.size()) - int(m_rankIndexes.size()); }
    int HasDuplicateText(const std::string& text) const;
    int GetConditionTexts(std::vector<std::string>& out) const;
    // Loading appends the read conditions; false (nothing appended) for a
    // file that is not a plan.
    bool Serialize(PlanArchive& ar);
    static std::string ReplaceTextDate(const std::string& text, int32_t date);
    void SetCombineMode(int mode) { m_combine = mode; }
    void SetExactRights(int flag) { m_exact = flag; }
    void SetDateRange(int32_t start, int32_t end, int periodIndex);
    void GetLatestConditionDate(int32_t& date) const;
    const std::vector<PlanCondition>& Conditions() const { return m_conditions; }
    const std::vector<int>& RankIndexes() const { return m_rankIndexes; }

    // A run.
    void SetCurrentSecurity(int number) { m_current = number; }
    void CountReferenceBarsAfterEnd();
    void BeginRun();
    void MarkNeededData();
    int LoadSecurity();
    int EvaluateSecurity();
    int ApplyRankConditions(int andFlag, int n, int k, int16_t* list);
    void EndRun();

    // Pieces of a run, open for the tests.
    void LocateConditionDate(int32_t date);
    void CombineResults(int andFlag);
    static int32_t CombineValue(int32_t c, int32_t b, int andFlag);
    int PickRanked(int rank, int n, int16_t* picked) const;
    int Bars() const { return m_bars; }
    int Slots() const { return m_slots; }
    int DateOffset() const { return m_dateOffset; }
    int ReferenceBarsAfterEnd() const { return m_refAfterEnd; }
    int32_t ResultAt(int condition, int column) const;
    int32_t CombinedAt(int column) const;
    // Context tests run so far (the benchmark compares the two forms).
    int ContextTests() const { return m_contextTests; }
    // Compute the context once per pattern condition (the older form, with
    // the period bars handed back after each): for comparison only.
    void SetContextPerCondition(bool on) { m_contextPerCondition = on; }

    // Pattern classifiers with the plan's tolerances.
    static int BarDirection(const KLineBar* bars, int i);
    static int FigureCode(const KLineBar* bars, int i, int figure);
    static int FindBarRun(const KLineBar* bars, int window, int end, int direction, int body, int shadows, int n,
                          int consecutive);
    static int FindFigureRun(const KLineBar* bars, int window, int end, int figure, int n, int consecutive);
    // The code when the context holds over the bars, else 0.
    int MatchTrendContext(const StockRecord* record, const KLineBar* bars, int count, int window, int code);
    // 1 when the pattern of index (group * 100 + position) ends on bar R.
    int EvaluatePattern(const StockRecord* record, int index, const KLineBar* bars, int count, int R);

private:
    CalcInterface* Calc() const;
    void LoadConditionResults(int c);
    void EvaluateCondition(int c);
    void StoreConditionResults(int c);
    void ComputeOperands(const PlanCondition& c, float** lines);
    float PriceAt(int item, int pos) const;
    float PatternValue(const PlanCondition& c);
    bool RestorePeriodBars();
    const PickPosition& Context();
    // The run's output lines for a formula of count lines over n bars, the
    // lines of the bits of read set, the others null; null when the engine
    // has no room.
    float** RunLines(CalcInterface* calc, int n, int count, uint32_t read);
    // The bits of the output lines a condition's operands read.
    static uint32_t LinesRead(const PlanCondition& c);
    void ReleaseLines();
    void KeepPeriodBars();
    void LoadDayBars();
    void DropPeriodBars();
    // Columns [low, high) of the rows may hold a value.
    void MarkDirty(int low, int high)
    {
        m_dirtyLow = m_dirtyLow < m_dirtyHigh ? std::min(m_dirtyLow, low) : low;
        m_dirtyHigh = std::max(m_dirtyHigh, high);
    }

    CalcInterface* m_calc;
    IPlanData* m_data;
    CSmartPickEngine m_pick{nullptr};

    int m_exact = 1;
    int m_dateOffset = 0;
    bool m_dateFound = true;
    int m_refAfterEnd = 0;
    int m_rankFlag = 0;
    int m_conditionCount = 0;
    int m_need[5] = {};
    int m_current = 0;
    int m_period = 5;
    int m_slots = 0;
    int m_capacity = 1000;
    int m_bars = 0;
    int m_klineCount = 0;
    std::vector<KLineBar> m_klines;
    // The security's period bars: in the formula engine while it holds them
    // (m_engineHoldsPeriod), else in m_periodBars, kept before the engine was
    // given the day bars.
    const CalcBarRecord* m_periodData = nullptr;
    int m_periodCount = 0;
    bool m_periodKept = false;
    std::vector<CalcBarRecord> m_periodBars;
    bool m_engineHoldsPeriod = false;
    const StockRecord* m_record = nullptr;
    QuoteSnapshot m_quote{};
    bool m_quoteOk = false;
    int32_t m_start = 0, m_end = 0;
    std::vector<float> m_values;
    std::vector<int32_t> m_rows, m_work, m_combined;
    std::vector<PlanCondition> m_conditions;
    int m_combine = 0;
    std::string m_note;
    using RankMap = std::multimap<float, int16_t, std::greater<float>>;
    std::vector<RankMap> m_rankMaps;
    std::vector<int> m_rankIndexes;
    RankMap* m_currentRank = nullptr;
    PickPosition m_context;
    bool m_contextReady = false;
    int m_contextTests = 0;
    bool m_contextPerCondition = false;
    std::vector<int> m_order;
    CalcInterface* m_lineCalc = nullptr;
    int m_lineCapacity = 0;
    float* m_lines[CALC_MAX_LINES] = {};
    float* m_lineView[CALC_MAX_LINES] = {};
    int m_dirtyLow = 0, m_dirtyHigh = 0;
    bool m_klinesLoaded = false;
};
