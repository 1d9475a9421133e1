/*
 * Tests three text controls: an edit that filters its input by mode, a label with its own colours,
 * font and link target, and a hyperlink control. For the edit, the pure correction function is
 * checked first and then the same rules through typing, pasting and setText. The link tests
 * replace the opener and the message box with recorders, so a click leaves an entry to inspect and
 * starts nothing outside the test.
 */
#include "shared/controls/FilterEdit.h"
#include "shared/controls/LinkStatic.h"
#include "platform/gdi/SysColor.h"
#include "shared/controls/UrlLink.h"

#include "ControlTestSupport.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FilterEdit, CorrectionOfEachMode)
{
    // Correct keeps the text up to the first character that the mode rejects and drops all the
    // rest, so 12a34 in mode 1 gives 12 and not 1234. Mode 3 lets the slash through and mode 4
    // stops at it; mode 5 takes hex digits in either case. Modes 0, 6 and -1 return these samples
    // unchanged.
    struct Case {
        int mode;
        QString in;
        QString out;
    } cases[] = {
        {1, u"12a34"_qs, u"12"_qs},     {3, u"1.5/2"_qs, u"1.5/2"_qs}, {4, u"1.5/2"_qs, u"1.5"_qs},
        {2, u"1.5/2"_qs, u"1"_qs},      {5, u"1fA9g0"_qs, u"1fA9"_qs}, {0, u"a!b\\c"_qs, u"a!b\\c"_qs},
        {6, u"a!b"_qs, u"a!b"_qs},      {-1, u"#"_qs, u"#"_qs},        {1, u"1中2"_qs, u"1"_qs},
        {2, u"許功蓋"_qs, u"許功蓋"_qs}, // trail bytes 0x5C stay whole characters
        {2, u"a\\b"_qs, u"a"_qs},       {3, u"x\"y"_qs, u"x"_qs},      {1, QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFilterEdit::Correct(c.mode, c.in), c.out) << c.mode << " " << c.in.toStdString();
    // Accepts judges a single character by the same modes.
    EXPECT_FALSE(CFilterEdit::Accepts(1, u'a'));
    EXPECT_TRUE(CFilterEdit::Accepts(3, u'/'));
    EXPECT_FALSE(CFilterEdit::Accepts(4, u'/'));
    EXPECT_TRUE(CFilterEdit::Accepts(4, u'.'));
    EXPECT_FALSE(CFilterEdit::Accepts(5, u'g'));
}

TEST(FilterEdit, TypingPastingAndSettingText)
{
    CFilterEdit edit(nullptr, 1848);
    edit.m_nMode = 1;
    edit.show();
    // Typed keys are filtered one by one, so a rejected letter is skipped and the digits after it
    // still arrive. This differs from the cut that Correct makes.
    QTest::keyClicks(&edit, "1a2-3");
    EXPECT_EQ(edit.text(), u"123"_qs);
    // Backspace is not a digit but has to pass the key filter, or the user could not delete.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), u"12"_qs);

    // A Chinese character passes the key filter but the correction cuts it.
    QTest::keyClick(&edit, Qt::Key_4);
    {
        // The event carries the character as text with key code 0, since no ordinary key produces
        // it. The text goes from 124 to 124 plus the character and back to 124.
        QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, u"中"_qs);
        QApplication::sendEvent(&edit, &chinese);
    }
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), u"1245"_qs); // cut at the character, then 5 typed after it

    edit.clear();
    QApplication::clipboard()->setText(u"12a34"_qs);
    // Pasted text goes through the correction, so the digits after the letter are lost as well.
    edit.paste();
    EXPECT_EQ(edit.text(), u"12"_qs);

    edit.m_nMode = 4;
    // setText is corrected too, and a changed mode applies from the next input on.
    edit.setText(u"1.5/2"_qs);
    EXPECT_EQ(edit.text(), u"1.5"_qs);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), u"1."_qs);

    // A long text is cut once and the caret stays within it.
    edit.m_nMode = 1;
    // The first bad character is at index 1000, so the ten digits behind it go as well.
    edit.setText(QString(1000, u'7') + u"x"_qs + QString(10, u'8'));
    EXPECT_EQ(edit.text().size(), 1000);
    EXPECT_LE(edit.cursorPosition(), 1000);
}

TEST(LinkStatic, ColoursFontAndChaining)
{
    CLinkStatic label(nullptr, 1450);
    label.resize(120, 20);
    // The default GUI font is the reference for checking that switching bold off restores the
    // height and face.
    LOGFONT def{};
    static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))->GetLogFont(&def);
    EXPECT_EQ(label.TextColour(), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(label.BackColour(), GetSysColor(COLOR_BTNFACE));

    // The setters return the label, so calls can be chained. The second background replaces the
    // first, and one brush must remain, not two.
    label.SetTextColour(0x0000FF).SetBackColour(RGB(1, 2, 3)).SetBackColour(RGB(4, 5, 6));
    EXPECT_EQ(label.BrushCount(), 1);
    label.SetWindowText("WWWW warning");
    QImage img = label.RenderFace();
    // The bottom right corner is clear of the text and shows the background set last.
    EXPECT_EQ(Px(img, 119, 19), RGB(4, 5, 6));
    bool red = false;
    for (int x = 0; x < 60 && !red; ++x)
        for (int y = 0; y < 20 && !red; ++y)
            red = Px(img, x, y) == 0x0000FFu;
    EXPECT_TRUE(red);

    label.SetFontBold(TRUE);
    EXPECT_EQ(label.LogFont().lfWeight, FW_BOLD);
    label.SetFontBold(FALSE);
    EXPECT_EQ(label.LogFont().lfWeight, FW_NORMAL);
    // Switching bold on and off changes the weight alone.
    EXPECT_EQ(label.LogFont().lfHeight, def.lfHeight);
    EXPECT_STREQ(label.LogFont().lfFaceName, def.lfFaceName);

    // Zero size and a long text paint without trouble.
    label.resize(0, 0);
    label.SetWindowText(std::string(1000, 'x').c_str());
    EXPECT_TRUE(label.RenderFace().isNull());
    // The helper returns the control it was given.
    EXPECT_EQ(SetWindowTextFromString(&label, "abc"), &label);

    // A label with a target is a link: the hand cursor, and a click opens it
    // through the platform (never a command line); without a target nothing opens.
    label.SetLinkTarget("http://www.example.com/");
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    label.SetLinkTarget("");
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    // Setting or clearing the target leaves the displayed text alone.
    EXPECT_EQ(label.GetWindowText(), "abc");
}

// The one label class in both of its kinds: clicks open the target only
// once EnableLink has turned them on, through the opener the program
// provides; only the link label shows the hand over itself without a target.
TEST(LinkStatic, ClicksOpenOnlyEnabledLinksThroughTheOpener)
{
    // Stands in for the program's opener, notes each target and reports success.
    struct Recorder : LinkOpener {
        bool Open(const std::string& target) override
        {
            opened.push_back(target);
            return true;
        }
        std::vector<std::string> opened;
    } recorder;
    // The route refers to the recorder, which is declared before it and therefore outlives it.
    plat::ScopedRoute<LinkOpener> route(&recorder);

    for (const CLinkStatic::Kind kind : {CLinkStatic::Kind::Colour, CLinkStatic::Kind::Link}) {
        SCOPED_TRACE(kind == CLinkStatic::Kind::Colour ? "colour label" : "link label");
        // One recorder serves both kinds, so it is emptied before each round.
        recorder.opened.clear();
        CLinkStatic label(nullptr, 1451, kind);
        label.resize(120, 20);
        label.SetLinkTarget("http://127.0.0.1/notes.html");
        // A target by itself is not enough: this click comes before EnableLink and must open
        // nothing.
        QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_TRUE(recorder.opened.empty());
        label.EnableLink(TRUE);
        QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0], "http://127.0.0.1/notes.html");
        EXPECT_EQ(label.GetDlgCtrlID(), 1451);
        // The control id doubles as the object name, written in decimal.
        EXPECT_EQ(label.objectName(), u"1451"_qs);

        CLinkStatic plain(nullptr, 0, kind);
        // The enter event is sent directly, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&plain, &enter);
        EXPECT_EQ(plain.cursor().shape(),
                  kind == CLinkStatic::Kind::Link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // What reads labels (the dialogs, the UI log) reads its text.
        plain.SetWindowText("\xB5\xF9\xA7\x55");
        // The bytes are read as code page 950, the Traditional Chinese Big5 encoding.
        EXPECT_EQ(plain.text(), plat::DecodeText(950, "\xB5\xF9\xA7\x55"));
    }
}

// Collects opened targets and message boxes for the tests. Both hooks are global and capture this
// fixture, so TearDown has to remove them before the object goes away.
class UrlLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CUrlLink::SetOpener([this](const std::string& t) {
            opened.push_back(t);
            // The flag is read at the time of the click, so a test can change it after SetUp.
            return openSucceeds;
        });
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            boxTypes.push_back(type);
            // Answering IDOK from the hook lets the test run on with no one there to close a box.
            return IDOK;
        });
    }
    void TearDown() override
    {
        CUrlLink::SetOpener({});
        plat::SetMessageBoxHook({});
    }
    std::vector<std::string> opened;
    std::vector<QString> boxes;
    std::vector<UINT> boxTypes;
    bool openSucceeds = true;
};

TEST_F(UrlLinkTest, WebAddressTextBecomesTargetAndOpensOnClick)
{
    OwnerWindow dlg;
    CUrlLink link(&dlg, 1500);
    link.setGeometry(10, 10, 300, 40);
    link.SetWindowText("http://www.example.com/help?a=1&b=\"x\"");
    // Attach comes after the text is set, because with no explicit target it takes a web address
    // from the text. It also sets the tooltip and adds SS_NOTIFY.
    link.Attach();
    dlg.show();
    EXPECT_EQ(link.target(), "http://www.example.com/help?a=1&b=\"x\"");
    EXPECT_EQ(link.toolTip(), u"http://www.example.com/help?a=1&b=\"x\""_qs);
    EXPECT_NE(link.style() & SS_NOTIFY, 0u);

    // Attach can shrink the control to its text, so the click is kept close to the top left
    // corner.
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], link.target()); // the whole target as one argument
    EXPECT_TRUE(link.visited());
    EXPECT_TRUE(boxes.empty());

    // The second colour is for visited links, and the successful click above has marked this one
    // as visited.
    link.SetColors(RGB(0, 0, 255), RGB(255, 0, 0));
    QImage visited = link.RenderFace();
    bool red = false;
    for (int x = 0; x < visited.width() && !red; ++x)
        for (int y = 0; y < visited.height() && !red; ++y)
            red = qRed(visited.pixel(x, y)) > 200 && qAlpha(visited.pixel(x, y)) == 255 && qBlue(visited.pixel(x, y)) < 50;
    EXPECT_TRUE(red);
}

TEST_F(UrlLinkTest, FailureBeepsShowsMessageAndClearsVisited)
{
    OwnerWindow dlg;
    CUrlLink link(&dlg, 1501);
    link.SetTarget("mailto:nobody@example.com");
    link.Attach();
    // The reverse of the test above: with a target and no text, Attach displays the target.
    EXPECT_EQ(link.GetWindowText(), "mailto:nobody@example.com");
    // The link is marked visited beforehand, so the check below shows that a failed opening clears
    // the mark.
    link.SetVisited(TRUE);
    openSucceeds = false;
    dlg.show();
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(u"Unable to open hyperlink:\n\n"_qs));
    // The mask isolates the icon bits from the button bits in the same value.
    EXPECT_EQ(boxTypes[0] & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_FALSE(link.visited());

    EXPECT_EQ(CUrlLink::FailureText(26), "A sharing violation occurred. ");
    EXPECT_EQ(CUrlLink::FailureText(2), "The specified file was not found.");
    // Codes without a text of their own, negative ones included, give the general message with the
    // number in it.
    EXPECT_EQ(CUrlLink::FailureText(99), "Unknown Error (99) occurred.");
    EXPECT_EQ(CUrlLink::FailureText(-3), "Unknown Error (-3) occurred.");
}

TEST_F(UrlLinkTest, NotifyMessageIsPostedInsteadOfOpening)
{
    OwnerWindow dlg;
    OwnerWindow notify;
    CUrlLink link(&dlg, 1502);
    link.SetWindowText("Register");
    link.Attach();
    // With a callback window set, a click posts this message to it, so the queue is pumped before
    // counting. Nothing is opened and the link does not become visited.
    link.SetClickCallback(notify.GetSafeHwnd(), WM_USER + 77);
    dlg.show();
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    plat::PumpMessages();
    EXPECT_EQ(notify.count(WM_USER + 77), 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(link.visited());
}

TEST_F(UrlLinkTest, FitToTextByAlignment)
{
    // Attach shrinks the control to its text, and the alignment style decides which edge or centre
    // stays in place.
    struct Case {
        UINT style;
        bool keepsLeft, keepsRight, keepsCentre;
    } cases[] = {
        {SS_LEFT, true, false, false},
        {SS_RIGHT, false, true, false},
        {SS_CENTER, false, false, true},
        {SS_CENTER | SS_CENTERIMAGE, false, false, true},
    };
    for (const auto& c : cases) {
        OwnerWindow dlg;
        CUrlLink link(&dlg, 1503, c.style);
        // The odd sizes give the reference values used below: right edge 20 + 301 = 321,
        // horizontal centre 20 + 150.5 = 170.5 and vertical centre 30 + 20.5 = 50.5. The tolerance
        // of 1 covers rounding to whole pixels.
        link.setGeometry(20, 30, 301, 41);
        link.SetWindowText("short");
        link.Attach();
        const QRect g = link.geometry();
        const int textWidth = QFontMetrics(link.font()).horizontalAdvance(u"short"_qs);
        EXPECT_NEAR(g.width(), textWidth, 1) << c.style;
        if (c.keepsLeft) {
            EXPECT_EQ(g.left(), 20);
        }
        if (c.keepsRight) {
            // Left plus width is used because QRect::right() is one less than the true edge.
            EXPECT_EQ(g.left() + g.width(), 321);
        }
        if (c.keepsCentre) {
            EXPECT_NEAR(g.left() + g.width() / 2.0, 170.5, 1.0);
        }
        // SS_CENTERIMAGE also centres vertically; without it the top edge stays where it was.
        if (c.style & SS_CENTERIMAGE) {
            EXPECT_NEAR(g.top() + g.height() / 2.0, 50.5, 1.0);
        } else {
            EXPECT_EQ(g.top(), 30);
        }
    }
    // An empty text and target leaves a zero-size control that still paints.
    OwnerWindow dlg;
    CUrlLink empty(&dlg, 1504);
    empty.Attach();
    (void)empty.grab();
}
