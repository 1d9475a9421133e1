// The download dialog under the offscreen platform: its tabs and controls
// by their ids, the all-securities question, the checks on start, and whole
// runs driven through its buttons against the test quote server.

#include "tests/terminal/link/download/DownloadPeer.h"

#include "shared/TextConvert.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"

#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// 60 securities in each of the two markets give the 120 list entries and day requests the tests
// count.
marketgen::Options Tiny()
{
    marketgen::Options o = dltest::SmallMarket();
    o.szCount = 60;
    o.shCount = 60;
    return o;
}

class DownloadDialog : public ::testing::Test {
protected:
    DownloadDialog() : peer(Tiny()) {}
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        // The partial list test sets these flags to 0, after which the dialog turns five-minute
        // data down.
        HqServer().flags = 0x40;
        // The last local day: the first of the month.
        DayFileRecord last{};
        // The dialog takes its start date from this record: 20261201 is a Tuesday, so the day tab
        // opens with 2 December 2026. The other fields stay zero.
        last.date = 20261201;
        const fs::path index = peer.folder.path() / "vipdoc" / "sh" / "lday" / "sh000001.day";
        fs::create_directories(index.parent_path());
        std::ofstream(index, std::ios::binary).write(reinterpret_cast<const char*>(&last), sizeof last);
        // Asks for the active dialog on each reply, so dialogs may come and go during a test and a
        // reply without one is ignored.
        peer.window.onReply = [](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
            if (CDownloadDataDlg* d = CDownloadDataDlg::Active())
                d->OnHqReply(tag, routing, body, length);
        };
        // The picked list holds 4 twice and an extended security, 10001, so adding it exercises
        // both the check for duplicates and the one for extended numbers.
        CDownloadDataDlg::SetSecurityPicker([](QWidget*) { return std::vector<int16_t>{4, 5, 4, 10001}; });
    }
    void TearDown() override
    {
        CDownloadDataDlg::SetSecurityPicker(nullptr);
        // The picker and these flags are global and would carry over into the next test.
        DownloadFlags() = DataDownloadFlags{};
    }
    static QString Shown(const char* gbk) { return dltest::Shown(gbk); }
    // Reads the control's own hidden state. isVisible would be false for every control here,
    // because most tests initialise the dialog without showing it.
    static bool Visible(CDownloadDataDlg& d, int id) { return !d.item(id)->isHidden(); }
    static bool Enabled(CDownloadDataDlg& d, int id) { return d.item(id)->isEnabled(); }
    // The dialog hands out its texts as code page 950 bytes, so they are decoded before being
    // compared with Shown.
    static QString TextOf(CDownloadDataDlg& d, int id) { return plat::DecodeText(950, d.GetDlgItemText(id).c_str()); }

    dltest::Peer peer;
};

TEST_F(DownloadDialog, OpensOnTheDayTabWithEverySecurity)
{
    CDownloadDataDlg d(nullptr, &peer.proto);
    // Called directly, so the controls can be examined without entering a modal loop.
    d.OnInitDialog();
    EXPECT_EQ(d.objectName(), "532");
    EXPECT_EQ(d.windowTitle(), QString::fromUtf16(u"盤后數據下載"));
    auto* tabs = qobject_cast<QTabBar*>(d.item(CDownloadDataDlg::IDC_TABS));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QString::fromUtf16(u"基本資料"));
    EXPECT_TRUE(d.IsDlgButtonChecked(CDownloadDataDlg::IDC_ALL));
    EXPECT_EQ(d.list(kListDay).size(), 120u);
    EXPECT_EQ(qobject_cast<QTreeWidget*>(d.item(CDownloadDataDlg::IDC_LIST))->topLevelItemCount(), 120);
    // The weekday after the last local day, up to the data date.
    auto* start = qobject_cast<QDateEdit*>(d.item(CDownloadDataDlg::IDC_START_DATE));
    auto* end = qobject_cast<QDateEdit*>(d.item(CDownloadDataDlg::IDC_END_DATE));
    EXPECT_EQ(start->date(), QDate(2026, 12, 2));
    EXPECT_EQ(end->date(), QDate(2026, 12, 16));

    struct Shows {
        int tab;
        std::vector<int> shown, hidden;
        bool listButtons;
    };
    // Tab index, controls that must show, controls that must not, and whether the list buttons are
    // enabled. The first two tabs have every security ticked and leave Add disabled; the last two
    // start from a list the user fills.
    const Shows cases[] = {
        {0, {1414, 1237, 1238, 1737, 1415}, {1416, 1418, 1413, 1412}, false},
        {1, {1418, 1237, 1415}, {1414, 1413, 1412}, false},
        {2, {1413}, {1414, 1418, 1412, 1237, 1238, 1737, 1415}, true},
        {3, {1412}, {1414, 1418, 1413, 1237, 1415}, true},
    };
    for (const Shows& k : cases) {
        tabs->setCurrentIndex(k.tab);
        EXPECT_EQ(d.currentTab(), k.tab);
        for (int id : k.shown)
            EXPECT_TRUE(Visible(d, id)) << k.tab << " " << id;
        for (int id : k.hidden)
            EXPECT_FALSE(Visible(d, id)) << k.tab << " " << id;
        EXPECT_EQ(Enabled(d, CDownloadDataDlg::IDC_ADD), k.listButtons) << k.tab;
    }
    // Adding takes each security once and no extended one.
    d.OnAdd();
    d.OnAdd();
    EXPECT_EQ(d.list(kListInfo), (std::vector<int16_t>{4, 5}));
    auto* list = qobject_cast<QTreeWidget*>(d.item(CDownloadDataDlg::IDC_LIST));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Row 0 is security 4, so removing it leaves 5 alone.
    list->topLevelItem(0)->setSelected(true);
    d.OnRemove();
    EXPECT_EQ(d.list(kListInfo), (std::vector<int16_t>{5}));

    CDownloadDataDlg withExDay(nullptr, &peer.proto);
    // Has to come before OnInitDialog, which is where the control is shown or hidden.
    withExDay.SetHasExDay(true);
    withExDay.OnInitDialog();
    EXPECT_TRUE(Visible(withExDay, CDownloadDataDlg::IDC_EXDAY));
}

TEST_F(DownloadDialog, PartialListsAreConfirmedAndFiveMinutesNeedTheServer)
{
    CDownloadDataDlg d(nullptr, &peer.proto);
    d.OnInitDialog();
    struct Case {
        int answer;
        bool ticked;
    };
    // Cancel comes first because it puts the tick back, so the second pass starts from the same
    // state. OK then keeps the box clear, empties the day list and enables Add.
    for (const Case& k : {Case{IDCANCEL, true}, Case{IDOK, false}}) {
        peer.answer = k.answer;
        peer.messages.clear();
        // Setting the box and calling its handler together do what a click would do.
        d.CheckDlgButton(CDownloadDataDlg::IDC_ALL, BST_UNCHECKED);
        d.OnAllBox();
        ASSERT_EQ(peer.messages.size(), 1u);
        EXPECT_EQ(peer.messages[0], Shown("下载部分股票的数据,可能会造成全市场选股和排行的片面性,\r\n您确定吗?"));
        EXPECT_EQ(d.IsDlgButtonChecked(CDownloadDataDlg::IDC_ALL) != 0, k.ticked);
        EXPECT_EQ(d.list(kListDay).empty(), !k.ticked);
        EXPECT_EQ(Enabled(d, CDownloadDataDlg::IDC_ADD), !k.ticked);
    }
    // Ticked again: every security but the new-issue codes.
    d.CheckDlgButton(CDownloadDataDlg::IDC_ALL, BST_CHECKED);
    d.OnAllBox();
    for (int16_t n : d.list(kListDay)) {
        const StockRecord* s = peer.store->GetStock(n);
        EXPECT_FALSE(s->market == 0 && std::strncmp(s->code, "003", 3) == 0);
        EXPECT_FALSE(s->market == 1 && std::strncmp(s->code, "609", 3) == 0);
    }

    // Without the flags the handler clears the box again and explains why, so the later start
    // finds nothing ticked.
    HqServer().flags = 0;
    peer.messages.clear();
    d.CheckDlgButton(CDownloadDataDlg::IDC_MIN5, BST_CHECKED);
    d.OnMin5Box();
    EXPECT_FALSE(d.IsDlgButtonChecked(CDownloadDataDlg::IDC_MIN5));
    ASSERT_EQ(peer.messages.size(), 1u);
    EXPECT_EQ(peer.messages[0], Shown("当前行情主站不允许下载5分钟数据!"));

    // Nothing ticked: the status line says so and nothing goes out.
    d.OnOK();
    EXPECT_EQ(TextOf(d, CDownloadDataDlg::IDC_STATUS), Shown("请选择下载项!"));
    EXPECT_EQ(peer.RequestCount(), 0u);
}

TEST_F(DownloadDialog, ARunThroughTheButtonsCannotBeClosedUntilItEnds)
{
    CDownloadDataDlg d(nullptr, &peer.proto);
    d.OnInitDialog();
    // Shown for real, since the check that closing was refused relies on isVisible.
    d.show();
    d.CheckDlgButton(CDownloadDataDlg::IDC_DAY, BST_CHECKED);
    d.OnDayBox();
    bool closeRefused = false;
    QString runningText;
    peer.window.onReply = [&](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
        // The empty text limits this probe to the first reply of the run. It tries to close the
        // dialog before the reply is passed on, while the download is certain to be under way.
        if (d.download().Running() && runningText.isEmpty()) {
            runningText = TextOf(d, IDOK);
            d.OnCancel();
            closeRefused = d.isVisible() && !Enabled(d, IDCANCEL);
        }
        d.OnHqReply(tag, routing, body, length);
    };
    d.OnOK();
    ASSERT_TRUE(d.download().Running());
    EXPECT_FALSE(Enabled(d, CDownloadDataDlg::IDC_TABS));
    ASSERT_TRUE(dltest::Spin([&] { return !d.download().Running(); }));
    EXPECT_EQ(runningText, Shown("取消下载"));
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(d.download().end(), CDataDownload::End::Finished);
    EXPECT_EQ(TextOf(d, CDownloadDataDlg::IDC_STATUS), Shown("下载完毕."));
    EXPECT_EQ(TextOf(d, IDOK), Shown("开始下载"));
    EXPECT_TRUE(Enabled(d, IDCANCEL));
    // One security is looked at as a sample; its day file must have been written.
    const StockRecord* s = peer.store->GetStock(7);
    EXPECT_FALSE(dltest::ReadFile(plat::ToNativePath(GetDayFilePath(s))).empty());

    // A cancel is asked first; Cancel goes on, OK stops the run.
    d.CheckDlgButton(CDownloadDataDlg::IDC_DAY, BST_CHECKED);
    int asked = 0;
    peer.window.onReply = [&](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
        d.OnHqReply(tag, routing, body, length);
        // Acts on the first two replies only. The same button that starts a run asks to cancel it
        // while running: the first question is answered with Cancel and the run goes on, the
        // second with OK and it stops.
        if (d.download().Running() && ++asked <= 2) {
            peer.answer = asked == 1 ? IDCANCEL : IDOK;
            d.OnOK();
        }
    };
    d.OnOK();
    ASSERT_TRUE(dltest::Spin([&] { return !d.download().Running(); }));
    EXPECT_EQ(d.download().end(), CDataDownload::End::Cancelled);
    EXPECT_EQ(TextOf(d, CDownloadDataDlg::IDC_STATUS), Shown("下载被取消."));
    EXPECT_EQ(peer.messages.back(), Shown("您确定取消下载吗？"));
}

TEST_F(DownloadDialog, DownloadNowStartsAtOnceAndClosesAtTheEnd)
{
    CDownloadDataDlg d(nullptr, &peer.proto);
    d.SetDownloadNow(true);
    // No button is pressed: the dialog starts the run, closes itself at the end and returns IDOK.
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.download().end(), CDataDownload::End::Finished);
    EXPECT_EQ(peer.Bodies(4040).size(), 120u);
    EXPECT_FALSE(DownloadFlags().downloading);

    // The same through the question other views ask.
    struct DialogHost final : SecurityCheckHost {
        int TradeStatus() override { return -1; }
        void DownloadHistory(HWND parent) override { CDownloadDataDlg::DownloadNow(parent); }
    } host;
    peer.answer = IDYES;
    {
        // The route lasts until the end of the block, which keeps the local host object from being
        // called afterwards.
        plat::ScopedRoute<SecurityCheckHost> route(&host);
        EXPECT_EQ(AskAndDownloadHistory(nullptr, "下载数据吗?"), 1);
    }
    // The peer keeps counting over both runs: 120 requests from the first and 120 from the second.
    EXPECT_EQ(peer.Bodies(4040).size(), 240u);
    EXPECT_EQ(CDownloadDataDlg::Active(), nullptr);
}

TEST_F(DownloadDialog, TheUserPicksOneOfSeveralFundamentalsSources)
{
    HqServer().flags = 0x08 | 0x40;
    HqServer().indexedInfo = true;
    HqServer().infoSourceCount = 2;
    // The third name is empty and lies beyond the count of two, so it must not be offered.
    HqServer().infoSourceNames = {"资料甲", "资料乙", ""};
    CDownloadDataDlg d(nullptr, &peer.proto);
    d.OnInitDialog();
    qobject_cast<QTabBar*>(d.item(CDownloadDataDlg::IDC_TABS))->setCurrentIndex(kListInfo);
    d.OnAdd();
    d.CheckDlgButton(CDownloadDataDlg::IDC_INFO, BST_CHECKED);
    std::vector<QString> offered;
    // -1 stands for a cancelled choice; other values are the index of the chosen source.
    int pick = -1;
    // The picker is kept beyond this dialog and captures locals by reference, so the test removes
    // it after the run, before they go out of scope.
    CDownloadDataDlg::SetSourcePicker([&](QWidget*, const std::string& prompt, const std::vector<std::string>& names) {
        offered.clear();
        offered.push_back(plat::DecodeText(950, prompt.c_str()));
        for (const std::string& n : names)
            offered.push_back(plat::DecodeText(950, n.c_str()));
        return pick;
    });
    d.OnOK();
    // The prompt and the two named sources.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], Shown("下载主站中有多种基本资料,请选择一种:"));
    EXPECT_EQ(offered[2], Shown("资料乙"));
    // Cancelled: nothing goes out.
    EXPECT_FALSE(d.download().Running());
    EXPECT_EQ(peer.RequestCount(), 0u);
    pick = 1;
    d.OnOK();
    ASSERT_TRUE(dltest::Spin([&] { return !d.download().Running(); }));
    CDownloadDataDlg::SetSourcePicker(nullptr);
    EXPECT_EQ(d.download().end(), CDataDownload::End::Finished);
    const auto titles = peer.Bodies(719);
    // One request for each security added above, 4 and 5.
    ASSERT_EQ(titles.size(), 2u);
    // The chosen index travels in both requests, at byte 10 of 719 and byte 100 of 720. Index 1
    // differs from the 0 that an ignored choice would probably leave there.
    for (const std::string& t : titles)
        EXPECT_EQ(uint8_t(t[10]), 1);
    for (const std::string& t : peer.Bodies(720))
        EXPECT_EQ(uint8_t(t[100]), 1);
}

} // namespace
