// Local history files: generated files read back, readers, merges, cache,
// dates and bad input.
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/PeriodBars.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "tests/support/AnsweringNotice.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <vector>

namespace {

StockRecord MakeStockHistoryFileTest(const char* code, int market, int decimals = 2)
{
    StockRecord r {};
    std::strncpy(r.code, code, sizeof r.code - 1);
    r.market = uint8_t(market);
    r.priceDecimals = uint8_t(decimals);
    r.lotSize = 100;
    r.amountMultiplier = 1;
    return r;
}

// Builds a day record from a yyyymmdd date and a close in the file's integer units: 500 reads back
// as 5.00 for a two-decimal share.
DayFileRecord Day(int32_t date, uint32_t close) { return marketgen::FlatDayRecord(date, close); }

// Copies the elements' memory as it stands, so T must be a plain type whose layout is that of the
// file.
template <typename T>
std::string BytesHistoryFileTest(const std::vector<T>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// Points the global history settings at a temporary folder and starts each test with an empty
// table state. Message boxes are answered by a handler that keeps their texts, so a test can check
// both what was asked and what followed from the answer.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything goes back to its default before the folders are set, so a switch such as
        // dayWriteDisk cannot leak in from another test.
        HistoryConfig() = HistorySettings();
        HistoryConfig().historyRoot = tmp.winPath() + "vipdoc\\";
        HistoryConfig().userFolder = tmp.winPath();
        saved = TableState();
        TableState() = StockTableState();
        messages.clear();
        qortest::AnswerNotices([this](HWND, const QString& text, const QString&, UINT type) {
            messages.push_back(text);
            // The low four bits of the type hold the button set. Only boxes with OK and Cancel get
            // the test's chosen answer; the others get OK.
            return (type & 0xF) == MB_OKCANCEL ? answer : IDOK;
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it must be removed before the fixture is
        // destroyed.
        qortest::AnswerNotices({});
        TableState() = saved;
        HistoryConfig() = HistorySettings();
    }
    // Reads the whole day file back through the public reader. The capacity is one more than the
    // number of records, so the buffer is cut down to the count the reader returns.
    std::vector<int32_t> DatesOfDayFile(const StockRecord& r)
    {
        std::vector<KLineBar> bars(size_t(GetHistoryCapacity(&r, PERIOD_DAY, 1)));
        bars.resize(size_t(ReadHistoryFile(&r, bars.data(), int(bars.size()), PERIOD_DAY, 1)));
        std::vector<int32_t> d;
        for (auto& b : bars)
            d.push_back(b.date);
        return d;
    }
    qortest::TempFolder tmp;
    StockTableState saved;
    std::vector<QString> messages;
    int answer = IDOK;
};

TEST_F(HistoryFileTest, GeneratedFilesReadBackBarForBar)
{
    marketgen::Options o;
    o.szCount = 30;
    o.shCount = 30;
    o.extCount = 0;
    const marketgen::Market m = marketgen::Generate(o);
    marketgen::HistoryOptions h;
    h.dayCount = 600;
    h.maxSecurities = 12;
    const auto w = marketgen::WriteHistory(HistoryConfig().historyRoot, tmp.winPath(), m, h);
    // The limit of 12 holds for each of the two markets, which gives 24 securities. The check also
    // keeps the loop below from passing on an empty list.
    ASSERT_EQ(w.securities.size(), 24u);
    for (size_t s = 0; s < w.securities.size(); ++s) {
        const StockRecord* r = w.securities[s];
        const auto& want = w.day[s];
        // The capacity is the number of records plus one, the room that a bar for today takes.
        ASSERT_EQ(GetHistoryCapacity(r, PERIOD_DAY, 1), int(want.size()) + 1);
        std::vector<KLineBar> bars(want.size() + 1);
        ASSERT_EQ(ReadHistoryFile(r, bars.data(), int(bars.size()), PERIOD_DAY, 1), int(want.size()));
        const float unit = GetDayPriceUnit(r);
        const bool fund = IsFundKind(GetStockKind(r->market, r->code));
        for (size_t i = 0; i < want.size(); ++i) {
            // Fund prices before kFundTenfoldEnd are stored in units ten times as large, so the
            // reader multiplies them by ten more.
            const float f = fund && want[i].date < kFundTenfoldEnd ? 10.0f : 1.0f;
            ASSERT_EQ(bars[i].date, want[i].date);
            ASSERT_FLOAT_EQ(bars[i].open, float(want[i].open) * unit * f);
            ASSERT_FLOAT_EQ(bars[i].close, float(want[i].close) * unit * f);
            ASSERT_EQ(bars[i].volume, want[i].volume);
        }
        std::vector<KLineBar> m5(w.min5.size());
        ASSERT_EQ(ReadHistoryFile(r, m5.data(), int(m5.size()), PERIOD_MIN5, 1), int(w.min5.size()));
        // Five-minute records have the same 32-byte layout as the bars, so they must come back
        // byte for byte.
        EXPECT_EQ(std::memcmp(m5.data(), w.min5.data(), m5.size() * 32), 0);
    }
}

TEST_F(HistoryFileTest, NewestRecordsFitTheCapacityAndFundsUseTenfoldUnits)
{
    StockRecord fund = MakeStockHistoryFileTest("184688", 0); // kind 6
    ASSERT_TRUE(IsFundKind(GetStockKind(0, fund.code)));
    tmp.write("vipdoc/sz/lday/sz184688.day",
              BytesHistoryFileTest(std::vector<DayFileRecord> {Day(20030227, 100), Day(20030228, 101), Day(20030303, 1020),
                                                Day(20030304, 1030)}));
    // The four records lie on both sides of the change of unit: 20030228 is still multiplied by
    // ten, while 20030303 is not.
    const float unit = GetDayPriceUnit(&fund);
    KLineBar bars[4];
    ASSERT_EQ(ReadHistoryFile(&fund, bars, 4, PERIOD_DAY, 1), 4);
    EXPECT_FLOAT_EQ(bars[0].close, 100 * unit * 10);
    EXPECT_FLOAT_EQ(bars[1].close, 101 * unit * 10);
    EXPECT_FLOAT_EQ(bars[2].close, 1020 * unit);
    // With room for two bars the newest two are returned, still with the older one first.
    ASSERT_EQ(ReadHistoryFile(&fund, bars, 2, PERIOD_DAY, 1), 2);
    EXPECT_EQ(bars[0].date, 20030303);

    // Written back through the download cache, the early ones go at a tenth.
    HistoryConfig().dayWriteDisk = 1;
    KLineBar in[2] = {};
    // One new bar is older than the whole file and the other newer, so the merge has to add at
    // both ends: 4 + 2 = 6 records.
    in[0].date = 20030226;
    in[0].open = in[0].high = in[0].low = in[0].close = 9.9f;
    in[1] = in[0];
    in[1].date = 20030305;
    ASSERT_EQ(SaveCachedKLines(&fund, 0, in, 2, PERIOD_DAY, 1000), 1);
    const std::string file = tmp.read("vipdoc/sz/lday/sz184688.day");
    ASSERT_EQ(file.size(), 6u * 32);
    DayFileRecord first, last;
    std::memcpy(&first, file.data(), 32);
    std::memcpy(&last, file.data() + 5 * 32, 32);
    // At a unit of 0.001, for example, 9.9 is 9900 units. The record of 20030226 then holds 990,
    // which the reader's factor of ten turns back into 9.9, and that of 20030305 holds 9900.
    const uint32_t units = uint32_t(9.9f / unit + 0.5f);
    EXPECT_EQ(first.close, units / 10);
    EXPECT_EQ(last.close, units);
}

// The reader converts prices in wide steps whose lanes depend on where the
// caller's buffer starts: every start within a cache line, counts around the
// step widths, an index (counts kept) and a share (counts cleared), against
// the record-by-record conversion; bytes around the bars stay untouched.
// Prices come as ever written (below 2^31, some past 2^24 where the
// conversion rounds) and as the file may hold them (up to the largest);
// counts of any sign, or none below zero, so that runs of whole windows take
// the short form for a share too.
TEST_F(HistoryFileTest, DayPricesConvertAtEveryBufferStart)
{
    struct Case {
        const char* name;
        bool written;
        // A mask for the random counts: 0x7FFF clears the sign bit, so no count is negative, while
        // 0xFFFF lets either sign through.
        uint16_t countBits;
    };
    for (const Case& c : {Case {"prices below 2^31, counts not below 0", true, 0x7FFF},
                          Case {"prices below 2^31", true, 0xFFFF}, Case {"prices of every size", false, 0xFFFF}}) {
        SCOPED_TRACE(c.name);
        const bool written = c.written;
        std::vector<DayFileRecord> recs(70);
        // The seed is fixed, so a failure comes back with the same data on the next run.
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        const uint32_t most = written ? 0x7FFFFFFFu : 0xFFFFFFFFu;
        for (size_t i = 0; i < recs.size(); ++i) {
            DayFileRecord& r = recs[i];
            r.date = 20000101 + int32_t(i);
            // Small prices, prices past 2^24 (the conversion rounds) and the largest.
            r.open = next() % 100000;
            // Setting bits 24 and 0 makes an odd number above 2^24. A float has 24 significant
            // bits and cannot hold it exactly, so the conversion is certain to round.
            r.high = (next() | 0x01000001u) & most;
            r.low = i % 9 == 0 ? most : next() >> 4;
            r.close = next() & most;
            r.amount = float(next() % 1000000) * 1.5f;
            r.volume = next();
            r.rising = int16_t(next() & c.countBits);
            r.falling = int16_t(next() & c.countBits);
        }
        // Both files get the same bytes, so any difference between the two results comes from how
        // the reader treats an index and a share.
        tmp.write("vipdoc/sh/lday/sh000001.day", BytesHistoryFileTest(recs));
        tmp.write("vipdoc/sh/lday/sh600000.day", BytesHistoryFileTest(recs));
        const StockRecord index = MakeStockHistoryFileTest("000001", 1);
        const StockRecord share = MakeStockHistoryFileTest("600000", 1);
        ASSERT_TRUE(IsIndexStock(&index));
        ASSERT_FALSE(IsIndexStock(&share));
        constexpr unsigned char kGuard = 0xA5;
        // Aligned to 64 bytes, so that the start offset is also the offset within a cache line.
        // The area has room for 72 bars though at most 71 are asked for, because a start of up to
        // 60 bytes shifts them towards the end; guard bytes remain on both sides.
        alignas(64) static unsigned char area[64 + 72 * sizeof(KLineBar) + 64];
        for (const StockRecord* r : {&index, &share}) {
            const float unit = GetDayPriceUnit(r);
            const bool counts = r == &index;
            for (int n : {1, 2, 3, 4, 5, 16, 17, 33, 64, 70}) {
                for (size_t start = 0; start < 64; start += 4) {
                    // The area is refilled before each read, so bars left by the previous one
                    // cannot pass for a result.
                    std::memset(area, kGuard, sizeof area);
                    auto* bars = reinterpret_cast<KLineBar*>(area + 64 + start);
                    // The newest n records fill n bars; one bar more holds all.
                    const int cap = n == 70 ? 71 : n;
                    ASSERT_EQ(ReadHistoryFile(r, bars, cap, PERIOD_DAY, 1), n);
                    for (int i = 0; i < n; ++i) {
                        // Bar i of n is the record n - i places from the end: with n = 3 the bars
                        // are records 67, 68 and 69 of the 70.
                        const DayFileRecord& w = recs[recs.size() - size_t(n) + size_t(i)];
                        KLineBar b;
                        std::memcpy(&b, bars + i, sizeof b);
                        SCOPED_TRACE(testing::Message() << "n " << n << " start " << start << " bar " << i);
                        ASSERT_EQ(b.date, w.date);
                        // The expected value takes the same two steps as a single conversion,
                        // integer to float and then times the unit. The bits are compared below
                        // with no tolerance, so a conversion that rounds in another order fails.
                        const float open = float(w.open) * unit, high = float(w.high) * unit;
                        const float low = float(w.low) * unit, close = float(w.close) * unit;
                        ASSERT_EQ(std::memcmp(&b.open, &open, 4), 0);
                        ASSERT_EQ(std::memcmp(&b.high, &high, 4), 0);
                        ASSERT_EQ(std::memcmp(&b.low, &low, 4), 0);
                        ASSERT_EQ(std::memcmp(&b.close, &close, 4), 0);
                        ASSERT_EQ(std::memcmp(&b.amount, &w.amount, 4), 0);
                        ASSERT_EQ(b.volume, w.volume);
                        // An index keeps its two counts in one word, rising in the low half and
                        // falling in the high half. The cast to uint16_t comes first so that a
                        // negative count does not spread its sign over the other half: rising -1
                        // with falling 2 gives 0x0002FFFF.
                        ASSERT_EQ(b.extra, counts ? uint32_t(uint16_t(w.rising)) | uint32_t(uint16_t(w.falling)) << 16
                                                  : 0u);
                    }
                    const unsigned char* first = area + 64 + start;
                    const unsigned char* last = first + size_t(n) * sizeof(KLineBar);
                    // The whole area is searched and not just the bytes next to the bars, so a
                    // wide store that reaches further out is found too.
                    for (const unsigned char* p = area; p < area + sizeof area; ++p) {
                        if (p < first || p >= last) {
                            ASSERT_EQ(*p, kGuard) << "byte " << (p - area) << " n " << n << " start " << start;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(HistoryFileTest, MinuteMergesUseWholeGroupsFromTheOldest)
{
    // Sixty minutes take twelve five-minute bars, so 25 records make two whole groups and leave
    // one record over, which gives no bar.
    std::vector<Min5FileRecord> recs(25);
    for (int i = 0; i < 25; ++i) {
        recs[size_t(i)] = {uint16_t(1216), uint16_t(575 + 5 * i), 10.0f + i, 10.5f + i, 9.5f + i, 10.2f + i,
                           100.0f, uint32_t(10 + i), 0};
    }
    tmp.write("vipdoc/sh/fzline/sh600000.lc5", BytesHistoryFileTest(recs));
    StockRecord s = MakeStockHistoryFileTest("600000", 1);
    KLineBar bars[50];
    ASSERT_EQ(ReadHistoryFile(&s, bars, 50, PERIOD_MIN60, 1), 2);
    EXPECT_FLOAT_EQ(bars[0].open, 10.0f);
    // The highs rise by one per record, so the first group's high is that of its twelfth record,
    // 10.5 + 11 = 21.5.
    EXPECT_FLOAT_EQ(bars[0].high, 10.5f + 11);
    EXPECT_FLOAT_EQ(bars[0].low, 9.5f);
    EXPECT_FLOAT_EQ(bars[1].close, 10.2f + 23);
    // A merged bar carries the time of its last record, here number 23: 575 + 115 = 690.
    EXPECT_EQ(bars[1].Minute(), 575 + 5 * 23);
    // The volumes 10 to 21 add up to 120 + 66 = 186.
    EXPECT_EQ(bars[0].volume, uint32_t(12 * 10 + 66));
    // There are eight whole groups of three, but the buffer takes only three bars.
    EXPECT_EQ(ReadHistoryFile(&s, bars, 3, PERIOD_MIN15, 1), 3);
}

// Period bars come from every day of the file, whatever the capacity asks
// of it: a capacity far beyond the file and one just large enough give the
// same bars.
TEST_F(HistoryFileTest, PeriodBarsReadEveryDayOfTheFileWhateverTheCapacity)
{
    std::vector<DayFileRecord> days;
    // Seven days a month, from the 1st to the 19th in steps of three, make 84 records in one year.
    // That is why twelve month bars and one year bar are expected below.
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 20; day += 3)
            days.push_back(Day(20240000 + month * 100 + day, uint32_t(1000 + month * 10 + day)));
    tmp.write("vipdoc/sh/lday/sh600000.day", BytesHistoryFileTest(days));
    StockRecord s = MakeStockHistoryFileTest("600000", 1);
    for (int period : {PERIOD_WEEK, PERIOD_MONTH, PERIOD_QUARTER, PERIOD_YEAR, PERIOD_MULTIDAY}) {
        SCOPED_TRACE(period);
        // The last argument, 3, is the number of days in a PERIOD_MULTIDAY bar.
        std::vector<KLineBar> wide(5000), exact(size_t(GetHistoryCapacity(&s, period, 3)));
        const int n = ReadHistoryFile(&s, wide.data(), int(wide.size()), period, 3);
        ASSERT_GT(n, 0);
        ASSERT_EQ(ReadHistoryFile(&s, exact.data(), int(exact.size()), period, 3), n);
        EXPECT_EQ(std::memcmp(wide.data(), exact.data(), sizeof(KLineBar) * size_t(n)), 0);
        // A period bar is dated by its last day, so the newest one carries the file's last date,
        // 20241219.
        EXPECT_EQ(wide[size_t(n - 1)].date, days.back().date);
        if (period == PERIOD_MONTH) {
            EXPECT_EQ(n, 12);
        }
        if (period == PERIOD_YEAR) {
            EXPECT_EQ(n, 1);
        }
    }
    // A null buffer gives 0 even with a capacity above zero.
    EXPECT_EQ(ReadHistoryFile(&s, nullptr, 4, PERIOD_YEAR, 1), 0);
}

// The days of a period read are kept from read to read on a thread: files
// that grow, shrink or belong to another security give what a read of a
// fresh process would, at every capacity.
TEST_F(HistoryFileTest, PeriodReadsFollowFilesThatChangeBetweenReads)
{
    // Day i falls in month i / 20 counted from January 2000: day 0 is 20000101, day 20 is 20000201
    // and day 240 is 20010101. The base moves all prices, so days left over from another security
    // would show.
    auto daysOf = [](int count, uint32_t base) {
        std::vector<DayFileRecord> v;
        for (int i = 0; i < count; ++i)
        {
            const int m = i / 20; // twenty trading days a month
            v.push_back(Day((2000 + m / 12) * 10000 + (m % 12 + 1) * 100 + i % 20 + 1, base + uint32_t(i)));
            // The two counts repeat at different lengths, so sums that swap them or miss a day
            // come out different for the index.
            v.back().rising = int16_t(i % 7);
            v.back().falling = int16_t(i % 5);
        }
        return v;
    };
    StockRecord a = MakeStockHistoryFileTest("600000", 1);
    StockRecord b = MakeStockHistoryFileTest("600001", 1);
    StockRecord c = MakeStockHistoryFileTest("000001", 1); // an index: its counts add up
    struct Step {
        const StockRecord* stock;
        const char* file;
        int days;
        int capacity; // 0: as the chart asks (GetHistoryCapacity)
    };
    const Step steps[] = {
        {&a, "vipdoc/sh/lday/sh600000.day", 300, 0},
        {&a, "vipdoc/sh/lday/sh600000.day", 301, 0},  // one day more
        {&a, "vipdoc/sh/lday/sh600000.day", 40, 0},   // shorter
        {&b, "vipdoc/sh/lday/sh600001.day", 700, 0},  // another, longer
        {&a, "vipdoc/sh/lday/sh600000.day", 40, 0},
        {&b, "vipdoc/sh/lday/sh600001.day", 700, 3},  // the newest three bars only
        {&b, "vipdoc/sh/lday/sh600001.day", 700, 0},
        {&b, "vipdoc/sh/lday/sh600001.day", 700, 700}, // room for every day, none to spare
        {&b, "vipdoc/sh/lday/sh600001.day", 700, 699}, // one day short of the file
        {&c, "vipdoc/sh/lday/sh000001.day", 300, 0},
        {&c, "vipdoc/sh/lday/sh000001.day", 300, 299},
        {&c, "vipdoc/sh/lday/sh000001.day", 300, 0},
    };
    for (int period : {PERIOD_WEEK, PERIOD_MONTH, PERIOD_QUARTER, PERIOD_YEAR, PERIOD_MULTIDAY}) {
        int index = 0;
        // The steps run in order on one thread and without a reset, since what a read leaves
        // behind for the next is the thing under test.
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "period " << period << " step " << index++);
            const std::vector<DayFileRecord> records = daysOf(step.days, step.stock == &a ? 1000 : 5000);
            tmp.write(step.file, BytesHistoryFileTest(records));
            const int capacity = step.capacity ? step.capacity : GetHistoryCapacity(step.stock, period, 3);
            // A short chart builds its bars from the newest days it needs.
            const int per = period == PERIOD_WEEK ? 5 : period == PERIOD_MULTIDAY ? 3 : period == PERIOD_MONTH ? 24 : 300;
            // Three month bars, for example, need the newest 3 × 24 = 72 days of a 700-day file;
            // when the product exceeds the file, all its days count.
            const int used = std::min(step.days, capacity * per);
            std::vector<KLineBar> days(size_t(used), KLineBar {});
            ASSERT_EQ(ReadHistoryFile(step.stock, days.data(), used, PERIOD_DAY, 1), used);
            std::vector<KLineBar> want(days.size());
            // The expected bars are built separately, from a plain day read and the aggregation
            // function, so they do not depend on days kept from earlier period reads.
            const int n = AggregateDayLines(days.data(), want.data(), int(want.size()), int(days.size()), period,
                                            step.stock->code, 1, 3);
            const int keep = std::min(n, capacity);
            // The chosen days may give more bars than the capacity. The surplus is dropped from
            // the front, as the reader keeps the newest.
            want.erase(want.begin(), want.begin() + (n - keep));
            std::vector<KLineBar> got(static_cast<size_t>(capacity));
            ASSERT_EQ(ReadHistoryFile(step.stock, got.data(), capacity, period, 3), keep);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(KLineBar) * size_t(keep)), 0);
        }
    }
}

TEST_F(HistoryFileTest, BadFilesAndFolderCaseAreHarmless)
{
    StockRecord s = MakeStockHistoryFileTest("000002", 0);
    KLineBar bars[8];
    // With no file the capacity is still 1, the spare bar alone.
    EXPECT_EQ(GetHistoryCapacity(&s, PERIOD_DAY, 1), 1);
    EXPECT_EQ(ReadHistoryFile(&s, bars, 8, PERIOD_DAY, 1), 0);
    tmp.write("vipdoc/sz/lday/sz000002.day", "");
    EXPECT_EQ(ReadHistoryFile(&s, bars, 8, PERIOD_WEEK, 1), 0);
    // A partial trailing record is not read; the folder name differs in case.
    std::filesystem::remove_all(tmp.path() / "vipdoc");
    // The file is one 32-byte record and seven stray bytes, so the capacity below is 2: one whole
    // record and the spare bar.
    tmp.write("vipdoc/SZ/LDay/SZ000002.DAY", BytesHistoryFileTest(std::vector<DayFileRecord> {Day(20260105, 500)}) + "partial");
    // Path lookups are cached, so without this the reader could go on using what it found for the
    // removed lower-case folder.
    plat::FlushPathCache();
    EXPECT_EQ(GetHistoryCapacity(&s, PERIOD_DAY, 1), 2);
    ASSERT_EQ(ReadHistoryFile(&s, bars, 8, PERIOD_DAY, 1), 1);
    EXPECT_FLOAT_EQ(bars[0].close, 5.0f);
    EXPECT_EQ(ReadHistoryFile(&s, bars, 0, PERIOD_DAY, 1), 0);
    EXPECT_EQ(ReadHistoryFile(&s, bars, 8, PERIOD_MIN1, 1), 0);
    EXPECT_EQ(ReadHistoryFile(nullptr, bars, 8, PERIOD_DAY, 1), 0);
    // The date is taken from the day file of sh000001. That file does not exist here, so the fixed
    // fallback date is returned.
    EXPECT_EQ(GetLastLocalDayDate(), 20040301);
}

TEST_F(HistoryFileTest, MergeGivesTheUnionInDateOrder)
{
    // The merge must sort and remove repeats itself: the run 08, 06, 08 goes between 05 and 12 as
    // 06, 08.
    struct Case {
        const char* name;
        std::vector<int32_t> file, run, want;
    } cases[] = {
        {"into empty", {}, {20260105, 20260106}, {20260105, 20260106}},
        {"before", {20260110, 20260111}, {20260105, 20260106}, {20260105, 20260106, 20260110, 20260111}},
        {"after", {20260105}, {20260107, 20260108}, {20260105, 20260107, 20260108}},
        {"overlap", {20260105, 20260106, 20260107, 20260108}, {20260106, 20260107, 20260109},
         {20260105, 20260106, 20260107, 20260108, 20260109}},
        {"disordered run with a repeat", {20260105, 20260112}, {20260108, 20260106, 20260108},
         {20260105, 20260106, 20260108, 20260112}},
    };
    StockRecord s = MakeStockHistoryFileTest("600001", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp.path() / "vipdoc");
        plat::FlushPathCache();
        std::vector<DayFileRecord> file, run;
        for (int32_t d : c.file)
            file.push_back(Day(d, 100));
        for (int32_t d : c.run)
            run.push_back(Day(d, 200));
        // The "into empty" case has no file at all, so the merge must create it along with its
        // folders.
        if (!file.empty())
            tmp.write("vipdoc/sh/lday/sh600001.day", BytesHistoryFileTest(file));
        ASSERT_EQ(MergeDownloadedDayLines(&s, run.data(), int(run.size()), PERIOD_DAY), 1);
        EXPECT_EQ(DatesOfDayFile(s), c.want);
    }
    EXPECT_TRUE(messages.empty());
}

// The merged file (three records) cannot be written past the size of the
// old one (two): the write fails as on a full disk, whoever runs it.
TEST_F(HistoryFileTest, FailedMergeKeepsTheOldFile)
{
    StockRecord s = MakeStockHistoryFileTest("600001", 1);
    const std::string before = BytesHistoryFileTest(std::vector<DayFileRecord> {Day(20260105, 100), Day(20260106, 100)});
    tmp.write("vipdoc/sh/lday/sh600001.day", before);
    DayFileRecord run = Day(20260107, 300);
    // Starts at a value that is neither success nor failure, so a merge that never ran would be
    // noticed.
    int merged = -1;
    {
        // The limit holds for this block only, so the checks after it can read and write files
        // normally.
        qortest::FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.active());
        merged = MergeDownloadedDayLines(&s, &run, 1, PERIOD_DAY);
    }
    EXPECT_EQ(merged, 0);
    EXPECT_EQ(tmp.read("vipdoc/sh/lday/sh600001.day"), before);
    // No half-written copy is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path() / "vipdoc/sh/lday"),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_EQ(messages.size(), 1u);
    // The user must be told once, with a text that speaks of disk space.
    EXPECT_TRUE(messages[0].contains(u"硬盤空間")) << messages[0].toStdString();
}

TEST_F(HistoryFileTest, FiveMinuteRunAcrossTheYearEndIsAppended)
{
    // The records hold month and day but no year, so their order depends on the trading date. With
    // January 2027 as today, 1230 and 1231 belong to the year before and come ahead of 104 and
    // 105, though their numbers are larger.
    TableState().tradingDate = 20270105;
    auto rec = [](uint16_t md, uint16_t minute) {
        Min5FileRecord r {};
        r.monthDay = md;
        r.minute = minute;
        r.close = 1;
        return r;
    };
    StockRecord s = MakeStockHistoryFileTest("000001", 0);
    tmp.write("vipdoc/sz/fzline/sz000001.lc5", BytesHistoryFileTest(std::vector<Min5FileRecord> {rec(1229, 575), rec(1229, 580)}));
    std::vector<Min5FileRecord> run = {rec(1230, 575), rec(1231, 575), rec(104, 575), rec(105, 575)};
    ASSERT_EQ(MergeDownloaded5MinLines(&s, run.data(), int(run.size()), 0), 1);
    const std::string f = tmp.read("vipdoc/sz/fzline/sz000001.lc5");
    ASSERT_EQ(f.size(), 6u * 32);
    std::vector<uint16_t> got;
    for (size_t i = 0; i < 6; ++i) {
        uint16_t md;
        // The month and day are the first two bytes of a 32-byte record.
        std::memcpy(&md, f.data() + i * 32, 2);
        got.push_back(md);
    }
    EXPECT_EQ(got, (std::vector<uint16_t> {1229, 1229, 1230, 1231, 104, 105}));
    EXPECT_EQ(MergeDownloaded5MinLines(&s, run.data(), 1, 1), 1); // low word set: nothing to do
}

TEST_F(HistoryFileTest, TodaysBarFromTheQuote)
{
    StockRecord s = MakeStockHistoryFileTest("600002", 1);
    tmp.write("vipdoc/sh/lday/sh600002.day",
              BytesHistoryFileTest(std::vector<DayFileRecord> {Day(20261214, 1000), Day(20261215, 1010)}));
    KLineBar bars[8];
    QuoteSnapshot q;
    // No table: the quote is empty, today's bar carries the previous close (0).
    TableState().tradingDate = 20261216; // a Wednesday
    // Two days from the file and one bar for the trading date make three.
    EXPECT_EQ(ReadKLinesWithToday(&s, bars, 8, PERIOD_DAY, &q, nullptr, 1), 3);
    EXPECT_EQ(bars[2].date, 20261216);
    EXPECT_EQ(ReadKLinesWithToday(&s, bars, 2, PERIOD_DAY, &q, nullptr, 1), 2); // full: oldest dropped
    EXPECT_EQ(bars[0].date, 20261215);
    // The week of the newest bar is today's: today folds into it.
    ASSERT_EQ(ReadKLinesWithToday(&s, bars, 8, PERIOD_WEEK, &q, nullptr, 1), 1);
    // The 14th, 15th and 16th fall in one week, so a single bar remains and takes today's date.
    EXPECT_EQ(bars[0].date, 20261216);
    // While the table is not current no bar is added for today, so the last bar keeps the file's
    // last date in each of these periods.
    TableState().notCurrent = true;
    for (int p : {PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH, PERIOD_MULTIDAY}) {
        const int n = ReadKLinesWithToday(&s, bars, 8, p, &q, nullptr, 2);
        ASSERT_GT(n, 0);
        EXPECT_EQ(bars[n - 1].date, 20261215) << p;
    }
    TableState().notCurrent = false;
    TableState().tradingDate = 20261215;
    // The file already ends on the trading date, so the day is not added a second time.
    EXPECT_EQ(ReadKLinesWithToday(&s, bars, 8, PERIOD_DAY, &q, nullptr, 1), 2);
    // The argument after the period is the number of newest bars to skip. Skipping one leaves the
    // 14th; skipping both leaves nothing.
    EXPECT_EQ(ReadRecentKLines(&s, bars, 1, PERIOD_DAY, 1, 1), 1);
    EXPECT_EQ(bars[0].date, 20261214);
    EXPECT_EQ(ReadRecentKLines(&s, bars, 1, PERIOD_DAY, 2, 1), 0);
    // The first date of the range is included.
    EXPECT_EQ(ReadKLinesBetween(&s, bars, 5, 20261215, 20261230, PERIOD_DAY, 1), 1);
    EXPECT_EQ(ReadKLinesBetween(&s, bars, 5, 20261220, 20261230, PERIOD_DAY, 1), 0);
}

TEST_F(HistoryFileTest, CacheTakesBlocksInOrder)
{
    StockRecord s = MakeStockHistoryFileTest("000003", 0);
    std::vector<KLineBar> block(280);
    // These are just rising numbers to tell the bars apart, and past the first month they are no
    // calendar dates.
    for (size_t i = 0; i < block.size(); ++i)
        block[i].date = 20200101 + int32_t(i);
    // The cache file starts with a four-byte block count, low byte first, here 3, followed by that
    // many blocks of 280 bars of 32 bytes.
    tmp.write("cache/sz000003.day", std::string("\x03\x00\x00\x00", 4) + std::string(3 * 280 * 32, '\0'));
    // Block 6 would leave a gap after block 3. The call still returns 1, but the file does not
    // grow; block 4, the next in order, is appended.
    EXPECT_EQ(SaveCachedKLines(&s, 0, block.data(), 280, PERIOD_DAY, 6), 1);
    EXPECT_EQ(tmp.read("cache/sz000003.day").size(), 4u + 3 * 280 * 32);
    EXPECT_EQ(SaveCachedKLines(&s, 0, block.data(), 280, PERIOD_DAY, 4), 1);
    EXPECT_EQ(tmp.read("cache/sz000003.day").size(), 4u + 4 * 280 * 32);
    KLineBar back[280];
    ASSERT_EQ(ReadCachedKLines(&s, 0, back, 280, PERIOD_DAY, 4), 280);
    EXPECT_EQ(back[5].date, block[5].date);
    EXPECT_EQ(ReadCachedKLines(&s, 0, back, 280, PERIOD_DAY, 5), 0);
    EXPECT_EQ(SaveCachedKLines(&s, 0, block.data(), 10, PERIOD_DAY, 5), 1); // short block completes
    EXPECT_EQ(SaveCachedKLines(&s, 0, block.data(), 280, PERIOD_DAY, 1000), 1);
    // Four full blocks and the ten bars of the short one give 4 + 1130 × 32 = 36,164 bytes. The
    // block saved as 1000 did not lengthen the file, yet it can be read back under that number.
    EXPECT_EQ(tmp.read("cache/sz000003.day").size(), 4u + (4 * 280 + 10) * 32);
    EXPECT_EQ(ReadCachedKLines(&s, 0, back, 280, PERIOD_DAY, 1000), 280);
}

TEST_F(HistoryFileTest, WeekdaysOfEveryAcceptedDate)
{
    // Sunday is 0 and Saturday is 6. Dates that do not exist, such as 20001301 and 20230229, also
    // give 0, so a caller cannot tell them from a Sunday by the result.
    struct Case {
        int32_t date;
        int weekday;
    } cases[] = {{20000101, 6}, {20001301, 0}, {19000101, 1}, {19791231, 1}, {19700101, 4},
                 {20240229, 4}, {20230229, 0}, {40001231, 0}, {20261216, 3}, {20270101, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(GetWeekday(c.date), c.weekday) << c.date;
    // Cross-check every day from 1900 to 2100 against a running count.
    int wd = 1;
    // The loop counts day numbers and not dates, so it meets only real dates, and the conversion
    // from day number to date is tested along the way.
    for (int64_t d = HistoryDayNumber(19000101); d <= HistoryDayNumber(21001231); ++d) {
        ASSERT_EQ(GetWeekday(HistoryDateFromDay(d)), wd) << HistoryDateFromDay(d);
        wd = (wd + 1) % 7;
    }
    // 20261218 is a Friday, so the next weekday skips to Monday the 21st, and the way back does
    // the same. The last check crosses the year end without a weekend.
    EXPECT_EQ(GetNextWeekday(20261218), 20261221);
    EXPECT_EQ(GetPrevWeekday(20261221), 20261218);
    EXPECT_EQ(GetNextWeekday(20261231), 20270101);
}

TEST_F(HistoryFileTest, PathsAndCompleteness)
{
    StockRecord ext = MakeStockHistoryFileTest("HSI", 32);
    // The position above kExtNumberBase makes this an extended security, which gets the ds folder
    // and a name led by a number and '#'. That number is one less than the market: 32 gives 31.
    ext.position = kExtNumberBase + 1;
    EXPECT_EQ(GetDayFilePath(&ext), HistoryConfig().historyRoot + "ds\\lday\\31#HSI.day");
    StockRecord s = MakeStockHistoryFileTest("600000", 1);
    EXPECT_EQ(GetExdayFilePath(&s), HistoryConfig().historyRoot + "sh\\exday\\sh600000.exd");
    EXPECT_EQ(GetCacheFilePath(&s, 1, PERIOD_WEEK), tmp.winPath() + "cache\\sh600000.wek");
    TableState().dataDate = 20261216;
    std::vector<DayFileRecord> ref;
    for (auto d : marketgen::TradingDays(20261215, 120))
        ref.push_back(Day(d, 3000));
    // The last local date is read from this index file, so it stands for the whole local history.
    tmp.write("vipdoc/sh/lday/sh000001.day", BytesHistoryFileTest(ref));
    EXPECT_EQ(GetLastLocalDayDate(), 20261215);
    // The data date is the 16th and the file ends on the 15th. One day behind counts as complete,
    // so no question is asked.
    EXPECT_EQ(ConfirmLocalHistoryComplete(nullptr, 0), 1);
    EXPECT_TRUE(messages.empty());
    // Now the file is about two weeks behind, so both calls below ask, and the user's answer
    // decides the result.
    TableState().dataDate = 20261230;
    answer = IDCANCEL;
    EXPECT_EQ(ConfirmLocalHistoryComplete(nullptr, 0), 0);
    answer = IDOK;
    EXPECT_EQ(ConfirmLocalHistoryComplete(nullptr, 1), 1);
    EXPECT_EQ(messages.size(), 2u);
}

TEST(HistoryDirectionTest, RunsFoldByDirection)
{
    const float closes[] = {10, 11, 12, 12, 11, 10, 13};
    KLineBar bars[7] = {};
    for (int i = 0; i < 7; ++i) {
        bars[i].date = 20260101 + i;
        bars[i].close = bars[i].high = bars[i].low = closes[i];
        bars[i].volume = 1;
    }
    // An unchanged close stays in the current run, so 10, 11, 12, 12 is one rising run of four
    // bars, 11, 10 is a falling one and 13 starts the third. Each merged bar has the close of its
    // last day, and the volumes add up.
    ASSERT_EQ(MergeBarsByDirection(7, bars), 3);
    EXPECT_FLOAT_EQ(bars[0].close, 12);
    EXPECT_EQ(bars[0].volume, 4u);
    EXPECT_FLOAT_EQ(bars[1].close, 10);
    EXPECT_FLOAT_EQ(bars[2].close, 13);
}

} // namespace
