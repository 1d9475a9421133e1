// The shareholder, order-record, trade-mode, agreement and custom-page form
// as the dispatcher makes it, against the test gateway for the agreements.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QRadioButton>
#include <QSplitter>

#include "tests/trading/shell/DesktopOpenersFake.h"
#include "tests/trading/shell/PaneSiteFake.h"
#include "tests/trading/account/AccountFormFixture.h"
#include "tests/trading/formkit/ClientFrameFake.h"
#include "trading/account/AccountText.h"
#include "trading/account/WTSelectGDDlg.h"
#include "trading/link/OrderLog.h"
#include "trading/link/TradeText.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/PelwoRoutes.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/dispatch/FunctionHost.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/PaneSwitch.h"

namespace {

using namespace accounttest;

// Takes the digits two at a time, so "3bad" gives the bytes 0x3b and 0xad. A last digit without a
// partner is dropped by the loop's bound, and a pair that does not begin with a hex digit makes
// std::stoul throw.
std::string HexBytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Records {"H0001", "1001", "20260105"} and {"H0002", "2002", "20260106"}
// under "WeGoNorthWhenRiversRun", from Python's Blowfish.
const std::string kRecord1001 = HexBytes(
    "3bad03a615bfe57eb44819178314031e0d971fd8cc0c6984b44819178314031eb44819178314031e84faca222bfa97f5b44819178314031eb"
    "44819178314031e");
// Like the record above it, 128 hex digits and so 64 bytes. The tests join and cut these strings
// by byte count, so that length matters.
const std::string kRecord2002 = HexBytes(
    "7e3999b39fac7678b44819178314031e8c1f82978a4dac3cb44819178314031eb44819178314031e5ac2c2db468d1821b44819178314031eb"
    "44819178314031e");

// Converts a cell's shown text before comparison, so the expected values below can be written as
// plain simplified literals.
std::string Gbk(const std::string& shown)
{
    return ConvertToGbkText(shown.c_str());
}

// Fixture that owns one form at a time. Settings, holders and agreements have to be written before
// Make, because the form fills its lists while it starts.
class SelectGD : public AccountForm {
protected:
    void TearDown() override
    {
        // The form goes first, while what the base fixture set up is still standing; the base
        // class takes that down in the next call.
        form.reset();
        AccountForm::TearDown();
    }
    // Makes an instance as the dispatcher does and starts it.
    void Make(int functionId, int mode, int listKind = 1, int group = 0, int sub = 0)
    {
        // The new form is constructed before the assignment destroys an earlier one, so a test
        // that makes a second form resets this pointer first.
        form = std::make_unique<CWTSelectGDDlg>();
        form->resize(720, 480);
        form->SetSetting(dispatch::FormSetting::ViewMode, mode);
        // Zero means the setting is not sent at all and the form keeps its own default; the
        // order-record tests start it that way.
        if (functionId)
            form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        // Only the value 0 is sent, which turns the shareholder list into the order records. The
        // default argument 1 leaves the form as constructed.
        if (listKind == 0)
            form->SetSetting(dispatch::FormSetting::ShareholderList, 0);
        if (group)
            form->SetSetting(dispatch::FormSetting::GroupNumber, group);
        // The settings above must be in place by now, since this call starts the form with them.
        // The sub-function is set after it.
        form->OnInitialUpdate();
        if (sub)
            form->SetSetting(dispatch::FormSetting::SubFunction, sub);
        form->show();
        // Posted rather than sent, so the message waits in the queue until Pump runs, after the
        // form has been shown.
        PostMessage(form->GetSafeHwnd(), 0x5543, 0, 0);
        Pump();
    }
    // Reads one column from top to bottom. An empty list gives an empty vector, so comparing the
    // result with an expected vector checks the row count and the order as well as the texts.
    std::vector<std::string> Column(CWtReportCtrl* list, int column) const
    {
        std::vector<std::string> v;
        for (int r = 0; r < list->GetItemCount(); ++r)
            v.push_back(Gbk(list->GetCellText(r, column)));
        return v;
    }
    void WriteAgreements(int count)
    {
        WriteBroker("AGREEMENT", "AMNUM", std::to_string(count));
        WriteBroker("AGREEMENT", "AMCOLUMNNUM", "2");
        WriteBroker("AGREEMENT", "AMCOLUMNNAME", "协议名称,160;网页地址,220");
        for (int i = 1; i <= count; ++i)
            WriteBroker("AGREEMENT", ("AM_" + std::to_string(i)).c_str(),
                        "协议" + std::to_string(i) + ";http://127.0.0.1/a" + std::to_string(i) + ".htm");
    }
    // A click (or double click) on a row's second cell, as the customer does.
    void ClickRow(int row, bool twice)
    {
        // The click goes to the middle of the cell in the viewport, where the list receives its
        // mouse events. With twice set, a single click comes before the double click, so both
        // reactions of the form run.
        RECT r {};
        form->Page()->GetCellRect(row, 1, LVIR_BOUNDS, &r);
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QTest::mouseClick(form->Page()->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(form->Page()->viewport(), Qt::LeftButton, {}, at);
        Pump();
    }
    // Sets the check in column 0 of the first rows, counted from 0; the callers pass no more rows
    // than the list holds.
    void Tick(int rows)
    {
        for (int r = 0; r < rows; ++r)
            form->Page()->SetCellCheck(r, 0, 1);
    }
    std::unique_ptr<CWTSelectGDDlg> form;
};

// Covers three rules of the shareholder list: the market filter, the mark on the login default,
// and the end of the table at the first empty code.
TEST_F(SelectGD, ShareholdersFollowTheMarketFilterAndMarkTheLoginDefaults)
{
    // The third value is the market type. Under filter 1 the type 0, 8 and 9 entries drop out, and
    // A000000077 stays out although its type is 1, because it stands after the empty code.
    SetHolders({{"张三", "A000000001", 1, 0}, {"张三", "0000000000", 0, 0}, {"张三", "A000000009", 1, 0},
                {"资金", "F1", 8, 0}, {"客户", "K1", 9, 0}, {"", "", 1, 0}, {"后面", "A000000077", 1, 0}});
    g_shareholderDefaults.Clear();
    g_shareholderDefaults.set[1] = true;
    std::memcpy(g_shareholderDefaults.code[1], "A000000001", 10);
    // The first Shanghai A code seen is kept apart and not marked.
    g_shareholderDefaults.setB = true;
    std::memcpy(g_shareholderDefaults.codeB, "A000000009", 10);
    // Has to exist before Make, because the list is already filtered when Make returns.
    ClientFrameFake shanghaiA;
    shanghaiA.filter = 1;
    Make(3006, 0);
    EXPECT_EQ(form->Holders()->Title(), "股东列表");
    EXPECT_EQ(Column(form->Holders(), 0), (std::vector<std::string> {"A000000001(主)", "A000000009"}));
    EXPECT_EQ(Column(form->Holders(), 2), (std::vector<std::string> {"上海Ａ股", "上海Ａ股"}));
    // Sent, not posted, so the list has been refilled by the time the call returns. The -1 takes
    // the place of a market type and lifts the filter.
    SendMessage(form->GetSafeHwnd(), 0x5571, WPARAM(-1), 1);
    // All but types 8 and 9, and nothing after the first empty code.
    EXPECT_EQ(Column(form->Holders(), 0),
              (std::vector<std::string> {"A000000001(主)", "0000000000", "A000000009"}));
    // The refill leaves the first row selected.
    EXPECT_EQ(form->Holders()->GetSelectedRow(), 0);
    Save(form.get(), "select_gd_shareholders.png");
}

// Opened from the function tree into the frame's right pane, the list
// fills the pane.
TEST_F(SelectGD, TheShareholderListFillsItsPaneInTheFrame)
{
    SetHolders({{"张三", "A000000001", 1, 0}, {"张三", "0000000000", 0, 0}});
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1000, 600);
    frame.show();
    Pump();
    // Registration comes before the opening call, since the dispatcher needs it to make the form
    // for 3006.
    RegisterSelectGDForm();
    dispatch::OpenFunctionForm(3006, "股东列表", nullptr);
    Pump();
    // The cast gives null for an empty pane as well as for a view of another class, and the
    // assertion stops the test before the pointer is used.
    auto* shown = dynamic_cast<CWTSelectGDDlg*>(frame.Splitter()->PaneView(1));
    ASSERT_NE(shown, nullptr);
    // No frame filter is supplied in this test, so both market types are listed.
    EXPECT_EQ(shown->Holders()->GetItemCount(), 2);
    const QRect list = shown->Holders()->geometry();
    EXPECT_TRUE(shown->Holders()->isVisible());
    EXPECT_GE(shown->width(), 300);
    EXPECT_GE(list.width(), shown->width());
    // QRect::bottom() is top + height - 1, so a list reaching the very edge of a 500 pixel form
    // has bottom 499. The check accepts 496 and up, which allows a gap of three pixels.
    EXPECT_GE(list.bottom(), shown->height() - 4);
    Save(&frame, "select_gd_in_frame.png");
    // The dispatcher's forms are destroyed while the frame that holds them still exists; the frame
    // itself goes at the end of the scope.
    dispatch::DestroyFormInstances();
}

// The market the frame's filter shows is the one a form opened later lists,
// as the client answers for its frame.
TEST_F(SelectGD, AFormOpenedLaterListsTheMarketOfTheFramesFilter)
{
    SetHolders({{"张三", "A000000001", 1, 0}, {"张三", "0000000000", 0, 0}});
    g_shareholderDefaults.Clear();
    // The defaults are flagged as set but no code is filled in, so the expected row below carries
    // no "(主)" mark.
    g_shareholderDefaults.set[0] = g_shareholderDefaults.set[1] = true;
    CPelwoRoutes routes;
    // The real routes answer for the frame here instead of the fake. They are declared before the
    // frame, so they are destroyed after it and can answer for as long as it lives.
    plat::ScopedRoute<formkit::ClientFrame> frameRoute(&routes);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1000, 600);
    frame.show();
    Pump();
    QComboBox* market = frame.MarketFilter();
    // findData looks for the market code stored with an entry and returns the entry's index, or -1
    // if there is none. Code and index need not be equal.
    const int shanghaiA = market->findData(1);
    ASSERT_GE(shanghaiA, 0);
    market->setCurrentIndex(shanghaiA);
    // The handler is called directly after the selection has moved. The assertion below makes sure
    // the frame reports code 1 before a form is opened, so a failure further down belongs to the
    // form.
    frame.OnMarketFilterChange();
    Pump();
    ASSERT_EQ(frame.MarketFilterCode(), 1);
    RegisterSelectGDForm();
    dispatch::OpenFunctionForm(3006, "股东列表", nullptr);
    Pump();
    auto* shown = dynamic_cast<CWTSelectGDDlg*>(frame.Splitter()->PaneView(1));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Column(shown->Holders(), 0), (std::vector<std::string> {"A000000001"}));
    dispatch::DestroyFormInstances();
}

// Column 1 holds the name. Its width is taken with a one-character name, then the holders are
// replaced and the same form is refilled, which must measure the column again.
TEST_F(SelectGD, AWideNameWidensItsColumn)
{
    SetHolders({{"名", "A1", 1, 0}});
    Make(3006, 0);
    const int narrow = form->Holders()->GetHeader()->GetItemWidth(1);
    SetHolders({{"一个非常非常非常非常长的股东姓名", "A1", 1, 0}});
    SendMessage(form->GetSafeHwnd(), 0x5571, WPARAM(-1), 1);
    EXPECT_GT(form->Holders()->GetHeader()->GetItemWidth(1), narrow);
}

TEST_F(SelectGD, OrderRecordsShowTheLoggedInAccountsWholeRecords)
{
    // Set before Make, because the first fill already picks the records by this account.
    g_wtSession.customerAccount = "1001";
    // 100 bytes: one whole record of this account and 36 bytes of another.
    ASSERT_TRUE(plat::WriteFileAtomic(OrderLogPath(), kRecord1001 + kRecord2002.substr(0, 36)));
    // Function id 0 is not sent and list kind 0 is, which makes this the order-record list.
    Make(0, 0, 0);
    EXPECT_EQ(form->Holders()->Title(), "委托记录");
    // The columns run date, account, contract, the reverse of the order in which the records above
    // are described.
    EXPECT_EQ(Column(form->Holders(), 0), std::vector<std::string> {"20260105"});
    EXPECT_EQ(Column(form->Holders(), 1), std::vector<std::string> {"1001"});
    EXPECT_EQ(Column(form->Holders(), 2), std::vector<std::string> {"H0001"});
    // The other account's records stay in the file and out of the list.
    ASSERT_TRUE(plat::WriteFileAtomic(OrderLogPath(), kRecord2002 + kRecord1001 + kRecord2002));
    SendMessage(form->GetSafeHwnd(), 0x5571, WPARAM(-1), 1);
    EXPECT_EQ(Column(form->Holders(), 2), std::vector<std::string> {"H0001"});
    const auto all = selectgd::ReadOrderRecords(kRecord2002 + kRecord1001, "WeGoNorthWhenRiversRun", "");
    // The reader keeps the order of the file: the record of 2002 stands first in the image, so it
    // comes back as entry 0.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].contract, "H0002");
    EXPECT_EQ(all[0].account, "2002");
    EXPECT_EQ(all[0].date, "20260106");
    Save(form.get(), "select_gd_order_records.png");
}

// Starts without a log file. The form must create one quietly, and must report the error when the
// path cannot be created.
TEST_F(SelectGD, AMissingOrderLogIsCreatedEmpty)
{
    Make(0, 0, 0);
    EXPECT_EQ(form->Holders()->GetItemCount(), 0);
    EXPECT_TRUE(g_shown.empty());
    // Filled beforehand, so that an empty string after the read proves the file was read and is
    // empty, not that the variable was left alone.
    std::string image = "x";
    ASSERT_TRUE(plat::ReadWholeFile(OrderLogPath(), image));
    EXPECT_EQ(image, "");
    // A log that cannot be made: the file error, the list empty.
    SetOrderLogPath((folder.winPath() + "missing\\QorWtInfo.dat").c_str());
    SendMessage(form->GetSafeHwnd(), 0x5571, WPARAM(-1), 1);
    ASSERT_EQ(g_shown.size(), 1u);
    // rfind with position 0 matches only at the start of the text, so this checks the beginning of
    // the message and leaves its remainder open.
    EXPECT_EQ(g_shown[0].text.rfind("打开委托记录文件失败!", 0), 0u);
    EXPECT_EQ(g_shown[0].icon, 64);
}

TEST_F(SelectGD, TheTradeModeIsStoredForTheNextRequestsAndStartUps)
{
    // Both values start at 0, so the 1s found after applying must come from the form.
    g_wtSession.stripAccountMarker = 0;
    g_clientConfig.saveCzfx = 0;
    Make(3038, 1);
    EXPECT_FALSE(form->ItemShown(CWTSelectGDDlg::IDC_HOLDERS));
    EXPECT_TRUE(form->ItemShown(CWTSelectGDDlg::IDC_APPLY));
    Save(form.get(), "select_gd_trade_mode.png");
    form->SetTradeModeChoice(1, false);
    form->ApplyTradeMode();
    EXPECT_EQ(g_wtSession.stripAccountMarker, 1);
    EXPECT_EQ(g_clientConfig.saveCzfx, 1);
    const char* ini = g_clientConfig.newmodemIni.c_str();
    // The default of -1 is returned when a key is absent, so a key that was never written cannot
    // pass for a stored 1. The function returns an unsigned value, hence 1u.
    EXPECT_EQ(GetPrivateProfileIntA("OTHER", "TTYZTCZFX", -1, ini), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("OTHER", "SAVECZFX", -1, ini), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("OTHER", "HAVESELED", -1, ini), 1u);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "交易方式已更改");
}

TEST_F(SelectGD, ThreeAgreementsSignedGiveOneSuccessBox)
{
    WriteAgreements(3);
    // The login comes before the form, which sends its agreement requests through that session.
    LogIn();
    Make(3072, 2);
    EXPECT_EQ(form->TitleText(), "签 订 协 议");
    ASSERT_EQ(form->Page()->GetItemCount(), 3);
    EXPECT_EQ(Column(form->Page(), 1), (std::vector<std::string> {"协议1", "协议2", "协议3"}));
    Tick(3);
    form->Submit(true);
    // Submit returns before the answers are in. The wait ends when the form is no longer busy, and
    // only then are the requests and the message box complete.
    ASSERT_TRUE(Quiet([&] { return !form->Busy(); }));
    const auto sent = gateway.FunctionRequests(1146);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        // Field 130 carries the agreement's number counted from 1, so request 0 has "1". Field 113
        // is "1" for signing; the test that dissolves agreements finds "0" there.
        EXPECT_EQ(sent[i].at(130), std::to_string(i + 1));
        EXPECT_EQ(sent[i].at(113), "1");
    }
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "签订协议请求提交成功,成功次数3");
    EXPECT_EQ(g_shown[0].caption, "提交成功");
    EXPECT_EQ(g_shown[0].icon, 64);
    // The batch must release the form and its running state, otherwise a later submission would
    // find them still taken.
    EXPECT_TRUE(formkit::FormIdle());
    EXPECT_FALSE(formkit::BatchRunning());
    Save(form.get(), "select_gd_agreements.png");
}

TEST_F(SelectGD, ARefusedAgreementIsListedWithEveryAnswer)
{
    WriteAgreements(3);
    gw::FunctionFault refusal = selltest::Refusal("未开立信用账户");
    // Only the second request is refused, so agreements 1 and 3 succeed and the summary reads two
    // successes and one failure.
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(1146, refusal);
    LogIn();
    Make(3072, 2);
    Tick(3);
    form->Submit(false);
    ASSERT_TRUE(Quiet([&] { return !form->Busy(); }));
    EXPECT_EQ(gateway.FunctionRequests(1146).at(0).at(113), "0");
    ASSERT_EQ(g_shown.size(), 1u);
    // One failure is enough to change the box: it then lists each agreement with its answer in row
    // order, the successful ones included, and its caption and icon differ from the plain success
    // box.
    EXPECT_EQ(g_shown[0].text, "解除协议请求提交有2次成功,1次失败\r\n\r\n证券系统返回的详细信息:\r\n"
                               "协议1:解约成功\r\n协议2:未开立信用账户\r\n协议3:解约成功\r\n");
    EXPECT_EQ(g_shown[0].caption, "提示");
    EXPECT_EQ(g_shown[0].icon, 48);
}

// A failed answer has to count towards the end of the batch just as a good one does. If one were
// left out, the form would stay busy and the wait below would fail.
TEST_F(SelectGD, FailedAnswersAreCountedSoTheSubmissionEnds)
{
    WriteAgreements(2);
    // An empty answer is given to every request of the function.
    const struct {
        gw::FunctionFault fault;
        const char* summary;
        const char* entry;
    } cases[] = {
        {selltest::GatewayError(-5), "签订协议请求提交有1次成功,1次失败", "协议1:连接柜台失败!\r\n"},
        {selltest::Garbage(), "签订协议请求提交有1次成功,1次失败", "协议1:创建字典数据失败\r\n"},
        {selltest::EmptyAnswer(), "签订协议请求提交有0次成功,2次失败", "协议1:\r\n协议2:\r\n"},
    };
    LogIn();
    Make(3072, 2);
    // Counts the requests of the earlier rounds, because the fault is addressed by the request's
    // number within the whole test. With two requests a round, the first two cases hit requests 1
    // and 3.
    int sent = 0;
    for (const auto& c : cases) {
        g_shown.clear();
        gw::FunctionFault one = c.fault;
        one.onlyRequests = {sent + 1};
        sent += 2;
        gateway.SetFunctionFault(1146, one);
        // Both rows are ticked afresh, so each round sends two requests whatever the round before
        // left in the list.
        Tick(2);
        form->Submit(true);
        ASSERT_TRUE(Quiet([&] { return !form->Busy(); }));
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text.rfind(c.summary, 0), 0u) << g_shown[0].text;
        // Looks for the entry anywhere in the text, since the detail lines follow the summary.
        EXPECT_NE(g_shown[0].text.find(c.entry), std::string::npos) << g_shown[0].text;
    }
}

TEST_F(SelectGD, NoTickedAgreementSendsNothingAndMoreThanTwentyKeepEveryAnswer)
{
    WriteAgreements(0);
    LogIn();
    Make(3072, 2);
    EXPECT_EQ(form->Page()->GetItemCount(), 0);
    // With no rows there is nothing ticked; Submit must send no request and also show no box.
    form->Submit(true);
    Pump();
    EXPECT_TRUE(gateway.FunctionRequests(1146).empty());
    EXPECT_TRUE(g_shown.empty());

    WriteAgreements(21);
    // Destroys the first form before Make constructs the next, so the two never exist together.
    // The new one reads the 21 agreements when it starts.
    form.reset();
    Make(3072, 2);
    ASSERT_EQ(form->Page()->GetItemCount(), 21);
    form->TickAll(1);
    form->Submit(true);
    // A longer limit than in the other tests, as 21 answers have to arrive.
    ASSERT_TRUE(Quiet([&] { return !form->Busy(); }, 60000));
    EXPECT_EQ(gateway.FunctionRequests(1146).size(), 21u);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "签订协议请求提交成功,成功次数21");
}

TEST_F(SelectGD, BadAgreementCountsGiveSaneLists)
{
    // A negative count becomes 0 and anything above 10000 is cut to 10000. The rows come from the
    // count alone: AMNUM=2 gives two rows although no AM_1 or AM_2 is written.
    const struct {
        const char* amnum;
        int rows;
    } cases[] = {{"-1", 0}, {"0", 0}, {"2", 2}, {"10000", 10000}, {"20000", 10000}};
    for (const auto& c : cases) {
        WriteBroker("AGREEMENT", "AMNUM", c.amnum);
        WriteBroker("AGREEMENT", "AMCOLUMNNUM", "1");
        WriteBroker("AGREEMENT", "AMCOLUMNNAME", "名称");
        const selectgd::PageConfig page = selectgd::ReadAgreementPage(g_clientConfig.brokerSettings);
        EXPECT_EQ(int(page.rows.size()), c.rows) << c.amnum;
        ASSERT_EQ(page.columns.size(), 1u);
        EXPECT_EQ(page.columns[0].width, 0); // no width given
    }
}

TEST_F(SelectGD, CustomPageLinesWithMissingFieldsGiveEmptyCells)
{
    // Three lines are announced and the second is left out; two columns are announced and one is
    // described. The counts decide the shape, and what is missing becomes an empty title or cell.
    WriteBroker("PAGEFUNC", "FUNC3SUBNUM", "3");
    WriteBroker("PAGEFUNC", "FUNC3COLNUM", "2");
    WriteBroker("PAGEFUNC", "FUNC3COLNAME", "页面,120");
    WriteBroker("PAGEFUNC", "FUNC3_1", "只有名称");
    WriteBroker("PAGEFUNC", "FUNC3_3", ";http://127.0.0.1/3");
    const selectgd::PageConfig page = selectgd::ReadCustomPage(g_clientConfig.brokerSettings, 3);
    ASSERT_EQ(page.columns.size(), 2u);
    EXPECT_EQ(page.columns[0].title, "页面");
    EXPECT_EQ(page.columns[0].width, 120);
    EXPECT_EQ(page.columns[1].title, "");
    ASSERT_EQ(page.rows.size(), 3u);
    const std::vector<std::vector<std::string>> expected {
        {"只有名称", ""}, {"", ""}, {"", "http://127.0.0.1/3"}};
    EXPECT_EQ(page.rows, expected);
    EXPECT_EQ(selectgd::CustomPageTitle(g_clientConfig.brokerSettings, 3, 2), "");
    EXPECT_EQ(selectgd::CustomPageTitle(g_clientConfig.brokerSettings, 3, 1), "只有名称");
    // A group the settings do not describe is an empty page.
    const selectgd::PageConfig none = selectgd::ReadCustomPage(g_clientConfig.brokerSettings, 7);
    EXPECT_TRUE(none.columns.empty());
    EXPECT_TRUE(none.rows.empty());
}

TEST_F(SelectGD, AClickShowsTheAgreementTextAndTheAccessCodeOpensItsAuthoring)
{
    WriteAgreements(2);
    // The file is named after the agreement's first field. Only 协议1 gets one, so clicking the
    // second row shows the hint to double-click instead.
    ASSERT_TRUE(accounttext::WriteEncipheredText(folder.winPath() + "协议1.txt", TextFileKey(), "第一份协议的内容"));
    Make(3072, 2);
    ClickRow(0, false);
    EXPECT_EQ(form->AgreementText(), "第一份协议的内容");
    ClickRow(1, false);
    EXPECT_EQ(form->AgreementText(), "    没有找到本地协议说明书,请双击协议在网页上查看协议内容");

    // The authoring copy of the selected agreement, written back enciphered.
    ASSERT_TRUE(plat::WriteFileAtomic(folder.winPath() + "协议2tmp.txt", std::string("新的协议文本")));
    // Neither attempt may open the authoring. In "ggaib" the second g breaks the sequence and does
    // not count as a new start, and "gaiB" fails on the letter case.
    for (const char* typed : {"ggaib", "gaiB"}) {
        for (const char* p = typed; *p; ++p)
            QTest::keyClick(form->Page(), *p);
        EXPECT_FALSE(form->AuthoringOpen()) << typed;
    }
    // The right letters still work after the failed attempts, so a wrong key resets the sequence
    // and does not lock it.
    for (char c : std::string("gaib"))
        QTest::keyClick(form->Page(), c);
    ASSERT_TRUE(form->AuthoringOpen());
    EXPECT_EQ(form->AgreementText(), "新的协议文本");
    Save(form.get(), "select_gd_agreement_authoring.png");
    // Saving closes the authoring and writes the text to the selected agreement's own file, which
    // is read back below with the same key.
    form->SaveAgreementText();
    EXPECT_FALSE(form->AuthoringOpen());
    std::string back;
    ASSERT_EQ(accounttext::ReadEncipheredText(folder.winPath() + "协议2.txt", TextFileKey(), back),
              accounttext::TextRead::Ok);
    EXPECT_EQ(back, "新的协议文本");
}

TEST_F(SelectGD, NamesThatLeaveTheFolderAndLinksThatAreNoWebAddressesAreRefused)
{
    WriteBroker("AGREEMENT", "AMNUM", "3");
    WriteBroker("AGREEMENT", "AMCOLUMNNUM", "2");
    WriteBroker("AGREEMENT", "AMCOLUMNNAME", "名称,100;地址,100");
    WriteBroker("AGREEMENT", "AM_1", "..\\x;file:///etc/passwd");
    WriteBroker("AGREEMENT", "AM_2", "ok;/usr/bin/xterm");
    WriteBroker("AGREEMENT", "AM_3", "ok;https://127.0.0.1/ok.htm");
    ASSERT_TRUE(accounttext::WriteEncipheredText(folder.winPath() + "x.txt", TextFileKey(), "outside"));
    std::vector<std::string> opened;
    // Records the links instead of opening a browser. The lambda refers to a local vector, so the
    // hook is cleared at the end of the test.
    shelltest::Openers().web = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    Make(3072, 2);
    ClickRow(0, false);
    EXPECT_EQ(form->AgreementText(), "    没有找到本地协议说明书,请双击协议在网页上查看协议内容");
    for (int r = 0; r < 3; ++r)
        ClickRow(r, true);
    // One entry for three double clicks: the file link and the bare path are refused. It also
    // shows that the single click before each double click opens nothing.
    EXPECT_EQ(opened, std::vector<std::string> {"https://127.0.0.1/ok.htm"});
    shelltest::Openers().web = nullptr;
}

TEST_F(SelectGD, ACustomPageOfItsGroupListsItsLinks)
{
    WriteBroker("PAGEFUNC", "FUNCNUM", "2");
    WriteBroker("PAGEFUNC", "FUNC2", "网上服务");
    WriteBroker("PAGEFUNC", "FUNC2SUBNUM", "3");
    WriteBroker("PAGEFUNC", "FUNC2COLNUM", "2");
    WriteBroker("PAGEFUNC", "FUNC2COLNAME", "页面,120;地址,240");
    WriteBroker("PAGEFUNC", "FUNC2_1", "行情资讯;http://127.0.0.1/1");
    WriteBroker("PAGEFUNC", "FUNC2_2", "理财产品;http://127.0.0.1/2");
    WriteBroker("PAGEFUNC", "FUNC2_3", "客户服务中心;http://127.0.0.1/3");
    std::vector<std::string> opened;
    shelltest::Openers().web = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    // As the dispatcher opens 3613 in its splitter.
    QSplitter splitter;
    splitter.resize(700, 400);
    // Plays the pane: hides the old view unless it is the one being shown again, and adds a view
    // to the splitter only if it is not there yet, since adding a widget twice would move it.
    shelltest::SetPaneSite({[&](QWidget* old, QWidget* view, bool) {
                            if (old && old != view)
                                old->hide();
                            if (view) {
                                if (view->parentWidget() != &splitter)
                                    splitter.addWidget(view);
                                view->show();
                            }
                        },
                        nullptr, [&] { return static_cast<QWidget*>(&splitter); }, nullptr, nullptr});
    // Clears earlier registrations, so that the form is found through the one made on the next
    // line.
    dispatch::ClearFormTables();
    RegisterSelectGDForm();
    dispatch::SetCustomGroupCount(2);
    dispatch::OpenFunctionForm(3613, "客户服务中心", nullptr);
    Pump();
    auto* page = dynamic_cast<CWTSelectGDDlg*>(dispatch::FormOf(3613));
    ASSERT_NE(page, nullptr);
    // Function 3613 resolves to mode 3, group 2, entry 3, and the title is the one handed to the
    // dispatcher.
    EXPECT_EQ(page->Mode(), 3);
    EXPECT_EQ(page->Group(), 2);
    EXPECT_EQ(page->SubNumber(), 3);
    EXPECT_EQ(page->TitleText(), "客户服务中心");
    EXPECT_EQ(page->Page()->Title(), "网页委托");
    ASSERT_EQ(page->Page()->GetItemCount(), 3);
    EXPECT_FALSE(page->ItemShown(CWTSelectGDDlg::IDC_SIGN));
    page->resize(700, 400);
    Save(page, "select_gd_custom_page.png");
    // Rows count from 0, so row 1 is the line FUNC2_2 and its link ends in /2.
    page->Page()->SelectRow(1);
    page->OpenRowLink();
    EXPECT_EQ(opened, std::vector<std::string> {"http://127.0.0.1/2"});
    // The same group's other page reuses the instance with its own title.
    dispatch::OpenFunctionForm(3611, "行情资讯", nullptr);
    EXPECT_EQ(dispatch::FormOf(3611), page);
    EXPECT_EQ(page->TitleText(), "行情资讯");
    // The form is destroyed while the splitter that holds it still exists. The hooks cleared after
    // it refer to locals of this test and must not outlast them.
    dispatch::DestroyFormInstances();
    dispatch::FunctionHost::Provide(nullptr);
    dispatch::SetCustomGroupCount(0);
    shelltest::SetPaneSite({});
    trees::SetCurrentPaneView(false, nullptr);
    shelltest::Openers().web = nullptr;
}

} // namespace

// Writes 10000 lines to each of two sections and checks each row against its own number, so a row
// read under a neighbouring or similar key, such as 1 for 10, would show up.
TEST_F(SelectGD, AFullPageReadsEveryRowUnderItsOwnKey)
{
    // Both pages at their largest, some keys in other letter case, as a
    // broker's own tool may write them.
    std::string file = "[AGREEMENT]\r\nAMNUM=10000\r\nAMCOLUMNNUM=2\r\nAMCOLUMNNAME=协议,80;代码,40\r\n";
    std::string custom = "[PAGEFUNC]\r\nFUNC2SUBNUM=10000\r\nfunc2colnum=2\r\nFUNC2COLNAME=页面,100;地址,60\r\n";
    for (int r = 1; r <= 10000; ++r) {
        const std::string n = std::to_string(r);
        // Every seventh agreement key and every ninth page key is written in another letter case;
        // they must be found all the same, as profile keys ignore case.
        file += (r % 7 == 0 ? "am_" : "AM_") + n + "=协议" + n + ";" + n + "\r\n";
        custom += (r % 9 == 0 ? "Func2_" : "FUNC2_") + n + "=页面" + n + ";http://127.0.0.1/" + n + "\r\n";
    }
    file += custom;
    ASSERT_TRUE(plat::WriteFileAtomic(g_clientConfig.brokerSettings, file.data(), file.size()));
    const struct {
        const char* name;
        selectgd::PageConfig page;
        const char* title;
        const char* second;
    } cases[] = {
        {"agreements", selectgd::ReadAgreementPage(g_clientConfig.brokerSettings), "协议", ""},
        {"custom page", selectgd::ReadCustomPage(g_clientConfig.brokerSettings, 2), "页面", "http://127.0.0.1/"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.page.columns.size(), 2u) << c.name;
        ASSERT_EQ(c.page.rows.size(), 10000u) << c.name;
        int wrong = 0;
        for (int r = 1; r <= 10000; ++r) {
            const std::vector<std::string> expected {c.title + std::to_string(r), c.second + std::to_string(r)};
            // The counter moves only for a row that differs. The first three are reported one by
            // one and the others just counted, which keeps a broken reader from printing thousands
            // of messages.
            if (c.page.rows[size_t(r - 1)] != expected && wrong++ < 3)
                ADD_FAILURE() << c.name << " row " << r << ": " << c.page.rows[size_t(r - 1)][0];
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    EXPECT_EQ(selectgd::CustomPageTitle(g_clientConfig.brokerSettings, 2, 9), "页面9");
    EXPECT_EQ(selectgd::CustomPageTitle(g_clientConfig.brokerSettings, 2, 10000), "页面10000");
}
