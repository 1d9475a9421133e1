#pragma once
// Layout views on the generated market: a clock the tests set, the layout
// hooks and the process-wide layout values back at their defaults, layout
// files written into the temporary user folder's "pad\".

#include "tests/terminal/charts/ChartTestSupport.h"

#include "terminal/charts/views/ComView2.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"

#include <functional>
#include <memory>
#include <string>

namespace layouttest {

// The layout editor's dialogs and menu as a test answers them; one not set
// is cancelled or not shown.
class FakeLayoutDialogs final : public LayoutEditDialogs {
public:
    FakeLayoutDialogs() : m_route(this) {}
    std::function<int(QWidget* owner, int index, std::string* name, std::string* title, int* number)> nameDialog;
    std::function<std::string(QWidget* owner)> chooseFolder;
    std::function<void(CNewMenu& menu, int x, int y)> showMenu;

    int NameDialog(QWidget* owner, int index, std::string* name, std::string* title, int* number) override
    {
        return nameDialog ? nameDialog(owner, index, name, title, number) : IDCANCEL;
    }
    std::string ChooseFolder(QWidget* owner) override { return chooseFolder ? chooseFolder(owner) : std::string(); }
    void ShowMenu(CNewMenu& menu, int x, int y) override
    {
        if (showMenu)
            showMenu(menu, x, y);
    }

private:
    plat::ScopedRoute<LayoutEditDialogs> m_route;
};

// The shell as a layout test sets it: the trees it rebuilds.
class FakeLayoutShell final : public LayoutViewShell {
public:
    FakeLayoutShell() : m_route(this) {}
    std::function<void()> rebuildTrees;
    void RebuildTrees() override
    {
        if (rebuildTrees)
            rebuildTrees();
    }
    bool IsFirstFrame(QWidget*) override { return false; }
    bool HasWarningService() override { return false; }
    bool HasLevel2() override { return false; }

private:
    plat::ScopedRoute<LayoutViewShell> m_route;
};

class LayoutFixture : public charttest::ChartFixture {
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        LayoutClock() = [this] { return now; };
        LayoutLinkage() = 0;
        LayoutHoldUntil() = 0;
        CustomLayoutList().clear();
    }
    void TearDown() override
    {
        LayoutClock() = nullptr;
        LayoutLinkage() = 0;
        LayoutHoldUntil() = 0;
        CustomLayoutList().clear();
        ViewRegistry().m_currentView = nullptr;
        ChartFixture::TearDown();
    }
    void Pad(const std::string& title, const std::string& text) const { folder.write("pad/" + title + ".sp", text); }
    std::string PadFile(const std::string& name) const { return folder.read("pad/" + name); }
    // A view of a client area of that size, not shown.
    static std::unique_ptr<CComView2> Make(int width = 1000, int height = 600)
    {
        auto view = std::make_unique<CComView2>();
        view->clientArea = RECT{0, 0, width, height};
        return view;
    }
    // The path of a file of pad\ in the form the profile functions take.
    std::string PadPath(const std::string& name) const { return folder.winPath() + "pad\\" + name; }

    int64_t now = 1000;
};

inline void ExpectRect(const RECT& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

} // namespace layouttest
