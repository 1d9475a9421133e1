// The extended-market panel: which list each market takes, the rows with
// their gates from hand-made quotes and extra blocks, and a picture of each.

#include "tests/terminal/charts/panel/PanelTestSupport.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/PanelRowPainter.h"

#include <cstring>

namespace {

using hqtest::BookQuote;
using hqtest::PanelFixture;

// Copies the four bytes of v to byte offset at without a range check, so at + 4 must stay within
// bytes. memcpy is used because the block is raw bytes and an offset need not be aligned for an
// int.
void PutInt(ExtQuoteSupplement& x, size_t at, int32_t v) { std::memcpy(x.bytes + at, &v, 4); }
// Stores the bit pattern of the float. Which helper is used matters: offset 36 is filled as a
// float in EachMarketTakesItsList but as an integer in the futures test.
void PutFloat(ExtQuoteSupplement& x, size_t at, float v) { std::memcpy(x.bytes + at, &v, 4); }

// Returns the first row with exactly this label, or nullptr. The comparison is bytewise, so the
// literal needs the encoding of the row labels. The pointer goes into list.rows: it is void once
// the list is rebuilt, and adding 1 to it reaches the next row.
const PanelFieldRow* RowOf(const HqExtRowList& list, const char* gbk)
{
    for (const PanelFieldRow& r : list.rows)
        if (std::strcmp(r.label, gbk) == 0)
            return &r;
    return nullptr;
}

class HqExtPanel : public PanelFixture {
protected:
    // Runs BuildExtRows with one fixed session, so rows differ between tests only through the
    // record, quote and block passed in.
    HqExtRowList Rows(StockRecord* s, const QuoteSnapshot& q, const ExtQuoteSupplement& x)
    {
        HqExtRowList list;
        TradeSessions sessions{};
        sessions.minutes[0] = 570;
        sessions.minutes[1] = 690;
        BuildExtRows(s, q, x, sessions, &list);
        return list;
    }
};

// One quote and one block serve every case, so a difference in list, row count or heights comes
// from the record alone.
TEST_F(HqExtPanel, EachMarketTakesItsList)
{
    ExtQuoteSupplement x{};
    PutInt(x, 32, 11);
    PutFloat(x, 36, 25);
    // Ten 16-bit numbers from offset 64 on: 1 at 64, 2 at 66, up to 10 at 82. They pass through a
    // uint16_t so that exactly two bytes are copied each time.
    for (int i = 0; i < 10; ++i) {
        const uint16_t n = static_cast<uint16_t>(i + 1);
        std::memcpy(x.bytes + 64 + 2 * i, &n, 2);
    }
    const QuoteSnapshot q = BookQuote(100, 101.5f, 20);
    struct Case {
        int market;
        const char* code;
        int list, rows, height, separator;
        const char* picture;
    } cases[] = {
        {30, nullptr, HQ_EXT_FUTURES, 36, 22, 6, "hq_ext_futures"},
        {47, "IF2612", HQ_EXT_FUTURES47, 40, 19, 6, "hq_ext_futures47"},
        {38, "AAPL", HQ_EXT_FOREIGN38, 33, 23, 8, "hq_ext_foreign38"},
        {50, "DJI", HQ_EXT_INDEX, 26, 30, 8, "hq_ext_index"},
        {39, "SAP", HQ_EXT_INDEX, 26, 30, 8, "hq_ext_foreign"},
        {40, nullptr, HQ_EXT_FOREX, 26, 30, 8, "hq_ext_forex"},
        {31, "0700", HQ_EXT_HONGKONG, 41, 19, 5, "hq_ext_hongkong"},
        {48, "BD0001", HQ_EXT_MARKET48, 26, 30, 8, "hq_ext_market48"},
    };
    for (const Case& c : cases) {
        StockRecord* s = nullptr;
        // With a null code the first extended security of the market is taken; !s ends the scan at
        // the first hit.
        if (c.code) {
            s = Ext(c.market, c.code);
        } else {
            for (int i = 0; i < store->GetExtCount() && !s; ++i)
                if (store->GetExtStock(i)->market == c.market)
                    s = store->GetExtStock(i);
        }
        ASSERT_TRUE(s) << c.market;
        const HqExtRowList list = Rows(s, q, x);
        EXPECT_EQ(list.list, c.list) << c.picture;
        EXPECT_EQ(static_cast<int>(list.rows.size()), c.rows) << c.picture;
        EXPECT_EQ(list.rowHeight, c.height) << c.picture;
        EXPECT_EQ(list.separatorHeight, c.separator) << c.picture;

        // Rows got the quote as an argument, but the panel is bound by number alone, so the quote
        // has to be stored before the picture is taken.
        SetExtQuote(s, q, x);
        auto unit = MakePanel(2, 200, 620);
        Bind(*unit, store->GetNumberOf(s));
        ASSERT_EQ(unit->isExtended, 1);
        ASSERT_TRUE(SaveImage(Picture(*unit), c.picture)) << c.picture;
    }
}

TEST_F(HqExtPanel, FuturesBeforeTheFirstTrade)
{
    StockRecord* s = Ext(47, "IF2612");
    ASSERT_TRUE(s);
    QuoteSnapshot q = BookQuote(3500, 0, 10);
    q.last = 0;
    q.open = 0;
    ExtQuoteSupplement x{};
    PutInt(x, 32, 0);
    // Must come back below as 多平. Offset 32 stays 0, and 多开 must then show a 0 and not an empty
    // row.
    PutInt(x, 36, 7);
    // The futures list off market 47 carries the four open/close counts.
    StockRecord* other = nullptr;
    for (int i = 0; i < store->GetExtCount() && !other; ++i)
        if (store->GetExtStock(i)->category == 3 && store->GetExtStock(i)->market != 47)
            other = store->GetExtStock(i);
    ASSERT_TRUE(other);
    const HqExtRowList list = Rows(other, q, x);
    for (const char* gated : {"委比", "委差", "持仓", "仓差", "增仓", "开仓", "平仓"}) {
        const PanelFieldRow* r = RowOf(list, gated);
        ASSERT_TRUE(r) << gated;
        // A row can carry its number in value or in fvalue, so the gate counts as closed only when
        // both are empty.
        EXPECT_TRUE(IsNoValue(r->value) && IsNoValue(r->fvalue)) << gated;
    }
    for (const char* always : {"多开", "多平", "空开", "空平"}) {
        const PanelFieldRow* r = RowOf(list, always);
        ASSERT_TRUE(r) << always;
        EXPECT_FALSE(IsNoValue(r->value)) << always;
    }
    // RowOf can be dereferenced here because the loop above has asserted both labels.
    EXPECT_EQ(RowOf(list, "多平")->value, 7);
    EXPECT_EQ(RowOf(list, "多开")->value, 0);
}

TEST_F(HqExtPanel, LevelsWithAPriceAndNoVolume)
{
    QuoteSnapshot q = BookQuote(10, 10.2f, 30);
    // Only ask 1 loses its volume while its price stays, which separates the lists that hide such
    // a price from those that show it.
    q.askVolume[0] = 0;
    const ExtQuoteSupplement x{};
    struct Case {
        int market;
        const char* code;
        bool priceShown;
    } cases[] = {{38, "AAPL", false}, {31, "0700", false}, {48, "BD0001", true}, {50, "DJI", true}};
    for (const Case& c : cases) {
        StockRecord* s = Ext(c.market, c.code);
        ASSERT_TRUE(s);
        const HqExtRowList list = Rows(s, q, x);
        const PanelFieldRow* ask1 = RowOf(list, "卖一");
        if (c.market == 50) {
            EXPECT_EQ(ask1, nullptr); // the index list has no book
            continue;
        }
        ASSERT_TRUE(ask1) << c.code;
        EXPECT_EQ(!IsNoValue(ask1->fvalue), c.priceShown) << c.code;
        // The volume has the row right after the price and must be blank in the three lists with a
        // book, even where the price is shown.
        EXPECT_TRUE(IsNoValue((ask1 + 1)->value)) << c.code;
    }
}

TEST_F(HqExtPanel, CommonValues)
{
    StockRecord* s = Ext(39, "SAP");
    ASSERT_TRUE(s);
    // No previous close but an open: relative to the open.
    QuoteSnapshot q{};
    q.open = 50;
    q.last = 55;
    q.high = 56;
    q.low = 49;
    q.volume = 1000;
    q.amount = 100; // average 100 / 1000 x 0.01: below the low, so the previous close
    HqExtRowList list = Rows(s, q, ExtQuoteSupplement{});
    // In this list a label and its value are neighbouring rows, hence the + 1. With the open as
    // base, (55 - 50) / 50 is 10 percent, and the range (56 - 49) / 50 is 14 percent.
    EXPECT_NEAR((RowOf(list, "涨幅") + 1)->fvalue, 10.0f, 1e-4);
    EXPECT_NEAR((RowOf(list, "振幅") + 1)->fvalue, 14.0f, 1e-4);
    // Index and foreign lists: an open of 0 with a last shows a zero price.
    q.open = 0;
    list = Rows(s, q, ExtQuoteSupplement{});
    EXPECT_EQ((RowOf(list, "今开") + 1)->fvalue, 0.0f);

    StockRecord* hk = Ext(31, "0700");
    q = BookQuote(20, 21, 10);
    q.volume = 1000;
    q.amount = 100;
    q.high = 22;
    q.low = 19;
    list = Rows(hk, q, ExtQuoteSupplement{});
    // Amount 100 over volume 1000 lies far below the low of 19, so the row must fall back to the
    // previous close of 20. Here the label's own row holds the value.
    EXPECT_FLOAT_EQ(RowOf(list, "均价")->fvalue, 20.0f);
    // The stored average wins; the order ratio of the five levels each side.
    ExtQuoteSupplement x{};
    // Offset 0 takes the stored average as a float. 20.7 differs from the 20 seen above, so a row
    // that ignored the block would fail.
    PutFloat(x, 0, 20.7f);
    list = Rows(hk, q, x);
    EXPECT_FLOAT_EQ(RowOf(list, "均价")->fvalue, 20.7f);
    EXPECT_NEAR(RowOf(list, "委比")->fvalue, 100.0f * (150 - 150) / 300, 1e-4);

    // An all-zero quote and block: labels only.
    list = Rows(hk, QuoteSnapshot{}, ExtQuoteSupplement{});
    for (const char* gated : {"委比", "现价", "涨幅", "总额", "均价", "外盘"}) {
        const PanelFieldRow* r = RowOf(list, gated);
        ASSERT_TRUE(r) << gated;
        EXPECT_TRUE(IsNoValue(r->value) && IsNoValue(r->fvalue)) << gated;
    }
}

TEST_F(HqExtPanel, AShortPanelShowsAPrefixOfItsList)
{
    StockRecord* s = Ext(31, "0700");
    SetExtQuote(s, BookQuote(20, 21, 10), ExtQuoteSupplement{});
    // At this list's row height of 19, about six lines fit into 120 pixels, while the list has 41
    // rows.
    auto unit = MakePanel(2, 200, 120);
    Bind(*unit, store->GetNumberOf(s));
    const QImage image = Picture(*unit);
    ASSERT_TRUE(SaveImage(image, "hq_ext_short"));
    EXPECT_EQ(image.height(), 120);
}

} // namespace
