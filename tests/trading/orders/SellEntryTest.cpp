// The sell form's entry against the test gateway: the lookup, the quote
// panel and price proposal, funds and maximum, the holdings list page by
// page, the shareholder chosen from the holdings and the code rules.
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"

#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"

namespace {

using namespace selltest;

// Stands in for another program's window and records the WPARAM of each "Stock" message. The
// message number is obtained by registering the name, so sender and receiver agree on it without a
// shared constant.
struct StockReceiver : plat::Wnd {
    std::vector<WPARAM> codes;
    UINT stock = RegisterWindowMessageA("Stock");
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        if (m == stock)
            codes.push_back(w);
        return 0;
    }
};

// Follows one lookup from the requests sent to what the form displays, including the notice to
// other windows, and then repeats it with the same code.
TEST_F(SellForm, LookupAsksQuoteAndMaximumAndShowsThem)
{
    gw::Quote q;
    q.code = "600000";
    q.name = "浦发银行股份有限公司";
    q.close = 10.00;
    q.last = 10.20;
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = 10.19 - 0.01 * i;
        q.ask[i] = 10.20 + 0.01 * i;
        q.bidVolume[i] = 100 * (i + 1);
        q.askVolume[i] = 50 * (i + 1);
    }
    // Lifted out of line with the other bids, so that a proposal taken from bid 1 cannot be
    // confused with the last price or ask 1, both 10.20.
    q.bid[0] = 10.50;
    gateway.SetQuote(q);
    // Has to be registered before the lookup, which sends the message.
    StockReceiver receiver;
    ASSERT_TRUE(plat::RegisterTopLevelWindow(&receiver, "QorW", "test"));
    Open();
    // The holdings list came first.
    EXPECT_EQ(Requests(1114), 1u);
    EXPECT_EQ(form->List()->GetItemCount(), 3);
    LookUp("600000");
    // WT 102 and WT 1124 field by field.
    const auto quote = LastRequest(102);
    EXPECT_EQ(quote.at(125), "1");
    EXPECT_EQ(quote.at(140), "600000");
    EXPECT_EQ(quote.at(120), "1001");
    const auto max = LastRequest(1124);
    EXPECT_EQ(max.at(125), "1");
    // The shareholder is not typed in; it is found through the holdings row of this code.
    EXPECT_EQ(max.at(123), "A000000001");
    EXPECT_EQ(max.at(140), "600000");
    EXPECT_EQ(max.at(130), "1");
    EXPECT_EQ(max.at(213), "71");
    // The name is cut to 8 characters; SINDEX 5 proposes bid 1.
    EXPECT_EQ(Text(CWTSellDlg::IDC_NAME), "浦发银行股份有限");
    EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), "10.50");
    EXPECT_EQ(Text(CWTSellDlg::IDC_FUNDS), "100000.00");
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "1000");
    EXPECT_EQ(form->OrderShareholder(), "A000000001");
    const formkit::QuotePanelIds& ids = formkit::OrderFormQuoteIds();
    EXPECT_EQ(Text(ids.bid[0].price), "10.50");
    EXPECT_EQ(Text(ids.bid[4].volume), "500");
    EXPECT_EQ(Text(ids.ask[0].price), "10.20");
    EXPECT_EQ(Text(ids.close), "10.00");
    EXPECT_EQ(Text(ids.last), "10.20");
    // The limits are 10 percent either side of the close of 10.00. The change is 10.20 - 10.00 =
    // 0.20, or 2.00 percent.
    EXPECT_EQ(Text(ids.limitUp), "11.00");
    EXPECT_EQ(Text(ids.limitDown), "9.00");
    EXPECT_EQ(Text(ids.change), "0.20");
    EXPECT_EQ(Text(ids.changeRate), "2.00%");
    // Colours compare with the close: prices above it are red, those below it green. Bid 2 is
    // 10.18 and therefore red.
    EXPECT_EQ(form->Panel().TextColourOf(ids.last), RGB(255, 0, 0));
    EXPECT_EQ(form->Panel().TextColourOf(ids.bid[1].price), RGB(255, 0, 0));
    EXPECT_EQ(form->Panel().TextColourOf(ids.limitDown), RGB(0, 128, 0));
    // "Stock" went to the receiver as market digit 7 and the code.
    ASSERT_TRUE(logintest::SpinUntil([&] { return !receiver.codes.empty(); }, 5000));
    // 7 x 1000000 + 600000.
    EXPECT_EQ(receiver.codes.back(), WPARAM(7600000));
    // The registration was given the address of a local object, so it must end before the object
    // goes out of scope.
    plat::UnregisterTopLevelWindow(&receiver);

    // The same code again keeps the panel and asks nothing.
    const size_t quotes = Requests(102);
    // The values must survive as well: a repeated lookup may not blank the panel or the maximum.
    form->LookupCode();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(102), quotes);
    EXPECT_EQ(Text(ids.bid[0].price), "10.50");
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "1000");
}

// Index 5 takes bid 1, 10 the last price and 0 ask 5; anything outside the range falls back to the
// last price. A typed price wins unless autoTrace is 1.
TEST_F(SellForm, PriceProposalFollowsTheTraceIndex)
{
    struct Case {
        const char* name;
        int index;
        int use;
        double bid1, last, close;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"bid 1", 5, 0, 10.50, 10.40, 10.00, "", "10.50"},
        {"last price 0 gives the close", 10, 0, 10.50, 0, 9.80, "", "9.80"},
        {"ask 5", 0, 0, 10.50, 10.40, 10.00, "", "10.09"},
        {"a typed price stays", 5, 0, 10.50, 10.40, 10.00, "10.33", "10.33"},
        {"USE 1 replaces a typed price", 5, 1, 10.50, 10.40, 10.00, "10.33", "10.50"},
        {"index out of range takes the last price", 11, 0, 10.50, 10.40, 10.00, "", "10.40"},
        {"negative index takes the last price", -1, 0, 10.50, 10.40, 10.00, "", "10.40"},
        {"nothing known shows 0", 5, 0, 0, 0, 0, "", "0.00"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gw::Quote q;
        q.code = "600000";
        q.name = "浦发银行";
        q.close = c.close;
        q.last = c.last;
        for (int i = 0; i < 5; ++i)
            q.ask[i] = c.bid1 > 0 ? 10.05 + 0.01 * i : 0;
        q.bid[0] = c.bid1;
        gateway.SetQuote(q);
        g_tradeSettings.sellIndex = c.index;
        g_tradeSettings.autoTrace = c.use;
        // A second lookup of the same code asks nothing, so the entry is cleared to make each case
        // start with a fresh quote.
        form->ClearEntry(0, 1);
        LookUp("600000");
        // Typed after the lookup, because the lookup may already have proposed a price. An empty
        // text here leaves the box free for the proposal of the next answer.
        Type(CWTSellDlg::IDC_PRICE, c.typed);
        // The next answer of timer 80.
        SendMessage(form->GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), std::string(c.expected).empty() ? "" : c.expected);
    }
}

// 250 holdings at 100 per page need three requests. The list must wait for the last page and then
// fill in one go, so the user never sees a partial list.
TEST_F(SellForm, HoldingsComePageByPageAndFillOnce)
{
    holdings.clear();
    for (int i = 0; i < 250; ++i) {
        char code[8];
        std::snprintf(code, sizeof(code), "600%03d", i);
        holdings.push_back(H(code, "测试", 100 + i, 1.0));
    }
    SetHoldings(holdings);
    ASSERT_TRUE(Run(gw::LoginScript {}));
    g_linkState.loginDialog = nullptr;
    ReleaseRequestSlot();
    // The form is built by hand instead of through Open, so that the loop below watches the list
    // while the pages are still arriving.
    form = std::make_unique<CWTSellDlg>();
    form->SetSetting(dispatch::FormSetting::FunctionId, 3001);
    form->OnInitialUpdate();
    form->ActivateForm();
    Pump();
    std::vector<int> counts;
    // The condition is also the probe: on each pass it notes the row count if it has changed, so a
    // partly filled list would leave its count behind.
    ASSERT_TRUE(logintest::SpinUntil([&] {
        const int n = form->List()->GetItemCount();
        if (counts.empty() || counts.back() != n)
            counts.push_back(n);
        return !g_linkState.requestBusy && form->InputReady() && formkit::FormIdle();
    }));
    const auto pages = gateway.FunctionRequests(1114);
    ASSERT_EQ(pages.size(), 3u);
    // Field 1207 is the offset of the first row wanted, and moves on by the rows already received.
    EXPECT_EQ(pages[0].at(1207), "0");
    EXPECT_EQ(pages[1].at(1207), "100");
    EXPECT_EQ(pages[2].at(1207), "200");
    // Filled once: the list went from empty straight to every row.
    EXPECT_EQ(counts.back(), 250);
    EXPECT_EQ(std::count_if(counts.begin(), counts.end(), [](int n) { return n > 0 && n < 250; }), 0);
    // The three answers stay in memory after the list is filled, because the row values refer to
    // them.
    EXPECT_EQ(CountReplyParts(g_replyParts), 3);
    // Row values point at part and line.
    EXPECT_EQ(form->List()->GetRowValue(0), MakePartAndLine(0, 1));
    // Parts count from 0 and lines from 1: row 249 is the 50th line of the third part.
    EXPECT_EQ(form->List()->GetRowValue(249), MakePartAndLine(2, 50));
    // The hidden field 1210 is not a column.
    EXPECT_EQ(form->Holdings().ColumnOfField(1210), -1);
    EXPECT_GE(form->Holdings().ColumnOfField(140), 0);
}

// The gateway announces 250 rows but sends nothing from offset 100 on. Paging has to stop there,
// or it would keep asking for the same offset; the 100 rows received stay usable.
TEST_F(SellForm, AnEmptyPageBeforeTheTotalEndsThePaging)
{
    holdings.clear();
    for (int i = 0; i < 250; ++i)
        holdings.push_back(H("600" + std::to_string(100 + i), "测试", 100, 1.0));
    SetHoldings(holdings);
    gw::FunctionFault f;
    f.emptyPageAt = 100;
    gateway.SetFunctionFault(1114, f);
    Open();
    EXPECT_EQ(Requests(1114), 2u);
    EXPECT_EQ(form->List()->GetItemCount(), 100);
    EXPECT_TRUE(form->ItemEnabled(CWTSellDlg::IDC_ORDER));
}

TEST_F(SellForm, ShareholderComesFromTheHoldings)
{
    // 000001 is held by the second Shenzhen shareholder only.
    SetHoldings({H("000001", "平安银行", 500, 12.0, 300, "0000000002"), H("000001", "平安银行", 50, 12.0, 0)});
    Open();
    LookUp("000001");
    // The other holdings row of this code has 50 held but 0 available. The form must settle on the
    // shareholder with 300 available, and the maximum request has to name the same one.
    EXPECT_EQ(form->OrderShareholder(), "0000000002");
    EXPECT_EQ(LastRequest(1124).at(123), "0000000002");
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "300");
    EXPECT_EQ(form->Market(), 0);
}

// First come codes that must not cause a request, then the short forms that Enter completes to six
// digits.
TEST_F(SellForm, CodesThatAreNotLookedUpAndThePrefixes)
{
    Open();
    const size_t quotes = Requests(102);
    // Being six digits long is not enough: 000000 and 000003 are rejected along with the codes
    // that are too short.
    for (const char* code : {"0003", "000000", "000003", "60000", "12", "9999"}) {
        SCOPED_TRACE(code);
        form->ClearEntry(0, 1);
        LookUp(code);
        EXPECT_EQ(Requests(102), quotes);
        EXPECT_TRUE(form->LastCode().empty());
    }
    // Enter prefixes "600" to three characters and "00" to four.
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"000", "600000"}, {"0001", "000001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form->ClearEntry(0, 1);
        Type(CWTSellDlg::IDC_CODE, c.typed);
        // The prefix is added by the key press itself, so the event goes straight to the edit box;
        // the lookup is a separate step below.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form->item(CWTSellDlg::IDC_CODE), &enter);
        EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), c.shown);
        form->LookupCode();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(form->LastCode(), c.shown);
    }
}

// Some codes do not reveal their exchange, so the form asks. Cancelling yields market 0 and the
// second button market 1.
TEST_F(SellForm, AnUndecidableExchangeAsksAndClosingGivesShenzhen)
{
    int asked = 0;
    // Takes the place of the modal dialog: it counts the calls and returns the result the dialog
    // would have ended with.
    formtest::Dialogs().choice = [&](CChoiceDlg& d) {
        ++asked;
        EXPECT_EQ(d.m_redemptionMode, 0);
        return IDCANCEL;
    };
    Open();
    LookUp("150001");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->Market(), 0);
    formtest::Dialogs().choice = [&](CChoiceDlg& d) {
        ++asked;
        d.OnSecond();
        return IDOK;
    };
    form->ClearEntry(0, 1);
    LookUp("150002");
    // The earlier answer is not reused for another code; the user is asked again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form->Market(), 1);
}

// setText does not emit textEdited, which Qt reserves for input by the user, so the test raises
// the signal itself after each change.
TEST_F(SellForm, TypedPriceAndQuantityAreKeptClean)
{
    Open();
    LookUp("600000");
    auto* price = qobject_cast<QLineEdit*>(form->item(CWTSellDlg::IDC_PRICE));
    price->setText(QStringLiteral("1."));
    price->textEdited(price->text());
    price->setText(QStringLiteral("1..2"));
    price->textEdited(price->text());
    // A second decimal point is rejected by going back to the last accepted text, not by removing
    // one character.
    EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), "1.");
    price->setText(QStringLiteral("1.2345"));
    price->textEdited(price->text());
    // Digits beyond the second decimal are dropped.
    EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), "1.23");
    auto* quantity = qobject_cast<QLineEdit*>(form->item(CWTSellDlg::IDC_QUANTITY));
    quantity->setText(QStringLiteral("0012"));
    quantity->textEdited(quantity->text());
    // Leading zeros are removed from a quantity.
    EXPECT_EQ(Text(CWTSellDlg::IDC_QUANTITY), "12");
}

// The fixture's default holdings fill three rows in the ordinary mode; in 3061 the shares are
// filtered out and the fund remains.
TEST_F(SellForm, EtfModeListsOnlyFundCodes)
{
    Open(3061);
    ASSERT_EQ(form->List()->GetItemCount(), 1);
    EXPECT_EQ(form->List()->GetCellText(0, form->Holdings().ColumnOfField(140)), "510050");
}

// An answer with a foreign tag must not reach the panel, yet it still has to release the request
// slot; otherwise the maximum request could not follow.
TEST_F(SellForm, AnswersForAnotherTagOnlyFreeTheSlot)
{
    Open();
    gw::FunctionFault late;
    late.otherSubTag = 77;
    gateway.SetFunctionFault(102, late);
    LookUp("600000");
    EXPECT_FALSE(g_linkState.requestBusy);
    EXPECT_TRUE(Text(formkit::OrderFormQuoteIds().last).empty());
    // The form goes on: the maximum still came.
    EXPECT_EQ(Text(CWTSellDlg::IDC_MAX), "1000");
}

// Whatever way the quote fails, the result must be the same: an empty panel, no valid bars and a
// free request slot.
TEST_F(SellForm, QuoteFaultsClearThePanelAndStopTheTimer)
{
    struct Case {
        const char* name;
        gw::FunctionFault fault;
    } cases[] = {
        {"gateway error", GatewayError(-3)},
        {"refusal", Refusal("停牌")},
        {"no payload", EmptyAnswer()},
        {"payload that does not parse", Garbage()},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.SetFunctionFault(102, c.fault);
        // Clears the code left by the previous case; without this the lookup would be skipped as a
        // repeat and the fault never met.
        form->ClearEntry(0, 1);
        LookUp("600000");
        EXPECT_TRUE(Text(formkit::OrderFormQuoteIds().bid[0].price).empty());
        EXPECT_FALSE(form->Panel().BarsValid());
        EXPECT_TRUE(form->Panel().QuoteDue());
        EXPECT_FALSE(g_linkState.requestBusy);
    }
}

} // namespace
