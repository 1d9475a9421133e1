/*
 * Checks when the urgent notice and the new-version prompt appear, which pane an urgent notice
 * body gets, and how a multipart MHT archive is read. The fixture puts notice records into its
 * folder, replaces the two modal dialogs with hooks that record the call and answer IDCANCEL, and
 * then calls the program's own show functions. The choices that silence a notice are process-wide,
 * so SetUp and TearDown both reset them. The archive table test needs no fixture and hands byte
 * strings straight to the reader.
 */
#include "tests/terminal/info/views/ViewsTestSupport.h"

#include "terminal/controls/RichTextCtrl.h"
#include "tests/support/TestFrameDialogs.h"
#include "terminal/link/login/AccountSteps.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/UrgentNoticeDlg.h"
#include "terminal/shell/web/MimeArchive.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QCheckBox>
#include <QLabel>
#include <QBuffer>
#include <QTextDocument>

#include <cstring>
#include <random>

namespace {

// WriteUrgent and WriteVersion lay down a notice, the function under test reads it back, and the
// hooks leave what happened in shown and prompts.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No modal loop runs here, so the hook makes the two calls itself: OnInitDialog, then
        // ShowBody, and the title and text are read after both.
        qortest::TestNotices().runUrgent = [this](CUrgentNoticeDlg& dlg) {
            dlg.OnInitDialog();
            dlg.ShowBody();
            shown.push_back(dlg.windowTitle().toStdString() + "|" + dlg.Text()->toPlainText().toStdString());
            forms.push_back(CUrgentNoticeDlg::FormOf(body));
            return IDCANCEL;
        };
        qortest::TestNotices().runNewVersion = [this](CNewVersionDlg&) {
            ++prompts;
            return IDCANCEL;
        };
        TheAccountChoices() = AccountChoices{};
        UrgentNoMoreToday() = false;
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must be gone before it is destroyed.
        qortest::ResetTestNotices();
        TheAccountChoices() = AccountChoices{};
        UrgentNoMoreToday() = false;
    }
    // size sets the length of the file, not of the record: one less drops the last byte, one more
    // adds a zero byte. The other bytes stay the same, so such a row can be refused for its length
    // alone.
    void WriteUrgent(int32_t lastDay, const char* text, size_t size = sizeof(NoticeRecord))
    {
        // Zeroed first because the whole struct goes to disk as raw bytes, including the parts
        // that snprintf leaves alone.
        NoticeRecord n{};
        std::snprintf(n.title, sizeof n.title, "%s", "Headline");
        std::snprintf(n.second, sizeof n.second, "%s", "Notice");
        n.stamp = lastDay;
        std::snprintf(n.body, sizeof n.body, "%s", text);
        body = text;
        std::string bytes(reinterpret_cast<const char*>(&n), sizeof n);
        bytes.resize(size, '\0');
        folder.writeUser("tmp/urgent.dat", bytes);
    }
    // updateKind is the one value that varies. The record goes through WriteNewVersionNotice, so
    // the reader is checked against the program's own writer.
    void WriteVersion(uint8_t level)
    {
        VersionNoticeRecord rec{};
        rec.updateKind = level;
        rec.version = 6.5f;
        std::snprintf(rec.text, sizeof rec.text, "%s", "http://update.example/qorw.zip");
        std::snprintf(rec.notes, sizeof rec.notes, "%s", "Faster charts");
        WriteNewVersionNotice(rec);
    }
    ViewsFolder folder;
    std::string body;
    std::vector<std::string> shown;
    std::vector<CUrgentNoticeDlg::BodyForm> forms;
    int prompts = 0;
};

// The refused rows pass force 1, which shows that force overrides neither an expired last day, nor
// a blank body, nor a file of the wrong length.
TEST_F(NoticeTest, TheUrgentNoticeByDayChoiceAndForce)
{
    struct Case {
        int lastDay;
        const char* text;
        size_t size;
        int force;
        bool notToday;
        bool shows;
    } cases[] = {
        {20261216, "Closed tomorrow", sizeof(NoticeRecord), 0, false, true},  // last day today
        {20261215, "Closed tomorrow", sizeof(NoticeRecord), 1, false, false}, // yesterday
        {20261231, "   \r\n ", sizeof(NoticeRecord), 1, false, false},       // empty body
        {20261231, "Closed", sizeof(NoticeRecord) - 1, 1, false, false},     // another length
        {20261231, "Closed", sizeof(NoticeRecord) + 1, 1, false, false},
    };
    for (const Case& c : cases) {
        shown.clear();
        // Cleared per row, so that a day kept by an earlier row cannot decide this one.
        UserSettings().CheckUrgentDate = 0;
        WriteUrgent(c.lastDay, c.text, c.size);
        ShowUrgentNotice(c.force);
        EXPECT_EQ(shown.size(), c.shows ? 1u : 0u) << c.lastDay << " " << c.text;
    }
    // "Not again today": the start-up call stays quiet for the trading day, a
    // fresh notice (force) still shows.
    shown.clear();
    WriteUrgent(20261220, "Holiday hours");
    UserSettings().CheckUrgentDate = 0;
    ShowUrgentNotice(0);
    ShowUrgentNotice(0); // not ticked: shows again
    EXPECT_EQ(shown.size(), 2u);
    // Two shows so far. The count stays at two after the quiet start-up call, becomes three after
    // the forced one and four once the day changes. The test does not touch the tick in between.
    UrgentNoMoreToday() = true;
    ShowUrgentNotice(0);
    EXPECT_EQ(shown.size(), 2u);
    ShowUrgentNotice(1);
    EXPECT_EQ(shown.size(), 3u);
    // 20261217 is still before the notice's last day, 20261220, so the change of day alone brings
    // it back.
    Shell().today = 20261217; // the next trading day
    ShowUrgentNotice(0);
    EXPECT_EQ(shown.size(), 4u);
    // The window title comes from the record's second field; title holds "Headline" and does not
    // appear here.
    EXPECT_EQ(shown[0], "Notice|Holiday hours");
}

// The scheme counts in lower or upper case and after leading blanks, while the mixed "Http" falls
// through to plain text.
TEST_F(NoticeTest, BodyFormsAndTheirPanes)
{
    struct Case {
        const char* body;
        CUrgentNoticeDlg::BodyForm form;
    } cases[] = {
        {"http://broker.example/notice", CUrgentNoticeDlg::BodyForm::WebAddress},
        {"   HTTP://BROKER.EXAMPLE/", CUrgentNoticeDlg::BodyForm::WebAddress},
        {"Http://broker.example/", CUrgentNoticeDlg::BodyForm::Text},
        {"urgent.mht", CUrgentNoticeDlg::BodyForm::Archive},
        {"Trading halts at 14:00.", CUrgentNoticeDlg::BodyForm::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUrgentNoticeDlg::FormOf(c.body), c.form) << c.body;

    // A plain body: its web addresses are links; the check box follows the
    // process-wide choice at once.
    CUrgentNoticeDlg text("Notice", "Systems upgrade tonight.\r\nDetails: www.broker.example/upgrade or "
                                    "http://broker.example/faq",
                          20261220);
    text.OnInitDialog();
    text.ShowBody();
    // For these child widgets isHidden reports an explicit hide, not whether the window is on
    // screen, so the choice of pane can be checked before the dialog is shown.
    EXPECT_FALSE(text.Text()->isHidden());
    EXPECT_TRUE(text.Browser()->isHidden());
    EXPECT_TRUE(text.LastDayLabel()->isHidden());
    EXPECT_TRUE(text.Text()->toHtml().contains(QStringLiteral("href=\"http://www.broker.example/upgrade\"")));
    EXPECT_TRUE(text.Text()->toHtml().contains(QStringLiteral("href=\"http://broker.example/faq\"")));
    std::string clicked;
    text.Text()->onLink = [&](const std::string& url) { clicked = url; };
    // Ticking the box is enough to set the process-wide flag; the dialog need not be closed.
    text.NotToday()->setChecked(true);
    EXPECT_TRUE(UrgentNoMoreToday());
    ShootWindow(text, "urgent_text");

    // The archive: its HTML part, its own image, no other picture.
    const std::string png = [] {
        // A PNG encoded at run time, so that the archive carries an image Qt can decode.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        img.save(&buf, "PNG");
        return bytes.toBase64().toStdString();
    }();
    folder.writeUser("hq_cache/urgent.mht",
                     "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\tboundary=\"----=_B\"\r\n\r\n"
                     "------=_B\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
                     "Content-Transfer-Encoding: quoted-printable\r\nContent-Location: http://b.example/n.htm\r\n\r\n"
                     "<html><body><h1>Market closed=\r\n on Friday</h1><img src=3D\"logo.png\">"
                     "<img src=3D\"http://tracker.example/t.gif\"></body></html>\r\n"
                     "------=_B\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
                     "Content-Location: http://b.example/logo.png\r\n\r\n" +
                         png + "\r\n------=_B--\r\n");
    CUrgentNoticeDlg page("Notice", "urgent.mht", 20261220);
    page.OnInitDialog();
    page.ShowBody();
    EXPECT_TRUE(page.Text()->isHidden());
    EXPECT_FALSE(page.Browser()->isHidden());
    EXPECT_TRUE(page.Browser()->toPlainText().contains(QStringLiteral("Market closed on Friday")));
    const QString html = page.Browser()->toHtml();
    // The picture found in the archive is named mht-image:0 in the page, and the document holds a
    // resource under that same address. The picture without a part is gone from the HTML.
    EXPECT_TRUE(html.contains(QStringLiteral("mht-image:0")));
    EXPECT_FALSE(html.contains(QStringLiteral("tracker.example")));
    EXPECT_FALSE(page.Browser()->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mht-image:0"))).isNull());
    ShootWindow(page, "urgent_archive");

    // A cut archive leaves the dialog as it was.
    folder.writeUser("hq_cache/urgent.mht", "MIME-Version: 1.0\r\nContent-Type: multipart/related; bound");
    CUrgentNoticeDlg cut("Notice", "urgent.mht", 20261220);
    // The header stops before it names a boundary, so the archive cannot be split into parts.
    // ShowBody then leaves the text pane up and the browser hidden.
    cut.ShowBody();
    EXPECT_FALSE(cut.Text()->isHidden());
    EXPECT_TRUE(cut.Browser()->isHidden());
}

TEST_F(NoticeTest, TheNewVersionNoticeAndItsWeek)
{
    VersionNoticeRecord back{};
    // Before a notice has been written the read returns 0.
    EXPECT_EQ(ReadNewVersionNotice(&back), 0);
    WriteVersion(1);
    ASSERT_EQ(ReadNewVersionNotice(&back), 1);
    EXPECT_EQ(back.updateKind, 1);
    EXPECT_FLOAT_EQ(back.version, 6.5f);
    EXPECT_STREQ(back.notes, "Faster charts");

    // Today is 20261216. From 20261210 six days have passed and the prompt stays away; from
    // 20261209 it is seven, so the prompt returns and the tick is cleared. A missing or future day
    // keeps both the silence and the tick.
    struct Case {
        int level;
        bool ticked;
        int tickedOn;
        bool shows;
        bool stillTicked;
    } cases[] = {
        {1, false, 0, true, false},
        {1, true, 20261210, false, true},  // six days ago
        {1, true, 20261209, true, false},  // seven days: shown, choice cleared
        {1, true, 0, false, true},         // a choice without its day
        {1, true, 20261220, false, true},  // a day ahead
        {2, true, 20261215, true, false},  // mandatory: always, choice cleared
        {0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        WriteVersion(uint8_t(c.level));
        // Set again per row, since the prompt itself may clear weekNoHint.
        TheAccountChoices().weekNoHint = c.ticked;
        TheAccountChoices().noHintStartDate = c.tickedOn;
        prompts = 0;
        ShowNewVersionPrompt();
        EXPECT_EQ(prompts, c.shows ? 1 : 0) << c.level << " " << c.tickedOn;
        EXPECT_EQ(TheAccountChoices().weekNoHint, c.stillTicked) << c.level << " " << c.tickedOn;
    }
}

// The version reply's parser writes the notice through the one writer.
TEST_F(NoticeTest, ThePassReplyWritesTheWholeNotice)
{
    // The zero fill ends both strings: the copies below take 7 and 14 bytes without a terminator.
    std::vector<uint8_t> reply(400, 0);
    reply[0] = 1;
    reply[1] = 9;
    reply[53] = 2;
    const float v = 7.25f;
    // Offset 54 is not aligned for a float, hence the byte copy.
    std::memcpy(reply.data() + 54, &v, 4);
    std::memcpy(reply.data() + 58, "pkg.zip", 7);
    std::memcpy(reply.data() + 178, "Security fixes", 14);
    CHqProtocol proto;
    ASSERT_EQ(proto.GetPassInfo(reply.data(), int(reply.size()), nullptr, 0), 1);
    EXPECT_EQ(folder.program.read("V0002/tmp/needautoup.dat").size(), sizeof(VersionNoticeRecord));
    VersionNoticeRecord back{};
    // The result is 1 although updateKind is 2, so it says that a notice was read, not which kind
    // it is.
    ASSERT_EQ(ReadNewVersionNotice(&back), 1);
    EXPECT_EQ(back.updateKind, 2);
    EXPECT_FLOAT_EQ(back.version, 7.25f);
    EXPECT_STREQ(back.text, "pkg.zip");
    EXPECT_EQ(back.carried, 9);
}

// An archive without an HTML part fails yet still yields its image, while one cut inside the HTML
// part succeeds with the text it has. An image without a Content-Location is not counted. Line
// ends may be CRLF or bare LF.
TEST(MimeArchiveTest, PartsEncodingsAndBrokenArchives)
{
    struct Case {
        const char* name;
        std::string data;
        bool ok;
        const char* htmlHas;
        size_t images;
    } cases[] = {
        {"plain", "Content-Type: multipart/related; boundary=XX\r\n\r\n--XX\r\nContent-Type: text/html\r\n\r\n"
                  "<p>hello</p>\r\n--XX\r\nContent-Type: image/gif\r\nContent-Location: a.gif\r\n\r\nGIF89a\r\n--XX--\r\n",
         true, "hello", 1},
        {"base64 html", "Content-Type: multipart/related; boundary=\"b\"\n\n--b\nContent-Type: text/html; charset=utf-8\n"
                        "Content-Transfer-Encoding: base64\n\nPHA+aGk8L3A+\n--b--\n",
         true, "<p>hi</p>", 0},
        {"no boundary", "Content-Type: text/html\r\n\r\n<p>x</p>", false, "", 0},
        {"no html part", "Content-Type: multipart/related; boundary=XX\r\n\r\n--XX\r\nContent-Type: image/gif\r\n"
                         "Content-Location: a.gif\r\n\r\nGIF\r\n--XX--",
         false, "", 1},
        {"cut in a part", "Content-Type: multipart/related; boundary=XX\r\n\r\n--XX\r\nContent-Type: text/html\r\n\r\n<p>cu",
         true, "<p>cu", 0},
        {"image without location", "Content-Type: multipart/related; boundary=XX\r\n\r\n--XX\r\nContent-Type: text/html\r\n\r\n"
                                   "x\r\n--XX\r\nContent-Type: image/gif\r\n\r\nGIF\r\n--XX--",
         true, "x", 0},
        {"empty", "", false, "", 0},
    };
    for (const Case& c : cases) {
        MimeArchive a;
        EXPECT_EQ(ReadMimeArchive(QByteArray::fromStdString(c.data), &a), c.ok) << c.name;
        EXPECT_TRUE(a.html.contains(QString::fromUtf8(c.htmlHas))) << c.name;
        EXPECT_EQ(a.images.size(), c.images) << c.name;
    }

    // Random cuts and bytes never crash it.
    std::mt19937 rng(1472);
    const std::string base = cases[0].data;
    for (int round = 0; round < 2000; ++round) {
        // The modulus is size + 1, so the cut can be empty or the whole archive. The fixed seed
        // makes a failing round repeatable.
        std::string data = base.substr(0, rng() % (base.size() + 1));
        // The limit is drawn anew at each pass, which favours few changes. At most seven bytes
        // change, because no draw exceeds 7.
        for (int i = 0; i < int(rng() % 8); ++i)
            if (!data.empty())
                data[rng() % data.size()] = char(rng() % 256);
        MimeArchive a;
        // The result is ignored: a damaged archive may still be readable, and the round passes
        // once the call returns.
        ReadMimeArchive(QByteArray::fromStdString(data), &a);
    }
}

} // namespace
