/*
 * Drives CSkinButton with synthetic mouse and key events and checks its visual state, the messages
 * its owner receives, its window region and its painted face. The skin is made of plain coloured
 * bitmaps registered by name, so one pixel tells which state was drawn. A fixture registers these,
 * loads them into a button and shows its owner. Visual states are 0 normal, 1 hot and 2 down,
 * whereas bitmaps and font heights are passed in the order normal, down, hot.
 */
#include "shared/controls/skin/SkinButton.h"

#include "shared/controls/ControlResources.h"

#include "ControlTestSupport.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// The see-through colour as a COLORREF. It has to match the QColor(0, 255, 0) painted into the
// test bitmaps, or no corner would be cut out.
constexpr COLORREF kGreen = 0x0000FF00;

// A cap of 6 x 20 in one colour with its outer corner column see-through
// in the top and bottom four rows.
QImage Cap(QColor colour, bool leftCap)
{
    QImage img(6, 20, QImage::Format_RGB32);
    img.fill(colour);
    for (int y = 0; y < 20; ++y)
        if (y < 4 || y >= 16)
            img.setPixelColor(leftCap ? 0 : 5, y, QColor(0, 255, 0));
    return img;
}

// Contains no see-through pixel, so a region cut from it is a full rectangle unless a test adds
// one.
QImage Middle(QColor colour, int width = 4)
{
    QImage img(width, 20, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Registers the nine bitmaps "sb.<slot>": normal red, down blue, hot yellow.
void RegisterSkin()
{
    const QColor colours[3] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
    // A slot is s * 3 plus the part: 0 left cap, 1 right cap, 2 middle. The down look therefore
    // sits in slots 3 to 5 and the hot look in 6 to 8.
    for (int s = 0; s < 3; ++s) {
        controls::SetBitmapResource("sb." + std::to_string(s * 3 + 0), Cap(colours[s], true));
        controls::SetBitmapResource("sb." + std::to_string(s * 3 + 1), Cap(colours[s], false));
        controls::SetBitmapResource("sb." + std::to_string(s * 3 + 2), Middle(colours[s]));
    }
}

// The position in this array is the slot number, so the order must follow the numbering used by
// RegisterSkin.
const char* const kNames[9] = {"sb.0", "sb.1", "sb.2", "sb.3", "sb.4", "sb.5", "sb.6", "sb.7", "sb.8"};

// The owner is declared first, so it exists when the button's constructor takes its address and
// outlives the button. The skin has to be registered before LoadStateBitmaps looks the names up.
// Refresh comes last, once the size is set, because the region depends on the width.
struct Fixture {
    OwnerWindow owner;
    CSkinButton button;
    Fixture(int style, BOOL region = FALSE, int width = 60)
        : button(900, "OK", style, DT_CENTER | DT_VCENTER, region, kGreen, &owner)
    {
        RegisterSkin();
        button.LoadStateBitmaps(kNames);
        button.setGeometry(10, 10, width, 20);
        owner.show();
        button.Refresh();
    }
    // Pumps first so that waiting messages reach the owner. The count covers the time since the
    // owner's record was last emptied, not since the last call.
    int clicks() { plat::PumpMessages(); return owner.count(WM_SKINBUTTON_CLICKED); }
    // The default point is the centre of a button 60 wide and 20 high.
    void hover(int x = 30, int y = 10)
    {
        MoveMouse(&button, x, y);
        plat::PumpMessages();
    }
    void leave()
    {
        LeaveWidget(&button);
        plat::PumpMessages();
    }
};

// Sends a press or a release on its own, so a test can also give a release that had no press
// before it.
void Key(QWidget* w, QEvent::Type type, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(type, Qt::Key_Space, mods, u" "_qs);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Takes a fresh button of each listed kind through hover, press, release and leave. A push button
// falls back to hot and then normal, while a latch button stays down after the release. A tab
// stays hot during the press and goes down on the release. A push button that was checked
// beforehand shows down at each step.
TEST(SkinButton, StatesOfEachStyleThroughHoverPressAndLeave)
{
    struct Case {
        int style;
        bool checkedFirst;
        int hot, pressed, released, left;  // visual states after each step
        bool checkedAfter;
    } cases[] = {
        {CSkinButton::PushButton, false, 1, 2, 1, 0, false},
        {CSkinButton::IconButton, false, 1, 2, 1, 0, false},
        {CSkinButton::Tab, false, 1, 1, 2, 2, true},  // a checked tab keeps the down look
        {CSkinButton::LatchButton, false, 1, 2, 2, 2, true},
        {CSkinButton::PushButton, true, 2, 2, 2, 2, true},
    };
    for (const Case& c : cases) {
        Fixture f(c.style);
        if (c.checkedFirst)
            f.button.SetCheck(TRUE);
        f.hover();
        EXPECT_EQ(f.button.GetVisualState(), c.hot) << c.style;
        QTest::mousePress(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        EXPECT_EQ(f.button.GetVisualState(), c.pressed) << c.style;
        QTest::mouseRelease(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        EXPECT_EQ(f.button.GetVisualState(), c.released) << c.style;
        EXPECT_EQ(f.clicks(), 1) << c.style;
        // The lParam of the last recorded message carries the id given to the button's
        // constructor.
        EXPECT_EQ(f.owner.messages.back().lParam, 900);
        f.leave();
        EXPECT_EQ(f.button.GetVisualState(), c.left) << c.style;
        // The double negation turns the BOOL into a bool, so that it compares with the table's
        // value.
        EXPECT_EQ(!!f.button.GetCheck(), c.checkedAfter) << c.style;
    }
}

TEST(SkinButton, ReleaseOutsideRestoresWithoutClicking)
{
    for (bool checked : {false, true}) {
        Fixture f(CSkinButton::PushButton);
        f.button.SetCheck(checked);
        QTest::mousePress(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        QTest::mouseRelease(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        EXPECT_EQ(f.clicks(), 0);
        // The look goes back to what the check says, down for a checked button and normal
        // otherwise.
        EXPECT_EQ(f.button.GetVisualState(), checked ? 2 : 0);
    }
}

TEST(SkinButton, RegionIsCutFromTheBitmaps)
{
    Fixture f(CSkinButton::PushButton, TRUE);
    // The caps are 6 wide, so the left one covers columns 0 to 5 and the right one 54 to 59. Just
    // the outer column of each is see-through, in rows 0 to 3 and 16 to 19, which is why (1, 0) is
    // inside but (59, 19) is not.
    const QRegion& r = f.button.WindowRegion();
    EXPECT_FALSE(r.contains(QPoint(0, 0)));   // see-through corner of the left cap
    EXPECT_TRUE(r.contains(QPoint(0, 10)));
    EXPECT_TRUE(r.contains(QPoint(1, 0)));
    EXPECT_FALSE(r.contains(QPoint(59, 19))); // right cap's corner
    EXPECT_TRUE(r.contains(QPoint(30, 0)));   // middle: a plain rectangle (bitmap 4 wide, gap 48)
    // A release inside the box but outside the shape does not click.
    QTest::mousePress(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    // Row 1 of column 0 is in the cut corner. One column further right, the second release lands
    // on the shape and clicks.
    QTest::mouseRelease(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(0, 1));
    EXPECT_EQ(f.clicks(), 0);
    QTest::mousePress(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    QTest::mouseRelease(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(f.clicks(), 1);
}

TEST(SkinButton, MiddleRegionUsesTheBitmapOnlyWhenItFitsExactly)
{
    // Width 16: the gap between the caps is exactly the middle's 4 pixels.
    Fixture f(CSkinButton::PushButton, TRUE, 16);
    // This middle has one see-through pixel at (2, 0). The middle starts at x = 6, so in the
    // button that pixel is (8, 0).
    controls::SetBitmapResource("sb.mid", [] {
        QImage m = Middle(QColor(200, 0, 0));
        m.setPixelColor(2, 0, QColor(0, 255, 0));
        return m;
    }());
    const char* names[9] = {"sb.0", "sb.1", "sb.mid", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    f.button.LoadStateBitmaps(names);
    EXPECT_FALSE(f.button.BuildRegion(0).contains(QPoint(8, 0)));
    EXPECT_TRUE(f.button.BuildRegion(0).contains(QPoint(8, 1)));
    // Width 17 leaves a gap of 5 and width 15 a gap of 3. Neither equals the bitmap's 4, so the
    // middle becomes a plain rectangle and the hole is gone.
    f.button.resize(17, 20);
    EXPECT_TRUE(f.button.BuildRegion(0).contains(QPoint(8, 0)));
    f.button.resize(15, 20);
    EXPECT_TRUE(f.button.BuildRegion(0).contains(QPoint(8, 0)));
    // Without any width there is nothing to cut, and the region must be empty.
    f.button.resize(0, 20);
    EXPECT_TRUE(f.button.BuildRegion(0).isEmpty());
}

TEST(SkinButton, SpaceBarClicksUnlessCtrlOrAltIsHeld)
{
    struct Case {
        Qt::KeyboardModifiers mods;
        int clicks;
    } cases[] = {{Qt::NoModifier, 1}, {Qt::ControlModifier, 0}, {Qt::AltModifier, 0}, {Qt::ShiftModifier, 1}};
    for (const Case& c : cases) {
        Fixture f(CSkinButton::PushButton);
        Key(&f.button, QEvent::KeyPress, c.mods);
        // The button goes down whichever modifier is held; Ctrl and Alt just keep the release from
        // counting as a click.
        EXPECT_EQ(f.button.GetVisualState(), 2);
        Key(&f.button, QEvent::KeyRelease, c.mods);
        EXPECT_EQ(f.clicks(), c.clicks) << int(c.mods);
    }
    Fixture latch(CSkinButton::LatchButton);
    // The release alone latches the button, with no key press before it.
    Key(&latch.button, QEvent::KeyRelease, Qt::NoModifier);
    EXPECT_TRUE(latch.button.GetCheck());
    EXPECT_EQ(latch.button.GetVisualState(), 2);
}

TEST(SkinButton, SettingsAndCheckedPulse)
{
    Fixture f(CSkinButton::PushButton);
    // -1 for the second and third height means that the first one is used for these states as
    // well.
    f.button.SetFontHeights(14, -1, -1);
    for (int s : {0, 1, 2})
        EXPECT_EQ(f.button.FontHeight(s), 14);
    f.button.SetFontHeights(14, 16, 18);
    // Heights are given as normal, down, hot but read by visual state, so state 2 returns the
    // second argument and state 1 the third.
    EXPECT_EQ(f.button.FontHeight(2), 16);
    EXPECT_EQ(f.button.FontHeight(1), 18);
    f.button.SetTipText("tip");
    f.hover();
    EXPECT_EQ(f.button.toolTip(), u"tip"_qs);
    // Checked: the parent hears 2026 on the 50 ms timer, unchecked it does not.
    f.button.SetCheck(TRUE);
    // Waiting for two messages shows that the pulse repeats; the 5 seconds are an upper limit and
    // are used up just when it fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { plat::PumpMessages(); return f.owner.count(WM_SKINBUTTON_CHECKED) >= 2; }, 5000));
    f.button.SetCheck(FALSE);
    // Pulses sent before the uncheck may still be queued. They are delivered and then cleared, so
    // they cannot be counted as new ones.
    plat::PumpMessages();
    f.owner.messages.clear();
    // 120 ms spans two periods of the 50 ms timer, enough for a timer still running to show
    // itself.
    QTest::qWait(120);
    plat::PumpMessages();
    EXPECT_EQ(f.owner.count(WM_SKINBUTTON_CHECKED), 0);
}

TEST(SkinButton, FacesOfEachStateAndPlaceholders)
{
    Fixture f(CSkinButton::PushButton);
    QImage face = f.button.RenderFace();
    // Columns 3 and 57 lie in the left and right cap, and column 30 in the middle, which is
    // stretched from 4 to 48 pixels.
    EXPECT_EQ(Px(face, 3, 10), RGB(200, 0, 0));
    EXPECT_EQ(Px(face, 57, 10), RGB(200, 0, 0));
    EXPECT_EQ(Px(face, 30, 1), RGB(200, 0, 0));  // stretched middle
    f.hover();
    EXPECT_EQ(Px(f.button.RenderFace(), 3, 10), RGB(200, 200, 0));
    QTest::mousePress(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_EQ(Px(f.button.RenderFace(), 3, 10), RGB(0, 0, 200));
    QTest::mouseRelease(&f.button, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));

    // Missing bitmaps: a plain face per state, and nothing fails.
    OwnerWindow owner;
    CSkinButton bare(901, "Bare", CSkinButton::LatchButton, 0, TRUE, kGreen, &owner);
    // These names are never registered and the remaining slots are null, so both ways of lacking a
    // bitmap are covered.
    const char* missing[9] = {"none.0", "none.1", "none.2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    bare.LoadStateBitmaps(missing);
    bare.SetIconBitmap("none.icon");
    bare.setGeometry(0, 0, 50, 20);
    owner.show();
    const QImage normal = bare.RenderFace();
    bare.SetCheck(TRUE);
    const QImage down = bare.RenderFace();
    EXPECT_NE(normal, down);
    EXPECT_EQ(Px(down, 0, 0), 0x00808080u); // sunken frame of a latched button
    // At zero size the face is a null image, and Refresh has to cope with that too.
    bare.resize(0, 0);
    EXPECT_TRUE(bare.RenderFace().isNull());
    bare.Refresh();
}

TEST(SkinButton, CopiedBitmapsAreIndependent)
{
    auto* shared = new CBitmap;
    shared->FromImage(Middle(QColor(10, 20, 30), 8));
    CBitmap* sources[9] = {nullptr, nullptr, shared, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    CSkinButton a(1, "a", CSkinButton::Tab, 0, FALSE, kGreen);
    a.CopyStateBitmaps(sources);
    // The source is deleted before the copy is looked at, so the checks pass on the button's own
    // bitmap.
    delete shared;
    // Stops the test on null, because the next line dereferences the pointer. A null source leaves
    // its slot null, as the last check shows.
    ASSERT_NE(a.StateBitmap(CSkinButton::NormalMiddle), nullptr);
    EXPECT_EQ(a.StateBitmap(CSkinButton::NormalMiddle)->GetBitmapDimension().cx, 8);
    EXPECT_EQ(a.StateBitmap(CSkinButton::NormalLeft), nullptr);
}
