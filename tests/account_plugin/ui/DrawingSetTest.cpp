// The module colours, the scheme the host hands over, the drawing set and
// its drawing functions.

#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "tests/account_plugin/fixtures/SchemeRecord.h"
#include "tests/account_plugin/ui/UiTestSupport.h"

#include "shared/TextConvert.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

using namespace moxavel;

namespace {

// Checks how a host scheme becomes module and table colours, fonts and menu settings, and how the
// drawing set paints with them. Look and drawing set are shared by all tests here, so the fixture
// resets both before and after each one, the look first because Rebuild takes colours from it. For
// the same reason, tests that check scheme-coloured pens or brushes call ApplyScheme and then
// Rebuild. Drawing tests paint through a CDC into a QImage and read single pixels back.
class DrawingSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLook();
        PaneGdi().Rebuild();
    }
    void TearDown() override
    {
        ResetLook();
        PaneGdi().Rebuild();
    }
};

QImage Canvas(int w = 80, int h = 40, COLORREF fill = 0)
{
    // A COLORREF keeps red in its low byte, so the parts are split before QColor takes them:
    // 0x123456 gives red 0x56, green 0x34, blue 0x12.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
    return image;
}

} // namespace

TEST_F(DrawingSet, DefaultColoursAndFonts)
{
    const COLORREF expected[19] = {0x000000, 0x000094, 0xADAAAD, 0x0041E6, 0xDED794, 0xFFFBFF, 0x00AE00,
                                   0x8CFBF7, 0xFFFF00, 0xC6C3C6, 0xFF0000, 0xC6C3C6, 0xFFFFFF, 0x31B6EF,
                                   0x8C59C6, 0x008200, 0x2159AD, 0xA59631, 0x52FFFF};
    for (int n = 0; n < 19; ++n)
        EXPECT_EQ(ModuleColour(n), expected[n]) << n;
    // Pairs of table colour number and value. The numbers are not continuous: 4 and 7 are left out
    // and stay unchecked here.
    const std::pair<int, COLORREF> table[] = {{1, 0x000000}, {2, 0xFF8000}, {3, 0xE6E6E6}, {5, 0x0041E6},
                                              {6, 0x00AE00}, {8, 0xDCE6F0}, {9, 0x52FFFF}, {10, 0x80C880}};
    for (auto [n, c] : table)
        EXPECT_EQ(TableColour(n), c) << n;
    EXPECT_STREQ(Look().face1, "System");
    EXPECT_STREQ(Look().face2, "Arial");
    EXPECT_EQ(Look().size1, 16);
    EXPECT_EQ(Look().size2, 15);
    EXPECT_EQ(Look().menuSetting[0], 1);
    EXPECT_EQ(Look().menuSetting[1], 1);
}

// The Python record of 40 distinct words: every module and table colour
// comes from its word; 8 and 11 stay fixed.
TEST_F(DrawingSet, SchemeTakesTheWordsOfTheTables)
{
    const moxtest::SchemeRecords r = moxtest::LoadSchemeRecords();
    ASSERT_TRUE(r.ok);
    ApplyScheme(r.colours, r.fonts, r.menu);
    // The index is the module colour, the value the scheme word that feeds it, and -1 marks a
    // fixed colour. The order is not monotonic: colour 5 takes word 8, colour 6 word 7.
    const int word[19] = {0, 3, 4, 5, 6, 8, 7, 10, -1, 2, 11, -1, 29, 30, 31, 32, 33, 34, 9};
    for (int n = 0; n < 19; ++n)
        EXPECT_EQ(ModuleColour(n), word[n] < 0 ? (n == 8 ? 0xFFFF00u : 0xC6C3C6u) : moxtest::FixtureWord(word[n]))
            << "module colour " << n;
    // Pairs of table colour and scheme word. Words 5, 7 and 9 also feed module colours 3, 6 and
    // 18, so changing one of them moves both tables.
    const std::pair<int, int> table[] = {{1, 13}, {2, 14}, {3, 15}, {5, 5}, {6, 7}, {8, 12}, {9, 9}, {10, 17}};
    for (auto [n, w] : table)
        EXPECT_EQ(TableColour(n), moxtest::FixtureWord(w)) << "table colour " << n;
    // The first face filled its 40 bytes: cut to 39; the second ends at its
    // terminator. Sizes keep their sign.
    EXPECT_EQ(std::string(Look().face1), std::string("ABCDEFGHIJ") + "ABCDEFGHIJ" + "ABCDEFGHIJ" + "ABCDEFGHI");
    EXPECT_STREQ(Look().face2, "宋体");
    EXPECT_EQ(Look().size1, -12);
    EXPECT_EQ(Look().size2, -32768);
    EXPECT_EQ(Look().menuSetting[0], -1);
    EXPECT_EQ(Look().menuSetting[1], 2);
}

TEST_F(DrawingSet, UnreadWordsChangeNothing)
{
    const moxtest::SchemeRecords r = moxtest::LoadSchemeRecords();
    ASSERT_TRUE(r.ok);
    ApplyScheme(r.colours, r.fonts, r.menu);
    const ModuleLook before = Look();
    // These 18 words and the 22 named in the two tables of the test above make up all 40. If the
    // scheme starts to read another word, it must move from this list to those tables.
    for (int k : {1, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 35, 36, 37, 38, 39}) {
        tag_OP_Scheme_Color changed = r.colours;
        // Flipping all 24 colour bits guarantees a different colour, so a word that is read cannot
        // go unnoticed. Each round starts from the original record, so just one word differs.
        changed.colour[k] ^= 0x00FFFFFF;
        ApplyScheme(changed, r.fonts, r.menu);
        // Comparing the whole structure also catches changes in the fonts and menu settings, not
        // just in the colours.
        EXPECT_EQ(std::memcmp(&before, &Look(), sizeof before), 0) << "word " << k;
    }
    // Word 9 sets module colour 18 and table colour 9.
    tag_OP_Scheme_Color changed = r.colours;
    changed.colour[9] = 0x123456;
    ApplyScheme(changed, r.fonts, r.menu);
    EXPECT_EQ(ModuleColour(18), 0x123456u);
    EXPECT_EQ(TableColour(9), 0x123456u);
}

TEST_F(DrawingSet, AllOnesRecordsAndOddFontsBuild)
{
    const moxtest::SchemeRecords r = moxtest::LoadSchemeRecords(true);
    ASSERT_TRUE(r.ok);
    ApplyScheme(r.colours, r.fonts, r.menu);
    // The top byte survives as well: the word is stored whole, not masked to 24 bits.
    EXPECT_EQ(ModuleColour(0), 0xFFFFFFFFu);
    PaneGdi().Rebuild();
    ASSERT_TRUE(PaneGdi().IsBuilt());
    // Sizes of 0 and below still give usable fonts.
    QImage image = Canvas();
    CDC dc(&image);
    PaneGdi().SelectFont(dc, 0);
    SIZE extent{};
    CPaneGdiSet::TextOutF(&extent, dc, 0, 0, 0xFFFFFF, "%s", "Test");
    EXPECT_GT(extent.cx, 0);
}

TEST_F(DrawingSet, PensAndBrushesOfColourThreeFollowTheScheme)
{
    const moxtest::SchemeRecords r = moxtest::LoadSchemeRecords();
    ASSERT_TRUE(r.ok);
    ApplyScheme(r.colours, r.fonts, r.menu);
    PaneGdi().Rebuild();
    // Word 5 is the source of module colour 3, which these two brushes and two pens share.
    const COLORREF three = moxtest::FixtureWord(5);
    EXPECT_EQ(PaneGdi().Brush(0)->colour(), three);
    EXPECT_EQ(PaneGdi().Brush(2)->colour(), three);
    EXPECT_EQ(PaneGdi().Pen(5)->colour(), three);
    EXPECT_EQ(PaneGdi().Pen(7)->colour(), three);
    EXPECT_EQ(PaneGdi().BrushColour(0), three);
    // The palette stays as it was made.
    EXPECT_EQ(PaneGdi().Pen(21)->colour(), 0x0000A8u);
    EXPECT_EQ(PaneGdi().Brush(27)->colour(), 0xFFFF00u);
    EXPECT_EQ(PaneGdi().Pen(2)->style(), PS_DOT);
    EXPECT_EQ(PaneGdi().Pen(1)->width(), 2);
}

TEST_F(DrawingSet, FillBarLineOrFill)
{
    struct Case {
        int left, right, n;
        int filledFrom, filledTo; // columns of colour
    };
    // One pixel: a line in the colour value; three pixels: a fill; palette
    // numbers take the palette colour.
    const Case cases[] = {{10, 10, 0, 10, 10}, {10, 11, 3, 11, 11}, {10, 12, 6, 10, 12}, {5, 20, 11, 5, 20},
                          {30, 30, 27, 30, 30}};
    for (const Case& c : cases) {
        QImage image = Canvas(40, 10, 0x123456);
        CDC dc(&image);
        PaneGdi().FillBar(dc, c.left, 2, c.right, 8, c.n);
        const COLORREF colour = PaneGdi().BrushColour(c.n);
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= c.filledFrom && x <= c.filledTo;
            // The comparison works both ways: columns inside must have the colour and columns
            // outside must not, which needs a background unlike any of the bar colours.
            EXPECT_EQ(moxtest::PixelAt(image, x, 5) == colour, inside) << c.left << ".." << c.right << " x " << x;
        }
        EXPECT_NE(moxtest::PixelAt(image, c.filledFrom, 1), colour);
        // The bottom row is exclusive: a bar from 2 to 8 leaves row 8 untouched, as it does row 1.
        EXPECT_NE(moxtest::PixelAt(image, c.filledFrom, 8), colour);
    }
    QImage image = Canvas(40, 10, 0x123456);
    CDC dc(&image);
    PaneGdi().FillBar(dc, 0, 0, 39, 10, 28); // no such brush: nothing
    // All 40 by 10 pixels still hold the background.
    EXPECT_EQ(moxtest::CountColour(image, 0x123456), 400);
}

// Right-aligned text ends where left-aligned text of the measured extent
// would; width 0 draws at x; the text is cut to 99 bytes and trimmed.
TEST_F(DrawingSet, TextOutRightAligns)
{
    QImage a = Canvas(200, 30), b = Canvas(200, 30);
    CDC da(&a), db(&b);
    da.SetBkMode(TRANSPARENT);
    db.SetBkMode(TRANSPARENT);
    SIZE extent{};
    CPaneGdiSet::TextOutRightF(&extent, da, 20, 5, 0xFFFFFF, 45, "  %d  ", 1234);
    ASSERT_GT(extent.cx, 0);
    // The text must fit the field of 45 for the comparison to mean right alignment. An extent of
    // 30, say, would put the left-aligned copy at 20 + 45 - 30 = 35.
    ASSERT_LT(extent.cx, 45);
    CPaneGdiSet::TextOutF(nullptr, db, 20 + 45 - extent.cx, 5, 0xFFFFFF, "%d", 1234);
    EXPECT_EQ(a, b);

    QImage c = Canvas(200, 30), d = Canvas(200, 30);
    CDC dc2(&c), dd(&d);
    CPaneGdiSet::TextOutRightF(nullptr, dc2, 20, 5, 0xFFFFFF, 0, "%s", "  盈亏  ");
    CPaneGdiSet::TextOutF(nullptr, dd, 20, 5, 0xFFFFFF, "%s", "盈亏");
    EXPECT_EQ(c, d);

    char text[kPaneFormatLimit];
    std::string longText(97, 'a');
    longText += "盈亏"; // the second character would end at byte 100
    // FormatPaneText takes a va_list, so this wrapper collects the arguments. Each call overwrites
    // the same buffer.
    auto format = [&](const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        FormatPaneText(text, fmt, args);
        va_end(args);
    };
    format("%s", longText.c_str());
    // The 97 letters and the first two-byte character make exactly 99, so that character stays and
    // the next is dropped.
    EXPECT_EQ(std::strlen(text), 99u);
    EXPECT_EQ(std::string(text, 97), std::string(97, 'a'));
    format("%s%s", std::string(98, 'b').c_str(), "盈");
    // Here 98 + 2 would be 100, one over the limit, so the whole character goes and the length
    // stays 98.
    EXPECT_EQ(std::strlen(text), 98u); // a character is never halved
}

TEST_F(DrawingSet, LabelBoxIsFilledFramedAndLabelled)
{
    QImage image = Canvas(120, 30, 0x111111);
    CDC dc(&image);
    CPen frame(PS_SOLID, 1, 0x00FF00);
    // The box outline is drawn with the pen selected in the device context, while fill and text
    // take module colours 10 and 9.
    dc.SelectObject(&frame);
    dc.SetBkMode(TRANSPARENT);
    const CRect box(10, 5, 100, 25);
    DrawLabelBox(dc, box, "  20031008  ");
    moxtest::SaveGallery(image, "label_box");
    EXPECT_EQ(moxtest::PixelAt(image, 10, 5), 0x00FF00u);   // frame corner
    EXPECT_EQ(moxtest::PixelAt(image, 100, 25), 0x00FF00u); // closed outline reaches right, bottom
    EXPECT_EQ(moxtest::PixelAt(image, 99, 12), ModuleColour(10)); // the fill, colour of brush 5
    EXPECT_GT(moxtest::CountColour(image, ModuleColour(9), 11, 6, 100, 25), 10); // text in colour 9
    // A pixel left of the box keeps the canvas colour, so the fill stays within the outline on
    // that side.
    EXPECT_EQ(moxtest::PixelAt(image, 5, 12), 0x111111u);
}

TEST_F(DrawingSet, DotAndFrames)
{
    QImage image = Canvas(40, 40, 0);
    CDC dc(&image);
    CPen pen(PS_SOLID, 1, 0xFFFFFF);
    dc.SelectObject(&pen);
    const COLORREF inside = 0x0000FF;
    CPaneGdiSet::DrawDot(dc, 20, 20, &inside);
    EXPECT_EQ(moxtest::PixelAt(image, 20, 20), inside);
    // Six pixels below the centre is already outside the dot.
    EXPECT_EQ(moxtest::PixelAt(image, 20, 26), 0u);
    // The outline uses the colour passed in, not the white pen still selected. It includes column
    // 10 and leaves the middle unfilled.
    DrawRectWithPen(dc, 2, 2, 10, 10, 0x00FF00, PS_SOLID, 1);
    EXPECT_EQ(moxtest::PixelAt(image, 2, 2), 0x00FF00u);
    EXPECT_EQ(moxtest::PixelAt(image, 10, 6), 0x00FF00u);
    EXPECT_EQ(moxtest::PixelAt(image, 6, 6), 0u);
}
