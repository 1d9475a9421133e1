// The real plug-in library loaded by name, driven through its eight exports
// as the trading client drives it.

#include "shared/BrokerExports.h"

#include "tests/account_plugin/fixtures/SchemeRecord.h"
#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TempFolder.h"

#include "platform/sys/Library.h"
#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

struct Exports {
    BROKER_InitFn init = nullptr;
    BROKER_SetLoginNameFn setLoginName = nullptr;
    BROKER_SetZjzhFn setZjzh = nullptr;
    BROKER_SetInvestDataFn setInvestData = nullptr;
    BROKER_SchemeFn scheme = nullptr;
    BROKER_ShowFuncFn showFunc = nullptr;
    BROKER_ProcessMsgFn processMsg = nullptr;
    BROKER_ExitFn exit = nullptr;
};

template <typename F> void Bind(HMODULE module, const char* name, F& out)
{
    out = reinterpret_cast<F>(GetProcAddress(module, name));
}

// The analysis view of a host: its messages and paints go to the plug-in.
class View : public plat::WndWidget {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        got.push_back(message);
        if (message == kBrokerDownloadMessage || !processMsg)
            return 0;
        return processMsg(GetSafeHwnd(), message, wParam, lParam);
    }
    void OnPaint(CDC*) override
    {
        if (processMsg)
            processMsg(GetSafeHwnd(), WM_PAINT, 0, 0);
    }
    int Count(UINT message) const { return int(std::count(got.begin(), got.end(), message)); }
    BROKER_ProcessMsgFn processMsg = nullptr;
    std::vector<UINT> got;
};

class RealLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bin = (qortest::BuildDir() / "bin").string() + "/";
        module = LoadLibraryA((bin + "moxavel.dll").c_str());
        ASSERT_NE(module, nullptr);
        Bind(module, "BROKER_Init", x.init);
        Bind(module, "BROKER_SetLoginName", x.setLoginName);
        Bind(module, "BROKER_SetZjzh", x.setZjzh);
        Bind(module, "BROKER_SetInvestData", x.setInvestData);
        Bind(module, "BROKER_Scheme", x.scheme);
        Bind(module, "BROKER_ShowFunc", x.showFunc);
        Bind(module, "BROKER_ProcessMsg", x.processMsg);
        Bind(module, "BROKER_Exit", x.exit);
        view.resize(640, 200);
        view.processMsg = x.processMsg;
        folderText = folder.winPath();
    }
    void TearDown() override
    {
        view.processMsg = nullptr;
        if (module)
            FreeLibrary(module);
    }
    void Start()
    {
        x.setLoginName("张三", 1, 0);
        const std::string cfg = folderText + "connect.cfg";
        x.init(&view, 0, folderText.c_str(), folderText.c_str(), cfg.c_str(), "", 0, 0);
        view.OnMessage(WM_SIZE, 0, MAKELPARAM(640, 200));
    }
    QImage Paint()
    {
        view.Invalidate();
        return view.grab().toImage();
    }
    HMODULE module = nullptr;
    Exports x;
    View view;
    qortest::TempFolder folder;
    std::string folderText;
};

} // namespace

TEST_F(RealLibrary, FindsAllEightExports)
{
    for (const char* name : kBrokerExportNames)
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // The plug-in's own classes stay inside it.
    EXPECT_EQ(GetProcAddress(module, "_ZN13CLiCaiManager10ClearPanesEv"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_ZN11CBrokerDataD1Ev"), nullptr);
}

// Before an account is selected: the two prompts in colour 3 on colour 0;
// timers and clicks are answered with 0.
TEST_F(RealLibrary, StateZeroPaintsThePrompts)
{
    Start();
    ASSERT_EQ(x.showFunc(&view), 1);
    const QImage face = Paint();
    moxtest::SaveGallery(face, "host_state0_default");
    EXPECT_EQ(moxtest::PixelAt(face, 600, 100), 0x000000u);
    EXPECT_GT(moxtest::CountColour(face, 0x0041E6, 0, 0, 640, 20), 50);  // first line
    EXPECT_GT(moxtest::CountColour(face, 0x0041E6, 10, 30, 640, 50), 30); // second line
    EXPECT_EQ(x.processMsg(view.GetSafeHwnd(), WM_TIMER, 2184, 0), 0);
    EXPECT_EQ(x.processMsg(view.GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(x.processMsg(view.GetSafeHwnd(), WM_LBUTTONDBLCLK, 0, 0), 0);

    // The host's scheme: the prompts take words 0 and 5 of the Python record.
    const moxtest::SchemeRecords r = moxtest::LoadSchemeRecords();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(x.scheme(r.colours, r.fonts, r.menu), 1);
    const QImage schemed = Paint();
    moxtest::SaveGallery(schemed, "host_state0_scheme");
    EXPECT_EQ(moxtest::PixelAt(schemed, 600, 100), moxtest::FixtureWord(0));
    EXPECT_GT(moxtest::CountColour(schemed, moxtest::FixtureWord(5), 0, 0, 640, 50), 50);
    EXPECT_EQ(x.exit(nullptr), 1);
}

// The account of the login: the download is asked for, the strip shows.
TEST_F(RealLibrary, SelectedAccountShowsTheStrip)
{
    Start();
    x.showFunc(&view);
    EXPECT_EQ(x.setZjzh("", "0001", "12345678", 0), 1);
    EXPECT_EQ(view.Count(kBrokerDownloadMessage), 1);
    QWidget* strip = view.findChild<QWidget*>(QStringLiteral("1002"));
    ASSERT_NE(strip, nullptr);
    // The holdings pane shows: it leaves the strip's right end to its scroll bar.
    EXPECT_EQ(strip->geometry(), QRect(0, 184, 640 - 115, 16));
    const QImage face = Paint();
    moxtest::SaveGallery(face, "host_state1");
    // Its two pies, white while the account holds nothing: 34 pixels across
    // in a view of 200 pixels.
    EXPECT_GT(moxtest::CountColour(face, 0xFFFFFF, 200, 10, 234, 44), 500);
    EXPECT_GT(moxtest::CountColour(face, 0xFFFFFF, 254, 10, 288, 44), 500);
    EXPECT_EQ(x.exit(nullptr), 1);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("1002")), nullptr);
}

// A host that opened only the download unloads the library without
// BROKER_Exit: the unload takes the plug-in's objects and windows with it.
TEST_F(RealLibrary, UnloadWithoutExitLeavesNothingBehind)
{
    Start();
    x.showFunc(&view);
    x.setZjzh("", "0001", "12345678", 0);
    ASSERT_NE(view.findChild<QWidget*>(QStringLiteral("1002")), nullptr);
    view.processMsg = nullptr;
    EXPECT_TRUE(FreeLibrary(module));
    module = nullptr;
    // A build whose library holds unique symbols (the sanitizer build's)
    // stays mapped after the last close, and no unload step runs there.
    const std::string so = (qortest::BuildDir() / "bin" / "libMoxavel.so").string();
    if (void* still = dlopen(so.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(still);
        GTEST_SKIP() << "the loader keeps libMoxavel.so mapped in this build";
    }
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("1002")), nullptr);
    // The view lives on, its timer gone with the plug-in.
    plat::PumpMessages();
    view.grab();
}
