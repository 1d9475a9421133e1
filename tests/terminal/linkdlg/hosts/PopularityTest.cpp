// The popularity window against the test quote server: its request, the
// lists and shares it shows, a reply it cannot use, and the save of a list
// into a user block.

#include "tests/terminal/linkdlg/LinkDialogsMarket.h"
#include "tests/terminal/blocks/FakeBlockChooserDialogs.h"

#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/RequestTag.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/hosts/PopularityDlg.h"

#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include "shared/TextConvert.h"
#include "tests/terminal/view/TestNavigator.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>

namespace {

// The pointer aims into the string itself, so the string must outlive its use; the tests keep the
// reply in a local until the dialog has read it.
const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int L(const std::string& s) { return static_cast<int>(s.size()); }
// Expected dialog texts go through the same conversion as the dialog's own, so the literals can be
// written in simplified script and still match byte for byte.
std::string Shown(const char* gbk) { return ConvertText(gbk); }

// The fixture puts five securities of market 1, table rows 20 to 24, on the server's popularity
// list, so list row n stands for Stock(1, 20 + n) throughout the tests.
class PopularityTest : public linktools::MarketFixture {
protected:
    void SetUp() override
    {
        MarketFixture::SetUp();
        for (int i = 0; i < 5; ++i)
            market.popularity.push_back({1, std::string(Stock(1, 20 + i)->code, 6)});
        Connect();
    }
    void TearDown() override
    {
        // The block list is global; a block pushed by one test would otherwise still be there for
        // the next.
        UserBlockList().clear();
        MarketFixture::TearDown();
    }
    // The request the window sent, answered by the server.
    ReceivedReply Answer()
    {
        // A fatal ASSERT cannot be used in a function that returns a value, so a missing reply is
        // recorded as a failure and an empty one is handed back.
        ReceivedReply r;
        EXPECT_TRUE(client.Receive(&r));
        return r;
    }
    std::string Cell(const CPopularityDlg& dlg, int row, int column)
    {
        // topLevelItem gives null for a row out of range; the marker text turns that into a failed
        // comparison instead of a crash.
        QTreeWidgetItem* item = dlg.List()->topLevelItem(row);
        return item ? plat::EncodeText(950, item->text(column)) : std::string("(no row)");
    }
};

TEST_F(PopularityTest, RequestGoesOutAsTheWindowsOwnAndTheReplyFillsTheLists)
{
    CPopularityDlg dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetDlgItemText(CPopularityDlg::IDC_STATUS), Shown("正在请求挖掘数据..."));
    EXPECT_EQ(proto.LastLength(), 4);
    // OnInitDialog has already sent the request, so an answer is waiting without a call to
    // SendRequest.
    const ReceivedReply r = Answer();
    EXPECT_EQ(GetRequestOwner(r.tag), ReqWndPopularity);
    EXPECT_EQ(r.routing, kPopularityRouting);
    ASSERT_TRUE(dlg.OnPopularityReply(B(r.body), L(r.body)));

    // The time arrives as seconds since midnight: 3 becomes 00:00:03, as 54129 becomes 15:02:09 in
    // the table test below.
    EXPECT_EQ(dlg.GetDlgItemText(CPopularityDlg::IDC_STATUS), Shown("就绪.统计时间:00:00:03"));
    EXPECT_EQ(dlg.GetDlgItemText(CPopularityDlg::IDC_INFO), Shown("主站名:人气 当前在线人数:1 今日总在线数:2"));
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 5);
    // List 0 holds the values 0..4 (sum 10).
    struct Row {
        int row;
        const char* rank;
        const char* value;
        const char* share;
    };
    // Rows keep the order of the reply and are not sorted by value: the smallest value stands
    // first with rank 1. The share is the value over the list's sum in percent, so 3 of 10 gives
    // 30.000.
    for (const Row& e : {Row{0, "1", "0", "0.000"}, Row{3, "4", "3", "30.000"}, Row{4, "5", "4", "40.000"}}) {
        EXPECT_EQ(Cell(dlg, e.row, 0), e.rank);
        EXPECT_EQ(Cell(dlg, e.row, 1), std::string(Stock(1, 20 + e.row)->code, 6));
        // The table holds its names in the display script already.
        const StockRecord* s = Stock(1, 20 + e.row);
        EXPECT_EQ(Cell(dlg, e.row, 2), std::string(s->name, strnlen(s->name, sizeof s->name)));
        EXPECT_EQ(Cell(dlg, e.row, 3), e.value);
        EXPECT_EQ(Cell(dlg, e.row, 4), e.share);
    }
    // Column 0 carries the security's number in the store as user data, which ties a row to its
    // security independently of the texts shown.
    EXPECT_EQ(dlg.List()->topLevelItem(2)->data(0, Qt::UserRole).toInt(), store->GetNumberOf(Stock(1, 22)));
    EXPECT_EQ(plat::EncodeText(950, dlg.List()->headerItem()->text(3)), Shown("当前关注度"));

    // Persistent attention: other values, another column title.
    dlg.ShowTab(1);
    EXPECT_EQ(plat::EncodeText(950, dlg.List()->headerItem()->text(3)), Shown("持续关注度"));
    EXPECT_EQ(Cell(dlg, 1, 3), "1001");
    // List 1 holds 1000 to 1004, sum 5010, and 1001 / 5010 is 19.980 percent.
    EXPECT_EQ(Cell(dlg, 1, 4), "19.980");
    EXPECT_TRUE(dlg.item(CPopularityDlg::IDC_ANALYSE)->isEnabled());

    // The explanation tab shows the text instead and disables both buttons.
    dlg.ShowTab(kPopularityExplainTab);
    EXPECT_TRUE(dlg.List()->isHidden());
    EXPECT_FALSE(dlg.item(CPopularityDlg::IDC_EXPLAIN)->isHidden());
    EXPECT_FALSE(dlg.item(CPopularityDlg::IDC_ANALYSE)->isEnabled());
    EXPECT_FALSE(dlg.item(IDOK)->isEnabled());
    // Four characters of two bytes each in the display code page make the 8 bytes compared.
    EXPECT_EQ(dlg.GetDlgItemText(CPopularityDlg::IDC_EXPLAIN).substr(0, 8), Shown("在线人气"));

    // A reply naming a security the table lacks is unusable: nothing changes.
    dlg.ShowTab(0);
    // The server reads this list when it answers, so the change shows up in the next reply though
    // the connection is already open.
    market.popularity[1] = {1, "QQ0000"};
    ASSERT_EQ(dlg.SendRequest(), 1);
    const ReceivedReply bad = Answer();
    EXPECT_FALSE(dlg.OnPopularityReply(B(bad.body), L(bad.body)));
    // The rows of the first reply must survive the refusal, down to the share in the last one.
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 5);
    EXPECT_EQ(Cell(dlg, 4, 4), "40.000");
    // A short reply too.
    EXPECT_FALSE(dlg.OnPopularityReply(B(bad.body), 100));
    // The table behind the list keeps its old reply as well, so a refused reply leaves no
    // half-filled state.
    EXPECT_EQ(dlg.Table().Reply().counts[0], 5);
}

// The table is driven directly here, without a dialog or a server reply. Its texts are compared
// with the plain literals and not through Shown, because the conversion to the display script
// happens on the way to the dialog.
TEST_F(PopularityTest, TablesTextsForEmptyListsZeroSumsAndTheVerificationHost)
{
    HqPopularity reply;
    reply.values[0] = 12;
    reply.values[1] = 345;
    reply.values[2] = 15 * 3600 + 2 * 60 + 9;
    CPopularityTable table;
    table.Take(reply);
    EXPECT_EQ(table.StatusText(), "数据不够,人气统计失败.");
    EXPECT_EQ(table.HostText(false), "主站名:无 当前在线人数:12 今日总在线数:345");
    EXPECT_EQ(table.HostText(true), "");
    EXPECT_TRUE(table.Rows(0).empty());

    // One list with entries is enough to turn the status from failed to ready. Its values are left
    // unset, so the sum is 0 and the shares must come out as 0.000 without a division by it.
    reply.counts[2] = 2;
    reply.numbers[2][0] = store->GetNumberOf(Stock(0, 3));
    reply.numbers[2][1] = store->GetNumberOf(Stock(1, 4));
    table.Take(reply);
    EXPECT_EQ(table.StatusText(), "就绪.统计时间:15:02:09");
    const std::vector<PopularityRow> rows = table.Rows(2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].share, "0.000");
    EXPECT_EQ(rows[1].share, "0.000");
    EXPECT_EQ(rows[1].rank, "2");
    EXPECT_TRUE(table.Rows(kPopularityExplainTab).empty());
}

TEST_F(PopularityTest, SavedBlockStartsWithALineBreakAndAFailedSaveIsReported)
{
    // The second field names the file: RQ leads to blocknew/RQ.blk.
    UserBlockList().push_back({"人气", "RQ"});
    UserBlockNames::Provide(&UserBlockListNames());
    // One security, written as a market digit and a six-character code, makes the block non-empty
    // and so brings up the overwrite question.
    folder.write("blocknew/RQ.blk", "\r\n0000001\r\n");
    blockstest::FakeBlockChooserDialogs blocks;
    blocks.block = [](QWidget*, int* block) {
        *block = 0;
        return true;
    };
    CPopularityDlg dlg;
    dlg.OnInitDialog();
    const ReceivedReply r = Answer();
    ASSERT_TRUE(dlg.OnPopularityReply(B(r.body), L(r.body)));
    // Boxes from the set-up are dropped so that the count below covers the save alone.
    boxes.clear();
    dlg.OnSaveAsBlock();
    // The block held a security: the overwrite question came first.
    ASSERT_EQ(boxes.size(), 1u);
    std::string want;
    // Each entry is a line break, the market digit 1 and the code, 9 bytes in all; nothing follows
    // the last one.
    for (int i = 0; i < 5; ++i)
        want += "\r\n1" + std::string(Stock(1, 20 + i)->code, 6);
    EXPECT_EQ(folder.read("blocknew/RQ.blk"), want);

    // Refusing the overwrite keeps the file.
    answer = [](const QString&, UINT) { return IDCANCEL; };
    dlg.ShowTab(3);
    dlg.OnSaveAsBlock();
    EXPECT_EQ(folder.read("blocknew/RQ.blk"), want);

    // A block file that cannot be written is reported, not taken as saved.
    answer = nullptr;
    // A non-empty directory under the file's name can be neither opened for writing nor replaced
    // by a file. The old file has to go first, since a directory cannot be created over it.
    std::filesystem::remove(folder.path() / "blocknew" / "RQ.blk");
    std::filesystem::create_directories(folder.path() / "blocknew" / "RQ.blk" / "x");
    boxes.clear();
    dlg.OnSaveAsBlock();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(plat::EncodeText(950, boxes.back()), Shown("存盘错误,不能将结果存盘!可能无写权限或系统资源不足!"));
}

class FrameWndPopularityTest : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        received.push_back({message, wParam});
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> received;
};

TEST_F(PopularityTest, RoutedReplyChartJumpAndClosing)
{
    testnav::Kept();
    FrameWndPopularityTest frame;
    // The shell is global and keeps this handle, which is why it is cleared at the end, before the
    // frame goes out of scope.
    TheHqLinkShell().mainWindow = frame;
    CPopularityDlg dlg;
    dlg.OnInitDialog();
    ReceivedReply r = Answer();
    // The main frame hands the reply on as a call; only the window's own
    // routing code is taken.
    HqReplyHeader h{};
    h.routing = 41;
    dlg.OnQuoteReply(0, h, B(r.body), L(r.body));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    h.routing = kPopularityRouting;
    dlg.OnQuoteReply(0, h, B(r.body), L(r.body));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 5);

    // "分析" shows the selected security in the chart view.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(3));
    dlg.OnAnalyse();
    EXPECT_EQ(testnav::Kept().chart.code, std::string(Stock(1, 23)->code, 6));
    EXPECT_EQ(testnav::Kept().chart.market, 1);

    dlg.Create();
    dlg.OnMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(dlg.isVisible());
    // The close notice is looked for after the queue has been pumped, so it counts even if it was
    // posted. Its wParam identifies the dialog by its window handle.
    plat::PumpMessages();
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].first, kMsgPopularityClosed);
    EXPECT_EQ(frame.received[0].second, reinterpret_cast<WPARAM>(HWND(dlg)));
    TheHqLinkShell().mainWindow = nullptr;
}

} // namespace
