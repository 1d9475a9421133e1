// Editing a custom layout inside the terminal's frame: what the edit menu
// asks of the quote server and of the frame's first screen.
#include "DispatchTestSupport.h"

#include "terminal/charts/views/ComView2.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/link/HqProtocol.h"

#include "platform/fs/Path.h"

#include <QPointer>

#include <filesystem>
#include <fstream>

using namespace disptest;

namespace {

class LayoutEdit : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        pad = program.path() / "V0002" / "pad";
        std::filesystem::create_directories(pad);
        HqServer().flags = 0;
    }
    void TearDown() override
    {
        HqServer().flags = 0;
        Shell().firstChildFrame = nullptr;
        Dispatcher::TearDown();
    }
    // A layout of one unit in the user's pad folder, opened in a view of
    // the frame.
    CComView2* OpenLayoutView(const std::string& title)
    {
        std::ofstream(pad / (title + ".sp")) << "[DEAFULTGP]\r\nName=" << title
                                              << "\r\nUnitNum=1\r\n[STEP0]\r\nUnitType=ZST_UNIT\r\n";
        LoadCustomLayoutList();
        auto* view = new CComView2;
        if (!frame->CreateChildFrame(view)) {
            delete view;
            return nullptr;
        }
        view->OpenLayout(FindCustomLayoutIndex(title.c_str()), 0);
        QApplication::processEvents();
        return view;
    }
    std::filesystem::path pad;
};

TEST_F(LayoutEdit, TheServerWarningUnitFollowsTheServersService)
{
    CComView2* view = OpenLayoutView("One");
    ASSERT_NE(view, nullptr);
    view->editMode = 1;
    EXPECT_FALSE(view->QueryCommand(33434).enabled);
    HqServer().flags = 0x20;
    EXPECT_TRUE(view->QueryCommand(33434).enabled);
}

// Deleting a layout closes its frame unless that frame is the first screen.
TEST_F(LayoutEdit, DeletingKeepsTheFirstScreensFrame)
{
    const struct {
        const char* title;
        bool first;
    } cases[] = {{"Start", true}, {"Other", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QPointer<CComView2> view = OpenLayoutView(c.title);
        ASSERT_TRUE(view);
        Shell().firstChildFrame = c.first ? view->GetFrameWindow() : nullptr;
        QPointer<QMdiSubWindow> sub = plat::FrameOf(view);
        ASSERT_TRUE(sub);
        view->DeleteLayout();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        EXPECT_FALSE(std::filesystem::exists(pad / (std::string(c.title) + ".sp")));
        EXPECT_EQ(sub && sub->isVisible(), c.first);
        if (sub)
            sub->close();
        QApplication::processEvents();
    }
}

} // namespace
