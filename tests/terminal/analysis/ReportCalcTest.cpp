/*
 * Compares the interval, strength, historical and hot-sector reports with the values RunOracle
 * returns for the same securities and dates, and pins down edge cases with figures worked out by
 * hand. ReportCalcTest writes special day files for three shares; a test then sets the interval or
 * parameters, gives the report its rows, calculates and reads the cells. Files and settings have
 * to be in place before the calculation. ReportInputTest covers price adjustment, damaged or
 * foreign input and a cancelled run, and writes its special files inside the tests.
 */
#include "tests/terminal/analysis/ReportTestSupport.h"

#include "terminal/market/QuoteSnapshot.h"

#include "platform/fs/File.h"

#include <algorithm>
#include <cmath>

namespace {

using reporttest::ReportFixture;

// Both days are Mondays, the first and last weekdays of November 2026, so snapping to index days
// leaves them as they are.
constexpr int32_t kStart = 20261102, kEnd = 20261130;

class ReportCalcTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        shares = Shares();
        // Shares 0 to 2 get their files here; the strength test takes 3 as a young listing and 4
        // and 5 as benchmarks.
        ASSERT_GE(shares.size(), 6u);
        // The first local bar inside the interval.
        std::vector<DayFileRecord> late;
        // Prices are in hundredths and d % 100 is the day of the month, so the first open is 1000
        // + 10 = 1010, read as 10.10. The bar of 20261201 lies after the interval and must not
        // count.
        for (int32_t d : {20261110, 20261111, 20261112, 20261113, 20261116, 20261117, 20261130, 20261201})
            late.push_back(Day(d, 1000 + d % 100, 1100 + d % 100, 950, 1050 + d % 7, 1.5e6f, 12000 + d % 100));
        WriteDays(shares[0], late);
        // A close that does not move.
        std::vector<DayFileRecord> flat;
        for (int32_t d : {20261026, 20261027, 20261028, 20261029, 20261030, 20261102, 20261103, 20261130})
            flat.push_back(Day(d, 1000, 1000, 1000, 1000, 2.0e6f, 20000));
        WriteDays(shares[1], flat);
        // Two bars before the interval only.
        std::vector<DayFileRecord> few;
        // Volume differs from day to day, such as 30029 on 10-29 and 30102 on 11-02, so a sum over
        // the wrong bars gives a different result.
        for (int32_t d : {20261029, 20261030, 20261102, 20261105, 20261110, 20261127})
            few.push_back(Day(d, 2000, 2100, 1900, 2000 + d % 50, 3.0e6f, 30000 + d % 1000));
        WriteDays(shares[2], few);
    }
    std::vector<int16_t> shares;
};

TEST_F(ReportCalcTest, IntervalReportMatchesTheOracle)
{
    // The interval goes in through the settings because SetInterval is ignored until the report
    // has calculated once.
    ReportSettings().intervalStart = kStart;
    ReportSettings().intervalEnd = kEnd;
    UnitCreateInfo info;
    CQjReport qj(&info);
    const std::vector<int16_t> rows = AllWritten();
    SetRows(qj, rows);
    qj.Calculate();
    const auto oracle = RunOracle(rows, kStart, kEnd, kEnd);
    int compared = 0;
    for (int16_t n : rows) {
        const QjCell* c = qj.Cells(n);
        ASSERT_NE(c, nullptr);
        for (int k = 0; k < CQjReport::kCells; ++k) {
            // The oracle's QJ row is flat: cell k has its value in column 2k and its second figure
            // in 2k + 1, so the second figure of cell 5 is column 11.
            EXPECT_TRUE(Near(c[k].value, oracle.at("QJ", n, size_t(2 * k)), 1e-9)) << n << " cell " << k << " "
                                                                                   << c[k].value;
            EXPECT_TRUE(Near(c[k].second, oracle.at("QJ", n, size_t(2 * k + 1)), 1e-9)) << n << " cell " << k;
            ++compared;
        }
    }
    EXPECT_EQ(compared, int(rows.size()) * CQjReport::kCells);
    // The first bar inside the interval: its open is the start price and the
    // bar counts in the sums.
    const QjCell* late = qj.Cells(shares[0]);
    EXPECT_FLOAT_EQ(static_cast<float>(late[0].value), 10.10f);
    EXPECT_NE(late[6].value, kReportMark);
    // The seven bars inside the interval have volumes of 12000 plus the day, 84109 together.
    // Without the first bar the sum would be 72099, below this limit.
    EXPECT_GT(late[6].value, 12000.0 * 7 - 1);
    // An unchanged close: a change of 0, no percent.
    const QjCell* flat = qj.Cells(shares[1]);
    EXPECT_EQ(flat[4].value, 0.0);
    EXPECT_EQ(flat[4].second, kReportMark);
    EXPECT_EQ(flat[5].second, kReportMark);
    // Shenzhen and Shanghai shares divide by their own index's amount.
    EXPECT_NE(qj.MarketTotal(0), qj.MarketTotal(1));
    for (int16_t n : rows) {
        const StockRecord* r = store->GetStock(n);
        const QjCell* c = qj.Cells(n);
        if (c[8].value != kReportMark && c[7].value > 0) {
            EXPECT_NEAR(c[8].value, c[7].value * 100.0 / qj.MarketTotal(r->market), 1e-9);
        }
    }
}

TEST_F(ReportCalcTest, IntervalsSnapToIndexDaysAndEndsAreRaised)
{
    UnitCreateInfo info;
    CQjReport qj(&info);
    // Before the first calculation there is no index day list: ignored.
    const int32_t before = qj.StartDate();
    qj.SetInterval(kStart, kEnd);
    EXPECT_EQ(qj.StartDate(), before);
    SetRows(qj, AllWritten());
    // Calculate fills the index day list that SetInterval searches, so it has to run before the
    // intervals below can take effect.
    qj.Calculate();
    ASSERT_FALSE(qj.IndexDays().empty());
    // A Saturday start moves to the Monday; an end before the start is raised.
    qj.SetInterval(20261107, 20261101);
    EXPECT_EQ(qj.StartDate(), 20261109);
    EXPECT_EQ(qj.EndDate(), 20261109);
    // A start before the first index day becomes the first index day.
    qj.SetInterval(19950101, kEnd);
    EXPECT_EQ(qj.StartDate(), qj.IndexDays().front().date);
    // After every index day: the last one.
    qj.SetInterval(20301231, 20301231);
    EXPECT_EQ(qj.StartDate(), qj.IndexDays().back().date);
}

TEST_F(ReportCalcTest, FewerBarsBeforeTheIntervalTakeOnlyTheBarsThatExist)
{
    ReportSettings().intervalStart = kStart;
    ReportSettings().intervalEnd = kEnd;
    UnitCreateInfo info;
    CQjReport qj(&info);
    SetRows(qj, {shares[2]});
    qj.Calculate();
    // Bars: 10-29, 10-30 | 11-02, 11-05, 11-10, 11-27; R = 1 (10-30), L = 5.
    const double vol[6] = {30000 + 1029 % 1000, 30000 + 1030 % 1000, 30000 + 1102 % 1000,
                           30000 + 1105 % 1000, 30000 + 1110 % 1000, 30000 + 1127 % 1000};
    // z runs back from the first bar of the interval, index 2, and stops at index 0 after three
    // bars: 30102 + 30030 + 30029 = 90161. y has its full five bars from the last one back, 150474
    // in all, so the cell shows about 66.89 percent.
    const double z = vol[2] + vol[1] + vol[0];
    const double y = vol[5] + vol[4] + vol[3] + vol[2] + vol[1];
    EXPECT_NEAR(qj.Cells(shares[2])[10].value, (y - z) * 100.0 / z, 1e-9);
}

TEST_F(ReportCalcTest, StrengthReportMatchesTheOracleAndTheBenchmark)
{
    // The five spans fill v[1] to v[5], so v[1] covers 3 days and v[5] covers 60.
    UserSettings().QRParam = {3, 5, 10, 20, 60};
    UnitCreateInfo info;
    CQrReport qr(&info);
    std::vector<int16_t> rows = AllWritten();
    // A security listed for less than a year.
    std::vector<DayFileRecord> young;
    for (int32_t d : {20260601, 20260901, 20261201, 20261215, 20261216})
        young.push_back(Day(d, 500, 520, 480, 500 + d % 13, 1.0e6f, 5000));
    // The file is replaced before both the report and the oracle run, so that they read the same
    // five bars. Those are enough for 3 days back but not for 60.
    WriteDays(shares[3], young);
    SetRows(qr, rows);
    qr.Recalculate();
    EXPECT_EQ(qr.Benchmark(), -1);
    const auto oracle = RunOracle(rows, kStart, kEnd, kEnd);
    for (int16_t n : rows)
        for (size_t k = 0; k < 12; ++k)
            EXPECT_TRUE(Near(qr.Record(n)->v[k], oracle.at("QR", n, k), 2e-5)) << n << " value " << k;
    EXPECT_EQ(qr.Record(shares[3])->v[6], kReportMarkF);
    EXPECT_EQ(qr.Record(shares[3])->v[5], kReportMarkF); // 60 days
    EXPECT_NE(qr.Record(shares[3])->v[1], kReportMarkF); // 3 days

    // A listed benchmark shows 0.00; changing it twice leaves absolute minus the new one.
    const int16_t first = shares[4], second = shares[5];
    // Only v[0] to v[6] are taken relative to the benchmark. Those without a value are left out of
    // the check.
    qr.SetBenchmark(first);
    for (size_t k = 0; k < 7; ++k)
        if (qr.Record(first)->v[k] != kReportMarkF) {
            EXPECT_FLOAT_EQ(qr.Record(first)->v[k], 0.0f) << k;
        }
    // The first benchmark has to be undone before the second is subtracted. With an absolute value
    // of 5 and benchmarks of 2 and then 3, the result must be 2, not 0.
    qr.SetBenchmark(second);
    for (int16_t n : rows)
        for (size_t k = 0; k < 7; ++k) {
            const double abs = oracle.at("QR", n, k), bench = oracle.at("QR", second, k);
            if (abs == kReportMark || bench == kReportMark)
                continue;
            EXPECT_NEAR(qr.Record(n)->v[k], abs - bench, 2e-3) << n << " " << k;
        }
    // Prices are never changed.
    EXPECT_TRUE(Near(qr.Record(first)->v[10], oracle.at("QR", first, 10), 1e-6));
}

TEST_F(ReportCalcTest, HistoricalReportDayValuesMatchTheOracle)
{
    UnitCreateInfo info;
    CZbReport zb(&info);
    const std::vector<int16_t> rows = AllWritten();
    SetRows(zb, rows);
    zb.Calculate();
    zb.SetDay(20261120);
    // The last date is the single day the ZB values are for; the interval is passed only because
    // the call takes one.
    const auto oracle = RunOracle(rows, kStart, kEnd, 20261120);
    EXPECT_EQ(zb.Day(), 20261120);
    for (int16_t n : rows)
        for (size_t k = 0; k < 8; ++k)
            EXPECT_TRUE(Near(zb.Record(n)->v[k], oracle.at("ZB", n, k), 2e-5)) << n << " value " << k;
    // The first bar of a history has no change but its other values.
    zb.SetDay(20261110);
    EXPECT_EQ(zb.Record(shares[0])->v[0], kReportMarkF);
    EXPECT_FLOAT_EQ(zb.Record(shares[0])->v[1], 10.10f);
}

TEST_F(ReportCalcTest, HotSectorIntervalMatchesTheOracle)
{
    UnitCreateInfo info;
    CRmReport rm(&info);
    rm.SetSectorKind(2);
    ASSERT_TRUE(rm.TodayMode());
    // SectorMembers gets a bare pointer and no size, so the buffer has to hold the largest sector.
    std::vector<int16_t> members(20000);
    std::vector<std::string> extra;
    std::vector<int16_t> all;
    for (size_t s = 0; s < rm.Entries().size(); ++s) {
        const int n = CRmReport::SectorMembers(rm.Entries()[s].id, members.data());
        // Each sector is sent to the oracle as a header with its position and member count,
        // followed by that many MEM lines, so header and members must stay together in this order.
        extra.push_back("SECTOR " + std::to_string(s) + " " + std::to_string(n));
        for (int m = 0; m < n; ++m) {
            StockRecord* r = store->GetStock(members[size_t(m)]);
            QuoteSnapshot q{};
            store->GetQuote(r, &q);
            // Without a last price the previous close stands in.
            const float price = q.last < 0.0001f ? q.prevClose : q.last;
            char line[160];
            // Nine significant digits carry a float through text without loss, so the oracle
            // starts from the same numbers as the report.
            std::snprintf(line, sizeof line, "MEM %d %.9g %.9g %.9g %.9g %.9g", members[size_t(m)],
                          static_cast<double>(r->tradableShares), static_cast<double>(r->finance[FIN_ZGB]),
                          static_cast<double>(r->finance[FIN_JLY]), static_cast<double>(r->reportMonths),
                          static_cast<double>(price));
            extra.push_back(line);
            // A share can belong to several sectors. Its MEM line is repeated for each one, but
            // its history is requested once.
            if (std::find(all.begin(), all.end(), members[size_t(m)]) == all.end())
                all.push_back(members[size_t(m)]);
        }
    }
    // Unlike CQjReport, this report accepts an interval without an earlier Calculate, and doing so
    // ends the today mode.
    rm.SetInterval(kStart, kEnd);
    ASSERT_FALSE(rm.TodayMode());
    EXPECT_EQ(rm.StartDate(), kStart);
    const auto oracle = RunOracle(all, kStart, kEnd, kEnd, extra);
    int withMembers = 0;
    for (size_t s = 0; s < rm.Entries().size(); ++s) {
        const RmSectorRecord* rec = rm.Record(int(s));
        for (size_t k = 0; k < 10; ++k)
            EXPECT_TRUE(Near(rec->v[k], oracle.at("RM", int(s), k), 1e-4)) << "sector " << s << " float " << k;
        withMembers += rec->v[8] != kReportMarkF;
    }
    // Two missing values also count as a match, so this makes sure that more than three sectors
    // had real figures to compare.
    EXPECT_GT(withMembers, 3);
}

} // namespace

namespace {

class ReportInputTest : public reporttest::ReportFixture {};

TEST_F(ReportInputTest, AdjustedIntervalsFollowTheLandedAdjustment)
{
    const std::vector<int16_t> shares = Shares();
    ASSERT_FALSE(shares.empty());
    const StockRecord* r = store->GetStock(shares[0]);
    // A cash dividend inside the interval.
    CapitalChangeRecord c{};
    c.market = r->market;
    std::memcpy(c.code, r->code, 6);
    c.date = 20261116;
    c.category = 1;
    c.value1 = 5.0f;
    folder.write("hq_cache/gbbq", marketgen::GbbqBytes({c}));
    // Records loaded earlier are dropped so that the file just written is the one in use.
    GetBaseInfoStore(store.get())->ClearCapitalChanges();
    UserSettings().HisViewTQ = 1;
    ReportSettings().intervalStart = kStart;
    ReportSettings().intervalEnd = kEnd;
    UnitCreateInfo info;
    CQjReport qj(&info);
    SetRows(qj, {shares[0]});
    qj.Calculate();
    KLineBar bars[400];
    const int b = ReadKLinesBetween(r, bars, 400, kStart, kEnd, PERIOD_DAY, 1);
    // Reads the b bars of the interval again with up to six before it. The interval then starts at
    // index n - b and the last earlier bar is n - b - 1; with b = 21 and n = 27 that is index 5.
    const int n = ReadKLinesBetween(r, bars, b + 6, 0, kEnd, PERIOD_DAY, 1);
    ASSERT_GT(n, b);
    const float before = bars[n - b - 1].close;
    ApplyRightsAdjust(r, bars, 0, n - 1, n, 1, PERIOD_DAY);
    // Shows that the dividend really lowers the earlier close; otherwise the next check would also
    // pass on unadjusted prices.
    EXPECT_LT(bars[n - b - 1].close, before);
    EXPECT_FLOAT_EQ(static_cast<float>(qj.Cells(shares[0])[0].value), bars[n - b - 1].close);
    // The hot-sector report adjusts whatever the switch says.
    UserSettings().HisViewTQ = 0;
    CRmReport rm(&info);
    rm.SetSectorKind(2);
    rm.SetInterval(kStart, kEnd);
    // k[0] is the close before the interval and k[b], b bars later, the last one inside it. The
    // change is a fraction, not a percentage.
    const KLineBar* k = bars + (n - b - 1);
    const RmInterval iv = rm.GetSecurityInterval(shares[0], true);
    EXPECT_NEAR(iv.change, (k[b].close - k[0].close) / k[0].close, 1e-6);
}

TEST_F(ReportInputTest, BadRowsAndFilesNeitherCrashNorWriteOutsideTheStores)
{
    std::vector<std::string> shown;
    // Message boxes are recorded and answered with OK, so the test can show that bad input raises
    // none and the cancel exactly one.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        shown.push_back(text.toStdString());
        return IDOK;
    });
    const std::vector<int16_t> shares = Shares();
    // A cut day file: five whole records and seven bytes.
    std::vector<DayFileRecord> five;
    for (int32_t d : {20261102, 20261103, 20261104, 20261105, 20261106})
        five.push_back(Day(d, 1000, 1010, 990, 1005, 1.0e6f, 1000));
    std::string bytes(reinterpret_cast<const char*>(five.data()), five.size() * sizeof(DayFileRecord));
    bytes += std::string(7, '\x55');
    const std::string path = GetDayFilePath(store->GetStock(shares[0]));
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes));
    // Zero prices throughout.
    std::vector<DayFileRecord> zero;
    for (int32_t d : {20261030, 20261102, 20261103})
        zero.push_back(Day(d, 0, 0, 0, 0, 0.0f, 0));
    WriteDays(shares[1], zero);
    ReportSettings().intervalStart = kStart;
    ReportSettings().intervalEnd = kEnd;
    UnitCreateInfo info;
    CQjReport qj(&info);
    // Rows of the extended markets (10000 and up) and an empty category.
    const int16_t ext = 10003;
    SetRows(qj, {shares[0], shares[1], ext});
    qj.Calculate();
    EXPECT_EQ(qj.Cells(ext), nullptr);
    qj.sortColumn = 2;
    EXPECT_EQ(qj.GetSortValue(ext), 0.0);
    // The previous close is zero, so a percentage would divide by it; the cells must hold the mark
    // instead.
    EXPECT_EQ(qj.Cells(shares[1])[4].second, kReportMark);
    EXPECT_EQ(qj.Cells(shares[1])[5].second, kReportMark);
    EXPECT_EQ(qj.Cells(shares[1])[8].value == kReportMark || qj.Cells(shares[1])[8].value == 0.0, true);
    qj.SortRows();
    // Extended rows sort with key 0; the no-value row goes last.
    EXPECT_EQ(qj.rows[0], shares[0]);
    EXPECT_EQ(qj.rows[1], ext);
    EXPECT_EQ(qj.rows[2], shares[1]);
    SetRows(qj, {});
    qj.Calculate();
    qj.SortRows();
    EXPECT_EQ(qj.nav.rowCount, 0);
    EXPECT_TRUE(shown.empty());

    // A cancel on the tenth row keeps what was done and says so.
    const std::vector<int16_t> all = AllWritten();
    // More than twelve rows are needed so that the cancel at index 10 strikes before the run is
    // over and index 11 exists for the check.
    ASSERT_GT(all.size(), 12u);
    quiet.cancel = [](int row) { return row == 10; };
    CQrReport qr(&info);
    SetRows(qr, all);
    qr.Calculate();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], zsttest::ShownText("计算被取消,报表数据不完整！").toStdString());
    // v[11] tells finished rows from untouched ones: index 9 was done before the cancel, while
    // index 11 still holds its initial 0.
    EXPECT_NE(qr.Record(all[9])->v[11], 0.0f);
    EXPECT_EQ(qr.Record(all[11])->v[11], 0.0f);
    // The flag has to be cleared on the cancelled path as well, not only after a complete run.
    EXPECT_FALSE(LongCalcFlag());
}

} // namespace
