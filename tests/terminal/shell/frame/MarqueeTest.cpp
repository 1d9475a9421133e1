// The marquee: its two settings readers, the scrolling with its pause points
// and restart, and the window opened from the running frame with Ctrl+5 or
// command 33334: its notices, links, buttons, settings dialog and picture.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ini/Profile.h"
#include "platform/ui/MessageBox.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/Marquee.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MarqueeSettings, TheTwoReadersClampDifferently)
{
    qortest::TempFolder folder;
    const std::string ini = folder.winPath() + "user.ini";
    folder.write("user.ini", "[movinginfo]\r\nMovingStop=3\r\nMovingSpace=0\r\nscrollstyle=2\r\ninfotype=1\r\n"
                             "width=250\r\nleft=40\r\ntop=30\r\nTopMost=1\r\n");
    MarqueeSettings m = ReadMarqueeSettings(ini, 1024);
    EXPECT_EQ(m.stop, 3);
    EXPECT_EQ(m.space, 50);
    EXPECT_EQ(m.pause, 0);
    EXPECT_EQ(m.ownStocks, 1);
    EXPECT_EQ(m.width, 465);
    EXPECT_EQ(m.left, 40);
    EXPECT_EQ(m.topMost, 1);
    const MarqueeSettings d = ReadMarqueeDialogSettings(ini);
    EXPECT_EQ(d.stop, 50);
    EXPECT_EQ(d.pause, 0);
    const struct {
        int width, screen, expected;
    } widths[] = {{280, 1024, 280}, {1536, 1024, 1536}, {1537, 1024, 465}, {279, 1024, 465}, {600, 1024, 600}};
    for (const auto& w : widths) {
        WritePrivateProfileStringA("movinginfo", "width", std::to_string(w.width).c_str(), ini.c_str());
        EXPECT_EQ(ReadMarqueeSettings(ini, w.screen).width, w.expected) << w.width;
    }
}

// Two notices: each pauses when its start reaches the start of the view;
// after the last has left, the content starts again from the far side.
TEST(MarqueeScroller, PausesAtEachItemAndStartsOver)
{
    CMarqueeScroller s;
    s.Rebuild(200, {100, 120}, false, 0);
    EXPECT_EQ(s.Position(), -200);
    EXPECT_EQ(s.FarEdge(), 0);
    std::vector<int> pausedAt;
    int still = 0;
    for (int tick = 0; tick < 2000 && !s.RebuildPending(); ++tick) {
        if (!s.Tick(true, 5, false))
            ++still;
        if (s.Paused() && (pausedAt.empty() || pausedAt.back() != s.Position()))
            pausedAt.push_back(s.Position());
    }
    EXPECT_EQ(pausedAt, (std::vector<int>{0, 100}));
    EXPECT_EQ(still, 2 * 4);
    EXPECT_TRUE(s.RebuildPending());
    EXPECT_EQ(s.Position(), 221);

    // Continuous: never still.
    s.Rebuild(200, {100, 120}, false, 0);
    for (int tick = 0; tick < 300; ++tick)
        EXPECT_TRUE(s.Tick(false, 5, false));

    // Multi-line: lines of 30 from 1; only lines 0, 3, 6 pause.
    s.Rebuild(90, std::vector<int>(7, 0), true, 30);
    pausedAt.clear();
    for (int tick = 0; tick < 3000 && !s.RebuildPending(); ++tick) {
        s.Tick(true, 3, true);
        if (s.Paused() && (pausedAt.empty() || pausedAt.back() != s.Position()))
            pausedAt.push_back(s.Position());
    }
    EXPECT_EQ(pausedAt, (std::vector<int>{1, 91, 181}));

    // Nothing to scroll: nothing moves.
    s.Rebuild(200, {}, false, 0);
    EXPECT_FALSE(s.Tick(true, 5, false));
}

MarqueeInfoEntry Entry(const char* text, const char* link)
{
    MarqueeInfoEntry e{};
    std::snprintf(e.text, sizeof e.text, "%s", text);
    std::snprintf(e.link, sizeof e.link, "%s", link);
    return e;
}

class MarqueeFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        UserSettings().HasMovingInfo = 0;
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        NoticeRecord notice{};
        std::snprintf(notice.title, sizeof notice.title, "%s", "Holiday notice");
        notice.stamp = 20991231;
        std::snprintf(notice.body, sizeof notice.body, "%s", "closed");
        program.write("V0002/tmp/urgent.dat", std::string(reinterpret_cast<const char*>(&notice), sizeof notice));
        program.write("V0002/user.ini", "[movinginfo]\r\nMovingStop=3\r\nwidth=520\r\nleft=20\r\ntop=40\r\n");
        qortest::TestOutside().openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // The urgent notice of the folder is not what these tests look at.
        qortest::TestNotices().showUrgent = [](const std::string&, const std::string&) {};
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer, [](CMainFrame& f) { RegisterPlaceholderViewKinds(&f); }));
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        // Online: the line has the scheme's background.
        TheHqLinkShell().reconnecting[0] = true;
        ASSERT_EQ(peer->link0.Connect(), 1);
        ASSERT_TRUE(SpinUntil([] { return Shell().online; }));
    }
    void TearDown() override
    {
        frame.reset();
        peer.reset();
        qortest::TestOutside().openUrl = nullptr;
        qortest::ResetTestNotices();
        plat::SetMessageBoxHook({});
    }
    void Ticks(CMarqueeDlg* m, int n)
    {
        for (int i = 0; i < n; ++i)
            m->OnTimerTick();
        QApplication::processEvents();
    }
    void Shoot(CMarqueeDlg* m, const char* name)
    {
        if (const char* build = std::getenv("QOR_BUILD_DIR")) {
            QDir().mkpath(QString::fromLatin1(build) + u"/gallery"_qs);
            m->grab().save(QString::fromLatin1(build) + u"/gallery/"_qs + QString::fromLatin1(name));
        }
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    std::vector<std::string> opened;
};

// Ctrl+5 opens the marquee with the urgent notice's title; links open only
// as web addresses; the hide button stores the place; the next toggle shows
// it again.
TEST_F(MarqueeFrame, CtrlFiveOpensTheMarqueeWithTheServersNotices)
{
    QKeyEvent ctrl5(QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier);
    QApplication::sendEvent(frame.get(), &ctrl5);
    QApplication::processEvents();
    CMarqueeDlg* m = FrameMarquee();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_TRUE(frame->tickerShown && frame->tickerShown());
    ASSERT_EQ(m->Info().size(), 1u);
    EXPECT_STREQ(m->Info()[0].text, "Holiday notice");
    EXPECT_EQ(m->width(), 520);
    EXPECT_EQ(m->Settings().stop, 3);

    m->MarqueeAddInfo(Entry("Broker page", "http://127.0.0.1:9/notice"));
    m->MarqueeAddInfo(Entry("Broker page", "http://127.0.0.1:9/notice")); // the same: kept once
    m->MarqueeAddInfo(Entry("Local file", "file:///etc/passwd"));
    EXPECT_EQ(m->Info().size(), 3u);
    m->MarqueeRebuild();
    // Let the first notice enter the line.
    Ticks(m, 300);
    Shoot(m, "marquee.png");

    // A click on each visible notice: only the web address opens.
    for (int x = 8; x < m->width() - 60; x += 4) {
        const int item = m->ItemAt(QPoint(x, m->LineHeight() / 2));
        if (item < 0)
            continue;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, m->LineHeight() / 2.0),
                          m->mapToGlobal(QPointF(x, m->LineHeight() / 2.0)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(m, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, m->LineHeight() / 2.0),
                            m->mapToGlobal(QPointF(x, m->LineHeight() / 2.0)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m, &release);
    }
    for (const std::string& url : opened)
        EXPECT_EQ(url, "http://127.0.0.1:9/notice");

    // The line-mode button: four lines high.
    m->OnLineMode();
    EXPECT_TRUE(m->MultiLine());
    EXPECT_EQ(m->height(), 4 * m->LineHeight() + 1);
    Ticks(m, 120);
    Shoot(m, "marquee_multiline.png");
    m->OnLineMode();
    EXPECT_EQ(m->height(), m->LineHeight());

    // Hide: the place is stored; the next toggle shows the same window.
    m->move(60, 70);
    m->OnHide();
    EXPECT_FALSE(m->isVisible());
    const std::string ini = program.winPath() + "V0002\\user.ini";
    EXPECT_EQ(GetPrivateProfileIntA("movinginfo", "width", 0, ini.c_str()), 520u);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdTicker, 0);
    EXPECT_EQ(FrameMarquee(), m);
    EXPECT_TRUE(m->isVisible());
}

// The settings dialog shows a MovingStop of 3 as 50, refuses values outside
// its ranges and hands the new ones to the marquee.
TEST_F(MarqueeFrame, TheSettingsDialogReadsItsOwnWay)
{
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdTicker, 0);
    CMarqueeDlg* m = FrameMarquee();
    ASSERT_NE(m, nullptr);
    int runs = 0;
    m->runSettings = [&](CMarqueeSetDlg& dlg) {
        ++runs;
        dlg.OnInitDialog();
        auto* stop = static_cast<QLineEdit*>(dlg.item(CMarqueeSetDlg::IDC_STOP));
        auto* space = static_cast<QLineEdit*>(dlg.item(CMarqueeSetDlg::IDC_SPACE));
        EXPECT_EQ(stop->text(), u"50"_qs);
        stop->setText(u"4"_qs);
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), 0); // still open
        stop->setText(u"80"_qs);
        space->setText(u"20"_qs);
        static_cast<QRadioButton*>(dlg.item(CMarqueeSetDlg::IDC_PAUSE))->setChecked(true);
        static_cast<QRadioButton*>(dlg.item(CMarqueeSetDlg::IDC_STOCKS))->setChecked(true);
        dlg.OnOK();
        return IDOK;
    };
    m->OnSettings();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m->Settings().stop, 80);
    EXPECT_EQ(m->Settings().space, 20);
    EXPECT_EQ(m->Settings().pause, 1);
    EXPECT_EQ(m->Settings().ownStocks, 1);
    const std::string ini = program.winPath() + "V0002\\user.ini";
    EXPECT_EQ(GetPrivateProfileIntA("movinginfo", "MovingStop", 0, ini.c_str()), 80u);

    // Own stocks: one item of 410 pixels each, at most 80.
    std::vector<std::string> stocks;
    for (int i = 0; i < 90; ++i)
        stocks.push_back("1600000");
    m->ownStocks = [&] { return stocks; };
    m->MarqueeRebuild();
    ASSERT_EQ(m->Scroller().Items().size(), 80u);
    EXPECT_EQ(m->Scroller().Items()[1].start, 410);
    Ticks(m, 500);
    Shoot(m, "marquee_stocks.png");
}

} // namespace
