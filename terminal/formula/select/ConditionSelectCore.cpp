/*
 * Decides, one security at a time, whether a list of condition formulas holds. A run goes
 * CheckRunnable, Resolve, BeginRun, Evaluate for each security, then EndRun. Resolve turns names
 * into engine indices in m_numbers, which runs parallel to m_conditions, so the list must not
 * change until the run ends. Evaluate loads bars into the engine, and ConditionTrue computes over
 * whatever was loaded last. The output buffer m_out is kept from one security to the next.
 */
#include "terminal/formula/select/ConditionSelectCore.h"

#include "terminal/formula/select/SelectData.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const kConditionPeriodNames[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线",
                                               "周线",  "月线",  "多分钟", "多日线", "季线",   "年线"};

bool ConditionMinutePeriod(int period) { return period < 5 || period == 8; }

// Goes by magnitude, so -1 counts as true while 0.05 does not.
bool ConditionValueTrue(float v) { return !CalcIsInvalid(v) && std::fabs(double(v)) > 0.1; }

} // namespace

const char* SelectPeriodName(int index) { return index >= 0 && index < 12 ? kConditionPeriodNames[index] : ""; }

CConditionSelectCore::CConditionSelectCore(CalcInterface* calc, CSelectData* data) : m_calc(calc), m_data(data) {}

CConditionSelectCore::~CConditionSelectCore() { EndRun(); }

int CConditionSelectCore::Insert(const ConditionRecord& record)
{
    if (int(m_conditions.size()) >= kMaxConditions)
        return -1;
    int at = int(m_conditions.size());
    // Searching from the back finds the last condition of that period: with periods 5, 5, 6 a new
    // 5 goes to position 2, giving 5, 5, 5, 6. Evaluate needs equal periods side by side to share
    // one load.
    for (int k = int(m_conditions.size()) - 1; k >= 0; --k)
        if (m_conditions[size_t(k)].period == record.period) {
            at = k + 1;
            break;
        }
    m_conditions.insert(m_conditions.begin() + at, record);
    return at;
}

void CConditionSelectCore::Remove(int position)
{
    if (position >= 0 && position < int(m_conditions.size()))
        m_conditions.erase(m_conditions.begin() + position);
}

void CConditionSelectCore::Assign(const std::vector<ConditionRecord>& records)
{
    // The order is kept, not regrouped, so equal periods that stand apart form separate groups in
    // Evaluate and each costs a load.
    m_conditions.assign(records.begin(), records.begin() + std::min<ptrdiff_t>(ptrdiff_t(records.size()),
                                                                               kMaxConditions));
}

CConditionSelectCore::Check CConditionSelectCore::CheckRunnable() const
{
    if (m_conditions.empty())
        return kNoConditions;
    // Equal dates pass and give a one-day range.
    if (history && startDate > endDate)
        return kDatesReversed;
    for (const ConditionRecord& c : m_conditions)
        if (c.period == 0 || c.period == 8 || c.period < 0 || c.period > 11)
            return kPeriodRefused;
    return kRunnable;
}

bool CConditionSelectCore::NeedsMinuteFiles() const
{
    return std::any_of(m_conditions.begin(), m_conditions.end(),
                       [](const ConditionRecord& c) { return ConditionMinutePeriod(c.period); });
}

bool CConditionSelectCore::NeedsDayFiles() const
{
    return std::any_of(m_conditions.begin(), m_conditions.end(),
                       [](const ConditionRecord& c) { return !ConditionMinutePeriod(c.period); });
}

bool CConditionSelectCore::Resolve()
{
    // Filling with -1 first keeps both lists the same size, which Evaluate checks, and marks
    // whatever an early return leaves unresolved.
    m_numbers.assign(m_conditions.size(), -1);
    if (!m_calc || m_calc->GetIndexNum(CALC_GROUP_CONDITION) <= 0)
        return false;
    const int count = m_calc->GetIndexNum(CALC_GROUP_CONDITION);
    for (size_t k = 0; k < m_conditions.size(); ++k) {
        const std::string name = ConditionName(m_conditions[k]);
        for (int i = 0; i < count; ++i) {
            const tag_INDEXINFO* info = m_calc->GetIndexInfo(CALC_GROUP_CONDITION, i);
            // strnlen bounds the read when a name fills its field with no terminating zero.
            if (info && !(info->compileFlags & CALC_STATE_DELETED) &&
                std::string(info->name, strnlen(info->name, sizeof info->name)) == name) {
                m_numbers[k] = i;
                break;
            }
        }
        if (m_numbers[k] < 0)
            return false;
    }
    return true;
}

void CConditionSelectCore::BeginRun()
{
    // Puts back a run that is still open; otherwise its written values would be saved below as if
    // they were the originals.
    EndRun();
    for (int number : m_numbers) {
        tag_INDEXINFO* info = number >= 0 ? m_calc->GetIndexInfo(CALC_GROUP_CONDITION, number) : nullptr;
        // Conditions on the same formula share its parameter block, so one copy is enough.
        if (!info || std::any_of(m_saved.begin(), m_saved.end(), [&](const auto& s) { return s.first == info; }))
            continue;
        m_saved.emplace_back(info, std::vector<tag_PARAMINFO>(info->params, info->params + CALC_MAX_PARAMS));
    }
    m_loads = 0;
}

void CConditionSelectCore::EndRun()
{
    // The saved pointers are used directly, so the engine's formula records must stay in place
    // between BeginRun and EndRun. A second call finds nothing to restore or free.
    for (auto& [info, params] : m_saved)
        std::memcpy(info->params, params.data(), sizeof info->params);
    m_saved.clear();
    if (m_out && m_calc)
        m_calc->Freefloat(m_out);
    m_out = nullptr;
    m_outCapacity = 0;
}

void CConditionSelectCore::WriteValues(int k)
{
    const ConditionRecord& c = m_conditions[size_t(k)];
    tag_INDEXINFO* info = m_calc->GetIndexInfo(CALC_GROUP_CONDITION, m_numbers[size_t(k)]);
    if (!info || c.period < 0 || c.period >= CALC_PERIOD_COUNT)
        return;
    const int n = std::min({int(c.paramCount), int(info->paramCount), CALC_MAX_PARAMS});
    for (int j = 0; j < n; ++j)
        info->params[j].value[c.period] = float(c.params[j]);
}

int CConditionSelectCore::ConditionTrue(int k, int n)
{
    // The buffer grows but does not shrink during a run. A failed allocation leaves the capacity
    // at 0, so the next call tries again.
    if (n > m_outCapacity) {
        if (m_out)
            m_calc->Freefloat(m_out);
        m_out = m_calc->Allocfloat(n);
        m_outCapacity = m_out ? n : 0;
    }
    if (!m_out)
        return -1;
    // Written before each Calc because two conditions with the same formula and period use the
    // same slot and would otherwise see each other's values.
    WriteValues(k);
    float* lines[CALC_MAX_LINES] = {m_out};
    if (m_calc->Calc(CALC_GROUP_CONDITION, m_numbers[size_t(k)], lines) == -1)
        return -1;
    const ConditionRecord& c = m_conditions[size_t(k)];
    // Minute conditions look at the last bar alone, even in a history run. The index holds because
    // Evaluate calls this with n of at least 1.
    if (!history || ConditionMinutePeriod(c.period))
        return ConditionValueTrue(m_out[n - 1]) ? 1 : 0;
    // The dates of the bars the engine computed over (merged runs included).
    const CalcBarRecord* bars = m_calc->Data();
    const int held = std::min(n, m_calc->DataCount());
    for (int j = 0; j < held; ++j) {
        // Year 2024, month 3, day 5 becomes 20240305, so plain integer comparison with the range
        // limits follows the calendar.
        const int32_t date = bars[j].year * 10000 + bars[j].month * 100 + bars[j].day;
        if (date >= startDate && date <= endDate && ConditionValueTrue(m_out[j]))
            return 1;
    }
    return 0;
}

bool CConditionSelectCore::Evaluate(const StockRecord* record)
{
    if (!record || !m_calc || m_numbers.size() != m_conditions.size())
        return false;
    const bool orMode = combination != 0;
    bool passed = false;
    const int total = int(m_conditions.size());
    for (int g = 0; g < total;) {
        const int period = m_conditions[size_t(g)].period;
        int end = g;
        while (end < total && m_conditions[size_t(end)].period == period)
            ++end;
        int n = 0;
        for (int k = g; k < end; ++k) {
            if (k == g || loadPerCondition) {
                ++m_loads;
                n = m_data->LoadBars(*m_calc, record, int16_t(CalcPeriodCodeOf(period)), -1, exact,
                                     mergedBars ? 100u : 0u);
                // A group without bars rejects the security outright, even in OR mode with further
                // groups still to try.
                if (n < 1)
                    return false;
            }
            if (m_numbers[size_t(k)] < 0)
                continue;
            const int result = ConditionTrue(k, n);
            // A skipped condition counts neither for nor against the security.
            if (result < 0)
                continue;
            const bool isTrue = result == 1;
            if (isTrue && orMode)
                return true;
            if (!isTrue && !orMode)
                return false;
            passed = passed || isTrue;
        }
        g = end;
    }
    // An OR run gets here only with nothing true. An AND run has met no false, but its conditions
    // may all have been skipped, so a history run also asks for at least one that was really true.
    return !orMode && (!history || passed);
}
