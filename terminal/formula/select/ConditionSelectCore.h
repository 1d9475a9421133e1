#pragma once
// The condition selection's core: a list of conditions (engine condition
// formulas with their values and periods) kept grouped by period, and the
// evaluation of one security: one bar load per group of same-period
// conditions, each condition computed with its own values written into its
// own period's slot; AND stops at the first false, OR at the first true.
// The formulas' parameter blocks are saved when a run begins and written
// back when it ends.

#include "terminal/formula/select/SelectFiles.h"

#include "outside/qalcen/CalcRecords.h"

#include <cstdint>
#include <vector>

class CalcInterface;
class CSelectData;
struct StockRecord;

class CConditionSelectCore {
public:
    static constexpr int kMaxConditions = 29;
    enum Check { kRunnable, kNoConditions, kDatesReversed, kPeriodRefused };

    CConditionSelectCore(CalcInterface* calc, CSelectData* data);
    ~CConditionSelectCore();
    CConditionSelectCore(const CConditionSelectCore&) = delete;
    CConditionSelectCore& operator=(const CConditionSelectCore&) = delete;

    // Inserted right after the last condition of the same period, else at
    // the end; the position, -1 when the list is full.
    int Insert(const ConditionRecord& record);
    void Remove(int position);
    void Clear() { m_conditions.clear(); }
    const std::vector<ConditionRecord>& Conditions() const { return m_conditions; }
    // Takes a loaded list as it stands (at most kMaxConditions).
    void Assign(const std::vector<ConditionRecord>& records);

    int combination = 0;     // 0 AND, else OR
    int exact = 1;           // exact rights adjustment
    int mergedBars = 0;      // load merged rising and falling runs
    bool history = false;    // any bar of [startDate, endDate] counts
    int32_t startDate = 0, endDate = 0; // yyyymmdd

    // The refusals before a run, on the conditions' own periods.
    Check CheckRunnable() const;
    // Whether any condition is of a minute period (0 to 4, 8) / of a
    // day-based period: the local files the run reads.
    bool NeedsMinuteFiles() const;
    bool NeedsDayFiles() const;
    // Finds each condition's formula; false when one is missing.
    bool Resolve();
    // Saves the parameter blocks of the resolved formulas; EndRun writes
    // them back and frees the output buffer (also called by the destructor).
    void BeginRun();
    void EndRun();
    bool Evaluate(const StockRecord* record);

    // The reference the benchmark measures against: a load per condition.
    bool loadPerCondition = false;
    int Loads() const { return m_loads; }

private:
    int ConditionTrue(int k, int n); // 1 true, 0 false, -1 skipped
    void WriteValues(int k);
    CalcInterface* m_calc;
    CSelectData* m_data;
    std::vector<ConditionRecord> m_conditions;
    std::vector<int> m_numbers; // engine formula numbers, -1 missing
    std::vector<std::pair<tag_INDEXINFO*, std::vector<tag_PARAMINFO>>> m_saved;
    float* m_out = nullptr;
    int m_outCapacity = 0;
    int m_loads = 0;
};

// The period names of the terminal's list, by period index (GBK).
const char* SelectPeriodName(int index);
