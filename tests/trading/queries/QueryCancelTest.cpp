// Cancels from the query form's lists: the ticked batch with one summary,
// a double click that acts on its row alone, the per-row question, and a
// single cancel of the orders list.
#include "tests/trading/queries/QueryFormFixture.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"

namespace {

using namespace querytest;

// Drives the query form's action button and list double click against the test gateway, then
// checks the boxes shown, the requests the gateway received and the state the form is left in. A
// test opens a filled list, queues its box answers in g_answers, acts and calls Wait, because the
// replies arrive while messages are pumped. Answers are used up in the order the boxes appear, so
// they have to be queued before the action. Allotments take the same path with another request,
// redemption hands over a code instead of sending, and the last test opens the form through the
// dispatcher.
const std::vector<int> kCancelOrderFields = {140, 141, 130, 145, 144, 146, 125, 123, 100};

// Lists four orders with contracts C1 to C4 and reads back which of them were cancelled. The
// second and fourth are on market "0", so a test can tell whether a request took its market and
// account from its own row.
class QueryCancel : public QueryForm {
protected:
    void OpenOrders(int function = 1100)
    {
        // The fields are the nine that Order fills. The list function and the cancel function 200
        // are both defined before Login.
        Define(function, kCancelOrderFields);
        Define(200, {146});
        gateway.SetFunctionRows(function,
                                {Order("600000", "C1", 0), Order("000001", "C2", 1, "0"), Order("600036", "C3", 0),
                                 Order("000002", "C4", 1, "0")},
                                10);
        Login();
        Make(function);
        Start();
        // A failed ASSERT here returns from OpenOrders only and the calling test runs on, so later
        // failures may just follow from a list that never filled.
        ASSERT_EQ(List()->GetItemCount(), 4);
        // Drops the boxes raised while opening, so that g_shown[0] is the first box of the tested
        // action.
        g_shown.clear();
    }
    std::vector<std::string> CancelledContracts()
    {
        std::vector<std::string> v;
        // Requests come back in sending order, so the result checks the order of the cancels as
        // well as their number. at() throws if a cancel was sent without its contract field 146.
        for (const auto& r : gateway.FunctionRequests(200))
            v.push_back(r.at(146));
        return v;
    }
};

TEST_F(QueryCancel, ThreeTickedOneRefusedGivesOneSummaryWithTheReason)
{
    OpenOrders();
    gw::FunctionFault refusal = selltest::Refusal("该委托已成交,不能撤单");
    // Refuses one request of the batch only. All three contracts are still expected at the
    // gateway, which shows that a refusal does not stop the remaining cancels.
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(200, refusal);
    // Row 2 stays unticked, so C3 must be missing from the requests.
    for (int r : {0, 1, 3})
        List()->SetCellCheck(r, 0, 1);
    g_answers = {IDOK, IDCANCEL}; // the batch, then no refresh
    query->OnActionButton();
    ASSERT_TRUE(Wait());
    EXPECT_EQ(CancelledContracts(), (std::vector<std::string> {"C1", "C2", "C4"}));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要撤消这些交易单吗?");
    EXPECT_EQ(g_shown[0].caption, "撤单提示");
    // Three sent and one refused gives 3 and 2. The reason and the refresh question share this one
    // box, which is why only two boxes are counted above.
    EXPECT_EQ(g_shown[1].text, "撤单完成,总撤单次数3,成功次数2\r\n\r\n证券系统返回的原因:该委托已成交,不能撤单"
                               "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
    const auto sent = gateway.FunctionRequests(200);
    // The first request carries row 0's code and its market "1" account, while the second carries
    // market "0" from row 1.
    EXPECT_EQ(sent[0].at(140), "600000");
    EXPECT_EQ(sent[0].at(123), "A000000001");
    EXPECT_EQ(sent[1].at(125), "0");
    EXPECT_FALSE(query->Series().Running());
    EXPECT_TRUE(formkit::FormIdle());
    Save("query_cancel_done.png");
    // No refresh asked: the list stays as it was.
    EXPECT_EQ(gateway.FunctionRequests(1100).size(), 1u);
}

TEST_F(QueryCancel, TheRefreshAnswerQueriesAgain)
{
    OpenOrders();
    List()->SetCellCheck(2, 0, 1);
    g_answers = {IDOK, IDOK}; // the row, then refresh
    query->OnActionButton();
    ASSERT_TRUE(Wait());
    ASSERT_EQ(g_shown.size(), 2u);
    // A single ticked row gets a question that names it, not the batch question. The number counts
    // from 1, so row index 2 reads as 3.
    EXPECT_EQ(g_shown[0].text, "您确定要撤消第3个交易单吗?");
    EXPECT_EQ(g_shown[1].text, "撤单完成,总撤单次数1,成功次数1\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
    // One request is the first fill by Start, the second is the refresh.
    EXPECT_EQ(gateway.FunctionRequests(1100).size(), 2u);
    // The refill reuses the list's rows: none keeps the old tick or texts.
    ASSERT_EQ(List()->GetItemCount(), 4);
    EXPECT_EQ(List()->CountCheckedRows(), 0);
    EXPECT_EQ(List()->GetSelectedRow(), -1);
    std::vector<std::string> codes = Column(0);
    // Sorted because the check is on which orders are listed after the refill, not on their row
    // order.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string> {"000001", "000002", "600000", "600036"}));
}

TEST_F(QueryCancel, ADoubleClickCancelsOnlyItsRowAfterOneQuestion)
{
    OpenOrders();
    // Ticks all rows first, so that a double click which wrongly took the ticked batch would send
    // four cancels instead of one.
    query->TickAll(1);
    EXPECT_EQ(List()->CountCheckedRows(), 4);
    List()->SelectRow(1);
    g_answers = {IDOK, IDCANCEL};
    query->OnListDoubleClick();
    ASSERT_TRUE(Wait());
    EXPECT_EQ(CancelledContracts(), (std::vector<std::string> {"C2"}));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "您确定要撤消第2个交易单吗?");
    // The double click has replaced the four ticks with a single one.
    EXPECT_EQ(List()->CountCheckedRows(), 1);
}

TEST_F(QueryCancel, DecliningEveryRowSendsNothing)
{
    OpenOrders();
    // With this setting the batch question is followed by one question for each ticked row.
    g_tradeSettings.cdts = 1;
    query->TickAll(1);
    // The first answer accepts the batch and the next four decline rows 1 to 4. The sixth box only
    // tells that nothing is left to cancel, so no answer is queued for it.
    g_answers = {IDOK, IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL};
    query->OnActionButton();
    ASSERT_TRUE(Wait());
    EXPECT_TRUE(CancelledContracts().empty());
    ASSERT_EQ(g_shown.size(), 6u);
    EXPECT_EQ(g_shown[1].text, "您确定要撤消第1个交易单吗?");
    EXPECT_EQ(g_shown[5].text, "请选择要撤消的交易单!");
    EXPECT_FALSE(query->Series().Running());
    EXPECT_TRUE(formkit::FormIdle());
}

TEST_F(QueryCancel, NothingTickedSaysSo)
{
    OpenOrders();
    query->OnActionButton();
    ASSERT_EQ(g_shown.size(), 1u);
    // This text differs slightly from the one shown after every row was declined, so the two cases
    // can be told apart.
    EXPECT_EQ(g_shown[0].text, "请选择你要撤消的交易单!");
    EXPECT_TRUE(CancelledContracts().empty());
    EXPECT_TRUE(formkit::FormIdle());
}

TEST_F(QueryCancel, AnOrdersListCancelsTheSelectedOrder)
{
    OpenOrders(1102);
    // Function 1102 lists the same rows without check boxes, so the button works on the selected
    // row and asks for a selection when there is none.
    EXPECT_FALSE(query->CheckMode());
    query->OnActionButton();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择要撤单的委托!");
    g_shown.clear();
    List()->SelectRow(2);
    g_answers = {IDOK, IDCANCEL};
    query->OnActionButton();
    ASSERT_TRUE(Wait());
    EXPECT_EQ(CancelledContracts(), (std::vector<std::string> {"C3"}));
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "您确定要撤消第3个交易单吗?");
    EXPECT_EQ(g_shown[1].text, "撤单完成,总撤单次数1,成功次数1\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
}

TEST_F(QueryCancel, TickedAllotmentsAreGivenUpWithTheirQuantity)
{
    Define(1126, {140, 141, 123, 172});
    Define(300, {146});
    gateway.SetFunctionRows(1126, {{{140, "003001"}, {141, "新股甲"}, {123, "0000000000"}, {172, "500"}},
                                   {{140, "600001"}, {141, "新股乙"}, {123, "A000000001"}, {172, "1000"}}},
                           10);
    Login();
    Make(1126);
    Start();
    ASSERT_EQ(List()->GetItemCount(), 2);
    g_shown.clear();
    query->TickAll(1);
    g_answers = {IDOK, IDCANCEL};
    query->OnActionButton();
    ASSERT_TRUE(Wait());
    const auto sent = gateway.FunctionRequests(300);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at(140), "003001");
    EXPECT_EQ(sent[0].at(100), "0");
    // The quantity given up goes out as field 200 but is taken from the row's field 172, here 500.
    // The rows carry no field 100, so the form has to work out "0" and "1" itself.
    EXPECT_EQ(sent[0].at(200), "500");
    EXPECT_EQ(sent[1].at(100), "1");
    EXPECT_EQ(sent[1].at(200), "1000");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要放弃这些中签吗?");
    // rfind with position 0 returns 0 only when the text starts with the given words, so the rest
    // of the summary is left open.
    EXPECT_EQ(g_shown[1].text.rfind("放弃中签完成,总次数2,成功次数2", 0), 0u);
}

TEST_F(QueryCancel, TheRedeemButtonHandsTheFundOver)
{
    Define(2106, {402, 141, 200});
    gateway.SetFunctionRows(2106, {{{402, "110011"}, {141, "基金"}, {200, "1000"}}}, 10);
    Login();
    // Slot 51 lies in the 50 to 99 range, so Make marks the form as a fund query. Only slot 50
    // would also make it a fund cancel form.
    Make(2106, 51);
    Start();
    JumpsFake jumps;
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_ACTION), "赎回基金");
    g_shown.clear();
    List()->SelectRow(0);
    // A row value of -1 marks a summary row, which has no fund behind it, so the button must
    // refuse it.
    List()->SetRowValue(0, -1);
    query->OnActionButton();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择要赎回的开放式基金!,当前是汇总行!");
    List()->SetRowValue(0, MakePartAndLine(0, 1));
    query->OnActionButton();
    ASSERT_EQ(jumps.redemptions.size(), 1u);
    EXPECT_TRUE(jumps.redemptions[0].fund);
    EXPECT_EQ(jumps.redemptions[0].code, "110011");
}

TEST_F(QueryCancel, AnErrorReplyEndsTheBatchWithWhatCameBack)
{
    OpenOrders();
    List()->SetCellCheck(0, 0, 1);
    // The cancel goes out and its answer never comes.
    gateway.SetFaults(gw::kSilent);
    g_answers = {IDOK, IDCANCEL};
    query->OnActionButton();
    // Without an answer the batch stays open, and only the question has been shown.
    EXPECT_TRUE(query->Series().Running());
    EXPECT_EQ(g_shown.size(), 1u);
    // The socket layer showed its error and frees the slot.
    ReleaseRequestSlot();
    // Wait cannot succeed while the request slot is busy, so the slot is released before the
    // message tells the form that its request is over. The batch then closes with 1 sent and 0
    // succeeded.
    SendMessage(query->GetSafeHwnd(), 0x5549, 0, 0);
    ASSERT_TRUE(Wait());
    EXPECT_FALSE(query->Series().Running());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text.rfind("撤单完成,总撤单次数1,成功次数0", 0), 0u);
    EXPECT_TRUE(formkit::FormIdle());
}

} // namespace

namespace {

using namespace querytest;

TEST_F(QueryForm, TheTreeItemOfAQueryOpensOneFormPerSlotAndStartsIt)
{
    Define(1100, {140, 141, 130, 146});
    gateway.SetFunctionRows(1100, {Order("600000", "C1", 0), Order("000001", "C2", 1, "0")}, 10);
    Login();
    RegisterQueryForm();
    dispatch::ClearFormTables();
    // The function is in the upper 16 bits and the slot in the lower ones: 1100 and 3 give
    // 72089603.
    const int id = (1100 << 16) | 3;
    dispatch::OpenFunctionForm(id, std::string(), nullptr);
    auto* opened = dynamic_cast<CWTQueryDlg*>(dispatch::FormOf(id));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Function(), 1100);
    EXPECT_EQ(opened->Request(), 1100);
    EXPECT_EQ(opened->Slot(), 3);
    // The fixture's Wait reads the query member, which is empty here because the dispatcher made
    // the form, so the same conditions are polled on the opened form.
    ASSERT_TRUE(logintest::SpinUntil([&] {
        Pump();
        return gateway.FunctionRequests(1100).size() == 1 && !opened->Waiting() && formkit::FormIdle();
    }));
    EXPECT_EQ(opened->List()->GetItemCount(), 2);
    // The second opening reuses the form and queries again.
    dispatch::OpenFunctionForm(id, std::string(), nullptr);
    EXPECT_EQ(dispatch::FormOf(id), opened);
    ASSERT_TRUE(logintest::SpinUntil([&] {
        Pump();
        return gateway.FunctionRequests(1100).size() == 2 && !opened->Waiting() && formkit::FormIdle();
    }));
    EXPECT_EQ(opened->List()->GetItemCount(), 2);
    // TearDown frees only the query member, so the form made by the dispatcher has to be destroyed
    // here.
    dispatch::DestroyFormInstances();
}

} // namespace
