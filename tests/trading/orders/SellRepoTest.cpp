// Repo lending from the sell form: the term from the name, the maximum
// from funds and price, the lending wording, and a large repo sent in
// parts of HGVOL x 10000 with one summary.
#include "tests/trading/orders/SellFormFixture.h"

#include <QComboBox>

namespace {

using namespace selltest;

// Checks the calculations without a form. The term is the first run of digits in the name, so
// GC014B2 gives 14 and a name without digits 0. The maximum is the funds divided by 100 plus the
// interest of the term, cut down to a whole number.
TEST(SellRepoRules, TermMaximumAndPartSize)
{
    const struct {
        const char* name;
        int term;
    } terms[] = {{"GC001", 1}, {"R-007", 7}, {"国债回购28天", 28}, {"回购", 0}, {"", 0}, {"GC014B2", 14}};
    for (const auto& t : terms)
        EXPECT_EQ(RepoTermOfName(t.name), t.term) << t.name;
    // 1 x 2.5 / 360 + 100 = 100.00694 a unit.
    EXPECT_EQ(RepoMaxQuantity(100000, 2.5, 1, true, false), 999);
    // The last argument divides by ten more: 99.99, cut to 99.
    EXPECT_EQ(RepoMaxQuantity(100000, 2.5, 1, true, true), 99);
    // 365 days outside Shanghai: 7 x 3.65 / 365 + 100 = 100.07.
    EXPECT_EQ(RepoMaxQuantity(100070, 3.65, 7, false, false), 1000);
    // No digits in the name: funds / 100.
    EXPECT_EQ(RepoMaxQuantity(123456, 2.5, 0, true, false), 1234);
    // A price of 0 gives no maximum, which is reported as -1 and so stays distinct from a real
    // maximum of 0.
    EXPECT_EQ(RepoMaxQuantity(100000, 0, 1, true, false), -1);
    // A part size below 1 counts as 1 (no division by zero, no endless split).
    EXPECT_EQ(RepoPartSize(0), 10000);
    EXPECT_EQ(RepoPartSize(-3), 10000);
    EXPECT_EQ(RepoPartSize(3), 30000);
}

// Puts a one day repo at the gateway and turns automatic splitting on, so that derived tests only
// enter a quantity and compare the parts that went out.
class SellRepo : public SellForm {
protected:
    void OpenRepo()
    {
        gw::Quote q;
        q.code = "201001";
        q.name = "GC001";
        q.close = 2.5;
        q.last = 2.5;
        for (int i = 0; i < 5; ++i) {
            q.bid[i] = 2.5;
            q.ask[i] = 2.6;
            q.bidVolume[i] = q.askVolume[i] = 1000;
        }
        gateway.SetQuote(q);
        g_tradeSettings.autoSplit = 1;
        // Makes a part 1 x 10000. The largest quantity below is set far above the quantities used,
        // so that it does not refuse them first.
        g_tradeSettings.hgVol = 1;
        g_tradeSettings.buySum = 10000000;
        Open();
        LookUp("201001");
        g_shown.clear();
    }
    // Field 144 of every WT 202 request in the order sent, since the gateway began counting.
    // Callers that want one sale have to skip the earlier entries.
    std::vector<std::string> SentQuantities()
    {
        std::vector<std::string> v;
        for (const auto& r : gateway.FunctionRequests(202))
            v.push_back(r.at(144));
        return v;
    }
};

TEST_F(SellRepo, ARepoCodeTakesTheLendingWordingAndItsMaximum)
{
    OpenRepo();
    EXPECT_TRUE(form->Lending());
    EXPECT_EQ(form->RepoTerm(), 1);
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX_LABEL), "最大可融:");
    EXPECT_EQ(Text(CWTSellDlg::IDC_QUANTITY_LABEL), "融券数量:");
    EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE_LABEL), "融券价格:");
    const double funds = std::atof(Text(CWTSellDlg::IDC_FUNDS).c_str());
    const double price = std::atof(Text(CWTSellDlg::IDC_PRICE).c_str());
    ASSERT_GT(price, 0);
    // Worked out from the funds and price the form itself shows, so the check does not depend on
    // the fixture's amounts. The price must be above 0 for this, as the rule would otherwise
    // return -1.
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), std::to_string(RepoMaxQuantity(funds, price, 1, true, false)));
    Pump();
    form->grab().toImage().save(QString::fromStdString(GalleryPath("sell_repo_lending.png").string()));
    // Another code turns the wording off again.
    LookUp("600000");
    EXPECT_FALSE(form->Lending());
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX_LABEL), "最大可卖:");
}

// Full parts go first and the remainder last: 25000 becomes 10000, 10000 and 5000. Exactly 10000
// is still a single order, so no summary is expected for it, while 10001 already needs a second
// part of 1.
TEST_F(SellRepo, ALargeRepoGoesOutInPartsOfHgvol)
{
    const struct {
        const char* quantity;
        std::vector<std::string> sent;
        const char* summary;
    } cases[] = {
        {"10000", {"10000"}, nullptr},
        {"10001", {"10000", "1"}, "自动分仓融券交易请求提交成功,成功次数2"},
        {"25000", {"10000", "10000", "5000"}, "自动分仓融券交易请求提交成功,成功次数3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        OpenRepo();
        const size_t before = SentQuantities().size();
        Sell("2.500", c.quantity);
        const std::vector<std::string> all = SentQuantities();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.sent);
        ASSERT_FALSE(g_shown.empty());
        if (c.summary) {
            EXPECT_EQ(g_shown.back().text, c.summary);
            EXPECT_EQ(g_shown.back().caption, "提交成功");
        }
        EXPECT_FALSE(form->Splitting());
        EXPECT_FALSE(form->Series().Running());
        // Prepares a fresh fixture for the next row; after the last row the framework's own
        // TearDown closes it.
        TearDown();
        SetUp();
    }
}

// Only the second of the three requests is refused. The third must still be sent, so the summary
// counts two successes and adds the reason.
TEST_F(SellRepo, ARefusedPartIsCountedAndItsReasonShown)
{
    OpenRepo();
    gw::FunctionFault refusal = Refusal("资金不足");
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(202, refusal);
    Sell("2.500", "25000");
    EXPECT_EQ(SentQuantities().size(), 3u);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text, "自动分仓融券交易请求提交有2次成功.\r\n\r\n证券系统返回的原因:资金不足");
    EXPECT_FALSE(form->Splitting());
    EXPECT_FALSE(form->Busy());
}

} // namespace

namespace {

using namespace selltest;

class SellLending : public SellForm {
protected:
    // The gateway is given its answers before the form opens, because opening already reads funds
    // and contracts. The second funds row, with 132 at 7, is there to be passed over: the tests
    // expect the 1000000.00 of row 0.
    void OpenLending()
    {
        g_brokerSettings.MOCK = 1;
        g_wtSession.mockTrading = 1;
        gateway.AddQueryFunction(104, {132, 350});
        gateway.SetFunctionRows(104, {{{132, "0"}, {350, "1000000.00"}}, {{132, "7"}, {350, "5.00"}}}, 10);
        gateway.AddQueryFunction(5004, {140, 141, 370, 371, 372, 377, 127});
        gateway.SetFunctionRows(5004, {}, 10);
        gateway.AddQueryFunction(5002, {146});
        gateway.SetFunctionRows(5002, {{{146, "R0001"}}}, 10);
        Open(3058);
        LookUp("600000");
        g_shown.clear();
    }
};

TEST_F(SellLending, TheMaximumIsWholeTenThousandsOfTheFundsAtTheLastPrice)
{
    OpenLending();
    EXPECT_EQ(Text(CWTSellDlg::IDC_FUNDS), "1000000.00");
    // 1000000 / 10.05 = 99502, cut to 90000.
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "90000");
    EXPECT_DOUBLE_EQ(CWTSellDlg::CachedFundsByCurrency()[0], 1000000);
    EXPECT_EQ(form->LendingPeriod(), 6);
    EXPECT_EQ(Text(CWTSellDlg::IDC_ORDER), "融  券");
    Pump();
    form->grab().toImage().save(QString::fromStdString(GalleryPath("sell_lending.png").string()));
}

// The quantity is cut to whole ten thousands: 9999 leaves nothing and is refused, 25000 is
// confirmed as 20000. The price is left empty because this kind of sale does not need one.
TEST_F(SellLending, QuantitiesGoInTenThousands)
{
    OpenLending();
    Sell("", "9999");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "输入的融券数量无效!");
    EXPECT_TRUE(gateway.FunctionRequests(5002).empty());
    g_shown.clear();
    Sell("", "25000");
    ASSERT_GE(g_shown.size(), 2u);
    // Compares everything ahead of the quantity exactly. If that part were missing, find would
    // give npos, substr the whole text, and the comparison would fail.
    EXPECT_EQ(g_shown[0].text.substr(0, g_shown[0].text.find("\r\n\r\n数量")),
              "你确定要以股东代码 A000000001 融券 '600000  浦发银行' 吗?");
    EXPECT_NE(g_shown[0].text.find("数量: 20000股\r\n周期: 6天"), std::string::npos);
    const auto sent = gateway.FunctionRequests(5002);
    ASSERT_EQ(sent.size(), 1u);
    // The request counts in ten thousands, so 20000 shares travel as 2.
    EXPECT_EQ(sent[0].at(370), "2");
    EXPECT_EQ(sent[0].at(372), "6");
    EXPECT_EQ(sent[0].at(374), "0");
    EXPECT_EQ(sent[0].at(140), "600000");
    EXPECT_NE(g_shown[1].text.find("R0001"), std::string::npos);
}

} // namespace

namespace {

using namespace selltest;

// An entry is the contract number and the code joined by a comma. A missing comma leaves the code
// empty, and a leading one leaves the number empty.
TEST(SellContracts, AnEntryWithoutACommaIsAllContract)
{
    const struct {
        const char* entry;
        const char* contract;
        const char* code;
    } cases[] = {{"C0001,600000", "C0001", "600000"}, {"C0002", "C0002", ""}, {",600000", "", "600000"}};
    for (const auto& c : cases) {
        std::string contract, code;
        SplitContractEntry(c.entry, contract, code);
        EXPECT_EQ(contract, c.contract) << c.entry;
        EXPECT_EQ(code, c.code) << c.entry;
    }
}

class SellContract : public SellForm {
protected:
    // Opens the form on two running contracts; 3060 gives the return and 3059 the renewal. In
    // these rows field 370 holds plain shares, 20000, unlike the lending request, which counts ten
    // thousands.
    void OpenContracts(int functionId)
    {
        g_brokerSettings.MOCK = 1;
        g_wtSession.mockTrading = 1;
        gateway.AddQueryFunction(104, {132, 350});
        gateway.SetFunctionRows(104, {{{132, "0"}, {350, "1000000.00"}}}, 10);
        gateway.AddQueryFunction(5004, {140, 141, 370, 371, 372, 377, 127});
        gateway.SetFunctionRows(5004,
                                {{{377, "HT0001"}, {140, "600000"}, {141, "浦发银行"}, {370, "20000"}, {371, "10.05"},
                                  {372, "28"}, {127, "20270105"}},
                                 {{377, "HT0002"}, {140, "000001"}, {141, "平安银行"}, {370, "10000"}, {371, "12.00"},
                                  {372, "12"}, {127, "20270201"}}},
                                10);
        gateway.AddQueryFunction(5006, {146});
        gateway.SetFunctionRows(5006, {{{146, ""}}}, 10);
        Open(functionId);
        ASSERT_TRUE(Settle());
        g_shown.clear();
    }
};

// Nothing is chosen by hand: the first contract fills the form once the list has arrived. The
// quantity field shows the contract's date, 20270105 without leading zeros, and only the part of
// the entry before the comma is sent as the number.
TEST_F(SellContract, TheFirstContractIsChosenAndReturnedByItsNumber)
{
    OpenContracts(3060);
    ASSERT_EQ(form->ContractEntries(), (std::vector<std::string> {"HT0001,600000", "HT0002,000001"}));
    EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), "600000");
    EXPECT_EQ(Text(CWTSellDlg::IDC_QUANTITY), "2027年1月5日");
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "20000");
    // The return shows the contract's own period.
    EXPECT_EQ(form->LendingPeriod(), 28);
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要对合同 HT0001,600000 还券吗?");
    EXPECT_EQ(g_shown[1].text, "还券交易请求提交成功!");
    const auto sent = gateway.FunctionRequests(5006);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(374), "1");
    EXPECT_EQ(sent[0].at(377), "HT0001");
    // A return sends no period.
    EXPECT_TRUE(sent[0].count(372) == 0 || sent[0].at(372).empty());
    Pump();
    form->grab().toImage().save(QString::fromStdString(GalleryPath("sell_contract_return.png").string()));
}

TEST_F(SellContract, AContractNumberGoesAtMostNineteenCharacters)
{
    OpenContracts(3060);
    // The number has 24 characters; the first 19 are expected in the request. The new row reaches
    // the form only through the refresh below.
    gateway.SetFunctionRows(5004, {{{377, "HT0123456789012345678901"}, {140, "600000"}, {372, "6"}, {127, "20270105"}}},
                            10);
    form->RefreshList();
    ASSERT_TRUE(Settle());
    form->ChooseContract(0);
    ASSERT_TRUE(Settle());
    g_shown.clear();
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    const auto sent = gateway.FunctionRequests(5006);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(377), "HT01234567890123456");
}

// The second contract has a period of 12, but the 40 picked in the box must be both confirmed and
// sent. Field 374 tells the kinds apart: 0 lends, 1 returns, 2 renews. The refusal reason is
// appended to the failure text, and the form is ready again.
TEST_F(SellContract, ARenewalTakesTheChosenPeriodAndSaysWhyItFailed)
{
    OpenContracts(3059);
    form->ChooseContract(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), "000001");
    static_cast<QComboBox*>(form->item(CWTSellDlg::IDC_PERIOD))->setCurrentIndex(3); // 40 days
    gateway.SetFunctionFault(5006, Refusal("合同已到期"));
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要对合同 HT0002,000001 展期吗?\r\n\r\n周期: 40天");
    EXPECT_EQ(g_shown[1].text, "展期请求提交不成功!证券系统返回的原因:\r\n合同已到期");
    const auto sent = gateway.FunctionRequests(5006);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(374), "2");
    EXPECT_EQ(sent[0].at(377), "HT0002");
    EXPECT_EQ(sent[0].at(372), "40");
    EXPECT_FALSE(form->Busy());
}

} // namespace
