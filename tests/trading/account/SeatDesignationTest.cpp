// Designated trading and repo designation against the test gateway: the
// codes listed by their flag bits, one buy of 1 of "799999" or "799997" at
// 1.00 per ticked code, the flags set by the successes.
#include "tests/trading/account/AccountFormFixture.h"
#include "trading/account/SeatDesignation.h"
#include "trading/link/TradeText.h"

namespace {

using namespace accounttest;

// Bit 2 marks a holder as designated and bit 1 as designated for repo. Each list leaves out the
// holders that already have its own bit, so flag 2 drops out of the first list and flag 3 out of
// both. Only market 1 is listed; 17 is there because its low four bits are also 1, so the market
// must be compared whole.
TEST(SpecTradeRules, EntriesAreListedByTheirFlagBits)
{
    const struct {
        int market, flag;
        bool designated, repo;
    } cases[] = {
        {1, 0, true, true}, {1, 1, true, false}, {1, 2, false, true}, {1, 3, false, false},
        {0, 0, false, false}, {3, 0, false, false}, {17, 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spectrade::Listed(c.market, c.flag, false), c.designated) << c.market << "/" << c.flag;
        EXPECT_EQ(spectrade::Listed(c.market, c.flag, true), c.repo) << c.market << "/" << c.flag;
    }
}

// Fixture for the designation form. Holders are set first, then Make() opens the form for one of
// its two uses, and a test ticks rows and calls Designate().
class SpecTradeForm : public AccountForm {
protected:
    void TearDown() override
    {
        form.reset();
        AccountForm::TearDown();
    }
    // One form serves both uses. The repo use needs its own function id and RepoFlag as well, both
    // set before OnInitialUpdate().
    void Make(bool repo)
    {
        form = std::make_unique<CSpecTrade>();
        form->resize(640, 400);
        form->SetSetting(dispatch::FormSetting::FunctionId, repo ? 3030 : 3029);
        if (repo)
            form->SetSetting(dispatch::FormSetting::RepoFlag, 1);
        form->OnInitialUpdate();
        form->show();
        PostMessage(form->GetSafeHwnd(), 0x5540, 0, 0);
        Pump();
    }
    std::vector<std::string> Codes() const
    {
        std::vector<std::string> v;
        for (int r = 0; r < form->List()->GetItemCount(); ++r)
            v.push_back(ConvertToGbkText(form->List()->GetCellText(r, 0).c_str()));
        return v;
    }
    // A designation sends its orders one after another, so the wait ends only when the form is no
    // longer busy with the batch.
    bool Settled()
    {
        return Quiet([&] { return !form->Busy(); });
    }
    std::unique_ptr<CSpecTrade> form;
};

TEST_F(SpecTradeForm, TwoDesignationsSendTwoOrdersAndSetTheFlags)
{
    LogIn();
    // Five holders give three rows: index 1 is in market 0 and index 3 already has bit 2. Rows 0,
    // 1 and 2 are therefore holders 0, 2 and 4, so a row number can't be used as an index into the
    // session's holders.
    SetHolders({{"张三", "A000000001", 1, 0}, {"张三", "0000000000", 0, 0}, {"张三", "A000000003", 1, 0},
                {"张三", "A000000005", 1, 2}, {"张三", "A000000007", 1, 1}});
    Make(false);
    EXPECT_EQ(form->List()->Title(), "未办理指定交易的沪市股东");
    EXPECT_EQ(Codes(), (std::vector<std::string> {"A000000001", "A000000003", "A000000007"}));
    Save(form.get(), "spec_trade_designation.png");
    form->List()->SetCellCheck(0, 0, 1);
    form->List()->SetCellCheck(1, 0, 1);
    form->Designate();
    ASSERT_TRUE(Settled());
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_EQ(orders.size(), 2u);
    const char* holders[] = {"A000000001", "A000000003"};
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_EQ(orders[i].at(140), "799999");
        EXPECT_EQ(orders[i].at(144), "1");
        EXPECT_EQ(orders[i].at(145), "1.00");
        EXPECT_EQ(orders[i].at(130), "0");
        // The orders go out in row order, each under its own holder's code, while the other fields
        // stay the same.
        EXPECT_EQ(orders[i].at(123), holders[i]);
        EXPECT_EQ(orders[i].at(125), "1");
        // An absent field and an empty one both count as no unit. count() is asked first because
        // at() throws for a missing key.
        EXPECT_EQ(orders[i].count(133) ? orders[i].at(133) : std::string(), "") << "no unit for 799999";
    }
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要对这些股东指定交易吗?");
    EXPECT_EQ(g_shown[1].text, "指定交易完成,总次数2,成功次数2");
    EXPECT_EQ(g_wtSession.shareholders[0].flag, 2);
    // Row 1 was ticked, and the flag is set on holder 2 behind it. The success turns 0 into 2,
    // which takes the holder out of the list.
    EXPECT_EQ(g_wtSession.shareholders[2].flag, 2);
    EXPECT_EQ(Codes(), std::vector<std::string> {"A000000007"});
    EXPECT_FALSE(formkit::BatchRunning());
}

TEST_F(SpecTradeForm, ARefusedRepoDesignationIsHighlightedAndItsReasonTold)
{
    gw::FunctionFault refusal = selltest::Refusal("已办理回购指定");
    // Only the second request is refused, so one batch contains a success and a refusal.
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(202, refusal);
    LogIn();
    SetHolders({{"张三", "A000000001", 1, 2}, {"张三", "A000000003", 1, 0}, {"张三", "A000000005", 1, 1}});
    Make(true);
    EXPECT_EQ(form->List()->Title(), "未办理回购指定的沪市股东");
    EXPECT_EQ(form->ItemText(CSpecTrade::IDC_DESIGNATE), "回购指定");
    EXPECT_EQ(Codes(), (std::vector<std::string> {"A000000001", "A000000003"}));
    Save(form.get(), "spec_trade_repo.png");
    form->TickAll(1);
    form->Designate();
    ASSERT_TRUE(Settled());
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].at(140), "799997");
    // The repo code 799997 is sent with unit 0, whereas 799999 goes without one.
    EXPECT_EQ(orders[0].at(133), "0");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "指定回购完成,总次数2,成功次数1\r\n证券系统返回的原因:已办理回购指定");
    // The repo bit is added to the one already there: 2 and 1 make 3. The refused holder keeps 0
    // and so stays in the list.
    EXPECT_EQ(g_wtSession.shareholders[0].flag, 3);
    EXPECT_EQ(g_wtSession.shareholders[1].flag, 0);
    EXPECT_EQ(Codes(), std::vector<std::string> {"A000000003"});
}

TEST_F(SpecTradeForm, OneTickedRowIsConfirmedByItselfAndNoneIsTold)
{
    LogIn();
    SetHolders({{"张三", "A000000001", 1, 0}});
    Make(false);
    form->Designate();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择要指定交易的股东!");
    g_shown.clear();
    form->List()->SetCellCheck(0, 0, 1);
    // Cancelling must end with this one question: no order, no closing summary, and the form free
    // for the next attempt.
    g_answers = {IDCANCEL};
    form->Designate();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, std::string("确定要对上海Ａ股 A000000001 张三 进行指定交易吗?"));
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
    EXPECT_TRUE(formkit::FormIdle());
}

TEST_F(SpecTradeForm, ALostLinkEndsTheDesignationVisibly)
{
    gw::FunctionFault drop;
    drop.dropAt = 1;
    gateway.SetFunctionFault(202, drop);
    LogIn();
    SetHolders({{"张三", "A000000001", 1, 0}, {"张三", "A000000003", 1, 0}});
    Make(false);
    form->TickAll(1);
    form->Designate();
    ASSERT_TRUE(Quiet([&] { return !form->Busy(); }, 40000));
    ASSERT_FALSE(g_shown.empty());
    // Only the beginning of the summary is compared, because the counts after it depend on how far
    // the batch came before the link was lost.
    EXPECT_EQ(g_shown.back().text.rfind("指定交易完成,", 0), 0u) << g_shown.back().text;
    EXPECT_FALSE(formkit::BatchRunning());
    // The button must be usable again, or the customer could not repeat the designation after a
    // lost link.
    EXPECT_TRUE(form->ItemEnabled(CSpecTrade::IDC_DESIGNATE));
}

} // namespace
