// The two windows in the main frame's slots: 33175 runs the engine's batch
// first and opens the pick window over it, 9100 the plug-in window; each
// opens once, and closing one tells the frame, which destroys it (and the
// pick window's engine ends with it).

#include "apps/qorw/SelectPluginBinding.h"
#include "tests/terminal/formula/select/plugin/SelectFixture.h"

#include "terminal/formula/select/plugin/SelectPluginDlg.h"
#include "terminal/pick/SmartPickDlg.h"
#include "terminal/pick/SmartPickCommand.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "tests/support/TestFrameDialogs.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

using namespace selecttest;

namespace {

// Sends WM_COMMAND messages to a real main frame and checks the slots in which it keeps its two
// selection windows. The commands reach the handlers set in TestCommands, one running the smart
// pick command with a counting host, the other making the plug-in window. Closing a window posts a
// message to the frame, so both that message and the deferred delete must be delivered before the
// slot is empty and the window gone. The engine, shell state and view registry are process-wide;
// the frame is made after them and destroyed before they are cleared.
struct CountingHost : ISmartPickHost {
    int confirms = 0;
    int ConfirmHistory(HWND) override
    {
        ++confirms;
        return 1;
    }
};

class FrameSlots : public MarketFolder {
protected:
    void SetUp() override
    {
        MarketFolder::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be looked for here.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(InitCalcEngine(), 1);
        UserSettings() = UserSettingsRecord{};
        Shell().connect = ConnectConfig{};
        Shell().online = false;
        ViewRegistry().Clear();
        // As the terminal answers them.
        qortest::TestCommands().smartPick = [this](HWND owner) { return RunSmartPickCommand(owner, &host) != 0; };
        qortest::TestCommands().makeToolWindow = MakeSelectPluginToolWindow;
        frame = std::make_unique<CMainFrame>();
        // An empty function, so the frame writes no settings through it.
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        qortest::ResetTestCommands();
        ViewRegistry().Clear();
        // Also covers a test that stopped at a failed ASSERT with the pick window still open.
        SetSmartPickEngine(nullptr);
        DeleteCalcEngine();
        MarketFolder::TearDown();
    }
    // SendMessage returns after the frame has handled the command, so the slot can be checked on
    // the next line.
    void Command(UINT id) { SendMessage(frame->GetSafeHwnd(), WM_COMMAND, id, 0); }
    CountingHost host;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(FrameSlots, SmartPickOpensOverTheBatchAndEndsItWhenClosed)
{
    Command(33175);
    auto* pick = dynamic_cast<CSmartPickDlg*>(frame->ModelessSlot(kSlotSmartSelect));
    ASSERT_NE(pick, nullptr);
    ASSERT_NE(SmartPickEngine(), nullptr);
    EXPECT_EQ(host.confirms, 1);
    EXPECT_FALSE(frame->IsCommandEnabled(9100));
    // A second command neither recomputes nor opens another window.
    Command(33175);
    EXPECT_EQ(frame->ModelessSlot(kSlotSmartSelect), pick);
    EXPECT_EQ(host.confirms, 1);

    // QPointer turns null when its widget is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<QWidget> alive(pick);
    pick->OnCancel();
    QApplication::processEvents(); // the 167 the window posted
    // processEvents does not deliver these deferred deletes by itself, so they are sent
    // explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->ModelessSlot(kSlotSmartSelect), nullptr);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(SmartPickEngine(), nullptr);
    EXPECT_TRUE(frame->IsCommandEnabled(9100));
}

TEST_F(FrameSlots, PluginSelectionOpensOnceAndIsDestroyedWhenClosed)
{
    InstallPlugin("full", "full.so");
    Command(9100);
    auto* plugins = dynamic_cast<CSelectPluginDlg*>(frame->ModelessSlot(kSlotPluginSelect));
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(plugins->PluginCount(), 1);
    // The exclusion works both ways: the other test finds 9100 disabled while the pick window is
    // open.
    EXPECT_FALSE(frame->IsCommandEnabled(33175));
    Command(9100);
    EXPECT_EQ(frame->ModelessSlot(kSlotPluginSelect), plugins);
    QPointer<QWidget> alive(plugins);
    plugins->CloseButton()->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->ModelessSlot(kSlotPluginSelect), nullptr);
    EXPECT_TRUE(alive.isNull());
}
