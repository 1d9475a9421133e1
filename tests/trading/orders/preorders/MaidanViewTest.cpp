// The pre-entered orders view over its real file and the test gateway:
// the rows of Python-packed records, hidden records that keep their place,
// add, modify and delete matching the packed records byte for byte, and
// sends with their summary, refusals, faults and per-order confirmation.
#include <filesystem>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/preorders/MaidanViewFixture.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeText.h"

namespace {

using namespace maidantest;

const std::string kRefresh = "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)";

TEST_F(MaidanView, TheFileShowsAsRowsInItsOwnColours)
{
    // Record 3 has operation '2': not listed, yet it keeps its place.
    Store(Packed({0, 1, 3, 2}));
    Open();
    ASSERT_EQ(Rows(), 3);
    struct {
        const char* cells[8];
        int record;
        COLORREF colour;
    } rows[] = {
        {{"20261201", "买入", "600000", "10.50", "1000", "股", "A000000001", "上海A股"}, 0, RGB(255, 0, 0)},
        {{"20261202", "卖出", "000001", "12.34", "5", "手", "0000000000", "深圳A股"}, 1, RGB(0, 0, 255)},
        {{"20261203", "买入", "510050", "2.345", "300", "张", "A000000001", "上海A股"}, 3, RGB(255, 0, 0)},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(Cell(r, c), rows[r].cells[c]) << "row " << r << " column " << c;
        EXPECT_EQ(view->List()->GetRowValue(r), rows[r].record);
        EXPECT_EQ(view->List()->GetRowTextColour(r), rows[r].colour);
    }
    EXPECT_TRUE(view->List()->IsRowSelected(0));
    EXPECT_EQ(view->List()->GetColumnCount(), 8);
    EXPECT_EQ(view->List()->Title(), ConvertToBig5Text("预埋单"));
    EXPECT_EQ(MaidanWindow(), view->GetSafeHwnd());
    Tick({0, 2});
    Save("maidan-view.png");

    // With TODAYMAIDAN only today's orders are listed.
    g_brokerSettings.TODAYMAIDAN = 1;
    MaidanOrderRecord today = UnpackMaidanRecord(Hex(kPacked[4]).data());
    today.date = maidan::Today();
    uint8_t packed[40];
    PackMaidanRecord(today, packed);
    std::vector<uint8_t> plain = Packed({0, 1});
    plain.insert(plain.end(), packed, packed + 40);
    Store(plain);
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 2), "000002");
    EXPECT_EQ(view->List()->GetRowValue(0), 2);
}

TEST_F(MaidanView, OddRecordsListSafely)
{
    MaidanOrderRecord r = UnpackMaidanRecord(Hex(kPacked[0]).data());
    std::vector<uint8_t> plain;
    auto add = [&](const MaidanOrderRecord& x) {
        uint8_t b[40];
        PackMaidanRecord(x, b);
        plain.insert(plain.end(), b, b + 40);
    };
    MaidanOrderRecord odd = r;
    odd.unit = 7;
    odd.market = -1;
    odd.price = std::nanf("");
    add(odd);
    odd = r;
    odd.market = 200;
    odd.price = -3.0f;
    odd.quantity = 0;
    add(odd);
    odd = r;
    odd.price = 10000.0f;
    add(odd);
    // Fields without terminator.
    std::vector<uint8_t> raw(40, '9');
    raw[7] = '1';
    plain.insert(plain.end(), raw.begin(), raw.end());
    Store(plain);
    Open();
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Cell(0, 5), "股");
    EXPECT_EQ(Cell(0, 7), "-1");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(Cell(1, 7), "200");
    EXPECT_EQ(Cell(1, 3), "");
    EXPECT_EQ(Cell(1, 4), "0");
    EXPECT_EQ(Cell(2, 3), "");
    EXPECT_EQ(Cell(3, 2), "999999");
    EXPECT_EQ(Cell(3, 6), "99999999999");
    // The unit shown as shares is the unit kept.
    EXPECT_EQ(view->RecordOfRow(0)->unit, 0);

    // None of the first three goes out: each fails, unticked, and the
    // summary says so.
    Tick({0, 1, 2});
    g_answers = {IDOK, IDCANCEL};
    view->OnSend();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text.rfind("预埋单交易完成,总共交易次数3,成功0次,", 0), 0u) << g_shown.back().text;
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(Rows(), 4);
    EXPECT_TRUE(view->Idle());
    EXPECT_EQ(formkit::FormIdle(), 1);
}

TEST_F(MaidanView, NoAccountMissingFileAndEmptyFile)
{
    {
        // No account: refused, the blank view back.
        const std::string account = g_wtSession.customerAccount;
        g_wtSession.customerAccount.clear();
        view = std::make_unique<CountingMaidan>();
        view->OnInitialUpdate();
        EXPECT_FALSE(view->LoadFile());
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, "你没有资金帐号,也没有客户号,不能预埋单!");
        EXPECT_EQ(g_shown[0].caption, "错误");
        EXPECT_EQ(g_shown[0].icon, 16);
        EXPECT_EQ(formkit::FormIdle(), 1);
        g_wtSession.customerAccount = account;
        g_shown.clear();
    }
    // Missing: made empty.
    ASSERT_FALSE(std::filesystem::exists(Native()));
    Open();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(std::filesystem::exists(Native()));
    EXPECT_TRUE(g_shown.empty());
    // Nothing to send, to modify or to delete.
    view->OnSend();
    view->OnModify();
    view->OnDelete();
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(MaidanView, AddModifyAndDeleteWriteThePackedRecords)
{
    Store(Packed({0}));
    Open();
    // A new record from the entry dialog appends.
    auto* added = new MaidanOrderRecord(UnpackMaidanRecord(Hex(kPacked[1]).data()));
    PostMessage(view->GetSafeHwnd(), kMsgMaidanRecord, WPARAM(added), LPARAM(-1));
    Pump();
    ASSERT_EQ(Rows(), 2);
    EXPECT_TRUE(view->List()->IsRowSelected(1));
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 1})));
    view->OnRecordEdited(new MaidanOrderRecord(UnpackMaidanRecord(Hex(kPacked[2]).data())), -1);
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 1, 2})));

    // Modify: the dialog gets the row's record and its OK rewrites it in place.
    formtest::Dialogs().entry = [&](CMaidanEntryDlg& d) {
        EXPECT_EQ(d.m_edit, 1);
        EXPECT_STREQ(d.m_record->code, "000001");
        EXPECT_EQ(d.m_record->unit, 1);
        *d.m_record = UnpackMaidanRecord(Hex(kPacked[4]).data());
        return IDOK;
    };
    view->List()->SelectOnlyRow(1);
    view->OnModify();
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 4, 2})));
    EXPECT_EQ(Cell(1, 2), "000002");
    EXPECT_TRUE(view->List()->IsRowSelected(1));
    // Cancelled: nothing written.
    formtest::Dialogs().entry = [](CMaidanEntryDlg&) { return IDCANCEL; };
    view->OnModify();
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 4, 2})));

    // Delete the middle one: asked once, the others stay in order.
    Tick({1});
    g_shown.clear();
    view->OnDelete();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "你确定要撤消第2个埋单吗?");
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 2})));
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(view->List()->GetRowValue(1), 1);
    EXPECT_EQ(Cell(1, 2), "510050");
    // Cancel at the question keeps everything.
    Tick({0, 1});
    g_shown.clear();
    g_answers = {IDCANCEL};
    view->OnDelete();
    EXPECT_EQ(g_shown[0].text, "你确定要撤消所有埋单吗?");
    EXPECT_EQ(Rows(), 2);
    // All ticked: the file is emptied.
    view->OnDelete();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(ReadBytes(Native()).empty());
    // Nothing ticked.
    Store(Packed({0}));
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    g_shown.clear();
    view->OnDelete();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择要删除的埋单!");
}

TEST_F(MaidanView, HiddenRecordsAreNeverHitByTheirNeighbours)
{
    // Record 1 is hidden (operation '2'): row 1 is record 2.
    Store(Packed({0, 3, 2, 4}));
    Open();
    ASSERT_EQ(Rows(), 3);
    formtest::Dialogs().entry = [&](CMaidanEntryDlg& d) {
        EXPECT_STREQ(d.m_record->code, "510050");
        d.m_record->quantity = 400;
        return IDOK;
    };
    view->List()->SelectOnlyRow(1);
    view->OnModify();
    std::vector<uint8_t> expected = Packed({0, 3});
    MaidanOrderRecord changed = UnpackMaidanRecord(Hex(kPacked[2]).data());
    changed.quantity = 400;
    changed.date = 0; // the dialog dates it on its own OK
    uint8_t b[40];
    PackMaidanRecord(changed, b);
    expected.insert(expected.end(), b, b + 40);
    const auto last = Packed({4});
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(HexOf(Plain()), HexOf(expected));

    // Deleting a row removes its own record, and every row ticked keeps the
    // hidden one in the file.
    Tick({1});
    view->OnDelete();
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 3, 4})));
    EXPECT_EQ(view->List()->GetRowValue(1), 2);
    Tick({0, 1});
    view->OnDelete();
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({3})));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(MaidanView, PerRowQuestionsAndWriteFailures)
{
    g_tradeSettings.cdts = 1;
    Store(Packed({0, 1, 2}));
    Open();
    Tick({0, 2});
    g_answers = {IDCANCEL, IDOK};
    view->OnDelete();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要撤消第1个埋单吗?");
    EXPECT_EQ(g_shown[1].text, "你确定要撤消第3个埋单吗?");
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 1})));
    ASSERT_EQ(Rows(), 2);
    EXPECT_TRUE(Ticked().empty());

    // Without CDTS several ticked rows are asked once; Cancel says so.
    g_tradeSettings.cdts = 0;
    Store(Packed({0, 1, 2}));
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    Tick({0, 1});
    g_shown.clear();
    g_answers = {IDCANCEL};
    view->OnDelete();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要撤消这些埋单吗?");
    EXPECT_EQ(g_shown[1].text, "删除操作取消!");
    EXPECT_EQ(Rows(), 3);

    // The file gone meanwhile: an addition makes it again after its first error.
    std::filesystem::remove(Native());
    g_shown.clear();
    view->OnRecordEdited(new MaidanOrderRecord(UnpackMaidanRecord(Hex(kPacked[4]).data())), -1);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "增加错误1");
    EXPECT_EQ(g_shown[0].text.rfind("写入文件失败!", 0), 0u);
    EXPECT_NE(g_shown[0].text.find("j=-1,filename=" + g_tradeSettings.preOrderFile), std::string::npos);
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({4})));
    // A folder in its place: neither the addition nor a modification lands.
    std::filesystem::remove(Native());
    std::filesystem::create_directory(Native());
    g_shown.clear();
    view->OnRecordEdited(new MaidanOrderRecord(UnpackMaidanRecord(Hex(kPacked[0]).data())), -1);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].caption, "增加错误2");
    EXPECT_NE(g_shown[1].text.find("j=-1;filename="), std::string::npos);
    const int rows = Rows();
    MaidanOrderRecord edited = UnpackMaidanRecord(Hex(kPacked[2]).data());
    g_shown.clear();
    view->OnRecordEdited(&edited, 0);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "修改错误");
    EXPECT_NE(g_shown[0].text.find("j=0,filename="), std::string::npos);
    // The list shows what the file held.
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Cell(0, 2), "600000");
    // Nor a delete: the rows stay.
    Tick({0});
    g_shown.clear();
    view->OnDelete();
    EXPECT_EQ(g_shown.back().text, "读文件失败,不能删除!");
    EXPECT_EQ(Rows(), rows);
}

TEST_F(MaidanView, ThreeOrdersTheSecondRefused)
{
    Store(Packed({0, 1, 2}));
    Open();
    const size_t before = gateway.FunctionRequests(202).size();
    gw::FunctionFault refusal = selltest::Refusal("资金不足");
    refusal.onlyRequests = {int(before) + 2};
    gateway.SetFunctionFault(202, refusal);
    view->OnCheckAll();
    g_answers = {IDOK, IDOK};
    view->OnSend();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_linkState.replyForm, view->GetSafeHwnd()); // the orders name the view
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要发送这些预埋单吗?");
    EXPECT_EQ(g_shown[0].caption, "预埋单提示");
    EXPECT_EQ(g_shown[1].text,
              "预埋单交易完成,总共交易次数3,成功2次,\r\n证券系统返回的可能原因:资金不足" + kRefresh);
    EXPECT_EQ(g_shown[1].caption, "提示");
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_EQ(orders.size() - before, 3u);
    const auto& first = orders[before];
    EXPECT_EQ(first.at(130), "0");
    EXPECT_EQ(first.at(140), "600000");
    EXPECT_EQ(first.at(123), "A000000001");
    EXPECT_EQ(first.at(144), "1000");
    EXPECT_EQ(first.at(145), "10.50");
    // 5 lots of 000001: 50 pieces, sold by the Shenzhen shareholder.
    const auto& second = orders[before + 1];
    EXPECT_EQ(second.at(130), "1");
    EXPECT_EQ(second.at(144), "50");
    EXPECT_EQ(second.at(123), "0000000000");
    // OK refreshed: only the refused order is left, unticked.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 2), "000001");
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({1})));
    EXPECT_TRUE(view->Idle());
    EXPECT_EQ(formkit::FormIdle(), 1);
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_TRUE(view->ItemEnabled(CMaidan::IDC_SEND));
}

// Three ticked orders, the answers faulted as given; the summary's Cancel
// keeps the list as it is.
class MaidanFaults : public MaidanView {
protected:
    void Send(gw::FunctionFault fault, bool onlySecond)
    {
        Store(Packed({0, 1, 2}));
        Open();
        if (onlySecond)
            fault.onlyRequests = {int(gateway.FunctionRequests(202).size()) + 2};
        gateway.SetFunctionFault(202, fault);
        view->OnCheckAll();
        g_answers = {IDOK, IDCANCEL};
        view->OnSend();
        ASSERT_TRUE(Settle());
        ASSERT_EQ(g_shown.size(), 2u);
        EXPECT_EQ(Rows(), 3);
        EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 1, 2})));
        EXPECT_TRUE(view->Idle());
        EXPECT_EQ(formkit::FormIdle(), 1);
    }
    static std::string Summary(int succeeded, const std::string& reason)
    {
        return "预埋单交易完成,总共交易次数3,成功" + std::to_string(succeeded) +
               "次,\r\n证券系统返回的可能原因:" + reason + kRefresh;
    }
};

TEST_F(MaidanFaults, AGatewayErrorFailsItsOrderOnly)
{
    Send(selltest::GatewayError(-4), true);
    EXPECT_EQ(g_shown[1].text, Summary(2, "身份校验失败!你的帐号被冻结!"));
    // The failed order is unticked: a refresh would keep it.
    EXPECT_EQ(Ticked(), (std::vector<int> {0, 2}));
}

TEST_F(MaidanFaults, AnAnswerThatIsNoOrderAnswer)
{
    Send(selltest::Garbage(), true);
    EXPECT_EQ(g_shown[1].text, Summary(2, "创建字典数据失败!"));
    EXPECT_EQ(Ticked(), (std::vector<int> {0, 2}));
}

TEST_F(MaidanFaults, AnswersWithoutPayloadAreNotTakenAsSent)
{
    Send(selltest::EmptyAnswer(), false);
    EXPECT_EQ(g_shown[1].text, Summary(0, "未知错误!"));
    EXPECT_TRUE(Ticked().empty());
}

TEST_F(MaidanView, ALinkDropOrAnErrorTextEndsTheSend)
{
    Store(Packed({0, 1, 2}));
    Open();
    gw::FunctionFault drop;
    drop.dropAt = int(gateway.FunctionRequests(202).size()) + 2;
    gateway.SetFunctionFault(202, drop);
    view->OnCheckAll();
    g_answers = {IDOK, IDOK};
    view->OnSend();
    ASSERT_TRUE(logintest::SpinUntil([&] { return !view->Sending(); }, 30000));
    Pump();
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text.rfind("预埋单交易完成,总共交易次数3,成功1次,", 0), 0u) << g_shown.back().text;
    // What went and was taken is deleted; the rest stays, unticked.
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({1, 2})));
    EXPECT_TRUE(Ticked().empty());
    EXPECT_TRUE(view->Idle());
    EXPECT_EQ(formkit::FormIdle(), 1);
    EXPECT_EQ(formkit::BatchRunning(), 0);

    // The gateway's error text for the second order (0x5549).
    TearDown();
    SetUp();
    gateway.SetErrorText("柜台忙,请稍后再试");
    Store(Packed({0, 1, 2}));
    Open();
    gw::FunctionFault text;
    text.errorTextAt = int(gateway.FunctionRequests(202).size()) + 2;
    gateway.SetFunctionFault(202, text);
    view->OnCheckAll();
    g_answers = {IDOK, IDOK, IDCANCEL};
    view->OnSend();
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text,
              "预埋单交易完成,总共交易次数3,成功2次,\r\n证券系统返回的可能原因:柜台忙,请稍后再试" + kRefresh);
    EXPECT_EQ(Ticked(), (std::vector<int> {0, 2}));
}

TEST_F(MaidanView, EachOrderAskedWithCdts)
{
    g_tradeSettings.cdts = 1;
    Store(Packed({0, 1, 2}));
    Open();
    view->OnCheckAll();
    const size_t before = gateway.FunctionRequests(202).size();
    // Yes, no, yes; then the summary.
    g_answers = {IDOK, IDCANCEL, IDOK, IDCANCEL};
    view->OnSend();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 4u);
    EXPECT_EQ(g_shown[0].text, "你确定要以股东 A000000001 买入'600000'吗?\r\n价格:10.50\r\n数量:1000股");
    EXPECT_EQ(g_shown[0].caption, "交易确认");
    EXPECT_EQ(g_shown[1].text, "你确定要以股东 0000000000 卖出'000001'吗?\r\n价格:12.34\r\n数量:5手");
    EXPECT_EQ(g_shown[2].text, "你确定要以股东 A000000001 买入'510050'吗?\r\n价格:2.345\r\n数量:300张");
    EXPECT_EQ(g_shown[3].text, "预埋单交易完成,总共交易次数2,成功2次," + kRefresh);
    EXPECT_EQ(gateway.FunctionRequests(202).size() - before, 2u);
    // The declined order is unticked.
    EXPECT_EQ(Ticked(), (std::vector<int> {0, 2}));

    // Every order declined: no summary, the view idle again.
    g_shown.clear();
    g_answers = {IDCANCEL, IDCANCEL};
    view->OnSend();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(g_shown[2].text, "请选择要发送的交易单!");
    EXPECT_TRUE(view->Idle());
    EXPECT_EQ(formkit::FormIdle(), 1);

    // Nothing ticked.
    g_shown.clear();
    view->OnSend();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择你要发送的交易单!");
    EXPECT_EQ(g_shown[0].icon, 48);
}

TEST_F(MaidanView, ForeignAnswersAndMessagesOfTheShell)
{
    Store(Packed({0, 1}));
    Open();
    // An answer under another sub-tag only frees the slot.
    WtReplyHeader h {};
    h.answerTag = 804;
    h.subTag = 3005;
    WriteReplyHeader(g_linkState.lastReplyHeader, h);
    g_linkState.requestBusy = 1;
    SendMessage(view->GetSafeHwnd(), formkit::kMsgReply, 0, 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    EXPECT_TRUE(view->Idle());
    // An error notice while idle changes nothing.
    SendMessage(view->GetSafeHwnd(), formkit::kMsgErrorReply, 0, 0);
    EXPECT_TRUE(view->Idle());
    // The shell empties the list before it shows the view again.
    SendMessage(view->GetSafeHwnd(), formkit::kMsgResetList, 0, 0);
    EXPECT_EQ(Rows(), 0);
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    EXPECT_EQ(Rows(), 2);
    // While the shell is busy the refresh does nothing.
    formkit::SetFormIdle(0);
    SendMessage(view->GetSafeHwnd(), formkit::kMsgResetList, 0, 0);
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    EXPECT_EQ(Rows(), 0);
    formkit::SetFormIdle(1);
    // Tick all and untick all only while idle.
    SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    view->OnCheckAll();
    EXPECT_EQ(Ticked().size(), 2u);
    view->OnUncheckAll();
    EXPECT_TRUE(Ticked().empty());
}

} // namespace

namespace {

TEST(MaidanForm, TheDispatcherOpensTheViewForItsFunction)
{
    // Until the view registers, function 3004 opens a placeholder.
    RegisterMaidanForm();
    ASSERT_TRUE(dispatch::HasFormFactory(dispatch::FormClass::Maidan));
    dispatch::CFunctionForm* form = dispatch::MakeForm(dispatch::FormClass::Maidan, 0, 0);
    auto* view = dynamic_cast<CMaidan*>(form);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->TemplateId(), CMaidan::IDD);
    EXPECT_EQ(view->FormTag(), 3004);
    delete form->FormWidget();
}

} // namespace

namespace {

using namespace maidantest;

TEST_F(MaidanView, AnswersThatNeverComeCountAsFailed)
{
    // The request slot gives an unanswered order up after a second.
    g_linkState.replyTimeout = 1;
    Store(Packed({0, 2}));
    Open();
    view->OnCheckAll();
    // The first order stays unanswered; the second takes the slot over,
    // and its answer, coming first, is the late one of the first (answers
    // come in the order of the requests), so it is dropped: the view gives
    // the second up a little after the slot would, and is idle again.
    gateway.SetFaults(gw::kSilent);
    g_answers = {IDOK, IDOK};
    view->OnSend();
    ASSERT_TRUE(logintest::SpinUntil([&] { return !view->Sending(); }, 60000));
    Pump();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text,
              "预埋单交易完成,总共交易次数2,成功0次,\r\n证券系统返回的可能原因:未知错误!" + kRefresh);
    // Neither counts as sent: both stay, unticked.
    EXPECT_TRUE(Ticked().empty());
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 2})));
    EXPECT_TRUE(view->Idle());
    EXPECT_EQ(formkit::FormIdle(), 1);
    EXPECT_EQ(formkit::BatchRunning(), 0);
}

} // namespace
