/*
 * Builds a small dBase table of company figures and checks the summary text made from it. A record
 * is given code and market, ReadBaseDbfRecord fills it from the matching row, and
 * BuildFinanceSummary turns the figures and a price into text. FormatFinanceSummary does both and
 * converts the text to Big5. The table is written afresh for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "outside/tabulo/Tabulo.h"
#include "tests/support/TempFolder.h"
#include "trading/link/FinanceSummary.h"
#include "trading/link/TradeText.h"

namespace {

DBFFIELD Field(const char* name, char type, int length, int decimals)
{
    DBFFIELD f{};
    // The structure starts zeroed and one byte is held back, so the name is always terminated.
    std::strncpy(f.name, name, sizeof(f.name) - 1);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

class FinanceSummaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Writing a file there creates the V0002 folder in which the table is then made.
        m_dir.write("V0002/keep", "");
        const std::vector<DBFFIELD> fields = {
            Field("GPDM", 'C', 6, 0),  Field("SC", 'N', 2, 0),    Field("LTAG", 'N', 12, 3), Field("ZBNB", 'N', 4, 0),
            Field("DY", 'N', 3, 0),    Field("HY", 'N', 3, 0),    Field("ZGB", 'N', 12, 3),  Field("JZC", 'N', 12, 3),
            Field("JLY", 'N', 12, 3),  Field("ZBGJJ", 'N', 12, 3),
        };
        DBFINFO db;
        ASSERT_EQ(CreateBase(&db, (m_dir.winPath() + "V0002\\base.dbf").c_str(), fields), 0);
        // The same code appears in both markets with market 0 first, so a search by code alone
        // would return the wrong row for market 1.
        Row(db, {{"GPDM", "600000"}, {"SC", "0"}, {"LTAG", "1"}, {"ZGB", "1"}});
        Row(db, {{"GPDM", "600000"}, {"SC", "1"}, {"LTAG", "5000"}, {"ZBNB", "6"}, {"DY", "16"}, {"HY", "1"},
                 {"ZGB", "10000"}, {"JZC", "200000"}, {"JLY", "30000"}, {"ZBGJJ", "50000"}});
        Row(db, {{"GPDM", "900901"}, {"SC", "1"}, {"LTAG", "300"}, {"ZBNB", "0"}, {"DY", "53"}, {"HY", "0"},
                 {"ZGB", "900"}, {"JZC", "1"}, {"JLY", "-90"}, {"ZBGJJ", "0"}});
        Row(db, {{"GPDM", "000002"}, {"SC", "0"}, {"LTAG", "300"}, {"ZGB", "0"}});
        // The table must be closed before the tests open it again for reading.
        ASSERT_EQ(CloseBase(&db), 0);
    }
    void Row(DBFINFO& db, const std::map<std::string, std::string>& values)
    {
        // Without blanking, columns missing from values could keep what the previous row left in
        // the record buffer.
        BlankRecord(&db);
        for (const auto& [k, v] : values)
            PrevFieldStr(&db, k.c_str(), v.c_str());
        ASSERT_EQ(WriteDbf(&db, -1), 0);
    }
    BaseFinanceRecord Read(const char* code, int market, int expected)
    {
        // expected is the reader's result: 1 when a row was found, 0 when not.
        BaseFinanceRecord r;
        r.SetCode(code, market);
        EXPECT_EQ(ReadBaseDbfRecord(r, m_dir.winPath()), expected) << code;
        return r;
    }
    qortest::TempFolder m_dir;
};

TEST_F(FinanceSummaryTest, RowOfTheRightMarketAndTheSummary)
{
    const BaseFinanceRecord r = Read("600000", 1, 1);
    EXPECT_FLOAT_EQ(r.floatShares, 5000);
    EXPECT_FLOAT_EQ(r.reportMonths, 6);
    EXPECT_EQ(r.industry, 1);
    EXPECT_EQ(r.region, 16);
    EXPECT_FLOAT_EQ(r.Figure("JLY"), 30000);
    EXPECT_FLOAT_EQ(r.Figure("GJG"), 0) << "a column the table lacks reads 0";
    // Per-share values are the figure divided by share capital and by 10: 30000 / 10000 / 10 =
    // 0.300. Six months of earnings are scaled to a year for the price ratio, 12 / (0.3 * 12 / 6)
    // = 20.0. The return is 30000 / 200000 = 15 percent, not scaled.
    EXPECT_EQ(BuildFinanceSummary(r, 12.0f),
              "      以下信息仅供参考!\r\n"
              "--------------------------------\r\n\r\n"
              "总股本      : 10000.000  万股\r\n"
              "流通A股本   : 5000.000   万股\r\n"
              "市盈率      : 20.0       倍\r\n"
              "每股净资产  : 2.000      元\r\n"
              "每股收益    : 0.300      元\r\n"
              "每股公积金  : 0.500      元\r\n"
              "净资产收益率: 15.000     %\r\n"
              "所属行业    : 金融行业  \r\n"
              "所属地域    : 上海板块  ");
    const BaseFinanceRecord other = Read("600000", 0, 1);
    EXPECT_FLOAT_EQ(other.floatShares, 1);
}

TEST_F(FinanceSummaryTest, ForeignSharesAndMissingNames)
{
    const BaseFinanceRecord r = Read("900901", 1, 1);
    EXPECT_FLOAT_EQ(r.reportMonths, 12) << "no report months reads as a year";
    // Earnings are -90 / 900 / 10 = -0.010, and with a loss the price ratio stays blank. This code
    // gets the B share label and US dollars. Industry 0 and region 53 have no name, so their lines
    // are dropped.
    EXPECT_EQ(BuildFinanceSummary(r, 0.5f),
              "      以下信息仅供参考!\r\n"
              "--------------------------------\r\n\r\n"
              "总股本      : 900.000    万股\r\n"
              "流通B股本   : 300.000    万股\r\n"
              "市盈率      :\r\n"
              "每股净资产  : 0.000      美元\r\n"
              "每股收益    : -0.010     美元\r\n"
              "每股公积金  : 0.000      美元\r\n"
              "净资产收益率: 0.000      %\r\n");
}

TEST_F(FinanceSummaryTest, NothingToShow)
{
    // The row exists, so reading succeeds; it is the zero share capital that empties the summary
    // below.
    Read("000002", 0, 1);
    Read("123456", 0, 0);
    // Old text shows that the output is replaced even when there is nothing to show.
    std::string out = "old";
    BaseFinanceRecord r;
    r.SetCode("000002", 0);
    FormatFinanceSummary(r, 10, out, m_dir.winPath());
    EXPECT_EQ(out, "") << "zero share capital";
    r.SetCode("600000", 1);
    FormatFinanceSummary(r, 10, out, m_dir.winPath());
    // r was not read here directly, so the comparison relies on FormatFinanceSummary having filled
    // it.
    EXPECT_EQ(out, ConvertToBig5Text(BuildFinanceSummary(r, 10).c_str()));
    // A folder without the table must give result 0 and empty text, not an error.
    qortest::TempFolder empty;
    BaseFinanceRecord none;
    none.SetCode("600000", 1);
    EXPECT_EQ(ReadBaseDbfRecord(none, empty.winPath()), 0);
    FormatFinanceSummary(none, 10, out, empty.winPath());
    EXPECT_EQ(out, "");
    // 52 is the last industry with a name, and region names start at 1; outside these the result
    // is null.
    EXPECT_EQ(IndustryName(52), std::string("其它行业"));
    EXPECT_EQ(IndustryName(53), nullptr);
    EXPECT_EQ(RegionName(1), std::string("黑龙江"));
    EXPECT_EQ(RegionName(0), nullptr);
}

} // namespace
