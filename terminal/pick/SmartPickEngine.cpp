/*
 * Computes condition flags and one candlestick pattern code per security, and answers which
 * securities match a given code. RunBatch builds the list, takes what it can from the cache file,
 * evaluates the remaining positions and writes the cache back; the two query methods then scan the
 * stored arrays. Number, code, flags and pattern are parallel arrays under one list position.
 * Position and signal figures come from the formula engine, which works on bars loaded beforehand,
 * so FeedFormula has to run before FirstLineOnFedBars.
 */
#include "terminal/pick/SmartPickEngine.h"

#include "terminal/pick/PatternCatalogue.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/app/TerminalFlags.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/base/ByteOrder.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kDayPeriod = 4;
constexpr int kResultLines = 16;
// With a base of 5 a position needs at least 6 * 5 = 30 bars, and the length limit in
// MatchPosition is 0.9 * 5 = 4.5 bars.
constexpr int kSegmentBase = 5;
constexpr int kPositionConditions = 34;
// The order is part of the result format: entry k sets the bit kPickSignalFirst << k, which
// condition 301 + k reads. KDJ买入 is entry 2 and so answers condition 303. Reordering the names
// would also change the meaning of cached flags.
constexpr const char* kSignalFormulas[6] = {"BIAS买入", "SAR买入", "KDJ买入", "RSI买入", "MACD买入", "MTM买入"};

void PutLe32(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }
void PutLe16(uint8_t* p, uint16_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
uint32_t GetLe32(const uint8_t* p) { return plat::GetLe32(p); }
uint16_t GetLe16(const uint8_t* p) { return plat::GetLe16(p); }

// Marks a point without a value. Read as a float it is a huge negative but finite number, so a
// plain magnitude test would take it for a strong signal; IsNoValue has to be asked first.
constexpr uint32_t kNoValueBits = 0xF8F8F8F8u;

float NoValueFloat()
{
    float v;
    std::memcpy(&v, &kNoValueBits, sizeof v);
    return v;
}

bool IsNoValue(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == kNoValueBits;
}

// The headless host: the core's history question, no window, the clock.
ISmartPickHost& DefaultHost()
{
    static ISmartPickHost host;
    return host;
}

// Owns the terminal's one engine. A function-local static is created on first use, so it does not
// depend on the start order of other globals.
std::unique_ptr<CSmartPickEngine>& EngineSlot()
{
    static std::unique_ptr<CSmartPickEngine> engine;
    return engine;
}

} // namespace

// One set of limits for the whole process, read by the static RecordFlags. Constructing an engine
// puts the defaults back, so changed limits must be set after the construction and before the
// batch.
SmartPickTuning& PickTuning()
{
    static SmartPickTuning tuning;
    return tuning;
}

int ISmartPickHost::ConfirmHistory(HWND owner) { return ConfirmLocalHistoryComplete(owner, 0); }

std::unique_ptr<ISmartPickProgress> ISmartPickHost::OpenProgress(HWND, const char*, int, int) { return nullptr; }

int64_t ISmartPickHost::Now() { return int64_t(std::time(nullptr)); }

CSmartPickEngine* SmartPickEngine() { return EngineSlot().get(); }

// Destroys the engine held until now; pointers taken earlier from SmartPickEngine() are invalid
// afterwards.
void SetSmartPickEngine(std::unique_ptr<CSmartPickEngine> engine) { EngineSlot() = std::move(engine); }

CSmartPickEngine::CSmartPickEngine(HWND owner) : m_owner(owner) { PickTuning() = SmartPickTuning{}; }

CSmartPickEngine::~CSmartPickEngine() = default;

// An engine set on this object goes before the global one. The result can be null, which the
// callers check.
CalcInterface* CSmartPickEngine::Calc() const { return m_calc ? m_calc : GetCalcEngine(); }

std::string CSmartPickEngine::CachePath() { return AppGlobals().userFolder + "tmp\\clecache.tmp"; }

// Fills the list positions that the other arrays and the cache share. The order of the two kinds
// matters: with another order the cached records would no longer stand at the positions of their
// securities.
int CSmartPickEngine::BuildList()
{
    m_count = 0;
    CStockDataStore* store = StockStore();
    if (!store)
        return 0;
    // The store writes every match; the arrays hold 6000 positions.
    std::vector<int16_t> found(size_t(store->Count(0) + store->Count(1) + 1));
    for (int kinds : {0x81, 0x02}) {
        const int n = store->ListStocksByKind(3, kinds, found.data());
        for (int k = 0; k < n && m_count < kMaxStocks; ++k)
            m_stockNumbers[m_count++] = found[size_t(k)];
    }
    return m_count;
}

// Returns how many leading positions the file covers, or 0 if it is missing, too short, of another
// version or data date, or stale. A covered position whose security differs gets a blank code and
// clears matched, so RunBatch computes that one again and keeps the rest.
int CSmartPickEngine::ReadCache(bool* matched)
{
    *matched = true;
    std::string bytes;
    if (!plat::ReadWholeFile(CachePath(), bytes, size_t(kCacheHeaderSize) + size_t(kCacheRecordSize) * kMaxStocks * 2))
        return 0;
    if (bytes.size() < size_t(kCacheHeaderSize))
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int64_t written = int64_t(GetLe32(p));
    const int32_t date = int32_t(GetLe32(p + 4));
    if (p[8] != kCacheVersion || date != TableState().dataDate || HistoryChangedFlag())
        return 0;
    // Only a cache of the last hour: a day-old or future stamp is stale.
    const int64_t age = (m_host ? m_host : &DefaultHost())->Now() - written;
    // An age of 3599 seconds still passes, 3600 does not.
    if (age < 0 || age >= 3600)
        return 0;
    // A torn record at the end is not read.
    const int records = int(std::min<size_t>((bytes.size() - kCacheHeaderSize) / kCacheRecordSize, size_t(m_count)));
    CStockDataStore* store = StockStore();
    for (int i = 0; i < records; ++i) {
        const uint8_t* r = p + kCacheHeaderSize + size_t(i) * kCacheRecordSize;
        // A record counts only for the security now at its position: the
        // list may have changed within the data day.
        const StockRecord* s = store ? store->GetStock(m_stockNumbers[i]) : nullptr;
        if (!s || std::memcmp(s->code, r, 6) != 0) {
            m_codes[i][0] = 0;
            *matched = false;
            continue;
        }
        std::memcpy(m_codes[i], r, 6);
        m_codes[i][6] = 0;
        // The record holds the code in bytes 0 to 5, the flags from byte 6 and the pattern from
        // byte 10; WriteCache must use the same offsets.
        m_stockFlags[i] = int32_t(GetLe32(r + 6));
        m_patternCodes[i] = int16_t(GetLe16(r + 10));
    }
    m_cacheTime = written;
    m_cacheDate = date;
    return records;
}

// Writes all positions anew, the cached ones included, rather than adding to the file. The buffer
// starts as zeros, so short codes are padded and a skipped security leaves a blank code.
void CSmartPickEngine::WriteCache(int cached, bool keepHeader)
{
    (void)cached;
    std::vector<uint8_t> out(size_t(kCacheHeaderSize) + size_t(kCacheRecordSize) * size_t(m_count));
    // With the header kept, the hour of validity runs on from the first run, so resuming does not
    // make old results look new.
    const int64_t now = keepHeader ? m_cacheTime : (m_host ? m_host : &DefaultHost())->Now();
    PutLe32(out.data(), uint32_t(now));
    PutLe32(out.data() + 4, uint32_t(keepHeader ? m_cacheDate : TableState().dataDate));
    out[8] = kCacheVersion;
    for (int i = 0; i < m_count; ++i) {
        uint8_t* r = out.data() + kCacheHeaderSize + size_t(i) * kCacheRecordSize;
        std::memcpy(r, m_codes[i], strnlen(m_codes[i], 6));
        PutLe32(r + 6, uint32_t(m_stockFlags[i]));
        PutLe16(r + 10, uint16_t(m_patternCodes[i]));
    }
    // A cache that cannot be written is not reported: the results stay here.
    const std::string path = CachePath();
    plat::CreateDirectories(path.substr(0, path.find_last_of('\\') + 1));
    plat::WriteFileAtomic(path, out.data(), out.size());
}

// Returns 1 when there are results to show and 0 when the history question was declined, the list
// is empty or the user cancelled at the first position. A complete cache skips the question, the
// progress window and the calculation.
int CSmartPickEngine::RunBatch()
{
    m_fromCache = false;
    // A blank code means that nothing has been computed or cached for the position; the loop below
    // depends on it.
    std::memset(m_codes, 0, sizeof m_codes);
    BuildList();
    ISmartPickHost* host = m_host ? m_host : &DefaultHost();

    bool matched = true;
    const int cached = ReadCache(&matched);
    // The test on m_count matters for an empty list, where 0 cached of 0 would otherwise count as
    // a complete result.
    if (cached == m_count && matched && m_count > 0) {
        m_fromCache = true;
        return 1;
    }
    if (!host->ConfirmHistory(m_owner))
        return 0;
    RefreshAllQuotesIfDue(600);
    // Cleared before the bars are read: if the flag is raised again during the run it stays set,
    // and ReadCache will refuse the file written below.
    HistoryChangedFlag() = false;
    std::vector<KLineBar> bars(size_t(kMaxBars) + 1);

    // The window advances by 3 on each third position. For 3000 securities with 1200 cached the
    // range is 1800, and positions 1200 to 2999 give 600 steps of 3.
    std::unique_ptr<ISmartPickProgress> progress =
        host->OpenProgress(m_owner, "正在计算，请稍等...", std::max(m_count - cached, 0), 3);
    BeginBusyTask();
    CStockDataStore* store = StockStore();
    int result = 1;
    for (int i = 0; i < m_count; ++i) {
        const StockRecord* record = store ? store->GetStock(m_stockNumbers[i]) : nullptr;
        if (!record || record->storedClose < 0.0001f) {
            // -1 stands for no result. It has all bits set, so MatchCondition must turn it away
            // before it looks at single flags.
            m_stockFlags[i] = -1;
            m_patternCodes[i] = 0;
            m_codes[i][0] = 0;
            continue;
        }
        // A cached result of this very security stands.
        if (i < cached && m_codes[i][0])
            continue;
        if (progress && i % 3 == 0) {
            progress->SetText(record->name);
            progress->StepIt();
        }
        // Cancelling keeps what is done by cutting the list: at position 40 the first 40 results
        // stay, are cached and can be shown, and a later run within the hour can go on from there.
        if (progress && i % 10 == 0 && progress->PumpAndCheckCancel()) {
            result = i > 0 ? 1 : 0;
            m_count = i;
            break;
        }
        QuoteSnapshot quote{};
        int n = ReadKLinesWithToday(record, bars.data(), kMaxBars, kDayPeriod, &quote, nullptr, 1);
        // Adjusts the bars in place and may change their number, so the count is taken from the
        // result and then held within the buffer.
        if (n > 0)
            n = ApplyRightsAdjust(record, bars.data(), 0, n - 1, n, 1, kDayPeriod);
        n = std::clamp(n, 0, int(kMaxBars));
        m_stockFlags[i] = EvaluateSecurity(m_stockNumbers[i], bars.data(), int16_t(n), &m_patternCodes[i]);
        std::memcpy(m_codes[i], record->code, 6);
        m_codes[i][6] = 0;
    }
    EndBusyTask();
    if (m_count == 0)
        result = 0;
    // Resuming a cancelled run keeps the first run's header, as an append would.
    WriteCache(cached, cached > 0 && matched);
    return result;
}

// Large size and good earnings are the zero values of their fields, so they are tested by equality
// and not by a bit. Flags of 0 therefore mean large with good earnings and answer condition 210
// alone.
int CSmartPickEngine::MatchCondition(int condition, int32_t flags)
{
    if (flags == -1)
        return 0;
    const int32_t size = flags & kPickSizeMask, earn = flags & kPickEarningsMask;
    const bool small = size == kPickSmallCap, medium = size == kPickMediumCap, large = size == 0;
    const bool good = earn == 0, average = earn == kPickEarningsAverage, poor = earn == kPickEarningsPoor;
    const bool fresh = (flags & kPickNewListing) != 0;
    const bool expand = (flags & kPickNetAssets) && (flags & kPickReserve);
    switch (condition) {
    case 201: return small && fresh;
    case 202: return medium && fresh;
    case 203: return large && fresh;
    case 204: return small && good;
    case 205: return small && average;
    case 206: return small && poor;
    case 207: return medium && good;
    case 208: return medium && average;
    case 209: return medium && poor;
    case 210: return large && good;
    case 211: return large && average;
    case 212: return large && poor;
    case 213: return earn == kPickEarningsLoss;
    case 214: return expand;
    case 215: return expand && small;
    case 216: return (flags & kPickRetained) != 0;
    default:
        if (condition >= 301 && condition <= 306)
            return (flags & (kPickSignalFirst << (condition - 301))) != 0;
        return 0;
    }
}

// Writes the matching security numbers in list order and returns their count. out must have room
// for the whole list, as no size is passed. A security has a single stored code, so it appears
// under one pattern at most.
int CSmartPickEngine::GetStocksByPattern(int16_t code, int16_t* out) const
{
    if (!out)
        return 0;
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_patternCodes[i] == code)
            out[n++] = m_stockNumbers[i];
    return n;
}

// Tests the stored flags and computes nothing, so a change of the tuning shows only after a new
// batch. The same rule for the size of out applies as in GetStocksByPattern.
int CSmartPickEngine::GetStocksByCondition(int condition, int16_t* out) const
{
    if (!out)
        return 0;
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        if (MatchCondition(condition, m_stockFlags[i]))
            out[n++] = m_stockNumbers[i];
    return n;
}

// Derives the listing age, size, earnings and per-share flags from the record alone, without bars.
// A size above both limits sets no bit, which is how large is expressed.
int32_t CSmartPickEngine::RecordFlags(int16_t stockNumber, const StockRecord& r)
{
    const SmartPickTuning& t = PickTuning();
    int32_t flags = 0;
    if (GetDaysSinceListing(stockNumber) <= t.newListingDays)
        flags |= kPickNewListing;
    const double tradable = r.tradableShares;
    if (tradable <= t.smallCapLimit)
        flags |= kPickSmallCap;
    else if (tradable <= t.largeCapLimit)
        flags |= kPickMediumCap;
    const double shares = r.finance[FIN_ZGB];
    int32_t earnings = kPickEarningsAverage;
    // Without the months a report covers there is no yearly figure: average.
    if (shares >= 1 && r.reportMonths > 0) {
        // Scales the reported figure to twelve months: 300 over 6 months with 1000 shares gives
        // 300 * 12 / 6 / 1000 = 0.6.
        const double eps = double(r.finance[FIN_JLY]) * 12 / r.reportMonths / shares;
        if (eps >= t.goodEpsThreshold)
            earnings = 0;
        else if (eps < t.poorEpsThreshold)
            earnings = eps >= t.lossEpsThreshold ? kPickEarningsPoor : kPickEarningsLoss;
    }
    flags |= earnings;
    // Keeps the divisor away from zero. A figure of 15000 with 1000 shares gives 15000 * 0.1 /
    // 1000 = 1.5 per share.
    if (shares >= 1) {
        if (r.finance[FIN_JZC] * 0.1 / shares >= t.netAssetsPerShareMin)
            flags |= kPickNetAssets;
        if (r.finance[FIN_ZBGJJ] * 0.1 / shares >= t.reservePerShareMin)
            flags |= kPickReserve;
        if (r.finance[FIN_WFPLY] * 0.1 / shares >= t.retainedPerShareMin)
            flags |= kPickRetained;
    }
    return flags;
}

// Runs the six formulas one after another on the bars already loaded. With a failed feed, accepted
// is below 1 and no bit is set.
int32_t CSmartPickEngine::SignalFlags(int accepted)
{
    int32_t flags = 0;
    for (int k = 0; k < 6; ++k)
        if (SignalOnFedBars(accepted, kSignalFormulas[k]))
            flags |= kPickSignalFirst << k;
    return flags;
}

// Gives the flags of EvaluateSecurity without looking for a pattern. With three bars or fewer,
// just the flags of the record are returned.
int32_t CSmartPickEngine::ComputeStockFlags(int16_t stockNumber, const KLineBar* bars, int16_t barCount)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(stockNumber) : nullptr;
    if (!r)
        return -1;
    int32_t flags = RecordFlags(stockNumber, *r);
    if (bars && barCount > 3)
        flags |= SignalFlags(FeedFormula(r, bars, barCount));
    return flags;
}

// Up to 3 bars give the record's flags alone, and from 4 bars the signals are added. The pattern
// search starts above 20 bars, but PositionOnFedBars needs 30 for a valid position, so with 21 to
// 29 bars no condition holds and the pattern stays 0.
int32_t CSmartPickEngine::EvaluateSecurity(int16_t stockNumber, const KLineBar* bars, int16_t barCount,
                                           int16_t* pattern)
{
    *pattern = 0;
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(stockNumber) : nullptr;
    if (!r)
        return -1;
    int32_t flags = RecordFlags(stockNumber, *r);
    if (!bars || barCount <= 3)
        return flags;
    // The position and the six signals read the same loaded bars.
    const int accepted = FeedFormula(r, bars, barCount);
    if (barCount > 20) {
        const PickPosition position = PositionOnFedBars(bars, barCount, kSegmentBase, accepted);
        // Indexed by the condition number itself, from 1 to 34; entry 0 is unused.
        bool holds[kPositionConditions + 1] = {};
        for (int c = 1; c <= kPositionConditions; ++c)
            holds[c] = MatchPosition(position, c);
        // With room for one code, the first match on the last bar is the one stored for the
        // security.
        if (MatchCatalogue(holds, bars, int16_t(barCount - 1), pattern, 1) <= 0)
            *pattern = 0;
    }
    return flags | SignalFlags(accepted);
}

// Converts the bars and loads them into the formula engine. Returns the number of bars it
// accepted, which can be less than barCount, or -1 without an engine, record or bars; callers pass
// the number on to size and index the result line.
int CSmartPickEngine::FeedFormula(const StockRecord* record, const KLineBar* bars, int barCount)
{
    CalcInterface* engine = Calc();
    if (!engine || !record || !bars || barCount < 1)
        return -1;
    // The conversion writes every byte of each record.
    m_converted.resize(size_t(barCount));
    char code[10] = {};
    std::memcpy(code, record->code, sizeof record->code);
    ConvertDataForPlugin(code, record->market, kDayPeriod, bars, m_converted.data(), int16_t(barCount), 0);
    return engine->InputData(code, int16_t(record->market), kDayPeriod, m_converted.data(), barCount, 0, 0);
}

// Loads the bars itself and so replaces those of an earlier feed. An unknown security ends as a
// failed feed and gives 0.
int CSmartPickEngine::TestSignalFormula(int16_t stockNumber, const KLineBar* bars, int16_t barCount,
                                        const char* formula)
{
    CStockDataStore* store = StockStore();
    const StockRecord* record = store ? store->GetStock(stockNumber) : nullptr;
    if (!formula)
        return 0;
    return SignalOnFedBars(FeedFormula(record, bars, barCount), formula);
}

// Runs one formula on the loaded bars and returns its first line, or null on failure. The pointer
// leads into m_line, which the next call overwrites or moves, so the values must be used before
// another formula runs.
const float* CSmartPickEngine::FirstLineOnFedBars(int type, const char* formula, int accepted)
{
    CalcInterface* engine = Calc();
    if (!engine || accepted < 1)
        return nullptr;
    const int number = engine->GetIndexNo(type, formula);
    if (number < 0)
        return nullptr;
    // Only the first line is read: the formula engine writes the others
    // nowhere, and the one line is a buffer of ours that it fills with the
    // accepted values alone.
    m_line.resize(std::max(m_line.size(), size_t(accepted)));
    float* lines[kResultLines] = {m_line.data()};
    // A value this run does not write holds no value, as in a fresh line.
    std::fill_n(m_line.data(), accepted, NoValueFloat());
    if (engine->Calc(type, number, lines) < 0)
        return nullptr;
    return m_line.data();
}

// Looks at the newest bar alone, and at the size of the value rather than its sign: -1 counts as a
// signal, 0.05 does not.
int CSmartPickEngine::SignalOnFedBars(int accepted, const char* formula)
{
    const float* line = FirstLineOnFedBars(1, formula, accepted);
    if (!line)
        return 0;
    const float v = line[accepted - 1];
    return !IsNoValue(v) && std::fabs(v) > 0.1f ? 1 : 0;
}

PickPosition CSmartPickEngine::ComputePosition(const StockRecord* record, const KLineBar* bars, int16_t barCount,
                                               int16_t segmentBase)
{
    // Checked before feeding, so that bars too few for a position are not loaded for nothing.
    // PositionOnFedBars repeats the check for EvaluateSecurity, which calls it directly.
    if (!Calc() || !bars || segmentBase < 1 || barCount < 6 * segmentBase) {
        PickPosition pos;
        pos.barCount = barCount;
        pos.segmentBase = segmentBase;
        return pos;
    }
    return PositionOnFedBars(bars, barCount, segmentBase, FeedFormula(record, bars, barCount));
}

PickPosition CSmartPickEngine::PositionOnFedBars(const KLineBar* bars, int16_t barCount, int16_t segmentBase,
                                                 int fed)
{
    PickPosition pos;
    pos.barCount = barCount;
    pos.segmentBase = segmentBase;
    if (!Calc() || !bars || segmentBase < 1 || barCount < 6 * segmentBase)
        return pos;
    // Held to barCount so that off below cannot become negative.
    const int accepted = std::min<int>(fed, barCount);
    // Fewer than two points make no segment.
    if (accepted < 2)
        return pos;
    const float* z = FirstLineOnFedBars(0, "ZXNH", accepted);
    if (!z)
        return pos;
    // The engine's points are the newest bars.
    const int off = barCount - accepted;
    auto close = [&](int k) { return double(bars[off + k].close); };
    // Only the newest segment's figures are used; the older ones are counted.
    int e = accepted - 1;
    for (int j = e - 1; j >= 0; --j) {
        const float zj = IsNoValue(z[j]) ? 0.0f : z[j];
        if (!(j == 0 || (std::fabs(zj) >= 0.05f && e - j >= 2)))
            continue;
        if (pos.segments++ == 0) {
            const int length = e - j + 1;
            const double cj = close(j), ce = close(e);
            // Slope is the rise relative to the starting close per bar, and area sums the
            // distances from that close relative to the ending one. Closes of 10, 10.5 and 11 give
            // a slope of 1 / 30, about 0.033, and an area of 1.5 / 11, about 0.136.
            double slope = 0, area = 0;
            if (length * cj > 0.0001)
                slope = (ce - cj) / (length * cj);
            if (ce > 0.0001)
                for (int p = j; p <= e; ++p)
                    area += (close(p) - cj) / ce;
            pos.slope = slope;
            pos.area = area;
            pos.length = length;
        }
        e = j;
    }
    // The range covers all bars given, not just the accepted ones.
    double hi = bars[0].close, lo = bars[0].close;
    for (int i = 1; i < barCount; ++i) {
        hi = std::max(hi, double(bars[i].close));
        lo = std::min(lo, double(bars[i].close));
    }
    double average = 0;
    // At least 6 bars are certain here, so the last five exist.
    for (int i = barCount - 5; i < barCount; ++i)
        average += bars[i].close;
    average /= 5;
    pos.flatRange = !(hi - lo > 0.0001);
    // The five-bar average as a share of the range: low 8, high 12 and average 11 give 0.75. In a
    // flat range the division is impossible and place holds the average price itself, which is why
    // MatchPosition can use 0.5 instead.
    pos.place = pos.flatRange ? average : (average - lo) / (hi - lo);
    pos.valid = true;
    return pos;
}

bool CSmartPickEngine::MatchPosition(const PickPosition& q, int condition, const PatternMetrics& m)
{
    if (!q.valid)
        return false;
    const double P = q.flatRange && m.halfOnFlatRange ? 0.5 : q.place, s = q.slope, a = q.area;
    const double hiP = m.highPlace, loP = m.lowPlace;
    // For 100 bars M is 15, so more than 15 segments count as level whatever the area is.
    const double M = 0.15 * q.barCount, N = 0.9 * q.segmentBase;
    const int n = q.segments;
    const bool level = n > M || (-0.0001 < a && a < 0.0001);
    // Slope or area alone is enough, so a segment whose two figures differ in sign is rising and
    // falling at once.
    const bool rising = s > 0.0001 || a > 0.0001, falling = s < -0.0001 || a < -0.0001;
    const bool mild = (0.0001 < s && s < 0.025) || (0.0001 < a && a < 0.025);
    const bool mildFall = (-0.025 < s && s < -0.0001) || (-0.025 < a && a < -0.0001);
    // The limits belong to both neighbours: a place equal to hiP is middle as well as high, while
    // conditions 1 and 2 exclude their limit.
    const bool middle = loP <= P && P <= hiP, high = P >= hiP, low = P <= loP;
    switch (condition) {
    case 1: return P > hiP;
    case 2: return P < loP;
    case 3: case 4: return level;
    case 5: return middle && rising && (q.length > N || n < M);
    case 6: return middle && falling && (q.length > N || n < M);
    case 7: case 9: return high && level;
    case 8: case 10: return low && level;
    case 11: return s > 0.03;
    case 12: return s < -0.03;
    // Excluded only if both figures are steep: a slope of 0.04 with an area of 0.01 still holds
    // here, and under condition 11 too.
    case 13: return rising && !(s > 0.025 && a > 0.025);
    case 14: return falling && !(s < -0.025 && a < -0.025);
    case 27: return high && s > 0.03;
    case 28: return high && s < -0.03;
    case 29: return high && mild;
    case 30: return high && mildFall;
    case 31: return low && s > 0.03;
    case 32: return low && s < -0.03;
    case 33: return low && mild;
    case 34: return low && mildFall;
    default: return false; // 15 to 26 never hold
    }
}

int16_t CSmartPickEngine::TestPosition(const StockRecord* record, const KLineBar* bars, int16_t barCount,
                                       int16_t segmentBase, int16_t, int16_t condition)
{
    return MatchPosition(ComputePosition(record, bars, barCount, segmentBase), condition) ? condition : 0;
}

// Looks for patterns up to the bar last, which needs 14 bars before it, while the position is
// taken from all barCount bars. Below 30 bars the position is invalid and the result is 0.
int16_t CSmartPickEngine::EvaluatePatterns(const StockRecord* record, const KLineBar* bars, int16_t barCount,
                                           int16_t last, int16_t* out, int16_t outCount)
{
    for (int k = 0; out && k < outCount; ++k)
        out[k] = 0;
    if (!bars || barCount < 15 || last < 14 || last >= barCount)
        return 0;
    // One segmentation serves all 34 conditions.
    const PickPosition position = ComputePosition(record, bars, barCount, kSegmentBase);
    bool holds[kPositionConditions + 1] = {};
    for (int c = 1; c <= kPositionConditions; ++c)
        holds[c] = MatchPosition(position, c);
    return MatchCatalogue(holds, bars, last, out, outCount);
}

// Returns the number of matches, which can be larger than outCount, and writes the first codes to
// out. holds must cover the indexes 1 to 34.
int16_t CSmartPickEngine::MatchCatalogue(const bool* holds, const KLineBar* bars, int16_t last, int16_t* out,
                                         int16_t outCount)
{
    for (int k = 0; out && k < outCount; ++k)
        out[k] = 0;
    struct Match {
        int16_t code;
        int bar;
    };
    std::vector<Match> matches;
    for (int t = 0; t < kPatternTableCount; ++t)
        for (const PatternCatalogueEntry* e = PatternTable(t); e->code; ++e) {
            // The position is a table lookup, so it is tested before the rule has to go through
            // the bars.
            if (e->position < 1 || e->position > kPositionConditions || !holds[e->position])
                continue;
            const int u = MatchPatternRule(bars, last, e->code);
            if (u < 0)
                continue;
            // Newest bar first; a new match goes after those of its bar.
            auto at = std::find_if(matches.begin(), matches.end(), [u](const Match& m) { return m.bar < u; });
            matches.insert(at, Match{e->code, u});
        }
    for (int k = 0; out && k < outCount && k < int(matches.size()); ++k)
        out[k] = matches[size_t(k)].code;
    // Older matches count only beside one on the last bar. If the newest lies earlier, the codes
    // just written are cleared again and the result is 0.
    if (matches.empty() || matches.front().bar != last) {
        for (int k = 0; out && k < outCount; ++k)
            out[k] = 0;
        return 0;
    }
    return int16_t(matches.size());
}
