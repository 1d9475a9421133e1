// The query form's grouped summary: one row per code with summed
// quantities and amounts and the quantity-weighted price, checked against
// sqlite3's GROUP BY over the same lines; an amount-only choice sums all
// lines into one total row.
#include <QAbstractButton>

#include <cstdio>

#include "tests/trading/shell/ListDialogsFake.h"
#include "tests/trading/queries/QueryFormFixture.h"
#include "trading/shell/controls/ChoiceListDlg.h"

namespace {

using namespace querytest;

// Price and amount are kept as text so that the gateway rows and the SQL get the very same digits.
struct Trade {
    const char* code;
    int quantity;
    const char* price;
    const char* amount;
};
const Trade kTrades[] = {
    {"600000", 100, "10.00", "1000.50"}, {"000001", 300, "12.31", "3693.00"}, {"600000", 200, "10.60", "2120.25"},
    {"600036", 500, "8.01", "4005.00"},  {"000001", 100, "12.00", "1200.00"}, {"600000", 700, "9.99", "6993.00"},
};

// Loads the six trades at four a part. Code 600000 has lines in both parts, so a summary built
// from a single part would come out wrong.
class QuerySummary : public QueryForm {
protected:
    void SetUp() override
    {
        QueryForm::SetUp();
        // The conditions dialog runs modally until a case answers it.
        shelltest::TestListDialogs().summaryConditions = nullptr;
        Define(1110, {140, 141, 144, 145, 154});
        std::vector<Row> rows;
        for (const Trade& t : kTrades)
            rows.push_back({{140, t.code}, {141, std::string("名称") + t.code}, {144, std::to_string(t.quantity)},
                            {145, t.price}, {154, t.amount}});
        gateway.SetFunctionRows(1110, rows, 4);
        Login();
        Make(1110);
        Start();
        ASSERT_EQ(List()->GetItemCount(), 6);
    }
    void TearDown() override
    {
        shelltest::TestListDialogs().summaryConditions = nullptr;
        // This is a global that the quick summary switches on; left at 1 it would carry over into
        // the next test.
        g_querySummaryDisplay = 0;
        QueryForm::TearDown();
    }
    // Ticks the conditions of these fields and presses OK.
    void Choose(std::vector<int> fields, bool onlySummary)
    {
        // The handler stays installed after Choose returns, so it keeps its own copies of the
        // arguments.
        shelltest::TestListDialogs().summaryConditions = [this, fields, onlySummary](CChoiceListDlg& d) {
            d.OnInitDialog();
            // Everything is unticked first, since the dialog may open with conditions already
            // ticked, for instance from an earlier choice in the same test.
            for (int r = 0; r < d.List()->GetItemCount(); ++r)
                d.List()->SetCellCheck(r, 0, 0);
            for (int r = 0; r < d.List()->GetItemCount(); ++r)
                for (int id : fields)
                    if (d.block.fieldIds[d.List()->GetRowValue(r)] == id)
                        d.List()->SetCellCheck(r, 0, 1);
            // Cleared for the same reason: a choice of summary rows alone must not carry over into
            // the next one.
            d.block.onlySummaryRows = 0;
            if (onlySummary)
                qobject_cast<QAbstractButton*>(d.item(CChoiceListDlg::IDC_ONLY_SUMMARY))->setChecked(true);
            d.OnOK();
            return IDOK;
        };
        // The message is posted, so the dialog does not run until the pump. The second pump takes
        // care of messages posted during the first.
        PostMessage(query->GetSafeHwnd(), WM_WT_CONDITIONSUMMARY, 0, 0);
        Pump();
        Pump();
    }
    // Summary rows are known by the row value -1. They are sorted, as Sql sorts its rows, so the
    // comparison does not depend on the order in the list.
    std::vector<std::vector<std::string>> SummaryRows(int columns) const
    {
        std::vector<std::vector<std::string>> v;
        for (int r = 0; r < List()->GetItemCount(); ++r) {
            if (List()->GetRowValue(r) != -1)
                continue;
            std::vector<std::string> cells;
            for (int c = 0; c < columns; ++c)
                cells.push_back(List()->GetCellText(r, c));
            v.push_back(cells);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // Runs a query over the same trades in sqlite3 and returns the cells as text. The statement
    // goes through the shell in double quotes, so select may use single quotes only. If the tool
    // cannot run, the result is empty, which the callers' size checks catch.
    static std::vector<std::vector<std::string>> Sql(const std::string& select)
    {
        std::string sql = "CREATE TABLE t(code TEXT, q INT, p REAL, a REAL); INSERT INTO t VALUES ";
        for (size_t i = 0; i < std::size(kTrades); ++i) {
            const Trade& t = kTrades[i];
            sql += std::string(i ? "," : "") + "('" + t.code + "'," + std::to_string(t.quantity) + "," + t.price +
                   "," + t.amount + ")";
        }
        sql += "; " + select;
        std::vector<std::vector<std::string>> rows;
        if (FILE* p = popen(("sqlite3 -separator '|' :memory: \"" + sql + "\"").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof(line), p)) {
                std::vector<std::string> cells;
                std::string cell;
                for (const char* c = line; *c && *c != '\n'; ++c) {
                    if (*c == '|') {
                        cells.push_back(cell);
                        cell.clear();
                    } else {
                        cell += *c;
                    }
                }
                // The last cell has no separator after it, so it is added once the line ends.
                cells.push_back(cell);
                rows.push_back(cells);
            }
            pclose(p);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(QuerySummary, GroupingByCodeMatchesGroupBy)
{
    Choose({140}, false);
    EXPECT_EQ(query->ColumnBlock().pairFlag, 1);
    EXPECT_FALSE(query->ValueGrouping());
    // The detail rows stay, the summary rows follow.
    EXPECT_EQ(List()->GetItemCount(), 6 + 3);
    auto rows = SummaryRows(5);
    for (auto& r : rows)
        r.erase(r.begin() + 1); // the name goes with the code
    // The price is weighted by quantity. For 600000 it is (100 * 10.00 + 200 * 10.60 + 700 * 9.99)
    // / 1000 = 10.11, where a plain average would give 10.20.
    const auto expected = Sql("SELECT code, SUM(q), printf('%.2f', SUM(p * q) / SUM(q)), printf('%.2f', SUM(a)) "
                              "FROM t GROUP BY code;");
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(rows, expected);
    Save("query_grouped_summary.png");
}

// Hiding the details leaves one row for each of the three codes. Choosing the amount alone gives
// no key to group by, so all six lines add up to a single row of 19011.75 with the other cells
// empty.
TEST_F(QuerySummary, OnlyTheSummaryRowsAndTheAmountAloneGiveOneTotalRow)
{
    Choose({140}, true);
    EXPECT_EQ(List()->GetItemCount(), 3);
    Choose({154}, false);
    EXPECT_TRUE(query->ValueGrouping());
    const auto rows = SummaryRows(5);
    ASSERT_EQ(rows.size(), 1u);
    const auto expected = Sql("SELECT printf('%.2f', SUM(a)) FROM t;");
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string> {"", "", "", "", expected[0][0]}));
}

// With 1 as its first parameter the message summarises at once, without the conditions dialog. The
// refresh button then changes its meaning: the next press brings back the six detail rows and its
// usual label.
TEST_F(QuerySummary, TheQuickSummaryGroupsByCodeAndNameAndTheRefreshShowsTheDetails)
{
    PostMessage(query->GetSafeHwnd(), WM_WT_CONDITIONSUMMARY, 1, 0);
    Pump();
    Pump();
    EXPECT_EQ(g_querySummaryDisplay, 1);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_REFRESH), "显示明细");
    EXPECT_EQ(List()->GetItemCount(), 3);
    query->OnRefreshButton();
    ASSERT_TRUE(Wait());
    EXPECT_EQ(g_querySummaryDisplay, 0);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_REFRESH), "刷新");
    EXPECT_EQ(List()->GetItemCount(), 6);
}

} // namespace
