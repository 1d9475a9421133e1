// Reply bodies laid out from the reply tables (each field at its offset,
// numbers in the variable-length form where the tables say so), handed
// to the protocol object's parsers: what they store and return is what
// the tables put there.

#include "tests/terminal/link/WireFixture.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/TradeClock.h"

#include <filesystem>

#include <fstream>
#include <iterator>

namespace wiretable {
namespace {

using V = std::vector<Field>;

// Adds the expected side of a comparison: a SnapshotValues describes one quote, SnapshotItem turns
// it into bytes, and ExpectQuote checks a parsed quote against the same description.
class WireReplies : public WireFixture {
protected:
    // A file that does not exist comes back as an empty string, so the tests check the size before
    // they look at the contents.
    std::string UserFile(const std::string& relative) const
    {
        std::ifstream in(folder.path() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The seed makes quotes differ, so two items that were swapped would be noticed. The scale
    // follows the security's decimals: up to two decimals means prices in hundredths, more means
    // thousandths.
    SnapshotValues Values(const StockRecord* s, int seed) const
    {
        SnapshotValues v;
        v.market = s->market;
        v.code = Code(s);
        v.seed = seed;
        v.scale = s->priceDecimals <= 2 ? 100 : 1000;
        return v;
    }
    // Takes samples from different price levels instead of comparing all of them. The tolerance of
    // 1e-4 absorbs float rounding but is still smaller than one price step of 0.001. A quote with
    // fewer than five levels must show 0 as its fifth ask volume.
    static void ExpectQuote(const QuoteSnapshot& q, const SnapshotValues& v, const char* what)
    {
        EXPECT_EQ(q.itemTag, v.itemValue()) << what;
        EXPECT_NEAR(q.last, v.last(), 1e-4) << what;
        EXPECT_NEAR(q.prevClose, v.prevClose(), 1e-4) << what;
        EXPECT_NEAR(q.high, v.high(), 1e-4) << what;
        EXPECT_NEAR(q.low, v.low(), 1e-4) << what;
        EXPECT_EQ(q.volume, v.volume()) << what;
        EXPECT_EQ(q.curVolume, v.curVolume()) << what;
        EXPECT_FLOAT_EQ(q.amount, v.amount()) << what;
        EXPECT_NEAR(q.average, 12.34, 1e-4) << what;
        EXPECT_NEAR(q.bidPrice[0], v.bid(0), 1e-4) << what;
        EXPECT_NEAR(q.askPrice[2], v.ask(2), 1e-4) << what;
        EXPECT_EQ(q.bidVolume[1], v.bidVolume(1)) << what;
        EXPECT_EQ(q.askVolume[4], v.levels == 5 ? v.askVolume(4) : 0) << what;
        EXPECT_EQ(q.flags, v.flags()) << what;
    }
};

// ---- quotes of the main link ----

TEST_F(WireReplies, MultiQuoteCountIsTheSecondWordAndTheItemsFollowIt)
{
    StockRecord* a = Plain(0);
    StockRecord* b = Plain(1);
    ASSERT_TRUE(a && b);
    const SnapshotValues va = Values(a, 3), vb = Values(b, 8);
    // Its code is not in the table. Such an item is still counted and handed out in its place, so
    // the item after it must be found at the right offset.
    SnapshotValues unknown;
    unknown.code = "999999";
    unknown.seed = 5;
    // Whatever the first word holds, the count is at 2 and the items at 4.
    for (int firstWord : {0, 0x0203, 0xFFFF}) {
        SCOPED_TRACE(firstWord);
        const std::string body =
            Lay(4, {U16(0, firstWord), U16(2, 3), Raw(4, SnapshotItem(va) + SnapshotItem(unknown) + SnapshotItem(vb))});
        KeyedSnapshot items[3] = {};
        // The result is the number of items decoded, the unknown one included.
        ASSERT_EQ(proto.GetMultiQuote(B(body), L(body), items, 3), 3);
        // A key holds the market in its first byte and the zero-terminated code from the second.
        EXPECT_EQ(std::string(items[0].key + 1), Code(a));
        EXPECT_EQ(items[0].key[0], a->market);
        EXPECT_EQ(std::string(items[1].key + 1), "999999");
        EXPECT_EQ(std::string(items[2].key + 1), Code(b));
        ExpectQuote(items[2].quote, vb, "third item");
        // The known securities' quotes are stored.
        ExpectQuote(Stored(a), va, "stored first");
        ExpectQuote(Stored(b), vb, "stored third");
    }
    // With the three-decimal capability the items carry the two newer values.
    SetServerThreeDecimals(true);
    // This and the three-decimal switch are process-wide, and TearDown restores them even if a
    // check below ends the test.
    HqServer().flags = 0x08;
    SnapshotValues vn = Values(a, 11);
    // Must agree with the capability set above, because it decides whether the two additional
    // values are written into the item.
    vn.newer = true;
    const std::string body = Lay(4, {U16(2, 1), Raw(4, SnapshotItem(vn))});
    KeyedSnapshot item{};
    ASSERT_EQ(proto.GetMultiQuote(B(body), L(body), &item, 1), 1);
    ExpectQuote(item.quote, vn, "newer");
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(item.quote.newer1), 8)), "11 22 33 44 55 66 77 88");
}

// The numbers the multi-quote decoding gives out are the table's look-up of
// each key by its exact code, though the decoding finds the records by the
// case-blind code: a key that only matches case-blind, or whose code lives
// in the other exchange, or that names an extended market, still gets the
// exact look-up's number.
TEST_F(WireReplies, MultiQuoteNumbersAreTheExactLookUpOfEachKey)
{
    StockRecord* a = Plain(0);
    StockRecord* b = Plain(1);
    StockRecord* upper = Plain(0, 20);
    StockRecord* lower = Plain(0, 30);
    StockRecord* lone = Plain(1, 20);
    ASSERT_TRUE(a && b && upper && lower && lone);
    // Compares addresses within the table: the two records must be distinct, and the upper-case
    // one must come first, or the look-up of the lower-case code would prove nothing.
    ASSERT_TRUE(upper < lower);
    // The same code in two cases, the upper-case one first in the table, and
    // a letter code that only a case-blind look-up finds from lower case (a
    // digit first, so that the items keep the layout of shares).
    std::memcpy(upper->code, "1AB234", 7);
    // Seven bytes are the six characters and the closing zero.
    std::memcpy(lower->code, "1ab234", 7);
    std::memcpy(lone->code, "2CD567", 7);
    std::strncpy(b->code, "60", 7); // the rest of the seven bytes NUL
    // The codes were changed in place, so the look-up indexes still describe the old ones until
    // they are rebuilt.
    store->RebuildCodeIndexes();
    const StockRecord* ext = store->GetExtStock(kExtNumberBase);
    ASSERT_TRUE(ext);

    // Positions matter here: the checks after the loop name entries 2, 3, 4 and 8 directly, so a
    // new key belongs at the end or those indexes must be moved.
    const struct {
        int market;
        std::string code;
    } keys[] = {
        {a->market, Code(a)},              // found as it is
        {b->market, "60"},                 // a short code
        {0, "1ab234"},                     // exact: the second record, not the first case-blind one
        {0, "1AB234"},                     // exact: the first
        {1, "2cd567"},                     // case-blind only: no number
        {1, "2CD567"},                     // found as it is
        {1 - a->market, Code(a)},          // in the other exchange
        {ext->market, Code(ext)},          // an extended market
        {0, "9Z9Z9Z"},                     // unknown
    };
    std::string items;
    for (const auto& k : keys) {
        SnapshotValues v;
        v.market = k.market;
        v.code = k.code;
        items += SnapshotItem(v);
    }
    constexpr int n = static_cast<int>(sizeof keys / sizeof keys[0]);
    const std::string body = Lay(4, {U16(2, n), Raw(4, items)});
    // The numbers must come out the same when the caller passes no room for the items themselves.
    for (const bool withItems : {true, false}) {
        SCOPED_TRACE(withItems);
        KeyedSnapshot out[n] = {};
        int16_t numbers[n];
        // -7 is neither a table number nor the -1 for not found, so an entry the parser skipped
        // would be seen.
        std::fill(std::begin(numbers), std::end(numbers), int16_t(-7));
        ASSERT_EQ(proto.GetMultiQuote(B(body), L(body), withItems ? out : nullptr, n, numbers), n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(keys[i].code);
            EXPECT_EQ(numbers[i], store->GetNumberByCodeInMarket(keys[i].code.c_str(), keys[i].market));
        }
        // These checks do not depend on the code look-up used in the loop: they start from the
        // records themselves, so an error shared by both look-ups would not hide.
        EXPECT_EQ(numbers[2], store->GetNumberOf(lower));
        EXPECT_EQ(numbers[3], store->GetNumberOf(upper));
        EXPECT_EQ(numbers[4], -1);
        EXPECT_EQ(numbers[8], -1);
        // The key keeps the letter case it had in the reply.
        if (withItems)
            EXPECT_EQ(std::string(out[2].key + 1), "1ab234");
    }
    // No more numbers than the caller's room.
    int16_t two[3] = {-7, -7, -7};
    // The body holds nine items, but the room is two: the call reports 2, and the third slot must
    // keep its -7.
    ASSERT_EQ(proto.GetMultiQuote(B(body), L(body), nullptr, 2, two), 2);
    EXPECT_EQ(two[2], -7);
}

TEST_F(WireReplies, StockQuoteAndListRepliesPlaceTheirItemsAsTheTablesSay)
{
    StockRecord* a = Plain(0);
    StockRecord* b = Plain(1);
    ASSERT_TRUE(a && b);
    // 1311: one snapshot item at 0.
    const SnapshotValues va = Values(a, 2);
    // This reply has no count in front, so the item itself is the whole body.
    const std::string one = SnapshotItem(va);
    QuoteSnapshot q{};
    ASSERT_EQ(proto.GetStockQuote(B(one), L(one), a, &q), 1);
    ExpectQuote(q, va, "1311");
    ExpectQuote(Stored(a), va, "1311 stored");

    // 1314 and kin: 2: n; 4: list items (key and snapshot, then a byte,
    // three prices as differences, an int16 in hundredths, an int16).
    const SnapshotValues vb = Values(b, 6);
    const double last = vb.last();
    // The byte 0xFE is read as signed and becomes -2. The three differences are taken from the
    // last price, so with prices in hundredths 3, -4 and 5 mean +0.03, -0.04 and +0.05. 1234 in
    // hundredths is 12.34.
    const std::string listItem = SnapshotItem(vb) + Lay(1, {U8(0, 0xFE)}) + Vars({3, -4, 5}) +
                                 Lay(4, {U16(0, 1234), U16(2, 0x7001)});
    const std::string list = Lay(4, {U16(0, 0x0506), U16(2, 1), Raw(4, listItem)});
    ListItem item{};
    ASSERT_EQ(proto.GetListQuotes(B(list), L(list), &item, 1), 1);
    ExpectQuote(item.quote, vb, "list");
    EXPECT_EQ(item.value1, -2);
    EXPECT_NEAR(item.value2, last + 0.03, 1e-4);
    EXPECT_NEAR(item.value3, last - 0.04, 1e-4);
    EXPECT_NEAR(item.value4, last + 0.05, 1e-4);
    EXPECT_NEAR(item.value5, 12.34, 1e-4);
    EXPECT_EQ(item.value6, 0x7001);
    // The values beyond the snapshot are also kept on the security's own record, not just in the
    // caller's item.
    EXPECT_EQ(b->supplementValue, -2);
    EXPECT_NEAR(b->furtherPrices[1], last - 0.04, 1e-4);
    EXPECT_NEAR(b->listValue5, 12.34, 1e-4);
    EXPECT_EQ(b->listValue6, 0x7001);
}

TEST_F(WireReplies, LevelTwoQuotesAndOrderQueuesAreUnscrambledAndPlaced)
{
    StockRecord* a = Plain(1);
    ASSERT_TRUE(a);
    // Raw price units per whole price: 1500 is 15.00 for a security with two decimals and 1.500
    // for one with three.
    const int q = a->priceDecimals <= 2 ? 100 : 1000;
    // XOR with a constant undoes itself, so the step the parser uses to unscramble also serves to
    // scramble the test body.
    auto scramble = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(c ^ kL2QuoteXor);
        return s;
    };
    // A Level-2 item: key; item value; last; four differences; raw4; a
    // number in thousandths; two volumes; the amount; two integers; a
    // price difference; the average in thousandths; five levels; the flag
    // word and two raw values; five deep levels; two prices, two numbers.
    std::string item = Lay(9, {U8(0, a->market), Text(1, Code(a), 6), U16(7, 321)});
    // The first number is the last price and the others are differences from it: -10 after 1500
    // puts the previous close at 1490, or 14.90 in hundredths.
    item += Vars({1500, -10, 5, 20, -30});
    // Appended as a C string, which works because none of the four bytes is zero. A zero byte
    // would cut the text short and shift the fields behind it.
    item += "\x01\x02\x03\x04";
    // 2500 is in thousandths whatever the security's decimals are, so it must come out as 2.5. The
    // two volumes follow as plain numbers.
    item += Vars({2500, 90000, 400});
    item += Lay(4, {F32(0, 3.5e6f)});
    // The last of the four is the average, also in thousandths: 15250 gives 15.25.
    item += Vars({6, 7, 8, 15250});
    // One level is bid difference, ask difference, bid volume, ask volume. At k = 4 the ask lies 5
    // units above the last price and the bid volume is 104.
    for (int k = 0; k < 5; ++k)
        item += Vars({-(k + 1), k + 1, 100 + k, 200 + k});
    item += Lay(10, {U16(0, 0x0203), U32(2, 0x0A0B0C0D), U32(6, 0x01010101)});
    // The deep levels go on from the first five: k = 0 puts the bid 6 units below the last price,
    // and k = 4 gives an ask volume of 404.
    for (int k = 0; k < 5; ++k)
        item += Vars({-(k + 6), k + 6, 300 + k, 400 + k});
    item += Vars({-1, 1, 55, 66});
    // The scrambling covers the count as well as the items, so nothing in the body is readable
    // before it is undone.
    const std::string body = scramble(Lay(2, {U16(0, 1), Raw(2, item)}));
    L2Quote out{};
    ASSERT_EQ(proto.GetL2Quotes(B(body), L(body), &out, 1), 1);
    EXPECT_EQ(std::string(out.key + 1), Code(a));
    EXPECT_EQ(out.quote.itemTag, 321);
    const double last = 1500.0 / q;
    EXPECT_NEAR(out.quote.last, last, 1e-4);
    EXPECT_NEAR(out.quote.prevClose, last - 10.0 / q, 1e-4);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(out.quote.level2Stamp), 4)), "01 02 03 04");
    EXPECT_NEAR(out.quote.furtherPrice, 2.5, 1e-4);
    EXPECT_EQ(out.quote.volume, 90000u);
    EXPECT_EQ(out.quote.curVolume, 400u);
    EXPECT_FLOAT_EQ(out.quote.amount, 3.5e6f);
    EXPECT_NEAR(out.quote.average, 15.25, 1e-4);
    EXPECT_NEAR(out.quote.askPrice[4], last + 5.0 / q, 1e-4);
    EXPECT_EQ(out.quote.bidVolume[4], 104);
    EXPECT_EQ(out.quote.flags, 0x0203);
    EXPECT_NEAR(out.deep.bidPrice[0], last - 6.0 / q, 1e-4);
    EXPECT_EQ(out.deep.askVolume[4], 404);
    EXPECT_NEAR(out.deep.extraPrice[1], last + 1.0 / q, 1e-4);
    EXPECT_EQ(out.deep.extraQuantity[1], 66);

    // Order queues: key; raw4; two prices; two counts; the sizes.
    std::string queue = Lay(11, {U8(0, a->market), Text(1, Code(a), 6), U32(7, 0x55AA55AA)});
    // Both prices are written in full, not as a difference. The counts 2 and 3 then split the five
    // sizes into 100, 200 for the first side and 300, 400, 500 for the second.
    queue += Vars({1500, 1510, 2, 3, 100, 200, 300, 400, 500});
    const std::string qbody = scramble(Lay(2, {U16(0, 1), Raw(2, queue)}));
    KeyedOrderQueue oq{};
    ASSERT_EQ(proto.GetL2OrderQueues(B(qbody), L(qbody), &oq, 1), 1);
    EXPECT_EQ(oq.queue.raw, 0x55AA55AAu);
    EXPECT_NEAR(oq.queue.price2, 1510.0 / q, 1e-4);
    EXPECT_EQ(oq.queue.count1, 2);
    EXPECT_EQ(oq.queue.count2, 3);
    EXPECT_EQ(oq.queue.sizes1[1], 200);
    EXPECT_EQ(oq.queue.sizes2[2], 500);
    OrderQueueRecord kept{};
    // The queue must have reached the store too, not just the caller's array.
    ASSERT_TRUE(store->GetQuoteExtra(a, &kept));
    EXPECT_EQ(kept.sizes2[2], 500);
}

TEST_F(WireReplies, BriefQuotesAndSupplementReplaceWhatTheyCarry)
{
    StockRecord* a = Plain(0);
    ASSERT_TRUE(a);
    const int q = a->priceDecimals <= 2 ? 100 : 1000;
    // 4029: 0: n; 2: key, last, open/high/low as differences, volume, amount.
    std::string item = Lay(7, {U8(0, a->market), Text(1, Code(a), 6)});
    // Open, high and low are differences from the last price of 2000, giving 1995, 2009 and 1989.
    // With prices in hundredths that is 19.95, 20.09 and 19.89.
    item += Vars({2000, -5, 9, -11, 777}) + Lay(4, {F32(0, 9.5e5f)});
    const std::string body = Lay(2, {U16(0, 1), Raw(2, item)});
    // Nothing is handed back to the caller here, so the result is looked up in the store.
    proto.GetBriefQuotes(B(body), L(body));
    const QuoteSnapshot s = Stored(a);
    EXPECT_NEAR(s.last, 2000.0 / q, 1e-4);
    EXPECT_NEAR(s.open, (2000.0 - 5) / q, 1e-4);
    EXPECT_NEAR(s.high, (2000.0 + 9) / q, 1e-4);
    EXPECT_NEAR(s.low, (2000.0 - 11) / q, 1e-4);
    EXPECT_EQ(s.volume, 777u);
    EXPECT_FLOAT_EQ(s.amount, 9.5e5f);

    // 1322: five prices, a byte, three prices (all v / q).
    const std::string sup = Vars({101, 202, 303, 404, 505}) + Lay(1, {U8(0, 9)}) + Vars({606, 707, 808});
    // The body carries no key, so the caller has to name the security it belongs to. The prices
    // are absolute: 101 in hundredths is 1.01.
    ASSERT_EQ(proto.GetSupplement(B(sup), L(sup), a) != 0, true);
    EXPECT_NEAR(a->supplementPrices[0], 101.0 / q, 1e-4);
    EXPECT_NEAR(a->supplementPrices[4], 505.0 / q, 1e-4);
    EXPECT_EQ(a->supplementValue, 9);
    EXPECT_NEAR(a->furtherPrices[2], 808.0 / q, 1e-4);
}

// ---- intraday, ticks, details, tables and bars ----

TEST_F(WireReplies, CountsAndHeadValuesSitWhereTheTablesPutThem)
{
    StockRecord* a = Plain(0);
    ASSERT_TRUE(a);
    // The minute bodies below are laid out for a security that does not need that request, so the
    // choice of security is checked first.
    ASSERT_FALSE(NeedsExsolvedMinuteRequest(a));
    const int q = a->priceDecimals <= 2 ? 100 : 1000;
    // Tick and table prices come out in thousandths. A raw 1000 in hundredths is therefore
    // multiplied by 10 to give 10000, while three-decimal prices stay as they are.
    const int tenths = a->priceDecimals < 3 ? 10 : 1;

    // 1309: 0: n; 4: points (price, average, volume as varints).
    {
        // The word at 2 is filled so that a parser starting its points too early would give wrong
        // prices. The second point's price is a difference, 1000 + 10 = 1010, while volumes are
        // plain numbers.
        const std::string body = Lay(4, {U16(0, 2), U16(2, 0x7777), Raw(4, Vars({1000, 50, 300, 10, 20, 400}))});
        // Room for a whole session of 240 minutes is needed although two points arrive, because
        // the parser also stamps the minutes that have no data yet.
        std::vector<MinutePoint> block(240);
        ASSERT_EQ(proto.GetMinuteTrend(B(body), L(body), a, block.data()), 2);
        EXPECT_NEAR(block[0].price, 1000.0 / q, 1e-4);
        EXPECT_NEAR(block[1].price, 1010.0 / q, 1e-4);
        // The first average from the price, the later ones from the one before.
        EXPECT_NEAR(block[0].average, 1000.0 / q + 50.0 / q * 0.01, 1e-4);
        // The averages run on among themselves in hundredths of a price unit: 50, then 50 + 20 =
        // 70. Both are counted from the first point's price, so in hundredths they are 10.005 and
        // 10.007, and the second price of 10.10 plays no part.
        EXPECT_NEAR(block[1].average, 1000.0 / q + 70.0 / q * 0.01, 1e-4);
        EXPECT_EQ(block[1].volume, 400);
        // Minutes are counted from midnight: 570 is 9:30, and entry 120 opens the afternoon at
        // 780, which is 13:00.
        EXPECT_EQ(block[0].minute, 570);
        EXPECT_EQ(block[120].minute, 780);
    }
    // 4020: 0: n; 2: int32 value; 6: points.
    {
        const std::string body = Lay(6, {U16(0, 1), U32(2, 0x01020304), Raw(6, Vars({1200, 0, 55}))});
        std::vector<MinutePoint> block(240);
        int32_t value = 0;
        ASSERT_EQ(proto.GetHistMinuteTrend(B(body), L(body), a, block.data(), &value, 0), 1);
        // The value between the count and the points is handed out separately, and the points must
        // start after it at offset 6.
        EXPECT_EQ(value, 0x01020304);
        EXPECT_NEAR(block[0].price, 1200.0 / q, 1e-4);
        EXPECT_EQ(block[0].volume, 55);
    }
    // 1307: 0: n; 2: pairs. 1308: 0: n; 2: values.
    {
        // These numbers are not running differences: the second pair stays 3 and 4.
        const std::string body = Lay(2, {U16(0, 2), Raw(2, Vars({1, -2, 3, 4}))});
        IntPair pairs[2] = {};
        ASSERT_EQ(proto.GetMinutePairSeries(B(body), L(body), 2, pairs), 2);
        EXPECT_EQ(pairs[0].second, -2);
        EXPECT_EQ(pairs[1].first, 3);
        float values[4] = {};
        // The same body is read as single values. A count of 2 then covers just 1 and -2, where
        // the pair reading took four numbers.
        ASSERT_EQ(proto.GetMinuteValueSeries(B(body), L(body), a, 4, values), 2);
        EXPECT_FLOAT_EQ(values[1], -2.0f);
    }
    // 1327: 0: int16 n; 2: ticks (time, price, volume, third value, flag).
    {
        // Time and flag are fixed 16-bit fields around three variable-length numbers, so the
        // flag's position depends on how long those numbers are.
        const std::string tick = Lay(2, {U16(0, 931)}) + Vars({1000, 25, 7}) + Lay(2, {U16(0, 0x0102)});
        const std::string body = Lay(2, {U16(0, 1), Raw(2, tick)});
        TickRecord ticks[2] = {};
        ASSERT_EQ(proto.GetTicks(B(body), L(body), a, ticks, 2, false), 1);
        EXPECT_EQ(ticks[0].time, 931);
        EXPECT_EQ(ticks[0].price, 1000 * tenths);
        EXPECT_EQ(ticks[0].volume, 25);
        EXPECT_EQ(ticks[0].third, 7);
        EXPECT_EQ(ticks[0].flag, 0x0102);
        const std::string negative = Lay(2, {U16(0, 0xFFFB)});
        // 0xFFFB is -5 as a signed 16-bit number. It must be taken as no ticks, not as a count of
        // 65531.
        EXPECT_EQ(proto.GetTicks(B(negative), L(negative), a, ticks, 2, false), 0);
    }
    // 4021: 0: int16 n; 2: int32 value; 6: ticks.
    {
        // A tick of a past day has no third value, so the flag follows the volume directly.
        const std::string tick = Lay(2, {U16(0, 1400)}) + Vars({900, 30}) + Lay(2, {U16(0, 5)});
        const std::string body = Lay(6, {U16(0, 1), U32(2, 0x0C0D0E0F), Raw(6, tick)});
        TickRecord ticks[1] = {};
        int32_t value = 0;
        ASSERT_EQ(proto.GetHistTicks(B(body), L(body), a, ticks, 1, &value), 1);
        EXPECT_EQ(value, 0x0C0D0E0F);
        EXPECT_EQ(ticks[0].time, 1400);
        EXPECT_EQ(ticks[0].price, 900 * tenths);
        EXPECT_EQ(ticks[0].volume, 30);
        EXPECT_EQ(ticks[0].flag, 5);
    }
    // 4013: 0: int16 n; 2: details. 4023: 0: n; 2: uint16 value; 4: details.
    std::string detail = Lay(2, {U16(0, 0x0A0B)}) + Vars({1500, 42});
    // Prices are written in full here, not as differences. One level is bid price, bid volume, ask
    // price, ask volume: k = 4 gives an ask of 1514 and k = 2 a bid volume of 12.
    for (int k = 0; k < 5; ++k)
        detail += Vars({1490 - k, 10 + k, 1510 + k, 20 + k});
    // Closes the record after the variable-length levels, so its value comes out right just when
    // all five levels were read with their proper lengths.
    detail += Lay(2, {U16(0, 0x0C0D)});
    {
        const std::string body = Lay(2, {U16(0, 1), Raw(2, detail)});
        BidAskDetail d[1] = {};
        ASSERT_EQ(proto.GetBidAskDetail(B(body), L(body), a, d, 1, false), 1);
        EXPECT_EQ(d[0].head, 0x0A0B);
        EXPECT_NEAR(d[0].price, 1500.0 / q, 1e-4);
        EXPECT_EQ(d[0].value, 42);
        EXPECT_NEAR(d[0].askPrice[4], 1514.0 / q, 1e-4);
        EXPECT_EQ(d[0].bidVolume[2], 12);
        EXPECT_EQ(d[0].tail, 0x0C0D);
    }
    {
        // The same record behind a longer head: the word at 2 is handed out, and the detail starts
        // at 4.
        const std::string body = Lay(4, {U16(0, 1), U16(2, 0x4321), Raw(4, detail)});
        BidAskDetail d[1] = {};
        uint16_t value = 0;
        ASSERT_EQ(proto.GetHistBidAskDetail(B(body), L(body), a, d, 1, &value), 1);
        EXPECT_EQ(value, 0x4321);
        EXPECT_EQ(d[0].tail, 0x0C0D);
    }
    // 1306: 0: n; 2: one snapshot item (dropped); then the records.
    // 4024: 0: n; 2: int32 value; 6: the records.
    {
        // The first number of a record is a price that runs on from the record before, 1500 and
        // then 1500 + 1. The three numbers behind it are plain.
        const std::string records = Vars({1500, 10, 20, 30, 1, 11, 21, 31});
        // The snapshot's contents are not wanted, but it must be decoded to find its end, since
        // the records begin right behind it and its length is not stated.
        const std::string body = Lay(2, {U16(0, 2), Raw(2, SnapshotItem(Values(a, 4)) + records)});
        IntQuad quads[2] = {};
        const bool wasThreeDecimal = ServerHasThreeDecimals();
        // The item has the plain form whatever the server's three-decimal
        // capability (the one request code serves every server).
        for (const bool capability : {false, true}) {
            SCOPED_TRACE(capability ? "three-decimal server" : "plain server");
            SetServerThreeDecimals(capability);
            // Cleared on both turns so that the second cannot pass on results left by the first.
            std::memset(quads, 0, sizeof quads);
            ASSERT_EQ(proto.GetPriceVolumeTable(B(body), L(body), a, quads, 2), 2);
            EXPECT_EQ(quads[0].price, 1500 * tenths);
            EXPECT_EQ(quads[1].price, 1501 * tenths);
            EXPECT_EQ(quads[1].c, 31);
        }
        // The loop ends with the capability on, so it is put back before the next reply is read.
        SetServerThreeDecimals(wasThreeDecimal);
        const std::string hist = Lay(6, {U16(0, 2), U32(2, 0x00ABCDEF), Raw(6, records)});
        int32_t value = 0;
        std::memset(quads, 0, sizeof quads);
        ASSERT_EQ(proto.GetHistPriceVolumeTable(B(hist), L(hist), a, quads, 2, &value), 2);
        EXPECT_EQ(value, 0x00ABCDEF);
        EXPECT_EQ(quads[1].a, 11);
    }
    // 1324: 0: int16 n; 2: bars (raw date, open, close, high, low in
    // thousandths, volume, raw amount).
    {
        // Close, high and low are differences from the open: 10500 gives 10700, 10800 and 10400.
        // They are in thousandths even for a two-decimal security, so the open is 10.5.
        const std::string bar = Lay(4, {U32(0, 20261216)}) + Vars({10500, 200, 300, -100, 8000}) +
                                Lay(4, {F32(0, 4.5e6f)});
        const std::string body = Lay(2, {U16(0, 1), Raw(2, bar)});
        KLineBar bars[1] = {};
        ASSERT_EQ(proto.GetKLine(B(body), L(body), a, bars, 1, 0, -1), 1);
        EXPECT_EQ(bars[0].date, 20261216);
        EXPECT_NEAR(bars[0].open, 10.5, 1e-4);
        EXPECT_NEAR(bars[0].close, 10.7, 1e-4);
        EXPECT_NEAR(bars[0].high, 10.8, 1e-4);
        EXPECT_NEAR(bars[0].low, 10.4, 1e-4);
        EXPECT_EQ(bars[0].volume, 8000u);
        EXPECT_FLOAT_EQ(bars[0].amount, 4.5e6f);
    }
}

TEST_F(WireReplies, DownloadedBarsAreTheRecordsAfterTheKindAndByteCount)
{
    StockRecord* a = Plain(0);
    ASSERT_TRUE(a);
    // The fixture does not touch these settings, so the test starts from the defaults and restores
    // them at its end. Both paths point into the temporary folder so that the downloaded bars are
    // written there.
    HistoryConfig() = HistorySettings();
    HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
    HistoryConfig().userFolder = folder.winPath();
    // 4040: 0: kind; 2: byte count; 6: records of 32.
    std::string records;
    for (int i = 0; i < 3; ++i) {
        // The record's bytes in memory are the wire form, so the structure has to stay 32 bytes
        // long to agree with the byte count below.
        KLineBar b{};
        b.date = 20261210 + i;
        b.open = b.high = b.low = b.close = 10.0f + i;
        b.volume = 1000u + static_cast<uint32_t>(i);
        records.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    // The number at 2 counts bytes, not records: 3 * 32 = 96.
    const std::string body = Lay(6, {U16(0, 4), U32(2, 3 * 32), Raw(6, records)});
    EXPECT_EQ(proto.GetDownloadData(B(body), L(body), a), 1);
    std::vector<KLineBar> local(8);
    // Reading back through the history reader checks that the stored file is usable, not just that
    // it was written. Eight bars are asked for and the three that exist are returned.
    ASSERT_EQ(ReadHistoryFile(a, local.data(), 8, 4, 1), 3);
    EXPECT_EQ(local[0].date, 20261210);
    EXPECT_EQ(local[2].date, 20261212);
    EXPECT_EQ(local[2].volume, 1002u);
    HistoryConfig() = HistorySettings();
}

TEST_F(WireReplies, LevelTwoUsersGetTheirQuotesThroughTheLevelTwoReply)
{
    StockRecord* a = Plain(1);
    ASSERT_TRUE(a);
    // With both settings on, GetMultiQuote and GetStockQuote take a scrambled Level-2 body in
    // place of the plain one they read in the tests above.
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shanghai = true;
    // The 1318 reply: 0: n; 2: items; all of it scrambled.
    std::string item = Lay(9, {U8(0, a->market), Text(1, Code(a), 6), U16(7, 9)});
    item += Vars({1500, 0, 0, 0, 0}) + "\x01\x02\x03\x04" + Vars({0, 10, 1}) + Lay(4, {F32(0, 1.0f)}) +
            Vars({0, 0, 0, 0});
    for (int k = 0; k < 5; ++k)
        item += Vars({0, 0, 0, 0});
    // Built with a length because a literal of zero bytes would be appended as an empty string.
    item += std::string(10, '\0');
    for (int k = 0; k < 5; ++k)
        item += Vars({0, 0, 0, 0});
    item += Vars({0, 0, 0, 0});
    std::string body = Lay(2, {U16(0, 1), Raw(2, item)});
    // Done last, over the complete body, so that the count is scrambled along with the item.
    for (char& c : body)
        c = static_cast<char>(c ^ kL2QuoteXor);
    KeyedSnapshot keyed{};
    ASSERT_EQ(proto.GetMultiQuote(B(body), L(body), &keyed, 1), 1);
    EXPECT_EQ(std::string(keyed.key + 1), Code(a));
    EXPECT_EQ(keyed.quote.itemTag, 9);
    EXPECT_EQ(Stored(a).volume, 10u);
    QuoteSnapshot q{};
    // The single-quote call accepts the same body, count included, and passes the four raw bytes
    // through to the caller.
    ASSERT_EQ(proto.GetStockQuote(B(body), L(body), a, &q), 1);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(q.level2Stamp), 4)), "01 02 03 04");
}

// ---- start-up and service replies ----

TEST_F(WireReplies, StartUpRepliesAreReadAtTheirOffsets)
{
    // 1102: the count at 0.
    const std::string count = Lay(2, {U16(0, 4321)});
    EXPECT_EQ(CHqProtocol::GetReplyCount(B(count), L(count)), 4321);
    // The refusal mark is the byte at 1. The next line sets the byte at 0 instead, which must not
    // count as a refusal.
    EXPECT_EQ(CHqProtocol::IsReplyRefused(B(Lay(3, {U8(1, 1)})), 3), 1);
    EXPECT_EQ(CHqProtocol::IsReplyRefused(B(Lay(3, {U8(0, 1)})), 3), 0);

    // 4: 0: int16 message number; 2: newest message; 6: information stamp.
    HqServer().lastMessageNumber = 5;
    const std::string beat = Lay(10, {U16(0, 7), U32(2, 0x01020304), U32(6, 0x0A0B0C0D)});
    uint32_t newest = 0, stamp = 0;
    EXPECT_EQ(proto.GetHeartbeat(B(beat), L(beat), &newest, &stamp), 1);
    EXPECT_EQ(newest, 0x01020304u);
    EXPECT_EQ(stamp, 0x0A0B0C0Du);
    EXPECT_EQ(proto.GetHeartbeat(B(beat), L(beat), &newest, &stamp), 0);

    // 12/30: 0: result; 1: text of 48; 51: list flag; 52: n; 54: entries of 26.
    const std::string login = Lay(54, {U8(0, 1), Text(1, std::string(48, 'w') + "x", 49), U8(51, 1), U16(52, 2),
                                       Raw(54, std::string(26, 'a') + std::string(26, 'b'))});
    // The reply's text field is filled with 48 w's and an x, without a closing zero. The parser
    // must stop after 48 characters, and the caller's 49th byte stays zero to end the text.
    uint8_t result = 0, listFlag = 0;
    char text[49] = {};
    proto.GetLoginReply(B(login), L(login), &result, text, &listFlag);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(text), std::string(48, 'w'));
    EXPECT_EQ(listFlag, 1);
    // Entries are 26 bytes, so the last byte of the second one lies at 54 + 51 = 105, the very end
    // of the body.
    ASSERT_EQ(HqServer().loginEntries.size(), 2u);
    EXPECT_EQ(HqServer().loginEntries[1][25], 'b');

    // 704: 0: length; 2: data. 709: 0: size; 4: flag; 5: the MD5 text.
    const std::string chunk = Lay(2, {U16(0, 5), Raw(2, "hello")});
    uint8_t data[16] = {};
    // The returned 5 is the length stated in the reply, not the size of the caller's buffer.
    EXPECT_EQ(proto.GetFileChunk(B(chunk), L(chunk), data, sizeof data), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "hello");
    const std::string md5(32, 'c');
    // The digest fills its 32 bytes from offset 5 to the end of the body at 37 with no closing
    // zero, hence a caller's buffer of 33. It is passed on as text, so any 32 characters will do.
    const std::string head = Lay(37, {U32(0, 123456), U8(4, 1), Raw(5, md5)});
    int32_t size = 0;
    uint8_t flag = 0;
    char digest[33] = {};
    proto.GetReplyHead(B(head), L(head), &size, &flag, digest);
    EXPECT_EQ(size, 123456);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::string(digest), md5);

    // 1104: 0: n; 2: records of 29 (code, lot, name, value, decimals,
    // close, two versions).
    const std::string record = Lay(29, {Text(0, "600123", 6), U16(6, 100), Text(8, "ABCDEFGH", 8), U32(16, 0x11223344),
                                        U8(20, 3), F32(21, 9.87f), U16(25, 12), U16(27, 0xFFFE)});
    const std::string codes = Lay(2, {U16(0, 1), Raw(2, record)});
    StockRecord rec{};
    // Code and name fill their fields completely, so no zero byte in the reply marks their ends.
    // The comparisons below hold just if both are properly ended in the record.
    ASSERT_EQ(proto.GetCodeRecords(B(codes), L(codes), &rec, 1), 1);
    EXPECT_EQ(std::string(rec.code), "600123");
    EXPECT_FLOAT_EQ(rec.lotSize, 100.0f);
    EXPECT_EQ(std::string(rec.name), "ABCDEFGH");
    EXPECT_EQ(rec.serverValue, 0x11223344u);
    EXPECT_EQ(rec.priceDecimals, 3);
    EXPECT_FLOAT_EQ(rec.storedClose, 9.87f);
    EXPECT_EQ(rec.baseVersion, 12);
    // The version is signed: 0xFFFE is -2.
    EXPECT_EQ(rec.capitalVersion, -2);

    // 1721: 0: int32; 4: the data.
    const std::string info = Lay(4, {U32(0, 77), Raw(4, "text")});
    char infoText[16] = {};
    // The result is the number at the head of the reply, not the length of the text, which would
    // be 4.
    EXPECT_EQ(proto.GetInfoFile(B(info), L(info), infoText, sizeof infoText), 77);
    EXPECT_EQ(std::string(infoText), "text");

    // 4062: 0: date; 4: text; 85: second text.
    const std::string date = Lay(100, {U32(0, 20991231), Text(4, "server day", 81), Text(85, "second", 15)});
    // The date lies far in the future because a past date is not accepted, as a later test shows.
    proto.GetServerDate(B(date), L(date));
    EXPECT_EQ(HqServer().dateReply, 20991231);
    EXPECT_EQ(HqServer().dateText, "server day");
    EXPECT_EQ(HqServer().dateText2, "second");

    // 4101: 0: int16 n; 2: entries of 100. 4102/4103: entries of 27.
    std::string warn = Lay(100, {U32(0, 0x3456), Text(9, "short", 14)});
    const std::string warnings = Lay(2, {U16(0, 1), Raw(2, warn)});
    ServerWarnItem items[2] = {};
    // The array has room for two, but the reply states one entry. The short name is found 9 bytes
    // into it.
    EXPECT_EQ(proto.GetServerWarnings(B(warnings), L(warnings), items, 2), 1);
    EXPECT_EQ(items[0].number, 0x3456);
    EXPECT_EQ(std::string(items[0].shortName), "short");
    // A count of 0xFFFF is -1 as a signed number and yields no entries, so the missing entry bytes
    // are not needed.
    EXPECT_EQ(proto.GetServerWarnings(B(Lay(2, {U16(0, 0xFFFF)})), 2, items, 2), 0);
    const std::string messages = Lay(2, {U16(0, 2), Raw(2, std::string(27, 'm') + std::string(27, 'n'))});
    uint8_t message[2 * 27] = {};
    EXPECT_EQ(proto.GetMessageList(B(messages), L(messages), message, 2), 2);
    // Entries lie side by side in a flat array, so index 27 is the first byte of the second
    // message.
    EXPECT_EQ(message[27], 'n');
}

TEST_F(WireReplies, ServerInformationIsReadAtItsOffsets)
{
    // Has to be on for the reply's wish for big chunks to take effect. The end of the test turns
    // it off and expects the opposite.
    HistoryConfig().netCondition = 1;
    std::string sessions(16, '\0'), sessions2(16, '\0');
    // Each block is eight 16-bit minute values. They rise by one, so the entry at index 7 of the
    // first must read 570 + 7 = 577.
    for (int i = 0; i < 8; ++i) {
        sessions.replace(2 * i, 2, LittleEndian(570 + i, 2));
        sessions2.replace(2 * i, 2, LittleEndian(600 + i, 2));
    }
    // The date is spread over the year at 1, the day at 3 and the month at 4, giving 20261217. The
    // time is minute, hour and second at 5, 6 and 8: 9:31:45 is 32400 + 1860 + 45 = 34305 seconds.
    const std::string body =
        Lay(200, {U8(0, 0), U16(1, 2026), U8(3, 17), U8(4, 12), U8(5, 31), U8(6, 9), U8(8, 45), Raw(9, sessions),
                  Raw(25, sessions2), U8(41, 0), U32(42, 20261216), U32(46, 3), U32(50, 20261215), U32(54, 4),
                  U8(58, 0x40 | 0x01), U8(59, 1), U8(60, 1), U8(61, 9), U8(63, 1), U8(64, 2), U8(65, 1), U8(66, 1),
                  U8(67, 0), Text(68, "short text", 21), Text(89, "http://example.invalid/", 70),
                  Text(159, "#SourceOne", 10), Text(169, "plain", 10)});
    HqCodeTableInfo tables{};
    // Starts at 9 so that the expected 0 must have been written by the parser.
    uint8_t result = 9;
    ASSERT_EQ(proto.GetServerInfo(B(body), L(body), &tables, &result), 1);
    const HqServerState& s = HqServer();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.serverDate, 20261217);
    EXPECT_EQ(s.serverTimeSeconds, 9 * 3600 + 31 * 60 + 45);
    EXPECT_EQ(TradeClock().shenzhen.minutes[7], 577);
    EXPECT_EQ(TradeClock().shanghai.minutes[0], 600);
    EXPECT_EQ(tables.szDate, 20261216);
    EXPECT_EQ(tables.szVersion, 3);
    EXPECT_EQ(tables.shDate, 20261215);
    EXPECT_EQ(tables.shVersion, 4);
    EXPECT_EQ(s.flags, 0x41);
    EXPECT_TRUE(s.level2);
    EXPECT_TRUE(s.indexedInfo);
    EXPECT_EQ(s.lastMessageNumber, 9);
    EXPECT_TRUE(s.bigInfoChunks);
    EXPECT_EQ(s.infoSourceCount, 2);
    EXPECT_TRUE(s.noticeWithText);
    EXPECT_TRUE(s.backupHostFile);
    EXPECT_FALSE(s.openWebAddress);
    EXPECT_EQ(s.shortText, "short text");
    EXPECT_EQ(s.webAddress, "http://example.invalid/");
    // The leading # is removed from the name. The field is exactly ten characters long and filled,
    // so it has no closing zero either.
    EXPECT_EQ(s.infoSourceNames[0], "SourceOne");

    // Fewer than one or more than three sources read as one; the big
    // chunks are off when the user's network setting is 0.
    HistoryConfig().netCondition = 0;
    std::string other = body;
    other[64] = 9;
    ASSERT_EQ(proto.GetServerInfo(B(other), L(other), &tables, &result), 1);
    EXPECT_EQ(HqServer().infoSourceCount, 1);
    EXPECT_FALSE(HqServer().bigInfoChunks);
    // The fixture leaves these settings alone, so the network setting is put back here.
    HistoryConfig() = HistorySettings();
}

TEST_F(WireReplies, NoticeLoginListsAndPassInformationGoToTheirFiles)
{
    // The files checked below are written under tmp, so that folder is made first.
    std::filesystem::create_directories(folder.path() / "tmp");
    // 5/10: 0: present; 1: stamp; 5, 7, 9: lengths; 11: the three texts.
    const std::string notice =
        Lay(11, {U8(0, 1), U32(1, 0x01020304), U16(5, 5), U16(7, 3), U16(9, 4), Raw(11, "TitleTwoBody")});
    // The three texts follow each other without separators: the lengths 5, 3 and 4 cut
    // TitleTwoBody into Title, Two and Body.
    EXPECT_EQ(proto.GetNotice(B(notice), L(notice)), 1);
    const std::string urgent = UserFile("tmp/urgent.dat");
    // The file is one fixed record: the title at 0, the second text at 91, the stamp at 91 + 31 =
    // 122 and the body text at 122 + 4 = 126.
    ASSERT_EQ(urgent.size(), sizeof(NoticeRecord));
    EXPECT_EQ(urgent.substr(0, 6), std::string("Title\0", 6));
    EXPECT_EQ(urgent.substr(91, 4), std::string("Two\0", 4));
    // The stamp 0x01020304 is stored with its lowest byte first.
    EXPECT_EQ(Hex(urgent.substr(122, 4)), "04 03 02 01");
    EXPECT_EQ(urgent.substr(126, 5), std::string("Body\0", 5));

    // 2: 0: n; 2: names of 22; then n kinds.
    const std::string config = Lay(2, {U16(0, 2), Raw(2, Text(0, "first", 22).bytes + Text(0, "second", 22).bytes),
                                       U16(46, 117), U16(48, 5)});
    // Two names of 22 bytes end at 2 + 44 = 46, so the kinds start there and their offset moves
    // with the number of names.
    proto.GetMessageConfig(B(config), L(config));
    const std::string rxxm = UserFile("tmp/rxxm.cfg");
    ASSERT_EQ(rxxm.size(), 2u + 64 * 2);
    EXPECT_EQ(rxxm.substr(0, 2), LittleEndian(2, 2));
    EXPECT_EQ(rxxm.substr(24, 6), std::string("second"));
    // The kinds follow the names in the file as they do in the reply. The first stays 117, but the
    // second arrives as 5 and is stored as 124.
    EXPECT_EQ(rxxm.substr(46, 4), LittleEndian(117, 2) + LittleEndian(124, 2));

    // 4059 accepted: 1: carried byte; 53: kind; 54: version; 58: text; 178: notes.
    const std::string pass = Lay(200, {U8(0, 1), U8(1, 0x5C), U8(53, 2), F32(54, 7.5f), Text(58, "package.zip", 120),
                                       Text(178, "notes", 22)});
    char reason[64] = {};
    EXPECT_EQ(proto.GetPassInfo(B(pass), L(pass), reason, sizeof reason), 1);
    const std::string up = UserFile("tmp/needautoup.dat");
    ASSERT_EQ(up.size(), sizeof(VersionNoticeRecord));
    VersionNoticeRecord rec{};
    // Copied into a record instead of cast, because a string's bytes carry no promise of the
    // record's alignment.
    std::memcpy(&rec, up.data(), sizeof rec);
    EXPECT_EQ(rec.updateKind, 2);
    EXPECT_FLOAT_EQ(rec.version, 7.5f);
    EXPECT_EQ(std::string(rec.text), "package.zip");
    EXPECT_EQ(std::string(rec.notes), "notes");
    // Comes from the byte at 1 of the reply, far from the other fields that end up in this record.
    EXPECT_EQ(rec.carried, 0x5C);
    // Refused: the reason at 3.
    const std::string refused = Lay(3, {U8(0, 0), Raw(3, std::string("no entry") + '\0')});
    EXPECT_EQ(proto.GetPassInfo(B(refused), L(refused), reason, sizeof reason), 0);
    EXPECT_EQ(std::string(reason), "no entry");
}

TEST_F(WireReplies, BaseDataAndCapitalChangesFindTheirSecurities)
{
    StockRecord* a = Plain(0);
    ASSERT_TRUE(a);
    // 16: 0: int16 n; 2: entries of 143 (market, code, tradable shares,
    // 132 bytes of the record from offset 80).
    std::string tail(132, '\0');
    // Offsets in this block count from byte 80 of the record, so the region lies at 80 and the
    // listing date at 88.
    tail.replace(0, 2, LittleEndian(7, 2));          // region
    tail.replace(8, 4, LittleEndian(20010203, 4));   // listing date
    // The lengths have to add up to the entry size: 1 + 6 + 4 + 132 = 143.
    const std::string entry = Lay(143, {U8(0, a->market), Text(1, Code(a), 6), F32(7, 12345.5f), Raw(11, tail)});
    const std::string body = Lay(2, {U16(0, 1), Raw(2, entry)});
    EXPECT_EQ(proto.GetBaseDataList(B(body), L(body)), 1);
    // The new values are looked up on the security's own record, which the parser must have found
    // through the market and code.
    EXPECT_FLOAT_EQ(a->tradableShares, 12345.5f);
    EXPECT_EQ(a->region, 7);
    EXPECT_EQ(a->listingDate, 20010203);

    // 15: 0: n; per security: market, code, k, k records of 29.
    const std::string changes = Lay(2, {U16(0, 1), U8(2, a->market), Text(3, Code(a), 6), U16(9, 2),
                                        Raw(11, std::string(58, '\x01'))});
    int securities = 0;
    // The body ends with two records of 29 bytes, 58 in all, for a single security. The count
    // handed out is of securities, not of records.
    EXPECT_EQ(proto.MergeCapitalChanges(B(changes), L(changes), &securities), 1);
    EXPECT_EQ(securities, 1);
    const std::string gbbq = UserFile("hq_cache/gbbq");
    ASSERT_GE(gbbq.size(), 4u);
    // Checks the file against its own count, since the merge may keep records of other securities.
    // Two records would make 4 + 58 = 62 bytes. The bytes are made unsigned first, because a plain
    // char above 127 could turn negative and spoil the sum.
    EXPECT_EQ(gbbq.size(), 4 + 29 * static_cast<size_t>(static_cast<uint8_t>(gbbq[0]) | static_cast<uint8_t>(gbbq[1]) << 8));
}

// ---- extended markets ----

TEST_F(WireReplies, ExtendedRepliesAreReadAtTheirOffsets)
{
    // 9200: 0: 28-byte header; 28: codes; 30: trading-time records.
    const std::string header = Lay(32, {Raw(0, std::string(28, 'h')), U16(28, 600), U16(30, 12)});
    HqDsHeader h{};
    proto.GetDsHeader(B(header), L(header), &h);
    EXPECT_EQ(h.codes, 600);
    EXPECT_EQ(h.times, 12);
    EXPECT_EQ(h.header[27], 'h');

    // 9202: 4: n; 6: records of 18. 9205: 4: n; 6: records of 64.
    const std::string times = Lay(6, {U16(4, 1), Raw(6, Lay(18, {U16(6, 555), U16(16, 3)}))});
    ExtMarketTimes t[2] = {};
    // The opening minute is at 6 within the record, which is 12 in the body, and the day limit is
    // in the record's last two bytes.
    EXPECT_EQ(proto.GetDsTradeTimes(B(times), L(times), t, 2), 1);
    EXPECT_EQ(t[0].open1, 555);
    EXPECT_EQ(t[0].dayLimit, 3);
    const std::string codes = Lay(6, {U16(4, 1), Raw(6, Lay(64, {U8(1, 31), Text(5, "CLF7", 9)}))});
    ExtCodeRecord c[2] = {};
    EXPECT_EQ(proto.GetDsCodes(B(codes), L(codes), c, 2), 1);
    EXPECT_EQ(c[0].market, 31);
    EXPECT_EQ(std::string(c[0].code), "CLF7");

    // 9204: 0: n; 2: market records of 64.
    std::string markets;
    // More records than are kept: 70 are sent, the table ends at 64, and the reply still counts as
    // good.
    for (int i = 0; i < 70; ++i)
        markets += Lay(64, {U8(0, 1), Text(1, "market" + std::to_string(i), 32), U8(33, 12 + i)});
    const std::string marketBody = Lay(2, {U16(0, 70), Raw(2, markets)});
    EXPECT_EQ(proto.GetDsMarkets(B(marketBody), L(marketBody)), 1);
    EXPECT_EQ(ExtMarkets().count, 64);

    // 9212/9222: 14: n; 16: ticks of 16. 9213: 10: n; 12: points of 26.
    // 9223: 14: value; 18: n; 20: points. 9217: 10: n; 12: records of 16.
    // 9218: 11: n; 12: entries of 38.
    const std::string key = Lay(10, {U8(0, 5), Text(1, "HSI", 9)});
    // The ten-byte key, one byte of market and nine of code, stands in front of the replies in
    // this group. Their counts sit at different offsets after it.
    const std::string ticks = Lay(16, {Raw(0, key), U16(14, 1), Raw(16, Lay(16, {U16(0, 601), U32(2, 12345)}))});
    TickRecord tk[2] = {};
    EXPECT_EQ(proto.GetDsTicks(B(ticks), L(ticks), tk, 2), 1);
    EXPECT_EQ(tk[0].time, 601);
    // The price is passed on as it was sent, with no scaling by decimals.
    EXPECT_EQ(tk[0].price, 12345);
    const std::string minutes = Lay(12, {Raw(0, key), U16(10, 1), Raw(12, Lay(26, {U16(0, 571), F32(2, 2.5f)}))});
    HqDsKey k{};
    std::vector<MinutePoint> points(240);
    // The key comes back to the caller, who can tell from it which security the points belong to.
    EXPECT_EQ(proto.GetDsMinuteTrend(B(minutes), L(minutes), &k, points.data(), 240), 1);
    EXPECT_EQ(k.market, 5);
    EXPECT_EQ(std::string(k.code), "HSI");
    EXPECT_FLOAT_EQ(points[0].price, 2.5f);
    // The head is longer than in the reply for the current day: a value at 14 moves the count to
    // 18 and the points to 20.
    const std::string hist = Lay(20, {Raw(0, key), F32(14, 6.5f), U16(18, 1), Raw(20, Lay(26, {F32(2, 3.5f)}))});
    float value = 0;
    EXPECT_EQ(proto.GetDsHistMinuteTrend(B(hist), L(hist), &k, points.data(), 240, &value), 1);
    EXPECT_FLOAT_EQ(value, 6.5f);
    EXPECT_FLOAT_EQ(points[0].price, 3.5f);
    const std::string table = Lay(12, {Raw(0, key), U16(10, 1), Raw(12, Lay(16, {U32(0, 999), U32(12, 4)}))});
    IntQuad quads[2] = {};
    EXPECT_EQ(proto.GetDsPriceVolumeTable(B(table), L(table), quads, 2), 1);
    EXPECT_EQ(quads[0].price, 999);
    EXPECT_EQ(quads[0].c, 4);
    const std::string brokers = Lay(12, {Raw(0, key), U8(11, 2), Raw(12, std::string(38, 'x') + std::string(38, 'y'))});
    uint8_t entries[38 * 2] = {};
    // Two entries arrive, but there is room for one. The call returns 1, and the byte behind the
    // first entry must still be zero.
    EXPECT_EQ(proto.GetDsBrokerQueue(B(brokers), L(brokers), entries, 1), 1);
    EXPECT_EQ(entries[37], 'x');
    EXPECT_EQ(entries[38], 0);

    // 9215: 18: n; 20: bars of 32 (a fourth bar with a zero low is flat at
    // the third's close).
    std::string bars;
    for (int i = 0; i < 4; ++i) {
        KLineBar b{};
        b.date = 20261210 + i;
        b.open = 10.0f + i;
        b.high = 11.0f + i;
        // The zero low marks the fourth bar as empty, although its other fields are filled.
        b.low = i == 3 ? 0.0f : 9.0f + i;
        b.close = 10.5f + i;
        b.volume = 100u + static_cast<uint32_t>(i);
        bars.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    const std::string kline = Lay(20, {Raw(0, key), U16(18, 4), Raw(20, bars)});
    KLineBar out[4] = {};
    EXPECT_EQ(proto.GetDsKLine(B(kline), L(kline), out, 4, 0, 0x8000), 4);
    EXPECT_EQ(out[2].volume, 102u);
    EXPECT_EQ(out[3].date, 0);
    // The third bar closed at 10.5 + 2 = 12.5, and the empty bar takes that value in place of its
    // own prices. Its date comes out as 0.
    EXPECT_FLOAT_EQ(out[3].low, 12.5f);

    // 9300: 0: accepted; 57 minute, 58 hour, 60 second; 183 server text.
    const std::string login = Lay(183, {U8(0, 1), Raw(183, std::string("welcome") + '\0')});
    char reason[32] = {};
    EXPECT_EQ(proto.GetDsLoginReply(B(login), L(login), reason, sizeof reason), 1);
    // The welcome text is kept behind a static method, apart from the reason buffer that a refused
    // login fills.
    EXPECT_EQ(CHqProtocol::DsServerText(), "welcome");
    const std::string refused = Lay(3, {U8(0, 0), Raw(3, std::string("closed") + '\0')});
    EXPECT_EQ(proto.GetDsLoginReply(B(refused), L(refused), reason, sizeof reason), 0);
    EXPECT_EQ(std::string(reason), "closed");
}

TEST_F(WireReplies, ExtendedQuotesStepByTheirSupplement)
{
    StockRecord* x = store->GetExtStock(0);
    StockRecord* y = store->GetExtStock(1);
    ASSERT_TRUE(x && y);
    // An item: market, 9-byte code, a 150-byte snapshot in fixed fields,
    // and a 140-byte supplement when the snapshot's value at 146 is set.
    auto item = [](const StockRecord* s, float last, bool supplement) {
        // The quote travels as its own bytes in memory, not as variable-length numbers, so its
        // structure must match the 150 bytes of the wire form.
        QuoteSnapshot q{};
        q.last = last;
        q.prevClose = last - 1;
        if (supplement)
            q.newer2[0] = 1;
        std::string out = Lay(10, {U8(0, s->market), Text(1, std::string(s->code, strnlen(s->code, 8)), 9)});
        out.append(reinterpret_cast<const char*>(&q), sizeof q);
        if (supplement)
            out += std::string(140, '\x33');
        return out;
    };
    const std::string one = item(x, 21.5f, true);
    QuoteSnapshot q{};
    ExtQuoteSupplement sup{};
    ASSERT_EQ(proto.GetDsQuote(B(one), L(one), &q, &sup), 1);
    EXPECT_FLOAT_EQ(q.last, 21.5f);
    EXPECT_EQ(sup.bytes[139], 0x33);

    // The second item's place depends on the first one's mark: with the supplement it starts at 2
    // + 10 + 150 + 140 = 302. Reading the mark wrongly would break the second key.
    const std::string many = Lay(2, {U16(0, 2), Raw(2, item(x, 7.25f, true) + item(y, 8.5f, false))});
    HqDsKey keys[2] = {};
    ASSERT_EQ(proto.GetDsMultiQuote(B(many), L(many), keys, 2), 2);
    EXPECT_EQ(std::string(keys[1].code), std::string(y->code, strnlen(y->code, 8)));
    QuoteSnapshot stored{};
    // The quote from the list must also be stored. The last argument is null because the
    // supplement is not wanted here.
    store->GetExtQuote(y, &stored, nullptr);
    EXPECT_FLOAT_EQ(stored.last, 8.5f);
}

// ---- rankings, Level-2 lists, popularity, big orders ----

TEST_F(WireReplies, RankingListsAndBigOrdersAreReadAtTheirOffsets)
{
    StockRecord* a = Plain(0);
    StockRecord* b = Plain(1);
    ASSERT_TRUE(a && b);
    a->storedClose = 10;
    b->storedClose = 10;
    // 1205: 0: int8 n; 1: nine lists of n entries of 15 bytes.
    auto entry = [](const StockRecord* s, int first, int second) {
        return Lay(15, {U8(0, s->market), Text(1, Code(s), 6), U32(7, first), U32(11, second)});
    };
    // Placed between two known securities so that dropping it has to close the gap.
    const std::string missing = Lay(15, {U8(0, 0), Text(1, "999999", 6), U32(7, 1)});
    std::string lists;
    for (int list = 0; list < 9; ++list)
        lists += entry(a, 100 + list, 200 + list) + missing + entry(b, 300 + list, 400 + list);
    // The count is the number of entries in one list, not of all nine together.
    const std::string ranking = Lay(1, {U8(0, 3), Raw(1, lists)});
    RankingPanel panels[9] = {};
    EXPECT_EQ(proto.GetRankingPage(B(ranking), L(ranking), panels), 1);
    // Of three entries the unknown one is left out, so the count is 2 and the third entry moves up
    // to index 1.
    EXPECT_EQ(panels[0].count, 2);
    EXPECT_EQ(std::string(panels[0].code[1]), Code(b));
    // List 8 starts at 100 + 8, and its last entry has 400 + 8 as second value. Both come out
    // right just if the eight lists before it were stepped over exactly.
    EXPECT_EQ(panels[8].first[0], 108);
    EXPECT_EQ(panels[8].second[1], 408);

    // 1360: 0: market; 2: code; 8: value.
    const std::string head = Lay(12, {U16(0, a->market), Text(2, Code(a), 6), U32(8, 0x01020304)});
    int32_t value = 0;
    EXPECT_EQ(proto.GetL2TickByTickHead(B(head), L(head), a, &value), 1);
    EXPECT_EQ(value, 0x01020304);
    // The key in the reply must name the security that was asked about, so the same bytes are
    // refused for another one.
    EXPECT_EQ(proto.GetL2TickByTickHead(B(head), L(head), b, &value), 0);

    // 1361: scrambled; 0: int16 n; 2: value; 6: trades (time, then three
    // numbers: running price, volume, flag).
    std::string trades = Lay(6, {U16(0, 2), U32(2, 0x0A0B0C0D)});
    // The price runs on from the trade before: 15000 - 20 = 14980. The flag is a signed number,
    // hence the -1.
    trades += Lay(2, {U16(0, 930)}) + Vars({15000, 300, 1}) + Lay(2, {U16(0, 931)}) + Vars({-20, 100, -1});
    for (char& ch : trades)
        ch = static_cast<char>(ch ^ kL2TradeXor);
    L2TradeRecord t[4] = {};
    EXPECT_EQ(proto.GetL2TickByTick(B(trades), L(trades), t, 4, &value), 2);
    EXPECT_EQ(value, 0x0A0B0C0D);
    EXPECT_EQ(t[1].time, 931);
    EXPECT_EQ(t[1].price, 14980);
    EXPECT_EQ(t[1].flag, -1);

    // 1370/1371/1372: fixed blocks. 1373: 0: value; 4: 120; 124: 500.
    std::string block(620, '\0');
    // Neighbouring bytes differ and the pattern repeats after 256, so a copy shifted by a few
    // bytes would be seen.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    uint8_t out280[280], out320[320], out200[200];
    // The three blocks share one body and are given their own lengths, 280, 320 and 200. The last
    // byte of each output is checked to show that the copy was complete.
    proto.GetL2OrderRanking(B(block), 280, out280);
    proto.GetL2CancelRanking(B(block), 320, out320);
    proto.GetL2CumCancelRanking(B(block), 200, out200);
    EXPECT_EQ(out280[279], static_cast<uint8_t>(279 * 7));
    EXPECT_EQ(out320[319], static_cast<uint8_t>(319 * 7));
    EXPECT_EQ(out200[199], static_cast<uint8_t>(199 * 7));
    // The parts fill the body exactly: 4 + 120 + 500 = 624. Checking the last f and the first s
    // fixes the border between the two blocks.
    const std::string turnover = Lay(624, {U32(0, 4242), Raw(4, std::string(120, 'f')), Raw(124, std::string(500, 's'))});
    uint8_t first[120], second[500];
    proto.GetL2IndustryTurnover(B(turnover), L(turnover), &value, first, second);
    EXPECT_EQ(value, 4242);
    EXPECT_EQ(first[119], 'f');
    EXPECT_EQ(second[0], 's');
    EXPECT_EQ(second[499], 's');

    // 4055: 0: stamp; 4: n; 8: records of 18.
    const std::string big = Lay(8, {U32(0, 0x00C0FFEE), U32(4, 2), Raw(8, std::string(18, 'p') + std::string(18, 'q'))});
    BigVolRecord records[1] = {};
    int32_t stamp = 0;
    // The reply states two records, but the room is one, so one is returned and the second is left
    // out.
    EXPECT_EQ(proto.GetBigOrders(B(big), L(big), records, 1, &stamp), 1);
    EXPECT_EQ(stamp, 0x00C0FFEE);
    EXPECT_EQ(records[0].bytes[17], 'p');
}

TEST_F(WireReplies, PopularityListsAreReadAtTheirOffsets)
{
    StockRecord* a = Plain(0);
    StockRecord* b = Plain(1);
    ASSERT_TRUE(a && b);
    auto entry = [](const StockRecord* s, int value) {
        return Lay(11, {U8(0, s->market), Text(1, Code(s), 6), U32(7, value)});
    };
    // Four lists start at 41, 921, 1801 and 2681, which is 880 bytes apart or 80 entries of 11.
    // The space is reserved whatever the counts at 33 to 39 say, so the closing length is found at
    // 2681 + 880 = 3561.
    const std::string body =
        Lay(3565, {U32(0, 11), U32(4, 22), U32(8, 33), Text(12, "popular", 21), U16(33, 1), U16(35, 2), U16(37, 0),
                   U16(39, 1), Raw(41, entry(a, 500)), Raw(921, entry(b, 600) + entry(a, 700)),
                   Raw(2681, entry(b, 800)), U32(3561, 5), Raw(3565, "close")});
    HqPopularity p;
    ASSERT_EQ(proto.GetPopularity(B(body), L(body), &p), 1);
    EXPECT_EQ(p.values[2], 33u);
    EXPECT_EQ(std::string(p.text), "popular");
    EXPECT_EQ(p.counts[1], 2);
    // The codes of the reply are turned into table numbers, so the expected value is asked from
    // the store.
    EXPECT_EQ(p.numbers[1][1], store->GetNumberOf(a));
    EXPECT_EQ(p.entryValues[1][1], 700);
    // The third list is empty here, and the fourth must still be read at its own place.
    EXPECT_EQ(p.numbers[3][0], store->GetNumberOf(b));
    EXPECT_EQ(p.closing, "close");
}

TEST_F(WireReplies, RepliesThatTheTablesMarkUnusableChangeNothingTheyShouldNot)
{
    StockRecord* a = Plain(0);
    ASSERT_TRUE(a);
    // A negative tick-by-tick count: nothing, and a cleared buffer.
    std::string trades = Lay(6, {U16(0, 0xFFFE), U32(2, 1)});
    for (char& ch : trades)
        ch = static_cast<char>(ch ^ kL2TradeXor);
    L2TradeRecord t[2];
    // Filled with a value other than zero so that the clearing can be seen.
    std::memset(t, 0x77, sizeof t);
    int32_t value = 0;
    EXPECT_EQ(proto.GetL2TickByTick(B(trades), L(trades), t, 2, &value), 0);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(t), sizeof t)), Hex(std::string(sizeof t, '\0')));

    // A popularity list naming a security the table does not know: that
    // list's count is 0 and the reply is unusable.
    const std::string known = Lay(11, {U8(0, a->market), Text(1, Code(a), 6), U32(7, 5)});
    const std::string unknown = Lay(11, {U8(0, 0), Text(1, "999999", 6), U32(7, 6)});
    const std::string body = Lay(3565, {U16(33, 1), U16(35, 1), U16(37, 1), U16(39, 1), Raw(41, known),
                                        Raw(921, known), Raw(1801, unknown), Raw(2681, known), U32(3561, 0)});
    HqPopularity p;
    EXPECT_EQ(proto.GetPopularity(B(body), L(body), &p), 0);
    // The unusable reply still fills the structure: the bad list is emptied while the others keep
    // their counts, so a caller has to look at the result before using it.
    EXPECT_EQ(p.counts[2], 0);
    EXPECT_EQ(p.counts[1], 1);

    // A version notice below 0.001 is no update.
    std::filesystem::create_directories(folder.path() / "tmp");
    const std::string pass = Lay(200, {U8(0, 1), U8(53, 2), F32(54, 0.0f), Text(58, "x", 120)});
    char reason[8] = {};
    // The reply is accepted and the record file is written at full size even so. What tells that
    // there is no update is the zero in its first byte.
    EXPECT_EQ(proto.GetPassInfo(B(pass), L(pass), reason, sizeof reason), 1);
    const std::string up = UserFile("tmp/needautoup.dat");
    ASSERT_EQ(up.size(), sizeof(VersionNoticeRecord));
    EXPECT_EQ(up[0], 0);

    // A server date in the past, or with a first text of fewer than three
    // characters, is no date.
    for (const auto& [date, text] : {std::pair{20000103, std::string("old day")}, std::pair{20991231, std::string("ab")}}) {
        // The first pair fails by its date alone and the second by its two-character text alone,
        // so both conditions are tried separately.
        const std::string reply = Lay(100, {U32(0, date), Text(4, text, 81)});
        proto.GetServerDate(B(reply), L(reply));
        EXPECT_EQ(HqServer().dateReply, 0) << date;
    }

    // Long notice texts are cut to their fields: 90, 30 and 2048 characters.
    const std::string title(100, 't'), second(40, 's'), text(2100, 'b');
    const std::string notice = Lay(11, {U8(0, 1), U32(1, 9), U16(5, 100), U16(7, 40), U16(9, 2100),
                                        Raw(11, title + second + text)});
    EXPECT_EQ(proto.GetNotice(B(notice), L(notice)), 1);
    const std::string urgent = UserFile("tmp/urgent.dat");
    ASSERT_EQ(urgent.size(), sizeof(NoticeRecord));
    EXPECT_EQ(urgent.substr(0, 91), std::string(90, 't') + '\0');
    EXPECT_EQ(urgent.substr(91, 31), std::string(30, 's') + '\0');
    // Takes the rest of the file, so the body text with its closing zero must also be the end of
    // the record: 126 + 2049 = 2175 bytes.
    EXPECT_EQ(urgent.substr(126), std::string(2048, 'b') + '\0');
}

// ---- information texts ----

TEST_F(WireReplies, InformationTextsAreReadAtTheirOffsets)
{
    // 702 and kin: 0: head; 2: the text.
    const std::string text = Lay(2, {U16(0, 0x0123), Raw(2, "abc")});
    char out[64] = {};
    // The head is returned as part of the result, and just its low 16 bits are compared.
    EXPECT_EQ(proto.GetTextReply(B(text), L(text), out, sizeof out) & 0xFFFF, 0x0123);
    EXPECT_EQ(std::string(out), "abc");

    // 711: 0: int8 n; 2: entries of 24. 719: entries of 152.
    std::string categories;
    for (int i = 0; i < 50; ++i)
        categories += Text(0, "cat" + std::to_string(i), 24).bytes;
    const std::string catBody = Lay(2, {U8(0, 50), Raw(2, categories)});
    // Fifty entries are sent and forty are kept. The result is the number kept, and the last one
    // must be cat39.
    EXPECT_EQ(proto.GetInfoCategories(B(catBody), L(catBody)), 40);
    ASSERT_EQ(InfoTextTables().categories.size(), 40u);
    EXPECT_EQ(std::string(InfoTextTables().categories[39].data()), "cat39");
    // 0xFD is -3 as a signed byte, which must mean no entries and not 253.
    EXPECT_EQ(proto.GetInfoCategories(B(Lay(2, {U8(0, 0xFD)})), 2), 0);
    const std::string titles = Lay(2, {U8(0, 2), Raw(2, Text(0, "one", 152).bytes + Text(0, "two", 152).bytes)});
    EXPECT_EQ(proto.GetInfoTitles(B(titles), L(titles)), 2);
    EXPECT_EQ(std::string(InfoTextTables().titles[1].data()), "two");
    // The same bytes serve for the other call, as both read titles in the same form.
    EXPECT_EQ(proto.GetDsInfoTitles(B(titles), L(titles)), 2);

    // 720: 10: length; 12: the text.
    const std::string search = Lay(12, {U16(10, 5), Raw(12, "found")});
    char found[64] = {};
    // The result is the length stated at 10. The zeroed buffer lets the text be compared as a
    // string.
    EXPECT_EQ(proto.GetInfoText(B(search), L(search), found, sizeof found), 5);
    EXPECT_EQ(std::string(found), "found");
    char dsFound[64] = {};
    EXPECT_EQ(proto.GetDsInfoText(B(search), L(search), dsFound, sizeof dsFound), 5);
    EXPECT_EQ(std::string(dsFound), "found");
    const std::string tooLong = Lay(12, {U16(10, 30721)});
    // A marker text: when the length is refused and the call returns 0, the caller's buffer must
    // be left as it was.
    std::strcpy(found, "kept");
    EXPECT_EQ(proto.GetInfoText(B(tooLong), L(tooLong), found, sizeof found), 0);
    EXPECT_EQ(std::string(found), "kept");
}

} // namespace
} // namespace wiretable
