/*
 * Computes the figures a screening condition can name and decides whether one security passes a
 * list of such conditions. Evaluate fetches the quote once and hands each condition to
 * ConditionTrue, which looks up the field row, gets the number from FieldValue and compares it
 * with the stored threshold. FieldValue tries plain record offsets first, then computed figures,
 * then engine indicators. The indicator path shares one load of day bars and one set of line
 * buffers between calls, so conditions, combination, exact and barCount have to be set before
 * Evaluate runs.
 */
#include "terminal/formula/select/CustomSelect.h"

#include "terminal/market/PriceRules.h"
#include "terminal/formula/plans/SelectPlanEngine.h"
#include "terminal/formula/select/SelectData.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {


// A float of the security record at its byte offset.
double CustomFloatAt(const StockRecord* r, size_t offset)
{
    // Copied bytewise because an offset into the record need not be aligned for a float.
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(r) + offset, sizeof v);
    return double(v);
}

// Fields read straight from the record: id and byte offset.
struct CustomRecordFigure {
    int16_t id;
    uint16_t offset;
};
// FieldValue searches this table before its switch, so an id listed here never reaches a case
// there. These figures are returned as stored, with no check for zero or for an index.
const CustomRecordFigure kCustomRecordFigures[] = {
    {0, 92},   {1, 20},   {4, 108},  {5, 112},  {9, 120},  {10, 124}, {11, 132}, {12, 136},
    {13, 140}, {14, 144}, {15, 148}, {16, 164}, {17, 168}, {18, 172}, {19, 176}, {20, 180},
    {21, 184}, {22, 196}, {23, 200}, {24, 152}, {30, 148}, {31, 156}, {32, 188}, {33, 192},
};

struct CustomIndicatorField {
    int16_t id;
    const char* name;
    // Zero-based index into the engine's output lines, so 2 reads the third line.
    int line;
};
const CustomIndicatorField kCustomIndicators[] = {
    {61, "KDJ", 2}, {62, "RSI", 0}, {63, "DMI", 2}, {64, "WR", 0}, {65, "VR", 0},
};

} // namespace

// The rows are built once, on the first call, and never change afterwards, so pointers and
// references to a row stay valid for the rest of the program.
const CustomField* CustomFieldTable()
{
    // The selection plans' figures, in their order: the same names, ids,
    // tabs and units; the five indicator values and the listing days
    // compare as integers here.
    static const std::vector<CustomField> table = [] {
        std::vector<CustomField> t;
        // The plan table ends at an entry with an empty name. Callers loop to kCustomFieldCount,
        // not to the vector's size, so the plan table and that constant must change together.
        for (const PlanItemEntry* e = PlanItemTable(); e->name[0]; ++e)
            t.push_back({e->name, int16_t(e->id), e->group, e->id >= 60 ? 1 : 0, e->unit});
        return t;
    }();
    return table.data();
}

// Searches by id, which is not the row number. Null means an unknown id, for instance from a
// loaded condition file.
const CustomField* FindCustomField(int id)
{
    const CustomField* t = CustomFieldTable();
    for (int k = 0; k < kCustomFieldCount; ++k)
        if (t[k].id == id)
            return t + k;
    return nullptr;
}

const char* CustomTabTitle(int tab)
{
    static const char* const titles[3] = {"基本资料", " 行情", "其它条件"};
    return tab >= 0 && tab < 3 ? titles[tab] : "";
}

const char* CustomCompareName(int compare)
{
    static const char* const names[3] = {"大于", "等于", "小于"};
    return compare >= 0 && compare < 3 ? names[compare] : "";
}

const char* CustomCompareSign(int compare)
{
    static const char* const signs[3] = {">", "=", "<"};
    return compare >= 0 && compare < 3 ? signs[compare] : "?";
}

std::string CustomConditionText(const CustomField& field, int compare, float floatValue, int32_t intValue)
{
    char buf[256];
    if (field.valueType == 0)
        std::snprintf(buf, sizeof buf, "%s %s %.2f%s", field.name, CustomCompareSign(compare), double(floatValue),
                      field.unit);
    else
        std::snprintf(buf, sizeof buf, "%s %s %d%s", field.name, CustomCompareSign(compare), intValue, field.unit);
    std::string s = buf;
    // Stepping by whole characters keeps a two-byte character from being split: if one starts at
    // byte 48, 48 + 2 exceeds 49 and the text ends at 48 bytes.
    if (s.size() > 49) {
        // Cut on a character boundary of the GBK text.
        size_t cut = 0;
        for (size_t i = 0; i < s.size();) {
            const size_t step = (static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
            if (i + step > 49)
                break;
            i += step;
            cut = i;
        }
        s.resize(cut);
    }
    return s;
}

CCustomSelectCore::CCustomSelectCore(CalcInterface* calc, CSelectData* data) : m_calc(calc), m_data(data) {}

// The line buffers belong to the engine's allocator, so the engine must outlive this object.
CCustomSelectCore::~CCustomSelectCore()
{
    for (float* line : m_lines)
        if (m_calc)
            m_calc->Freefloat(line);
}

bool CCustomSelectCore::IndicatorValue(const char* name, int line, const StockRecord* record, double* out)
{
    if (!m_calc)
        return false;
    // The record is noted before the load, so a load that yields no bars is not tried again by the
    // next indicator condition on the same security.
    if (m_loadedFor != record) {
        // One load of the day bars serves every indicator figure.
        m_loadedFor = record;
        ++m_loads;
        m_bars = m_data->LoadBars(*m_calc, record, CALC_PERIOD_DAY, int16_t(barCount), exact, 0);
    }
    if (m_bars < 1)
        return false;
    const int number = m_calc->GetIndexNo(CALC_GROUP_INDICATOR, name);
    if (number < 0)
        return false;
    // Buffers of the previous indicator are released here, not after use, so one set at most is
    // held; the destructor frees the last.
    for (float* l : m_lines)
        m_calc->Freefloat(l);
    m_lines.clear();
    float* lines[CALC_MAX_LINES] = {};
    for (float*& l : lines) {
        l = m_calc->Allocfloat(m_bars);
        m_lines.push_back(l);
    }
    if (m_calc->Calc(CALC_GROUP_INDICATOR, number, lines) != 0 || !lines[line])
        return false;
    // The newest bar is the last element: with 280 bars loaded, index 279.
    const float v = lines[line][m_bars - 1];
    if (CalcIsInvalid(v))
        return false;
    *out = double(v);
    return true;
}

bool CCustomSelectCore::FieldValue(int field, const StockRecord* r, const QuoteSnapshot* q, double* out)
{
    if (!r)
        return false;
    // Without a quote all prices read as zero. Most price figures then fail their own checks,
    // while 7 and 8 yield 0 and still count as a value.
    const QuoteSnapshot none{};
    const QuoteSnapshot& quote = q ? *q : none;
    for (const CustomRecordFigure& f : kCustomRecordFigures)
        if (f.id == field) {
            *out = CustomFloatAt(r, f.offset);
            return true;
        }
    const bool index = IsIndexStock(r) != 0;
    const double zgb = CustomFloatAt(r, 92), hg = CustomFloatAt(r, 112), zzc = CustomFloatAt(r, 120);
    const double zbgjj = CustomFloatAt(r, 148), jzc = CustomFloatAt(r, 152), jly = CustomFloatAt(r, 196);
    const double wfply = CustomFloatAt(r, 200), tradable = CustomFloatAt(r, 20);
    const double last = quote.last, prev = quote.prevClose, high = quote.high, low = quote.low;
    switch (field) {
    case 7: *out = (zgb - hg) * last; return true;
    case 8: *out = tradable * last; return true;
    // The quotient needs a usable divisor and a nonzero numerator; otherwise the figure stored in
    // the record at 204 is used.
    case 25: *out = zgb > 1 && std::fabs(jzc) > 0.0001 ? jzc / zgb : CustomFloatAt(r, 204); return true;
    case 26: *out = zgb > 1 ? zbgjj / zgb : 0; return true;
    case 27: *out = zgb > 1 ? wfply / zgb : 0; return true;
    case 28: *out = zgb > 1 ? jly / zgb : 0; return true;
    case 29:
        if (index || zzc <= 1)
            return false;
        *out = jzc * 100 / zzc;
        return true;
    case 34:
        if (index || jzc <= 1)
            return false;
        *out = jly / jzc * 100;
        return true;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: {
        const double v = field == 40 ? last : field == 41 ? high : field == 42 ? low : field == 43 ? double(quote.open)
                       : field == 44 ? prev : field == 45 ? double(quote.volume) : double(quote.amount);
        if (v < 0.0001)
            return false;
        *out = v;
        return true;
    }
    // A security with no trade yet has last at zero and reports 0 percent instead of -100. With
    // prev 10 and last 10.5 the result is 5.
    case 47:
        if (prev <= 0.0001)
            return false;
        *out = last > 0.0001 ? (last - prev) / prev * 100 : 0;
        return true;
    case 48:
        if (prev <= 0)
            return false;
        *out = high > 0.0001 && low > 0.0001 ? (high - low) / prev * 100 : 0;
        return true;
    // Scales jly from the months it covers to a full year before dividing. With jly 300, months 6
    // and zgb 1000, eps is 0.6, and a last price of 12 gives 20. Losses and near-zero eps have no
    // value; the negated comparisons also reject NaN.
    case 49: {
        const double months = CustomFloatAt(r, 208);
        if (index || zgb <= 1 || !(months > 0) || last <= 0.0001)
            return false;
        const double eps = jly * 12 / months / zgb;
        if (!(eps > 0.0001) || !std::isfinite(eps))
            return false;
        *out = last / eps;
        return true;
    }
    // The guard treats tradable as a count in ten-thousands. A lot size of 100, volume 5000 and
    // tradable 1000 give 500000 / 100000 = 5 percent.
    case 50:
        if (index || tradable * 10000 <= 1)
            return false;
        *out = double(r->lotSize) * double(quote.volume) / (tradable * 100);
        return true;
    // Volume per elapsed minute relative to the base at byte 42: 24000 in 120 minutes against a
    // base of 100 gives 2. Before the first minute there is no value.
    case 51: {
        if (index)
            return false;
        const int minutes = m_data->ElapsedMinutes(r);
        int32_t base;
        std::memcpy(&base, reinterpret_cast<const char*>(r) + 42, sizeof base);
        if (minutes <= 0 || base <= 0)
            return false;
        *out = double(quote.volume) / minutes / base;
        return true;
    }
    case 60: *out = m_data->DaysSinceListing(r); return true;
    default: break;
    }
    for (const CustomIndicatorField& f : kCustomIndicators)
        if (f.id == field)
            return IndicatorValue(f.name, f.line, r, out);
    return false;
}

// A figure without a value makes the condition false whichever comparison is used, so "less than"
// does not pass a security that merely lacks data.
bool CCustomSelectCore::ConditionTrue(const CustomConditionRecord& c, const StockRecord* record,
                                      const QuoteSnapshot* quote)
{
    const CustomField* field = FindCustomField(c.field);
    double value;
    if (!field || !FieldValue(c.field, record, quote, &value))
        return false;
    const double threshold = field->valueType == 1 ? double(CustomThresholdInt(c)) : double(CustomThresholdFloat(c));
    switch (c.compare) {
    case 0: return value > threshold;
    // Equality allows a margin because the values come from floats and divisions.
    case 1: return std::fabs(value - threshold) < 0.0001;
    case 2: return value < threshold;
    default: return false;
    }
}

bool CCustomSelectCore::Evaluate(const StockRecord* record)
{
    // Drops the bars of the previous call, so each evaluation loads afresh even for the same
    // record.
    BeginSecurity();
    // An empty list must be refused here, or the AND result at the end would pass every security.
    if (!record || conditions.empty())
        return false;
    QuoteSnapshot quote{};
    const bool haveQuote = m_data->Quote(record, &quote);
    const bool orMode = combination != 0;
    for (const CustomConditionRecord& c : conditions) {
        const bool t = ConditionTrue(c, record, haveQuote ? &quote : nullptr);
        if (t && orMode)
            return true;
        if (!t && !orMode)
            return false;
    }
    // Getting here means no condition settled the result: under AND all were true, under OR none
    // was.
    return !orMode;
}
