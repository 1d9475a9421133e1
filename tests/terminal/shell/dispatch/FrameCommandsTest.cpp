// The layout commands, the traditional style's menu and the frame's dialog
// runner.
#include "DispatchTestSupport.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/NewMenu.h"
#include "terminal/controls/RichTextCtrl.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"
#include "terminal/link/login/ConnectConfig.h"
#include "terminal/shell/dispatch/MenuResources.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace disptest;

namespace {

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST_F(Dispatcher, NewBlankLayoutWritesTheTemporaryLayoutAndOpensItForEditing)
{
    const auto pad = program.path() / "V0002" / "pad";
    std::filesystem::create_directories(pad);
    {
        // An existing one is emptied first.
        std::ofstream old(pad / "tmp.spo");
        old << "[OLD]\nKey=1\n";
    }
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33538, 0);
    const std::string file = AppGlobals().userFolder + "pad\\tmp.spo";
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "GPINDEX_VAR1", 0, file.c_str()), 51);
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "GPINDEX_VAR2", 0, file.c_str()), 1165);
    EXPECT_EQ(GetPrivateProfileIntA("DEAFULTGP", "UnitNum", 0, file.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntA("OLD", "Key", 0, file.c_str()), 0);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com2), 6657, 1208));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(plat::DecodeText(950, ConvertText("退出设置版面")))) << boxes[0].toStdString();
}

TEST_F(Dispatcher, ImportLayoutCopiesTheFileIntoThePadFolderAndReloadsTheList)
{
    std::filesystem::create_directories(program.path() / "V0002" / "pad");
    std::filesystem::create_directories(program.path() / "elsewhere");
    const auto source = program.path() / "elsewhere" / "Mine.sp";
    {
        std::ofstream f(source);
        f << "[DEAFULTGP]\nName=Mine\nCmdNum=3\n";
    }
    LoadCustomLayoutList();
    EXPECT_TRUE(CustomLayoutList().empty());
    std::string chosen = plat::ToWinPath(source.string());
    frame->chooseLayoutFile = [&](std::string* path) {
        *path = chosen;
        return true;
    };
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33543, 0);
    EXPECT_EQ(ReadAll(program.path() / "V0002" / "pad" / "Mine.sp"), ReadAll(source));
    ASSERT_EQ(CustomLayoutList().size(), 1u);
    EXPECT_EQ(CustomLayoutList()[0].name, "Mine");

    // Importing again overwrites; a file that is gone, or a cancelled
    // chooser, leaves the list as it was and says nothing.
    {
        std::ofstream f(source);
        f << "[DEAFULTGP]\nName=Mine2\nCmdNum=3\n";
    }
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33543, 0);
    EXPECT_EQ(CustomLayoutList()[0].name, "Mine2");
    chosen = plat::ToWinPath((program.path() / "elsewhere" / "Gone.sp").string());
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33543, 0);
    frame->chooseLayoutFile = [](std::string*) { return false; };
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33543, 0);
    EXPECT_EQ(CustomLayoutList().size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Dispatcher, TheTraditionalStylesMenuHasTheMainMenusPopups)
{
    RegisterFrameMenus();
    CNewMenu main, simple;
    ASSERT_TRUE(main.LoadMenu(kMainMenuResource));
    ASSERT_TRUE(simple.LoadMenu(kSimpleMenuResource));
    EXPECT_EQ(simple.GetMenuItemCount(), 7);
    EXPECT_EQ(DumpMenu(simple), DumpMenu(main));
}

// The quote grid's 分类, 地区 and 行业 tabs open pop-ups 3, 16 and 17 of menu
// 455: the categories, and the blocks by the names the block trees show,
// commanded as the grid takes them.
TEST_F(Dispatcher, TheTabMenusNameTheRegionAndIndustryBlocks)
{
    RegisterFrameMenus();
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenu(455));
    ASSERT_EQ(menu.GetMenuItemCount(), 19);
    const struct {
        int popup, count, index;
        UINT id;
        const char* name;
    } cases[] = {{16, 32, 0, 9123, "黑龙江"}, {16, 32, 31, 9154, "内蒙板块"}, {17, 52, 0, 9201, "金融行业"},
                 {17, 52, 51, 9252, "其它行业"}, {3, 19, 0, 32845, nullptr}};
    for (const auto& c : cases) {
        CNewMenu* sub = menu.GetSubMenu(c.popup);
        ASSERT_NE(sub, nullptr) << c.popup;
        EXPECT_EQ(sub->GetMenuItemCount(), c.count) << c.popup;
        EXPECT_EQ(sub->GetMenuItemID(c.index), c.id) << c.popup;
        if (c.name) {
            EXPECT_EQ(sub->GetMenuString(c.index), std::string(ConvertText(c.name))) << c.popup;
        }
    }
    EXPECT_EQ(menu.GetSubMenu(6)->GetMenuItemCount(), 0);
}

TEST_F(Dispatcher, TheDialogRunnerRunsOnlyBuiltDialogsAndTheUpdateNeedsTheLink)
{
    // The debug dialog needs the debug mode; ids it does not know are not
    // run by it.
    Shell().connect.debugMode = 0;
    EXPECT_FALSE(frame->RunDialogCommand(611, 0));
    EXPECT_FALSE(frame->RunDialogCommand(12345, 0));
    // Offline the download refuses with its message, and the data update
    // (33501) does nothing at all.
    Shell().links[0] = nullptr;
    EXPECT_TRUE(frame->RunDialogCommand(9281, 0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText("请先连接到行情主站!")));
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33501, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(frame->replyTargets.At(16), nullptr);
}

// The new-stock debug dialog lists each security with a capital change of
// the data date or later once, in the order of its first change, and
// replaces a code in the security table.
TEST(NewStockDebug, ListsTodaysChangesOnceAndReplacesACode)
{
    qortest::TempFolder folder;
    TableState() = StockTableState{};
    AppGlobals().userFolder = folder.winPath();
    marketgen::Options options;
    options.szCount = 50;
    options.shCount = 50;
    options.extCount = 0;
    const marketgen::Market market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    BaseInfoSources::Provide(&BaseInfoFiles());
    auto store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    const int32_t today = TableState().dataDate;
    ASSERT_GT(today, 19900101);

    auto change = [](const StockRecord& r, int32_t date) {
        CapitalChangeRecord c{};
        c.market = r.market;
        std::memcpy(c.code, r.code, 6);
        c.date = date;
        c.category = 1;
        return c;
    };
    const StockRecord& a = market.sz[3];
    const StockRecord& b = market.sh[4];
    StockRecord unknown = a;
    std::memcpy(unknown.code, "777777", 6);
    const std::vector<CapitalChangeRecord> changes = {change(market.sz[9], today - 1), change(b, today),
                                                      change(unknown, today + 2), change(a, today + 1),
                                                      change(b, today + 3)};
    {
        std::ofstream f(folder.path() / "hq_cache" / "gbbq", std::ios::binary);
        const std::string bytes = marketgen::GbbqBytes(changes);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CNewStockDebugDlg dlg;
    dlg.OnInitDialog();
    auto line = [&](const StockRecord& r) {
        const std::string code(r.code, 6);
        return QString::fromLatin1(code + "-") + plat::DecodeText(950, store->GetStockName(store->GetNumberByCode(code.c_str())));
    };
    ASSERT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->item(0)->text(), line(b));
    EXPECT_EQ(dlg.List()->item(1)->text(), line(a));
    EXPECT_EQ(dlg.List()->item(0)->data(Qt::UserRole).toInt(), store->GetNumberByCode(std::string(b.code, 6).c_str()));

    // An old code that names nothing changes nothing; a known one takes the new code.
    auto replace = [&](const char* from, const char* to) {
        static_cast<QLineEdit*>(dlg.item(CNewStockDebugDlg::IDC_OLD))->setText(QString::fromLatin1(from));
        static_cast<QLineEdit*>(dlg.item(CNewStockDebugDlg::IDC_NEW))->setText(QString::fromLatin1(to));
        dlg.OnOK();
    };
    replace("888888", "888889");
    EXPECT_FALSE(dlg.codesChanged);
    const std::string codeA(a.code, 6);
    replace(codeA.c_str(), codeA.c_str());
    EXPECT_FALSE(dlg.codesChanged);
    replace(codeA.c_str(), "600999");
    EXPECT_TRUE(dlg.codesChanged);
    EXPECT_NE(store->FindStockAnyMarket("600999"), nullptr);
    EXPECT_EQ(store->FindStockAnyMarket(codeA.c_str()), nullptr);
    plat::SetMessageBoxHook({});
}

// The web pages of connect.cfg appear on the frame's menu bar after the
// fifth pop-up; an entry without an address is a separator, and a chosen
// page opens through the address seam.
TEST_F(Dispatcher, TheWebPagePopupsStandOnTheMenuBar)
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    WritePrivateProfileStringA("Other", "MainWebTitle", "券商网", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageNum", "3", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageStr00", "首页", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageURL00", "https://home.example/", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageStr01", "-", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageStr02", "行情", cfg.c_str());
    WritePrivateProfileStringA("Other", "WebPageURL02", "https://quote.example/", cfg.c_str());
    frame->BuildMainMenu();
    const QList<QAction*> top = frame->menuBar()->actions();
    ASSERT_EQ(top.size(), 8);
    EXPECT_EQ(top[5]->text(), plat::DecodeText(950, ConvertText("券商网")));
    EXPECT_EQ(top[6]->text(), plat::DecodeText(950, frame->MainMenu().GetMenuString(5).c_str()));
    QMenu* web = top[5]->menu();
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(web->actions().size(), 3);
    EXPECT_TRUE(web->actions()[1]->isSeparator());
    web->actions()[2]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(urls, std::vector<std::string>{"https://quote.example/"});
}

TEST_F(Dispatcher, F11OpensTheFundamentalsOnlyWhileTheyRun)
{
    Shell().connect.f11WebPage.name = "F11Page";
    Shell().connect.f11WebPage.url = "http://127.0.0.1/f11";
    const struct {
        int hasJbfx;
        bool factory;
        bool fundamentals;
    } cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hasJbfx * 10 + c.factory);
        ProgramSettings().startup.HasJBFX = c.hasJbfx;
        ViewKinds().SetFactory("Jbfx", c.factory ? ViewFactory([this] { return Open(ViewClass::Jbfx, -1) != nullptr; })
                                                 : ViewFactory());
        Log().clear();
        urls.clear();
        AppGlobals().webAddress.clear();
        Open(ViewClass::Com, -1);
        frame->TreeBar().show();
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 646, 0);
        QApplication::processEvents();
        if (c.fundamentals) {
            EXPECT_TRUE(Has(LogOf(ViewClass::Jbfx), kMsgChartShowRemembered, 0));
            EXPECT_TRUE(frame->TreeBar().isHidden());
            EXPECT_TRUE(AppGlobals().webAddress.empty());
        } else {
            // The F11 web page instead.
            EXPECT_TRUE(LogOf(ViewClass::Jbfx).empty());
            EXPECT_EQ(AppGlobals().webAddress, "http://127.0.0.1/f11");
        }
        CloseViewByKind("Jbfx");
        QApplication::processEvents();
    }
    ProgramSettings().startup.HasJBFX = 0;
}

// 大字報價 switches font 0 to the big-print font setting and back, and its
// menu item carries the check mark while it is on.
TEST_F(Dispatcher, BigPrintQuotesSwitchesTheQuoteFont)
{
    GdiFontSettings& fonts = CurrentGdiFontSettings();
    std::snprintf(fonts.font[6].face, sizeof fonts.font[6].face, "%s", "Tahoma");
    fonts.font[6].height = -16;
    fonts.font[6].weight = 700;
    GdiResources().Rebuild();
    auto font0 = [] {
        LOGFONT lf {};
        GdiResources().Font(0)->GetLogFont(&lf);
        return lf;
    };
    const int normal = font0().lfHeight;
    ASSERT_NE(normal, -16);
    EXPECT_EQ(frame->IsCommandChecked(33089), 0);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33089, 0);
    EXPECT_EQ(frame->IsCommandChecked(33089), 1);
    EXPECT_EQ(font0().lfHeight, -16);
    EXPECT_EQ(font0().lfWeight, 700);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33089, 0);
    EXPECT_EQ(frame->IsCommandChecked(33089), 0);
    EXPECT_EQ(font0().lfHeight, normal);
}

// The news pane's right button shows sub-menu 6 of menu 181 with the news
// commands, and a chosen command reaches the active (news) view through the
// frame.
TEST_F(Dispatcher, TheNewsPaneMenuSendsItsCommandsToTheView)
{
    CRecordingView* news = Open(ViewClass::News, -1);
    ASSERT_NE(news, nullptr);
    CMyRichEditCtrl pane;
    pane.SetPopupMenuIndex(6);
    QMenu* menu = pane.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QAction* fullWindow = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        texts << a->text();
        if (a->text() == QString::fromUtf16(u"全窗口顯示"))
            fullWindow = a;
    }
    EXPECT_EQ(texts, (QStringList{QString::fromUtf16(u"全選"), QString::fromUtf16(u"復制"),
                                  QString::fromUtf16(u"加入系統備忘錄"), QString::fromUtf16(u"全窗口顯示")}));
    ASSERT_NE(fullWindow, nullptr);
    Log().clear();
    fullWindow->trigger();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(Has(LogOf(ViewClass::News), WM_COMMAND, 32963)) << LogOf(ViewClass::News).size();
    // The F10 pane's menu (3) carries the page commands before the sources.
    pane.SetPopupMenuIndex(3);
    menu = pane.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
}

// A security added to block 0 reloads the frame's favourites, which the
// alert range and the pickers ask through IsInFavourites; a saved block is
// shown in the open grid.
TEST_F(Dispatcher, TheBlockFilesReachTheFramesFavouritesAndGrid)
{
    marketgen::Options options;
    options.szCount = 20;
    options.shCount = 20;
    options.extCount = 0;
    const marketgen::Market market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(AppGlobals().userFolder, market, options));
    auto store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(AppGlobals().userFolder);
    ASSERT_EQ(store->LoadStockTables(1), 1);
    const StockRecord* r = store->FindStock("600000", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(IsInFavourites(r), 0);
    ASSERT_EQ(AddStockToBlockFile(0, "600000", 1), 1);
    EXPECT_EQ(IsInFavourites(r), 1);
    EXPECT_EQ(IsInFavourites(store->FindStock("000001", 0)), 0);
    // A block saved with the show flag goes to the open grid as 9001.
    CRecordingView* grid = Open(ViewClass::Grid, -1);
    ASSERT_NE(grid, nullptr);
    Log().clear();
    ASSERT_NE(BlockViews::Get(), nullptr);
    BlockViews::Get()->ShowBlockInGrid(3);
    EXPECT_TRUE(Has(LogOf(ViewClass::Grid), 9001, 3));
}
