// The table panes in the plug-in's host view: the holdings pies and table,
// the client tables, the detail tables with their filter dialog and the
// rankings, on account files the Python writer makes and prices the quote
// server lists; the client tables of broker mode on the broker data server.

#include "tests/account_plugin/panes/PaneRig.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/panes/DataFilterDlg.h"
#include "account_plugin/dialogs/FileDialogEx.h"
#include "account_plugin/ui/FlatComboBox.h"
#include "account_plugin/panes/ClientTablePane.h"
#include "account_plugin/panes/DetailTablePane.h"
#include "account_plugin/panes/HoldingsPiePane.h"
#include "account_plugin/panes/RankingPane.h"
#include "account_plugin/ui/HoverTextButton.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/TabStripWnd.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/peers/broker_server/BrokerServer.h"

#include "platform/hotkey/HotKey.h"

#include <QDateEdit>

#include <sstream>

using namespace moxavel;
using panetest::AccountPanes;
using Row = quotesrv::SecurityListItemRow;

namespace {

std::string Shown(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    return t;
}

std::vector<std::string> Texts(CGridPane& pane, int column)
{
    std::vector<std::string> out;
    for (int i = 0; i < pane.DataRows(); ++i)
        out.push_back(Shown(pane.Cell(column, i)->text));
    return out;
}

// The data row whose cell in the column shows the text, -1 for none.
int RowOf(CGridPane& pane, int column, const std::string& text)
{
    for (int i = 0; i < pane.DataRows(); ++i)
        if (Shown(pane.Cell(column, i)->text) == text)
            return i;
    return -1;
}

} // namespace

// The first screen: 100 x 10.00 and 300 x 5.00 split the value pie 40/60
// and the quantity pie 25/75, wedges counter-clockwise from twelve o'clock;
// a cash row gives no table row.
TEST_F(AccountPanes, HoldingsPiesSplitByValueAndQuantity)
{
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000001", "平安银行", 10.0f, 10.0f}, {1, "600000", "浦发银行", 5.0f, 5.0f}},
                                 {"0,0,000001,0012345678,9000,100,0", "1,0,600000,A123456789,4000,300,0",
                                  "M,0,,,0,0,500000"}));
    auto* pane = dynamic_cast<CHoldingsPiePane*>(Manager().Pane(0));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(Manager().currentPane, 0);
    EXPECT_EQ(CRect(pane->m_rect), CRect(0, 0, 785, 585));
    EXPECT_EQ(pane->content.top, int(585 * 0.4));
    // The bars beside and below the pane, the strip left of the lower one.
    ASSERT_NE(pane->VScrollBar(), nullptr);
    EXPECT_EQ(pane->VScrollBar()->geometry(), QRect(785, 0, 15, 585));
    EXPECT_EQ(pane->HScrollBar()->geometry(), QRect(685, 585, 115, 15));
    EXPECT_TRUE(pane->VScrollBar()->isVisibleTo(&view));
    EXPECT_EQ(Manager().TabStrip()->geometry(), QRect(0, 584, 800 - 115, 16));
    ASSERT_EQ(pane->DataRows(), 2);
    const auto& slices = pane->slices[0];
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_NEAR(slices.at("0000001").valueShare, 0.4, 1e-9);
    EXPECT_NEAR(slices.at("1600000").valueShare, 0.6, 1e-9);
    EXPECT_NEAR(slices.at("0000001").quantityShare, 0.25, 1e-9);
    EXPECT_NEAR(slices.at("1600000").quantityShare, 0.75, 1e-9);
    EXPECT_DOUBLE_EQ(pane->cash[0], 500.0);
    // Sorted by the first column's names, descending (GBK bytes): 浦 before 平.
    EXPECT_EQ(Texts(*pane, 1), (std::vector<std::string>{"600000", "000001"}));
    Tick();
    const QImage face = Face();
    moxtest::SaveGallery(view.grab().toImage(), "pane_holdings_pies");
    // D = 194: the pies at (200, 10) and (414, 10), centres (297, 107) and (511, 107).
    const COLORREF first = CHoldingsPiePane::kSliceColour[0], second = CHoldingsPiePane::kSliceColour[1];
    const struct {
        int cx;
        const char* shares;
    } pies[] = {{297, "0.4 0.6"}, {511, "0.25 0.75"}};
    for (const auto& p : pies) {
        std::vector<std::string> args{"pie", std::to_string(p.cx), "107", "97"};
        std::istringstream shares(p.shares);
        for (std::string s; shares >> s;)
            args.push_back(s);
        std::istringstream points(panetest::RunRecords(args));
        int x1, y1, x2, y2;
        ASSERT_TRUE(points >> x1 >> y1 >> x2 >> y2) << p.cx;
        EXPECT_EQ(moxtest::PixelAt(face, x1, y1), first) << p.cx;
        EXPECT_EQ(moxtest::PixelAt(face, x2, y2), second) << p.cx;
    }
    // The table: cost below the last price rises, the value and the profit.
    const int r = RowOf(*pane, 1, "000001");
    ASSERT_GE(r, 0);
    EXPECT_EQ(Shown(pane->Cell(3, r)->text), "9.00");
    EXPECT_EQ(pane->Cell(3, r)->colour, TableColour(5));
    EXPECT_EQ(Shown(pane->Cell(6, r)->text), "1000.00");
    EXPECT_EQ(Shown(pane->Cell(7, r)->text), "100.00");
    EXPECT_EQ(pane->Cell(2, r)->text, "0012345678");
    EXPECT_EQ(pane->Cell(8, r)->text, "人民币");
    // Only the three currencies: 5083 with 7 changes nothing.
    Send(kPaneCurrency, 7, 0);
    EXPECT_EQ(pane->currency, 0);
    Send(kPaneCurrency, 1, 0);
    EXPECT_EQ(pane->currency, 1);
    EXPECT_EQ(pane->DataRows(), 0);
}

// One holding: its share 1.0 is drawn as 0.996, a thin gap at twelve
// o'clock; a last price of 0 takes the reference price; a large position
// at a high cost computes its profit in floating point.
TEST_F(AccountPanes, OneHoldingLeavesTheGapAndValuesAtTheReferencePrice)
{
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000002", "万科A", 8.88f, 0.0f}}, {"0,0,000002,,21480,100000,0"}));
    auto* pane = dynamic_cast<CHoldingsPiePane*>(Manager().Pane(0));
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->DataRows(), 1);
    EXPECT_EQ(Shown(pane->Cell(4, 0)->text), "8.88");
    EXPECT_EQ(pane->Cell(4, 0)->colour, TableColour(6)) << "the reference price is not below the last";
    // The price is the list's float: 8.88 is 8.8800001.
    EXPECT_EQ(Shown(pane->Cell(6, 0)->text), "888000.01");
    EXPECT_EQ(Shown(pane->Cell(7, 0)->text), "-1259999.99");
    EXPECT_EQ(CHoldingsPiePane::PiePoint(0.996, 97), CPoint(-2, 96));
    for (const auto& [f, p] : std::vector<std::pair<double, CPoint>>{
             {0, {0, 97}}, {0.25, {97, 0}}, {0.5, {0, -97}}, {0.75, {-97, 0}}, {1, {0, 97}}})
        EXPECT_EQ(CHoldingsPiePane::PiePoint(f, 97), p) << f;
    pane->Repaint();
    const QImage face = Face();
    moxtest::SaveGallery(view.grab().toImage(), "pane_holdings_one");
    // The wedge's two edges (black) with the white of the circle between them.
    EXPECT_EQ(moxtest::PixelAt(face, 297, 20), 0xFFFFFFu) << "the gap at twelve o'clock";
    EXPECT_EQ(moxtest::PixelAt(face, 292, 20), CHoldingsPiePane::kSliceColour[0]);
    EXPECT_EQ(moxtest::PixelAt(face, 301, 20), CHoldingsPiePane::kSliceColour[0]);
    EXPECT_EQ(moxtest::PixelAt(face, 297, 190), CHoldingsPiePane::kSliceColour[0]);
}

// The market value of the tick: 100 shares at (last 0, reference 12.5) are
// 1250 and the last price becomes 12.5; kind 64 names the first four
// securities in key order, Shenzhen first; switching tables resets the
// selection; Enter opens the last chart pane; a sort column the new table
// lacks goes back to 0.
TEST_F(AccountPanes, ClientAssetsMarketValuesAndSwitchingTables)
{
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000003", "甲", 12.5f, 0.0f}, {0, "000004", "乙", 0.0f, 0.0f},
                                  {1, "600000", "丙", 0.0f, 0.0f}, {1, "600001", "丁", 0.0f, 0.0f},
                                  {1, "600002", "戊", 0.0f, 0.0f}},
                                 {"1,0,600002,,0,5,0", "1,0,600000,,0,3,0", "0,0,000004,,0,2,0", "1,0,600001,,0,4,0",
                                  "0,0,000003,,0,100,0", "M,0,,,0,0,70000"}));
    auto* assets = Show<CClientTablePane>(64);
    ASSERT_NE(assets, nullptr);
    Tick();
    {
        plat::CsLock lock(ModuleSync().sync);
        ASSERT_NE(Module().data->GetUserSummary(0), nullptr);
        EXPECT_DOUBLE_EQ(Module().data->GetUserSummary(0)->marketValue[0], 1250.0);
    }
    EXPECT_FLOAT_EQ(Module().data->GetQuoteInfo("000003", 0).lastPrice, 12.5f);
    Tick(); // the table shows the market value of the tick before
    ASSERT_EQ(assets->DataRows(), 1);
    EXPECT_EQ(assets->Cell(1, 0)->text, "1250.00");
    EXPECT_EQ(assets->Cell(2, 0)->text, "70.00");
    EXPECT_EQ(assets->Cell(3, 0)->text, "1320.00");
    const std::vector<std::string> names{assets->Cell(4, 0)->text, assets->Cell(6, 0)->text, assets->Cell(8, 0)->text,
                                         assets->Cell(10, 0)->text};
    EXPECT_EQ(names, (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
    EXPECT_EQ(assets->Cell(5, 0)->text, "100");
    EXPECT_EQ(assets->Cell(11, 0)->text, "4");
    EXPECT_EQ(assets->rowKeys, std::vector<int32_t>{0});
    moxtest::SaveGallery(view.grab().toImage(), "pane_client_assets");

    // 2131 for the same table keeps the selection, another table resets it.
    assets->selectedColumn = 3;
    Send(kPaneTableKind, 64, 0);
    EXPECT_EQ(assets->selectedColumn, 3);
    assets->sortColumn = 11;
    Send(kPaneTableKind, 80, 0);
    EXPECT_EQ(assets->GetKind(), 80);
    EXPECT_EQ(assets->selectedColumn, 0);
    EXPECT_EQ(assets->DataRows(), 5);
    assets->sortColumn = 12;
    Send(kPaneTableKind, 96, 0);
    EXPECT_EQ(assets->sortColumn, 0) << "kind 96 has 11 columns";
    Send(kPaneTableKind, 48, 0);
    EXPECT_EQ(assets->DataRows(), 1);
    EXPECT_EQ(assets->Cell(3, 0)->text, "女");

    // Enter opens the last chart pane and makes kind 48 the way back; a
    // double-click on the header opens nothing.
    Manager().lastChartPane = 144;
    Send(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(Manager().currentPane, 144);
    EXPECT_EQ(Manager().returnPane, 64);
    Show<CClientTablePane>(64);
    Send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 5));
    EXPECT_EQ(Manager().currentPane, 64);
}

TEST(ClientTableLook, ChangeAndRowColours)
{
    CMoxavelApp::InitInstance();
    const struct {
        float ref, second, last;
        const char* change;
        COLORREF changeColour, rowColour;
    } cases[] = {
        {9.5f, 10.0f, 10.0f, "5.26%", TableColour(5), TableColour(6)}, // equal to the second price: no rise
        {0.0f, 1.0f, 0.01f, "1000.00%", TableColour(5), TableColour(6)},
        {10.0f, 9.0f, 9.5f, "-5.00%", TableColour(6), TableColour(5)},
    };
    for (const auto& c : cases) {
        QuoteInfo q{};
        q.refPrice = c.ref;
        q.secondPrice = c.second;
        q.lastPrice = c.last;
        EXPECT_EQ(CClientTablePane::ChangeText(q), c.change);
        EXPECT_EQ(CClientTablePane::ChangeColour(q), c.changeColour) << c.change;
        EXPECT_EQ(CClientTablePane::HeldRowColour(q), c.rowColour) << c.change;
    }
    const struct {
        float ref, last;
        double change;
    } ranked[] = {{0.05f, 0.06f, 10.0}, {10.0f, 0.0f, -100.0}, {0.0f, 0.0f, 0.0}, {NAN, 1.0f, 0.0}};
    for (const auto& r : ranked) {
        QuoteInfo q{};
        q.refPrice = r.ref;
        q.lastPrice = r.last;
        EXPECT_NEAR(CRankingPane::StockChange(q), r.change, 1e-4) << r.ref;
    }
    CMoxavelApp::ExitInstance();
}

// The detail tables: the headline opens the filter; the first OK gives
// 19810101 to today, named in the headline; a start after the end becomes
// the end; "全部币种" is -1; a currency filter keeps cash rows of that
// currency and drops kinds that are neither securities nor cash.
TEST_F(AccountPanes, DetailTablesAndTheirFilter)
{
    CDataFilterDlg::SetToday([] { return QDate(2026, 12, 17); });
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000001", "平安银行", 10.0f, 10.0f}, {1, "600000", "浦发银行", 5.0f, 5.0f}},
                                 {"0,0,000001,0012345678,9000,100,0", "M,0,,,0,0,500000", "M,1,,,0,0,7000",
                                  "Z,0,000009,,0,5,0"},
                                 {"20260105,4012,0,0,000001,100,100,-900000,100000,9000",
                                  "20260108,2001,M,0,,0,0,400000,500000,0",
                                  "20260110,4011,1,0,600000,-300,0,1500000,2000000,5000",
                                  "20260112,9999,M,1,,0,0,7000,7000,0"}));
    auto* pane = Show<CDetailTablePane>(128, 2);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->journalShown, 1);
    ASSERT_EQ(pane->DataRows(), 4);
    EXPECT_NE(pane->notes.front().text.find("点击此栏目进行过滤选择"), std::string::npos);
    EXPECT_EQ(pane->Cell(3, 0)->text, "买");
    EXPECT_EQ(pane->Cell(3, 3)->text, " ") << "an unknown business code gets an empty name";
    EXPECT_EQ(BusinessCodes().count("9999"), 1u);

    panetest::ModalScript script;
    script.On(CDataFilterDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CDataFilterDlg*>(d);
        EXPECT_TRUE(dlg->startPicker->isEnabled());
        EXPECT_EQ(dlg->startPicker->date(), QDate(1981, 1, 1));
        EXPECT_EQ(dlg->endPicker->date(), QDate(2026, 12, 17));
        EXPECT_EQ(dlg->currencyBox->GetCurSel(), 3);
        moxtest::SaveGallery(dlg->grab().toImage(), "filter_dialog");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    const int headlineY = pane->rowHeight / 2;
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(60, headlineY));
    EXPECT_EQ(script.opened, std::vector<int>{CDataFilterDlg::IDD});
    EXPECT_EQ(pane->currencyFilter, -1);
    EXPECT_EQ(pane->dateFrom, 19810101);
    EXPECT_EQ(pane->dateTo, 20261217);
    EXPECT_NE(pane->notes.front().text.find("显示币种:全部 ,显示区间:19810101 ～20261217"), std::string::npos)
        << pane->notes.front().text;
    moxtest::SaveGallery(view.grab().toImage(), "pane_detail_journal");

    script.On(CDataFilterDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CDataFilterDlg*>(d);
        EXPECT_EQ(dlg->startPicker->date(), QDate(1981, 1, 1));
        dlg->currencyBox->SetCurSel(0);
        dlg->startPicker->setDate(QDate(2026, 2, 1));
        dlg->endPicker->setDate(QDate(2026, 1, 10));
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    Send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(60, headlineY));
    EXPECT_EQ(pane->currencyFilter, 0);
    EXPECT_EQ(pane->dateFrom, 20260110);
    EXPECT_EQ(pane->dateTo, 20260110);
    ASSERT_EQ(pane->DataRows(), 1);
    EXPECT_EQ(pane->Cell(0, 0)->text, "20260110");
    EXPECT_EQ(pane->Cell(6, 0)->text, "-300");

    // A cancel keeps the filter.
    script.On(CDataFilterDlg::IDD, [](plat::Dialog* d) { d->OnMessage(WM_COMMAND, IDCANCEL, 0); });
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(60, headlineY));
    EXPECT_EQ(pane->dateFrom, 20260110);

    // The holdings in renminbi: the security and the renminbi cash row.
    Manager().ShowPane(Host(), 128, 1, 0);
    EXPECT_EQ(pane->journalShown, 0);
    ASSERT_EQ(pane->DataRows(), 2);
    std::vector<std::string> kinds = Texts(*pane, 0);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"平安银行", "人民币"}));
    EXPECT_NE(pane->notes.front().text.find("当前持仓明细表    =====>> 过滤条件,显示币种:人民币"), std::string::npos);
    moxtest::SaveGallery(view.grab().toImage(), "pane_detail_holdings");
    EXPECT_EQ(script.unexpected, std::vector<int>{});
    CDataFilterDlg::SetToday({});
}

// The rankings: computed at once for a new customer count, then with the
// seventh tick and every sixth; sells and buys count by their absolute
// quantities, deposits not; no assets give a share of 0.
TEST_F(AccountPanes, RankingsRunOnTheSeventhTick)
{
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000001", "平安银行", 0.0f, 0.0f}}, {"0,0,000001,,0,100,0"},
                                 {"20260105,4012,0,0,000001,200,200,0,0,9000",
                                  "20260106,2001,M,0,,0,0,400000,400000,0",
                                  "20260107,4011,0,0,000001,-300,100,0,0,9000"}));
    auto* pane = Show<CRankingPane>(112);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->customerCountSeen, 1);
    EXPECT_EQ(pane->notes.size(), 9u);
    EXPECT_EQ(pane->Cell(0, 0)->text, "000001");
    EXPECT_EQ(pane->Cell(1, 0)->text, "0.00");
    EXPECT_EQ(pane->Cell(5, 0)->text, "500.00") << "the last 30 records";
    EXPECT_EQ(pane->Cell(5, 6)->text, "300.00") << "the last record";
    EXPECT_EQ(pane->Cell(5, 12)->text, "0.00") << "no assets: no share of them";
    EXPECT_EQ(pane->Cell(1, 12)->text, "0.00");
    // An account user has no full name: the login's user name stands for it.
    EXPECT_EQ(pane->Cell(0, 12)->text, "张三");
    pane->SetCell(1, 0, "x", 0);
    for (int tick = 1; tick <= 6; ++tick) {
        Tick();
        EXPECT_EQ(pane->Cell(1, 0)->text, "x") << tick;
    }
    Tick();
    EXPECT_EQ(pane->Cell(1, 0)->text, "0.00");
    pane->Repaint();
    moxtest::SaveGallery(view.grab().toImage(), "pane_rankings");

    // A new scheme: the whole view is cleared to the new background at once,
    // the pane takes the new line and selection colours.
    Look().colour[0] = RGB(0, 0, 64);
    Look().colour[1] = RGB(0, 160, 0);
    PaneGdi().Rebuild();
    Send(kPaneColoursChanged);
    EXPECT_EQ(pane->gridLineColour, RGB(0, 160, 0));
    EXPECT_EQ(pane->headerFillColour, RGB(0, 0, 64));
    const QImage face = Face();
    EXPECT_EQ(moxtest::PixelAt(face, 795, 598), RGB(0, 0, 64)) << "outside the pane";
    EXPECT_EQ(moxtest::PixelAt(face, 700, 500), RGB(0, 0, 64)) << "the pane's own background";
    EXPECT_GT(moxtest::CountColour(face, RGB(0, 160, 0), 0, 0, 785, 585), 1000) << "its grid lines";
}

// Broker mode: the client list of the broker server's customers by number,
// re-sorted by a header click and kept over the next tick; the holders of
// each security with its first holder as the row's key.
TEST(BrokerPanes, ClientListAndHoldersFromTheBrokerServer)
{
    CMoxavelApp::InitInstance();
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    brokersrv::Options o;
    o.seed = 5;
    o.users = 12;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    qortest::TempFolder folder;
    folder.write("connect.cfg", "[BrokerHost]\r\nIPAddress=127.0.0.1\r\nPort=" + std::to_string(server.Port()) + "\r\n");
    panetest::HostView view;
    view.resize(800, 600);
    const std::string root = folder.winPath(), config = root + "connect.cfg";
    BROKER_SetLoginName("branch", 0, 1);
    BROKER_Init(&view, 0, root.c_str(), root.c_str(), config.c_str(), "", 0, 0);
    ASSERT_TRUE(Module().data->DownloadLink()->WaitDownload(30000));
    view.OnMessage(WM_SIZE, 0, MAKELPARAM(800, 600));
    BROKER_ShowFunc(&view);
    CLiCaiManager& m = *Module().controller;
    m.ShowPane(view.GetSafeHwnd(), 48, 0, 0);
    auto* list = dynamic_cast<CClientTablePane*>(m.Pane(48));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->DataRows(), 12);
    std::vector<int32_t> ids;
    for (const brokersrv::User& u : server.Users())
        ids.push_back(int32_t(u.id));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(list->rowKeys, ids);
    EXPECT_EQ(list->Cell(0, 0)->text, std::to_string(ids.front()));
    moxtest::SaveGallery(view.grab().toImage(), "pane_client_list");
    // "昵称": a text column's first click sorts descending; the list keeps it.
    const int x = (list->columns[1].left + list->columns[1].right) / 2;
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(x, 5));
    EXPECT_EQ(list->sortColumn, 1);
    const std::vector<std::string> sorted = Texts(*list, 1);
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend())) << sorted.front();
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, kRefreshTimer, 0);
    EXPECT_EQ(Texts(*list, 1), sorted);
    for (int i = 0; i < list->DataRows(); ++i)
        EXPECT_EQ(FieldString(Module().data->GetUser(uint32_t(list->rowKeys[size_t(i)]))->nickname), Texts(*list, 1)[size_t(i)]);

    m.ShowPane(view.GetSafeHwnd(), 80, 0, 0);
    auto* holders = dynamic_cast<CClientTablePane*>(m.Pane(80));
    ASSERT_NE(holders, nullptr);
    {
        plat::CsLock lock(ModuleSync().sync);
        const auto& map = *Module().data->HoldersBySecurity();
        ASSERT_EQ(holders->DataRows(), int(map.size()));
        std::map<std::string, int32_t> firstHolder;
        for (const auto& [key, h] : map)
            firstHolder[key.substr(1)] = h.holderIds.empty() ? 0 : h.holderIds.front();
        for (int i = 0; i < holders->DataRows(); ++i)
            EXPECT_EQ(holders->rowKeys[size_t(i)], firstHolder[holders->Cell(1, i)->text]) << i;
    }
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, kRefreshTimer, 0);
    moxtest::SaveGallery(view.grab().toImage(), "pane_stock_holders");
    m.ShowPane(view.GetSafeHwnd(), 96, 0, 0);
    moxtest::SaveGallery(view.grab().toImage(), "pane_held_stocks");
    BROKER_Exit(nullptr);
    plat::SetMessageBoxHook({});
    CMoxavelApp::ExitInstance();
}

TEST(PluginDialogs, FlatComboAndFileDialogFilters)
{
    CFlatComboBox box(nullptr, 1002);
    EXPECT_EQ(box.objectName(), QStringLiteral("1002"));
    EXPECT_EQ(box.AddGbkString("人民币", 7), 0);
    EXPECT_EQ(box.AddString(QStringLiteral("x"), 9), 1);
    EXPECT_EQ(box.GetItemData(0), 7);
    EXPECT_EQ(box.GetItemData(5), 0);
    EXPECT_EQ(box.SetCurSel(1), 1);
    EXPECT_EQ(box.SetCurSel(4), -1);
    EXPECT_EQ(box.GetCurSel(), -1);
    EXPECT_EQ(CFileDialogEx::NameFilters("Journal (*.his)|*.his;*.dat|All (*.*)|*.*||"),
              (QStringList{QStringLiteral("Journal (*.his) (*.his *.dat)"), QStringLiteral("All (*.*) (*.*)")}));
    EXPECT_TRUE(CFileDialogEx::NameFilters(nullptr).isEmpty());
    CFileDialogEx dialog(false, "his", "C:\\data\\backup.his", OFN_OVERWRITEPROMPT, "Journal|*.his||");
    EXPECT_EQ(dialog.Dialog().acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog.Dialog().testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.Dialog().defaultSuffix(), QStringLiteral("his"));
    EXPECT_EQ(dialog.GetPathName(), "");
}

// No customers at all: every table shows its header and no rows, the client
// list keeps trying on each tick, the rankings stay blank, the pies empty.
TEST(BrokerPanes, NoCustomersLeaveEveryTableEmpty)
{
    CMoxavelApp::InitInstance();
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    brokersrv::Options o;
    o.users = 0;
    brokersrv::BrokerServer server(o);
    ASSERT_TRUE(server.Start(0));
    qortest::TempFolder folder;
    folder.write("connect.cfg", "[BrokerHost]\r\nIPAddress=127.0.0.1\r\nPort=" + std::to_string(server.Port()) + "\r\n");
    panetest::HostView view;
    view.resize(640, 300);
    const std::string root = folder.winPath(), config = root + "connect.cfg";
    BROKER_SetLoginName("branch", 0, 1);
    BROKER_Init(&view, 0, root.c_str(), root.c_str(), config.c_str(), "", 0, 0);
    ASSERT_TRUE(Module().data->DownloadLink()->WaitDownload(30000));
    view.OnMessage(WM_SIZE, 0, MAKELPARAM(640, 300));
    BROKER_ShowFunc(&view);
    CLiCaiManager& m = *Module().controller;
    const HWND host = view.GetSafeHwnd();
    for (const auto& [kind, viewMode] : std::vector<std::pair<int, int>>{{48, 0}, {64, 0}, {80, 0}, {96, 0}, {128, 1}, {128, 2}, {112, 0}, {0, 0}}) {
        SCOPED_TRACE(kind);
        m.ShowPane(host, kind, viewMode, 0);
        auto* pane = dynamic_cast<CTablePane*>(m.Pane(kind));
        ASSERT_NE(pane, nullptr);
        for (int tick = 0; tick < 8; ++tick)
            BROKER_ProcessMsg(host, WM_TIMER, kRefreshTimer, 0);
        for (UINT key : {UINT(0x28), UINT(0x26), UINT(0x22), UINT(VK_RETURN)})
            BROKER_ProcessMsg(host, WM_KEYDOWN, key, 0);
        if (kind == 112) {
            EXPECT_EQ(pane->DataRows(), 19);
            EXPECT_EQ(pane->Cell(1, 0)->text, " ");
        } else if (kind == 0) {
            EXPECT_EQ(pane->DataRows(), 100) << "no current client: the table stays as it was made";
        } else {
            EXPECT_EQ(pane->DataRows(), 0);
        }
        EXPECT_EQ(pane->selectedRow, 0);
        m.ShowPane(host, kind, viewMode, 0);
    }
    moxtest::SaveGallery(view.grab().toImage(), "pane_holdings_empty");
    BROKER_Exit(nullptr);
    plat::SetMessageBoxHook({});
    CMoxavelApp::ExitInstance();
}

// The menu commands and the tabs reach the table panes of the registry.
TEST_F(AccountPanes, CommandsAndTabsShowTheTablePanes)
{
    ASSERT_NO_FATAL_FAILURE(Open({{0, "000001", "平安银行", 10.0f, 10.0f}}, {"0,0,000001,,9000,100,0"},
                                 {"20260105,4012,0,0,000001,100,100,-900000,100000,9000"}));
    const struct {
        WORD command;
        int kind;
        int viewMode;
        int rows;
    } commands[] = {{32776, 48, 0, 1}, {32777, 64, 0, 1}, {32778, 80, 0, 1}, {32779, 96, 0, 1},
                    {32780, 112, 0, 19}, {32785, 128, 1, 1}, {32786, 128, 2, 1}, {32795, 0, 0, 1}};
    for (const auto& c : commands) {
        Send(WM_COMMAND, c.command, 0);
        EXPECT_EQ(Manager().currentPane, c.kind) << c.command;
        auto* pane = dynamic_cast<CTablePane*>(Manager().Pane(c.kind));
        ASSERT_NE(pane, nullptr) << c.command;
        EXPECT_EQ(pane->GetKind(), c.kind);
        EXPECT_EQ(pane->GetViewMode(), c.viewMode);
        EXPECT_EQ(pane->DataRows(), c.rows) << c.command;
    }
    // The strip's tabs "持仓表" and "流水表" ask for the detail pane's two tables.
    CTabStripWnd* strip = Manager().TabStrip();
    ASSERT_NE(strip, nullptr);
    for (int i = 0; i < strip->TabCount(); ++i) {
        const TabItem* tab = strip->GetTab(i);
        if (tab->text != "持仓表" && tab->text != "流水表")
            continue;
        Send(UINT(tab->message), WPARAM(tab->param1), LPARAM(tab->param2));
        EXPECT_EQ(Manager().currentPane, 128);
        EXPECT_EQ(dynamic_cast<CDetailTablePane*>(Manager().Pane(128))->journalShown, tab->text == "流水表" ? 1 : 0);
    }
}
