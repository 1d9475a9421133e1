// The grid panes' own scroll bar: geometry, arrows, dragging, the notices
// to the owner and its faces.

#include "account_plugin/ui/PaneScrollBar.h"

#include "tests/account_plugin/ui/UiTestSupport.h"

#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <climits>
#include <vector>

using namespace moxavel;

namespace {

constexpr UINT kNotice = 0x0400 + 77;

class Owner : public QWidget, public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == kNotice)
            positions.push_back(int(wParam));
        return 0;
    }
    QWidget* widget() override { return this; }
    std::vector<int> positions;
};

// MAKELPARAM keeps 16 bits of each coordinate, so At(-50, 8) holds 65486 in its low word; the bar
// has to read it as signed, or a drag past the start would look like one past the end.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// The owner is declared before the bar, so its window handle exists when SetNotify takes it, and
// the bar is destroyed first.
struct Bar {
    Owner owner;
    CPaneScrollBar bar;
    Bar(int orientation, int w, int h, int maximum)
    {
        bar.resize(w, h);
        bar.SetNotify(orientation, owner.GetSafeHwnd(), kNotice);
        bar.SetRange(0, maximum);
    }
};

} // namespace

TEST(PaneScrollBar, GeometryAndThumbColour)
{
    Bar b(1, 240, 16, 99);
    const CPaneScrollBar::Geometry geo = b.bar.Measure();
    EXPECT_EQ(geo.g, 12);
    // The two ends take 34 pixels of the length together, 17 of them before the track as
    // ThumbStart(0) shows, so 240 leaves 206.
    EXPECT_EQ(geo.track, 206);
    EXPECT_DOUBLE_EQ(geo.thumb, 48.0);
    // A hundred positions have 99 gaps, so the thumb's free travel of 158 pixels divided by 99
    // gives about 1.596 pixels a position.
    EXPECT_DOUBLE_EQ(geo.step, (206.0 - 48.0) / 99.0);
    EXPECT_EQ(b.bar.ThumbStart(0), 17);
    EXPECT_EQ(b.bar.ThumbStart(10), 17 + int(10 * geo.step));
    const QImage face = b.bar.RenderFace();
    // The thumb's edge is 0x0500FF, not pure red.
    EXPECT_EQ(moxtest::PixelAt(face, 17, 5), RGB(255, 0, 5));
    EXPECT_EQ(moxtest::PixelAt(face, 0, 0), CPaneScrollBar::kDefaultBorder);
    EXPECT_EQ(moxtest::PixelAt(face, 150, 5), CPaneScrollBar::kDefaultFace);
    moxtest::SaveGallery(face, "scrollbar_horizontal");
    b.bar.SetPos(99);
    moxtest::SaveGallery(b.bar.RenderFace(), "scrollbar_horizontal_end");

    Bar v(0, 16, 240, 9);
    const QImage vface = v.bar.RenderFace();
    EXPECT_EQ(moxtest::PixelAt(vface, 5, v.bar.ThumbStart(0)), RGB(255, 0, 5));
    moxtest::SaveGallery(vface, "scrollbar_vertical");
}

TEST(PaneScrollBar, ManyPositionsKeepTheMinimumThumb)
{
    Bar b(1, 234, 16, 999);
    const CPaneScrollBar::Geometry geo = b.bar.Measure();
    EXPECT_EQ(geo.track, 200);
    // With 1000 positions on 200 pixels the thumb stays at 4 * 12 = 48, which leaves about 0.15
    // pixel a position, so several positions share one place of the thumb.
    EXPECT_DOUBLE_EQ(geo.thumb, 4.0 * geo.g);
}

TEST(PaneScrollBar, ArrowsStepAndStopAtTheEnds)
{
    Bar b(1, 240, 16, 99);
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 8)); // back at position 0
    EXPECT_TRUE(b.owner.positions.empty());
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(235, 8));
    // A quick second click arrives as a double-click message in place of a button press, so it has
    // to step as well or fast clicking would lose steps.
    b.bar.OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(235, 8));
    EXPECT_EQ(b.owner.positions, (std::vector<int>{1, 2}));
    b.bar.SetPos(99);
    b.owner.positions.clear();
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(235, 8)); // forward at the last position
    EXPECT_TRUE(b.owner.positions.empty());
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 8));
    EXPECT_EQ(b.owner.positions, (std::vector<int>{98}));
}

TEST(PaneScrollBar, DragFollowsThePointerOnlyWhilePressed)
{
    Bar b(1, 240, 16, 99);
    b.bar.OnMessage(WM_MOUSEMOVE, 0, At(100, 8)); // no press: nothing
    EXPECT_TRUE(b.owner.positions.empty());
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 8));
    EXPECT_TRUE(b.bar.dragging());
    EXPECT_TRUE(b.owner.positions.empty()); // the press itself moves nothing
    const double step = b.bar.Measure().step;
    b.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(100, 8));
    ASSERT_EQ(b.owner.positions.size(), 1u);
    // The position comes from where the pointer is, not from how far it moved since the press at
    // 50: 84 / 1.596 is 52.6, cut to 52, where the distance of 50 would give 31.
    EXPECT_EQ(b.owner.positions[0], int((100 - 2 - 2 - 12) / step));
    b.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(100, 8)); // same place: nothing more
    b.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(5000, 8));
    b.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(-50, 8));
    EXPECT_EQ(b.owner.positions.back(), 0);
    // 5000 and -50 lie beyond the track, and the notices show them held to the last and the first
    // position, 99 and 0.
    EXPECT_EQ(b.owner.positions[b.owner.positions.size() - 2], 99);
    b.bar.OnMessage(WM_LBUTTONUP, 0, At(0, 8));
    EXPECT_FALSE(b.bar.dragging());
    const size_t n = b.owner.positions.size();
    b.bar.OnMessage(WM_MOUSEMOVE, 0, At(150, 8));
    EXPECT_EQ(b.owner.positions.size(), n);
}

// One position, or a track no longer than the thumb, leaves nothing to drag
// to (no division by zero or by a negative step).
TEST(PaneScrollBar, NoPositionToDragTo)
{
    Bar one(1, 240, 16, 0);
    one.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 8));
    one.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(150, 8));
    EXPECT_TRUE(one.owner.positions.empty());
    EXPECT_EQ(one.bar.position(), 0);

    Bar tight(1, 60, 16, 99);
    // 60 pixels less the 34 of the ends leave 26, shorter than the thumb's 48, so the step is -22
    // / 99; the presses below prove nothing unless this holds, hence the ASSERT.
    ASSERT_LE(tight.bar.Measure().step, 0.0);
    tight.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(30, 8));
    tight.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(40, 8));
    EXPECT_TRUE(tight.owner.positions.empty());
}

TEST(PaneScrollBar, RangesAtTheEdges)
{
    Bar b(1, 240, 16, -1);
    EXPECT_EQ(b.bar.count(), 1);
    // One position: a plain face, no border, arrows or thumb.
    const QImage face = b.bar.RenderFace();
    EXPECT_EQ(moxtest::CountColour(face, CPaneScrollBar::kDefaultFace), 240 * 16);
    moxtest::SaveGallery(face, "scrollbar_one_position");

    b.bar.SetRange(0, INT_MAX);
    // The count is otherwise the maximum plus one, which would overflow an int here, so it stays
    // at INT_MAX and the last position is INT_MAX - 1.
    EXPECT_EQ(b.bar.count(), INT_MAX);
    b.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 8));
    b.bar.OnMessage(WM_MOUSEMOVE, MK_LBUTTON, At(239, 8));
    b.bar.OnMessage(WM_LBUTTONUP, 0, At(239, 8));
    EXPECT_GE(b.bar.position(), 0);
    EXPECT_LT(b.bar.position(), INT_MAX);
    b.bar.RenderFace();

    b.bar.SetRange(0, -7);
    EXPECT_EQ(b.bar.count(), 1);
    // The shorter range must also pull back the position the drag left, as only 0 remains.
    EXPECT_EQ(b.bar.position(), 0);
    EXPECT_EQ(b.bar.SetPos(-5), 1);
    EXPECT_EQ(b.bar.position(), 0);
    b.bar.SetRange(0, 9);
    b.bar.SetPos(50);
    EXPECT_EQ(b.bar.position(), 9);

    Bar none(-1, 240, 16, 99);
    none.bar.OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(235, 8));
    EXPECT_TRUE(none.owner.positions.empty());
    none.bar.resize(0, 0);
    none.bar.SetNotify(1, none.owner.GetSafeHwnd(), kNotice);
    none.bar.RenderFace(); // a bar of no size paints nothing and does not fail
}
