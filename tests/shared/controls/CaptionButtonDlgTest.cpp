// The dialog with two buttons in its own caption: placement, looks, check
// buttons and clicks under real mouse input.

#include "shared/controls/CaptionButtonDlg.h"
#include "tests/shared/controls/ControlTestSupport.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Cell i gets hue i * 40, so neighbouring images differ. The eight cells used here end at hue 280,
// inside the 0 to 359 that fromHsv accepts.
QImage Strip(int count)
{
    QImage strip(16 * count, 18, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int i = 0; i < count; ++i)
        p.fillRect(i * 16, 0, 16, 18, QColor::fromHsv(i * 40, 200, 220));
    return strip;
}

// Supplies the buttons and counts their clicks. The caption lengths, four and two characters,
// matter because the placement test computes widths from them.
class LayoutDlg : public CCaptionButtonDlg {
public:
    explicit LayoutDlg(DWORD style = WS_CAPTION | WS_SYSMENU) : CCaptionButtonDlg(nullptr, style) { resize(300, 200); }
    void CreateCaptionButtons() override
    {
        Button1().Create(Strip(8), 8, RGB(255, 0, 255), 1, this, TRUE, "1234");
        Button2().Create(Strip(4), 4, RGB(255, 0, 255), 0, this, FALSE, "ab");
    }
    void OnCaptionButton1() override { ++clicks1; }
    void OnCaptionButton2() override { ++clicks2; }
    int clicks1 = 0, clicks2 = 0;
};

QPoint Mid(const CRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST(CaptionButtonDlg, ButtonPlacesByCaptionStyle)
{
    using D = CCaptionButtonDlg;
    struct Case {
        DWORD style;
        int right; // button 1's right edge on a 300-pixel window
    } cases[] = {
        {D::WS_CAPTION, 300 - 3 - 2},
        {D::WS_CAPTION | D::WS_SYSMENU, 300 - 3 - 2 - 18},
        {D::WS_CAPTION | D::WS_SYSMENU | D::WS_MINIMIZEBOX, 300 - 3 - 2 - 3 * 18},
        {D::WS_CAPTION | D::WS_THICKFRAME, 300 - 4 - 2},
    };
    // The right edge starts at 300 less the frame, less 2. WS_SYSMENU takes another 18 and a
    // minimise box makes that three times 18, so the four cases expect 295, 277, 241 and 294.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        LayoutDlg dlg(c.style);
        dlg.OnInitDialog();
        const CRect b1 = dlg.Button1().GetRect(), b2 = dlg.Button2().GetRect();
        EXPECT_EQ(b1.right, c.right);
        // Width is 7 pixels per caption character plus 18: 46 for "1234" and 32 for "ab". In the
        // first case button 1 spans 249 to 295, and button 2 ends at 247, leaving a gap of 2.
        EXPECT_EQ(b1.Width(), 7 * 4 + 18);
        EXPECT_EQ(b2.right, b1.left - 2);
        EXPECT_EQ(b2.Width(), 7 * 2 + 18);
        const int fy = (c.style & D::WS_THICKFRAME) ? 4 : 3;
        EXPECT_EQ(b1.top, fy + 1);
        EXPECT_EQ(b1.Height(), 18);
    }
}

TEST(CaptionButtonDlg, LooksAndCheckHalves)
{
    CCaptionButton check;
    check.Create(Strip(8), 8, RGB(255, 0, 255), 1, nullptr, FALSE, "x");
    check.SetState(CCaptionButton::Hot);
    EXPECT_EQ(check.ImageIndex(), 1);
    check.SetCheck(TRUE);
    // Checking moves the picture four images on, from 1 to 5, while GetState still reports Hot.
    // Look and check are therefore separate values, and unchecking brings image 1 back.
    EXPECT_EQ(check.ImageIndex(), 5);
    EXPECT_EQ(check.GetState(), CCaptionButton::Hot);
    check.SetCheck(FALSE);
    EXPECT_EQ(check.ImageIndex(), 1);
    check.SetCheck(TRUE);
    // Values out of range change nothing; a checked look stays in its half.
    for (int bad : {-1, 8, 100}) {
        // SetState hands back its argument even when it rejects it, so the return value can't be
        // used to detect a refusal.
        EXPECT_EQ(check.SetState(bad), bad);
        EXPECT_EQ(check.ImageIndex(), 5);
    }
    // With the check on, 6 is already an index in the upper half and is used as it is, without
    // another 4 added.
    check.SetState(6);
    EXPECT_EQ(check.ImageIndex(), 6);
    check.SetState(CCaptionButton::Disabled);
    EXPECT_FALSE(check.IsEnabled());

    CCaptionButton push;
    push.Create(Strip(4), 4, RGB(255, 0, 255), 0, nullptr, TRUE, "x");
    EXPECT_FALSE(push.GetCheck());
    // This strip has only four images, so 4 is one past the end and the button stays on image 0.
    push.SetState(4);
    EXPECT_EQ(push.ImageIndex(), 0);
    push.SetState(2);
    EXPECT_EQ(push.GetState(), 2);
    // An empty or missing strip draws nothing and breaks nothing.
    CCaptionButton empty;
    empty.Create(QImage(), 0, 0, 0, nullptr, FALSE, nullptr);
    QImage canvas(20, 20, QImage::Format_RGB32);
    QPainter p(&canvas);
    empty.Draw(p);
}

TEST(CaptionButtonDlg, HoverPressClickAndReset)
{
    LayoutDlg dlg;
    // The button rectangles are read only after OnInitDialog, as clicks are aimed at their
    // centres.
    dlg.OnInitDialog();
    dlg.show();
    CCaptionButton& b = dlg.Button2();
    const QPoint at = Mid(b.GetRect());
    MoveMouse(&dlg, at.x(), at.y());
    EXPECT_EQ(b.GetState(), CCaptionButton::Hot);
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(b.GetState(), CCaptionButton::Pressed);
    EXPECT_TRUE(b.IsArmed());
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(dlg.clicks2, 1);
    EXPECT_EQ(dlg.clicks1, 0);
    EXPECT_FALSE(b.IsArmed());
    // The release has fired the click and disarmed the button, but the pressed look remains until
    // a timer tick finds the mouse elsewhere. The first tick below comes with the mouse still on
    // the button and must change nothing.
    EXPECT_EQ(b.GetState(), CCaptionButton::Pressed);
    // The timer resets it once the mouse has gone.
    SendMessage(dlg.GetSafeHwnd(), WM_TIMER, CCaptionButtonDlg::kTimer2, 0);
    EXPECT_EQ(b.GetState(), CCaptionButton::Pressed);
    MoveMouse(&dlg, 10, 100);
    SendMessage(dlg.GetSafeHwnd(), WM_TIMER, CCaptionButtonDlg::kTimer2, 0);
    EXPECT_EQ(b.GetState(), CCaptionButton::Normal);
}

TEST(CaptionButtonDlg, ReleaseElsewhereOrDisabledClicksNothing)
{
    LayoutDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    const QPoint at = Mid(dlg.Button1().GetRect());
    QTest::mousePress(&dlg, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(dlg.Button1().IsArmed());
    // A click needs press and release on the same button. Letting go at (10, 150), well below the
    // caption, disarms button 1 without calling either handler.
    QTest::mouseRelease(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(10, 150));
    EXPECT_EQ(dlg.clicks1 + dlg.clicks2, 0);
    EXPECT_FALSE(dlg.Button1().IsArmed());

    // Disabled has to survive both hovering and clicking, since either would otherwise replace the
    // state with Hot or Pressed.
    dlg.Button1().SetState(CCaptionButton::Disabled);
    MoveMouse(&dlg, at.x(), at.y());
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(dlg.clicks1, 0);
    EXPECT_EQ(dlg.Button1().GetState(), CCaptionButton::Disabled);
}

TEST(CaptionButtonDlg, NoCaptionMeansAPlainDialog)
{
    // Style 0 overrides the default of caption plus system menu. The buttons are still asked for
    // their rectangle, but none is painted or clickable.
    LayoutDlg dlg(0);
    dlg.OnInitDialog();
    dlg.show();
    EXPECT_FALSE(dlg.windowFlags() & Qt::FramelessWindowHint);
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, Mid(dlg.Button1().GetRect()));
    (void)dlg.grab();
    EXPECT_EQ(dlg.PaintedButtons(), 0);
    EXPECT_EQ(dlg.clicks1 + dlg.clicks2, 0);
}

TEST(CaptionButtonDlg, MinimisedPaintsNoButtonsAndScreenshot)
{
    LayoutDlg dlg;
    dlg.setWindowTitle(u"Ranking"_qs);
    dlg.OnInitDialog();
    dlg.show();
    // Grabbing forces a paint, and PaintedButtons reports on the latest paint rather than a
    // running total: 2 here, 1 after hiding a button, 0 when minimised.
    const QImage image = dlg.grab().toImage();
    EXPECT_EQ(dlg.PaintedButtons(), 2);
    const char* build = std::getenv("QOR_BUILD_DIR");
    // An unset or empty variable falls back to the temporary folder, so the picture can be written
    // outside a build tree too.
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    ASSERT_TRUE(image.save(root.filePath(u"gallery/caption_button_dialog.png"_qs), "PNG"));
    dlg.Button2().SetVisible(FALSE);
    (void)dlg.grab();
    EXPECT_EQ(dlg.PaintedButtons(), 1);
    dlg.setWindowState(Qt::WindowMinimized);
    (void)dlg.grab();
    EXPECT_EQ(dlg.PaintedButtons(), 0);
}

} // namespace
