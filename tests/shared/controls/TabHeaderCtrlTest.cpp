/*
 * Tests CTabHeaderCtrl, a row of equally wide captions of which at most one is selected. The
 * Header fixture adds numbered captions and directs the selection message to an OwnerWindow, where
 * the tests count messages and read the chosen index. Caption width follows from the window width
 * and the number of captions, and both the click positions and the sampled pixels are worked out
 * from it.
 */
#include "shared/controls/bars/TabHeaderCtrl.h"

#include "ControlTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
constexpr UINT kSelect = 2577;

// The owner is declared first because it is the header's parent and must be destroyed after it.
// The minimum caption width of 18 is what the narrow case in the width test relies on.
struct Header {
    OwnerWindow owner;
    CTabHeaderCtrl header{&owner};
    explicit Header(int captions, int width = 300)
    {
        header.SetNotify(owner.GetSafeHwnd(), kSelect);
        header.SetMinTabWidth(18);
        header.setGeometry(0, 0, width, 22);
        for (int i = 0; i < captions; ++i)
            header.AddTab(("Tab" + std::to_string(i)).c_str());
        owner.show();
    }
};
} // namespace

TEST(TabHeader, CaptionsAreLimitedInCountAndLength)
{
    Header h(20);
    // Twenty captions are the maximum; a further one is refused and the existing ones stay.
    EXPECT_FALSE(h.header.AddTab("21st"));
    EXPECT_EQ(h.header.GetItemCount(), 20);
    EXPECT_STREQ(h.header.GetCaption(19), "Tab19");
    EXPECT_EQ(h.header.GetCaption(20), nullptr);

    Header g(0);
    const std::string sixty(60, 'x');
    EXPECT_TRUE(g.header.AddTab(sixty.c_str()));
    // Captions are cut to 48 bytes, so 60 become 48 and the call still succeeds.
    EXPECT_EQ(std::string(g.header.GetCaption(0)), std::string(48, 'x'));
    // A null caption is accepted and stored as an empty one.
    EXPECT_TRUE(g.header.AddTab(nullptr));
    EXPECT_STREQ(g.header.GetCaption(1), "");
    // 47 single bytes then a double-byte character: the character is not split.
    std::string mixed(47, 'a');
    mixed += "\xA4\xA4\xA4\xA4";
    g.header.AddTab(mixed.c_str());
    // The first double-byte character would take bytes 48 and 49. Only half of it fits, so the
    // caption ends at 47.
    EXPECT_EQ(std::strlen(g.header.GetCaption(2)), 47u);
}

TEST(TabHeader, CaptionWidthIsClampedBetweenMinAndMax)
{
    // The width is shared out and then clamped: 600 / 3 = 200 becomes 100, 30 / 3 = 10 becomes 18,
    // and 200 / 4 = 50 stays. With no captions the result is 0, with no division by the count.
    struct Case {
        int captions, width, expected;
    } cases[] = {{3, 600, 100}, {3, 30, 18}, {4, 200, 50}, {0, 200, 0}};
    for (const Case& c : cases) {
        Header h(c.captions, c.width);
        EXPECT_EQ(h.header.CaptionWidth(), c.expected) << c.captions << " in " << c.width;
    }
}

TEST(TabHeader, ClicksSelectOtherCaptionsOnly)
{
    Header h(3, 300); // 100 pixels each
    // The cases run in order on one header, so each depends on the selection left by the one
    // before. Caption 0 is selected at the start, which is why the click at 50 sends nothing; 299
    // is the last pixel of caption 2, already selected by then. The right button selects too.
    struct Case {
        Qt::MouseButton button;
        int x;
        int selected;  // -2: nothing sent
    } cases[] = {{Qt::LeftButton, 50, -2},  {Qt::LeftButton, 150, 1}, {Qt::RightButton, 250, 2},
                 {Qt::LeftButton, 250, -2}, {Qt::LeftButton, 299, -2}, {Qt::LeftButton, 0, 0}};
    for (const Case& c : cases) {
        const int before = h.owner.count(kSelect);
        QTest::mouseClick(&h.header, c.button, Qt::NoModifier, QPoint(c.x, 10));
        if (c.selected == -2) {
            EXPECT_EQ(h.owner.count(kSelect), before) << c.x;
        } else {
            ASSERT_EQ(h.owner.count(kSelect), before + 1) << c.x;
            EXPECT_EQ(h.owner.messages.back().wParam, static_cast<WPARAM>(c.selected));
            EXPECT_EQ(h.header.GetCurSel(), c.selected);
        }
    }
    // Right of the last caption when they are narrower than the window.
    Header wide(2, 600);
    // Two captions of at most 100 pixels end at 200, so 450 is empty space.
    QTest::mouseClick(&wide.header, Qt::LeftButton, Qt::NoModifier, QPoint(450, 10));
    EXPECT_EQ(wide.owner.count(kSelect), 0);
    // No captions: nothing.
    Header none(0);
    QTest::mouseClick(&none.header, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    EXPECT_EQ(none.owner.count(kSelect), 0);
}

TEST(TabHeader, PaintMarksTheCurrentCaption)
{
    // Captions are 100 pixels wide here, so the current one, index 1, covers x 100 to 199.
    Header h(4, 400);
    h.header.SetCurSel(1);
    QImage face = h.header.RenderFace();
    EXPECT_EQ(Px(face, 10, 20), 0x00D2D2D2u);                  // plain caption
    EXPECT_EQ(Px(face, 101, 5), 0x00808080u);                   // left line of the current one
    EXPECT_NE(Px(face, 150, 3), 0x00D2D2D2u);                  // its gradient band
    EXPECT_EQ(Px(face, 99, 8), 0x00D2D2D2u) << "no separator before the current caption";
    EXPECT_EQ(Px(face, 299, 8), 0x00808080u);                   // separator after caption 2
    // Red text only in the current caption.
    auto hasRed = [&](int x0, int x1) {
        for (int y = 0; y < face.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (Px(face, x, y) == 0x000000DCu)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasRed(100, 200));
    EXPECT_FALSE(hasRed(0, 100));
    // An index beyond the captions is stored as -1, no selection.
    h.header.SetCurSel(25);
    EXPECT_EQ(h.header.GetCurSel(), -1);
    face = h.header.RenderFace();
    EXPECT_FALSE(hasRed(0, 400));
    // A zero-size header paints nothing and does not fail.
    h.header.resize(0, 0);
    EXPECT_TRUE(h.header.RenderFace().isNull());
}
