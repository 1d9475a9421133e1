// A chart screen built before its view has its size: the trade list under
// the quote panel has no room then, and must still ask for its first page
// once the view is sized, as the screen opened from the grid is.

#include "tests/terminal/charts/ticks/TicksTestSupport.h"

#include "terminal/charts/views/ComView.h"

#include <gtest/gtest.h>

namespace tickstest {
namespace {

class ScreenFirstLoad : public TicksFixture {
protected:
    void TearDown() override
    {
        SetUnitConstructor(UT_ZST, nullptr);
        SetUnitConstructor(UT_FXT, nullptr);
        TicksFixture::TearDown();
    }
};

TEST_F(ScreenFirstLoad, TheTradeListAsksForItsFirstPageWhenTheViewGetsItsSize)
{
    ConnectTicks();
    SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_ZST); });
    SetUnitConstructor(UT_FXT, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_FXT); });
    struct Case {
        int width, height; // the view's size when the screen is built
        int code;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, 0x20100, "no size at all"},
        {1000, 300, 0x20100, "shorter than the quote panel"},
        {1000, 300, 0x10100, "intraday, shorter than the quote panel"},
        {1000, 600, 0x20100, "room from the start"},
    };
    const int16_t number = Number("000001", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_unique<CComView>();
        ASSERT_TRUE(view->OnCreate());
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(c.width, c.height));
        view->OnInitialUpdate();
        view->SetScreenCode(c.code, number);
        auto* list = dynamic_cast<CTickUnit*>(view->UnitAt(2));
        ASSERT_NE(list, nullptr);
        host->units[2] = list;
        Settle();
        ClearRequests();
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 800));
        Settle();
        if (c.height >= 600) {
            // Loaded at once; a resize asks again for nothing.
            EXPECT_TRUE(Seen(4037).empty());
        } else {
            EXPECT_EQ(Seen(4037).size(), 1u);
        }
        EXPECT_GT(list->list.held(), 0);
        // A later resize does not ask again.
        ClearRequests();
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(1100, 900));
        Settle();
        EXPECT_TRUE(Seen(4037).empty());
        host->units[2] = nullptr;
        if (c.height == 300 && c.code == 0x20100) {
            view->repaint();
            EXPECT_TRUE(SaveImage(view->grab().toImage(), "ticks_screen_first_load"));
        }
    }
}

} // namespace
} // namespace tickstest
