// The batch over a generated market with local day files, its cache file,
// the flags and the queries.

#include "tests/terminal/pick/PickFixture.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/pick/SmartPickCommand.h"

#include "shared/controls/WaitProgressWnd.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/TerminalFlags.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace {

// A fixed clock, so that header bytes and cache ages can be compared exactly.
constexpr int64_t kNow = 1800000000;

// Scripted host for the batch: confirm, now and cancelAtPump are set by a test, the other fields
// record what the batch did. One host can serve several runs, and its counters add up over them
// until a test resets them.
struct PickHost : ISmartPickHost {
    int confirm = 1;
    int confirms = 0;
    int64_t now = kNow;
    int opened = 0;
    // Range of the latest progress window, which is the number of positions that run still had to
    // compute; -1 until a window is opened.
    int upper = -1;
    int pumps = 0;
    int cancelAtPump = -1; // 1 = the first pump
    bool busySeen = false;
    int ConfirmHistory(HWND) override
    {
        ++confirms;
        return confirm;
    }
    int64_t Now() override { return now; }
    std::unique_ptr<ISmartPickProgress> OpenProgress(HWND, const char*, int up, int step) override;
};

// Keeps its counts in the host because the batch owns and destroys the progress object, while the
// test reads the numbers afterwards. The host must outlive it.
struct PickProgress : ISmartPickProgress {
    explicit PickProgress(PickHost* h) : host(h) {}
    PickHost* host;
    void SetText(const char*) override {}
    void StepIt() override {}
    bool PumpAndCheckCancel() override
    {
        // Sampled during the run, since the flag is expected to be down again by the time RunBatch
        // returns.
        host->busySeen = host->busySeen || TerminalBusyFlag();
        // Incremented before the comparison, so the first pump is 1 and a cancelAtPump of -1 does
        // not match.
        return ++host->pumps == host->cancelAtPump;
    }
};

// Defined here rather than in the class because it creates a PickProgress, which is complete only
// after PickHost.
std::unique_ptr<ISmartPickProgress> PickHost::OpenProgress(HWND, const char*, int up, int step)
{
    EXPECT_EQ(step, 3);
    ++opened;
    upper = up;
    return std::make_unique<PickProgress>(this);
}

// The fixed seed gives the same market on each run. Without extended-market securities the list
// consists of the two exchanges alone.
marketgen::Options PickMarketOptions(int perExchange)
{
    marketgen::Options o;
    o.szCount = perExchange;
    o.shCount = perExchange;
    o.extCount = 0;
    o.seed = 11;
    return o;
}

// Turns bars into day file records with prices in hundredths. The added 0.5 rounds before the cast
// cuts the fraction off: 9.9f * 100 lies just under 990 and would otherwise be stored as 989.
// Dates count up as plain integers, so a series longer than 31 bars would run past the end of the
// month.
std::vector<DayFileRecord> DayRecords(const std::vector<KLineBar>& bars)
{
    std::vector<DayFileRecord> out;
    int32_t date = 20260101;
    for (const KLineBar& b : bars) {
        DayFileRecord r{};
        r.date = date++;
        r.open = uint32_t(b.open * 100 + 0.5f);
        r.high = uint32_t(b.high * 100 + 0.5f);
        r.low = uint32_t(b.low * 100 + 0.5f);
        r.close = uint32_t(b.close * 100 + 0.5f);
        r.amount = b.amount;
        r.volume = b.volume;
        out.push_back(r);
    }
    return out;
}

// A fresh market on disk, a store loaded from it and a running calc engine for each test. The
// globals are reset at both ends because the store, the history settings and the engines are
// reached through them, and a leftover would carry into the next test.
class PickBatch : public ::testing::Test {
protected:
    // The market size is a constructor argument so that a derived fixture can choose it before
    // SetUp generates the files.
    explicit PickBatch(int perExchange = 40) : options(PickMarketOptions(perExchange)) {}
    void SetUp() override
    {
        // The order matters from here on: clean globals first, then the folders, then the files on
        // disk, and only then the store that loads them.
        TableState() = StockTableState{};
        HistoryConfig() = HistorySettings();
        HistoryChangedFlag() = false;
        TerminalBusyFlag() = false;
        AppGlobals().userFolder = folder.winPath();
        AppGlobals().programFolder = folder.winPath();
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // Set after the load so that these values stand. The data date goes into the cache header
        // and is the day the listing age is counted to.
        TableState().dataDate = 20261216;
        TableState().tradingDate = 0; // no live bar: the files as they are
        // WriteHistory writes below this root, so it has to be set before a test asks for day
        // files.
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        ASSERT_EQ(InitCalcEngine(), 1);
    }
    void TearDown() override
    {
        // Drops the engine that RunSmartPickCommand may have left in the global, before the calc
        // engine and the store are taken down.
        SetSmartPickEngine(nullptr);
        DeleteCalcEngine();
        plat::SetMessageBoxHook(nullptr);
        store.reset();
        TableState() = StockTableState{};
        HistoryChangedFlag() = false;
        AppGlobals().userFolder.clear();
        AppGlobals().programFolder.clear();
    }
    void WriteHistory(int days)
    {
        marketgen::HistoryOptions h;
        h.dayCount = days;
        // A handful of securities with day files is enough; the others stay free for
        // ShareWithoutHistory.
        h.maxSecurities = 5;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market, h);
    }
    // The n-th share of the list without local history.
    int16_t ShareWithoutHistory(int n) const
    {
        // The file test comes before n-- in the condition, so n counts down only on shares without
        // a day file: n = 1 passes over the first such share and returns the second. The disk is
        // looked at on each call, so a share drops out once bars are written for it. Returns -1
        // when there are too few.
        std::vector<int16_t> list(12000);
        const int count = store->ListStocksByKind(3, 0x81, list.data());
        for (int i = 0; i < count; ++i) {
            const StockRecord* r = store->GetStock(list[size_t(i)]);
            if (!plat::FileExists(GetDayFilePath(r)) && n-- == 0)
                return list[size_t(i)];
        }
        return -1;
    }
    void WriteBars(int16_t number, const std::vector<KLineBar>& bars)
    {
        const std::string path = GetDayFilePath(store->GetStock(number));
        // The path is cut behind its last backslash, leaving the folder, which may not exist yet
        // for a share without history.
        plat::CreateDirectories(path.substr(0, path.find_last_of('\\') + 1));
        const std::vector<DayFileRecord> r = DayRecords(bars);
        ASSERT_TRUE(plat::WriteFileAtomic(path, r.data(), r.size() * sizeof(DayFileRecord)));
    }
    // The length the batch's list should have: both kinds added up. The second call may overwrite
    // the buffer because just the counts are used.
    int ListCount() const
    {
        std::vector<int16_t> list(12000);
        return store->ListStocksByKind(3, 0x81, list.data()) + store->ListStocksByKind(3, 0x02, list.data());
    }
    std::string Cache() const
    {
        std::string bytes;
        plat::ReadWholeFile(CSmartPickEngine::CachePath(), bytes);
        return bytes;
    }
    void SetCache(const std::string& bytes) { ASSERT_TRUE(plat::WriteFileAtomic(CSmartPickEngine::CachePath(), bytes)); }
    // Each run gets a new engine, so what one run passes to the next is the cache file and the
    // global flags, not engine state. The engine is returned for queries and keeps a pointer to
    // the host given here.
    std::unique_ptr<CSmartPickEngine> Run(PickHost& host, int expected = 1)
    {
        auto engine = std::make_unique<CSmartPickEngine>(nullptr);
        engine->SetHost(&host);
        EXPECT_EQ(engine->RunBatch(), expected);
        return engine;
    }
    // The nine header bytes: time and date as 32-bit values, low byte first, then the version. For
    // kNow, which is 0x6B49D200, the first four bytes are 00 D2 49 6B.
    static std::string Header(int64_t time, int32_t date, uint8_t version = 1)
    {
        std::string h(9, '\0');
        for (int k = 0; k < 4; ++k) {
            h[size_t(k)] = char(uint32_t(time) >> (8 * k));
            h[size_t(4 + k)] = char(uint32_t(date) >> (8 * k));
        }
        h[8] = char(version);
        return h;
    }
    static void ExpectSameResults(const CSmartPickEngine& a, const CSmartPickEngine& b)
    {
        // A fatal check, because the loop below uses a's count to index into both engines.
        ASSERT_EQ(a.count(), b.count());
        for (int i = 0; i < a.count(); ++i) {
            EXPECT_EQ(a.patternCode(i), b.patternCode(i)) << i;
            EXPECT_EQ(a.stockFlags(i), b.stockFlags(i)) << i;
            EXPECT_STREQ(a.code(i), b.code(i)) << i;
        }
    }

    marketgen::Options options;
    marketgen::Market market;
    marketgen::HistoryWritten written;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
};

} // namespace

// Pins the file layout and the reuse of a fresh cache. Ages are measured against the time in the
// header, so 1800 seconds later the second run has to answer from the file.
TEST_F(PickBatch, FullRunWritesTheCacheAndAFreshCacheAnswers)
{
    WriteHistory(120);
    PickHost host;
    auto first = Run(host);
    const int count = ListCount();
    ASSERT_GT(count, 20);
    ASSERT_EQ(first->count(), count);
    EXPECT_EQ(host.opened, 1);
    EXPECT_EQ(host.upper, count);
    EXPECT_TRUE(host.busySeen);
    EXPECT_FALSE(TerminalBusyFlag());

    const std::string bytes = Cache();
    // Nine header bytes, then twelve per security: six for the code without a terminator, four for
    // the flags, two for the pattern. Record i starts at 9 + 12 * i.
    ASSERT_EQ(bytes.size(), size_t(9 + 12 * count));
    EXPECT_EQ(bytes.substr(0, 9), Header(kNow, 20261216));
    for (int i = 0; i < count; ++i) {
        const char* r = bytes.data() + 9 + 12 * i;
        EXPECT_EQ(std::string(r, 6), std::string(first->code(i))) << i;
        int32_t flags;
        int16_t pattern;
        // Copied out rather than read through a cast pointer, since the odd header length leaves
        // these fields unaligned.
        std::memcpy(&flags, r + 6, 4);
        std::memcpy(&pattern, r + 10, 2);
        EXPECT_EQ(flags, first->stockFlags(i));
        EXPECT_EQ(pattern, first->patternCode(i));
        EXPECT_STREQ(first->code(i), store->GetStock(first->stockNumber(i))->code);
    }

    // Half an hour later: no question, no progress window, the same answers.
    host.now = kNow + 1800;
    auto second = Run(host);
    EXPECT_TRUE(second->answeredFromCache());
    EXPECT_EQ(host.opened, 1);
    // Still one question over both runs: the cached answer comes before the host is asked.
    EXPECT_EQ(host.confirms, 1);
    ExpectSameResults(*first, *second);
    EXPECT_EQ(Cache(), bytes);
}

TEST_F(PickBatch, AShorterCacheIsCompletedAndAppended)
{
    WriteHistory(120);
    PickHost host;
    auto full = Run(host);
    const std::string bytes = Cache();
    const int count = full->count();
    // Keeps the header and seven whole records, 93 bytes. They are taken over, and the progress
    // range shrinks to the positions that are left.
    SetCache(bytes.substr(0, 9 + 12 * 7));
    host.now = kNow + 60;
    auto resumed = Run(host);
    EXPECT_FALSE(resumed->answeredFromCache());
    EXPECT_EQ(host.opened, 2);
    EXPECT_EQ(host.upper, count - 7);
    ExpectSameResults(*full, *resumed);
    // The first run's header stays; the rest follows its records.
    EXPECT_EQ(Cache(), bytes);
}

// Each case writes its own file and sets its own clock and flag, so the cases do not depend on
// their order. The results must equal the full run either way; what differs is whether the batch
// had to compute them.
TEST_F(PickBatch, UnusableCachesAreRecomputed)
{
    WriteHistory(40);
    PickHost host;
    auto full = Run(host);
    const std::string bytes = Cache();
    const std::string records = bytes.substr(9);
    // The age limit is one hour, exclusive: 3599 seconds is accepted and 3600 is not. The case of
    // 24 h 10 min catches an age taken from the time of day alone, which would come out as ten
    // minutes. Surplus bytes behind a complete set of records, torn or whole, do not spoil the
    // cache.
    struct Case {
        const char* what;
        std::string file;
        int64_t now;
        bool historyChanged;
        bool fromCache;
    } cases[] = {
        {"shorter than a header", bytes.substr(0, 5), kNow + 10, false, false},
        {"another version", Header(kNow, 20261216, 2) + records, kNow + 10, false, false},
        {"another data date", Header(kNow, 20261215) + records, kNow + 10, false, false},
        {"an hour old", bytes, kNow + 3600, false, false},
        {"24 h 10 min old", bytes, kNow + 24 * 3600 + 600, false, false},
        {"written in the future", bytes, kNow - 60, false, false},
        {"day files downloaded since", bytes, kNow + 10, true, false},
        {"a torn record at the end", bytes + std::string(5, 'x'), kNow + 10, false, true},
        {"more records than the list", bytes + records.substr(0, 24), kNow + 10, false, true},
        {"59 minutes old", bytes, kNow + 3599, false, true},
    };
    for (const Case& c : cases) {
        SetCache(c.file);
        // Set again in each round because a run is expected to clear it.
        HistoryChangedFlag() = c.historyChanged;
        host.now = c.now;
        const int opened = host.opened;
        auto again = Run(host);
        EXPECT_EQ(again->answeredFromCache(), c.fromCache) << c.what;
        EXPECT_EQ(host.opened, opened + (c.fromCache ? 0 : 1)) << c.what;
        EXPECT_FALSE(HistoryChangedFlag()) << c.what;
        ExpectSameResults(*full, *again);
        // A recomputed cache is a new file with the time of this run in its header, unlike a
        // resumed one, which keeps the header it had.
        if (!c.fromCache) {
            EXPECT_EQ(Cache(), Header(c.now, 20261216) + records) << c.what;
        }
    }
}

TEST_F(PickBatch, RecordsOfOtherSecuritiesAreNotTaken)
{
    // The list changed within the data day: the first two positions now
    // hold each other's securities in the file.
    WriteHistory(120);
    PickHost host;
    auto full = Run(host);
    std::string bytes = Cache();
    std::string swapped = bytes;
    // Both pieces come from the untouched copy; after the first replace, swapped no longer holds
    // the first record. The records lie at bytes 9 to 20 and 21 to 32.
    swapped.replace(9, 12, bytes.substr(21, 12));
    swapped.replace(21, 12, bytes.substr(9, 12));
    // Two equal records would make the swap invisible and the test empty.
    ASSERT_NE(swapped, bytes);
    SetCache(swapped);
    host.now = kNow + 60;
    auto again = Run(host);
    EXPECT_FALSE(again->answeredFromCache());
    ExpectSameResults(*full, *again);
    // Just the records are compared, so the time in the header is left open here.
    EXPECT_EQ(Cache().substr(9), bytes.substr(9));
}

// The batch pumps at position 0 and again at position 10, so the pump number picks where it stops.
// Stopping before anything was computed is a failure, while a computed prefix counts as a result
// and is saved for the next run.
TEST_F(PickBatch, CancelKeepsThePrefixAndTheNextRunResumes)
{
    WriteHistory(40);
    PickHost reference;
    auto full = Run(reference);
    const std::string bytes = Cache();
    const int count = full->count();
    ASSERT_GT(count, 20);

    // Without this the run would be answered from the reference run's cache and would not pump at
    // all.
    DeleteFile(CSmartPickEngine::CachePath().c_str());
    PickHost host;
    host.cancelAtPump = 1; // at position 0: nothing reached
    auto none = Run(host, 0);
    EXPECT_FALSE(TerminalBusyFlag());

    // The count goes on across runs; it has to start over for the second pump of this run to be
    // number 2.
    host.pumps = 0;
    host.cancelAtPump = 2; // at position 10
    auto part = Run(host, 1);
    EXPECT_EQ(part->count(), 10);
    EXPECT_EQ(Cache().size(), size_t(9 + 12 * 10));

    host.cancelAtPump = -1;
    host.now = kNow + 60;
    auto rest = Run(host);
    EXPECT_EQ(host.upper, count - 10);
    ExpectSameResults(*full, *rest);
    // Equal down to the header: the cancelled run started at kNow like the reference, and the
    // resumed one left that time in place.
    EXPECT_EQ(Cache(), bytes);
}

// A refusal ends the run before a progress window or a cache file exists. No day files are written
// in this test, so the accepted run at the end also shows that securities without history still
// take their places in the list.
TEST_F(PickBatch, DeclinedHistoryQuestionGivesNothing)
{
    PickHost host;
    host.confirm = 0;
    auto engine = Run(host, 0);
    EXPECT_EQ(host.opened, 0);
    EXPECT_FALSE(plat::FileExists(CSmartPickEngine::CachePath()));
    // The command keeps no engine then.
    EXPECT_EQ(RunSmartPickCommand(nullptr, &host), 0);
    EXPECT_EQ(SmartPickEngine(), nullptr);
    host.confirm = 1;
    EXPECT_EQ(RunSmartPickCommand(nullptr, &host), 1);
    ASSERT_NE(SmartPickEngine(), nullptr);
    EXPECT_EQ(SmartPickEngine()->count(), ListCount());
}

TEST_F(PickBatch, ShortHistoriesAndMissingCloses)
{
    // 20 bars: flags but no pattern; 3 bars: no signal bits; 0 bars too.
    const int16_t twenty = ShareWithoutHistory(0), three = ShareWithoutHistory(1), none = ShareWithoutHistory(2);
    // All four shares are picked before any bars are written; afterwards the first two would no
    // longer count as being without history and the numbering would shift.
    const int16_t noClose = ShareWithoutHistory(3);
    ASSERT_GE(noClose, 0);
    std::vector<KLineBar> bars;
    for (int i = 0; i < 29; ++i)
        bars.push_back(picktest::Body(10 + 0.1f * float(i % 7), 10 + 0.1f * float((i + 3) % 7)));
    WriteBars(twenty, std::vector<KLineBar>(bars.begin(), bars.begin() + 20));
    WriteBars(three, std::vector<KLineBar>(bars.begin(), bars.begin() + 3));
    // Changed in the loaded record, which the batch reads. A security without a stored close keeps
    // its position but gets flags of -1, no pattern and an empty code.
    store->GetStock(noClose)->storedClose = 0;
    PickHost host;
    auto engine = Run(host);
    for (int i = 0; i < engine->count(); ++i) {
        const int16_t n = engine->stockNumber(i);
        if (n == twenty || n == three || n == none) {
            EXPECT_EQ(engine->patternCode(i), 0) << n;
            // A short history is not an error: the flags that need no bars are still there, and -1
            // stays reserved for securities that could not be judged.
            EXPECT_NE(engine->stockFlags(i), -1) << n;
            if (n != twenty) {
                // 0x3F00 covers the six signal bits, 0x100 to 0x2000.
                EXPECT_EQ(engine->stockFlags(i) & 0x3F00, 0) << n;
            }
            EXPECT_STREQ(engine->code(i), store->GetStock(n)->code);
        }
        if (n == noClose) {
            EXPECT_EQ(engine->stockFlags(i), -1);
            EXPECT_EQ(engine->patternCode(i), 0);
            EXPECT_STREQ(engine->code(i), "");
            // A value of -1 has each bit set, so a bare bit test would let it through; the
            // conditions have to refuse it explicitly.
            int16_t out[CSmartPickEngine::kMaxStocks];
            for (int c : {201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 301})
                for (int k = 0; k < engine->GetStocksByCondition(c, out); ++k)
                    EXPECT_NE(out[k], noClose) << c;
        }
    }
    // Three bars never ask the signal formulas, even bars that would pass.
    std::vector<KLineBar> rising(3, picktest::Body(10, 10));
    // A jump from 10 to 12 on the last bar. The bars are handed over directly, without a batch or
    // a day file.
    rising[2] = picktest::Body(10, 12);
    CSmartPickEngine direct(nullptr);
    EXPECT_EQ(direct.ComputeStockFlags(three, rising.data(), 3) & 0x3F00, 0);
}

TEST_F(PickBatch, SignalFormulasOnTheLastBar)
{
    const int16_t share = ShareWithoutHistory(0);
    // MTM (12) crosses above zero on the last bar only.
    std::vector<KLineBar> bars(26, picktest::Body(10, 10));
    // Bar 24 closes at 9.9 against 10 twelve bars earlier, a momentum of -0.1; bar 25 closes at
    // 10.5 against 10, which is +0.5. The crossing therefore shows with 26 bars and not with 25,
    // where bar 24 is the last.
    bars[24] = picktest::Body(10, 9.9f);
    bars[25] = picktest::Body(9.9f, 10.5f);
    CSmartPickEngine engine(nullptr);
    EXPECT_EQ(engine.TestSignalFormula(share, bars.data(), 26, "MTM买入"), 1);
    EXPECT_EQ(engine.TestSignalFormula(share, bars.data(), 25, "MTM买入"), 0);
    // A name the engine does not know counts as no signal.
    EXPECT_EQ(engine.TestSignalFormula(share, bars.data(), 26, "没有的公式"), 0);
    EXPECT_EQ(engine.ComputeStockFlags(share, bars.data(), 26) & 0x2000, 0x2000);
    // Without the condition formulas nothing passes.
    CalcInterface bare;
    // The formula is hidden in a separate interface, so the terminal's own engine stays complete
    // for the other tests.
    picktest::HideFormula(bare, 1, "MTM买入");
    engine.SetCalcEngine(&bare);
    EXPECT_EQ(engine.TestSignalFormula(share, bars.data(), 26, "MTM买入"), 0);
    EXPECT_EQ(engine.ComputeStockFlags(share, bars.data(), 26) & 0x2000, 0);
}

// The six signals of one security share their result lines; each asked on
// its own, on lines of its own, gives the same bit. Random walks of several
// lengths, on the terminal's engine and on one without the KDJ and the MACD
// conditions (the runs after a missing formula still see fresh values).
TEST_F(PickBatch, SharedSignalLinesGiveTheBitsOfSignalsAskedAlone)
{
    const int16_t share = ShareWithoutHistory(0);
    // The order is the bit order: name k belongs to kPickSignalFirst << k, from 0x100 for the
    // first to 0x2000 for the last.
    const char* const names[6] = {"BIAS买入", "SAR买入", "KDJ买入", "RSI买入", "MACD买入", "MTM买入"};
    CalcInterface fewer;
    picktest::HideFormula(fewer, 1, "KDJ买入");
    picktest::HideFormula(fewer, 1, "MACD买入");
    // A fixed seed, so a failing length and series can be repeated.
    std::mt19937 rng(31);
    std::normal_distribution<float> step(0.0f, 0.03f);
    int raised = 0;
    // A null engine stands for the terminal's own.
    for (CalcInterface* calc : {static_cast<CalcInterface*>(nullptr), &fewer}) {
        CSmartPickEngine engine(nullptr);
        engine.SetCalcEngine(calc);
        // Starts at 4, because with three bars ComputeStockFlags does not ask the formulas while
        // TestSignalFormula might still pass.
        for (const int length : {4, 5, 12, 26, 60, 120, 200}) {
            for (int series = 0; series < 12; ++series) {
                SCOPED_TRACE(std::to_string(length) + " bars, series " + std::to_string(series));
                std::vector<KLineBar> bars;
                float close = 10;
                for (int i = 0; i < length; ++i) {
                    const float open = close;
                    close = std::max(0.5f, close * (1 + step(rng)));
                    bars.push_back(picktest::Body(open, close));
                }
                int32_t alone = 0;
                for (int k = 0; k < 6; ++k)
                    if (engine.TestSignalFormula(share, bars.data(), int16_t(length), names[k]))
                        alone |= kPickSignalFirst << k;
                EXPECT_EQ(engine.ComputeStockFlags(share, bars.data(), int16_t(length)) & 0x3F00, alone);
                raised += alone != 0;
            }
        }
    }
    // If no walk raised a signal, the comparisons above would hold with zeros on both sides and
    // show nothing.
    EXPECT_GT(raised, 5) << "signals were raised";
}

// The batch's one hand-over of a security's bars gives the pattern and the
// flags that EvaluatePatterns and ComputeStockFlags give apart: random walks
// with bodies and shadows of every length class (too short for the signals,
// for the patterns, for the position, and long), on the terminal's engine
// and on one without the "ZXNH" line and the KDJ condition; a number of no
// security gives -1 and no pattern.
TEST_F(PickBatch, OneHandOverGivesThePatternAndFlagsOfTheSeparateCalls)
{
    const int16_t share = ShareWithoutHistory(0);
    const StockRecord* record = store->GetStock(share);
    CalcInterface fewer;
    picktest::HideFormula(fewer, 0, "ZXNH");
    picktest::HideFormula(fewer, 1, "KDJ买入");
    std::mt19937 rng(5);
    std::normal_distribution<float> step(0.0f, 0.03f);
    std::uniform_real_distribution<float> part(0.0f, 1.0f);
    int patterns = 0, raised = 0;
    for (CalcInterface* calc : {static_cast<CalcInterface*>(nullptr), &fewer}) {
        CSmartPickEngine engine(nullptr);
        engine.SetCalcEngine(calc);
        for (const int length : {3, 4, 20, 21, 29, 30, 60, 200}) {
            for (int series = 0; series < 40; ++series) {
                SCOPED_TRACE(std::to_string(length) + " bars, series " + std::to_string(series));
                std::vector<KLineBar> bars;
                float close = 5 + 20 * part(rng);
                for (int i = 0; i < length; ++i) {
                    const float open = close * (1 + step(rng) * 0.3f);
                    close = std::max(0.5f, close * (1 + step(rng)));
                    // High and low are built outwards from the body, so each bar stays consistent:
                    // low <= open and close <= high.
                    const float high = std::max(open, close) * (1 + 0.01f * part(rng));
                    const float low = std::min(open, close) * (1 - 0.01f * part(rng));
                    bars.push_back(picktest::Bar(open, high, low, close));
                }
                const int16_t n = int16_t(length);
                int16_t apart = 0;
                // Repeats the batch's rule by hand: patterns are looked for from 21 bars on, at
                // the last bar, and a result of zero or less means none, whatever was left in the
                // output.
                if (n <= 20 || engine.EvaluatePatterns(record, bars.data(), n, int16_t(n - 1), &apart, 1) <= 0)
                    apart = 0;
                const int32_t flags = engine.ComputeStockFlags(share, bars.data(), n);
                // Starts at a value that is not expected back, so the check also shows that the
                // output is written when there is no pattern.
                int16_t pattern = -1;
                EXPECT_EQ(engine.EvaluateSecurity(share, bars.data(), n, &pattern), flags);
                EXPECT_EQ(pattern, apart);
                patterns += apart != 0;
                raised += (flags & 0x3F00) != 0;
            }
        }
        int16_t pattern = -1;
        EXPECT_EQ(engine.EvaluateSecurity(-5, nullptr, 0, &pattern), -1);
        EXPECT_EQ(pattern, 0);
    }
    EXPECT_GT(patterns, 10) << "patterns were found";
    EXPECT_GT(raised, 10) << "signals were raised";
}

// Writes the figures into the loaded record and computes the flags without bars, which leaves the
// signal bits out of play. The cases sit on both sides of each limit.
TEST_F(PickBatch, FundamentalFlagsAndConditions)
{
    const int16_t share = ShareWithoutHistory(0);
    StockRecord* r = store->GetStock(share);
    // Size: up to 4500 tradable gives 0x04, up to 15000 gives 0x02, above that neither. Profit is
    // scaled to a year and divided by the shares: 3000 over 6 months on 10000 shares is 0.6, the
    // same as 6000 over 12, and sets no profit bit; 0.5999 gives 0x08, 0.0999 gives 0x10, a loss
    // gives 0x18. The last three figures lose their bits when each is one lower. With 0.5 shares
    // the per-share values are not used.
    struct Case {
        float tradable, shares, profit, months, assets, reserve, retained;
        int32_t flags; // without the new-listing bit
    } cases[] = {
        {4500, 10000, 6000, 12, 250000, 150000, 50000, 0x04 | 0x00 | 0x20 | 0x40 | 0x80},
        {4501, 10000, 5999, 12, 249999, 149999, 49999, 0x02 | 0x08},
        {15000, 10000, 3000, 6, 0, 0, 0, 0x02 | 0x00},
        {15001, 10000, 999, 12, 0, 0, 0, 0x10},
        {100, 10000, -1, 12, 0, 0, 0, 0x04 | 0x18},
        {100, 10000, 0, 12, 0, 0, 0, 0x04 | 0x10},
        {100, 0.5f, 5000, 12, 1e9f, 1e9f, 1e9f, 0x04 | 0x08},
        {100, 10000, 9000, 0, 0, 0, 0, 0x04 | 0x08}, // no months: average, not a division by 0
    };
    CSmartPickEngine engine(nullptr);
    for (const Case& c : cases) {
        r->tradableShares = c.tradable;
        r->finance[FIN_ZGB] = c.shares;
        r->finance[FIN_JLY] = c.profit;
        r->reportMonths = c.months;
        r->finance[FIN_JZC] = c.assets;
        r->finance[FIN_ZBGJJ] = c.reserve;
        r->finance[FIN_WFPLY] = c.retained;
        // The new-listing bit is masked out because the listing date comes from the generated
        // market; it is tested below.
        EXPECT_EQ(engine.ComputeStockFlags(share, nullptr, 0) & ~kPickNewListing, c.flags) << c.tradable;
    }
    // Listed 120 days before the data date is new, 121 is not.
    r->listingDate = 20260818;
    // Counted in calendar days: 13 left in August, then 30, 31, 30 and 16 make 120. Subtracting
    // the two date numbers would give 398.
    EXPECT_EQ(engine.ComputeStockFlags(share, nullptr, 0) & kPickNewListing, kPickNewListing);
    r->listingDate = 20260817;
    EXPECT_EQ(engine.ComputeStockFlags(share, nullptr, 0) & kPickNewListing, 0);
    EXPECT_EQ(engine.ComputeStockFlags(-5, nullptr, 0), -1);
}

// The bits 0x08 and 0x10 are read together as one value, so 0x18 is a case of its own: 211 wants
// exactly 0x08, 212 exactly 0x10 and 213 both. The size bits 0x02 and 0x04 must both be clear
// where a condition means the remaining size, as in 203 and 210. Conditions 301 to 306 test 0x100
// << (condition - 301). Flags of -1 and numbers outside the two ranges match nothing.
TEST(PickConditions, FlagTests)
{
    struct Case {
        int condition;
        int32_t flags;
        int expected;
    } cases[] = {
        {201, 0x05, 1}, {201, 0x04, 0}, {202, 0x03, 1}, {203, 0x01, 1}, {203, 0x05, 0},
        {204, 0x04, 1}, {204, 0x0C, 0}, {205, 0x0C, 1}, {206, 0x14, 1}, {206, 0x1C, 0},
        {207, 0x02, 1}, {208, 0x0A, 1}, {209, 0x12, 1}, {210, 0x00, 1}, {210, 0x08, 0},
        {210, 0x02, 0}, {211, 0x08, 1}, {212, 0x10, 1}, {213, 0x18, 1}, {213, 0x1C, 1},
        {213, 0x1A, 1}, {213, 0x10, 0}, {214, 0x60, 1}, {214, 0x20, 0}, {215, 0x64, 1},
        {215, 0x62, 0}, {216, 0x80, 1}, {216, 0x7F, 0}, {301, 0x100, 1}, {306, 0x2000, 1},
        {306, 0x1000, 0}, {305, 0x1000, 1}, {210, -1, 0},   {213, -1, 0},   {301, -1, 0},
        {200, 0x00, 0}, {217, 0x00, 0}, {300, 0x3F00, 0}, {307, 0x3F00, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSmartPickEngine::MatchCondition(c.condition, c.flags), c.expected) << c.condition << " " << c.flags;
}

namespace {

class PickWholeMarket : public PickBatch {
protected:
    // 3500 on each exchange makes 7000 securities, enough to pass the limit once they are all
    // listed.
    PickWholeMarket() : PickBatch(3500) {}
    // Every security an A share: more than the 6000 positions.
    void MakeAllAShares()
    {
        // Rewrites the codes in the loaded records, so it has to run before the batch builds its
        // list. Seven bytes hold six characters and the terminator; an index below 3500 fits the
        // four digits.
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < store->Count(m); ++i)
                std::snprintf(store->Records(m)[i].code, 7, m == 0 ? "00%04d" : "60%04d", i);
    }
};

} // namespace

TEST_F(PickWholeMarket, TheListStopsAt6000)
{
    MakeAllAShares();
    // Makes sure there is something to cut off.
    ASSERT_GT(ListCount(), CSmartPickEngine::kMaxStocks);
    PickHost host;
    auto engine = Run(host);
    EXPECT_EQ(engine->count(), CSmartPickEngine::kMaxStocks);
    EXPECT_EQ(Cache().size(), size_t(9 + 12 * CSmartPickEngine::kMaxStocks));
    int16_t out[CSmartPickEngine::kMaxStocks];
    EXPECT_LE(engine->GetStocksByCondition(210, out), CSmartPickEngine::kMaxStocks);
    // There are no day files here, so each position has pattern 0 and the query fills the buffer
    // to its last element.
    EXPECT_EQ(engine->GetStocksByPattern(0, out), CSmartPickEngine::kMaxStocks);
    // The first 6000 of the list, in list order.
    std::vector<int16_t> list(12000);
    store->ListStocksByKind(3, 0x81, list.data());
    // The step samples seven positions, from 0 to 5982, instead of comparing the whole list.
    for (int i = 0; i < CSmartPickEngine::kMaxStocks; i += 997)
        EXPECT_EQ(engine->stockNumber(i), list[size_t(i)]) << i;
}

namespace {

// The running terminal's progress window, pictured at its first step and
// cancelled at its second pump.
struct PicturedHost : CWindowedPickHost {
    int pumps = 0;
    bool pictured = false;
    std::string text;
    // Wraps the real progress window and passes the calls on, so the batch drives the actual
    // window while the test looks at it.
    struct Watch : ISmartPickProgress {
        PicturedHost* host;
        std::unique_ptr<ISmartPickProgress> inner;
        void SetText(const char* t) override { inner->SetText(t); }
        void StepIt() override
        {
            // The real step comes first, so that the picture shows the window after it has
            // advanced.
            inner->StepIt();
            if (host->pictured)
                return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == u"WaitProgress"_qs && w->isVisible()) {
                    const auto dir = qortest::BuildDir() / "gallery" / "pick";
                    std::filesystem::create_directories(dir);
                    // Takes its value from save, so a picture that could not be written is tried
                    // again at the next step.
                    host->pictured = w->grab().save(QString::fromStdString((dir / "progress.png").string()));
                    if (auto* label = w->findChild<QLabel*>(QString::number(CWaitProgressWnd::kTextId)))
                        host->text = label->text().toStdString();
                }
        }
        // A cancel from the real window is reported first; otherwise the second pump, at position
        // 10, ends the batch.
        bool PumpAndCheckCancel() override { return inner->PumpAndCheckCancel() || ++host->pumps == 2; }
    };
    // Answers yes without showing a question, which nobody could answer in a test.
    int ConfirmHistory(HWND) override { return 1; }
    std::unique_ptr<ISmartPickProgress> OpenProgress(HWND owner, const char* t, int upper, int step) override
    {
        auto w = std::make_unique<Watch>();
        w->host = this;
        // The call names the base class because the plain name would come back to this override.
        w->inner = CWindowedPickHost::OpenProgress(owner, t, upper, step);
        return w;
    }
};

} // namespace

// The command reports success although the run is cancelled, because ten positions were finished
// by the second pump; the engine it keeps holds just those.
TEST_F(PickBatch, TheProgressWindowOfTheRunningTerminal)
{
    WriteHistory(40);
    PicturedHost host;
    EXPECT_EQ(RunSmartPickCommand(nullptr, &host), 1);
    EXPECT_TRUE(host.pictured);
    EXPECT_FALSE(host.text.empty());
    // The name of the first security, shown in its own script.
    EXPECT_EQ(host.text.find('?'), std::string::npos) << host.text;
    // The command has to have stored its engine in the global before the count can be read from
    // it.
    ASSERT_NE(SmartPickEngine(), nullptr);
    EXPECT_EQ(SmartPickEngine()->count(), 10);
    // The window is gone with the batch.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == u"WaitProgress"_qs && w->isVisible());
}
