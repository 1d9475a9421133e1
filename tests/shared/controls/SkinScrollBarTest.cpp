/*
 * Drives CSkinScrollBar with direct calls and simulated mouse input and checks its positions,
 * layout, notifications and colours. The Bar fixture puts the control into an OwnerWindow that
 * records what it receives, so a test can click and then count the WM_SKINSCROLL messages. Layout
 * is read from ThumbRect after RenderFace, which is why a change of range or position is followed
 * by a render before the rectangle is checked. Positions run from the minimum to one below the
 * limit, and the clamping tests push on both ends.
 */
#include "shared/controls/skin/SkinScrollBar.h"

#include "ControlTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The owner is declared before the bar because it is the bar's parent. Members are destroyed in
// reverse order, so the bar is gone before its parent would try to delete it as a child.
// Orientation 1 is horizontal, 0 vertical and -1 an inert bar.
struct Bar {
    OwnerWindow owner;
    CSkinScrollBar bar{&owner};
    Bar(int orientation, int w, int h, int min, int max)
    {
        bar.setGeometry(0, 0, w, h);
        bar.SetNotify(orientation, owner.GetSafeHwnd(), WM_SKINSCROLL, 77);
        bar.SetBaseColor(0x00FFFFFF);
        bar.SetRange(min, max, FALSE);
        owner.show();
        // Tests read ThumbRect straight after construction, so one render is done here first.
        bar.RenderFace();
    }
    int notes() const { return owner.count(WM_SKINSCROLL); }
    // Turns a distance along the bar into a point at half its thickness, so one number serves both
    // orientations: 195 is (195, 8) on a 200 x 16 bar and (8, 195) on a 16 x 200 one.
    QPoint along(int a) const { return bar.horizontal() ? QPoint(a, bar.height() / 2) : QPoint(bar.width() / 2, a); }
};

} // namespace

TEST(SkinScrollBar, RangeAndPositionAreClamped)
{
    Bar b(1, 300, 16, 0, 99);
    struct Case {
        int pos, expected;
    } cases[] = {{500, 99}, {-3, 0}, {42, 42}, {99, 99}};
    for (const Case& c : cases) {
        // SetPos returns 1 even when it has to clamp the value.
        EXPECT_EQ(b.bar.SetPos(c.pos, TRUE), 1);
        EXPECT_EQ(b.bar.GetPos(), c.expected) << c.pos;
    }
    // 0..0 is one position: no thumb, nothing to move to.
    b.bar.SetRange(0, 0, TRUE);
    // The limit is one past the last position, so the range 0..0 has the limit 1.
    EXPECT_EQ(b.bar.GetLimit(), 1);
    EXPECT_EQ(b.bar.GetPos(), 0);
    EXPECT_FALSE(b.bar.HasThumb());
    b.bar.RenderFace();
    EXPECT_TRUE(b.bar.ThumbRect().IsRectEmpty());
    // On a 300-pixel bar, 290 lies on the far arrow and 150 on the track. Neither may move the
    // position or send a message.
    QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(290));
    QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(150));
    EXPECT_EQ(b.bar.GetPos(), 0);
    EXPECT_EQ(b.notes(), 0);
    // A maximum below the minimum and the extremes never wrap.
    b.bar.SetRange(10, 3, FALSE);
    // The range 10..3 collapses to the single position 10, hence the limit 11.
    EXPECT_EQ(b.bar.GetLimit(), 11);
    EXPECT_EQ(b.bar.GetPos(), 10);
    b.bar.SetRange(INT32_MIN, INT32_MAX, FALSE);
    b.bar.SetPos(INT32_MAX, FALSE);
    EXPECT_EQ(b.bar.GetPos(), INT32_MAX - 1);
    // The span of this range does not fit in an int, and painting has to cope with that too.
    b.bar.RenderFace();
}

TEST(SkinScrollBar, ExtremeRangesPaintAndDragInside)
{
    // The limit is held in an int, so INT32_MAX itself is never a position.
    struct Case {
        int min, max, top;
    } cases[] = {{INT32_MIN, INT32_MAX, INT32_MAX - 1},
                 {INT32_MIN, INT32_MIN + 1, INT32_MIN + 1},
                 {INT32_MAX - 2, INT32_MAX, INT32_MAX - 1},
                 {-5, 5, 5}};
    for (const Case& c : cases) {
        // 334 pixels are a 300-pixel track, two 16-pixel arrows and one border pixel at each end.
        Bar b(1, 334, 16, c.min, c.max);
        ASSERT_TRUE(b.bar.HasThumb()) << c.min;
        b.bar.SetPos(c.max, FALSE);
        b.bar.RenderFace();
        // At the last position the thumb touches the far arrow, at 334 - 17 = 317; at the first it
        // starts at 17, behind the near one.
        EXPECT_EQ(b.bar.ThumbRect().right, b.bar.width() - 17) << c.min;
        b.bar.SetPos(c.min, FALSE);
        b.bar.RenderFace();
        EXPECT_EQ(b.bar.ThumbRect().left, 17) << c.min;
        QTest::mousePress(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(b.bar.ThumbRect().CenterPoint().x));
        ASSERT_TRUE(b.bar.dragging()) << c.min;
        // 400 is beyond the bar's end and -50 before its start. A drag that leaves the bar must
        // stop at the outermost positions, and the upper one is c.top, not always c.max.
        MoveMouse(&b.bar, 400, 8, Qt::LeftButton);
        EXPECT_EQ(b.bar.GetPos(), c.top) << c.min;
        MoveMouse(&b.bar, -50, 8, Qt::LeftButton);
        EXPECT_EQ(b.bar.GetPos(), c.min) << c.min;
        QTest::mouseRelease(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(0));
    }
}

TEST(SkinScrollBar, ArrowsAndThumbAppearBySize)
{
    // The arrows and borders take 34 pixels, so a width of 34 leaves no track and shows no arrows,
    // while 35 does. The thumb needs 43 pixels of track: 77 - 34 is enough and 76 - 34 is not.
    struct Case {
        int w, h;
        bool arrows, thumb;
    } cases[] = {{76, 16, true, false}, {77, 16, true, true}, {34, 16, false, false}, {35, 16, true, false},
                 {0, 0, false, false}};
    for (const Case& c : cases) {
        Bar b(1, c.w, c.h, 0, 9);
        EXPECT_EQ(b.bar.HasArrows(), c.arrows) << c.w;
        EXPECT_EQ(b.bar.HasThumb(), c.thumb) << c.w;
        EXPECT_EQ(!b.bar.ThumbRect().IsRectEmpty(), c.thumb) << c.w;
    }
    // 1000 positions on a 300-pixel track: the 40-pixel minimum thumb.
    Bar big(1, 300 + 2 * 16 + 2, 16, 0, 999);
    // A proportional thumb would be 300 / 1000, less than a pixel, so the minimum takes over.
    EXPECT_EQ(big.bar.ThumbLength(), 40);
    EXPECT_EQ(big.bar.ThumbRect().left, 17);
    big.bar.SetPos(999, FALSE);
    big.bar.RenderFace();
    EXPECT_EQ(big.bar.ThumbRect().right, big.bar.width() - 17);
    // Ten positions on the same track: 30 pixels each, rounded, above the minimum.
    Bar few(1, 334, 16, 0, 9);
    // 300 / 10 is 30, so the 40-pixel minimum applies here as well.
    EXPECT_EQ(few.bar.ThumbLength(), 40);
    Bar two(1, 334, 16, 0, 1);
    // 300 / 2 is 150, well above the minimum, so the proportional length is used.
    EXPECT_EQ(two.bar.ThumbLength(), 150);
}

TEST(SkinScrollBar, ArrowClicksStepOnceAndNotifyOnlyOnChange)
{
    for (int orientation : {1, 0}) {
        const bool h = orientation == 1;
        Bar b(orientation, h ? 200 : 16, h ? 16 : 200, 0, 20);
        // The near arrow at position 0 has nowhere to go, so no message is sent.
        QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(5));
        EXPECT_EQ(b.bar.GetPos(), 0);
        EXPECT_EQ(b.notes(), 0) << orientation;
        QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(195));
        EXPECT_EQ(b.bar.GetPos(), 1);
        ASSERT_EQ(b.notes(), 1);
        // wParam carries the new position and lParam the value given to SetNotify, 77 in the
        // fixture.
        EXPECT_EQ(b.owner.messages.back().wParam, 1u);
        EXPECT_EQ(b.owner.messages.back().lParam, 77);
        // A double click delivers several mouse events, so the test sets a lower bound and not an
        // exact step count.
        QTest::mouseDClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(195));
        EXPECT_GE(b.bar.GetPos(), 2);
        // SetPos is silent.
        const int before = b.notes();
        b.bar.SetPos(20, TRUE);
        EXPECT_EQ(b.notes(), before);
        QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(195));
        EXPECT_EQ(b.notes(), before) << "at the end nothing changes";
    }
}

TEST(SkinScrollBar, DraggingTheThumbFollowsTheMouse)
{
    Bar b(1, 334, 16, 0, 99);
    // Track 300 (A = 14, from x 15 to 319), thumb 40, 260 pixels for 99 steps.
    QTest::mousePress(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(167));
    EXPECT_TRUE(b.bar.dragging());
    const int mid = b.bar.GetPos();
    EXPECT_NEAR(mid, 50, 2);
    MoveMouse(&b.bar, 400, 8, Qt::LeftButton);
    EXPECT_EQ(b.bar.GetPos(), 99);
    MoveMouse(&b.bar, -50, 8, Qt::LeftButton);
    EXPECT_EQ(b.bar.GetPos(), 0);
    QTest::mouseRelease(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(0));
    EXPECT_FALSE(b.bar.dragging());
    const int notes = b.notes();
    // This move has no button held, so it must not send anything.
    MoveMouse(&b.bar, 200, 8);
    EXPECT_EQ(b.notes(), notes) << "no drag after release";
    EXPECT_EQ(b.owner.messages.back().wParam, 0u);
}

TEST(SkinScrollBar, InertBarDrawsNothingAndIgnoresClicks)
{
    Bar b(-1, 200, 16, 0, 50);
    const QImage face = b.bar.RenderFace();
    // Sampling every seventh pixel of row 8 crosses the places where arrows, track and thumb would
    // be; all must match the corner.
    const COLORREF first = Px(face, 0, 0);
    for (int x = 0; x < face.width(); x += 7)
        EXPECT_EQ(Px(face, x, 8), first);
    QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(195));
    QTest::mouseClick(&b.bar, Qt::LeftButton, Qt::NoModifier, b.along(100));
    EXPECT_EQ(b.bar.GetPos(), 0);
    EXPECT_EQ(b.notes(), 0);
}

TEST(SkinScrollBar, ColoursFollowTheBase)
{
    CSkinScrollBar bar;
    bar.SetBaseColor(0x00303030);
    // With a dark base, entry 1 is the base colour itself and the other shades checked here are
    // lighter.
    EXPECT_EQ(bar.Colors()[1], 0x00303030u);
    EXPECT_EQ(bar.Colors()[8], 0x00A2958Eu);
    EXPECT_EQ(bar.Colors()[9], 0x00B0A69Fu);
    bar.SetBaseColor(0x00306430); // one channel at 100: the light palette
    EXPECT_EQ(bar.Colors()[0], 0x00DCDCDCu);
    EXPECT_EQ(bar.Colors()[9], 0x00FFFFFFu);
}

TEST(SkinScrollBar, PixelsOfTrackArrowsAndThumb)
{
    Bar b(1, 200, 16, 0, 9);
    const QImage face = b.bar.RenderFace();
    EXPECT_EQ(Px(face, 0, 0), 0x00DCDCDCu);      // border
    EXPECT_EQ(Px(face, 199, 15), 0x00DCDCDCu);
    EXPECT_EQ(Px(face, 1, 6), 0x00BDB4B4u);       // arrow's light edge
    EXPECT_EQ(Px(face, 2, 2), 0x00F0F0F0u);       // arrow's face fill ring
    const CRect t = b.bar.ThumbRect();
    EXPECT_EQ(Px(face, t.left + 1, t.bottom - 1), 0x00A29594u); // thumb's dark edge
    EXPECT_EQ(Px(face, t.left + 1, 2), 0x00F0F0F0u);             // face fill ring
    // The track between arrow and thumb is neither.
    const COLORREF track = Px(face, (t.right + 183) / 2, 8);
    EXPECT_NE(track, 0x00F0F0F0u);
    // A vertical bar lays out the same along y.
    Bar v(0, 16, 200, 0, 9);
    // Across the bar the thumb keeps one border pixel; along it, the border and the 16-pixel arrow
    // come first.
    EXPECT_EQ(v.bar.ThumbRect().left, 1);
    EXPECT_EQ(v.bar.ThumbRect().top, 17);
}
