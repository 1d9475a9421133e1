// The menu line of a frame without a caption: where its area goes, the quick
// and advertisement buttons it draws and what their clicks do, a frame too
// narrow for it, the window's own close button, and the advertisement
// buttons as neednote.dat gives them.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ExternalPrograms.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/MenuLine.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/web/AdBrowserDlg.h"
#include "terminal/shell/web/WebBrowser2.h"
#include "terminal/shell/app/AppGlobals.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MenuArea, PlaceFollowsTheLastMenuItem)
{
    const QRect window(0, 0, 1000, 700);
    struct Case {
        QRect item;
        bool active;
        QRect area;
    } cases[] = {
        {QRect(400, 1, 42, 18), true, QRect(445, 2, 500, 19)},
        {QRect(900, 1, 41, 18), true, QRect(944, 2, 1, 19)},  // 59 before the edge: one pixel
        {QRect(900, 1, 42, 18), false, QRect()},              // 58 before the edge: none
        {QRect(400, 15, 42, 18), true, QRect(445, 2, 500, 19)},
        {QRect(400, 16, 42, 18), false, QRect()},             // a second menu line
    };
    for (const Case& c : cases) {
        const MenuAreaPlace p = PlaceMenuArea(c.item, window);
        EXPECT_EQ(p.active, c.active) << c.item.x() << "," << c.item.y();
        if (c.active) {
            EXPECT_EQ(p.area, c.area) << c.item.x() << "," << c.item.y();
        }
    }
    // Five quick buttons in 500 pixels start at 198; in 200 at 0.
    EXPECT_EQ(QuickButtonsOrigin(500, 5), 198);
    EXPECT_EQ(QuickButtonsOrigin(200, 5), 0);
    EXPECT_EQ(QuickButtonsOrigin(500, 0), 498);
}

class MenuLineFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        ConnectConfig& cfg = Shell().connect;
        cfg.preName = "QorVestral";
        const struct {
            const char* text;
            int type;
            const char* file;
        } quick[] = {{"A", 9, ""}, {"B", 0, "http://127.0.0.1:9/q"}, {"C", 0, "tools\\calc.exe"},
                     {"D", 0, "httpx:evil"}, {"E", 3, ""}};
        for (const auto& q : quick) {
            QuickButton b;
            b.text = q.text;
            b.type = q.type;
            b.command = QuickButtonCommand(q.type);
            b.execFile = q.file;
            cfg.quickButtons.push_back(b);
        }
        AdButtons().clear();
        AdButtons().push_back(AdButton{"Web", 0x0000FF, 40, "http://127.0.0.1:9/ad", 500, 200});
        AdButtons().push_back(AdButton{"Local", 0x008000, 50, "file:///tmp/hq_cache/ad.html", 500, 200});
        qortest::TestOutside().openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        qortest::TestOutside().startProgram = [this](const std::string& path, const std::string&) {
            started.push_back(path);
            return 1;
        };
        qortest::TestPrograms().runSpeedTest = [this](CSpeedTestDlg&) {
            ++speedTests;
            return IDCANCEL;
        };
        frame = std::make_unique<CMainFrame>();
        RegisterPlaceholderViewKinds(frame.get());
        frame->saveSettings = [] {};
        frame->setWindowFlag(Qt::FramelessWindowHint, true);
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        line = frame->MenuLine();
        ASSERT_NE(line, nullptr);
        // The last menu item ends 558 pixels before the right edge: the
        // area is 500 wide.
        line->lastItemRect = [this] { return QRect(frame->width() - 600, 1, 42, 18); };
        line->showAdPage = [this](int index) { adPages.push_back(index); };
        line->PaintMenuArea();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        qortest::TestOutside().openUrl = nullptr;
        qortest::TestOutside().startProgram = nullptr;
        qortest::ResetTestPrograms();
        AdButtons().clear();
        plat::SetMessageBoxHook({});
    }
    // A press and a release at window points, as the mouse gives them.
    void Click(QPoint down, QPoint up)
    {
        const QPoint a = line->mapFrom(frame.get(), down), b = line->mapFrom(frame.get(), up);
        QMouseEvent press(QEvent::MouseButtonPress, a, line->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(line, &press);
        QMouseEvent move(QEvent::MouseMove, b, line->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(line, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, b, line->mapToGlobal(b), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(line, &release);
        QApplication::processEvents();
    }
    QPoint Quick(int i) const { return QPoint(line->m_nQuickBtnLeft + 60 * i + 20, 12); }

    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    CMenuLine* line = nullptr;
    std::vector<std::string> opened, started;
    std::vector<int> adPages;
    int speedTests = 0;
};

// Five quick buttons in a 500-pixel area start at 198 of it; each does what
// its type says; only a web address leaves the terminal; the advertisement
// buttons stand to their left.
TEST_F(MenuLineFrame, QuickAndAdvertisementButtonsDoWhatTheySay)
{
    ASSERT_EQ(line->m_bCaptionActive, 1);
    EXPECT_TRUE(line->isVisible());
    const int left = frame->width() - 555;
    EXPECT_EQ(line->m_nQuickBtnLeft, left + 198);
    EXPECT_EQ(line->m_rcMenuArea.left, left + 198);
    EXPECT_EQ(line->m_rcMenuArea.right, left + 500);
    EXPECT_EQ(line->mapTo(frame.get(), QPoint(0, 0)), QPoint(left, 2));
    EXPECT_EQ(line->width(), 500);
    if (const char* build = std::getenv("QOR_BUILD_DIR")) {
        QDir().mkpath(QString::fromLatin1(build) + u"/gallery"_qs);
        frame->grab(QRect(0, 0, frame->width(), 60)).save(QString::fromLatin1(build) + u"/gallery/menu_line.png"_qs);
    }

    Click(Quick(0), Quick(0));
    EXPECT_EQ(speedTests, 1);
    Click(Quick(1), Quick(1));
    Click(Quick(2), Quick(2));
    Click(Quick(3), Quick(3));
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/q"});
    EXPECT_EQ(started, std::vector<std::string>{program.winPath() + "tools\\calc.exe"});

    // A press that leaves its button is let go without acting.
    Click(Quick(0), QPoint(Quick(0).x(), 40));
    EXPECT_EQ(line->m_nQuickBtnDown, -1);
    EXPECT_EQ(speedTests, 1);

    // Advertisement buttons: right to left from two pixels before the quick
    // buttons; a web link is opened, a local page shown in the dialog.
    const int right = line->m_nQuickBtnLeft;
    Click(QPoint(right - 42 + 5, 12), QPoint(right - 42 + 5, 12));
    EXPECT_EQ(opened.back(), "http://127.0.0.1:9/ad");
    Click(QPoint(right - 42 - 52 + 5, 12), QPoint(right - 42 - 52 + 5, 12));
    EXPECT_EQ(adPages, std::vector<int>{1});

    // On the real menu bar: right of its last menu.
    line->lastItemRect = nullptr;
    Shell().connect.quickButtons.resize(2);
    AdButtons().resize(1);
    frame->resize(1200, 700);
    QApplication::processEvents();
    line->PaintMenuArea();
    QApplication::processEvents();
    EXPECT_EQ(line->m_bCaptionActive, 1);
    QMenuBar* bar = frame->menuBar();
    const QRect last = bar->actionGeometry(bar->actions().back());
    EXPECT_EQ(line->mapTo(frame.get(), QPoint(0, 0)).x(), bar->mapTo(frame.get(), last.topRight()).x() + 4);
    if (const char* build = std::getenv("QOR_BUILD_DIR"))
        frame->grab(QRect(0, 0, frame->width(), 40)).save(QString::fromLatin1(build) + u"/gallery/menu_line_frame.png"_qs);
    // Without buttons the product name and the window's title have room.
    Shell().connect.quickButtons.clear();
    AdButtons().clear();
    line->PaintMenuArea();
    QApplication::processEvents();
    const QImage shown = line->grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y).red() > 200 && shown.pixelColor(x, y).green() < 80)
                ++red;
    EXPECT_GT(red, 10) << "no product name";
    if (const char* build = std::getenv("QOR_BUILD_DIR"))
        frame->grab(QRect(0, 0, frame->width(), 40)).save(QString::fromLatin1(build) + u"/gallery/menu_line_title.png"_qs);
}

// A frame too narrow for the line paints nothing and ignores clicks in it.
TEST_F(MenuLineFrame, TooNarrowAFramePaintsNothingAndIgnoresClicks)
{
    const QPoint at = Quick(0);
    line->lastItemRect = [this] { return QRect(frame->width() - 100, 1, 42, 18); };
    line->PaintMenuArea();
    EXPECT_EQ(line->m_bCaptionActive, 0);
    EXPECT_FALSE(line->isVisible());
    line->OnNcLButtonDown(at);
    line->OnNcLButtonUp(at);
    EXPECT_EQ(line->m_nQuickBtnDown, -1);
    EXPECT_EQ(speedTests, 0);
    // A menu on two lines: the same.
    line->lastItemRect = [] { return QRect(400, 20, 42, 18); };
    line->PaintMenuArea();
    EXPECT_EQ(line->m_bCaptionActive, 0);
    line->OnNcLButtonDown(at);
    line->OnNcLButtonUp(at);
    EXPECT_EQ(speedTests, 0);
}

// The close button pressed and released outside itself does not close.
TEST_F(MenuLineFrame, ACloseReleasedOutsideDoesNotClose)
{
    auto* close = frame->WindowButtons()->findChild<QToolButton*>(u"close"_qs);
    ASSERT_NE(close, nullptr);
    std::vector<std::string> asked;
    frame->ask = [&](const char* text, UINT) {
        asked.push_back(text);
        return IDOK;
    };
    frame->offerDayData = [](const char*) { return IDNO; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(8, 8), close->mapToGlobal(QPointF(8, 8)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-30, 8), close->mapToGlobal(QPointF(-30, 8)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(close, &release);
    QApplication::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(frame->Closed());
}

// Without a hook the advertisement dialog (741) shows a local page from
// hq_cache in its own size; a page outside that folder, also through a link
// inside it, is not shown.
TEST_F(MenuLineFrame, TheAdvertisementDialogShowsOnlyPagesOfTheCacheFolder)
{
    line->showAdPage = nullptr;
    program.write("V0002/hq_cache/ad.html", "<html><body><p>Spring offer</p></body></html>");
    program.write("secret.html", "<html><body><p>Secret</p></body></html>");
    std::error_code ec;
    std::filesystem::create_symlink(program.path() / "secret.html", program.path() / "V0002" / "hq_cache" / "link.html",
                                    ec);
    const std::string outside = QUrl::fromLocalFile(QString::fromStdString((program.path() / "secret.html").string()))
                                    .toString()
                                    .toStdString();
    AdButtons().clear();
    AdButtons().push_back(AdButton{"Ad", 0x0000FF, 40, LocalAdPage("ad.html", AppGlobals().userFolder), 420, 180});
    AdButtons().push_back(AdButton{"Out", 0x0000FF, 40, outside, 500, 200});
    AdButtons().push_back(AdButton{"Link", 0x0000FF, 40, LocalAdPage("link.html", AppGlobals().userFolder), 500, 200});
    line->PaintMenuArea();
    QApplication::processEvents();

    struct Seen {
        QString title, text;
        QSize size;
        int pages = -1;
    };
    std::vector<Seen> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CAdBrowserDlg*>(QApplication::activeModalWidget());
        if (!dlg || dlg->property("seen").toBool())
            return;
        dlg->setProperty("seen", true);
        seen.push_back({dlg->windowTitle(), dlg->Browser()->toPlainText(), dlg->size(), dlg->Browser()->PagesShown()});
        dlg->OnCancel();
    });
    poll.start(10);
    // The buttons stand right to left from two pixels before the quick ones.
    int right = line->m_nQuickBtnLeft - 2;
    for (const AdButton& b : AdButtons()) {
        const QPoint at(right - b.width + 5, 12);
        Click(at, at);
        right -= b.width + 2;
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, u"Ad"_qs);
    EXPECT_EQ(seen[0].size, QSize(420, 180));
    EXPECT_EQ(seen[0].pages, 1);
    EXPECT_TRUE(seen[0].text.contains(u"Spring offer"_qs)) << seen[0].text.toStdString();
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].pages, 0) << i;
        EXPECT_FALSE(seen[i].text.contains(u"Secret"_qs)) << i;
    }
    EXPECT_TRUE(opened.empty());
}

// neednote.dat: at most five buttons, the default colour, local pages only
// inside hq_cache, web links as they are.
TEST(AdConfig, ButtonsOfTheNoticeFile)
{
    qortest::TempFolder program;
    ResetFrameGlobals(program);
    std::string ini = "[VITAL]\r\nADVERT_BUTTON_NUM=7\r\n";
    const char* urls[] = {"http://127.0.0.1/ad", "page.html", "..\\..\\etc\\passwd", "/etc/passwd", "sub\\p.html",
                          "C:\\x.html", "page.html"};
    for (int i = 1; i <= 7; ++i) {
        ini += "ADVERT_BUTTON_TXT0" + std::to_string(i) + "=Ad" + std::to_string(i) + "\r\n";
        ini += "ADVERT_BUTTON_URL0" + std::to_string(i) + "=" + urls[i - 1] + "\r\n";
    }
    ini += "ADVERT_BUTTON_TXTCOR02=0x00ff00\r\nADVERT_BUTTON_ADVDLG_CX02=640\r\n";
    program.write("V0002/hq_cache/neednote.dat", ini);
    LoadAdConfig();
    const std::vector<AdButton>& b = AdButtons();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].link, "http://127.0.0.1/ad");
    EXPECT_EQ(b[0].color, 0x0000FFu);
    EXPECT_EQ(b[1].color, 0x00FF00u);
    EXPECT_EQ(b[1].dialogWidth, 640);
    EXPECT_EQ(b[1].dialogHeight, 200);
    const std::string cache = "file://" + (program.path() / "V0002" / "hq_cache").string();
    EXPECT_EQ(b[1].link, cache + "/page.html");
    EXPECT_EQ(b[2].link, "");
    EXPECT_EQ(b[3].link, "");
    EXPECT_EQ(b[4].link, cache + "/sub/p.html");
    EXPECT_GT(b[0].width, 6);
    AdButtons().clear();
}

} // namespace
