#include "terminal/lists/TipHelper.h"

#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockRecord.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>

namespace {

StockRecord Marked(const char* name)
{
    StockRecord s{};
    std::strcpy(s.code, "600036");
    s.market = 1;
    std::strcpy(s.name, name);
    s.mark = kMarkNote;
    return s;
}

} // namespace

TEST(TipHelper, HotRectsAndMoves)
{
    QWidget frame, viewA, viewB;
    CTipHelper tips(&frame);
    ASSERT_NE(tips.Create(), 0);
    StockRecord noted = Marked("NOTED");
    StockRecord plain = Marked("PLAIN");
    plain.mark = 0;

    tips.AddHotRect(RECT{10, 10, 30, 30}, nullptr, &viewA); // ignored
    EXPECT_TRUE(tips.HotRects().empty());
    tips.AddHotRect(RECT{10, 10, 30, 30}, &plain, &viewA);   // no mark text: passed over
    tips.AddHotRect(RECT{10, 10, 30, 30}, &noted, &viewA);
    tips.AddHotRect(RECT{100, 100, 120, 120}, &noted, nullptr);

    std::string text;
    EXPECT_TRUE(tips.GetTipTextAt(&text, 15, 15, &viewA));
    EXPECT_NE(text.find("NOTED"), std::string::npos);
    EXPECT_FALSE(tips.GetTipTextAt(&text, 15, 15, &viewB));
    // A rectangle without a window holds in every view.
    EXPECT_TRUE(tips.GetTipTextAt(&text, 105, 105, &viewB));

    tips.OnMouseMove(QPoint(15, 15), &viewA);
    EXPECT_FALSE(tips.ShownText().empty());
    tips.OnMouseMove(QPoint(18, 18), &viewB); // 3 pixels: nothing changes
    EXPECT_FALSE(tips.ShownText().empty());
    tips.OnMouseMove(QPoint(20, 15), &viewB); // 5 pixels in x: acts, nothing there for B
    EXPECT_TRUE(tips.ShownText().empty());

    // Any view's removal takes the window-less rectangle too.
    tips.RemoveWindowRects(&viewB);
    ASSERT_EQ(tips.HotRects().size(), 2u);
    EXPECT_FALSE(tips.GetTipTextAt(&text, 105, 105, &viewA));
    tips.RemoveWindowRects(&viewA);
    EXPECT_TRUE(tips.HotRects().empty());
}

TEST(TipHelper, NoOwnerNoTip)
{
    CTipHelper tips(nullptr);
    EXPECT_EQ(tips.Create(), 0);
    StockRecord noted = Marked("NOTED");
    tips.AddHotRect(RECT{0, 0, 50, 50}, &noted, nullptr);
    tips.OnMouseMove(QPoint(40, 40), nullptr);
    EXPECT_FALSE(tips.ShownText().empty()); // found, but there is no tip to show it
}
