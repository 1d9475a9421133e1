// The module host over real libraries in a temporary program folder: which
// files are loaded, the calls each module gets in their order, the show
// state machine, closing a host view and the exit at the end.

#include "terminal/modules/ExtModuleHost.h"
#include "terminal/modules/HostedViews.h"

#include "outside/vistome/Vistome.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempFolder.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ShellServices.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ModuleHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = folder.path() / "calls.log";
        ::setenv("QORW_TEST_MODULE_LOG", log.c_str(), 1);
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        host.programFolder = folder.winPath();
        host.userFolder = folder.winPath() + "user\\";
    }
    void TearDown() override
    {
        host.FreeAll();
        plat::SetMessageBoxHook({});
        ::unsetenv("QORW_TEST_MODULE_LOG");
    }
    // Copies a built test module into the program folder under a name.
    void Install(const char* tag, const std::string& as, mode_t mode = 0644)
    {
        const fs::path from = fs::path(QOR_TEST_MODULE_DIR) / (std::string("module_") + tag + ".so");
        const fs::path to = fs::path(folder.path()) / as;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), mode);
    }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        std::error_code ec;
        fs::remove(log, ec);
        return out;
    }

    qortest::TempFolder folder;
    fs::path log;
    CExtModuleHost& host = ExtModules();
    std::vector<QString> boxes;
};

TEST_F(ModuleHost, AnEmptyFolderLoadsNothingAndGivesNoMenu)
{
    EXPECT_EQ(host.ScanModules(), 0);
    EXPECT_EQ(host.Count(), 0);
    EXPECT_EQ(CountHomeFiles(folder.winPath()), 0);
}

TEST_F(ModuleHost, ScanLoadsTrustedModulesAndSkipsOneWithoutExit)
{
    Install("full", "module_full.so");
    Install("nexit", "module_nexit.so");
    Install("many", "module_many.so");
    Install("refuse", "module_writable.so", 0666); // others may write: not run
    fs::create_directory(fs::path(folder.path()) / "module_dir.so");
    Install("full", ".module_hidden.so");
    Install("full", "notmodule_x.so");
    EXPECT_EQ(CountHomeFiles(folder.winPath()), 3);
    ASSERT_EQ(host.ScanModules(), 2);
    EXPECT_EQ(host.ModuleName(0), "ModA");
    EXPECT_EQ(host.ModuleName(1), "Many");
    // The one without an exit got the first two calls and was let go; the
    // writable one was never opened.
    const std::vector<std::string> calls = Calls();
    const std::vector<std::string> expected = {"full:info:0",  "full:register:1",  "many:info:0",
                                               "many:register:1", "nexit:info:0", "nexit:register:1"};
    EXPECT_EQ(calls, expected);
    // The menu lists the two by name.
    ScanModulesHook() = [this] { return host.ScanModules(); };
    BindModuleViews(nullptr);
    ScanModulesHook() = nullptr;
    std::vector<std::string> names;
    for (int i = 0; i < host.Count(); ++i)
        names.push_back(host.ModuleName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"ModA", "Many"}));
    // 25 functions reported: indexes from 20 on are refused.
    EXPECT_TRUE(host.IsKnown(119));
    EXPECT_FALSE(host.IsKnown(120));
    EXPECT_FALSE(host.IsKnown(124));
    char error[128];
    EXPECT_EQ(host.ShowFunction(nullptr, 120, error), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ModuleHost, ADescriptionPastItsBoundsIsCutToItsFields)
{
    // 2^31 functions and a name filling its field without a terminator.
    Install("huge", "module_huge.so");
    ASSERT_EQ(host.ScanModules(), 1);
    EXPECT_EQ(host.ModuleName(0), std::string(85, 'N')); // the field keeps its last byte for the end
    Calls();
    char error[128];
    for (int number : {20, 21, 99})
        EXPECT_EQ(host.ShowFunction(nullptr, number, error), 0) << number;
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(host.IsKnown(19));
    EXPECT_EQ(host.ShowFunction(nullptr, 19, error), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"huge:init:1", "huge:show:19"}));
}

TEST_F(ModuleHost, ShowStatesHostViewsAndTheExitOrder)
{
    Install("full", "module_a.so");
    Install("refuse", "module_b.so");
    Install("many", "module_c.so");
    ASSERT_EQ(host.ScanModules(), 3);
    Calls();
    char error[128];
    // Out of range (module 0 has 4 functions, module 1 two): nothing at all.
    for (int number : {-1, 300, 4, 99, 102})
        EXPECT_EQ(host.ShowFunction(nullptr, number, error), 0) << number;
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(boxes.empty());
    // First show initialises; a second show of the same function is refused.
    EXPECT_EQ(host.ShowFunction(nullptr, 1, error), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full:init:1", "full:show:1"}));
    EXPECT_EQ(host.ShowFunction(nullptr, 1, error), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(error, "请退出相同模块功能!");
    EXPECT_TRUE(Calls().empty());
    // A refusing module: its reason in a box, the function stays marked shown.
    EXPECT_EQ(host.ShowFunction(nullptr, 100, error), 0);
    EXPECT_STREQ(error, "no data");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"refuse:init:1", "refuse:show:0"}));
    EXPECT_EQ(host.Module(1)->shown[0], 1);
    EXPECT_EQ(host.ShowFunction(nullptr, 100, error), 0);
    EXPECT_STREQ(error, "请退出相同模块功能!");

    // A hosted function in a host view: shown, arranged, and on closing the
    // view its function exits, then every module with nothing shown gets -1
    // (module c was never initialised).
    {
        CExternGNView view;
        view.resize(640, 480);
        const HWND hwnd = view.GetSafeHwnd();
        SendMessage(hwnd, kMsgHostedShow, reinterpret_cast<WPARAM>(hwnd), 2);
        EXPECT_EQ(host.Module(0)->hosts[2], hwnd);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"full:show-hosted:2", "full:arrange:200000"}));
        // The view's end: its function exits, then -1 to every module with
        // nothing shown (module c was never initialised).
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full:exit:2", "many:exit:-1"}));
    EXPECT_EQ(host.Module(0)->initialised, 1); // function 1 is still shown
    EXPECT_EQ(host.Module(2)->initialised, 0);
    EXPECT_EQ(host.Module(0)->shown[2], 0);
    EXPECT_EQ(host.Module(0)->shown[1], 1);
    // Program exit: every module gets -1 and is freed.
    host.FreeAll();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"full:exit:-1", "refuse:exit:-1", "many:exit:-1"}));
    EXPECT_EQ(host.Count(), 0);
}

} // namespace

namespace {

TEST(CjzxView, PagesNewsAndTitles)
{
    std::vector<std::pair<int, int>> functions;
    CCjzxView::FunctionRunner() = [&](int kind, int number) { functions.push_back({kind, number}); };
    CCjzxView view;
    const HWND hwnd = view.GetSafeHwnd();
    VistomeMines().shows.clear();
    VistomeSession().calls.clear();
    SendMessage(hwnd, kMsgCjzxShow, 965, 0);
    ASSERT_EQ(functions.size(), 1u);
    EXPECT_EQ(functions[0], std::make_pair(4, 706));
    SendMessage(hwnd, kMsgCjzxShow, 12, 0);
    ASSERT_EQ(VistomeMines().shows.size(), 1u);
    EXPECT_EQ(VistomeMines().shows[0].function, 12);
    SendMessage(hwnd, kMsgCjzxShow, 100000349, 0);
    EXPECT_EQ(std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "ShowCjzx2Content"), 1);
    // From 100000350 on nothing happens; 2229 is not this view's.
    SendMessage(hwnd, kMsgCjzxShow, 100000350, 0);
    SendMessage(hwnd, kMsgHostedShow, 5, 0);
    EXPECT_EQ(std::count(VistomeSession().calls.begin(), VistomeSession().calls.end(), "ShowCjzx2Content"), 1);
    EXPECT_EQ(VistomeMines().shows.size(), 1u);
    EXPECT_EQ(functions.size(), 1u);
    CCjzxView::FunctionRunner() = nullptr;
}

} // namespace

namespace {

std::vector<std::pair<int, int>>& PrexqShows()
{
    static std::vector<std::pair<int, int>> shows;
    return shows;
}

int RecordPrexqShow(HWND, void* data, int value, int page, int flag)
{
    PrexqShows().push_back({data ? value : page, flag});
    return 1;
}

TEST(PrexqView, PagesAndSecuritiesGoToTheLibrary)
{
    PrexqModule saved = PrexqLibrary();
    PrexqLibrary().ShowFunc = RecordPrexqShow;
    PrexqLibrary().ProcessMsg = nullptr;
    {
        CPrexqView view;
        SendMessage(view.GetSafeHwnd(), kMsgHostedShow, 7, 0);
        view.ShowSecurity("600000", 1);
        EXPECT_EQ(PrexqShows(), (std::vector<std::pair<int, int>>{{7, 0}, {1, 1}}));
        EXPECT_EQ(SendMessage(view.GetSafeHwnd(), WM_DRAWITEM, 0, 0), 1);
        EXPECT_EQ(SendMessage(view.GetSafeHwnd(), WM_MEASUREITEM, 0, 0), 1);
        // The keyboard genie's choice while the view is active: taken by
        // the library; another hosted view does not take it.
        BindModuleViews(nullptr);
        CTerminalView& active = view;
        EXPECT_TRUE(active.TakeSecurity("000002", 0));
        CCjzxView other;
        EXPECT_FALSE(static_cast<CTerminalView&>(other).TakeSecurity("000003", 0));
        EXPECT_EQ(PrexqShows().back(), std::make_pair(0, 1));
        EXPECT_EQ(PrexqShows().size(), 3u);
    }
    PrexqLibrary() = saved;
}

} // namespace

#include "platform/wnd/Messages.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"

#include <QMdiSubWindow>

namespace {

// The financial-news view hands its size and its end to the information
// library, and answers the security the frame remembered for it.
TEST(CjzxView, SizesTheEndAndTheRememberedSecurity)
{
    qortest::TempFolder folder;
    TableState() = StockTableState{};
    marketgen::Options options;
    options.szCount = 20;
    options.shCount = 20;
    options.extCount = 0;
    const marketgen::Market market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    auto store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    const StockRecord* sh = store->GetStock(25);
    ASSERT_NE(sh, nullptr);

    VistomeMines().messages.clear();
    HWND hwnd = nullptr;
    {
        CCjzxView view;
        hwnd = view.GetSafeHwnd();
        view.show();
        QApplication::processEvents();
        VistomeMines().messages.clear();
        view.resize(500, 300);
        ASSERT_EQ(VistomeMines().messages.size(), 1u);
        const auto& m = VistomeMines().messages[0];
        EXPECT_EQ(m.kind, 0);
        EXPECT_EQ(m.window, hwnd);
        EXPECT_EQ(m.message, WM_SIZE);
        EXPECT_EQ(m.lParam, MAKELPARAM(500, 300));

        struct Case {
            const char* code;
            int market;
            int expected;
        } const cases[] = {
            {sh->code, sh->market, 25},
            {"77777A", 1, -1}, // a code the table does not hold
            {"", 0, -1},                    // nothing remembered
        };
        for (const Case& c : cases) {
            DispatchShared().cjzxSecurity = SecurityRef{std::string(c.code, strnlen(c.code, 6)), static_cast<int16_t>(c.market)};
            EXPECT_EQ(view.GetCurrentStock(), c.expected) << c.code << " " << c.market;
        }
        VistomeMines().messages.clear();
        SendMessage(hwnd, WM_DESTROY, 0, 0);
    }
    // Once, with no window, whether the end came as a message or not.
    ASSERT_EQ(VistomeMines().messages.size(), 1u);
    EXPECT_EQ(VistomeMines().messages[0].window, nullptr);
    EXPECT_EQ(VistomeMines().messages[0].message, WM_DESTROY);
    {
        CCjzxView view;
        VistomeMines().messages.clear();
    }
    EXPECT_EQ(VistomeMines().messages.size(), 1u);
    DispatchShared().cjzxSecurity = SecurityRef{};
    store.reset();
    TableState() = StockTableState{};
}

// The three views opened by kind in a real main frame: each sits in its own
// frame with its caption, and the site item of the first pop-up carries the
// configured title, once however many views ask for it.
TEST(HostedViews, OpenInTheirFramesWithCaptionAndSiteItem)
{
    qortest::TempFolder program;
    AppGlobals().programFolder = program.winPath();
    AppGlobals().userFolder = program.winPath() + "V0002\\";
    UserSettings() = UserSettingsRecord{};
    Shell().connect = ConnectConfig{};
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    FrameLinks() = FrameLinkState{};
    program.write("connect.cfg", "[Other]\r\nCorp=券商网站\r\n");
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        BindModuleViews(frame.get());
        VistomeMines().shows.clear();
        const struct {
            const char* kind;
            const char16_t* caption;
        } kinds[] = {{"ExternGn", u"外部高級功能"}, {"Prexq", u"高級行情功能"}, {"Cjzx", u"財經資訊"}};
        for (const auto& k : kinds) {
            ASSERT_TRUE(ViewKinds().Open(k.kind)) << k.kind;
            CTerminalView* view = ViewRegistry().GetView(ViewRegistry().GetCount() - 1);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->GetViewClass(), CViewKinds::ClassOfKind(k.kind));
            auto* widget = dynamic_cast<QWidget*>(view);
            ASSERT_NE(widget, nullptr);
            QMdiSubWindow* sub = plat::FrameOf(widget);
            ASSERT_NE(sub, nullptr) << k.kind;
            EXPECT_EQ(sub->windowTitle(), QString::fromUtf16(k.caption)) << k.kind;
        }
        // The financial-news view opened on the library's first page.
        ASSERT_EQ(VistomeMines().shows.size(), 1u);
        EXPECT_EQ(VistomeMines().shows[0].function, 1);
        CNewMenu* first = frame->MainMenu().GetSubMenu(0);
        ASSERT_NE(first, nullptr);
        int items = 0;
        for (int i = 0; i < first->GetMenuItemCount(); ++i)
            if (first->GetMenuItemID(i) == 9280) {
                ++items;
                EXPECT_EQ(plat::DecodeText(950, first->GetMenuString(i).c_str()), QString::fromUtf16(u"券商網站"));
            }
        EXPECT_EQ(items, 1);
        ViewRegistry().m_closing = 1;
    }
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    ViewKinds().SetFactory("ExternGn", nullptr);
    ViewKinds().SetFactory("Prexq", nullptr);
    ViewKinds().SetFactory("Cjzx", nullptr);
    AppGlobals().userFolder.clear();
}

} // namespace
