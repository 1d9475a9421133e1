/*
 * Drives the text tool dialog, the property sheet and the rich text pane through their public
 * calls and simulated clicks, then checks the results they return and the shared state they
 * change. That state outlives a single dialog or pane: the text tool settings, the message box and
 * colour chooser hooks, the system mark, and the pane's static menu provider, command window and
 * source list. The fixture puts back the text tool part after each of its tests, while the other
 * tests reset what they set in their last lines.
 */
#include "terminal/controls/PropertySheet.h"
#include "terminal/controls/RichTextCtrl.h"
#include "shared/controls/TextToolDlg.h"

#include "tests/shared/controls/ControlTestSupport.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TextToolFixture : ::testing::Test {
    void SetUp() override
    {
        saved = CurrentTextToolSettings();
        // Answers each box with IDOK and keeps its text, so a validation message can be counted
        // without a modal box holding up the test. The hook captures this, so TearDown has to
        // remove it before the fixture goes away.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        CurrentTextToolSettings() = saved;
        CTextToolDlg::SetColourChooser({});
        plat::SetMessageBoxHook({});
    }
    TextToolSettings saved;
    std::vector<QString> boxes;
};

// The id must name a line edit: the cast gives null for any other control, and callers use the
// result unchecked.
QLineEdit* Edit(CTextToolDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.item(id)); }

} // namespace

TEST(TextToolSize, FieldTextToSetting)
{
    // Sizes are held between 1 and 50, so 70 becomes 50 and -3 becomes 1. Text without a leading
    // number also ends at 1, while "9x" keeps its leading 9.
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"70", 50}, {"50", 50}, {"12", 12}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"", 1}, {"9x", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(CTextToolDlg::SizeFromText(c.text), c.want) << c.text;
    EXPECT_EQ(CTextToolDlg::SizeFromText(nullptr), 1);
}

TEST_F(TextToolFixture, AddCaptionSizeAndTrimmedText)
{
    // Set before InitDialog, which fills the size box from these settings; the 12 expected below
    // comes from here.
    CurrentTextToolSettings() = {12, 0x00FF00};
    CTextToolDlg dlg;
    dlg.InitDialog();
    EXPECT_EQ(dlg.windowTitle(), plat::DecodeText(950, ConvertText("添加文字")));
    EXPECT_EQ(Edit(dlg, CTextToolDlg::kSizeId)->text(), u"12"_qs);
    dlg.show();

    Edit(dlg, CTextToolDlg::kTextId)->setText(u"   "_qs);
    Edit(dlg, CTextToolDlg::kSizeId)->setText(u"70"_qs);
    QTest::mouseClick(qobject_cast<QWidget*>(dlg.item(1)), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Blank text is trimmed to nothing and still accepted.
    EXPECT_EQ(dlg.m_strText, "");
    EXPECT_EQ(CurrentTextToolSettings().fontSize, 50);

    CTextToolDlg edit;
    // The mode has to be chosen before InitDialog, because the caption depends on it.
    edit.m_bAdd = FALSE;
    edit.m_strText = "  note ";
    edit.InitDialog();
    EXPECT_EQ(edit.windowTitle(), plat::DecodeText(950, ConvertText("编辑文字")));
    // The box shows the text with its spaces; trimming happens only in OnOK.
    EXPECT_EQ(Edit(edit, CTextToolDlg::kTextId)->text(), u"  note "_qs);
    Edit(edit, CTextToolDlg::kSizeId)->setText(u"x"_qs);
    ASSERT_TRUE(edit.OnOK());
    EXPECT_EQ(edit.m_strText, "note");
    EXPECT_EQ(CurrentTextToolSettings().fontSize, 1);
}

TEST_F(TextToolFixture, ColourTakesEffectAtOnceAndLongTextKeepsTheDialog)
{
    CurrentTextToolSettings() = {8, 0xFFFFFF};
    // Replaces the colour picker: true means a colour was chosen and written through the pointer,
    // false means the choice was cancelled.
    CTextToolDlg::SetColourChooser([](COLORREF* c) {
        *c = 0x0000FF;
        return true;
    });
    CTextToolDlg dlg;
    dlg.InitDialog();
    dlg.show();
    QTest::mouseClick(dlg.item(CTextToolDlg::kSwatchId), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(dlg.colour(), 0x0000FFu);
    // The shared setting has already changed here, before the dialog is closed.
    EXPECT_EQ(CurrentTextToolSettings().colour, 0x0000FFu);
    auto* swatch = static_cast<CColorSwatch*>(dlg.item(CTextToolDlg::kSwatchId));
    // A COLORREF holds red in its low byte, so 0x0000FF is the same colour as RGB(255, 0, 0).
    EXPECT_EQ(Px(swatch->RenderFace(), 10, 8), RGB(255, 0, 0));
    dlg.reject();
    EXPECT_EQ(CurrentTextToolSettings().colour, 0x0000FFu); // cancel keeps it

    CTextToolDlg::SetColourChooser([](COLORREF*) { return false; });
    CTextToolDlg other;
    other.InitDialog();
    other.OnSwatch();
    EXPECT_EQ(CurrentTextToolSettings().colour, 0x0000FFu);

    // More than 80 characters fail the exchange and the dialog stays open.
    Edit(other, CTextToolDlg::kTextId)->setText(QString(1000, u'a'));
    EXPECT_FALSE(other.OnOK());
    // The fixture's list starts empty for each test, so this one box belongs to the refused OnOK.
    EXPECT_EQ(boxes.size(), 1u);
    // Exactly 80 characters is the longest text that passes.
    Edit(other, CTextToolDlg::kTextId)->setText(QString(80, u'a'));
    EXPECT_TRUE(other.OnOK());
    EXPECT_EQ(other.m_strText.size(), 80u);
}

TEST(PropertySheet, SystemMarkInTheCorner)
{
    const std::string saved = AppGlobals().systemMark;
    AppGlobals().systemMark = "WWWWWWWW";
    CMyPropertySheet sheet;
    auto* page = new QLabel(u"page"_qs);
    sheet.AddPage(page, "General");
    // A null page is ignored, so the count stays at one.
    sheet.AddPage(nullptr, "none");
    EXPECT_EQ(sheet.GetPageCount(), 1);
    sheet.resize(400, 300);
    sheet.show();
    QImage face = sheet.grab().toImage();
    // Counts dark pixels in a 72 by 16 strip at the bottom left, where the mark is drawn.
    auto markPixels = [](const QImage& img) {
        int n = 0;
        for (int y = img.height() - 24; y < img.height() - 8; ++y)
            for (int x = 8; x < 80; ++x)
                n += img.pixelColor(x, y).lightness() < 0x90; // the grey mark, antialiased
        return n;
    };
    EXPECT_GT(markPixels(face), 5);
    EXPECT_EQ(CMyPropertySheet::MarkText(), u"WWWWWWWW"_qs);

    AppGlobals().systemMark = "";
    sheet.update();
    face = sheet.grab().toImage();
    // With an empty mark the same strip has no dark pixels, which shows that those counted earlier
    // came from the mark.
    EXPECT_EQ(markPixels(face), 0);

    // A long mark is cut to 20 bytes on a character boundary.
    AppGlobals().systemMark = std::string(19, 'a') + "\xD6\xD0"; // 中 in GBK straddles byte 20
    // The mark is 21 bytes long. Cutting at 20 would keep only the first byte of the last
    // character, so the whole pair is dropped and 19 letters remain.
    EXPECT_EQ(CMyPropertySheet::MarkText(), QString(19, u'a'));
    AppGlobals().systemMark = saved;
}

TEST(RichText, FontColoursAndMenus)
{
    // The face name "System" selects the ANSI character set whatever its case; Arial gets the
    // default one.
    struct Case {
        const char* face;
        BYTE charset;
    } cases[] = {{"System", ANSI_CHARSET}, {"system", ANSI_CHARSET}, {"Arial", DEFAULT_CHARSET}};
    for (const auto& c : cases) {
        TextFontSettings s;
        s.face = c.face;
        const LOGFONT lf = CMyRichEditCtrl::MakeLogFont(s);
        EXPECT_EQ(lf.lfCharSet, c.charset) << c.face;
        EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
        EXPECT_EQ(lf.lfItalic, 0);
    }

    CMyRichEditCtrl pane;
    pane.resize(200, 100);
    pane.ApplyFont();
    EXPECT_TRUE(pane.isReadOnly());
    pane.setPlainText(QString(1000, u'x'));
    pane.show();
    const QImage face = pane.viewport()->grab().toImage();
    EXPECT_EQ(plat::FromQColor(face.pixelColor(face.width() - 2, face.height() - 2)),
              SchemeColour(kSlotInfoBackground));

    // -1 leaves the right click to the pane's own behaviour.
    QMenu sub;
    sub.addAction(u"Copy"_qs)->setData(32001);
    // The provider hands out a pointer to the local menu, so it must be cleared before sub is
    // destroyed.
    CMyRichEditCtrl::SetMenuProvider([&sub](int index) { return index == 3 || index == 6 ? &sub : nullptr; });
    OwnerWindow main;
    CMyRichEditCtrl::SetCommandWindow(main.GetSafeHwnd());
    pane.SetPopupMenuIndex(-1);
    EXPECT_EQ(pane.BuildContextMenu(), nullptr);

    // Sub-menu 3 gets one item per fundamentals source (none: only its own).
    pane.SetPopupMenuIndex(3);
    CMyRichEditCtrl::SetFundamentalSources({});
    ASSERT_EQ(pane.BuildContextMenu(), &sub);
    EXPECT_EQ(sub.actions().size(), 1);
    CMyRichEditCtrl::SetFundamentalSources({"Source A", "Source B"});
    // The pane adds its items to the provider's own menu, so they are still there at the next
    // build and must be replaced: one own item plus two sources stays at three.
    pane.BuildContextMenu();
    ASSERT_EQ(sub.actions().size(), 3);
    pane.BuildContextMenu(); // built again, not added twice
    ASSERT_EQ(sub.actions().size(), 3);
    EXPECT_EQ(sub.actions()[2]->text(), u"Source B"_qs);
    sub.actions()[2]->trigger();
    sub.actions()[0]->trigger();
    // Lets queued commands reach the window before they are counted.
    plat::PumpMessages();
    ASSERT_EQ(main.count(WM_COMMAND), 2);
    // A source's command is the first source command plus its position in the list, so Source B,
    // the second, gives +1. Copy keeps the id stored in its action data.
    EXPECT_EQ(main.messages[0].wParam, CMyRichEditCtrl::kFirstSourceCommand + 1);
    EXPECT_EQ(main.messages[1].wParam, 32001u);

    // These statics still refer to the local menu and window, so they are reset before both go out
    // of scope.
    CMyRichEditCtrl::SetMenuProvider({});
    CMyRichEditCtrl::SetCommandWindow(nullptr);
    CMyRichEditCtrl::SetFundamentalSources({});
}
