/*
 * Checks the report grids by their visible results: the order of rows after a sort, the effect of
 * header clicks, figures worked out from crafted quotes and day files, and the text of an export.
 * Sorting is tested mainly through a small report whose keys the test supplies, so market data
 * cannot disturb the order; the other tests drive the real report classes. A test first puts its
 * settings, block files or day files in place, then lets the report calculate, and finally reads
 * the row list, the records or the exported text. Global lists changed along the way have to be
 * put back before the test ends.
 */
#include "tests/terminal/analysis/ReportTestSupport.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/Format.h"
#include "terminal/market/QuoteSnapshot.h"

#include "outside/qalcen/CalcInterface.h"
#include "platform/fs/File.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

using reporttest::ReportFixture;

// A report whose sort keys a test sets: the base's sort and header rules.
class KeyedReport : public CReportUnit {
public:
    explicit KeyedReport(const UnitCreateInfo* info) : CReportUnit(3, 2, info) {}
    const char* MenuName() const override { return "<QJ_REPORT>"; }
    void Reset() override {}
    void Calculate() override {}
    // A row without a key sorts as 0.0. The lookup uses find because operator[] would insert a key
    // and cannot be called in a const method.
    double GetSortValue(int16_t row) const override
    {
        const auto it = keys.find(row);
        return it == keys.end() ? 0.0 : it->second;
    }
    // Keyed by row id rather than by position in the grid, so the keys stay right while sorting
    // moves the rows about.
    std::map<int16_t, double> keys;

protected:
    // Columns 0 and 1 are code and name; columns 2 and 3 both print the row's sort key.
    int DisplayColumns() const override { return 4; }
    std::string ColumnName(int c) const override { return c == 0 ? "代码" : c == 1 ? "名称" : "值"; }
    int ColumnFactor(int) const override { return 8; }
    void TitlePieces(std::vector<ReportTitlePiece>& out) const override { out.push_back({"表", 0}); }
    void CellText(int16_t row, int c, ReportCell* cell) const override
    {
        if (c <= 1)
            SecurityCell(row, c, cell);
        else
            cell->exported = std::to_string(GetSortValue(row));
    }
    int HeaderClickHeight(int h) const override { return h + 4; }
};

// Copies just the first nav.rowCount entries, since the grid's array has no other mark for where
// the list ends.
std::vector<int16_t> Rows(const CGridUnit& g) { return std::vector<int16_t>(g.rows, g.rows + g.nav.rowCount); }

class ReportGridTest : public ReportFixture {
protected:
    void WriteBlock(const char* name, const std::vector<const StockRecord*>& members)
    {
        std::string text;
        // One line per member: the market digit, then exactly six code bytes, then CR LF. Market 0
        // with code 000001 gives "0000001". Passing the length 6 means the code needs no
        // terminator.
        for (const StockRecord* r : members)
            text += std::to_string(r->market) + std::string(r->code, 6) + "\r\n";
        folder.write(std::string("blocknew/") + name + ".blk", text);
    }
    void SetQuote(StockRecord* r, float prev, float last, uint32_t volume, float amount)
    {
        QuoteSnapshot q{};
        // Starts from the stored quote, so fields other than the four set below keep what the
        // store returned.
        store->GetQuote(r, &q);
        q.prevClose = prev;
        q.last = last;
        q.volume = volume;
        q.amount = amount;
        store->SetQuote(r->market, r->position, q);
    }
};

TEST_F(ReportGridTest, SortingPutsTheNoValueRowsLastInEitherDirection)
{
    // The mark stands for "no value". The cases pin down two rules: marked rows form one block at
    // the end whichever way the list runs, and inside that block, as among ties, row ids rise when
    // ascending and fall when descending. With rows 2 and 4 marked, ascending ends in 2, 4 and
    // descending in 4, 2.
    const double M = kReportMark;
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, double>> keys;
        int descending;
        std::vector<int16_t> want;
    } cases[] = {
        {"all marks ascending", {{5, M}, {2, M}, {9, M}}, 0, {2, 5, 9}},
        {"all marks descending", {{5, M}, {2, M}, {9, M}}, 1, {9, 5, 2}},
        {"ties by row id", {{7, 1}, {3, 1}, {4, 0.5}}, 0, {4, 3, 7}},
        {"ties descending by larger row id", {{7, 1}, {3, 1}, {4, 0.5}}, 1, {7, 3, 4}},
        // Amounts above the mark: the block sits mid-list and still ends last.
        {"above the mark ascending", {{1, 9e6}, {2, M}, {3, 5e6}, {4, M}, {5, 1e7}, {6, 100}}, 0, {6, 3, 1, 5, 2, 4}},
        {"above the mark descending", {{1, 9e6}, {2, M}, {3, 5e6}, {4, M}, {5, 1e7}, {6, 100}}, 1, {5, 1, 3, 6, 4, 2}},
        {"empty", {}, 1, {}},
    };
    UnitCreateInfo info;
    for (const Case& c : cases) {
        // A fresh report for each case, so neither keys nor sort state carry over from the case
        // before.
        KeyedReport r(&info);
        std::vector<int16_t> rows;
        for (const auto& [row, key] : c.keys) {
            rows.push_back(row);
            r.keys[row] = key;
        }
        SetRows(r, rows);
        r.sortColumn = 2;
        r.sortDescending = c.descending;
        r.SortRows();
        EXPECT_EQ(Rows(r), c.want) << c.what;
    }
    // Column 0 is the security table's order, column 1 the names byte by byte.
    KeyedReport r(&info);
    // These rows have no keys; columns 0 and 1 must sort without consulting GetSortValue's
    // figures.
    SetRows(r, {40, 3, 17, 8});
    r.sortColumn = 0;
    r.SortRows();
    EXPECT_EQ(Rows(r), (std::vector<int16_t>{3, 8, 17, 40}));
    r.sortColumn = 1;
    r.SortRows();
    std::vector<int16_t> byName = Rows(r);
    for (size_t i = 1; i < byName.size(); ++i) {
        const std::string a(store->GetStock(byName[i - 1])->name), b(store->GetStock(byName[i])->name);
        // The length is the shorter name plus one, so the comparison takes in that name's
        // terminating zero. A name that is a prefix of the next one, such as "AB" before "ABC",
        // therefore compares as smaller instead of equal.
        EXPECT_LE(std::memcmp(a.c_str(), b.c_str(), std::min(a.size(), b.size()) + 1), 0);
    }
}

// A long list is sorted by its keys' bytes, not by comparisons: its order
// is the comparison's (ties by row id, keys a last-place unit apart, -0 as 0, the infinities at the ends,
// the no-value block last), in both directions, with and without a key that
// is no number (then the comparison sorts).
TEST_F(ReportGridTest, LongListsSortAsTheComparisonDoes)
{
    const double M = kReportMark, inf = std::numeric_limits<double>::infinity();
    // Keys a unit of the last place apart differ only in their lowest bits.
    const double pool[] = {0.0, -0.0, 1.5, -1.5, 1e-300, -1e-300, 3e300, -3e300, inf, -inf, M, M, 12.25, -12.25, 7.0,
                           std::nextafter(1.5, 2.0), std::nextafter(-12.25, 0.0), std::nextafter(7.0, 0.0)};
    // A fixed seed makes every run build the same lists. The arithmetic wraps at 32 bits, and the
    // shift drops the low bits, which repeat quickly in a generator of this kind.
    uint32_t seed = 3;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const int count : {64, 500, 3000}) {
        for (const bool withNan : {false, true}) {
            UnitCreateInfo info;
            KeyedReport r(&info);
            std::vector<int16_t> rows;
            for (int i = 0; i < count; ++i) {
                // Row ids of both signs below the store's size, each once;
                // keys from a small pool (many ties) or spread out.
                const auto row = static_cast<int16_t>((i * 7919) % 24000 - 15000);
                // 7919 shares no factor with 24000, so the remainders cannot repeat within 24000
                // steps. The ids start at -15000, -7081, 838, 8757, -7324 and stay between -15000
                // and 8999, which fits int16_t.
                rows.push_back(row);
                const uint32_t v = next();
                // The spread-out keys are multiples of 1/64 from -781.25 to just below 781.25, so
                // a double holds them exactly. For v = 64 the key is (64 - 50000) / 64 = -780.25.
                r.keys[row] = v % 3 == 0 ? pool[v % std::size(pool)] : (static_cast<double>(v % 100000) - 50000) / 64;
            }
            if (withNan)
                r.keys[rows[5]] = std::nan("");
            for (const int descending : {0, 1}) {
                std::vector<std::pair<double, int16_t>> want;
                for (int16_t row : rows)
                    want.push_back({r.keys[row], row});
                // The reference order. Comparing with != makes -0.0 and 0.0 a tie, which the row
                // id then decides.
                std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
                    return a.first != b.first ? a.first < b.first : a.second < b.second;
                });
                // Reversing the whole list also reverses ties, so a descending sort puts the
                // larger row id first.
                if (descending)
                    std::reverse(want.begin(), want.end());
                // This has to come after the reversal, otherwise the marked rows would land at the
                // front in a descending list. The stable form keeps their relative order, which
                // runs by row id in the chosen direction.
                std::stable_partition(want.begin(), want.end(), [&](const auto& p) { return p.first != M; });
                std::vector<int16_t> order;
                for (const auto& p : want)
                    order.push_back(p.second);
                std::vector<int16_t> shuffled = rows;
                // Each direction starts from the same reversed input, so the second sort does not
                // begin with the result of the first.
                std::reverse(shuffled.begin(), shuffled.end());
                SetRows(r, shuffled);
                r.sortColumn = 2;
                r.sortDescending = descending;
                r.SortRows();
                if (withNan) {
                    // No order to compare with: the rows are all there.
                    std::vector<int16_t> got = Rows(r), all = rows;
                    // Sorting both lists by id turns the check into one for a lost or doubled row,
                    // whatever order the report chose.
                    std::sort(got.begin(), got.end());
                    std::sort(all.begin(), all.end());
                    EXPECT_EQ(got, all) << count;
                    continue;
                }
                EXPECT_EQ(Rows(r), order) << count << " rows, descending " << descending;
            }
        }
    }
}

TEST_F(ReportGridTest, HeaderClicksFollowEachReportsRules)
{
    UnitCreateInfo info;
    KeyedReport r(&info);
    SetRows(r, {4, 9, 2});
    r.keys = {{4, 1}, {9, 3}, {2, 2}};
    r.SetAreaRect(RECT{0, 0, 600, 400});
    int w = 0;
    // Two pixels above the lower edge of the title band, which is inside the strip that reacts to
    // clicks.
    const int y = r.titleBand - 2;
    const int codeX = r.GetColumnExtent(0, &w) + 3;
    const int valueX = r.GetColumnExtent(2, &w) + 3;
    r.OnLButtonDown(valueX, y);
    EXPECT_EQ(r.sortColumn, 2);
    EXPECT_EQ(r.sortDescending, 1);
    // The first click on a value column sorts descending: keys 3, 2, 1 belong to rows 9, 2, 4.
    EXPECT_EQ(Rows(r), (std::vector<int16_t>{9, 2, 4}));
    r.OnLButtonDown(valueX, y);
    EXPECT_EQ(r.sortDescending, 0);
    // The code column: ascending, and a second click does not reverse it.
    r.OnLButtonDown(codeX, y);
    EXPECT_EQ(Rows(r), (std::vector<int16_t>{2, 4, 9}));
    r.OnLButtonDown(codeX, y);
    EXPECT_EQ(Rows(r), (std::vector<int16_t>{2, 4, 9}));
    // Above the click band nothing changes.
    r.OnLButtonDown(valueX, r.titleBand - r.ch - 10);
    // The sort column is still 0 from the code clicks, which shows that the value column was not
    // picked.
    EXPECT_EQ(r.sortColumn, 0);

    // The hot-sector report: every new column descending, the name reversed too.
    CRmReport rm(&info);
    rm.SetSectorKind(3);
    rm.SetAreaRect(RECT{0, 0, 900, 500});
    const int nameX = rm.GetColumnExtent(0, &w) + 3;
    rm.OnLButtonDown(nameX, rm.titleBand - 2);
    EXPECT_EQ(rm.sortColumn, 0);
    EXPECT_EQ(rm.sortDescending, 1);
    const std::vector<int16_t> first = Rows(rm);
    rm.OnLButtonDown(nameX, rm.titleBand - 2);
    std::vector<int16_t> second = Rows(rm);
    // The second click should give the exact reverse of the first, so the second list is turned
    // round before the two are compared.
    std::reverse(second.begin(), second.end());
    EXPECT_EQ(first, second);
}

TEST_F(ReportGridTest, TodaysHotSectorsCapChangesAndCountTheLeader)
{
    CStockDataStore& s = *store;
    StockRecord* zero = s.GetStock(0);
    ASSERT_NE(zero, nullptr);
    std::vector<StockRecord*> others;
    // Collects the first three securities from number 1 upwards that exist and are not indexes.
    // Number 0 is kept apart because it has to serve as a leader below.
    for (int16_t n = 1; others.size() < 3; ++n)
        if (StockRecord* r = s.GetStock(n); r && !IsIndexStock(r))
            others.push_back(r);
    // Favourites: two members, one up 15 %, one down 1 %.
    WriteBlock("ZXG", {others[0], others[1]});
    SetQuote(others[0], 10.0f, 11.5f, 1000, 1.0e6f);
    SetQuote(others[1], 20.0f, 19.8f, 3000, 2.0e6f);
    // Condition results: security 0 leads.
    WriteBlock("TJG", {zero, others[2], others[1]});
    SetQuote(zero, 5.0f, 5.25f, 500, 5.0e5f);
    SetQuote(others[2], 8.0f, 7.92f, 800, 8.0e5f);
    UnitCreateInfo info;
    // The block files and quotes are written before the report is created, so its records are
    // worked out from them.
    CRmReport rm(&info);
    rm.SetSectorKind(1);
    ASSERT_TRUE(rm.TodayMode());
    int fav = -1, cond = -1;
    for (size_t i = 0; i < rm.Entries().size(); ++i) {
        // Entries are found by id, not by position: 0 is the favourites block and 1 the condition
        // results.
        if (rm.Entries()[i].id == 0)
            fav = int(i);
        if (rm.Entries()[i].id == 1)
            cond = int(i);
    }
    ASSERT_GE(fav, 0);
    ASSERT_GE(cond, 0);
    const RmSectorRecord* f = rm.Record(fav);
    // The rise from 10.0 to 11.5 is 15 %, but counts as 10.1 %. With the fall of 1 % the mean is
    // (10.1 - 1) / 2 = 4.55 %.
    EXPECT_NEAR(f->v[0], (0.101 - 0.01) / 2 * 100, 1e-4);
    EXPECT_EQ(f->v[8], 2.0f);
    EXPECT_EQ(f->v[9], 1.0f);
    // The leader is held as a security number, here that of the member with the larger rise.
    EXPECT_EQ(f->v[7], static_cast<float>(s.GetNumberOf(others[0])));
    rm.sortColumn = 9;
    EXPECT_EQ(rm.GetSortValue(static_cast<int16_t>(fav)), 0.0);
    const RmSectorRecord* c = rm.Record(cond);
    // Number 0 is a real security here and must not be taken for "no leader".
    EXPECT_EQ(c->v[7], 0.0f);
    // One of the three members rises, so the expected key is 3 + 33.333 * 10000, about 333336.33.
    // The scaled share outweighs the added 3. The two-member favourites block gives 0 for the same
    // column.
    EXPECT_NEAR(rm.GetSortValue(static_cast<int16_t>(cond)), 3 + (100.0 / 3) * 10000, 1.0);
    // The leader column names security 0.
    rm.exportAllRows = 1;
    const std::string path = folder.winPath() + "rm.txt";
    ASSERT_TRUE(rm.ExportToFile(path, 0));
    const std::string body = folder.read("rm.txt");
    // The name is cut with strnlen because it may fill its array without a terminator.
    EXPECT_NE(body.find(std::string(zero->name, strnlen(zero->name, sizeof zero->name))), std::string::npos);
    EXPECT_NE(body.find("热门板块报表--自定义板块今日:2026/12/16(三)"), std::string::npos) << body.substr(0, 120);
    // Sectors without members show the mark throughout.
    rm.SetSectorKind(5);
    // The temporary buffer lives until the end of the whole condition, long enough for
    // SectorMembers to fill it and return the number of members.
    for (size_t i = 0; i < rm.Entries().size(); ++i)
        if (CRmReport::SectorMembers(rm.Entries()[i].id, std::vector<int16_t>(20000).data()) == 0) {
            EXPECT_EQ(rm.Record(int(i))->v[3], kReportMarkF);
        }
}

TEST_F(ReportGridTest, LongBlockNamesAreCutOnACharacterAndTheListIsSizedBySectors)
{
    // This list and the two block counts are global. They are emptied or restored at the end, and
    // the checks in between are EXPECTs, so a failed one does not skip that step.
    UserBlockList().clear();
    for (int i = 0; i < 90; ++i)
        UserBlockList().push_back({"一二三四五六" + std::to_string(i), "B" + std::to_string(i)});
    // More sectors than the old fixed tables held (284 records, 331 entries).
    const int special = SpecialBlocks().count, concepts = ConceptBlocks().count;
    SpecialBlocks().count = kMaxSpecialBlocks;
    ConceptBlocks().count = kMaxConceptBlocks;
    UnitCreateInfo info;
    CRmReport rm(&info);
    rm.SetSectorKind(0);
    EXPECT_GT(rm.Entries().size(), 331u);
    EXPECT_NE(rm.Record(static_cast<int>(rm.Entries().size()) - 1), nullptr);
    // 90 user blocks, the two lists, 32 regions, 52 industries and the numbered blocks.
    EXPECT_EQ(rm.Entries().size(), size_t(90 + 2 + 32 + 52 + std::min(SpecialBlocks().count, kMaxSpecialBlocks) +
                                          std::min(ConceptBlocks().count, kMaxConceptBlocks)));
    // The name has six characters and a number; four whole characters must remain, with no half
    // character at the cut.
    EXPECT_EQ(std::string(rm.Entries()[0].name), "一二三四");
    EXPECT_EQ(rm.nav.rowCount, int(rm.Entries().size()));
    UserBlockList().clear();
    SpecialBlocks().count = special;
    ConceptBlocks().count = concepts;
}

TEST_F(ReportGridTest, ExportWritesTabsLinesAndSpreadsheetCodes)
{
    StockRecord* a = store->FindStock("000001", 0);
    ASSERT_NE(a, nullptr);
    const int16_t n = store->GetNumberOf(a);
    std::vector<DayFileRecord> days;
    // This day lies before the interval and is there for its close: 1000 price units, shown as
    // 10.000, become the previous close from which the change is measured.
    days.push_back(Day(20261130, 1000, 1000, 1000, 1000, 1.0e6f, 1000));
    days.push_back(Day(20261201, 1000, 1100, 990, 1050, 2.0e6f, 2000));
    days.push_back(Day(20261202, 1050, 1080, 1020, 1070, 3.0e6f, 3000));
    WriteDays(n, days);
    ReportSettings().intervalStart = 20261201;
    ReportSettings().intervalEnd = 20261202;
    UnitCreateInfo info;
    CQjReport qj(&info);
    SetRows(qj, {n});
    // Runs after the interval, the day files and the row list are set, because the figures depend
    // on all three.
    qj.Calculate();
    qj.exportAllRows = 1;
    ASSERT_TRUE(qj.ExportToFile(folder.winPath() + "qj.txt", 1));
    const std::string name(a->name, strnlen(a->name, sizeof a->name));
    // The interval's volume is 2000 + 3000 = 5000. For kinds 1 and 11 it is multiplied by the lot
    // size before being divided by the tradable shares; other kinds use it as it stands.
    const double turnover = 5000.0 * (a->lotSize) / (a->tradableShares * 100);
    const int kind = GetStockKind(0, "000001");
    const double shown = kind == 1 || kind == 11 ? turnover : 5000.0 / (a->tradableShares * 100);
    const double share = 5.0e6 * 100 / qj.MarketTotal(0);
    // Change: 10.70 - 10.00 = 0.70, or 7 %. Range: the higher high 11.00 less the lower low 9.90
    // is 1.10, or 11 % of 10.00. The amounts add up to 5.0e6, shown as 500.00万. The code is
    // written as ="000001" so that a spreadsheet keeps its leading zeros. A tab also follows the
    // last column.
    const std::string want =
        "区间分析报表--涨跌幅度 市场:深沪Ａ股 区间:2026/12/01(二) - 2026/12/02(三)\n"
        "代码   \t名称\t涨跌幅度\t前收盘\t最高\t最低\t收盘\t振荡幅度\t成交量\t总金额\t市场比%\t换手率%\t5日量变%\t\n"
        "=\"000001\"\t" + name + "\t0.700 7.00%\t10.000\t11.000\t9.900\t10.700\t1.100 11.00%\t5000.00\t500.00万\t" +
        FormatFloat3CString(static_cast<float>(share)) + "\t" + FormatFloat3CString(static_cast<float>(shown)) +
        "\t100.000\t\n";
    EXPECT_EQ(folder.read("qj.txt"), want);
}

TEST_F(ReportGridTest, IndicatorsGiveOneColumnPerOutputLine)
{
    CalcInterface engine;
    ASSERT_TRUE(engine.Init(folder.winPath().c_str(), folder.winPath().c_str(), "", ""));
    // The override is a plain pointer to a local engine, so it has to be cleared after the test;
    // the fixture's TearDown does that.
    CZbReport::EngineOverride() = &engine;
    // Set before the report is constructed, since the slot is already expected to be filled right
    // after construction.
    UserSettings().LastZBSort = "MA2";
    UnitCreateInfo info;
    CZbReport zb(&info);
    const int ma2 = engine.GetIndexNo(CALC_GROUP_INDICATOR, "MA2");
    ASSERT_GE(ma2, 0);
    // The saved name picks slot 0 with the day period's current values.
    EXPECT_EQ(ReportIndicators().count, 1);
    EXPECT_EQ(ReportIndicators().entries[0].formula, ma2);
    EXPECT_EQ(ReportIndicators().entries[0].params[5], 120);
    const std::vector<int16_t> rows = Shares();
    SetRows(zb, rows);
    zb.SetDay(20261120);
    EXPECT_EQ(zb.IndicatorColumns(), 6);
    EXPECT_NE(zb.Caption().find("均线组_MA2(5,10,20,30,60,120)"), std::string::npos) << zb.Caption();
    // MA1 (5 days) at the day equals the mean of the last five closes.
    const int16_t n = rows[4];
    // Room for 400 bars is more than the 300 days of history the fixture writes.
    KLineBar bars[400];
    const int count = ReadKLinesBetween(store->GetStock(n), bars, 400, 0, 20261120, PERIOD_DAY, 1);
    ASSERT_GE(count, 5);
    ASSERT_EQ(bars[count - 1].date, 20261120);
    double mean = 0;
    for (int i = count - 5; i < count; ++i)
        mean += bars[i].close / 5.0;
    // v[8] holds the first output line of the first indicator, here the 5-day average.
    EXPECT_NEAR(zb.Record(n)->v[8], mean, 1e-3);
    // Four such indicators fill all 24 columns.
    RankIndicators& ri = ReportIndicators();
    ri.count = 4;
    for (IndicatorSlot& s : ri.entries)
        s.formula = ma2;
    zb.Rebuild();
    EXPECT_EQ(zb.IndicatorColumns(), 24);
    // An unknown indicator leaves no columns and no failure.
    ri.count = 1;
    ri.entries[0].formula = 99999;
    // A sort column beyond those that remain: the rebuild must move it back to column 2 rather
    // than leave it pointing at nothing.
    zb.sortColumn = 30;
    zb.Rebuild();
    EXPECT_EQ(zb.IndicatorColumns(), 0);
    EXPECT_EQ(zb.sortColumn, 2);
}

TEST_F(ReportGridTest, DayCommandsStopAtTheEndsAndRefuseUnknownDays)
{
    std::vector<std::string> shown;
    // Collects the messages instead of showing a box, which would wait for a user.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        shown.push_back(text.toStdString());
        return IDOK;
    });
    UnitCreateInfo info;
    CZbReport zb(&info);
    SetRows(zb, Shares());
    zb.Calculate();
    ASSERT_FALSE(zb.IndexDays().empty());
    zb.SetDay(zb.IndexDays().back().date);
    const int calcs = zb.calculations;
    // Step 1 goes forward and step 2 goes back. At the last day a forward step must do nothing,
    // and the unchanged calculation counter shows it.
    zb.StepDay(1);
    EXPECT_EQ(zb.calculations, calcs);
    zb.StepDay(2);
    EXPECT_EQ(zb.Day(), zb.IndexDays()[zb.IndexDays().size() - 2].date);
    zb.SetDay(zb.IndexDays().front().date);
    const int atFirst = zb.calculations;
    zb.StepDay(2);
    EXPECT_EQ(zb.calculations, atFirst);
    // A Sunday is no local day: the message, no calculation.
    shown.clear();
    zb.SetDay(20261115);
    EXPECT_EQ(zb.calculations, atFirst);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(zsttest::ShownText("本地无此日的数据").toStdString()), std::string::npos);
}

} // namespace
