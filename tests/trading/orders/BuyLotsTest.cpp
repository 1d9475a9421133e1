// The batch buy form against the test gateway: the account range of the
// security's market, the checks, the confirmation with the accounts found,
// one order per account field by field, and the final report.
#include "tests/trading/orders/BuyFormFixture.h"

namespace {

using namespace buytest;

// Adds typing into the two range fields and an opening with ten shareholders to the plain buy form
// fixture; lookup, buying and the recorded messages and orders are shared with the BuyForm tests.
class BuyLots : public BuyForm {
protected:
    // Ten shareholders, Shenzhen and Shanghai in turn: the Shenzhen ones are
    // rows 0, 2, 4, 6 and 8.
    void OpenLots()
    {
        gw::LoginScript script;
        script.shareholders = 10;
        Open(3002, script);
    }
    // The static_cast checks nothing at run time, so this holds only while form points to a
    // CWTBuyLots.
    CWTBuyLots& Lots() { return static_cast<CWTBuyLots&>(*form); }
    // Takes text, not numbers, so that a case can leave a field empty, which has a different
    // message from a 0.
    void Range(const char* start, const char* count)
    {
        Type(CWTBuyLots::IDC_START, start);
        Type(CWTBuyLots::IDC_COUNT, count);
    }
};

TEST_F(BuyLots, AccountRunOfTheMarketInTableOrder)
{
    OpenLots();
    EXPECT_STREQ(form->Title(), "批 量 买 入");
    LookUp("000001");
    EXPECT_EQ(Text(CWTBuyLots::IDC_ACCOUNTS), "5");
    // The start counts from 1 within the market's own accounts, not in the whole table: of the
    // Shenzhen rows 0, 2, 4, 6, 8 the third and fourth are 4 and 6.
    const std::vector<int> run = buyrules::AccountRun(0, 3, 2);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[0], 4);
    EXPECT_EQ(run[1], 6);
    Range("3", "2");
    // The average follows the maximum over the accounts.
    Type(CWTBuyDlg::IDC_PRICE, "10.05");
    form->EstimateMaxBuyable();
    // The expected average is worked out from the maximum on the form, divided by the 2 accounts
    // in whole numbers, so it holds whatever the fee does to that maximum.
    EXPECT_EQ(Text(CWTBuyLots::IDC_AVERAGE), std::to_string(std::atol(Text(CWTBuyDlg::IDC_MAX).c_str()) / 2));
    form->grab().save(QString::fromStdString(selltest::GalleryPath("buy_lots_form.png").string()));
    Buy("10.05", "100");
    ASSERT_GE(g_shown.size(), 1u);
    // rfind with position 0 tests for a beginning; the list of accounts that follows the blank
    // line is left open.
    EXPECT_EQ(g_shown[0].text.rfind("你确定要均量买入'000001  测试证券'吗?\r\n起始序号:3\r\n帐号个数:2\r\n价格:10.05\r\n数量:100股\r\n\r\n", 0), 0u)
        << g_shown[0].text;
    EXPECT_EQ(g_shown[0].caption, "交易确认");
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].at(123), "0000000004");
    EXPECT_EQ(orders[1].at(123), "0000000006");
    for (const auto& o : orders) {
        EXPECT_EQ(o.at(125), "0");
        EXPECT_EQ(o.at(140), "000001");
        EXPECT_EQ(o.at(144), "100");
        EXPECT_EQ(o.at(130), "0");
    }
    EXPECT_EQ(g_shown.back().text, "均量买入交易请求提交成功,成功次数2");
    EXPECT_EQ(g_shown.back().caption, "提交成功");
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
    // Element 0 holds the number of accounts in the batch and the rows follow from element 1, so
    // rows 4 and 6 leave 2 and then 4.
    EXPECT_EQ(g_batchLists.selected[0], 2);
    EXPECT_EQ(g_batchLists.selected[1], 4);
}

TEST_F(BuyLots, ChecksOfTheRange)
{
    struct {
        const char* start;
        const char* count;
        const char* text;
    } cases[] = {
        {"", "2", "请输入起始序号!"},
        {"0", "2", "输入的起始序号无效!"},
        {"3", "", "请输入帐号个数!"},
        {"3", "0", "输入的帐号个数无效!"},
    };
    OpenLots();
    LookUp("000001");
    for (const auto& c : cases) {
        // Messages pile up in g_shown, so without this the count of 1 would fail from the second
        // case on.
        g_shown.clear();
        Range(c.start, c.count);
        Buy("10.05", "100");
        ASSERT_EQ(g_shown.size(), 1u) << c.text;
        EXPECT_EQ(g_shown[0].text, c.text);
        EXPECT_FALSE(form->Busy());
    }
    EXPECT_EQ(Orders().size(), 0u);
}

TEST_F(BuyLots, RefusalsInTheBatchAndBroker5)
{
    OpenLots();
    LookUp("000001");
    gw::FunctionFault f = selltest::Refusal("股东帐户冻结");
    // The second and fourth of the five orders are refused. The batch goes on after a refusal, so
    // five orders still arrive and 5 - 2 = 3 succeed.
    f.onlyRequests = {2, 4};
    gateway.SetFunctionFault(202, f);
    // Keeps the code in the form after the first batch, so the second one needs no new lookup.
    g_clientConfig.clean = 0;
    Range("1", "5");
    Buy("10.05", "100");
    ASSERT_EQ(Orders().size(), 5u);
    EXPECT_EQ(g_shown.back().text, "均量买入交易请求提交有3次成功.\r\n\r\n证券系统返回的原因:股东帐户冻结");
    EXPECT_EQ(g_shown.back().icon, 48);
    EXPECT_EQ(formkit::BatchRunning(), 0);
    g_brokerSettings.QSUID = 5;
    // Request numbers run on across batches: five orders went before, so 6 is the first of the
    // next two and one success remains.
    f.onlyRequests = {6};
    gateway.SetFunctionFault(202, f);
    Range("1", "2");
    Buy("10.05", "100");
    EXPECT_EQ(g_shown.back().text, "均量买入交易请求提交有1次成功.,\r\n\r\n股东帐户冻结");
}

TEST_F(BuyLots, MoreAccountsThanABatchListHoldsAreRefused)
{
    // 1400 shareholders, 700 of them in Shenzhen.
    gw::LoginScript script;
    script.shareholders = 1400;
    Open(3002, script);
    LookUp("000001");
    ASSERT_EQ(Text(CWTBuyLots::IDC_ACCOUNTS), "700");
    Range("1", "700");
    Buy("10.05", "100");
    // The only message is the refusal, so the limit is checked before the customer is asked to
    // confirm.
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "一次最多只能批量买入699个帐号!");
    EXPECT_EQ(Orders().size(), 0u);
    EXPECT_EQ(g_batchLists.selected[0], 0);
    EXPECT_FALSE(form->Busy());
    // 699 go out, one series.
    g_shown.clear();
    // Accounts 2 to 700: the largest allowed count, ending exactly on the last account of the
    // market.
    Range("2", "699");
    Buy("10.05", "100");
    EXPECT_EQ(Orders().size(), 699u);
    EXPECT_EQ(g_batchLists.selected[0], 699);
    EXPECT_EQ(g_shown.back().text, "均量买入交易请求提交成功,成功次数699");
}

TEST_F(BuyLots, BondInUnitsOfTen)
{
    g_brokerSettings.SZGZDW = 1;
    OpenLots();
    LookUp("101234");
    Range("2", "2");
    Buy("100.50", "5");
    ASSERT_GE(g_shown.size(), 1u);
    // The customer confirms the 5 units as typed, while the order carries 5 x 10 = 50 pieces with
    // unit kind 2.
    EXPECT_NE(g_shown[0].text.find("数量:5手"), std::string::npos) << g_shown[0].text;
    ASSERT_EQ(Orders().size(), 2u);
    for (const auto& o : Orders()) {
        EXPECT_EQ(o.at(144), "50");
        EXPECT_EQ(o.at(133), "2");
    }
}

} // namespace
