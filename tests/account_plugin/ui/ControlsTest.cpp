// The flat edit's frame and hot tracking, the tooltip layer and the hover
// text button's four looks.

#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HoverTextButton.h"

#include "tests/account_plugin/ui/UiTestSupport.h"

#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

using namespace moxavel;

namespace {

// Runs the flat edit, the tooltip and the hover button without a host window: window messages go
// straight into OnMessage, and results are read from state fields and from the image that
// RenderFace returns. The messages build on each other, so the order of steps inside a test
// matters. The lit frame colour is set by a free function rather than per edit, so each test that
// compares against it sets it first. This helper turns literals into Big5 bytes, the form in which
// the tests pass and compare control text.
std::string Big5(const char16_t* text) { return plat::EncodeText(CP_BIG5, QString::fromUtf16(text)); }

} // namespace

TEST(FlatEdit, MarginFollowsTheStyles)
{
    struct Case {
        DWORD exStyle;
        int margin;
    };
    // The static edge adds nothing beside the dialog frame (3, not 4), while the client edge adds
    // its 2 to the frame's 3.
    const Case cases[] = {{0, 0},
                          {WS_EX_CLIENTEDGE, 2},
                          {WS_EX_STATICEDGE, 1},
                          {WS_EX_DLGMODALFRAME, 3},
                          {WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE, 3},
                          {WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE, 5}};
    for (const Case& c : cases) {
        CFlatEdit edit(nullptr, 1, c.exStyle);
        edit.show();
        edit.resize(100, 24);
        EXPECT_EQ(edit.Margin(), c.margin) << c.exStyle;
        // The inner edit loses the margin on both sides: with margin 5, a 100 by 24 control leaves
        // 90 by 14 at (5, 5).
        EXPECT_EQ(edit.edit()->geometry(), QRect(c.margin, c.margin, 100 - 2 * c.margin, 24 - 2 * c.margin));
    }
}

TEST(FlatEdit, HotTrackingAndFocus)
{
    SetFlatEditLitColour(0x00FF00);
    CFlatEdit edit(nullptr, 1001);
    edit.resize(100, 24);
    bool inside = true;
    // The lambda captures the flag by reference, so changing it later moves the cursor in or out
    // as far as the control can tell, whatever the real mouse does.
    edit.cursorInside = [&] { return inside; };

    QImage face = edit.RenderFace();
    EXPECT_NE(moxtest::PixelAt(face, 0, 0), 0x00FF00u);
    moxtest::SaveGallery(face, "flatedit_normal");

    // A move over the field lights it and starts the watch.
    edit.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 12));
    EXPECT_TRUE(edit.frameLit());
    EXPECT_TRUE(edit.timerRunning());
    EXPECT_EQ(edit.hot, 1);
    face = edit.RenderFace();
    EXPECT_EQ(moxtest::PixelAt(face, 0, 0), 0x00FF00u);
    // The last pixel of the 100 by 24 face, so the lit frame must reach the opposite corner too.
    EXPECT_EQ(moxtest::PixelAt(face, 99, 23), 0x00FF00u);
    moxtest::SaveGallery(face, "flatedit_lit");
    edit.OnMessage(WM_TIMER, 1, 0); // still inside
    EXPECT_TRUE(edit.timerRunning());
    inside = false;
    // The timer message is delivered by hand. The first one to find the cursor outside ends the
    // watch, the light and the hot state together.
    edit.OnMessage(WM_TIMER, 1, 0);
    EXPECT_FALSE(edit.timerRunning());
    EXPECT_FALSE(edit.frameLit());
    EXPECT_EQ(edit.hot, 0);

    // Focused: a move over the field starts no watch, one over the frame does;
    // leaving keeps the lit frame.
    edit.OnMessage(WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(edit.frameLit());
    edit.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 12));
    EXPECT_FALSE(edit.timerRunning());
    // The flag is still false here, so the timer message that follows ends the watch at once.
    // Focus alone then holds the frame lit until WM_KILLFOCUS.
    edit.OnMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_TRUE(edit.timerRunning());
    edit.OnMessage(WM_TIMER, 1, 0);
    EXPECT_FALSE(edit.timerRunning());
    EXPECT_TRUE(edit.frameLit());
    edit.OnMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(edit.frameLit());
}

TEST(FlatEdit, DisabledWithoutStaticEdgeIsLit)
{
    SetFlatEditLitColour(0x00FF00);
    CFlatEdit edit(nullptr, 1, WS_EX_CLIENTEDGE);
    edit.resize(80, 22);
    edit.setEnabled(false);
    EXPECT_EQ(moxtest::PixelAt(edit.RenderFace(), 0, 0), 0x00FF00u);
    CFlatEdit stat(nullptr, 1, WS_EX_STATICEDGE);
    stat.resize(80, 22);
    stat.setEnabled(false);
    EXPECT_NE(moxtest::PixelAt(stat.RenderFace(), 0, 0), 0x00FF00u);

    CFlatEdit readOnly(nullptr, 1, WS_EX_CLIENTEDGE, ES_READONLY);
    readOnly.resize(80, 22);
    EXPECT_TRUE(readOnly.edit()->isReadOnly());
    // An enabled read-only edit with the same client edge shows its face colour at the corner, not
    // the lit colour.
    EXPECT_EQ(moxtest::PixelAt(readOnly.RenderFace(), 0, 0), readOnly.faceColour);
    readOnly.SetWindowText(Big5(u"帳戶").c_str());
    EXPECT_EQ(readOnly.GetText(), Big5(u"帳戶"));
}

TEST(TipCtrl, DelaysWidthsAndActivation)
{
    CTipCtrl tip;
    EXPECT_EQ(tip.OnCreate(nullptr), 0);
    // Delay kinds 0 and 4 are refused with -1. An accepted kind returns the previous delay
    // instead.
    EXPECT_EQ(tip.SetDelayTime(0, 100), -1);
    EXPECT_EQ(tip.SetDelayTime(4, 100), -1);
    const int before = tip.GetDelayTime(TTDT_AUTOPOP);
    EXPECT_EQ(tip.SetDelayTime(TTDT_AUTOPOP, 0x12345), before);
    // Only the low 16 bits are kept: 0x12345 comes back as 0x2345.
    EXPECT_EQ(tip.GetDelayTime(TTDT_AUTOPOP), 0x2345);
    // The setter returns the previous width, and -1 stands for none set yet.
    EXPECT_EQ(tip.SetMaxTipWidth(300), -1);
    EXPECT_EQ(tip.SetMaxTipWidth(200), 300);
    EXPECT_EQ(tip.active, 0);
    tip.Activate(1);
    EXPECT_EQ(tip.active, 1);
}

TEST(HoverTextButton, FourLooks)
{
    const std::string caption = Big5(u"確 定");
    // Four columns of 90 pixels, each with an 80 pixel button and a 10 pixel gap. The 24 pixel
    // height drawn at y 3 leaves 3 pixels above and below.
    QImage sheet(4 * 90, 30, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    struct Look {
        bool hover, pressed, disabled;
    };
    const Look looks[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    QImage faces[4];
    for (int i = 0; i < 4; ++i) {
        CHoverTextButton button(nullptr, 1454);
        button.resize(80, 24);
        button.faceColour = 0xC0C0C0;
        button.SetWindowText(caption.c_str());
        button.setEnabled(!looks[i].disabled);
        if (looks[i].hover)
            button.OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        if (looks[i].pressed) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // sendEvent runs the handler before it returns, so the pressed state can be checked on
            // the next line.
            QCoreApplication::sendEvent(&button, &press);
            EXPECT_TRUE(button.pressed());
        }
        faces[i] = button.RenderFace();
        p.drawImage(i * 90, 3, faces[i]);
    }
    p.end();
    moxtest::SaveGallery(sheet, "hover_button_looks");
    EXPECT_EQ(moxtest::PixelAt(faces[0], 40, 3), 0xC0C0C0u);
    EXPECT_EQ(moxtest::PixelAt(faces[1], 40, 3), 0xF2F2F2u); // the lit face
    EXPECT_EQ(moxtest::PixelAt(faces[0], 0, 0), 0u);          // the frame in the text colour
    EXPECT_GT(moxtest::CountColour(faces[3], CHoverTextButton::kDisabledText), 5);
    EXPECT_EQ(moxtest::CountColour(faces[0], CHoverTextButton::kDisabledText), 0);
    // Pressed: the same text one pixel right and down on the normal face.
    int same = 0, text = 0;
    // The bounds stay clear of the frame and leave room for the shift: the furthest pixel read is
    // (77, 20) in an 80 by 24 face.
    for (int y = 3; y < 20; ++y)
        for (int x = 3; x < 77; ++x)
            if (moxtest::PixelAt(faces[0], x, y) != 0xC0C0C0u) {
                ++text;
                same += moxtest::PixelAt(faces[2], x + 1, y + 1) == moxtest::PixelAt(faces[0], x, y);
            }
    // Without this check a face with no text would pass the next one as 0 equal to 0.
    EXPECT_GT(text, 10);
    EXPECT_EQ(same, text);
}

TEST(HoverTextButton, HoverRepaintsOnceAndLeaveRestores)
{
    CHoverTextButton button(nullptr, 1);
    button.resize(60, 20);
    button.OnMessage(WM_MOUSEMOVE, 0, 0);
    button.OnMessage(WM_MOUSEMOVE, 0, 0);
    EXPECT_TRUE(button.hover);
    // The second move finds the button already hovered and adds no repaint. Leaving adds the
    // second one.
    EXPECT_EQ(button.hoverRepaints(), 1);
    EXPECT_EQ(moxtest::PixelAt(button.RenderFace(), 30, 3), button.hoverFaceColour);
    EXPECT_EQ(button.OnMessage(WM_MOUSELEAVE, 0, 0), 0);
    EXPECT_FALSE(button.hover);
    EXPECT_EQ(button.hoverRepaints(), 2);
    EXPECT_EQ(moxtest::PixelAt(button.RenderFace(), 30, 3), button.faceColour);
}
