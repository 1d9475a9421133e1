#include "shared/controls/ControlResources.h"
#include "shared/controls/CreditsPanel.h"
#include "shared/controls/TitleToolTip.h"
#include "shared/controls/WaitProgressWnd.h"

#include "ControlTestSupport.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

TEST(WaitProgress, PercentOfTheRange)
{
    struct Case {
        int lower, upper, pos, want;
    } cases[] = {
        {0, 200, 50, 25},  {0, 200, 51, 25},    {0, 100, 100, 100}, {0, 100, 130, 100}, {100, 200, 150, 50},
        {5, 5, 5, 0},      {200, 100, 150, 0},  {0, 100, -10, 0},   {-2147483647 - 1, 2147483647, 0, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWaitProgressWnd::Percent(c.lower, c.upper, c.pos), c.want) << c.lower << ".." << c.upper;
}

TEST(WaitProgress, TitleBarTextAndLayout)
{
    CWaitProgressWnd wnd(nullptr, "Exporting");
    EXPECT_TRUE(wnd.isVisible());
    EXPECT_EQ(wnd.width(), 230);
    EXPECT_EQ(wnd.cancelButton()->text(), plat::DecodeText(950, ConvertText(" 取消 ")));
    EXPECT_EQ(wnd.cancelButton()->objectName(), u"10"_qs);
    EXPECT_EQ(wnd.bar()->objectName(), u"501"_qs);
    EXPECT_EQ(wnd.cancelButton()->geometry().right(), wnd.statusText()->geometry().right());
    EXPECT_EQ(wnd.bar()->geometry().right() + 1 + 10, wnd.cancelButton()->geometry().left());

    wnd.SetRange(0, 200, 1);
    wnd.SetPos(50);
    EXPECT_EQ(wnd.windowTitle(), u"Exporting [25%]"_qs);
    wnd.setWindowTitle(u"marker"_qs);
    wnd.SetPos(51); // same percentage: the title is left alone
    EXPECT_EQ(wnd.windowTitle(), u"marker"_qs);
    EXPECT_EQ(wnd.bar()->pos(), 51);
    EXPECT_EQ(wnd.StepIt(), 51);
    EXPECT_EQ(wnd.SetStep(10), 1);

    wnd.SetRange(7, 7);
    wnd.SetPos(7);
    EXPECT_EQ(wnd.windowTitle(), u"Exporting [0%]"_qs);

    EXPECT_TRUE(wnd.SetText("%s %d", "Rows", 12));
    EXPECT_EQ(wnd.statusText()->text(), u"Rows 12"_qs);
    const std::string longText(1000, 'x');
    EXPECT_TRUE(wnd.SetText("%s", longText.c_str()));
    EXPECT_EQ(wnd.statusText()->text().size(), 511);

    CWaitProgressWnd byDefault;
    EXPECT_EQ(byDefault.title(), "Progress");
}

TEST(WaitProgress, EscCancelsOnlyWhenAsked)
{
    QWidget main;
    main.show();
    CWaitProgressWnd::SetMainWindow(&main);
    {
        CWaitProgressWnd wnd(nullptr, "Search");
        ASSERT_TRUE(wnd.ShowModal());
        EXPECT_FALSE(main.isEnabled());

        QKeyEvent* esc = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, u"\x1b"_qs);
        QCoreApplication::postEvent(&wnd, esc);
        EXPECT_FALSE(wnd.PumpAndCheckCancel(FALSE));
        EXPECT_FALSE(wnd.cancelled());

        QCoreApplication::postEvent(&wnd, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, u"\x1b"_qs));
        EXPECT_TRUE(wnd.PumpAndCheckCancel(TRUE));
        EXPECT_TRUE(wnd.cancelled());
        EXPECT_FALSE(wnd.isVisible());
        EXPECT_TRUE(wnd.PumpAndCheckCancel(FALSE)); // stays cancelled
    }
    EXPECT_TRUE(main.isEnabled()); // given back when the window goes
    CWaitProgressWnd::SetMainWindow(nullptr);
}

TEST(WaitProgress, ReleaseOverCancelButtonCancels)
{
    QWidget main;
    main.show();
    CWaitProgressWnd::SetMainWindow(&main);
    CWaitProgressWnd wnd(nullptr, "Download");
    wnd.ShowModal();
    // The press began on the bar; the release lands on the button.
    QPushButton* button = wnd.cancelButton();
    const QPointF inside(3, 3);
    auto* release = new QMouseEvent(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
    QCoreApplication::postEvent(wnd.bar(), release);
    EXPECT_TRUE(wnd.PumpAndCheckCancel(FALSE));

    // A click on the button cancels as well.
    CWaitProgressWnd other(nullptr, "Other");
    QTest::mouseClick(other.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(other.cancelled());
    CWaitProgressWnd::SetMainWindow(nullptr);
}

TEST(TitleToolTip, SplittingAndSettings)
{
    struct Case {
        const char* text;
        unsigned mode;
        const char* title;
        const char* body;
    } cases[] = {
        {"Open 12.5\nClose 13.0", 1, "Open 12.5", "Close 13.0"},
        {"Open 12.5\r\nClose 13.0", 1, "Open 12.5", "Close 13.0"},
        {"Only body", 1, "", "Only body"},
        {"a\nb\nc", 1, "a", "b\nc"},
        {"a\r\nb", 0, "kept", "a\nb"},
        {"", 1, "", ""},
    };
    for (const auto& c : cases) {
        std::string title = "kept", body;
        CTitleToolTip::SplitTipText(c.text, c.mode, &title, &body);
        EXPECT_EQ(title, c.title) << c.text;
        EXPECT_EQ(body, c.body) << c.text;
    }
    CTitleToolTip tip;
    tip.Create(nullptr);
    tip.SetTitleMode(2);
    EXPECT_EQ(tip.titleMode(), 0u);
    tip.SetTitleMode(1);
    EXPECT_EQ(tip.titleMode(), 1u);
    const int initial = tip.GetDelayTime(TTDT_INITIAL);
    EXPECT_EQ(tip.SetDelayTime(0, 10), -1);
    EXPECT_EQ(tip.SetDelayTime(4, 10), -1);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), initial);
    EXPECT_EQ(tip.SetDelayTime(TTDT_INITIAL, 200), initial);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 200);
    EXPECT_EQ(tip.SetMaxTipWidth(300), -1);
}

TEST(TitleToolTip, TitleFaceOnTheGradientBand)
{
    QWidget unit;
    unit.resize(200, 100);
    unit.show();
    CTitleToolTip tip;
    tip.Create(&unit);
    tip.SetMaxTipWidth(300);
    tip.SetTitleMode(1);
    tip.AddTool(&unit, "2024-05-06\nOpen 12.50\nClose 13.00");
    tip.Activate(TRUE);
    ASSERT_TRUE(tip.Pop(&unit, QPoint(10, 10)));
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.tipTitle(), "2024-05-06");
    QImage face = tip.RenderFace();
    const CRect title = tip.titleRect(), body = tip.bodyRect();
    EXPECT_EQ(title.top, 0);
    EXPECT_GT(title.bottom, 4);
    EXPECT_EQ(body.top, title.bottom);
    EXPECT_EQ(body.bottom, face.height() - 1); // the bottom row is outside both
    const COLORREF top = Px(face, face.width() - 1, 0);
    EXPECT_GT(GetRValue(top), 240);
    EXPECT_EQ(Px(face, face.width() - 1, body.top + 2), RGB(255, 255, 225));

    // Without a line feed: no band, the body fills the window.
    tip.UpdateTipText("plain text", &unit);
    tip.Pop(&unit, QPoint(10, 10));
    face = tip.RenderFace();
    EXPECT_TRUE(tip.titleRect().IsRectEmpty());
    EXPECT_EQ(tip.bodyRect(), CRect(0, 0, face.width(), face.height()));
    EXPECT_EQ(Px(face, face.width() - 1, 0), RGB(255, 255, 225));

    tip.Activate(FALSE);
    EXPECT_FALSE(tip.Pop(&unit, QPoint(10, 10)));

    // A 1,000-character text lays out within the maximum width.
    tip.Activate(TRUE);
    tip.UpdateTipText((std::string(1000, 'w') + "\nbody").c_str(), &unit);
    tip.Pop(&unit, QPoint(1, 1));
    EXPECT_LE(tip.width(), 300 + 8);
    (void)tip.RenderFace();
}

class CreditsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { plat::SetMessageBoxHook({}); }
    std::vector<QString> boxes;
};

TEST_F(CreditsPanelTest, LinesFollowAfterTheirHeight)
{
    CCreditsPanel panel;
    panel.resize(200, 80);
    EXPECT_TRUE(panel.running());
    std::vector<std::string> lines = {"Title\x0A", "", "plain ", "Heading\x09"};
    panel.SetLines(lines);
    // The first line is taken once the starting 12-pixel line has passed.
    for (int i = 0; i < 12; ++i)
        panel.Tick();
    EXPECT_EQ(panel.currentLine(), lines[0]);
    EXPECT_EQ(panel.lineHeight(), 16);
    for (int i = 0; i < 15; ++i)
        panel.Tick();
    EXPECT_EQ(panel.currentLine(), lines[0]);
    panel.Tick(); // 16 ticks after the title
    EXPECT_EQ(panel.currentLine(), "");
    EXPECT_EQ(panel.lineHeight(), 16); // an empty line keeps the height before it
    for (int i = 0; i < 16; ++i)
        panel.Tick();
    EXPECT_EQ(panel.currentLine(), "plain ");
    EXPECT_EQ(panel.lineHeight(), 12);
    for (int i = 0; i < 12; ++i)
        panel.Tick();
    EXPECT_EQ(panel.currentLine(), lines[3]);
    EXPECT_EQ(panel.lineIndex(), 0); // after the last line the panel starts again
    for (int i = 0; i < 12; ++i)
        panel.Tick();
    EXPECT_EQ(panel.currentLine(), lines[0]);

    // The title's red text has risen into the picture.
    const QImage& pic = panel.picture();
    bool red = false;
    for (int y = 0; y < pic.height() && !red; ++y)
        for (int x = 0; x < pic.width() && !red; ++x)
            red = qRed(pic.pixel(x, y)) > 150 && qGreen(pic.pixel(x, y)) < 80 && qBlue(pic.pixel(x, y)) < 80;
    EXPECT_TRUE(red);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CreditsPanelTest, BitmapScrollsThroughAndMissingOneStops)
{
    QImage picture(30, 5, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    controls::SetBitmapResource(std::string("TEST_PIC"), picture);
    CCreditsPanel panel;
    panel.resize(100, 40);
    panel.SetLines({"TEST_PIC\x08", "after "});
    for (int i = 0; i < 12; ++i)
        panel.Tick();
    EXPECT_TRUE(panel.bitmapOnShow());
    for (int i = 0; i < 5; ++i)
        panel.Tick();
    EXPECT_EQ(Px(panel.picture(), 50, 39 - 1), RGB(0, 200, 0));
    panel.Tick(); // height now below the scrolled rows: the picture ends
    EXPECT_FALSE(panel.bitmapOnShow());
    panel.Tick();
    EXPECT_EQ(panel.currentLine(), "after ");
    controls::SetBitmapResource(std::string("TEST_PIC"), QImage());

    CCreditsPanel missing;
    missing.SetLines({"NO_SUCH_PICTURE\x08"});
    for (int i = 0; i < 30; ++i)
        SendMessage(missing.GetSafeHwnd(), WM_TIMER, CCreditsPanel::kTimerId, 0);
    EXPECT_FALSE(missing.running());
    ASSERT_EQ(boxes.size(), 1u); // shown once
    EXPECT_EQ(boxes[0], u"Could not find bitmap resource \"NO_SUCH_PICTURE\". Be sure to assign the bitmap a QUOTED resource name"_qs);

    // The default table and a zero-size panel run without trouble.
    CCreditsPanel zero;
    EXPECT_EQ(CCreditsPanel::DefaultLines().size(), 73u);
    zero.resize(0, 0);
    for (int i = 0; i < 200; ++i)
        zero.Tick();
    CCreditsPanel full;
    full.resize(240, 120);
    for (int i = 0; i < 400; ++i)
        full.Tick();
    EXPECT_TRUE(boxes.size() == 1u);
}
