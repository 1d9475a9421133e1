// The portfolio plug-in's figures on real files: the day states of a user
// with 5,000 journal rows over 2,500 trading days and 40 securities, beside
// the work no computation can avoid (each day file read once and each of
// the 2,500 day states written once, at its size); and the holdings statistics over 5,000
// users sharing 20 securities, beside ten runs over 500 users.
// check: BM_ComputeDayStates BM_DayStatesFloor <= 2
// check: BM_Statistics5000Users BM_Statistics500UsersTenTimes <= 1.5
#include "bench/BenchSupport.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/AccountStore.h"
#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/net/LinkFigureMarket.h"
#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/UserDataIO.h"
#include "terminal/market/HistoryFile.h"

#include "platform/fs/Path.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDays = 2500;
constexpr int kRows = 5000;
constexpr int kSecurities = 40;

std::string& BenchRoot()
{
    static std::string root = benchsupport::MakeTempFolder();
    return root;
}

void WriteNative(const std::string& relative, const void* data, size_t size)
{
    const std::filesystem::path p = std::filesystem::path(BenchRoot()) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

std::string CodeOf(int i)
{
    char c[8];
    std::snprintf(c, sizeof c, i < 20 ? "6000%02d" : "0000%02d", i % 20);
    return c;
}
int MarketOf(int i) { return i < 20 ? 1 : 0; }

struct DayStateRig {
    std::vector<int32_t> dates;
    std::unique_ptr<CMinDataIO> link;
    std::unique_ptr<LinkFigureMarket> market;
    std::unique_ptr<CAccountStore> store;
    uint32_t user = 0;

    DayStateRig()
    {
        ResetBusinessTables();
        std::mt19937 rng(89);
        // The calendar: 2,500 weekdays.
        int y = 2016, m = 1, d = 4, wd = 1;
        static const int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        while (int(dates.size()) < kDays) {
            if (wd >= 1 && wd <= 5)
                dates.push_back(y * 10000 + m * 100 + d);
            wd = (wd + 1) % 7;
            if (++d > kLen[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0)) {
                d = 1;
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
        }
        // A day file for every security and the calendar's index.
        std::vector<DayFileRecord> bars(static_cast<size_t>(kDays));
        for (int s = 0; s <= kSecurities; ++s) {
            for (int i = 0; i < kDays; ++i) {
                DayFileRecord& r = bars[size_t(i)];
                std::memset(&r, 0, sizeof r);
                r.date = dates[size_t(i)];
                r.open = r.high = r.low = r.close = uint32_t(1000 + (i * 7 + s * 13) % 900);
            }
            const std::string code = s < kSecurities ? CodeOf(s) : "999999";
            const char* ex = s < kSecurities && MarketOf(s) == 0 ? "sz" : "sh";
            WriteNative(std::string("vipdoc/") + ex + "/lday/" + ex + code + ".day", bars.data(), bars.size() * sizeof bars[0]);
        }
        link = std::make_unique<CMinDataIO>();
        link->SetProgramFolder(benchsupport::ProgramPath(BenchRoot()));
        market = std::make_unique<LinkFigureMarket>(*link);

        // A consistent journal: every security held from the start, bought
        // and sold, all 40 still held at the end.
        std::vector<int32_t> held(kSecurities, 1000);
        std::vector<JournalRecord> rows;
        for (int k = 0; k < kRows; ++k) {
            JournalRecord j;
            std::memset(&j, 0, sizeof j);
            j.date = uint32_t(dates[size_t(k * kDays / kRows)]);
            const int s = int(rng() % kSecurities);
            const bool sell = held[size_t(s)] > 200 && rng() % 2;
            const int32_t q = sell ? -100 : 100;
            held[size_t(s)] += q;
            CopyTextField(j.business, sell ? "4011" : "4012");
            j.kind = MarketOf(s) ? '1' : '0';
            j.currency = '0';
            std::memcpy(j.code, CodeOf(s).data(), 6);
            j.quantity = q;
            j.amount = -int64_t(q) * 10000;
            rows.push_back(j);
        }
        std::vector<HoldingRecord> now;
        for (int s = 0; s < kSecurities; ++s) {
            HoldingRecord h;
            std::memset(&h, 0, sizeof h);
            h.kind = MarketOf(s) ? '1' : '0';
            h.currency = '0';
            std::memcpy(h.code, CodeOf(s).data(), 6);
            h.quantity = held[size_t(s)];
            now.push_back(h);
        }
        store = std::make_unique<CAccountStore>(benchsupport::ProgramPath(BenchRoot()) + "data\\", [] { return std::tm{}; });
        store->AddUser("bench", "pw");
        AccountRecord a;
        std::memset(&a, 0, sizeof a);
        CopyTextField(a.relay, "bench");
        CopyTextField(a.account, "1");
        store->AddAccount(user, a);
        store->WriteHoldings(user, int(now.size()), now.data());
        store->WriteJournal(user, int(rows.size()), rows.data());
        store->SetTradingCalendar(dates);
        store->SetFigureMarket(market.get());
        store->Reload();
    }
};

DayStateRig& DayRig()
{
    static DayStateRig rig;
    return rig;
}

// What a computation leaves: the day states and each security's holding
// periods.
struct DayFigures {
    std::vector<DayState> days;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> periods;
};

DayFigures FiguresOf(DayStateRig& rig)
{
    DayFigures f;
    f.days = rig.store->JournalCaches()[rig.user].days;
    const std::vector<SecurityEntry>* list = rig.store->SecurityList(rig.user);
    if (!list)
        return f;
    for (const SecurityEntry& e : *list) {
        f.periods.emplace_back();
        for (int i = 0; i < e.periodCount && size_t(i) < e.periods.size(); ++i)
            f.periods.back().emplace_back(e.periods[size_t(i)].start, e.periods[size_t(i)].end);
    }
    return f;
}

// The figures of a computation from fresh states, as PrepareDayStates
// leaves them.
DayFigures FreshFigures(DayStateRig& rig)
{
    JournalCache& cache = rig.store->JournalCaches()[rig.user];
    cache.days.assign(size_t(kDays), DayState{});
    cache.computedDays = 0;
    rig.store->ComputeDayStates(rig.user, -1);
    return FiguresOf(rig);
}

bool SameFigures(const DayFigures& a, const DayFigures& b)
{
    if (a.days.size() != b.days.size() || a.periods != b.periods)
        return false;
    for (size_t d = 0; d < a.days.size(); ++d) {
        const DayState& x = a.days[d];
        const DayState& y = b.days[d];
        if (x.firstRow != y.firstRow || x.lastRow != y.lastRow)
            return false;
        for (int c = 0; c < 3; ++c)
            if (x.cash[c] != y.cash[c] || x.quantities[c] != y.quantities[c] || x.values[c] != y.values[c])
                return false;
    }
    return true;
}

void BM_ComputeDayStates(benchmark::State& state)
{
    DayStateRig& rig = DayRig();
    const DayFigures fresh = FreshFigures(rig);
    for (auto _ : state) {
        // Stale states of an earlier computation: all days again, seeded.
        rig.store->JournalCaches()[rig.user].computedDays = 0;
        rig.store->ComputeDayStates(rig.user, -1);
        benchmark::DoNotOptimize(rig.store->JournalCaches()[rig.user].days.data());
    }
    // Over the stale states the figures are those of fresh ones.
    if (fresh.days.empty() || fresh.days.back().quantities[0].empty() || !SameFigures(FiguresOf(rig), fresh))
        state.SkipWithError("the day states computed over stale ones differ from those computed from fresh ones");
    state.counters["securitiesLastDay"] = double(rig.store->JournalCaches()[rig.user].days.back().quantities[0].size());
}
BENCHMARK(BM_ComputeDayStates)->Unit(benchmark::kMillisecond);



void BM_DayStatesFloor(benchmark::State& state)
{
    DayStateRig& rig = DayRig();
    rig.store->ComputeDayStates(rig.user, -1);
    // The states of the series as computed: each day's is written once, at
    // its own size (the largest for every day wrote more than they do), over
    // states of an earlier pass, as the computation writes over stale ones.
    const std::vector<DayState> days = rig.store->JournalCaches()[rig.user].days;
    std::vector<DayState> copies = days;
    for (auto _ : state) {
        for (int s = 0; s < kSecurities; ++s)
            benchmark::DoNotOptimize(rig.link->DayBars(CodeOf(s).c_str(), MarketOf(s)).size());
        for (size_t d = 0; d < days.size(); ++d)
            copies[d] = days[d];
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_DayStatesFloor)->Unit(benchmark::kMillisecond);

struct StatisticsRig {
    std::unique_ptr<CMinDataIO> link;
    std::unique_ptr<LinkFigureMarket> market;
    std::unique_ptr<CUserDataIO> large;
    std::unique_ptr<CUserDataIO> small;

    std::unique_ptr<CUserDataIO> Make(const std::string& folder, int users)
    {
        std::mt19937 rng(static_cast<uint32_t>(users));
        std::vector<UserRecord> list;
        for (int u = 0; u < users; ++u) {
            UserRecord r;
            std::memset(&r, 0, sizeof r);
            r.id = uint32_t(1000 + u);
            list.push_back(r);
            std::vector<HoldingRecord> rows;
            for (int k = 0; k < 6; ++k) {
                HoldingRecord h;
                std::memset(&h, 0, sizeof h);
                const int s = int(rng() % 20);
                h.kind = MarketOf(s) ? '1' : '0';
                std::memcpy(h.code, CodeOf(s).data(), 6);
                h.quantity = int32_t(100 * (1 + rng() % 50));
                rows.push_back(h);
            }
            HoldingRecord cash;
            std::memset(&cash, 0, sizeof cash);
            cash.kind = 'M';
            cash.currency = '0';
            cash.amount = 1000000;
            rows.push_back(cash);
            const std::string id = std::to_string(r.id);
            WriteNative(folder + "/Broker/" + id + "/" + id + ".now", rows.data(), rows.size() * sizeof(HoldingRecord));
        }
        WriteNative(folder + "/Broker/Users.icq", list.data(), list.size() * sizeof(UserRecord));
        auto io = std::make_unique<CUserDataIO>(benchsupport::ProgramPath(BenchRoot()) + folder + "\\", *market);
        io->Start();
        return io;
    }
    StatisticsRig()
    {
        link = std::make_unique<CMinDataIO>();
        link->SetProgramFolder(benchsupport::ProgramPath(BenchRoot()));
        market = std::make_unique<LinkFigureMarket>(*link);
        large = Make("large", 5000);
        small = Make("small", 500);
    }
};

std::unique_ptr<StatisticsRig>& StatRigHolder()
{
    static std::unique_ptr<StatisticsRig> rig;
    return rig;
}

StatisticsRig& StatRig()
{
    if (!StatRigHolder())
        StatRigHolder() = std::make_unique<StatisticsRig>();
    return *StatRigHolder();
}

void BM_Statistics5000Users(benchmark::State& state)
{
    StatisticsRig& rig = StatRig();
    for (auto _ : state) {
        rig.large->ComputeStatistics();
        benchmark::DoNotOptimize(rig.large->Statistics().holders.size());
    }
}
BENCHMARK(BM_Statistics5000Users)->Unit(benchmark::kMillisecond);

void BM_Statistics500UsersTenTimes(benchmark::State& state)
{
    StatisticsRig& rig = StatRig();
    for (auto _ : state)
        for (int i = 0; i < 10; ++i) {
            rig.small->ComputeStatistics();
            benchmark::DoNotOptimize(rig.small->Statistics().holders.size());
        }
}
BENCHMARK(BM_Statistics500UsersTenTimes)->Unit(benchmark::kMillisecond);

// For the record, not checked, and last (it leaves the allocator
// fragmented for what would run after it): from the fresh states
// PrepareDayStates leaves. The allocator has given the freed states' memory
// back to the system by then and takes it again page by page; with
// trimming off (GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000) this
// runs as fast as the floor.
void BM_ComputeDayStatesFromFresh(benchmark::State& state)
{
    DayStateRig& rig = DayRig();
    const DayFigures first = FreshFigures(rig);
    for (auto _ : state) {
        JournalCache& cache = rig.store->JournalCaches()[rig.user];
        cache.days.assign(size_t(kDays), DayState{});
        cache.computedDays = 0;
        rig.store->ComputeDayStates(rig.user, -1);
        benchmark::DoNotOptimize(cache.days.data());
    }
    // Each computation from fresh states gives the figures of the first.
    if (!SameFigures(FiguresOf(rig), first))
        state.SkipWithError("the day states computed from fresh ones differ from run to run");
}
BENCHMARK(BM_ComputeDayStatesFromFresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv, [] {
        StatRigHolder().reset();
        std::error_code ec;
        std::filesystem::remove_all(BenchRoot(), ec);
    });
}
