// Security marks: mark.dat keys and "#$" escapes, tips, colours and the
// drawn symbol with its hover rectangle.

#include "terminal/view/SecurityMarks.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/gdi/Gdi.h"
#include "shared/TextConvert.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets its own folder, generated market and loaded store. The store is declared last, so
// it is destroyed before the folder and the market it was loaded from.
class SecurityMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table state is shared by the whole process; without the reset, a test would start
        // from what an earlier one loaded.
        TableState() = StockTableState{};
        options.szCount = 50;
        options.shCount = 50;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    // Records of market 0 come first in the store, so the i-th record of market 1 lies Count(0)
    // places further on.
    StockRecord* Sh(int i) { return store->GetStock(static_cast<int16_t>(store->Count(0) + i)); }

    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
};

// CRLF, a lone LF and a lone CR each become one "#$", and reading turns every "#$" into CRLF. The
// trip is therefore not exact: "a\nb\rc" comes back with CRLF at both breaks, and a "#$" typed by
// the user comes back as a line break. A single "#" is left as it is.
TEST_F(SecurityMarkTest, EscapesRoundTrip)
{
    struct Case {
        std::string text;
        std::string stored;
        std::string back;
    };
    const Case cases[] = {
        {"one\r\ntwo", "one#$two", "one\r\ntwo"},
        {"a\nb\rc", "a#$b#$c", "a\r\nb\r\nc"},
        {"价格#$", "价格#$", "价格\r\n"},
        {"", "", ""},
        {"#", "#", "#"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeMarkText(c.text), c.stored);
        EXPECT_EQ(UnescapeMarkText(c.stored), c.back);
    }
}

TEST_F(SecurityMarkTest, NoteIsStoredOnOneLineAndReadBackWithBreaks)
{
    StockRecord* r = Sh(2);
    // Setting a text also turns the record's mark into the note mark; no separate SetStockMark
    // call is needed.
    SetStockMarkText(r, "first line\r\nsecond line");
    EXPECT_EQ(r->mark, kMarkNote);
    std::string ini = folder.read("mark.dat");
    std::string key = MarkKeyOf(r);
    EXPECT_EQ(key, std::string("01") + r->code);
    // The same key appears with two values, the mark number and the escaped text, so both are
    // needed to restore a note.
    EXPECT_NE(ini.find(key + "=7"), std::string::npos);
    EXPECT_NE(ini.find(key + "=first line#$second line"), std::string::npos);

    std::string tip;
    ASSERT_EQ(GetStockMarkTip(tip, r, 0), 1);
    EXPECT_EQ(tip, "first line\r\nsecond line");
    // With 1 as the last argument the text is preceded by a line with the name, the code and a
    // hint; with 0 the text stands alone.
    ASSERT_EQ(GetStockMarkTip(tip, r, 1), 1);
    std::string hint = ConvertText("标记文字(选中股票按Ctrl+Q修改)");
    EXPECT_EQ(tip, std::string(r->name) + "(" + r->code + ")" + hint + "\r\nfirst line\r\nsecond line");

    // A symbol mark has no tip; the table's loader reads the marks back.
    StockRecord* s = store->GetStock(3);
    SetStockMark(s, 4);
    EXPECT_EQ(GetStockMarkTip(tip, s, 1), 0);
    // Clearing both marks in memory first means that the values found after loading can only have
    // come from mark.dat.
    r->mark = s->mark = 0;
    store->LoadStockMarks();
    EXPECT_EQ(r->mark, 7);
    EXPECT_EQ(s->mark, 4);
}

// Runs past both ends of the valid marks. Marks 1 to 6 have a colour of their own; 7 has a symbol
// but no such colour, and -1, 0 and 8 have neither. The symbol colour is defined for every number
// tried: 2 and 5 take scheme slot 3, 3 and 6 take slot 14, and the rest, valid or not, take slot
// 31.
TEST_F(SecurityMarkTest, ColoursAndSymbols)
{
    const COLORREF colours[] = {RGB(255, 0, 0),   RGB(0, 144, 0),   RGB(0, 104, 217),
                                RGB(175, 175, 0), RGB(64, 200, 200), RGB(255, 0, 164)};
    for (int mark = -1; mark <= 8; ++mark) {
        COLORREF c = 0x123456;
        int ok = GetStockMarkColor(mark, &c);
        EXPECT_EQ(ok, mark >= 1 && mark <= 6 ? 1 : 0) << mark;
        if (ok) {
            EXPECT_EQ(c, colours[mark - 1]);
        }
        int slot = mark == 2 || mark == 5 ? 3 : mark == 3 || mark == 6 ? 14 : 31;
        EXPECT_EQ(GetMarkSymbolColor(mark), SchemeColour(slot)) << mark;
        EXPECT_EQ(GetMarkSymbol(mark) != nullptr, mark >= 1 && mark <= 7);
    }
    EXPECT_STREQ(GetMarkSymbol(1), "①");
    EXPECT_STREQ(GetMarkSymbol(7), "T");
}

TEST_F(SecurityMarkTest, DrawingRegistersTheNoteRectangle)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    // Stands in for the receiver of hover rectangles and keeps them for checking. The route below
    // is declared after it and so ends before it is destroyed.
    struct Tips final : MarkTips {
        std::vector<RECT> rects;
        void AddMarkTip(void*, const RECT& r, const StockRecord*) override { rects.push_back(r); }
    } tips;
    plat::ScopedRoute<MarkTips> route(&tips);
    std::vector<RECT>& rects = tips.rects;
    StockRecord* r = Sh(1);
    r->mark = 0;
    CSize none = DrawStockMarkSymbol(r, &dc, 50, 40, 5, 6, nullptr);
    EXPECT_EQ(none.cx, 0);
    r->mark = 1;
    // An ordinary symbol takes up space but registers no rectangle; only the note mark, drawn
    // next, does.
    EXPECT_GT(DrawStockMarkSymbol(r, &dc, 50, 40, 5, 6, nullptr).cx, 0);
    EXPECT_TRUE(rects.empty());
    r->mark = 7;
    CSize t = DrawStockMarkSymbol(r, &dc, 50, 40, 5, 6, nullptr);
    ASSERT_EQ(rects.size(), 1u);
    // The rectangle is the drawn symbol widened by 10 on the left and right and by 2 above and
    // below, then shifted by the offsets 5 and 6. Drawing at (50, 40) puts its corner at (45, 44).
    EXPECT_EQ(rects[0].left, 50 - 10 + 5);
    EXPECT_EQ(rects[0].top, 40 - 2 + 6);
    EXPECT_EQ(rects[0].right, 50 + t.cx + 10 + 5);
    EXPECT_EQ(rects[0].bottom, 40 + t.cy + 2 + 6);
    EXPECT_EQ(DrawStockMarkSymbol(nullptr, &dc, 0, 0, 0, 0, nullptr).cx, 0);
}

} // namespace
