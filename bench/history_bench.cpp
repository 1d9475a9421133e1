// Reading a day file of 8,000 bars beside the least work that gives the
// same bars: a bare read of the same file (its path, open, read whole,
// close) and one plain conversion pass over the records. The bare read
// alone and a memory copy of the bytes are further figures. Weekly and
// monthly bars from those day bars and a backward adjustment over them,
// each beside the file read: they are passes over bars in memory. A whole
// weekly or monthly read (the file to the chart's bars) is checked against
// the day read followed by that period's pass.
// check: BM_ReadDayFile BM_RawReadThenConvertPrices <= 1.15
// check: BM_WeeklyFromDays BM_ReadDayFile <= 1
// check: BM_MonthlyFromDays BM_ReadDayFile <= 1
// check: BM_BackwardAdjust BM_ReadDayFile <= 1
// check: BM_ReadWeeklyFile BM_ReadDaysThenWeeklyPass <= 1.1
// check: BM_ReadMonthlyFile BM_ReadDaysThenMonthlyPass <= 1.1
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/PeriodBars.h"

#include "shared/Blowfish.h"

#include "platform/base/CpuFeatures.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBars = 8000;

struct Fixture {
    std::string folder;
    StockRecord stock {};
    std::vector<DayFileRecord> records;
    std::vector<KLineBar> days;
    CBaseInfoStore* info = nullptr;
    std::string made; // the temporary folder, removed at the end

    Fixture()
    {
        char tmpl[] = "/tmp/qor_histbench_XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (dir)
            made = dir;
        folder = std::string(dir ? dir : "/tmp") + "/";
        HistoryConfig().historyRoot = folder + "vipdoc/";
        std::memcpy(stock.code, "600000", 6);
        stock.market = 1;
        stock.priceDecimals = 2;
        int64_t day = HistoryDayNumber(19950103);
        uint32_t price = 1000;
        while (int(records.size()) < kBars) {
            const int32_t date = HistoryDateFromDay(day++);
            const int wd = GetWeekday(date);
            if (wd == 0 || wd == 6)
                continue;
            DayFileRecord r {};
            r.date = date;
            price = price + (records.size() % 7) - 3;
            r.open = price;
            r.high = price + 10;
            r.low = price - 10;
            r.close = price + 2;
            r.volume = 100000;
            r.amount = 1e6f;
            records.push_back(r);
        }
        plat::CreateDirectories(folder + "vipdoc/sh/lday");
        plat::WriteFileAtomic(GetDayFilePath(&stock), records.data(), records.size() * sizeof(DayFileRecord));
        days.resize(kBars + 1);
        days.resize(size_t(ReadHistoryFile(&stock, days.data(), kBars + 1, PERIOD_DAY, 1)));

        // A capital-change file with a dividend or bonus every year.
        std::vector<CapitalChangeRecord> changes;
        for (int y = 1996; y <= 2025; ++y) {
            CapitalChangeRecord c {};
            c.market = 1;
            std::memcpy(c.code, "600000", 6);
            c.date = y * 10000 + 615;
            c.category = 1;
            c.value1 = 1.5f;
            c.value3 = float(y % 3);
            changes.push_back(c);
        }
        std::string image(4, '\0');
        const int32_t n = int32_t(changes.size());
        std::memcpy(image.data(), &n, 4);
        CBlowfish bf(HistoryConfig().capitalKey.data(), uint16_t(HistoryConfig().capitalKey.size()));
        for (auto& c : changes) {
            uint8_t raw[29];
            std::memcpy(raw, &c, 29);
            bf.EncryptBuffer(raw, 24);
            image.append(reinterpret_cast<const char*>(raw), 29);
        }
        plat::CreateDirectories(folder + "hq_cache");
        plat::WriteFileAtomic(folder + "hq_cache/gbbq", image);
        info = new CBaseInfoStore(folder);
        info->LoadCapitalChanges();
    }
    ~Fixture()
    {
        delete info;
        std::error_code ec;
        if (!made.empty())
            std::filesystem::remove_all(made, ec);
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

// Every read goes into one buffer that starts on a cache line, the same on
// both sides of a pair: the system's copy into a buffer a few bytes off a
// line is 10 to 20 % slower, and even on a line the same work into two
// buffers has read a fifth apart in one run and not in the next, so
// buffers of their own would swing the pairs with the heap rather than
// with the work.
struct LineBars {
    struct Free {
        void operator()(KLineBar* p) const { ::operator delete(p, std::align_val_t {64}); }
    };
    explicit LineBars(size_t n)
        : bars(static_cast<KLineBar*>(::operator new(n * sizeof(KLineBar), std::align_val_t {64}))), count(n)
    {
        std::memset(bars.get(), 0, n * sizeof(KLineBar));
    }
    KLineBar* data() const { return bars.get(); }
    size_t size() const { return count; }
    std::unique_ptr<KLineBar, Free> bars;
    size_t count;
};

// Room for every day of the fixture's file and one more, as the charts ask.
LineBars& ReadBuffer()
{
    static LineBars bars(kBars + 1);
    return bars;
}

void BM_ReadDayFile(benchmark::State& state)
{
    Fixture& f = F();
    LineBars& bars = ReadBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadHistoryFile(&f.stock, bars.data(), kBars + 1, PERIOD_DAY, 1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadDayFile);

void BM_CopyDayBytes(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<KLineBar> bars(kBars + 1);
    for (auto _ : state) {
        std::memcpy(bars.data(), f.records.data(), f.records.size() * sizeof(DayFileRecord));
        benchmark::DoNotOptimize(bars.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyDayBytes);

// The bare read pays what the day read cannot do without as well: the
// file's path from the security, each time (the chart asks by security).
// The bytes read, or 0 on a short read.
size_t BareReadDayFile(benchmark::State& state, const Fixture& f, KLineBar* into, size_t cap)
{
    std::string path = GetDayFilePath(&f.stock);
    for (auto& c : path)
        if (c == '\\')
            c = '/';
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t done = 0;
    for (ssize_t n; fd >= 0 && done < cap && (n = ::read(fd, reinterpret_cast<char*>(into) + done, cap - done)) > 0;)
        done += size_t(n);
    if (fd >= 0)
        ::close(fd);
    if (done != f.records.size() * sizeof(DayFileRecord)) {
        state.SkipWithError("short read");
        return 0;
    }
    return done;
}

void BM_RawReadDayFile(benchmark::State& state)
{
    Fixture& f = F();
    LineBars& bars = ReadBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BareReadDayFile(state, f, bars.data(), bars.size() * sizeof(KLineBar)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawReadDayFile);

// The least work a day read must do: the bare read, then one plain walk
// over the records in place, each record's four prices from units to
// float and its count field cleared (a share has none). It loads and
// stores every line the read left in the second-level cache once; that
// pass alone costs 0.3 to 0.45 of the read on the machines here.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void PlainConvertAvx2(KLineBar* bars, size_t count, float unit)
{
    const __m256 units = _mm256_setr_ps(0, unit, unit, unit, unit, 0, 0, 0);
    const __m256 keep = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0));
    for (size_t i = 0; i < count; ++i) {
        float* p = reinterpret_cast<float*>(bars + i);
        const __m256 v = _mm256_load_ps(p);
        const __m256 prices = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_castps_si256(v)), units);
        _mm256_store_ps(p, _mm256_and_ps(_mm256_blend_ps(v, prices, 0x1E), keep));
    }
}
#endif

void PlainConvert(KLineBar* bars, size_t count, float unit)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2) {
        PlainConvertAvx2(bars, count, unit);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        uint32_t u[4];
        std::memcpy(u, &bars[i].open, sizeof u);
        bars[i].open = float(u[0]) * unit;
        bars[i].high = float(u[1]) * unit;
        bars[i].low = float(u[2]) * unit;
        bars[i].close = float(u[3]) * unit;
        bars[i].extra = 0;
    }
}

void BM_RawReadThenConvertPrices(benchmark::State& state)
{
    Fixture& f = F();
    LineBars& bars = ReadBuffer();
    for (auto _ : state) {
        const size_t done = BareReadDayFile(state, f, bars.data(), bars.size() * sizeof(KLineBar));
        PlainConvert(bars.data(), done / sizeof(KLineBar), 0.01f);
        benchmark::DoNotOptimize(bars.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawReadThenConvertPrices);

void BM_WeeklyFromDays(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<KLineBar> weeks(f.days.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(AggregateDayLines(f.days.data(), weeks.data(), int(weeks.size()),
                                                   int(f.days.size()), PERIOD_WEEK, "600000", 1, 1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeeklyFromDays);

void BM_MonthlyFromDays(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<KLineBar> months(f.days.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(AggregateDayLines(f.days.data(), months.data(), int(months.size()),
                                                   int(f.days.size()), PERIOD_MONTH, "600000", 1, 1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MonthlyFromDays);

// A chart's whole read of the period: as many bars as the K-line asks for.
void ReadPeriodFile(benchmark::State& state, int period)
{
    Fixture& f = F();
    const int capacity = GetHistoryCapacity(&f.stock, period, 1);
    LineBars& bars = ReadBuffer();
    if (capacity <= 0 || size_t(capacity) > bars.size()) {
        state.SkipWithError("the file is not the fixture's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadHistoryFile(&f.stock, bars.data(), capacity, period, 1));
        benchmark::ClobberMemory();
    }
}
void BM_ReadWeeklyFile(benchmark::State& state) { ReadPeriodFile(state, PERIOD_WEEK); }
void BM_ReadMonthlyFile(benchmark::State& state) { ReadPeriodFile(state, PERIOD_MONTH); }
BENCHMARK(BM_ReadWeeklyFile);
BENCHMARK(BM_ReadMonthlyFile);

// Its floor: the day read into a buffer kept from call to call, then the
// period's pass over those days in place (the least memory either touches).
void ReadDaysThenPass(benchmark::State& state, int period)
{
    Fixture& f = F();
    LineBars& days = ReadBuffer();
    for (auto _ : state) {
        const int n = ReadHistoryFile(&f.stock, days.data(), kBars + 1, PERIOD_DAY, 1);
        benchmark::DoNotOptimize(AggregateDayLines(days.data(), days.data(), n, n, period, "600000", 1, 1));
        benchmark::ClobberMemory();
    }
}
void BM_ReadDaysThenWeeklyPass(benchmark::State& state) { ReadDaysThenPass(state, PERIOD_WEEK); }
void BM_ReadDaysThenMonthlyPass(benchmark::State& state) { ReadDaysThenPass(state, PERIOD_MONTH); }
BENCHMARK(BM_ReadDaysThenWeeklyPass);
BENCHMARK(BM_ReadDaysThenMonthlyPass);

// Each pass starts from the bars as read; only the adjustment is timed (the
// library's pause and resume of its timers cost microseconds here, more than
// a tenth of the pass).
void BM_BackwardAdjust(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<KLineBar> bars = f.days;
    for (auto _ : state) {
        bars = f.days;
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        f.info->AdjustDayBars(&f.stock, bars.data(), 0, int(bars.size()) - 1, int(bars.size()), 2, PERIOD_DAY);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_BackwardAdjust)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
