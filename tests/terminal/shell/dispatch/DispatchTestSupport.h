#pragma once
// A main frame in a temporary program folder whose views record the view
// messages they get, for the dispatcher and genie tests.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"

#include "platform/ui/MessageBox.h"
#include "shared/controls/ChildFrame.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace disptest {

struct Received {
    ViewClass viewClass;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received& o) const
    {
        return viewClass == o.viewClass && message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};
inline std::vector<Received>& Log()
{
    // A static local of an inline function is one object for the whole program, so the test
    // sources that include this header share it. Entries outlast a test until SetUp clears them.
    static std::vector<Received> log;
    return log;
}

// A view of any class that records the view messages sent to it.
class CRecordingView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    CRecordingView(ViewClass c, int stock) : m_class(c), m_stock(stock)
    {
        // Registration happens in the constructor, so the registry knows the view before it has a
        // child frame. The destructor undoes it, which keeps a dead pointer out of the registry.
        ViewRegistry().AddView(CViewKinds::KindOfClass(c), this);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QString::fromLatin1(CViewKinds::KindOfClass(c)));
    }
    ~CRecordingView() override { ViewRegistry().RemoveView(this); }
    ViewClass GetViewClass() const override { return m_class; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    HWND GetFrameWindow() const override { return ChildFrameWindowOf(this, GetSafeHwnd()); }
    void ActivateFrame(int) override
    {
        ActivateChildFrameOf(this);
        ViewRegistry().SetActiveView(TRUE, this);
        setFocus();
    }
    int GetCurrentStock() override { return m_stock; }
    QWidget* widget() override { return this; }
    // What the dispatcher asks the view; unset, as a view without them.
    std::function<int()> screenType;
    std::function<void()> armDailyList;
    std::function<bool(UINT id, MenuState* state)> menuState;
    int ScreenType() override { return screenType ? screenType() : 0; }
    void ArmDailyList() override
    {
        if (armDailyList)
            armDailyList();
    }
    // With no hook set this yields false and leaves state untouched.
    bool MenuCommandState(UINT id, MenuState* state) override { return menuState && menuState(id, state); }
    // The typed calls, logged as the messages they stand for: 2231 to chart
    // screens and the fundamentals view, 2226 to text views, 2234 with a
    // screen command.
    void ShowGiven(const SecurityRef&) override { Log().push_back({m_class, 2231, 0, 0}); }
    void ShowWithCommand(const SecurityRef&, int command) override
    {
        // The command travels in wParam and the security is dropped, so a test can check which
        // command came but not for which security.
        Log().push_back({m_class, 2234, static_cast<WPARAM>(command), 0});
    }
    void ShowCurrentSecurity() override
    {
        Log().push_back({m_class, m_class == ViewClass::Txt ? 2226u : 2231u, 0, 0});
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_COMMAND is 273, below the range, so it needs its own test. 9001 is logged, while 1999
        // and 10000 are not, which keeps paint and focus traffic out of the log. Logged or not,
        // the message still goes on to the base class.
        if (message == WM_COMMAND || (message >= 2000 && message < 10000))
            Log().push_back({m_class, message, wParam, lParam});
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }

private:
    ViewClass m_class;
    int m_stock;
};

// The framework builds a new fixture for each test, so the recording vectors start empty without
// being cleared.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = program.winPath() + "V0002\\";
        // The folder must exist before tests write files below it; setting userFolder creates
        // nothing.
        QDir().mkpath(QString::fromStdString((program.path() / "V0002").string()));
        UserSettings() = UserSettingsRecord{};
        Shell().connect = ConnectConfig{};
        Shell().connect.hasWebInfo = 0;
        Shell().online = false;
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        DispatchShared() = DispatchState{};
        qortest::ResetTestCommands();
        qortest::ResetTestOutside();
        qortest::TestOutside().openUrl = [this](const std::string& url) {
            urls.push_back(url);
            return true;
        };
        qortest::TestOutside().startProgram = [this](const std::string& path, const std::string& args) {
            programs.push_back(path + " " + args);
            return 1;
        };
        qortest::TestCommands().runDialog = [this](UINT command, int mode) {
            // Packs both values into one number: command 611 with mode 0 becomes 6110. The two
            // stay separable while mode is 0 to 9.
            dialogs.push_back(static_cast<int>(command) * 10 + mode);
            return true;
        };
        Log().clear();
        // The factories are empty while the frame loads, so loading cannot open views through
        // them; the recording ones follow once the frame is shown.
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        // Answering IDOK at once keeps a modal box from halting the test, and the text is kept for
        // checking.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        // A failure here leaves SetUp early and skips the test body, but TearDown still runs.
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        for (const char* kind : kTemplateKinds) {
            const ViewClass c = CViewKinds::ClassOfKind(kind);
            ViewKinds().SetFactory(kind, [this, c] { return Open(c, -1) != nullptr; });
        }
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes first, while the message box and outside hooks are still in place. Those
        // hooks and the factories capture this fixture, so they must be cleared before it is
        // destroyed.
        frame.reset();
        plat::SetMessageBoxHook({});
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        qortest::ResetTestCommands();
        qortest::ResetTestOutside();
        ViewRegistry().Clear();
    }
    // Returns null if no child frame could be made; the view is then deleted, which also takes it
    // out of the registry.
    CRecordingView* Open(ViewClass c, int stock)
    {
        auto* v = new CRecordingView(c, stock);
        if (!frame->CreateChildFrame(v)) {
            delete v;
            return nullptr;
        }
        v->ActivateFrame(-1);
        QApplication::processEvents();
        // Offscreen the area tells of the activation only while the frame
        // is the active window; the registry follows it as the frame does.
        ViewRegistry().SetActiveView(TRUE, v);
        return v;
    }
    std::vector<Received> LogOf(ViewClass c) const
    {
        std::vector<Received> out;
        for (const Received& r : Log())
            if (r.viewClass == c)
                out.push_back(r);
        return out;
    }
    // Leaving out l still demands an lParam of 0; it does not match just any value.
    static bool Has(const std::vector<Received>& log, UINT message, WPARAM w, LPARAM l = 0)
    {
        for (const Received& r : log)
            if (r.message == message && r.wParam == w && r.lParam == l)
                return true;
        return false;
    }

    // Declared before the frame, so the folder is destroyed after it.
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> boxes;
    std::vector<std::string> urls, programs;
    std::vector<int> dialogs;
};


} // namespace disptest
