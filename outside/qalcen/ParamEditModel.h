#pragma once
// The parameters of one formula as its dialog edits them: the values of one
// period, kept inside each parameter's range and on its step, written back
// into the formula's record only when applied.

#include "outside/qalcen/CalcRecords.h"

#include <string>
#include <vector>

namespace qalcen {

class ParamEditModel {
public:
    // record may be null (no parameters); period is a period index, an
    // unknown one edits the day.
    ParamEditModel(tag_INDEXINFO* record, int period);

    int Count() const { return static_cast<int>(m_rows.size()); }
    const std::string& Name(int i) const { return m_rows[i].name; }
    float Minimum(int i) const { return m_rows[i].minimum; }
    float Maximum(int i) const { return m_rows[i].maximum; }
    float Step(int i) const { return m_rows[i].step; }
    float Default(int i) const { return m_rows[i].defaultValue; }
    float Value(int i) const { return m_rows[i].value; }
    int Period() const { return m_period; }

    // Brings v into the range and onto the step from the minimum; a value
    // that is no number keeps the old one. The value kept.
    float SetValue(int i, float v);
    void ResetDefaults();
    // The edited values differ from the record's.
    bool Changed() const;
    // Writes the values for the period; true when the record changed.
    bool Apply();

private:
    struct Row {
        std::string name;
        float minimum, maximum, step, defaultValue, value;
    };
    float Stored(int i) const;
    float Fit(int i, float v) const;
    tag_INDEXINFO* m_record;
    int m_period;
    std::vector<Row> m_rows;
};

} // namespace qalcen
