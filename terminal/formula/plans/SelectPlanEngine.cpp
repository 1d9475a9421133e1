/*
 * Stores a stock selection plan as a list of conditions, reads and writes it through a byte
 * archive, and tests securities against it. A run needs its date range and period set first, then
 * BeginRun for the buffers and MarkNeededData for the kinds in use. After that LoadSecurity and
 * EvaluateSecurity handle one security at a time. Results sit in one row per condition, with
 * columns counted in bars, and are merged into one combined row. Rank conditions collect values
 * across securities and are settled by ApplyRankConditions before EndRun clears them. The formula
 * engine holds one set of bars at a time, so the period bars are copied out and fed back when day
 * bars displace them.
 */
#include "terminal/formula/plans/SelectPlanEngine.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "outside/qalcen/CalcInterface.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPlanDayPeriod = 4;
// Window handed to the trend context test, which wants six windows of day bars: 6 * 5 = 30.
constexpr int kPlanContextWindow = 5;

// Packs a date so that plain integer comparison orders bars by day: 2024, 3, 5 gives 20240305.
int32_t PlanBarDate(const CalcBarRecord& b) { return b.year * 10000 + b.month * 100 + b.day; }

// The inverse of PlanBarDate: 20240305 gives year 2024, month 3, day 5. The remaining fields stay
// zero.
tag_NTime PlanTimeOf(int32_t date)
{
    tag_NTime t{};
    t.year = int16_t(date / 10000);
    t.month = uint8_t(date / 100 % 100);
    t.day = uint8_t(date % 100);
    return t;
}

// Formula output becomes a whole result code here, so 1.0 gives 1, 0.7 gives 0 and a missing value
// gives 0. The clamp comes before the cast because converting a float outside the int32 range is
// undefined.
int32_t PlanTruncate(float v)
{
    if (CalcIsInvalid(v) || !std::isfinite(v))
        return 0;
    return int32_t(std::clamp(double(v), -1e9, 1e9));
}

} // namespace

// The operand keeps a constant as the bit pattern of a float in its 32-bit value. The bits are
// copied, not converted, so PlanConstant and this function return exactly the number put in.
float PlanOperandFloat(const PlanOperand& o)
{
    float f;
    std::memcpy(&f, &o.value, 4);
    return f;
}

PlanOperand PlanConstant(float v)
{
    PlanOperand o;
    o.source = kPlanConstant;
    std::memcpy(&o.value, &v, 4);
    return o;
}

const char* PlanOperatorText(int op)
{
    // The position in this table is the operator number that Serialize stores and
    // EvaluateCondition and PickRanked switch on. Reordering the texts alone would make saved
    // plans display a different test from the one they run.
    static const char* const kTexts[kPlanOperatorCount] = {"等于", "大于",  "小于", "排名为", "排名前", "排名后",
                                                           "上穿", "下破",  "上涨", "下跌",   "上拐",   "下拐"};
    return op >= 0 && op < kPlanOperatorCount ? kTexts[op] : "";
}

// The archive.

void PlanArchive::PutRaw(const void* p, size_t n)
{
    // Little-endian on every host this builds for; written byte by byte.
    const auto* b = static_cast<const unsigned char*>(p);
    uint32_t probe = 1;
    const bool little = *reinterpret_cast<unsigned char*>(&probe) == 1;
    for (size_t i = 0; i < n; ++i)
        m_bytes.push_back(char(b[little ? i : n - 1 - i]));
}

// Failure is sticky: after one short read, later reads fail too and give zeros. Callers can
// therefore read several fields in a row and test ok() once before using them.
bool PlanArchive::GetRaw(void* p, size_t n)
{
    if (!m_ok || Remaining() < n) {
        m_ok = false;
        std::memset(p, 0, n);
        return false;
    }
    auto* b = static_cast<unsigned char*>(p);
    uint32_t probe = 1;
    const bool little = *reinterpret_cast<unsigned char*>(&probe) == 1;
    for (size_t i = 0; i < n; ++i)
        b[little ? i : n - 1 - i] = static_cast<unsigned char>(m_bytes[m_pos + i]);
    m_pos += n;
    return true;
}

// The length prefix grows with the text: one byte below 255, then 0xFF with two bytes, then 0xFF,
// 0xFFFF and four bytes from 65534 up. A text of 300 bytes starts FF 2C 01. GetString depends on
// the same limits, with 0xFF and 0xFFFF reserved as markers.
void PlanArchive::PutString(const std::string& s)
{
    const size_t n = s.size();
    if (n < 255) {
        m_bytes.push_back(char(n));
    } else {
        m_bytes.push_back(char(0xFF));
        if (n < 0xFFFE) {
            const uint16_t len = uint16_t(n);
            PutRaw(&len, 2);
        } else {
            const uint16_t marker = 0xFFFF;
            PutRaw(&marker, 2);
            const uint32_t len = uint32_t(n);
            PutRaw(&len, 4);
        }
    }
    m_bytes.append(s);
}

int16_t PlanArchive::GetInt16()
{
    int16_t v = 0;
    GetRaw(&v, 2);
    return v;
}

int32_t PlanArchive::GetInt32()
{
    int32_t v = 0;
    GetRaw(&v, 4);
    return v;
}

uint32_t PlanArchive::GetUInt32()
{
    uint32_t v = 0;
    GetRaw(&v, 4);
    return v;
}

std::string PlanArchive::GetString()
{
    uint8_t b = 0;
    if (!GetRaw(&b, 1))
        return {};
    size_t n = b;
    if (b == 0xFF) {
        uint16_t w = 0;
        if (!GetRaw(&w, 2))
            return {};
        n = w;
        if (w == 0xFFFF) {
            uint32_t d = 0;
            if (!GetRaw(&d, 4))
                return {};
            n = d;
        }
    }
    // The claimed length is checked against the bytes left before copying, so a damaged prefix
    // fails the archive instead of returning a shortened text.
    if (Remaining() < n) {
        m_ok = false;
        return {};
    }
    std::string s = m_bytes.substr(m_pos, n);
    m_pos += n;
    return s;
}

// The data of the terminal.

const StockRecord* IPlanData::Stock(int number)
{
    CStockDataStore* store = StockStore();
    return store && number >= 0 && number < 32768 ? store->GetStock(int16_t(number)) : nullptr;
}

bool IPlanData::Quote(const StockRecord* record, QuoteSnapshot* quote)
{
    CStockDataStore* store = StockStore();
    return store && record && store->GetQuote(const_cast<StockRecord*>(record), quote) != 0;
}

// Returns the number of bars after the rights adjustment, which runs over the full span 0 to n -
// 1. It is 0 for a missing record or buffer, or when nothing was read.
int IPlanData::DayKLines(const StockRecord* record, KLineBar* out, int capacity, QuoteSnapshot* quote)
{
    if (!record || !out || capacity < 1)
        return 0;
    KLineBar* today = nullptr;
    const int n = ReadKLinesWithToday(record, out, capacity, kPlanDayPeriod, quote, &today,
                                      GetPeriodMultiple(kPlanDayPeriod));
    if (n < 1)
        return 0;
    return ApplyRightsAdjust(record, out, 0, n - 1, n, 1, kPlanDayPeriod);
}

int IPlanData::LoadBars(CalcInterface& calc, const char* code, int16_t market, int16_t period, const tag_NTime* start,
                        const tag_NTime* end, int exact)
{
    // Without both ends of the range the bars are asked for by count, with -1 in place of a
    // number, as CountReferenceBarsAfterEnd does.
    if (!start || !end)
        return calc.InputDataInfo(code, market, period, -1, exact, 0);
    return calc.InputDataInfo(code, market, period, *start, *end, exact, 0);
}

int32_t IPlanData::DataDate()
{
    return TableState().dataDate;
}

int IPlanData::TradedMinutes(const StockRecord* record)
{
    TradeSessions sessions{};
    GetStockSessions(record, &sessions);
    return GetElapsedTradeMinutes(sessions);
}

// One shared object for engines built without a data source. The engine keeps a plain pointer, so
// a source passed in instead has to outlive it.
IPlanData& DefaultPlanData()
{
    static IPlanData data;
    return data;
}

// The engine.

CSelectPlanEngine::CSelectPlanEngine(CalcInterface* calc, IPlanData* data)
    : m_calc(calc), m_data(data ? data : &DefaultPlanData())
{
    // The pointer may be null here. Context and MatchTrendContext set the engine again from
    // Calc(), which falls back to the terminal's own.
    m_pick.SetCalcEngine(calc);
}

CSelectPlanEngine::~CSelectPlanEngine() { ReleaseLines(); }

// Returns a table of CALC_MAX_LINES pointers with null for lines not wanted, or null when an
// allocation fails. The table is a member, so the next call overwrites it.
float** CSelectPlanEngine::RunLines(CalcInterface* calc, int n, int count, uint32_t read)
{
    // The formula's own lines only (count of them): the engine writes no
    // other, and a line past them reads as no value. They are kept for the
    // whole run, each with room for the run's longest series: a fresh set
    // per condition and security, each set to no value throughout, was much
    // of a plan's memory traffic. Of those, only the lines the condition
    // reads (bits of read) are handed over: the engine skips a null line,
    // and a formula that can write its lines one by one works out only
    // those (one moving average of four).
    count = std::clamp(count, 0, CALC_MAX_LINES);
    // The buffers go back to the engine that allocated them, so a change of engine releases them
    // before m_lineCalc is replaced. A series longer than the buffers also forces a new set.
    if (calc != m_lineCalc || n > m_lineCapacity)
        ReleaseLines();
    m_lineCalc = calc;
    m_lineCapacity = std::max({m_lineCapacity, n, m_capacity});
    for (int l = 0; l < CALC_MAX_LINES; ++l)
        m_lineView[l] = nullptr;
    for (int l = 0; l < count; ++l) {
        if (!(read >> l & 1u))
            continue;
        if (!m_lines[l] && !(m_lines[l] = calc->Allocfloat(m_lineCapacity)))
            return nullptr;
        // What is read of a line (its newest values) starts as no value, as
        // in a fresh buffer, whatever the formula leaves unwritten.
        std::memset(m_lines[l] + std::max(0, n - 5), 0xF8, size_t(std::min(n, 5)) * sizeof(float));
        m_lineView[l] = m_lines[l];
    }
    return m_lineView;
}

uint32_t CSelectPlanEngine::LinesRead(const PlanCondition& c)
{
    uint32_t read = 0;
    auto add = [&](const PlanOperand& o) {
        if (o.source == kPlanLine && o.item >= 0 && o.item < CALC_MAX_LINES)
            read |= 1u << o.item;
    };
    add(c.left);
    for (const PlanOperand& o : c.right)
        add(o);
    return read;
}

// Must run before the engine is given other bars, because m_periodData points into the engine's
// own memory until then. Afterwards it points at the copy, so prices and dates can still be read
// and RestorePeriodBars has something to feed back.
void CSelectPlanEngine::KeepPeriodBars()
{
    if (m_periodKept || !m_engineHoldsPeriod || !m_periodData)
        return;
    m_periodBars.assign(m_periodData, m_periodData + m_periodCount);
    m_periodData = m_periodBars.data();
    m_periodKept = true;
}

void CSelectPlanEngine::DropPeriodBars()
{
    // The engine is (or is about to be) given other bars: what was read of
    // it is gone with the security.
    m_bars = 0;
    m_periodData = nullptr;
    m_periodCount = 0;
    m_periodKept = false;
    m_periodBars.clear();
    m_engineHoldsPeriod = false;
}

// Must run while m_lineCalc still names the engine the buffers came from, since that engine frees
// them.
void CSelectPlanEngine::ReleaseLines()
{
    for (float*& p : m_lines)
        if (p) {
            m_lineCalc->Freefloat(p);
            p = nullptr;
        }
    m_lineCalc = nullptr;
    m_lineCapacity = 0;
}

CalcInterface* CSelectPlanEngine::Calc() const { return m_calc ? m_calc : GetCalcEngine(); }

// Later conditions move down one place, so the rank bookkeeping, which refers to conditions by
// index, has to follow in the same step.
void CSelectPlanEngine::DeleteCondition(int index)
{
    if (index < 0 || index >= int(m_conditions.size()))
        return;
    m_conditions.erase(m_conditions.begin() + index);
    if (m_rankFlag)
        RemoveRankCondition(index);
}

// Drops the rank entry of the deleted condition and shifts the later ones: with rank conditions 1
// and 3, deleting 1 leaves a single entry, now 2. The index list and the map list are parallel and
// must be erased together.
void CSelectPlanEngine::RemoveRankCondition(int index)
{
    for (size_t k = 0; k < m_rankIndexes.size();) {
        if (m_rankIndexes[k] == index) {
            m_rankIndexes.erase(m_rankIndexes.begin() + long(k));
            m_rankMaps.erase(m_rankMaps.begin() + long(k));
            // The next entry has moved into place k, so k is not advanced.
            continue;
        }
        if (m_rankIndexes[k] > index)
            --m_rankIndexes[k];
        ++k;
    }
    m_rankFlag = m_rankIndexes.empty() ? 0 : 1;
}

void CSelectPlanEngine::AddRankCondition(int number)
{
    m_rankMaps.emplace_back();
    m_rankIndexes.push_back(number);
    m_rankFlag = 1;
}

// Conditions loaded from a file are not registered by Serialize, so this finds them by operator.
// Indexes already listed are skipped, which makes repeated calls harmless to the lists.
int CSelectPlanEngine::RegisterRankConditions()
{
    for (int i = 0; i < int(m_conditions.size()); ++i)
        if (IsRankOperator(m_conditions[size_t(i)].op) &&
            std::find(m_rankIndexes.begin(), m_rankIndexes.end(), i) == m_rankIndexes.end())
            AddRankCondition(i);
    return m_rankFlag;
}

int CSelectPlanEngine::HasDuplicateText(const std::string& text) const
{
    for (const PlanCondition& c : m_conditions)
        if (c.text == text)
            return 1;
    return 0;
}

// Appends to the caller's list without clearing it. The return value counts the conditions, not
// the entries in the list.
int CSelectPlanEngine::GetConditionTexts(std::vector<std::string>& out) const
{
    for (const PlanCondition& c : m_conditions)
        out.push_back(c.text);
    return int(m_conditions.size());
}

// Takes the text up to and including its first blank as the old date and replaces each occurrence.
// With date 20240311, a text starting "24-03-05 " gets "24-03-11 " there and wherever that word
// recurs. A text without a blank comes back unchanged.
std::string CSelectPlanEngine::ReplaceTextDate(const std::string& text, int32_t date)
{
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return text;
    // The blank belongs to the searched word, so the word is never empty and each match moves the
    // search forward.
    const std::string word = text.substr(0, blank + 1);
    char fresh[16];
    std::snprintf(fresh, sizeof fresh, "%02d-%02d-%02d ", date / 10000 % 100, date / 100 % 100, date % 100);
    std::string out;
    for (size_t pos = 0;;) {
        const size_t at = text.find(word, pos);
        if (at == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, at - pos);
        out.append(fresh);
        pos = at + word.size();
    }
    return out;
}

namespace {

bool PlanOperandValid(const PlanOperand& o)
{
    switch (o.source) {
    // The four prices PriceAt knows: 0 high, 1 open, 2 low, 3 close.
    case kPlanPrice: return o.item >= 0 && o.item <= 3;
    case kPlanLine: return o.item >= 0 && o.item < CALC_MAX_LINES;
    case kPlanItem:
    case kPlanPattern:
    case kPlanConstant: return true;
    default: return false;
    }
}

// A condition read from a file: kinds, operators, sources, lines, items and
// pattern indexes from the tables only.
bool PlanConditionValid(const PlanCondition& c)
{
    if (!PlanOperandValid(c.left))
        return false;
    // Only these three sources can fill the right side in ComputeOperands. Items and patterns are
    // allowed on the left alone.
    for (const PlanOperand& o : c.right)
        if (!PlanOperandValid(o) || (o.source != kPlanPrice && o.source != kPlanLine && o.source != kPlanConstant))
            return false;
    switch (c.kind) {
    case kPlanIndicator:
        return c.index >= 0 && c.op >= 0 && c.op < kPlanOperatorCount &&
               (c.left.source == kPlanPrice || c.left.source == kPlanLine);
    case kPlanItemKind:
        return FindPlanItem(c.index) != nullptr && c.op >= 0 && c.op < kPlanOperatorCount &&
               c.left.source == kPlanItem;
    case kPlanFormula:
    case kPlanColourK: return c.index >= 0 && c.op == -1 && c.left.source == kPlanLine;
    case kPlanBuiltin: return BuiltinPatternAt(c.index) != nullptr && c.op == -1 && c.left.source == kPlanPattern;
    default: return false;
    }
}

} // namespace

// One function handles both directions, so the order and width of the fields written here must
// match the reads below. Loading appends to the conditions already present and does not replace
// them.
bool CSelectPlanEngine::Serialize(PlanArchive& ar)
{
    if (!ar.IsLoading()) {
        ar.PutInt32(int32_t(m_conditions.size()));
        for (const PlanCondition& c : m_conditions) {
            ar.PutInt32(c.kind);
            ar.PutInt32(c.index);
            ar.PutInt16(c.op);
            ar.PutInt16(c.left.source);
            ar.PutInt16(c.left.item);
            ar.PutUInt32(c.left.value);
            ar.PutInt32(int32_t(c.right.size()));
            ar.PutInt32(c.date);
            for (const PlanOperand& o : c.right) {
                ar.PutInt16(o.source);
                ar.PutInt16(o.item);
                ar.PutUInt32(o.value);
            }
            ar.PutString(c.text);
        }
        ar.PutString(std::string());
        return true;
    }
    // The whole file or nothing.
    constexpr size_t kLeast = 4 + 4 + 2 + 8 + 4 + 4 + 1;
    const int32_t n = ar.GetInt32();
    // Checks the count against the smallest possible record before anything is read. That record
    // is 27 bytes: kind 4, index 4, operator 2, left operand 8, right count 4, date 4 and one
    // length byte. Ten conditions therefore need at least 270 bytes left.
    if (!ar.ok() || n < 0 || n > kMaxConditions || size_t(n) * kLeast > ar.Remaining()) {
        ar.Fail();
        return false;
    }
    const int32_t date = m_data->DataDate();
    std::vector<PlanCondition> read;
    for (int32_t i = 0; i < n; ++i) {
        PlanCondition c;
        c.kind = ar.GetInt32();
        c.index = ar.GetInt32();
        c.op = ar.GetInt16();
        c.left.source = ar.GetInt16();
        c.left.item = ar.GetInt16();
        c.left.value = ar.GetUInt32();
        const int32_t m = ar.GetInt32();
        ar.GetInt32(); // the stored date gives way to the table's
        // A right operand takes 2 + 2 + 4 = 8 bytes, so the count is tested against what remains
        // before the loop trusts it.
        if (!ar.ok() || m < 0 || m > CALC_MAX_LINES || size_t(m) * 8 > ar.Remaining()) {
            ar.Fail();
            return false;
        }
        for (int32_t k = 0; k < m; ++k) {
            PlanOperand o;
            o.source = ar.GetInt16();
            o.item = ar.GetInt16();
            o.value = ar.GetUInt32();
            c.right.push_back(o);
        }
        c.text = ar.GetString();
        if (!ar.ok() || !PlanConditionValid(c)) {
            ar.Fail();
            return false;
        }
        c.date = date;
        // The displayed text carries its date as the first word, so it is renewed together with
        // c.date.
        c.text = ReplaceTextDate(c.text, date);
        read.push_back(std::move(c));
    }
    m_note = ar.GetString();
    if (!ar.ok())
        return false;
    // The conditions join the plan only after the whole archive has been read, so a damaged record
    // leaves the existing list as it was.
    for (PlanCondition& c : read)
        m_conditions.push_back(std::move(c));
    return true;
}

void CSelectPlanEngine::SetDateRange(int32_t start, int32_t end, int periodIndex)
{
    m_start = start;
    m_end = end;
    m_period = periodIndex;
}

// Leaves the caller's date untouched when there are no conditions or none has a date of 0 or
// later.
void CSelectPlanEngine::GetLatestConditionDate(int32_t& date) const
{
    int32_t latest = -1;
    for (const PlanCondition& c : m_conditions)
        latest = std::max(latest, c.date);
    if (latest >= 0)
        date = latest;
}

// Loads the reference series without a date range and counts its bars newer than m_end. If the end
// is 20240307 and the series goes on with 20240308 and 20240311, the count is 2. LoadDayBars adds
// it to its capacity, since day bars are read from the newest backwards. The date range has to be
// set first, and a failed load keeps the previous count.
void CSelectPlanEngine::CountReferenceBarsAfterEnd()
{
    CalcInterface* calc = Calc();
    if (!calc)
        return;
    DropPeriodBars();
    const int n = m_data->LoadBars(*calc, "999999", 1, int16_t(CalcPeriodCodeOf(m_period)), nullptr, nullptr, m_exact);
    const CalcBarRecord* bars = calc->Data();
    if (n < 1 || !bars)
        return;
    const int loaded = std::min(n, calc->DataCount());
    int count = 0;
    for (int i = loaded - 1; i >= 0 && PlanBarDate(bars[i]) > m_end; --i)
        ++count;
    // When every loaded bar is later than the end, the count says nothing about its position and
    // is taken as 0.
    m_refAfterEnd = count == loaded ? 0 : count;
}

void CSelectPlanEngine::BeginRun()
{
    CalcInterface* calc = Calc();
    const tag_NTime start = PlanTimeOf(m_start), end = PlanTimeOf(m_end);
    int reference = 0;
    if (calc)
        reference = std::max(0, m_data->LoadBars(*calc, "999999", 1, int16_t(CalcPeriodCodeOf(m_period)), &start,
                                                 &end, m_exact));
    // m_slots is the longest series a security may have and also the stride between rows, not
    // m_capacity. With 100 reference bars there are 600 slots and a capacity of 1000. The spare
    // slots take securities with more bars than the reference and results shifted past the newest
    // bar.
    m_slots = reference + 500;
    m_capacity = std::max(m_slots, 1000);
    m_conditionCount = int(m_conditions.size());
    // Two series share this buffer: the left operand from 0 and the right operand from m_slots.
    m_values.assign(size_t(2) * size_t(m_capacity), CalcInvalidValue());
    m_rows.assign(size_t(std::max(m_conditionCount, 1)) * size_t(m_capacity), 0);
    m_work.assign(size_t(m_capacity), 0);
    m_combined.assign(size_t(m_capacity), 0);
    m_dirtyLow = m_dirtyHigh = 0;
    DropPeriodBars();
}

// LoadSecurity decides from these flags whether to fetch a quote and whether day bars may be
// wanted, so they must be renewed after the condition list changes.
void CSelectPlanEngine::MarkNeededData()
{
    std::fill(std::begin(m_need), std::end(m_need), 0);
    for (const PlanCondition& c : m_conditions)
        if (c.kind >= 0 && c.kind < 5)
            m_need[c.kind] = 1;
}

// Prepares the security numbered m_current. Returns 0 when it has no record, BeginRun has not
// sized the buffers, there is no formula engine, or fewer than four bars came back.
int CSelectPlanEngine::LoadSecurity()
{
    m_record = m_data->Stock(m_current);
    m_bars = 0;
    m_klineCount = 0;
    m_quoteOk = false;
    m_contextReady = false;
    DropPeriodBars();
    if (!m_record || m_values.empty())
        return 0;
    // A security writes results only around its newest bars (shifted by a
    // condition's date): only the columns the one before wrote go back to 0.
    // The values are set to none where each condition reads them.
    if (m_dirtyLow < m_dirtyHigh) {
        for (int c = 0; c < std::max(m_conditionCount, 1); ++c)
            std::fill_n(m_rows.begin() + long(c) * m_slots + m_dirtyLow, m_dirtyHigh - m_dirtyLow, 0);
        std::fill_n(m_work.begin() + m_dirtyLow, m_dirtyHigh - m_dirtyLow, 0);
        std::fill_n(m_combined.begin() + m_dirtyLow, m_dirtyHigh - m_dirtyLow, 0);
    }
    m_dirtyLow = m_dirtyHigh = 0;
    if (!m_conditions.empty()) {
        CalcInterface* calc = Calc();
        if (!calc)
            return 0;
        char code[10] = {};
        std::memcpy(code, m_record->code, sizeof m_record->code);
        const tag_NTime start = PlanTimeOf(m_start), end = PlanTimeOf(m_end);
        const int n = m_data->LoadBars(*calc, code, int16_t(m_record->market), int16_t(CalcPeriodCodeOf(m_period)),
                                       &start, &end, m_exact);
        const CalcBarRecord* data = calc->Data();
        m_bars = std::min({n, m_slots, calc->DataCount()});
        // Conditions work on bars m_bars - 4 to m_bars - 1 without further checks, so fewer than
        // four would index before the start. A negative count from the load ends here too.
        if (!data || m_bars < 4) {
            m_bars = 0;
            return 0;
        }
        // Read where the engine holds them; kept apart only before the engine
        // is given other bars.
        m_periodData = data;
        m_periodCount = calc->DataCount();
        m_engineHoldsPeriod = true;
    }
    // With no pattern condition the day bars count as loaded already, so LoadDayBars does nothing.
    m_klinesLoaded = !m_need[kPlanBuiltin];
    if (m_need[kPlanBuiltin]) {
        // The day bars are read when a pattern condition first asks for them
        // (a security the other conditions decide needs none).
        std::memset(&m_quote, 0, sizeof m_quote);
        m_quoteOk = true;
        if (m_need[kPlanItemKind])
            m_quoteOk = m_data->Quote(m_record, &m_quote);
    } else if (m_need[kPlanItemKind]) {
        std::memset(&m_quote, 0, sizeof m_quote);
        m_quoteOk = m_data->Quote(m_record, &m_quote);
    }
    return 1;
}

// Sets m_dateOffset to the number of bars newer than the condition's date. With bars on 4, 5, 6
// and 7 March and a date of 5 March it is 2. A date without its own bar takes the nearest earlier
// one. The offset is meaningful only while m_dateFound is true.
void CSelectPlanEngine::LocateConditionDate(int32_t date)
{
    m_dateFound = false;
    int passed = 0;
    for (int i = m_bars - 1; i >= 0; --i, ++passed)
        if (PlanBarDate(m_periodData[i]) <= date) {
            m_dateOffset = passed;
            m_dateFound = true;
            return;
        }
}

// Copies the row into the work series and points m_currentRank at the condition's map, or at null
// when it is not registered for ranking.
void CSelectPlanEngine::LoadConditionResults(int c)
{
    // A condition decides the newest four bars; the rest of its row is 0.
    const int low = std::max(0, m_bars - 4);
    std::copy(m_rows.begin() + long(c) * m_slots + low, m_rows.begin() + long(c) * m_slots + m_bars,
              m_work.begin() + low);
    m_currentRank = nullptr;
    if (m_rankFlag)
        for (size_t k = 0; k < m_rankIndexes.size(); ++k)
            if (m_rankIndexes[k] == c)
                m_currentRank = &m_rankMaps[k];
}

// Shifts the results right by the date offset, so that conditions with different dates line up in
// the newest column. With 100 bars and offset 2, work columns 96 to 99 land in 98 to 101, and
// column 99 receives the result of bar 97, the bar at the condition's date.
void CSelectPlanEngine::StoreConditionResults(int c)
{
    if (m_dateOffset >= m_slots)
        return;
    // The upper limit keeps the shifted copy inside this condition's stride of m_slots; beyond it
    // lies the next condition's row.
    const int low = std::max(0, m_bars - 4), high = std::min(m_bars, m_slots - m_dateOffset);
    if (low >= high)
        return;
    std::copy(m_work.begin() + low, m_work.begin() + high, m_rows.begin() + long(c) * m_slots + m_dateOffset + low);
    MarkDirty(low + m_dateOffset, high + m_dateOffset);
}

// Returns 1 only if the combined value at the newest bar is exactly 1. A condition list whose size
// changed since BeginRun is refused, because the rows were laid out for the old count.
int CSelectPlanEngine::EvaluateSecurity()
{
    if (m_bars < 4 || m_conditionCount != int(m_conditions.size()))
        return 0;
    // Each condition fills its own row, so the order only matters to the
    // formula engine's data: the formula conditions go first on the period
    // bars, the patterns' context test (which loads the day bars) after.
    std::vector<int>& order = m_order;
    order.clear();
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < m_conditionCount; ++c)
            if (m_contextPerCondition ? pass == 0 : (m_conditions[size_t(c)].kind == kPlanBuiltin) == (pass == 1))
                order.push_back(c);
    // The security is decided on its newest bar once, all-AND, a condition
    // is 0 there (whatever the others give, the combined value is not 1), or,
    // any-of with conditions of 0 or 1 alone, one is 1 there. The conditions
    // left are then not worked out (their rows stay 0), except for the rank
    // conditions, which collect every security's value.
    const bool andMode = m_combine == 0;
    bool twoValued = true;
    for (const PlanCondition& c : m_conditions)
        twoValued = twoValued && (c.kind == kPlanIndicator || c.kind == kPlanItemKind || c.kind == kPlanBuiltin);
    bool decided = false;
    for (int c : order) {
        const PlanCondition& pc = m_conditions[size_t(c)];
        const bool rank = ((pc.kind == kPlanIndicator || pc.kind == kPlanItemKind) && IsRankOperator(pc.op)) ||
                          std::find(m_rankIndexes.begin(), m_rankIndexes.end(), c) != m_rankIndexes.end();
        if (decided && !rank)
            continue;
        LocateConditionDate(m_conditions[size_t(c)].date);
        LoadConditionResults(c);
        if (m_dateFound) {
            EvaluateCondition(c);
            StoreConditionResults(c);
        }
        // A date no loaded bar reaches: the condition is not met (its row
        // stays 0).
        const int32_t newest = m_rows[size_t(c) * size_t(m_slots) + size_t(m_bars - 1)];
        // A rank condition leaves the undetermined mark, not 0 or 1, so it does not decide the
        // security by itself.
        if (andMode ? newest == 0 : twoValued && newest == 1)
            decided = true;
    }
    CombineResults(m_combine == 0 ? 1 : 0);
    return m_combined[size_t(m_bars - 1)] == 1 ? 1 : 0;
}

void CSelectPlanEngine::LoadDayBars()
{
    if (m_klinesLoaded)
        return;
    // Set before reading, so a security without day bars is not asked for them again by the next
    // pattern condition.
    m_klinesLoaded = true;
    const int capacity = m_bars + m_refAfterEnd;
    // Only the bars the source gives are read. The quote of the item
    // conditions is the source's own.
    m_klines.resize(size_t(std::max(capacity, 1)));
    // When item conditions are present, m_quote already holds the quote they read. The one that
    // comes with the day bars then goes into a scratch copy so it cannot overwrite it.
    QuoteSnapshot scratch{};
    QuoteSnapshot* quote = m_need[kPlanItemKind] ? &scratch : &m_quote;
    m_klineCount = std::clamp(m_data->DayKLines(m_record, m_klines.data(), capacity, quote), 0, capacity);
}

// Formula conditions call this before calculating. It succeeds at once while the engine still
// holds the period bars, otherwise it feeds back the copy made by KeepPeriodBars and fails if
// there is none.
bool CSelectPlanEngine::RestorePeriodBars()
{
    if (m_engineHoldsPeriod)
        return true;
    CalcInterface* calc = Calc();
    if (!calc || !m_record || !m_periodKept || m_periodBars.empty())
        return false;
    char code[10] = {};
    std::memcpy(code, m_record->code, sizeof m_record->code);
    const int n = calc->InputData(code, int16_t(m_record->market), int16_t(CalcPeriodCodeOf(m_period)),
                                  m_periodBars.data(), int(m_periodBars.size()), 0, 0);
    m_engineHoldsPeriod = n >= 0;
    return m_engineHoldsPeriod;
}

float CSelectPlanEngine::PriceAt(int item, int pos) const
{
    if (pos < 0 || pos >= m_bars)
        return CalcInvalidValue();
    const CalcBarRecord& b = m_periodData[pos];
    float v = 0;
    switch (item) {
    case 0: v = b.high; break;
    case 1: v = b.open; break;
    case 2: v = b.low; break;
    case 3: v = b.close; break;
    default: return CalcInvalidValue();
    }
    // A price below 0.0001 counts as missing, so a zero price cannot satisfy a comparison such as
    // less than.
    return v < 0.0001f ? CalcInvalidValue() : v;
}

// Computes the operands, then turns the newest four bars into result codes in m_work. It relies on
// LocateConditionDate and LoadConditionResults having run for the same condition, and on at least
// four bars.
void CSelectPlanEngine::EvaluateCondition(int ci)
{
    const PlanCondition& c = m_conditions[size_t(ci)];
    const int n = m_bars;
    float* left = m_values.data();
    float* right = m_values.data() + m_slots;
    // Each condition starts from no values, so one whose formula is gone
    // never reads the previous condition's (nor a previous security's):
    // the tests read back two bars before the newest four.
    for (int i = std::max(0, n - 6); i < n; ++i)
        left[i] = right[i] = CalcInvalidValue();
    if (c.kind == kPlanIndicator || c.kind == kPlanFormula || c.kind == kPlanColourK) {
        CalcInterface* calc = Calc();
        // If the formula does not exist, its bars cannot be restored or the calculation fails, the
        // operands keep no value. Comparisons then give false and formula conditions give 0.
        const tag_INDEXINFO* info = calc ? calc->GetIndexInfo(c.kind, c.index) : nullptr;
        if (info && RestorePeriodBars()) {
            float** lines = RunLines(calc, n, info->lineCount, LinesRead(c));
            if (lines && calc->Calc(c.kind, c.index, lines) == 0)
                ComputeOperands(c, lines);
        }
    } else {
        ComputeOperands(c, nullptr);
    }
    int32_t* work = m_work.data();
    if (c.kind == kPlanIndicator || c.kind == kPlanItemKind) {
        if (IsRankOperator(c.op)) {
            // Rank cannot be known until all securities have been seen, so the bars are marked
            // undetermined, which CombineValue passes over in favour of the other conditions.
            for (int i = n - 1; i >= n - 4; --i)
                work[i] = kUndetermined;
            // Only the newest four bars have values.
            const int at = n - 1 - m_dateOffset;
            if (m_currentRank && at >= std::max(0, n - 4) && !CalcIsInvalid(left[at]))
                m_currentRank->emplace_hint(m_currentRank->lower_bound(left[at]), left[at], int16_t(m_current));
            return;
        }
        auto valid = [](float v) { return !CalcIsInvalid(v); };
        for (int i = n - 1; i >= n - 4; --i) {
            const float L = left[i], R = right[i];
            const float L1 = i >= 1 ? left[i - 1] : CalcInvalidValue();
            const float R1 = i >= 1 ? right[i - 1] : CalcInvalidValue();
            const float R2 = i >= 2 ? right[i - 2] : CalcInvalidValue();
            bool t = false;
            switch (c.op) {
            // Floats are compared with a tolerance, so 10.00001 equals 10. As in the other tests,
            // a missing value on either side makes the result false.
            case 0: t = valid(L) && valid(R) && std::fabs(L - R) < 0.0001f; break;
            case 1: t = valid(L) && valid(R) && L > R; break;
            case 2: t = valid(L) && valid(R) && L < R; break;
            // A crossing needs strict inequality on both bars. Left going from 9.8 to 10.2 while
            // right goes from 10.0 to 10.1 crosses upward; two lines equal on the earlier bar do
            // not count.
            case 6: t = valid(L1) && valid(R1) && valid(L) && valid(R) && L1 < R1 && L > R; break;
            case 7: t = valid(L1) && valid(R1) && valid(L) && valid(R) && L1 > R1 && L < R; break;
            // Compares the previous left value with the current right one, so with the same series
            // on both sides it means rising: 10.0 then 10.2 is true.
            case 8: t = valid(L1) && valid(R) && L1 < R; break;
            case 9: t = valid(L1) && valid(R) && L1 > R; break;
            // The previous left value must lie below the right values on both sides of it. With
            // the same series on both sides, 10.2, 10.0, 10.1 is an upward turn at the last bar.
            case 10: t = valid(L1) && valid(R2) && valid(R) && L1 < R2 && L1 < R; break;
            case 11: t = valid(L1) && valid(R2) && valid(R) && L1 > R2 && L1 > R; break;
            default: break;
            }
            work[i] = t ? 1 : 0;
        }
        return;
    }
    // For formula, coloured K-line and pattern conditions the value itself is the result, so a
    // formula may also give codes such as -1 that CombineValue treats separately.
    for (int i = n - 1; i >= n - 4; --i)
        work[i] = PlanTruncate(left[i]);
}

// Fills the newest four bars of both operand series. Lines may be null for kinds without a
// formula, and a line operand then reads as no value.
void CSelectPlanEngine::ComputeOperands(const PlanCondition& c, float** lines)
{
    const int n = m_bars;
    float* left = m_values.data();
    float* right = m_values.data() + m_slots;
    auto fill = [&](float* series, const PlanOperand& o) {
        for (int i = n - 4; i < n; ++i) {
            switch (o.source) {
            case kPlanPrice: series[i] = PriceAt(o.item, i); break;
            case kPlanLine:
                series[i] = lines && o.item >= 0 && o.item < CALC_MAX_LINES && lines[o.item] ? lines[o.item][i]
                                                                                              : CalcInvalidValue();
                break;
            case kPlanConstant: series[i] = PlanOperandFloat(o); break;
            default: series[i] = CalcInvalidValue(); break;
            }
        }
    };
    switch (c.left.source) {
    case kPlanPrice:
    case kPlanLine: fill(left, c.left); break;
    case kPlanItem: {
        const bool historic = m_dateOffset > 0 || m_refAfterEnd > 0;
        const float v = m_record && m_quoteOk
                            ? PlanItemValue(c.index, m_record, &m_quote, m_periodData, n,
                                            n - 1 - m_dateOffset, historic, m_data->TradedMinutes(m_record))
                            : CalcInvalidValue();
        // An item has a single value for the security. It is written to all four bars so that it
        // still reaches the newest column after the shift by a date offset of up to three.
        if (!CalcIsInvalid(v))
            for (int i = n - 4; i < n; ++i)
                left[i] = v;
        break;
    }
    case kPlanPattern: {
        const float v = PatternValue(c);
        for (int i = n - 4; i < n; ++i)
            left[i] = v;
        break;
    }
    default: break;
    }
    for (const PlanOperand& o : c.right)
        if (o.source == kPlanPrice || o.source == kPlanLine || o.source == kPlanConstant)
            fill(right, o);
}

// The trend context is worked out once per security and reused by its later pattern conditions,
// unless m_contextPerCondition asks for a fresh one. With fewer than 30 day bars it stays a
// default PickPosition.
const PickPosition& CSelectPlanEngine::Context()
{
    if (!m_contextReady || m_contextPerCondition) {
        ++m_contextTests;
        m_pick.SetCalcEngine(Calc());
        m_context = PickPosition{};
        if (m_klineCount >= 6 * kPlanContextWindow) {
            // The context test loads the day bars into the formula engine.
            KeepPeriodBars();
            m_context = m_pick.ComputePosition(m_record, m_klines.data(), int16_t(std::min(m_klineCount, 32767)),
                                               kPlanContextWindow);
            // The engine now holds day bars, so a later formula condition has to go through
            // RestorePeriodBars.
            m_engineHoldsPeriod = false;
        }
        m_contextReady = true;
        if (m_contextPerCondition)
            RestorePeriodBars();
    }
    return m_context;
}

// Gives 1 when both the bar rule and the trend position of the pattern match at the condition's
// date, otherwise 0. Indexes of 400 and above never match.
float CSelectPlanEngine::PatternValue(const PlanCondition& c)
{
    const BuiltinPatternEntry* e = BuiltinPatternAt(c.index);
    if (!e || c.index / 100 > 3)
        return 0.0f;
    LoadDayBars();
    if (m_klineCount < 15)
        return 0.0f;
    // R: the newest day bar dated on or before the condition's date.
    int R = -1;
    for (int i = m_klineCount - 1; i >= 0; --i)
        if (m_klines[size_t(i)].date <= c.date) {
            R = i;
            break;
        }
    // Bar 14 is the fifteenth, so at least 14 earlier bars stand before the one tested.
    if (R < 14)
        return 0.0f;
    // The rule reads a few bars before R; the context the whole history
    // through the formula engine: it is worked out only for a rule that
    // matches.
    if (CSmartPickEngine::MatchPatternRule(m_klines.data(), R, e->code, PlanPatternMetrics()) != R)
        return 0.0f;
    return CSmartPickEngine::MatchPosition(Context(), e->position, PlanPatternMetrics()) ? 1.0f : 0.0f;
}

// Merges one condition's code b into the running code c. Undetermined gives way to 0, 1 or -1.
// With 0, the AND mode gives 0 and the any-of mode keeps the other code. 1 and -1 cancel to 0 in
// both modes: 1 then -1 gives 0 even for any-of. A code outside these four is ignored as b and
// kept as c.
int32_t CSelectPlanEngine::CombineValue(int32_t c, int32_t b, int andFlag)
{
    const int32_t U = kUndetermined;
    if (c == U) {
        if (b == 0 || b == 1 || b == -1 || b == U)
            return b;
        return c;
    }
    if (c == 0) {
        if (b == 0 || b == U)
            return 0;
        if (b == 1)
            return andFlag ? 0 : 1;
        if (b == -1)
            return andFlag ? 0 : -1;
        return c;
    }
    if (c == 1) {
        if (b == 0)
            return andFlag ? 0 : 1;
        if (b == 1 || b == U)
            return 1;
        if (b == -1)
            return 0;
        return c;
    }
    if (c == -1) {
        if (b == 0)
            return andFlag ? 0 : -1;
        if (b == 1)
            return 0;
        if (b == -1 || b == U)
            return -1;
    }
    return c;
}

// Needs the rows of the current security in place, and widens the dirty span so LoadSecurity
// clears the combined columns for the next one.
void CSelectPlanEngine::CombineResults(int andFlag)
{
    const int n = m_bars;
    if (m_conditionCount < 1 || n < 1)
        return;
    // The first row, as far as any row holds a value, then the others over
    // the newest four bars.
    MarkDirty(std::max(0, n - 4), n);
    std::copy(m_rows.begin() + m_dirtyLow, m_rows.begin() + m_dirtyHigh, m_combined.begin() + m_dirtyLow);
    // The loop includes row 0, which the copy has already put in place. Merging it with itself
    // changes nothing, because CombineValue gives back equal inputs.
    for (int c = 0; c < m_conditionCount; ++c) {
        const int32_t* row = m_rows.data() + size_t(c) * size_t(m_slots);
        for (int i = n - 1; i >= std::max(0, n - 4); --i)
            m_combined[size_t(i)] = CombineValue(m_combined[size_t(i)], row[i], andFlag);
    }
}

int32_t CSelectPlanEngine::ResultAt(int condition, int column) const
{
    if (condition < 0 || condition >= m_conditionCount || column < 0 || column >= m_slots)
        return 0;
    return m_rows[size_t(condition) * size_t(m_slots) + size_t(column)];
}

int32_t CSelectPlanEngine::CombinedAt(int column) const
{
    return column >= 0 && column < int(m_combined.size()) ? m_combined[size_t(column)] : 0;
}

// Writes the securities chosen by one rank condition and returns the number of places claimed, not
// the number found. For the first 5 of a map with 3 entries and n of 10 it returns 5 and writes 3,
// so the caller must fill picked with -1 beforehand.
int CSelectPlanEngine::PickRanked(int rank, int n, int16_t* picked) const
{
    if (rank < 0 || rank >= int(m_rankIndexes.size()) || n <= 0 || !picked)
        return 0;
    const PlanCondition& c = m_conditions[size_t(m_rankIndexes[size_t(rank)])];
    const RankMap& map = m_rankMaps[size_t(rank)];
    const float value = c.right.empty() ? 0.0f : PlanOperandFloat(c.right.front());
    // The rank is stored as a float; it is bounded before the cast and its fraction dropped, so
    // 3.7 means 3. A condition without a right operand gives 0.
    const int N = int(std::clamp(double(std::isfinite(value) ? value : 0.0f), -1e9, 1e9));
    switch (c.op) {
    case 3: {
        // Ranks start at 1 and smaller numbers are read as 1. If the map is shorter than the rank,
        // picked[0] keeps the caller's -1.
        const int at = std::max(N, 1) - 1;
        if (at < int(map.size()))
            picked[0] = std::next(map.begin(), at)->second;
        return 1;
    }
    case 4:
    case 5: {
        // Never more than the n entries there are; nothing for N <= 0.
        const int count = std::clamp(N, 0, n);
        int k = 0;
        if (c.op == 4)
            for (auto it = map.begin(); it != map.end() && k < count; ++it)
                picked[k++] = it->second;
        else
            for (auto it = map.rbegin(); it != map.rend() && k < count; ++it)
                picked[k++] = it->second;
        return count;
    }
    default: return 0;
    }
}

// Rewrites list in place and returns how many securities remain. The list has n places, and in AND
// mode the first k hold the candidates for the first rank condition. With candidates 5 and 7 and
// picks 7 and 8, AND leaves 7, while any-of gives 7, 8, 5. The survivors follow the order of the
// last rank condition's picks.
int CSelectPlanEngine::ApplyRankConditions(int andFlag, int n, int k, int16_t* list)
{
    if (!list || n <= 0)
        return 0;
    std::vector<int16_t> candidates(list, list + n);
    std::vector<int16_t> picked(static_cast<size_t>(n), int16_t(-1));
    for (size_t r = 0; r < m_rankIndexes.size(); ++r) {
        std::fill(picked.begin(), picked.end(), int16_t(-1));
        const int count = PickRanked(int(r), n, picked.data());
        if (andFlag) {
            // Against the valid candidates: after a first rank condition they
            // may stand past k.
            const int within = r == 0 ? std::clamp(k, 0, n) : n;
            for (int i = 0; i < count; ++i) {
                if (picked[size_t(i)] < 0)
                    continue;
                if (std::find(candidates.begin(), candidates.begin() + within, picked[size_t(i)]) ==
                    candidates.begin() + within)
                    picked[size_t(i)] = -1;
            }
        } else {
            // Picks come first and the candidates not among them are added behind, as far as the n
            // places reach.
            int tail = count;
            for (int i = 0; i < n && tail < n; ++i) {
                const int16_t s = candidates[size_t(i)];
                if (s < 0 || std::find(picked.begin(), picked.begin() + count, s) != picked.begin() + count)
                    continue;
                picked[size_t(tail++)] = s;
            }
        }
        candidates = picked;
    }
    // Closes the gaps left by -1 entries. Writing into list during the loop is possible because
    // the values are read from candidates, a separate copy.
    int out = 0;
    for (int16_t s : candidates)
        if (s >= 0)
            list[out++] = s;
    std::fill(list + out, list + n, int16_t(-1));
    return out;
}

// Rank picks and results have to be taken before this call, as the maps and rows are emptied.
// BeginRun does not clear the rank maps, so skipping this would mix one run's values into the
// next. The list of rank conditions itself stays.
void CSelectPlanEngine::EndRun()
{
    ReleaseLines();
    m_values.clear();
    m_values.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_work.clear();
    m_combined.clear();
    m_klines.clear();
    DropPeriodBars();
    std::memset(&m_quote, 0, sizeof m_quote);
    for (RankMap& map : m_rankMaps)
        map.clear();
    m_bars = 0;
}

// Pattern classifiers with the plan's tolerances.

int CSelectPlanEngine::BarDirection(const KLineBar* bars, int i)
{
    return CSmartPickEngine::ClassifyDirection(bars, int16_t(i), PlanPatternMetrics());
}

int CSelectPlanEngine::FigureCode(const KLineBar* bars, int i, int figure)
{
    return CSmartPickEngine::TestFormation(bars, int16_t(i), int16_t(figure), PlanPatternMetrics());
}

int CSelectPlanEngine::FindBarRun(const KLineBar* bars, int window, int end, int direction, int body, int shadows,
                                  int n, int consecutive)
{
    return CSmartPickEngine::FindRun(bars, int16_t(window), int16_t(end), int16_t(direction), int16_t(body),
                                     int16_t(shadows), int16_t(n), int16_t(consecutive), PlanPatternMetrics());
}

int CSelectPlanEngine::FindFigureRun(const KLineBar* bars, int window, int end, int figure, int n, int consecutive)
{
    return CSmartPickEngine::FindFormation(bars, int16_t(window), int16_t(end), int16_t(figure), int16_t(n),
                                           int16_t(consecutive), PlanPatternMetrics());
}

// Returns the given code when the trend context matches it, otherwise 0. It loads the passed day
// bars into the engine, so the period bars are kept first and marked as displaced afterwards.
int CSelectPlanEngine::MatchTrendContext(const StockRecord* record, const KLineBar* bars, int count, int window,
                                         int code)
{
    if (!bars || window < 1 || count < 6 * window)
        return 0;
    m_pick.SetCalcEngine(Calc());
    KeepPeriodBars();
    const PickPosition p = m_pick.ComputePosition(record, bars, int16_t(std::min(count, 32767)), int16_t(window));
    m_engineHoldsPeriod = false;
    return CSmartPickEngine::MatchPosition(p, code, PlanPatternMetrics()) ? code : 0;
}

// Tests one pattern on bars supplied by the caller, with R as the bar to match. Unlike
// PatternValue it computes the context before the rule and does not use the cached one, so a call
// costs a context calculation even when the rule then fails.
int CSelectPlanEngine::EvaluatePattern(const StockRecord* record, int index, const KLineBar* bars, int count, int R)
{
    const BuiltinPatternEntry* e = BuiltinPatternAt(index);
    if (!e || index / 100 > 3 || !bars || count < 15 || R < 14 || R >= count)
        return 0;
    if (!MatchTrendContext(record, bars, count, kPlanContextWindow, e->position))
        return 0;
    return CSmartPickEngine::MatchPatternRule(bars, R, e->code, PlanPatternMetrics()) == R ? 1 : 0;
}
