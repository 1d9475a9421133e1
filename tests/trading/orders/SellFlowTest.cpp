// How the sell form is reached and driven: the dispatcher's factory, a code
// handed over by another view, a list row handed over, the market filter of
// the main frame, the keys and the automatic move on a complete code.
#include "tests/trading/orders/SellFormFixture.h"
#include "tests/trading/formkit/ClientFrameFake.h"

namespace {

using namespace selltest;

TEST(SellFormFactory, TheDispatcherMakesTheSellForm)
{
    RegisterSellForm();
    std::unique_ptr<dispatch::CFunctionForm> f(dispatch::MakeForm(dispatch::FormClass::WTSellDlg, 0, 0));
    auto* sell = dynamic_cast<CWTSellDlg*>(f.get());
    ASSERT_NE(sell, nullptr);
    sell->SetSetting(dispatch::FormSetting::FunctionId, 3061);
    EXPECT_EQ(sell->FunctionId(), 3061);
    EXPECT_STREQ(sell->Title(), "卖 出 委 托");
    EXPECT_EQ(sell->Call(dispatch::FormCall::KillQuoteTimer, 0, 0), 1);
    f.release();
    delete sell;
}

TEST_F(SellForm, ACodeHandedOverIsLookedUpOnceTheListArrived)
{
    SetHoldings({H("000001", "平安银行", 500, 12.0, 300, "0000000002"), H("600000", "浦发银行", 1000, 9.5)});
    dispatch::HandedCode handed;
    handed.SetStock("000001", "0000000002");
    Open(3001, handed);
    EXPECT_EQ(form->LastCode(), "000001");
    EXPECT_EQ(form->OrderShareholder(), "0000000002");
    EXPECT_FALSE(form->Handed().stock);
    EXPECT_TRUE(form->Handed().shareholder.empty());
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "300");
    EXPECT_EQ(Text(CWTSellDlg::IDC_NAME), "平安银行");
}

TEST_F(SellForm, AListRowHandsItsCodeAndShareholderOver)
{
    Open();
    form->List()->SelectRow(1);
    form->OnListActivate(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->LastCode(), "000001");
    EXPECT_EQ(form->OrderShareholder(), "0000000000");
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "300");
    // Without a selected row nothing happens, and clicks stay allowed.
    SendMessage(form->GetSafeHwnd(), formkit::kMsgResetList, 0, 0);
    form->ClearEntry(0, 1);
    form->OnListActivate(true);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(form->LastCode().empty());
    form->FillList(-1, 0);
    form->List()->SelectRow(0);
    form->OnListActivate(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->LastCode(), "600000");
    EXPECT_EQ(form->OrderShareholder(), "A000000001");
}

TEST_F(SellForm, MarketFilterRefillsTheList)
{
    Open();
    EXPECT_EQ(SendMessage(form->GetSafeHwnd(), formkit::kMsgMarketFilter, 1, 0), 2);
    EXPECT_EQ(form->List()->GetItemCount(), 2);
    EXPECT_EQ(SendMessage(form->GetSafeHwnd(), formkit::kMsgMarketFilter, WPARAM(-1), 0), 3);
    // lParam 1 also chooses the shareholder of that market.
    EXPECT_EQ(SendMessage(form->GetSafeHwnd(), formkit::kMsgMarketFilter, 0, 1), 1);
    EXPECT_EQ(form->Holders().SelectedEntry(), 0);
    // While blocked the list stays.
    formkit::Shell().listFillBlocked = 1;
    EXPECT_EQ(SendMessage(form->GetSafeHwnd(), formkit::kMsgMarketFilter, 1, 0), 0);
    EXPECT_EQ(form->List()->GetItemCount(), 1);
    formkit::Shell().listFillBlocked = 0;
    // 0x5547 empties it.
    SendMessage(form->GetSafeHwnd(), formkit::kMsgResetList, 0, 0);
    EXPECT_EQ(form->List()->GetItemCount(), 0);
}

TEST_F(SellForm, CompleteCodeMovesOnWhenAutoConfirmIsOn)
{
    Open();
    form->activateWindow();
    QApplication::processEvents();
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        g_accountSwitches.gpAutoConfirm = on;
        form->ClearEntry(0, 1);
        auto* code = qobject_cast<QLineEdit*>(form->item(CWTSellDlg::IDC_CODE));
        code->setText(QStringLiteral("600000"));
        code->textEdited(code->text());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(form->LastCode(), on ? "600000" : "");
    }
}

TEST_F(SellForm, EnterMovesThroughTheEntryAndSends)
{
    Open();
    form->activateWindow();
    LookUp("600000");
    auto press = [&](int id, Qt::Key key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form->item(id), &e);
    };
    // Up from the code goes to the shareholder list; Enter there back to the code.
    press(CWTSellDlg::IDC_CODE, Qt::Key_Up);
    EXPECT_EQ(form->FocusedItem(), int(CWTSellDlg::IDC_HOLDER));
    press(CWTSellDlg::IDC_HOLDER, Qt::Key_Return);
    EXPECT_EQ(form->FocusedItem(), int(CWTSellDlg::IDC_CODE));
    // Tab from the quantity skips the date outside mock trading.
    press(CWTSellDlg::IDC_QUANTITY, Qt::Key_Tab);
    EXPECT_EQ(form->FocusedItem(), int(CWTSellDlg::IDC_ORDER));
    // Enter in the quantity sends the order.
    Type(CWTSellDlg::IDC_PRICE, "10.50");
    Type(CWTSellDlg::IDC_QUANTITY, "100");
    g_shown.clear();
    press(CWTSellDlg::IDC_QUANTITY, Qt::Key_Return);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(202), 1u);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown[0].caption, "交易确认");
}

} // namespace

namespace {

using namespace selltest;

TEST_F(SellForm, QuoteTimerAsksOnlyWhenAnsweredShownAndUnlocked)
{
    Open();
    LookUp("600000");
    auto tick = [&] {
        const size_t before = Requests(102);
        SendMessage(form->GetSafeHwnd(), WM_TIMER, formkit::kQuoteTimer, 0);
        EXPECT_TRUE(Settle());
        return Requests(102) - before;
    };
    EXPECT_EQ(tick(), 1u);
    // Locked or hidden: nothing.
    g_clientLocked = 1;
    EXPECT_EQ(tick(), 0u);
    g_clientLocked = 0;
    {
        ClientFrameFake frame;
        frame.hidden = true;
        EXPECT_EQ(tick(), 0u);
    }
    // A quote still on its way: the tick waits for it.
    form->Panel().QuoteAsked();
    EXPECT_EQ(tick(), 0u);
    form->Panel().QuoteAnswered();
    EXPECT_EQ(tick(), 1u);
    // A code of fewer than six characters never asks.
    form->ClearEntry(0, 1);
    Type(CWTSellDlg::IDC_CODE, "6000");
    const size_t before = Requests(102);
    SendMessage(form->GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(102), before);
}

} // namespace
