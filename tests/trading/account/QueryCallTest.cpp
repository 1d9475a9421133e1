// The notification appointment list against the test gateway's relay
// records: the 109-byte query, answer 816 with its odd record spacing, the
// deletions and the details, and the answers that lie about their sizes.
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <cstring>

#include "tests/trading/account/AccountFormFixture.h"
#include "trading/account/QueryCall.h"
#include "trading/link/TradeText.h"

namespace {

using namespace accounttest;

// Turns two hex digits into one byte, so e106 becomes the bytes E1 06. A single digit left at the
// end is ignored, and a pair that isn't hex makes stoul throw.
std::string HexCall(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes four bytes, lowest first: 12 becomes 0C 00 00 00 and -1 becomes four times FF. The cast
// to unsigned keeps the shifts free of sign bits. The caller must leave room up to at + 3.
void Put32At(std::vector<uint8_t>& d, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Sets only what the list shows. Code, prices and contact keep the struct's defaults until a test
// fills them.
gw::CallAppointment Ap(int32_t serial, char type, int32_t days, char status)
{
    gw::CallAppointment a;
    a.serial = serial;
    a.type = type;
    a.days = days;
    a.status = status;
    return a;
}

TEST(QueryCallRecords, TheQueryRecordIsLaidOutAsTheServiceReadsIt)
{
    // struct.pack('<h5s21sc9s9sc61s', 1761, b'0001', b'1001', b'A',
    //             b'20260101', b'20260131', b'5', b'a@b.cn')
    const std::string fixture = HexCall(
        "e106303030310031303031000000000000000000000000000000000041323032363031303100323032363031333100356140622e636e00"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    querycall::ListQuery q;
    q.branch = "0001";
    q.account = "1001";
    q.type = 'A';
    q.start = "20260101";
    q.end = "20260131";
    q.contact = '5';
    q.contactText = "a@b.cn";
    const auto r = querycall::BuildListRecord(q);
    ASSERT_EQ(fixture.size(), 109u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), r.size()), fixture);
    // The detail query is six bytes: EA 06 is 1770, then the serial with its lowest byte first.
    // 0x01020304 has four different bytes, so a wrong order would show.
    const auto d = querycall::BuildDetailRecord(0x01020304);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), d.size()), HexCall("ea0604030201"));
}

TEST(QueryCallRecords, RecordsStandAtTwoThenThirtySevenPlusFortyFive)
{
    // Record 0 stands at 2 and record i after it at 37 + 45 * i, so 82 and 127. The buffer of 172
    // bytes ends exactly where the third record does.
    std::vector<uint8_t> d(127 + 45, 0);
    d[0] = 3;
    const struct {
        size_t at;
        int32_t serial;
        char type;
        int32_t days;
        char status;
    } rows[] = {{2, 11, '3', -1, '1'}, {82, 12, 'X', 5, '3'}, {127, 13, 'A', 0, '2'}};
    // Inside a record the serial is at 0, the type at 30, the date in the nine bytes from 31, the
    // days at 40 and the status at 44, which makes 45 bytes.
    for (const auto& r : rows) {
        Put32At(d, r.at, r.serial);
        d[r.at + 30] = uint8_t(r.type);
        std::memcpy(&d[r.at + 31], "20260102", 8);
        Put32At(d, r.at + 40, r.days);
        d[r.at + 44] = uint8_t(r.status);
    }
    const querycall::ListAnswer a = querycall::ReadListAnswer(d.data(), int(d.size()));
    ASSERT_EQ(a.records.size(), 3u);
    EXPECT_EQ(a.records[1].serial, 12);
    EXPECT_EQ(a.records[2].serial, 13);
    // -1 days stands for no limit and is shown as a word. The X and the status 3 in the second row
    // have no name and must fall back to the unknown texts.
    EXPECT_EQ(querycall::DaysText(a.records[0].days), "全部");
    EXPECT_STREQ(querycall::StatusName(a.records[1].status), "未知");
    EXPECT_STREQ(querycall::TypeName(a.records[1].type), "未知类型");
    EXPECT_STREQ(querycall::TypeName(a.records[2].type), "损益报警");
    // A count beyond the payload reads what is there; a negative one its text,
    // bounded by the answer when it has no NUL.
    d[0] = 0xE8;
    d[1] = 0x03; // 1000
    // With 171 bytes the third record, from 127 to 172, lacks its last byte. It is left out whole
    // rather than read past the end, although the count claims 1000.
    EXPECT_EQ(querycall::ReadListAnswer(d.data(), 127 + 44).records.size(), 2u);
    // FF FF reads as -1 in the signed 16-bit count. The text starts right after it and has no NUL,
    // so the length 5 is what ends it at bad.
    const char failure[] = {char(0xFF), char(0xFF), 'b', 'a', 'd'};
    const auto refused = querycall::ReadListAnswer(reinterpret_cast<const uint8_t*>(failure), 5);
    EXPECT_EQ(refused.n, -1);
    EXPECT_EQ(refused.failure, "bad");
    // One byte can't even hold the count, so nothing may be read from it.
    EXPECT_TRUE(querycall::ReadListAnswer(d.data(), 1).records.empty());
}

// Fixture for the list form. Make() opens it, QueryAll() fills the list, and the tests then
// compare the cells, the boxes in g_shown and the records the gateway received.
class QueryCallForm : public AccountForm {
protected:
    void TearDown() override
    {
        // The form is destroyed while the session and the gateway from the base fixture still
        // exist.
        form.reset();
        AccountForm::TearDown();
    }
    void Make()
    {
        form = std::make_unique<CQueryCall>();
        form->resize(760, 440);
        form->SetSetting(dispatch::FormSetting::FunctionId, 3012);
        form->OnInitialUpdate();
        form->show();
        PostMessage(form->GetSafeHwnd(), 0x5543, 0, 0);
        Pump();
    }
    bool Settled()
    {
        return Quiet([&] { return !form->Busy(); });
    }
    // Clicks the middle of column 2, away from column 0 where the ticks are, so the row is
    // selected without being ticked. The event goes to the viewport because cell rectangles are
    // measured there.
    void ClickRow(int row)
    {
        RECT r {};
        form->List()->GetCellRect(row, 2, LVIR_BOUNDS, &r);
        QTest::mouseClick(form->List()->viewport(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Pump();
    }
    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> v;
        for (int r = 0; r < form->List()->GetItemCount(); ++r)
            v.push_back(ConvertToGbkText(form->List()->GetCellText(r, c).c_str()));
        return v;
    }
    // Returns once the answer has been handled, so a test can look at the list or the boxes at
    // once.
    void QueryAll()
    {
        form->Query();
        ASSERT_TRUE(Settled());
    }
    std::unique_ptr<CQueryCall> form;
};

TEST_F(QueryCallForm, TheListShowsTheAppointmentsOfTheChosenRange)
{
    gateway.SetCallAppointments({Ap(101, '3', -1, '1'), Ap(102, 'X', 7, '3'), Ap(103, 'B', 30, '0')});
    LogIn();
    Make();
    // The default range is switched off so that the dates set next are the ones that go into the
    // query.
    form->DefaultRange()->setChecked(false);
    form->SetRange(20260101, 20260131);
    form->Contacts()->setCurrentIndex(2);
    QueryAll();
    EXPECT_EQ(Column(0), (std::vector<std::string> {"101", "102", "103"}));
    EXPECT_EQ(Column(1), (std::vector<std::string> {"成交回报", "未知类型", "对账单"}));
    EXPECT_EQ(Column(3), (std::vector<std::string> {"全部", "7", "30"}));
    EXPECT_EQ(Column(4), (std::vector<std::string> {"正常", "未知", "取消"}));
    const auto records = gateway.CallServiceRecords();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 109u);
    const std::string r(records[0].begin(), records[0].end());
    // The length 9 is given explicitly so that the closing NUL belongs to the comparison. A plain
    // literal would end after eight digits.
    EXPECT_EQ(r.substr(29, 9), std::string("20260101\0", 9));
    EXPECT_EQ(r.substr(38, 9), std::string("20260131\0", 9));
    // Contact index 2 is sent as kind 5. The type at offset 28 is 0 because the test chooses none.
    EXPECT_EQ(r[47], '5');
    EXPECT_EQ(r[28], '0');
    EXPECT_TRUE(g_shown.empty());
    Save(form.get(), "query_call_list.png");
}

TEST_F(QueryCallForm, EmptyAndRefusedListsAreTold)
{
    LogIn();
    Make();
    QueryAll();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "没有预约信息");
    // An empty list is only information, with icon 64. A count of -1 is a failure, with icon 48
    // and the service's text on a second line.
    EXPECT_EQ(g_shown[0].icon, 64);
    gw::CallFaults f;
    f.overrideCount = true;
    f.count = -1;
    f.listFailure = "呼叫中心未开通";
    gateway.SetCallFaults(f);
    g_shown.clear();
    QueryAll();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "查询预约失败!\r\n呼叫中心未开通");
    EXPECT_EQ(g_shown[0].icon, 48);
    // Without its NUL the text ends with the answer.
    f.unterminated = true;
    gateway.SetCallFaults(f);
    g_shown.clear();
    QueryAll();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "查询预约失败!\r\n呼叫中心未开通");
    // A count far beyond what came: the records that are there.
    gateway.SetCallAppointments({Ap(1, '3', 1, '1'), Ap(2, '3', 1, '1')});
    f = gw::CallFaults {};
    f.overrideCount = true;
    // The count claims 30000 with two records in the answer. The reader must stop at the end of
    // the data and show those two without a box.
    f.count = 30000;
    f.unterminated = true;
    gateway.SetCallFaults(f);
    g_shown.clear();
    QueryAll();
    EXPECT_EQ(Column(0), (std::vector<std::string> {"1", "2"}));
    // The ninth byte, where the NUL would be, holds a digit here, so the date shows nine
    // characters. It must stop there and not run on into the days field.
    EXPECT_EQ(Column(2), (std::vector<std::string> {"202601012", "202601012"})); // its 9 bytes, no NUL
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(QueryCallForm, TwoDeletionsWithTheSecondRefused)
{
    gateway.SetCallAppointments({Ap(201, '3', 1, '1'), Ap(202, '4', 1, '1'), Ap(203, '5', 1, '1')});
    gateway.SetCallDeleteRefusal(203, "该预约已执行");
    LogIn();
    Make();
    QueryAll();
    // Rows 0 and 2 are ticked, serials 201 and 203. The gateway refuses 203, so one of two
    // succeeds, and the refusal must not hide the success in the total.
    form->List()->SetCellCheck(0, 0, 1);
    form->List()->SetCellCheck(2, 0, 1);
    g_answers = {IDOK, IDCANCEL}; // the group question, then no refresh
    form->Delete();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要删除这些预约吗?");
    EXPECT_EQ(g_shown[1].text, "删除预约完成,总删除次数2,成功次数1\r\n\r\n证券系统返回的原因:该预约已执行"
                               "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
    EXPECT_EQ(g_shown[1].kind, 1);
    const auto left = gateway.CallAppointments();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].serial, 202);
    // The rows stay until a refresh.
    EXPECT_EQ(form->List()->GetItemCount(), 3);
    // The batch must be closed although its last deletion was refused, or no other form could
    // start a request.
    EXPECT_FALSE(formkit::BatchRunning());
    EXPECT_TRUE(formkit::FormIdle());

    // Broker 5: the short joint; OK refreshes the list.
    g_brokerSettings.QSUID = 5;
    g_shown.clear();
    // Without a refresh the first row is still listed and ticked, though its appointment is gone.
    // It is unticked so that one row remains and the question names it: row index 2 is shown as
    // number 3.
    form->List()->SetCellCheck(0, 0, 0);
    form->List()->SetCellCheck(2, 0, 1);
    g_answers = {IDOK, IDOK}; // the row question, then refresh
    form->Delete();
    ASSERT_TRUE(Settled());
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "您确定要删除第3个预约吗?");
    EXPECT_EQ(g_shown[1].text, "删除预约完成,总删除次数1,成功次数0,\r\n\r\n该预约已执行"
                               "\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
    // The refresh asks the gateway again, so 201, deleted in the first batch, disappears only now,
    // and the refused 203 stays.
    EXPECT_EQ(Column(0), (std::vector<std::string> {"202", "203"}));
}

TEST_F(QueryCallForm, NoTickedRowIsTold)
{
    gateway.SetCallAppointments({Ap(1, '3', 1, '1')});
    LogIn();
    Make();
    QueryAll();
    form->Delete();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请选择你要删除的预约!");
    // The one record is the list query, so nothing was sent for the deletion.
    EXPECT_EQ(gateway.CallServiceRecords().size(), 1u);
}

TEST_F(QueryCallForm, DetailsByTypeAndTheirFailures)
{
    gw::CallAppointment alarm = Ap(301, '2', 1, '1');
    alarm.value = 2;
    alarm.code = "200002";
    alarm.alarm = '1';
    // The price alarm prints three decimals, so 5.125 stays whole. The profit alarm below prints
    // two.
    alarm.low = 5.125f;
    alarm.high = 6.5f;
    alarm.content = "价位报警";
    gw::CallAppointment profit = Ap(302, 'A', 1, '1');
    profit.value = 3;
    profit.code = "900901";
    profit.low = 0.5f;
    profit.high = 0.75f;
    // 0.625 is exact in binary and lies halfway between two prices. The expected 0.62 comes from
    // rounding to the even digit.
    profit.cost = 0.625f;
    profit.contact = '5';
    profit.contactText = "a@b.cn";
    profit.content = "损益";
    gateway.SetCallAppointments({alarm, profit});
    LogIn();
    Make();
    QueryAll();
    ClickRow(0);
    form->ShowDetails();
    ASSERT_TRUE(Settled());
    // The market name comes from the value field: 2 is the Shenzhen B market here and 3 the
    // Shanghai one in the next row.
    EXPECT_EQ(form->DetailsText(), "预约内容:\r\n  价位报警\r\n\r\n详细说明:\r\n市场:深圳B股;\r\n证券代码:200002;\r\n"
                                   "报警方式:5.125元 至 6.500元以外.\r\n\r\n联系方式:中文短信\r\n手机号码:13800000000.");
    Save(form.get(), "query_call_details.png");
    ClickRow(1);
    form->ShowDetails();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(form->DetailsText(), "预约内容:\r\n  损益\r\n\r\n详细说明:\r\n市场:上海B股;\r\n证券代码:900901;\r\n"
                                   "报警方式: 最低价:0.50元\r\n 最高价:0.75元\r\n 参考成本价:0.62元.\r\n.\r\n\r\n"
                                   "联系方式:E_mail回复\r\n信箱地址:a@b.cn.");
    // Status 2: a failure in the details; a negative status a box.
    gw::CallFaults f;
    f.overrideStatus = true;
    // A positive status that isn't success is written into the details pane, while a negative one
    // opens a box with the service's text.
    f.detailStatus = 2;
    gateway.SetCallFaults(f);
    form->ShowDetails();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(form->DetailsText(), "查询失败!");
    f.detailStatus = -3;
    f.detailFailure = "流水号不存在";
    f.unterminated = true;
    gateway.SetCallFaults(f);
    g_shown.clear();
    form->ShowDetails();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(g_shown.size(), 1u);
    // 61 bytes of the repeated text, cut there.
    EXPECT_EQ(g_shown[0].text.rfind("查询明细预约资料失败:\r\n流水号不存在", 0), 0u);
    // The reason field is 61 bytes. The repeated text has no NUL, so the box may hold its own
    // heading and at most those 61 bytes.
    EXPECT_LE(g_shown[0].text.size(), std::string("查询明细预约资料失败:\r\n").size() + 61);
    // Unterminated texts of a good answer stay inside their fields.
    f = gw::CallFaults {};
    f.unterminated = true;
    gateway.SetCallFaults(f);
    form->ShowDetails();
    ASSERT_TRUE(Settled());
    // The byte after 900901 holds a 9 instead of the NUL, so seven characters are shown. The
    // semicolon right after them proves that the text stops at the end of its field.
    EXPECT_NE(form->DetailsText().find("证券代码:9009019;"), std::string::npos) << form->DetailsText();
}

TEST_F(QueryCallForm, TheContactEditTakesOnlyWhatItsKindAllows)
{
    LogIn();
    Make();
    form->Contacts()->setCurrentIndex(1);
    auto* edit = qobject_cast<QLineEdit*>(form->item(CQueryCall::IDC_TEXT));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isEnabled());
    edit->setFocus();
    QTest::keyClicks(edit, "139x");
    // Contact kind 1 is a phone number, so the x is dropped as it is typed and 139 remains.
    EXPECT_EQ(edit->text(), QStringLiteral("139"));
    form->Contacts()->setCurrentIndex(2);
    // Emptied first, so the digits left from the phone number don't stand before the mail address.
    edit->clear();
    QTest::keyClicks(edit, "a.b@c.cn");
    EXPECT_EQ(edit->text(), QStringLiteral("a.b@c.cn"));
    QTest::keyClicks(edit, "#");
    EXPECT_EQ(edit->text(), QStringLiteral("a.b@c.cn"));
    form->Contacts()->setCurrentIndex(0);
    // Index 0 needs no contact text, so the edit is disabled.
    EXPECT_FALSE(edit->isEnabled());
}

} // namespace
