// The module host over real libraries in a temporary program folder: which
// files are loaded, the calls each module gets in their order, the show
// state machine, closing a host view and the exit at the end.

#include "terminal/info/modules/ExtModuleHost.h"
#include "terminal/info/modules/HostedViews.h"

#include "outside/vistome/Vistome.h"
#include "terminal/core/OutsideLibraries.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempFolder.h"
#include "terminal/core/ViewRegistry.h"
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
    Dispatch().moduleNames = [this] {
        std::vector<std::string> names;
        for (int i = 0; i < host.Count(); ++i)
            names.push_back(host.ModuleName(i));
        return names;
    };
    EXPECT_EQ(Dispatch().moduleNames(), (std::vector<std::string>{"ModA", "Many"}));
    Dispatch().moduleNames = nullptr;
    // 25 functions reported: indexes from 20 on are refused.
    EXPECT_TRUE(host.IsKnown(119));
    EXPECT_FALSE(host.IsKnown(120));
    EXPECT_FALSE(host.IsKnown(124));
    char error[128];
    EXPECT_EQ(host.ShowFunction(nullptr, 120, error), 0);
    EXPECT_TRUE(Calls().empty());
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
    }
    PrexqLibrary() = saved;
}

} // namespace
