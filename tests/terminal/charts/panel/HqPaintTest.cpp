// The panel painted offscreen: pictures of every layout under
// <build>/gallery/, pixel samples of its lines and of the split bar, and
// the change marks of the order book over a scripted sequence of books.

#include "tests/terminal/charts/panel/PanelTestSupport.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/market/EtfTable.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/UserSettingsRecord.h"

#include <QColor>

#include <cstring>

namespace {

using hqtest::BookQuote;
using hqtest::PanelFixture;

// COLORREF keeps red in its lowest byte and QRgb keeps it above green and blue, so the parts are
// taken out and put together again. qRgb also sets full alpha, which pixel() returns for an opaque
// image; without it no comparison would match.
QRgb PanelRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

class HqPaint : public PanelFixture {
protected:
    // The first security of an exchange whose code begins with prefix.
    StockRecord* FirstWith(int marketByte, const char* prefix) const
    {
        // The first match in store order wins. Null slots are skipped, and nullptr comes back when
        // no code fits, which the callers have to check.
        for (int i = 0; i < store->Count(marketByte); ++i) {
            StockRecord* r = store->GetStockInMarket(marketByte, static_cast<int16_t>(i));
            if (r && std::strncmp(r->code, prefix, std::strlen(prefix)) == 0)
                return r;
        }
        return nullptr;
    }
    // Gives the record fixed finance figures and the quote, then binds a new panel to it. The
    // figures and the quote are written into the record itself, so two panels that need different
    // quotes must use different securities.
    std::unique_ptr<CHqUnit> Panel(StockRecord* s, const QuoteSnapshot& q, int type = 2, int height = 600)
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing record is
        // reported here, nullptr is returned, and the caller asserts on the unit.
        EXPECT_TRUE(s);
        if (!s)
            return nullptr;
        s->finance[FIN_ZGB] = 120000;
        s->finance[FIN_HG] = 20000;
        s->finance[FIN_JLY] = 9000;
        s->finance[FIN_JZC] = 480000;
        s->reportMonths = 9;
        s->tradableShares = 80000;
        s->lotSize = 100;
        s->serverValue = 300;
        SetQuote(s, q);
        auto unit = MakePanel(type, 200, height);
        Bind(*unit, store->GetNumberOf(s));
        return unit;
    }
    // Some pixel of the colour in the text row that starts at y.
    bool RowHasColour(const QImage& image, int y, QRgb colour) const
    {
        // Looks at 14 pixel rows, cut off at the bottom of the image. The first and last columns
        // are left out so that the frame's edge cannot pass for text. The match is exact, so one
        // pixel must carry the undiluted colour.
        for (int row = y; row < y + 14 && row < image.height(); ++row)
            for (int x = 1; x < image.width() - 1; ++x)
                if (image.pixel(x, row) == colour)
                    return true;
        return false;
    }
    // Another share of Shenzhen than 000001.
    StockRecord* OtherShare() const
    {
        for (int i = 0; i < store->Count(0); ++i) {
            StockRecord* r = store->GetStockInMarket(0, static_cast<int16_t>(i));
            if (r && std::strncmp(r->code, "00", 2) == 0 && std::strcmp(r->code, "000001") != 0)
                return r;
        }
        return nullptr;
    }
};

TEST_F(HqPaint, StockLayoutsAndTheirLines)
{
    const QRgb axis = PanelRgb(SchemeColour(kSlotAxes));
    // Each case lists the y positions of its separator lines. In hq_stock the book block starts at
    // 48, which puts two lines at 144 and 241. With ShowJUNJ at 1 or 2 it starts at 29, 19 pixels
    // higher, so they move to 125 and 222 and the line at 47 is gone.
    struct Case {
        const char* name;
        int type;
        int pillar, junj;
        std::vector<int> lines;
    } cases[] = {
        {"hq_stock", 2, 0, 0, {27, 47, 48 + 96, 48 + 193}},
        {"hq_stock_low", 16, 0, 0, {27}},
        {"hq_stock_bars", 2, 1, 0, {27, 135, 241}},
        {"hq_stock_junj1", 2, 0, 1, {27, 29 + 96, 29 + 193}},
        {"hq_stock_junj2", 2, 0, 2, {27, 29 + 96, 29 + 193}},
    };
    for (const Case& c : cases) {
        // The settings are global, so they are set before the panel is made and painted.
        UserSettings().PillarBSChart = c.pillar;
        UserSettings().ShowJUNJ = c.junj;
        auto unit = Panel(Stock("000001", 0), BookQuote(10, 10.35f, 1200), c.type);
        ASSERT_TRUE(unit);
        const QImage image = Picture(*unit);
        ASSERT_TRUE(SaveImage(image, c.name));
        for (int y : c.lines)
            EXPECT_EQ(image.pixel(100, y), axis) << c.name << " y " << y;
        // The frame's left edge and last line.
        EXPECT_EQ(image.pixel(0, 300), axis) << c.name;
        EXPECT_EQ(image.pixel(100, 599), axis) << c.name;
    }
    // Puts every setting back to its default, because the record is shared with the tests that
    // follow.
    UserSettings() = UserSettingsRecord{};
}

TEST_F(HqPaint, EmptyQuoteShowsLabelsOnlyAndAShortPanelOnlyItsFrame)
{
    auto full = Panel(Stock("000001", 0), BookQuote(10, 10.35f, 1200));
    // A different share on purpose: the empty quote would overwrite the full one if both panels
    // used the same record.
    auto empty = Panel(OtherShare(), QuoteSnapshot{});
    ASSERT_TRUE(full && empty);
    const QImage a = Picture(*full), b = Picture(*empty);
    SaveImage(b, "hq_stock_empty");
    // The labels are drawn in both; the first ask price only in the full one.
    const QRgb label = PanelRgb(SchemeColour(kSlotChartText));
    EXPECT_TRUE(RowHasColour(b, 48 + 2, label));
    int fullValues = 0, emptyValues = 0;
    // Counts pixels that differ from the top right corner in a field to the right of the labels,
    // 90 by 90 in size. The full panel must have prices and volumes there, the empty one not a
    // single drawn pixel.
    for (int x = 40; x < 130; ++x)
        for (int y = 50; y < 140; ++y) {
            fullValues += a.pixel(x, y) != a.pixel(199, 0);
            emptyValues += b.pixel(x, y) != b.pixel(199, 0);
        }
    EXPECT_GT(fullValues, 100);
    EXPECT_EQ(emptyValues, 0);

    auto tiny = Panel(Stock("000001", 0), BookQuote(10, 10.35f, 1200), 2, 19);
    const QImage small = Picture(*tiny);
    const QRgb background = small.pixel(100, 5);
    // At 19 pixels high the panel must leave out its header text, so this line has one colour
    // between the edges.
    for (int x = 30; x < 190; ++x)
        EXPECT_EQ(small.pixel(x, 8), background);
}

TEST_F(HqPaint, KindRowsOfBondsFundsAndWarrants)
{
    // A global switch, turned off again at the end of the test.
    SetServerThreeDecimals(true);
    struct Case {
        const char* name;
        StockRecord* stock;
    } cases[] = {
        {"hq_bond_sz", FirstWith(0, "10")},   {"hq_bond_sh", FirstWith(1, "010")},
        {"hq_etf", Stock("159901", 0)},       {"hq_lof", FirstWith(0, "16")},
        {"hq_warrant", FirstWith(0, "03")},   {"hq_fund", FirstWith(0, "17")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.stock) << c.name;
        QuoteSnapshot q = BookQuote(1.1f, 1.12f, 500);
        q.average = 112.5f;
        float iopv = 1.118f;
        // The field is raw bytes, so the float goes in as its bit pattern, in the first four
        // bytes.
        std::memcpy(q.newer2, &iopv, 4);
        // The number sits above the two lowest bits: 345 << 2 is 1380, which leaves those bits 0
        // and fits into 16 bits.
        q.flags = static_cast<uint16_t>(345 << 2);
        auto unit = Panel(c.stock, q);
        ASSERT_TRUE(unit);
        const QImage image = Picture(*unit);
        ASSERT_TRUE(SaveImage(image, c.name)) << c.name;
    }
    // A Shanghai bond has two rows, a Shenzhen bond three: the third row's
    // label is drawn only for Shenzhen.
    const QRgb label = PanelRgb(SchemeColour(kSlotChartText));
    auto sz = Panel(FirstWith(0, "10"), BookQuote(100, 101, 50));
    auto sh = Panel(FirstWith(1, "010"), BookQuote(100, 101, 50));
    // The top of the third kind row: the block starts at 48 + 196 + 76 + 21 = 341, and two rows of
    // 19 above it give 379.
    const int k3 = 48 + 196 + 19 * 4 + 21 + 38;
    // The same lookups were asserted in the loop above, so both panels exist here.
    EXPECT_TRUE(RowHasColour(Picture(*sz), k3, label));
    EXPECT_FALSE(RowHasColour(Picture(*sh), k3, label));
    SetServerThreeDecimals(false);
}

TEST_F(HqPaint, IndexPanelsOfTheThreeFamilies)
{
    const QRgb label = PanelRgb(SchemeColour(kSlotChartText));
    for (const char* code : {"399001", "999999", "399300"}) {
        // Only 999999 is looked up on exchange 1; the two codes beginning with 3 are on exchange
        // 0.
        const int marketByte = code[0] == '9' ? 1 : 0;
        QuoteSnapshot q = BookQuote(3000, 3030, 0);
        q.bidVolume[0] = 812;
        q.askVolume[0] = 433;
        q.bidPrice[0] = 1.5e8f;
        q.amount = 2.5e10f;
        auto unit = Panel(Stock(code, marketByte), q, 2, 480);
        ASSERT_TRUE(unit);
        const QImage image = Picture(*unit);
        ASSERT_TRUE(SaveImage(image, (std::string("hq_index_") + code).c_str()));
        // The rising and falling counts close every family but the CSI-300.
        const bool csi = std::strcmp(code, "399300") == 0;
        // Works out to 380 for the first two families. The CSI-300 layout has 20 pixels more at
        // the top, so its check is made at 400, where no label may appear. Both lie within the
        // height of 480.
        const int countsY = 31 + (csi ? 20 : 0) + 7 * 19 + 3 + 10 * 19 + 23;
        EXPECT_EQ(RowHasColour(image, countsY, label), !csi) << code;
    }
}

TEST_F(HqPaint, LargeLayoutsAndTheSplitBar)
{
    UserSettings().BigHQ = 1;
    auto normal = Panel(Stock("000001", 0), BookQuote(10, 10.35f, 1200));
    ASSERT_TRUE(SaveImage(Picture(*normal), "hq_big_stock"));
    QuoteSnapshot q = BookQuote(10, 10.35f, 1000);
    // Deep books: B and A past what 32-bit products hold.
    for (int i = 0; i < 5; ++i) {
        // B is 1.5 billion and A 0.5 billion. Their sum of 2 billion still fits into 32 bits, but
        // 200 x B is 300 billion, so the split comes out right only if the product is formed in a
        // wider type.
        q.bidVolume[i] = 300000000;
        q.askVolume[i] = 100000000;
    }
    auto unit = Panel(Stock("000001", 0), q);
    ASSERT_TRUE(unit);
    const QImage image = Picture(*unit);
    ASSERT_TRUE(SaveImage(image, "hq_big_stock_deep"));
    const QRgb up = PanelRgb(GdiResources().BrushColour(2));
    const QRgb down = PanelRgb(GdiResources().BrushColour(4));
    // 200 x 1.5 / 2.0 = 150. The samples at 147 and 153 keep three pixels away from the border, so
    // rounding there does not matter.
    const int split = 200 * 3 / 4; // t x B / (B + A)
    EXPECT_EQ(image.pixel(split - 3, 169), up);
    EXPECT_EQ(image.pixel(split + 3, 169), down);
    const QRgb axis = PanelRgb(SchemeColour(kSlotAxes));
    for (int y : {54, 75, 262, 340})
        EXPECT_EQ(image.pixel(100, y), axis) << y;

    // No volumes: no bar.
    QuoteSnapshot none = BookQuote(10, 10.35f, 0);
    // With B + A = 0 there is no ratio to split by, so the bar must be left out. The samples near
    // both ends would catch a bar of either colour.
    auto bare = Panel(OtherShare(), none);
    const QImage plain = Picture(*bare);
    EXPECT_NE(plain.pixel(10, 169), up);
    EXPECT_NE(plain.pixel(190, 169), down);

    // A 3-decimal security of 10 or more: no arrow.
    auto index = Panel(Stock("999999", 1), BookQuote(3000, 3030, 0), 16, 480);
    const QImage big = Picture(*index);
    ASSERT_TRUE(SaveImage(big, "hq_big_index"));
    for (int y : {64, 86})
        EXPECT_EQ(big.pixel(100, y), axis) << y;
    UserSettings() = UserSettingsRecord{};
}

// Marks come from comparing a book with the one before it. The test walks one panel through a
// first book, a changed one, an auction, a continuous book and another security. In
// LevelChangeMark, side 0 is ask and 1 is bid, and levels count from 0.
TEST_F(HqPaint, ChangeMarksOverASequenceOfBooks)
{
    UserSettings().ShowMmpChg = 1;
    StockRecord* s = Stock("000001", 0);
    QuoteSnapshot book = BookQuote(10, 10.35f, 100);
    auto unit = Panel(s, book);
    ASSERT_TRUE(unit);
    std::string text;
    bool grew = false;
    Picture(*unit);
    // A new security: volumes without marks.
    EXPECT_FALSE(unit->LevelChangeMark(0, 0, &text, &grew));

    // One round of the sequence: store the quote, notify the panel with 5088, then paint. It
    // reuses the same panel, since a new one would have no earlier book to compare with.
    auto step = [&](const QuoteSnapshot& q) {
        SetQuote(s, q);
        unit->ProcessMsg(5088, 0, 0);
        return Picture(*unit);
    };
    QuoteSnapshot next = book;
    next.askVolume[0] += 50;   // ask 1 grew
    next.bidVolume[1] -= 30;   // bid 2 shrank
    next.bidPrice[4] = 10.20f; // a new price at bid 5
    SaveImage(step(next), "hq_marks");
    // Asserted before text is read, because the string is shared by all calls and could still hold
    // an earlier mark.
    ASSERT_TRUE(unit->LevelChangeMark(0, 0, &text, &grew));
    EXPECT_EQ(text, "+50");
    EXPECT_TRUE(grew);
    ASSERT_TRUE(unit->LevelChangeMark(1, 1, &text, &grew));
    EXPECT_EQ(text, "-30");
    EXPECT_FALSE(grew);
    ASSERT_TRUE(unit->LevelChangeMark(1, 4, &text, &grew));
    // A price that was not at this level before has no old volume to subtract, so its whole volume
    // counts as growth.
    EXPECT_EQ(text, "+" + std::to_string(next.bidVolume[4]));
    EXPECT_FALSE(unit->LevelChangeMark(0, 3, &text, &grew)); // unchanged

    // An auction book, then a continuous one: nothing against the auction.
    QuoteSnapshot auction = next;
    // Equal best bid and ask prices are what marks this book as an auction.
    auction.bidPrice[0] = auction.askPrice[0];
    step(auction);
    QuoteSnapshot after = book;
    // Compared with the auction book, ask 1 would show +20 (70 against 50 over the base) and bid 2
    // would show +30. Neither may appear, as volumes of the two phases are not comparable.
    after.askVolume[0] += 70;
    step(after);
    for (int level = 0; level < 5; ++level) {
        EXPECT_FALSE(unit->LevelChangeMark(0, level, &text, &grew)) << level;
        EXPECT_FALSE(unit->LevelChangeMark(1, level, &text, &grew)) << level;
    }

    // Another security: no marks until its book changes.
    unit->ProcessMsg(5084, static_cast<uint16_t>(store->GetNumberOf(OtherShare())), 0);
    SetQuote(OtherShare(), next);
    unit->ProcessMsg(5086, 1, 0);
    Picture(*unit);
    EXPECT_FALSE(unit->LevelChangeMark(0, 0, &text, &grew));
    UserSettings() = UserSettingsRecord{};
}

} // namespace
