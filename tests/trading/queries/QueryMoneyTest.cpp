// The balance and statement form and the fund summary form against the
// test gateway: the balance of the chosen currency, the statement written
// part by part into a text file and handed to the text viewer, and the five
// fund figures.
#include <QGuiApplication>

#include <fstream>
#include <sstream>

#include "tests/trading/shell/DesktopOpenersFake.h"
#include "tests/trading/queries/QueryFormFixture.h"
#include "platform/fs/Path.h"
#include "trading/queries/WTQueryMoneyDlg.h"
#include "trading/queries/WtCQbzj.h"
#include "trading/link/TradeText.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"

namespace {

using namespace querytest;

// One program start as the form asked for it, recorded where a real start would have happened.
struct Started {
    std::string program;
    std::vector<std::string> args;
};

// Adds the two money forms to the query fixture and catches program starts, so a test can see that
// the viewer was called without one opening.
class QueryMoney : public QueryForm {
protected:
    void SetUp() override
    {
        QueryForm::SetUp();
        // The handler holds this fixture's address, so TearDown has to remove it before the
        // fixture goes. Returning true tells the form that the program started.
        shelltest::Openers().programs = [this](const std::string& program, const std::vector<std::string>& args) {
            started.push_back({program, args});
            return true;
        };
    }
    void TearDown() override
    {
        // The forms go first, while the things the base fixture set up for them are still there.
        money.reset();
        summary.reset();
        shelltest::Openers().programs = nullptr;
        QueryForm::TearDown();
    }
    // The settings have to be in place before OnInitialUpdate, which builds the form from them.
    // Mode 0 leaves the statement flag unset and gives the balance form; any other mode gives the
    // statement form.
    void MakeMoney(int mode)
    {
        money = std::make_unique<CWTQueryMoneyDlg>();
        money->resize(700, 320);
        money->SetSetting(dispatch::FormSetting::Slot, 7);
        if (mode)
            money->SetSetting(dispatch::FormSetting::StatementFlag, 1);
        money->OnInitialUpdate();
        money->show();
    }
    // Waits until the link is free, the form reports ready and no form work is left. Returns false
    // when the limit of 20000 runs out, so callers must assert the result.
    bool Settle(const std::function<bool()>& ready)
    {
        // Posted messages are handled before the first look at the state. Otherwise a form that
        // has not begun its query would pass for one that has finished.
        Pump();
        return logintest::SpinUntil(
            [&] {
                Pump();
                return !g_linkState.requestBusy && !g_linkState.receiveBusy && ready() && formkit::FormIdle();
            },
            20000);
    }
    bool SettleMoney()
    {
        return Settle([&] { return money->Ready(); });
    }
    std::string Native(const std::string& winPath) const { return plat::ToNativePath(winPath); }
    std::string FileText(const std::string& winPath) const
    {
        // Binary mode keeps each \r\n as written. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(Native(winPath), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<Started> started;
    std::unique_ptr<CWTQueryMoneyDlg> money;
    std::unique_ptr<CWtCQbzj> summary;
};

// The gateway holds a line for currency 0 and one for currency 1. The form must pick by field 132:
// taking the first line would show 100.00 where 20.50 is right.
TEST_F(QueryMoney, TheBalanceIsTheLineOfTheChosenCurrency)
{
    Define(104, {132, 300, 301});
    gateway.SetFunctionRows(104, {{{132, "0"}, {300, "100.00"}, {301, "90.00"}}, {{132, "1"}, {300, "20.50"}, {301, "19.00"}}},
                            10);
    Login();
    MakeMoney(0);
    money->SetCurrency(1); // 美元
    PostMessage(money->GetSafeHwnd(), 0x5540, 0, 0);
    ASSERT_TRUE(SettleMoney());
    EXPECT_EQ(money->BalanceText(), "20.50");
    EXPECT_EQ(money->AvailableText(), "19.00");
    EXPECT_EQ(gateway.FunctionRequests(104).back().at(132), "1");
    // No line of the currency: the texts stay.
    money->SetCurrency(2);
    money->QueryBalance();
    ASSERT_TRUE(SettleMoney());
    EXPECT_EQ(money->BalanceText(), "20.50");
    // A refusal empties them.
    gateway.SetFunctionFault(104, selltest::Refusal("查询失败"));
    // The texts still hold 20.50 from the first query, so the empty balance afterwards is the work
    // of the refusal.
    money->QueryBalance();
    ASSERT_TRUE(SettleMoney());
    EXPECT_EQ(money->BalanceText(), "");
    ASSERT_FALSE(g_shown.empty());
    // Just the last box is read, so a message from an earlier query in this test does not matter.
    EXPECT_EQ(g_shown.back().text, "查询失败");
    EXPECT_EQ(g_shown.back().caption, "错误");
}

// Prepares a statement of a chosen length and part size, and knows the text that the file must
// then hold.
class QueryStatement : public QueryMoney {
protected:
    void OpenStatement(int lines, int pageSize)
    {
        Define(122, {149});
        std::vector<Row> rows;
        // Counting starts at 1 so that the texts match Expected. The first line is Chinese to
        // bring the text conversion into play, and zero lines give an empty answer.
        for (int i = 1; i <= lines; ++i)
            rows.push_back({{149, i == 1 ? std::string("对帐单第一行") : "line " + std::to_string(i)}});
        gateway.SetFunctionRows(122, rows, pageSize);
        Login();
        MakeMoney(1);
        // Dates and path are set after the form is made, so they replace whatever it started with.
        // The first argument of SetPath is the statement kind and matches that of Export.
        money->SetDates(20260101, 20260131);
        path = folder.winPath() + "對帳單20260131.txt";
        money->SetPath(0, path);
    }
    std::string Expected(int lines) const
    {
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += "\r\n" + std::string(ConvertToBig5Text(i == 1 ? "对帐单第一行" : ("line " + std::to_string(i)).c_str()));
        return text;
    }
    std::string path;
};

// Five lines at two a part need three requests starting at 0, 2 and 4. The dates must be the same
// in each, or the parts would belong to different statements. The viewer starts once, after the
// last part.
TEST_F(QueryStatement, PartsFollowTheRowsReceivedWithTheFirstDatesAndEndInTheViewer)
{
    OpenStatement(5, 2);
    money->Export(0);
    ASSERT_TRUE(SettleMoney());
    const auto sent = gateway.FunctionRequests(122);
    ASSERT_EQ(sent.size(), 3u);
    const char* const from[] = {"0", "2", "4"};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].at(1207), from[i]);
        EXPECT_EQ(sent[i].at(126), "20260101");
        EXPECT_EQ(sent[i].at(127), "20260131");
        EXPECT_EQ(sent[i].at(113), "0");
    }
    EXPECT_EQ(FileText(path), Expected(5));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "xdg-open");
    EXPECT_EQ(started[0].args, std::vector<std::string> {Native(path)});
    // The name is on disk in UTF-8, with the words as the form shows them.
    bool found = false;
    // The folder is searched for the name itself, because opening the file through the same path
    // conversion would also succeed if the conversion were wrong both times.
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        found = found || e.path().filename().string() == QString::fromUtf16(u"對帳單20260131.txt").toStdString();
    EXPECT_TRUE(found);
    // A second export appends.
    money->Export(0);
    ASSERT_TRUE(SettleMoney());
    // The export does not clear the file: the whole statement stands in it twice, and the viewer
    // is called for each export.
    EXPECT_EQ(FileText(path), Expected(5) + Expected(5));
    EXPECT_EQ(started.size(), 2u);
    EXPECT_TRUE(g_shown.empty());
    QImage image = money->grab().toImage();
    image.save(QString::fromStdString(selltest::GalleryPath("query_statement.png").string()));
}

// Kind 1 uses its own path and sends 1 in field 113. No rows is a valid statement here, not a
// failure, so one request goes out and the viewer still starts.
TEST_F(QueryStatement, ASummaryStatementOfNoRowsStillOpensTheViewer)
{
    OpenStatement(0, 2);
    const std::string summaryPath = folder.winPath() + "sum.txt";
    money->SetPath(1, summaryPath);
    money->Export(1);
    ASSERT_TRUE(SettleMoney());
    ASSERT_EQ(gateway.FunctionRequests(122).size(), 1u);
    EXPECT_EQ(gateway.FunctionRequests(122)[0].at(113), "1");
    EXPECT_EQ(FileText(summaryPath), "");
    ASSERT_EQ(started.size(), 1u);
}

// A path is tried before anything goes to the gateway. The form stays ready afterwards, so the
// user can correct the path and export again.
TEST_F(QueryStatement, PathsThatCannotTakeTheStatementAreToldBeforeSending)
{
    OpenStatement(3, 10);
    const struct {
        std::string path;
        std::string box;
    } cases[] = {
        {"", "请输入存放的目标文件"},
        {folder.winPath() + "missing\\x.txt", "无法写入文件:" + folder.winPath() + "missing\\x.txt"},
    };
    for (const auto& c : cases) {
        g_shown.clear();
        money->SetPath(0, c.path);
        money->Export(0);
        // The box is expected as soon as Export returns, with no waiting in between, since the
        // check needs no answer from the gateway.
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, c.box);
        EXPECT_TRUE(money->Ready());
        EXPECT_TRUE(formkit::FormIdle());
    }
    EXPECT_EQ(gateway.FunctionRequests(122).size(), 0u);
    EXPECT_TRUE(started.empty());
}

// The size is checked before the part is written: the file keeps its length, the user is told, and
// the viewer still opens what is there.
TEST_F(QueryStatement, AFileOverTheCapTakesNothingAndSaysSo)
{
    OpenStatement(3, 10);
    // The cap is 10 * 1024 * 1024 = 10485760 bytes, and this is one byte more.
    const std::string big(10485761, 'x');
    {
        // The inner block closes the stream, so all bytes are on disk before the export looks at
        // the size.
        std::ofstream out(Native(path), std::ios::binary);
        out << big;
    }
    money->Export(0);
    ASSERT_TRUE(SettleMoney());
    EXPECT_EQ(FileText(path).size(), big.size());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "文件已超过10M字节,对帐单未能全部写入:" + path);
    EXPECT_EQ(started.size(), 1u);
}

// Parts are written as they arrive, so a later refusal cannot undo them. The first part leaves two
// lines in the file, the refused second one adds nothing, and the incomplete statement is not
// shown in the viewer.
TEST_F(QueryStatement, ARefusedLaterPartKeepsWhatIsWrittenAndOpensNothing)
{
    OpenStatement(5, 2);
    gw::FunctionFault refusal = selltest::Refusal("柜台忙");
    // Requests count from one here: the first is answered normally and the second refused.
    refusal.onlyRequests = {2};
    gateway.SetFunctionFault(122, refusal);
    money->Export(0);
    ASSERT_TRUE(SettleMoney());
    EXPECT_EQ(FileText(path), Expected(2));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "柜台忙");
    EXPECT_TRUE(started.empty());
}

// The figures are numbered in the order of the fields 531, 532, 300, 301 and 161. The form uses
// the same function 104 as the balance but must not narrow the request.
TEST_F(QueryMoney, TheFundSummaryShowsFiveFigures)
{
    Define(104, {531, 532, 300, 301, 161});
    gateway.SetFunctionRows(104, {{{531, "1000.00"}, {532, "2000.00"}, {300, "3000.00"}, {301, "2500.00"}, {161, "500.00"}}},
                            10);
    Login();
    summary = std::make_unique<CWtCQbzj>();
    summary->resize(400, 260);
    summary->SetSetting(dispatch::FormSetting::Slot, 9);
    summary->SetSetting(dispatch::FormSetting::FuturesFlag, 1);
    summary->OnInitialUpdate();
    summary->show();
    PostMessage(summary->GetSafeHwnd(), 0x5540, 0, 0);
    ASSERT_TRUE(Settle([&] { return summary->Ready(); }));
    const char* const figures[] = {"1000.00", "2000.00", "3000.00", "2500.00", "500.00"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(summary->Figure(i), figures[i]) << i;
    // Asked without market, shareholder or currency.
    const auto sent = gateway.FunctionRequests(104);
    ASSERT_EQ(sent.size(), 1u);
    // A field may be left out or sent empty; both count as not asked for.
    for (int id : {123, 125, 132})
        EXPECT_TRUE(sent[0].count(id) == 0 || sent[0].at(id).empty()) << id;
    QImage image = summary->grab().toImage();
    image.save(QString::fromStdString(selltest::GalleryPath("query_fund_summary.png").string()));
    // A refusal shows the gateway's text and leaves the figures empty.
    gateway.SetFunctionFault(104, selltest::Refusal("资金查询暂停"));
    // The form is reset before it is asked again, so the second answer meets a form without the
    // state of the first.
    summary->Call(dispatch::FormCall::ResetForm, 0, 0);
    PostMessage(summary->GetSafeHwnd(), 0x5540, 0, 0);
    ASSERT_TRUE(Settle([&] { return summary->Ready(); }));
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text, "资金查询暂停");
    EXPECT_EQ(summary->Figure(0), "");
}

} // namespace

namespace {

using namespace querytest;

// Opens both forms the way the function tree does, by a key, and checks that they differ on
// opening: the balance asks at once, the statement waits for an export.
TEST_F(QueryMoney, TheTreeOpensTheBalanceAndTheStatementForms)
{
    Define(104, {132, 300, 301});
    gateway.SetFunctionRows(104, {{{132, "0"}, {300, "88.00"}, {301, "77.00"}}}, 10);
    Define(122, {149});
    Login();
    RegisterQueryMoneyForm();
    RegisterFundSummaryForm();
    // Starting from empty tables makes sure that the forms found below were opened by this test.
    dispatch::ClearFormTables();
    // The key holds the function number in the upper half and the tag in the lower 16 bits: (104
    // << 16) | 4 is 6815748, and the form reports tag 4.
    const int balance = (104 << 16) | 4;
    dispatch::OpenFunctionForm(balance, std::string(), nullptr);
    auto* b = dynamic_cast<CWTQueryMoneyDlg*>(dispatch::FormOf(balance));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Mode(), 0);
    EXPECT_EQ(b->FormTag(), 4);
    // The opening asks at once.
    ASSERT_TRUE(Settle([&] { return b->Ready() && gateway.FunctionRequests(104).size() == 1; }));
    EXPECT_EQ(b->BalanceText(), "88.00");
    const int statement = (122 << 16) | 5;
    dispatch::OpenFunctionForm(statement, std::string(), nullptr);
    auto* s = dynamic_cast<CWTQueryMoneyDlg*>(dispatch::FormOf(statement));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Mode(), 1);
    // Messages posted on opening are handled first; a request sent by mistake would then be
    // counted.
    Pump();
    EXPECT_EQ(gateway.FunctionRequests(122).size(), 0u);
    dispatch::ClearFormTables();
}

} // namespace
