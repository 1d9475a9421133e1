/*
 * Unit tests that pin down how quote-list columns are titled, sized, looked up by field code and
 * turned into display text. Most cells go through one path: a stock record and a quote snapshot
 * are built from zeroed structs, passed with a column number to the table's formatter, and the
 * text, exact text, value and style come back for comparison. Market minutes and link state come
 * from an overriding table, so no live session is needed. Several tests change the same record,
 * snapshot or table as they go, so the order of the checks inside a test matters.
 */
#include "terminal/lists/QuoteColumns.h"

#include "shared/TextConvert.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Strips spaces only, at both ends, so expectations need not repeat a column's padding. An empty
// or all-blank string gives an empty string.
std::string Trim(std::string s)
{
    const auto b = s.find_first_not_of(' ');
    // Without this exit, substr would be called with npos as its start and throw out_of_range.
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Replaces the three hooks that supply session state with plain fields. A test can change a field
// between two Format calls and see its effect at once, since the overrides read it on every call.
class TestTable : public CQuoteColumnTable {
public:
    int minutes = 0;
    bool linkUp = true;
    float indexRatio = 0;

protected:
    int MinutesTraded(const StockRecord*, const DsQuoteExtra*) const override { return minutes; }
    bool IsMainLinkUp() const override { return linkUp; }
    float IndexChangeRatio(int) const override { return indexRatio; }
};

StockRecord Share(const char* code = "600036", int market = 1)
{
    StockRecord s{};
    std::snprintf(s.code, sizeof s.code, "%s", code);
    s.market = static_cast<uint8_t>(market);
    s.category = 1;
    s.lotSize = 100;
    // The unit is ten thousand shares, so price x count x 0.0001 gives hundred millions: 10.4 x
    // 1000 x 0.0001 = 1.04.
    s.tradableShares = 1000; // 10 million shares
    return s;
}

struct Cell {
    std::string text, exact;
    float value = 0;
    CellStyle style;
};

// Marker colour put into the style before formatting. Finding it afterwards shows that the column
// keeps the caller's colour instead of choosing one from the scheme.
const COLORREF kCaller = 0x123456;

Cell Format(const CQuoteColumnTable& t, int column, const StockRecord* s, const QuoteSnapshot* q,
            const DsQuoteExtra* x = nullptr)
{
    Cell c;
    c.style.colour = kCaller;
    t.FormatCellValue(column, s, q, x, &c.style, &c.value, &c.text, &c.exact);
    return c;
}

} // namespace

TEST(QuoteColumns, TitlesWidthsAndCodes)
{
    EXPECT_STREQ(GetColumnTitle(0), "代码   ");
    EXPECT_STREQ(GetColumnTitle(14), "涨幅%%");
    // An empty title is a valid answer for a column inside the range; null is returned only for
    // the numbers outside it, as checked below.
    EXPECT_STREQ(GetColumnTitle(87), "");
    EXPECT_STREQ(GetColumnTitle(109), "平仓");
    EXPECT_EQ(GetColumnTitle(110), nullptr);
    EXPECT_EQ(GetColumnTitle(-1), nullptr);
    // strlen needs a non-null title for each index below kBuiltinColumns. It counts bytes, not
    // characters, so a Chinese title reaches the limit of 17 sooner than its length on screen
    // suggests.
    for (int i = 0; i < kBuiltinColumns; ++i)
        EXPECT_LT(std::strlen(GetColumnTitle(i)), 18u) << i;
    EXPECT_FLOAT_EQ(GetDefaultColumnWidth(0), 6);
    EXPECT_FLOAT_EQ(GetDefaultColumnWidth(52), 11);
    EXPECT_FLOAT_EQ(GetDefaultColumnWidth(106), 11);

    CQuoteColumnTable t;
    EXPECT_EQ(t.FieldCodeTable().size(), 68u);
    struct Case { const char* code; int number; const char* title; };
    // Lookup is case-sensitive: "$zqdm" misses although "$ZQDM" hits. A miss returns -1 and echoes
    // the code as the title. Titles found this way carry no padding, unlike the one GetColumnTitle
    // returns for column 0.
    const Case cases[] = {
        {"$ZQDM", 0, "代码"}, {"$zqdm", -1, "$zqdm"}, {"$SJL", 70, "市净率"}, {"$CJL", 9, "总手"},
        {"$J_TZMGJZ", 80, "调整每股净资产"}, {"$ZQJC", 1, "名称"}, {"$ZAF", 14, "涨幅%%"}, {"$NOPE", -1, "$NOPE"},
    };
    for (const Case& c : cases) {
        char title[64];
        // Starts at a number no case expects, so a lookup that leaves it unwritten fails the
        // check.
        int number = 99;
        t.LookupFieldCode(c.code, title, sizeof title, &number);
        EXPECT_EQ(number, c.number) << c.code;
        EXPECT_STREQ(title, c.title) << c.code;
    }
    // Columns without a code cannot be named.
    for (const auto& [code, entry] : t.FieldCodeTable()) {
        const int n = entry.number;
        EXPECT_FALSE(n == 10 || (n >= 23 && n <= 34) || n == 50 || (n >= 53 && n <= 55) || n == 58 || n == 81 || n >= 87)
            << code;
    }
    // An unknown code longer than a title slot is cut to 30 bytes.
    char title[64];
    int number = 0;
    const std::string longCode(40, 'A');
    t.LookupFieldCode(longCode.c_str(), title, sizeof title, &number);
    EXPECT_EQ(std::strlen(title), 30u);
}

TEST(QuoteColumns, FormatNumberText)
{
    struct Case { float v; int decimals; const char* text; };
    // Decimal counts 0, 1, 3, 4 and 5 are honoured, while the out-of-range 7 falls back to two
    // places.
    const Case cases[] = {
        {3.14159f, 7, "3.14"}, {3.14159f, 0, "3"}, {3.14159f, 1, "3.1"}, {3.14159f, 3, "3.142"},
        {3.14159f, 4, "3.1416"}, {3.14159f, 5, "3.14159"}, {-300, 0, "-300"}, {0, 2, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQuoteColumnTable::FormatNumberText(c.v, c.decimals, 0), c.text) << c.decimals;
    // A huge value is cut at 20 characters rather than overrun.
    EXPECT_LE(CQuoteColumnTable::FormatNumberText(1e30f, 5, 0).size(), 20u);
}

TEST(QuoteColumns, NothingToFormat)
{
    TestTable t;
    StockRecord s = Share();
    QuoteSnapshot q{};
    // Numbers just past the end, below zero and far outside must all give the placeholder, whose
    // trailing space is part of the text.
    for (int column : {110, -1, 329}) {
        Cell c = Format(t, column, &s, &q);
        EXPECT_EQ(c.text, "--- ");
        EXPECT_EQ(c.exact, "");
        EXPECT_EQ(c.value, 0);
    }
    Cell c = Format(t, 6, nullptr, &q);
    EXPECT_EQ(c.text, "--- ");
    c = Format(t, 87, &s, &q);
    EXPECT_EQ(c.text, "--- ");
}

TEST(QuoteColumns, CallAuction)
{
    TestTable t;
    StockRecord s = Share();
    QuoteSnapshot q{};
    q.prevClose = 9.5f;
    // Equal best bid and ask, with no last price and zero minutes traded, stand for the auction.
    // Change is then taken from the matched price: 10.0 - 9.5 = 0.50, and 0.50 / 9.5 = 5.26
    // percent. The last-price column still shows 0.00 in the caller's colour.
    q.bidPrice[0] = q.askPrice[0] = 10.0f;
    const COLORREF up = SchemeColour(26);

    Cell change = Format(t, 12, &s, &q);
    EXPECT_EQ(change.text, "0.50");
    EXPECT_EQ(change.style.colour, up);
    EXPECT_NEAR(change.value, 0.5f, 1e-5);

    Cell percent = Format(t, 14, &s, &q);
    EXPECT_EQ(percent.text, "5.26");
    EXPECT_EQ(percent.style.colour, up);

    Cell last = Format(t, 6, &s, &q);
    EXPECT_EQ(last.text, "0.00");
    EXPECT_EQ(last.style.colour, kCaller);
}

TEST(QuoteColumns, IndexRule)
{
    TestTable t;
    t.minutes = 10;
    StockRecord idx = Share("999999", 1);
    // The fields below are filled with usable figures so that a placeholder comes from the index
    // rule and not from missing data.
    idx.serverValue = 100;
    idx.finance[FIN_ZGB] = 100;
    idx.finance[FIN_JZC] = 100;
    idx.listingDate = 19901219;
    idx.listValue6 = 5;
    QuoteSnapshot q{};
    q.prevClose = 3000;
    q.open = q.high = q.low = q.last = 3010;
    q.volume = 123456;
    q.bidPrice[0] = q.askPrice[0] = 3010;
    q.bidVolume[0] = 10;
    q.askVolume[0] = 5;
    q.curVolume = 10;
    uint32_t counts[3] = {7, 100, 200}; // trade count, inner, outer
    // These counts are written by byte offset (0, 44 and 48), so the test depends on the layout of
    // QuoteSnapshot. Moving a member means changing the offsets here too.
    std::memcpy(reinterpret_cast<uint8_t*>(&q) + 0, &counts[0], 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&q) + 44, &counts[1], 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&q) + 48, &counts[2], 4);

    const int hidden[] = {7, 8, 11, 17, 18, 19, 20, 21, 22, 23, 30, 35, 36, 37, 38, 39, 40, 47, 48, 49,
                          50, 51, 52, 60, 70, 80, 81, 83, 86, 108, 109};
    for (int column : hidden)
        EXPECT_EQ(Format(t, column, &idx, &q).text, "--- ") << column;
    const int shown[] = {2, 3, 4, 5, 6, 9, 12, 13, 14, 15, 16, 45, 46};
    for (int column : shown)
        EXPECT_NE(Format(t, column, &idx, &q).text, "--- ") << column;
}

TEST(QuoteColumns, GoldenCells)
{
    TestTable t;
    StockRecord s = Share();
    s.finance[FIN_ZGB] = 2000;
    s.finance[FIN_JLY] = 100;
    s.finance[FIN_JZC] = 1000;
    s.finance[FIN_ZZC] = 4000;
    s.finance[FIN_HG] = 500;
    s.reportMonths = 6;
    // Serves as the average volume per minute in the volume ratio: 1000 / 10 minutes / 50 = 2.00.
    s.serverValue = 50;
    QuoteSnapshot q{};
    q.prevClose = 10;
    q.open = 10.2f;
    q.high = 10.5f;
    q.low = 9.8f;
    q.last = 10.4f;
    q.volume = 1000;
    q.amount = 1040000;
    for (int i = 0; i < 5; ++i) {
        q.bidVolume[i] = 30;
        q.askVolume[i] = 10;
    }
    t.minutes = 10;
    const COLORREF up = SchemeColour(26), down = SchemeColour(27), neutral = SchemeColour(9);

    struct Case { int column; const char* text; COLORREF colour; float value; };
    // Price colours follow the comparison with the previous close of 10, so 10.2 is up and 9.8 is
    // down. Column 14 is 0.4 / 10 = 4 percent and column 15 is (10.5 - 9.8) / 10 = 7 percent.
    // Column 17 scales earnings to twelve months, whereas column 83 shows the plain 100 / 2000 =
    // 0.05.
    const Case cases[] = {
        {2, "10.00", kCaller, 10},
        {3, "10.20", up, 10.2f},
        {5, "9.80", down, 9.8f},
        {9, "1000", SchemeColour(30), 1000},
        {14, "4.00", up, 4},
        {15, "7.00", neutral, 7},
        {18, "50.00", up, 50},                  // (150 - 50) x 100 / 200
        {35, "2.00", neutral, 2},               // 1000 / 10 / 50
        {36, "1.00", neutral, 1},               // 1000 x 100 / (1000 x 100)
        {17, "104.00", neutral, 104},           // eps = 100 x 12 / 6 / 2000 = 0.1
        {81, "10.00㈡", kCaller, 10},
        {83, "0.05㈡", kCaller, 0.05f},
        {86, "25.00", kCaller, 25},
        {70, "20.80", kCaller, 20.8f},          // 10.4 / (1000 / 2000)
        {52, "2000.00", kCaller, 2000},
    };
    for (const Case& c : cases) {
        Cell cell = Format(t, c.column, &s, &q);
        EXPECT_EQ(Trim(cell.text), c.text) << c.column;
        EXPECT_EQ(cell.style.colour, c.colour) << c.column;
        EXPECT_NEAR(cell.value, c.value, 1e-3) << c.column;
    }
    EXPECT_EQ(Format(t, 9, &s, &q).exact, "1000");

    // The hundred-million unit is shown in the display script.
    const std::string yi = ConvertText("亿");
    Cell tradableValue = Format(t, 38, &s, &q); // 10.4 x 1000 x 0.0001
    EXPECT_EQ(Trim(tradableValue.text), "1.04" + yi);
    EXPECT_NEAR(tradableValue.value, 1.04f, 1e-4);
    Cell totalValue = Format(t, 39, &s, &q);    // 10.4 x (2000 - 500) x 0.0001
    EXPECT_EQ(Trim(totalValue.text), "1.56" + yi);

    // Five months drops the period mark but leaves the figure at 10.00, so column 81 is not scaled
    // to a year; scaling would give 24.00.
    s.reportMonths = 5;
    EXPECT_EQ(Trim(Format(t, 81, &s, &q).text), "10.00");

    // Before the first minute 量比 has no divisor.
    t.minutes = 0;
    EXPECT_EQ(Format(t, 35, &s, &q).text, "--- ");

    // Price-to-book with neither shares nor adjusted figure.
    StockRecord bare = Share();
    Cell pb = Format(t, 70, &bare, &q);
    EXPECT_EQ(Trim(pb.text), "0.00");
    EXPECT_EQ(pb.value, 0);

    // Kind 3 (Shenzhen 11xxxx) has no amount.
    StockRecord bond = Share("110001", 0);
    EXPECT_EQ(Format(t, 10, &bond, &q).text, "--- ");
    EXPECT_EQ(Format(t, 10, &s, &q).exact, "1040000");

    // 涨速 needs the main link.
    s.listValue5 = 1.5f;
    EXPECT_EQ(Trim(Format(t, 46, &s, &q).text), "1.50");
    t.linkUp = false;
    EXPECT_EQ(Format(t, 46, &s, &q).text, "--- ");
    // The link is restored first, so the placeholder below can come only from the value in the
    // field.
    t.linkUp = true;
    s.listValue5 = 7654321.0f;
    EXPECT_EQ(Format(t, 46, &s, &q).text, "--- ");

    // Codes, names and spellings are left-aligned.
    Cell code = Format(t, 0, &s, &q);
    EXPECT_EQ(code.text, "600036");
    EXPECT_EQ(code.style.horizontalKind, 0);
}

TEST(QuoteColumns, LongShortAndOpenInterest)
{
    TestTable t;
    StockRecord s = Share();
    s.supplementValue = 0;
    // With no last price in the snapshot, the target is still shown, coloured up because 11 is
    // above the previous close of 10.
    s.furtherPrices[2] = 11.0f; // target
    QuoteSnapshot q{};
    q.prevClose = 10;
    EXPECT_EQ(Format(t, 41, &s, &q).text, "--- ");
    Cell cover = Format(t, 43, &s, &q);
    EXPECT_EQ(cover.text, "11.00");
    EXPECT_EQ(cover.style.colour, SchemeColour(26));

    StockRecord fut = Share("IF0001", 30);
    DsQuoteExtra x{};
    const int32_t prevOi = 1000;
    // The field is raw bytes, so the previous open interest is copied in as a 32-bit integer.
    std::memcpy(x.marketValueOrPrevOi, &prevOi, 4);
    // The column shows current minus previous: 1300 - 1000 = 300 in the up colour, 700 - 1000 =
    // -300 in the down colour. The second case needs signed arithmetic, since an unsigned
    // subtraction would wrap to a huge positive number.
    for (const auto& [oi, text, slot] : {std::tuple{1300u, "300", 26}, std::tuple{700u, "-300", 27}}) {
        std::memcpy(reinterpret_cast<uint8_t*>(&q) + 56, &oi, 4);
        Cell c = Format(t, 107, &fut, &q, &x);
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.style.colour, SchemeColour(slot));
    }
}
