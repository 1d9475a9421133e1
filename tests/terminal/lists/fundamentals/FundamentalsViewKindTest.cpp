// The "Jbfx" view kind as the terminal registers it: the fundamentals view
// opens by name with or without the fundamentals data.

#include "apps/qorw/FundamentalsBinding.h"

#include "shared/controls/skin/SkinTabStrip.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/lists/fundamentals/FinDataHost.h"
#include "terminal/lists/fundamentals/JbfxView.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "tests/support/TempFolder.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FundamentalsViewKind, OpensWithoutTheDataAsTheViewWithoutConfiguration)
{
    qortest::TempFolder program;
    AppGlobals().programFolder = program.winPath();
    AppGlobals().userFolder = program.winPath();
    std::vector<QString> boxes;
    // Answers each message box with IDOK and records its text, so the test can assert that opening
    // the view raised none. The hook refers to the local list and is therefore removed before the
    // test returns.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    ViewRegistry().Clear();
    // Factories are process-wide, so they are emptied first to keep registrations from earlier
    // tests out of this one.
    for (const char* kind : kTemplateKinds)
        ViewKinds().SetFactory(kind, {});
    // Without a published host the view has no fundamentals data to draw on, which is the case
    // under test.
    ASSERT_EQ(FinDataHost(), nullptr);
    {
        // The order of start-up: the program's kinds, then the frame's
        // stand-ins for the kinds nobody registered.
        CQorWApp app;
        BindFundamentals(app);
        auto frame = std::make_unique<CMainFrame>();
        // An empty callback, so the frame's settings hook does nothing here.
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
        Shell().mainFrame = frame.get();
        RegisterPlaceholderViewKinds(frame.get());

        frame->OpenInfoView(3, false);
        QApplication::processEvents();
        auto* view = dynamic_cast<CJbfxView*>(FindViewByKind("Jbfx"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->TopStrip()->TabCount(), 0);
        EXPECT_EQ(view->Shown(), nullptr);
        EXPECT_TRUE(boxes.empty());
        // The shell holds a plain pointer, cleared before the frame is destroyed at the end of
        // this block.
        Shell().mainFrame = nullptr;
    }
    // These factories were registered with the app and frame that have just been destroyed, so
    // they must not stay for later tests.
    for (const char* kind : kTemplateKinds)
        ViewKinds().SetFactory(kind, {});
    ViewRegistry().Clear();
    plat::SetMessageBoxHook({});
    AppGlobals().programFolder.clear();
    AppGlobals().userFolder.clear();
}

} // namespace
