/*
 * Advertisement settings are followed from their ini text to the window on screen. A test writes a
 * file into the user folder's hq_cache, calls LoadAdList or LoadAdSettings, and checks the
 * process-wide result; two tests go on to open the pop-ups or the page dialog built from it. A
 * rewritten file counts only after the next load. Because the results outlive a test, each one has
 * to be put back afterwards.
 */
#include "tests/terminal/info/views/ViewsTestSupport.h"

#include "outside/popvue/Popvue.h"
#include "platform/fs/FileOps.h"
#include "terminal/shell/frame/AdList.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/web/AdBrowserDlg.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <random>

namespace {

TEST(AdColorTest, ColoursReadModulo256AndRefuseMalformedTexts)
{
    // Red sits in the lowest byte, then green, then blue. Parts above 255 wrap: 256, 257 and 511
    // become 0, 1 and 255. The cases also fix how loose the reader is: lower case, blanks, a
    // lacking "RGB" and a lacking closing bracket pass, but there must be exactly three numbers.
    struct Case {
        const char* text;
        bool ok;
        COLORREF value;
    } cases[] = {
        {"RGB(220,234,245)", true, 220 + 256 * 234 + 65536 * 245},
        {"RGB(0,0,0)", true, 0},
        {"RGB(256,257,511)", true, 0 + 256 * 1 + 65536 * 255},
        {"rgb( 1 , 2 , 3 )", true, 1 + 256 * 2 + 65536 * 3},
        {"(10,20,30", true, 10 + 256 * 20 + 65536 * 30},
        {"RGB(1,2)", false, 0},
        {"RGB(a,b,c)", false, 0},
        {"RGB(1,2,3,4)", false, 0},
        {"", false, 0},
        {"blue", false, 0},
    };
    for (const Case& c : cases) {
        // A marker value, to show that a refused text leaves the caller's colour untouched.
        COLORREF got = 0x123456;
        EXPECT_EQ(ParseAdColor(c.text, &got), c.ok) << c.text;
        EXPECT_EQ(got, c.ok ? c.value : 0x123456u) << c.text;
    }
}

class AdListTest : public ::testing::Test {
protected:
    // A fresh list also clears optedOut, which LoadAdList keeps. Without this, a test that opted
    // out would stop the pop-ups of the tests after it.
    void TearDown() override { AdPopups() = AdPopupList{}; }
    void WriteList(const std::string& text) { folder.writeUser("hq_cache/needad.dat", text); }
    ViewsFolder folder;
};

TEST_F(AdListTest, TwentyAdvertisementsAtMostAndPausesClamped)
{
    // Asks for 25 to show that the first 20 are kept in file order, and gives pauses of 0, which
    // are raised to 1.
    std::string ini = "[AdHead]\r\nAdNum=25\r\nAdMinRandPopTime=0\r\nAdMaxRandPopTime=0\r\nGUID=7\r\n";
    for (int i = 1; i <= 25; ++i)
        ini += "[Ad" + std::to_string(i) + "]\r\nAdName=N" + std::to_string(i) + "\r\nAdLastTime=20261216\r\n";
    WriteList(ini);
    LoadAdList();
    const AdPopupList& l = AdPopups();
    ASSERT_EQ(l.count, 20);
    EXPECT_STREQ(l.ads[19].name, "N20");
    EXPECT_EQ(l.minPause, 1);
    EXPECT_EQ(l.maxPause, 1);
    EXPECT_EQ(l.version, 7);

    // A negative number counts as none, and lacking pauses fall back to 10 and 60. A longest pause
    // below the shortest is raised to it, so 10 and 5 become 10 and 10.
    struct Case {
        const char* head;
        int count, minPause, maxPause;
    } cases[] = {
        {"AdNum=0", 0, 10, 60},
        {"AdNum=-4", 0, 10, 60},
        {"AdNum=1\r\nAdMinRandPopTime=10\r\nAdMaxRandPopTime=5", 1, 10, 10},
        {"AdNum=1\r\nAdMinRandPopTime=3\r\nAdMaxRandPopTime=9", 1, 3, 9},
    };
    for (const Case& c : cases) {
        // One section that has not expired is there in every case, so a count of 0 can come only
        // from AdNum.
        WriteList(std::string("[AdHead]\r\n") + c.head + "\r\n[Ad1]\r\nAdLastTime=20270101\r\n");
        LoadAdList();
        EXPECT_EQ(AdPopups().count, c.count) << c.head;
        EXPECT_EQ(AdPopups().minPause, c.minPause) << c.head;
        EXPECT_EQ(AdPopups().maxPause, c.maxPause) << c.head;
        // The settings are minutes and the result is milliseconds: 3 and 9 allow 180000 to 540000.
        // Only the bounds are checked, since the pause is drawn at random between them.
        const int pause = NextAdPause(AdPopups());
        EXPECT_GE(pause, c.minPause * 60000);
        EXPECT_LE(pause, c.maxPause * 60000);
    }
}

TEST_F(AdListTest, ExpiredAdvertisementsDropAndDefaultsFill)
{
    WriteList("[AdHead]\r\nAdNum=4\r\n"
              "[Ad1]\r\nAdName=today\r\nAdLastTime=20261216\r\nAdContent=one<br>two\r\nAdFontRGB=RGB(255,0,0)\r\n"
              "[Ad2]\r\nAdName=yesterday\r\nAdLastTime=20261215\r\n"
              "[Ad3]\r\nAdName=undated\r\n"
              "[Ad4]\r\nAdName=bad\r\nAdLastTime=20301231\r\nAdBackRGB1=RGB(1,2)\r\nAdStaySeconds=0\r\n"
              "AdWinWidth=400\r\nAdWinHeight=150\r\nAdWinStyle=2\r\nAdUrl=http://ads.example/x\r\n");
    LoadAdList();
    const AdPopupList& l = AdPopups();
    // The second has expired and the third, having no last day, is dropped as well. Those kept
    // move together, so [Ad4] is found at index 1. An advertisement is still good on its last day.
    ASSERT_EQ(l.count, 2);
    EXPECT_STREQ(l.ads[0].name, "today");
    EXPECT_STREQ(l.ads[0].content, "one\r\ntwo");
    EXPECT_EQ(l.ads[0].textColor, 255u);
    EXPECT_EQ(l.ads[0].back1, 220u + 256 * 234 + 65536 * 245);
    EXPECT_EQ(l.ads[0].textBack, 0xFFFFFFu);
    // A key that is not there gives the default of 20 seconds, whereas the 0 written for the other
    // advertisement is raised to 1.
    EXPECT_EQ(l.ads[0].staySeconds, 20);
    EXPECT_EQ(l.ads[0].width, 320);
    EXPECT_EQ(l.ads[0].height, 220);
    const AdPopupRecord& bad = l.ads[1];
    EXPECT_STREQ(bad.name, "bad");
    EXPECT_EQ(bad.back1, 220u + 256 * 234 + 65536 * 245); // malformed: the key's default
    EXPECT_EQ(bad.staySeconds, 1);
    EXPECT_EQ(bad.width, 400);
    EXPECT_EQ(bad.height, 150);
    EXPECT_EQ(bad.style, 2);
    EXPECT_STREQ(bad.url, "http://ads.example/x");

    // A missing list leaves none.
    DeleteFileA(folder.user("hq_cache\\needad.dat").c_str());
    LoadAdList();
    EXPECT_EQ(AdPopups().count, 0);
}

TEST_F(AdListTest, PopUpsTakeTurnsUntilTheUserWantsNoMore)
{
    WriteList("[AdHead]\r\nAdNum=2\r\n"
              "[Ad1]\r\nAdName=First\r\nAdLastTime=20301231\r\nAdContent=Open an account<br>online today\r\n"
              "AdStaySeconds=3\r\n"
              "[Ad2]\r\nAdName=Second\r\nAdLastTime=20301231\r\nAdBackRGB1=RGB(255,240,200)\r\n");
    LoadAdList();
    // Each call moves on to the next advertisement. The stay time tells them apart: 3 seconds is
    // written for the first, while the second has the default of 20.
    Popvue* first = PopNextAdvertisement(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->StaySeconds(), 3);
    EXPECT_EQ(first->TextLabel()->text(), QStringLiteral("Open an account\r\nonline today"));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    ShootWindow(*first, "popup");
    Popvue* second = PopNextAdvertisement(nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->StaySeconds(), 20);
    EXPECT_NE(second->TextLabel()->text(), first->TextLabel()->text());
    // Clicking the link is how the user declines further pop-ups. From then on the call returns
    // null, which callers must expect.
    second->onLinkClicked();
    EXPECT_TRUE(AdPopups().optedOut);
    EXPECT_EQ(PopNextAdvertisement(nullptr, nullptr), nullptr);
    // A new list in the same run keeps the choice.
    LoadAdList();
    EXPECT_EQ(PopNextAdvertisement(nullptr, nullptr), nullptr);
    first->close();
    second->close();
    QApplication::processEvents();
}

TEST_F(AdListTest, TheF10LinesAndTheCentredPageDialog)
{
    // The second line counts only when the first is there: with ADSTR2 alone both stay empty. The
    // empty file comes last and shows that lines from an earlier load do not linger.
    struct Case {
        const char* ini;
        const char* first;
        const char* second;
    } cases[] = {
        {"[F10]\r\nADSTR1=Call us\r\nADSTR2=Open daily\r\n", "Call us", "Open daily"},
        {"[F10]\r\nADSTR2=Only second\r\n", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        folder.writeUser("hq_cache/neednote.dat", c.ini);
        LoadAdSettings();
        EXPECT_EQ(F10AdLines().first, c.first);
        EXPECT_EQ(F10AdLines().second, c.second);
    }
    folder.writeUser("hq_cache/neednote.dat", "[VITAL]\r\nADVERT_BUTTON_NUM=1\r\nADVERT_BUTTON_TXT01=Offers\r\n"
                                              "ADVERT_BUTTON_URL01=page.htm\r\nADVERT_BUTTON_ADVDLG_CX01=420\r\n"
                                              "ADVERT_BUTTON_ADVDLG_CY01=260\r\n");
    folder.writeUser("hq_cache/page.htm", "<html><body><h2>Offers this week</h2><p>Lower fees for new accounts.</p>"
                                          "</body></html>");
    LoadAdSettings();
    ASSERT_EQ(AdButtons().size(), 1u);
    // The relative page.htm has become a file URL, in which no backslash of the folder's path may
    // remain.
    EXPECT_EQ(AdButtons()[0].link.rfind("file:///", 0), 0u);
    EXPECT_EQ(AdButtons()[0].link.find('\\'), std::string::npos);
    CAdBrowserDlg dlg;
    // The index comes first because OnInitDialog takes size and page from the button it names;
    // index 0 is the button numbered 01.
    dlg.SetAdIndex(0);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.width(), 420);
    EXPECT_EQ(dlg.height(), 260);
    // Centred on the whole screen, not on the area left free by panels: a width of 800 puts the
    // left edge at (800 - 420) / 2 = 190.
    const QRect desk = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(dlg.x(), (desk.width() - 420) / 2);
    EXPECT_EQ(dlg.y(), (desk.height() - 260) / 2);
    // The page may need several rounds of events to arrive. The limit of 20 lets a page that never
    // loads fail the check below instead of hanging the test.
    for (int i = 0; i < 20 && dlg.Browser()->PagesShown() == 0; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(dlg.Browser()->toPlainText().contains(QStringLiteral("Offers this week")));
    ShootWindow(dlg, "ad_page");
    // TearDown resets only the pop-up list, so the buttons are cleared by hand.
    AdButtons().clear();
}

// Random bytes and cut lists never crash the reader.
TEST_F(AdListTest, FuzzedListsLoadWithoutHarm)
{
    // The fixed seed makes a failing round come up again on the next run.
    std::mt19937 rng(87);
    const std::string base = "[AdHead]\r\nAdNum=20\r\n[Ad1]\r\nAdLastTime=20301231\r\nAdContent=a<br><br>b<br\r\n"
                             "AdBackRGB1=RGB(999999999999,2,3)\r\n";
    for (int round = 0; round < 200; ++round) {
        std::string text = base.substr(0, rng() % base.size());
        // The limit is drawn anew at every step, so the loop mostly ends well before 40
        // insertions. The + 1 allows inserting at the end and keeps the division valid when the
        // cut left an empty text.
        for (int i = 0; i < int(rng() % 40); ++i)
            text.insert(text.begin() + long(rng() % (text.size() + 1)), char(rng() % 256));
        WriteList(text);
        LoadAdList();
        EXPECT_LE(AdPopups().count, 20);
        // Goes over the whole of ads and not just the first count entries. In each, the content
        // must end inside its array and the stay time must be at least 1, however the text was
        // damaged.
        for (const AdPopupRecord& r : AdPopups().ads) {
            EXPECT_LT(std::strlen(r.content), sizeof r.content);
            EXPECT_GE(r.staySeconds, 1);
        }
    }
}

} // namespace
