// The funds side of the query form: the currency lines of the funds and
// holdings view, the funds answer by broker kind, the price refresh, and
// the cells typed into (give-up quantity, cost price).
#include "tests/trading/shell/ListDialogsFake.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "tests/trading/queries/QueryFormFixture.h"
#include "trading/shell/ShellEnv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "platform/text/CodePage.h"
#include "trading/shell/controls/ListExportDlg.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

using namespace querytest;

// Figure f of currency c at 3f + c: balance, available, assets, profit,
// in transit.
FundSummary Figures(int currency, double balance, double available, double assets, double profit, double transit)
{
    FundSummary t;
    // With three currencies to a figure, currency 1 fills entries 1, 4, 7, 10 and 13.
    t.values[currency] = balance;
    t.values[3 + currency] = available;
    t.values[6 + currency] = assets;
    t.values[9 + currency] = profit;
    t.values[12 + currency] = transit;
    return t;
}

TEST(QueryCurrencyLine, FollowsThePrintfLayoutWithAndWithoutTheInTransitField)
{
    // Expected texts are Python's "%-14.2f" of the same figures.
    const FundSummary rmb = Figures(0, 50000, 40000, 95175.5, -123.456, 1000);
    // The market value is not an input but assets less balance: 95175.50 - 50000.00 = 45175.50.
    // Each number is padded to 14 places, so the trailing blanks belong to the expected text.
    EXPECT_EQ(FormatCurrencyLine(rmb, 0, true), "余额:50000.00       可用:40000.00       在途:1000.00        资产:95175.50       市值:45175.50       盈亏:-123.46       ");
    EXPECT_EQ(FormatCurrencyLine(rmb, 0, false), "余额:50000.00       可用:40000.00       资产:95175.50       市值:45175.50       盈亏:-123.46       ");
    // Assets below the balance show no negative market value.
    EXPECT_EQ(FormatCurrencyLine(Figures(1, 1234.5, 0, 1000, 0, 0), 1, false), "余额:1234.50        可用:0.00           资产:1000.00        市值:0.00           盈亏:0.00          ");
    // Only currencies 0 to 2 exist, so index 5 gives an empty line.
    EXPECT_EQ(FormatCurrencyLine(rmb, 5, true), "");
}

// As the tests below use them, 132 is the currency, 300 the balance, 301 the available money and
// 280 the money in transit. 161 is added to the assets, while 310 and 350 each replace the
// computed assets for one kind of broker.
const std::vector<int> kFundFields = {132, 300, 301, 280, 161, 310, 350};

// Opens the view that combines the holdings with the funds answer of function 104. Two holdings
// are set for each test, and a test that needs others replaces them before OpenFundsView logs in.
class QueryFunds : public QueryForm {
protected:
    void SetUp() override
    {
        QueryForm::SetUp();
        SetHoldings({selltest::H("600000", "浦发银行", 1000, 9.5), selltest::H("000001", "平安银行", 500, 12.0)});
    }
    void OpenFundsView(const std::vector<int>& fundFields = kFundFields)
    {
        Define(104, fundFields);
        gateway.SetFunctionRows(104,
                                {{{132, "0"}, {300, "50000"}, {301, "40000"}, {280, "1000"}, {161, "500"},
                                  {310, "99999"}, {350, "88888"}},
                                 // A currency outside the three counts nowhere.
                                 {{132, "5"}, {300, "777"}, {301, "777"}, {310, "777"}, {350, "777"}},
                                 {{132, "1"}, {300, "10"}, {301, "5"}, {310, "12"}, {350, "13"}}},
                                10);
        Login();
        // The form's function is 3010 while its list is requested with 1114. The funds come from
        // the separate request 104.
        Make(3010, 2, 1114);
        Start();
        ASSERT_GT(List()->GetItemCount(), 0);
    }
    // The currency 0 entry of a figure, so Rmb(2) reads values[6], the assets.
    double Rmb(int figure) const { return query->Totals().values[3 * figure]; }
};

TEST_F(QueryFunds, TheFundsAnswerCompletesTheAssetsByBrokerKind)
{
    // Holdings at 10.05: 10050 and 5025 of market value, 550 - 975 of profit.
    const struct {
        // The default case adds up market value, available, in transit and field 161: 15075 +
        // 40000 + 1000 + 500 = 56575. QSUID 7 takes field 310 as it stands, and MOCK takes field
        // 350.
        int qsuid, mock;
        double assets;
    } cases[] = {{0, 0, 15075 + 40000 + 1000 + 500}, {7, 0, 99999}, {0, 1, 88888}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qsuid * 10 + c.mock);
        g_brokerSettings.QSUID = c.qsuid;
        g_brokerSettings.MOCK = c.mock;
        OpenFundsView();
        EXPECT_DOUBLE_EQ(Rmb(0), 50000);
        EXPECT_DOUBLE_EQ(Rmb(1), 40000);
        EXPECT_DOUBLE_EQ(Rmb(2), c.assets);
        EXPECT_DOUBLE_EQ(Rmb(3), -425);
        EXPECT_DOUBLE_EQ(Rmb(4), 1000);
        EXPECT_DOUBLE_EQ(query->Totals().values[1], 10); // USD balance
        // 777 appears only in the row of currency 5, so finding it anywhere would mean that row
        // was counted.
        for (double v : query->Totals().values)
            EXPECT_NE(v, 777);
        const std::string line = FormatCurrencyLine(query->Totals(), 0, true);
        EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_RMB), line);
        ASSERT_EQ(wtshell::FundsSummaryLines().size(), 3u);
        EXPECT_EQ(wtshell::FundsSummaryLines()[0], "人民币:" + line);
        EXPECT_EQ(wtshell::FundsSummaryLines()[1], "美  元:" + FormatCurrencyLine(query->Totals(), 1, true));
        // The list keeps the same totals as the form, with the assets of currency 0 at index 6.
        EXPECT_DOUBLE_EQ(List()->MoneySummary().values[6], c.assets);
        // The estimate puts all currencies into one sum, and the dollar assets at index 7 enter it
        // with a factor of 9.
        EXPECT_DOUBLE_EQ(g_totalAssetsEstimate, c.assets + 9 * query->Totals().values[7]);
        EXPECT_TRUE(g_shown.empty());
        if (c.qsuid == 0 && c.mock == 0)
            Save("query_funds_and_holdings.png");
        // Each case needs a new login and form, so the fixture is torn down and set up again by
        // hand. The SetUp after the last case is matched by the TearDown that the test framework
        // calls.
        TearDown();
        SetUp();
    }
}

// 輸出 to a text file from the funds view: the summary above the table is
// written in the table's encoding, so the whole file reads as one text.
TEST_F(QueryFunds, TheTextOutputIsOneEncoding)
{
    OpenFundsView();
    wtshell::SetCurrentFunctionId(3010);
    const std::string path = folder.winPath() + "funds.txt";
    std::vector<std::string> started;
    // Records the program the export would start and reports success without running it. The
    // lambda refers to a local vector, so it is removed again before the test ends.
    shelltest::Openers().programs = [&](const std::string& p, const std::vector<std::string>&) {
        started.push_back(p);
        return true;
    };
    // The export dialog runs modally and is answered below.
    shelltest::TestListDialogs().listExport = nullptr;
    // Queued before the menu command, because that call does not return until the dialog closes.
    // The timer fires inside the dialog's own event loop, picks the text format, enters the path
    // and presses OK.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CListExportDlg*>(w); d && d->isVisible()) {
                static_cast<QRadioButton*>(d->item(241))->click();
                static_cast<QLineEdit*>(d->item(243))->setText(plat::DecodeText(936, path.c_str()));
                static_cast<QPushButton*>(d->item(IDOK))->click();
                return;
            }
    });
    List()->OnMenuCommand(ID_LIST_OUTPUT);
    shelltest::Openers().programs = nullptr;
    ASSERT_EQ(started.size(), 1u);
    const std::string bytes = folder.read("funds.txt");
    ASSERT_FALSE(bytes.empty());
    const QString text = plat::DecodeText(950, bytes.c_str(), int(bytes.size()));
    // Decoding as Big5 and encoding again gives the same bytes only if the file holds nothing that
    // code page cannot represent. A summary left in GBK would be caught here or by the expected
    // opening words below.
    EXPECT_EQ(plat::EncodeText(950, text), bytes) << "every byte is Big5";
    EXPECT_TRUE(text.startsWith(QString::fromUtf16(u"人民幣:餘額:50000.00"))) << text.left(40).toStdString();
    std::string header;
    // The header text is looked for as well, so that both the summary and the table are shown to
    // be in the file.
    ASSERT_TRUE(List()->GetHeader()->GetItemText(0, &header, 127));
    EXPECT_TRUE(text.contains(plat::DecodeText(950, header.c_str())));
}

TEST_F(QueryFunds, AnEmptyHoldingsListStillShowsTheFunds)
{
    SetHoldings({});
    Define(104, kFundFields);
    gateway.SetFunctionRows(104, {{{132, "0"}, {300, "50000"}, {301, "40000"}, {280, "0"}, {161, "0"}}}, 10);
    Login();
    Make(3010, 2, 1114);
    Start();
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_DOUBLE_EQ(Rmb(0), 50000);
    // With no holdings and nothing in transit, the assets are just the 40000 available.
    EXPECT_DOUBLE_EQ(Rmb(2), 40000);
    // Assets below the balance: no market value.
    EXPECT_NE(query->ItemText(CWTQueryDlg::IDC_RMB).find("市值:0.00 "), std::string::npos);
    // A refused funds answer is told when nothing is listed.
    gateway.SetFunctionFault(104, selltest::Refusal("柜台维护中"));
    g_shown.clear();
    query->OnRefreshButton();
    ASSERT_TRUE(Wait());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "柜台维护中");
}

TEST_F(QueryFunds, WithoutTheInTransitFieldTheLinesHoldFiveValues)
{
    // Field 280 is left out of the definition although the gateway's rows still have it. The
    // in-transit part then drops out of the line and out of the assets: 15075 + 40000 + 500 =
    // 55575.
    OpenFundsView({132, 300, 301, 161});
    EXPECT_FALSE(query->HasInTransit());
    const std::string line = query->ItemText(CWTQueryDlg::IDC_RMB);
    EXPECT_EQ(line, FormatCurrencyLine(query->Totals(), 0, false));
    EXPECT_EQ(line.find("在途"), std::string::npos);
    EXPECT_DOUBLE_EQ(Rmb(2), 15075 + 40000 + 500);
}

TEST_F(QueryFunds, APriceRefreshRevaluesTheRowAndTheCurrencyLineOnce)
{
    SetHoldings({selltest::H("600000", "浦发银行", 1000, 9.5)});
    Define(102, {949, 213});
    gateway.SetFunctionRows(102, {{{949, "11.00"}, {213, "0"}}}, 10);
    OpenFundsView();
    // Later checks compare against these values, so they test only the change brought by each
    // quote.
    const double assets = Rmb(2), profit = Rmb(3);
    const SummaryConditionBlock& b = query->ColumnBlock();
    // Finds a column by its field number, so the checks do not depend on the column order. It
    // gives -1 when the field is not shown.
    auto column = [&](int id) {
        for (int i = 0; i < b.count; ++i)
            if (b.fieldIds[i] == id)
                return i;
        return -1;
    };
    int row = 0;
    while (row < List()->GetItemCount() && List()->GetCellText(row, 0) != "600000")
        ++row;
    ASSERT_LT(row, List()->GetItemCount());
    query->Revalue();
    ASSERT_TRUE(Wait());
    EXPECT_EQ(List()->GetCellText(row, column(203)), "11.00");
    // At 11.00 the 1000 shares are worth 11000, and against the cost of 9.50 the profit is 1500.
    EXPECT_EQ(List()->GetCellText(row, column(205)), "11000.00");
    EXPECT_EQ(List()->GetCellText(row, column(204)), "1500.00");
    // The holding was valued at 10.05 before, so assets and profit both grow by 11000 - 10050 =
    // 950.
    EXPECT_NEAR(Rmb(2), assets + 950, 1e-6);
    EXPECT_NEAR(Rmb(3), profit + 950, 1e-6);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_RMB), FormatCurrencyLine(query->Totals(), 0, true));
    // The same price again changes nothing more.
    query->Revalue();
    ASSERT_TRUE(Wait());
    // The change is measured from the last price applied, so a repeated quote adds nothing. Adding
    // the 950 again would show here.
    EXPECT_NEAR(Rmb(2), assets + 950, 1e-6);
    // A quote whose field 213 is 10 takes the change off the assets.
    gateway.SetFunctionRows(102, {{{949, "12.00"}, {213, "10"}}}, 10);
    query->Revalue();
    ASSERT_TRUE(Wait());
    // From 11.00 to 12.00 the value grows by 1000. The assets lose that amount because of field
    // 213, while the profit still gains it, 950 + 1000 = 1950.
    EXPECT_NEAR(Rmb(2), assets + 950 - 1000, 1e-6);
    EXPECT_NEAR(Rmb(3), profit + 1950, 1e-6);
    EXPECT_FALSE(query->Revaluing());
    // Each Revalue sends its own request, even when the price turns out to be the same.
    EXPECT_EQ(gateway.FunctionRequests(102).size(), 3u);
}

TEST_F(QueryForm, AGiveUpQuantityIsCutToTheAllotment)
{
    Define(1126, {140, 141, 123, 200, 172});
    gateway.SetFunctionRows(1126, {{{140, "002001"}, {141, "新股"}, {123, "0000000000"}, {200, "D1"}, {172, "1000"}}},
                           10);
    Login();
    Make(1126);
    Start();
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{"5000", "1000"}, {"300", "300"}, {"", "0"}};
    // The limit is the row's field 172, 1000. 5000 is cut to it, 300 stays, and an empty entry is
    // written as 0. Committing also hides the editor, so every pass has to open it again.
    for (const auto& c : cases) {
        query->OnMessage(WM_WT_CLICKCOLUMN, 0, 3);
        ASSERT_TRUE(query->CellEdit()->isVisible());
        EXPECT_EQ(query->CellEditRow(), 0);
        query->CellEdit()->setText(QString::fromLatin1(c.typed));
        query->CommitCellEdit();
        EXPECT_EQ(List()->GetCellText(0, 3), c.written) << c.typed;
        EXPECT_FALSE(query->CellEdit()->isVisible());
    }
    // A summary row takes no edit.
    List()->SetRowValue(0, -1);
    query->OnMessage(WM_WT_CLICKCOLUMN, 0, 3);
    EXPECT_FALSE(query->CellEdit()->isVisible());
    EXPECT_EQ(query->CellEditRow(), -1);
}

// Opens a holdings list with one row and types a new cost price into it. The cost is field 202,
// and function 1128 carries the change.
class QueryCost : public QueryForm {
protected:
    void OpenHoldings()
    {
        g_brokerSettings.QSUID = 4;
        Define(1114, {140, 141, 123, 200, 201, 202, 203, 204, 205, 100, 949});
        gateway.SetFunctionRows(1114,
                                {{{140, "600000"}, {141, "浦发银行"}, {123, "A000000001"}, {200, "1000"}, {201, "1000"},
                                  {202, "9.500"}, {203, "10.00"}, {204, "500"}, {205, "10000"}, {100, "1"},
                                  {949, "10.00"}}},
                                10);
        Define(1128, {146});
        gateway.SetFunctionRows(1128, {{{146, ""}}}, 10);
        Login();
        Make(1114, 2);
        Start();
        ASSERT_EQ(List()->GetItemCount(), 1);
        g_shown.clear();
    }
    // Goes through the whole edit: select the row, open the editor with the cost button, commit,
    // then wait until the change and any following query have ended. Answers other than the
    // default must be queued before the call.
    void TypeCost(const char* text)
    {
        List()->SelectRow(0);
        query->OnCostButton();
        ASSERT_TRUE(query->CellEdit()->isVisible());
        query->CellEdit()->setText(QString::fromLatin1(text));
        query->CommitCellEdit();
        ASSERT_TRUE(Wait());
    }
};

TEST_F(QueryCost, ANewCostIsConfirmedSentAndQueriedAgain)
{
    OpenHoldings();
    TypeCost("10.5");
    ASSERT_GE(g_shown.size(), 2u);
    // Both prices are shown with two decimals, so the row's 9.500 reads 9.50 and the typed 10.5
    // reads 10.50. The request below carries the same form of the new price.
    EXPECT_EQ(g_shown[0].text, "确定要把 浦发银行 600000 的成本价从 9.50 修改为 10.50 吗?");
    EXPECT_EQ(g_shown[1].text, "修改成本价成功!");
    const auto sent = gateway.FunctionRequests(1128);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(123), "A000000001");
    EXPECT_EQ(sent[0].at(140), "600000");
    EXPECT_EQ(sent[0].at(100), "1");
    EXPECT_EQ(sent[0].at(202), "10.50");
    // The success queries the holdings again.
    EXPECT_EQ(gateway.FunctionRequests(1114).size(), 2u);
    EXPECT_FALSE(query->CellEdit()->isVisible());
}

TEST_F(QueryCost, RefusalsAndCancelsLeaveTheCell)
{
    OpenHoldings();
    // Field 202 is the sixth field defined for the list, so it is column 5.
    const int column = 5;
    const std::string before = List()->GetCellText(0, column);
    // Declining the question must stop the edit before anything is sent. The two later calls queue
    // no answer, and their question is accepted.
    g_answers = {IDCANCEL};
    TypeCost("11");
    EXPECT_EQ(gateway.FunctionRequests(1128).size(), 0u);
    EXPECT_EQ(List()->GetCellText(0, column), before);
    gateway.SetFunctionFault(1128, selltest::Refusal("不允许修改"));
    g_shown.clear();
    TypeCost("11");
    ASSERT_EQ(g_shown.size(), 2u);
    // The gateway's reason follows the failure text directly. The garbled answer further down has
    // no reason to give, so only the fixed words remain.
    EXPECT_EQ(g_shown[1].text, "修改成本价失败!不允许修改");
    // An answer that does not parse still says it failed.
    gateway.SetFunctionFault(1128, selltest::Garbage());
    g_shown.clear();
    TypeCost("11");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "修改成本价失败!");
    EXPECT_EQ(List()->GetCellText(0, column), before);
    // Only the first fill is counted: none of the three failed edits queries the holdings again.
    EXPECT_EQ(gateway.FunctionRequests(1114).size(), 1u);
}

} // namespace
