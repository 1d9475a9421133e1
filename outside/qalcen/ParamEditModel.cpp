/*
 * Copies a formula record's parameters into rows, mends and fits them, and later stores one
 * period's values back. SetValue and ResetDefaults touch the rows alone, while Changed and Apply
 * go to the record itself, which must therefore outlive the model. A null record gives no rows, so
 * their loops never reach the pointer.
 */
#include "outside/qalcen/ParamEditModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qalcen {

namespace {

// The record is packed: its floats are read and written through copies.
float ReadFloat(const tag_INDEXINFO* r, size_t offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(r) + offset, sizeof v);
    return v;
}

void WriteFloat(tag_INDEXINFO* r, size_t offset, float v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(r) + offset, &v, sizeof v);
}

size_t ParamOffset(int i) { return offsetof(tag_INDEXINFO, params) + sizeof(tag_PARAMINFO) * static_cast<size_t>(i); }

size_t ValueOffset(int i, int period)
{
    return ParamOffset(i) + offsetof(tag_PARAMINFO, value) + sizeof(float) * static_cast<size_t>(period);
}

} // namespace

ParamEditModel::ParamEditModel(tag_INDEXINFO* record, int period)
    : m_record(record), m_period(period >= 0 && period < CALC_PERIOD_COUNT ? period : CalcPeriodSlot(CALC_PERIOD_DAY))
{
    if (!record)
        return;
    const int count = std::min<int>(record->paramCount, CALC_MAX_PARAMS);
    for (int i = 0; i < count; ++i) {
        Row row;
        const char* name = record->params[i].name;
        // A name may fill its array with no terminating zero, so the length is bounded by the
        // array.
        row.name.assign(name, strnlen(name, sizeof record->params[i].name));
        row.minimum = ReadFloat(record, ParamOffset(i) + offsetof(tag_PARAMINFO, minimum));
        row.maximum = ReadFloat(record, ParamOffset(i) + offsetof(tag_PARAMINFO, maximum));
        row.step = ReadFloat(record, ParamOffset(i) + offsetof(tag_PARAMINFO, step));
        row.defaultValue = ReadFloat(record, ParamOffset(i) + offsetof(tag_PARAMINFO, defaultValue));
        // A damaged record still gives a usable row.
        if (!std::isfinite(row.minimum))
            row.minimum = 0;
        if (!std::isfinite(row.maximum))
            row.maximum = row.minimum;
        // Fit's std::clamp is undefined when the minimum exceeds the maximum.
        if (row.minimum > row.maximum)
            std::swap(row.minimum, row.maximum);
        // Fit divides by the step, so zero must not get through.
        if (!std::isfinite(row.step) || row.step <= 0)
            row.step = 1;
        row.value = row.minimum;
        // Fit reads m_rows[i], so the row goes in first; then the default is fitted before the
        // value, which falls back on it when the stored one is not finite.
        m_rows.push_back(row);
        m_rows.back().defaultValue = Fit(i, row.defaultValue);
        m_rows.back().value = Fit(i, Stored(i));
    }
}

float ParamEditModel::Stored(int i) const { return ReadFloat(m_record, ValueOffset(i, m_period)); }

float ParamEditModel::Fit(int i, float v) const
{
    const Row& r = m_rows[i];
    if (!std::isfinite(v))
        return std::isfinite(r.defaultValue) && r.defaultValue >= r.minimum && r.defaultValue <= r.maximum
            ? r.defaultValue
            : r.minimum;
    v = std::clamp(v, r.minimum, r.maximum);
    const double steps = std::round((double(v) - r.minimum) / r.step);
    const float snapped = static_cast<float>(r.minimum + steps * r.step);
    // Rounding can pass the maximum: with range 1 to 10 and step 2, 10 gives round(4.5) = 5 steps,
    // so 11, cut back to 10.
    return std::clamp(snapped, r.minimum, r.maximum);
}

float ParamEditModel::SetValue(int i, float v)
{
    if (i < 0 || i >= Count())
        return 0;
    if (std::isfinite(v))
        m_rows[i].value = Fit(i, v);
    return m_rows[i].value;
}

void ParamEditModel::ResetDefaults()
{
    // The defaults were fitted in the constructor.
    for (Row& r : m_rows)
        r.value = r.defaultValue;
}

bool ParamEditModel::Changed() const
{
    // Compares with the raw stored value, so one that the constructor had to fit counts as changed
    // before any edit.
    for (int i = 0; i < Count(); ++i)
        if (Stored(i) != m_rows[i].value)
            return true;
    return false;
}

bool ParamEditModel::Apply()
{
    // Asked before the writes, after which the record would match the rows.
    const bool changed = Changed();
    for (int i = 0; i < Count(); ++i)
        WriteFloat(m_record, ValueOffset(i, m_period), m_rows[i].value);
    return changed;
}

} // namespace qalcen
