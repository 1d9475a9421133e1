/*
 * Checks the decoders for quote data against bytes built by the test server's wire::Writer and
 * against slower reference decoders written out here. The varint tests pin the number format
 * first, since the snapshot, bar and series layouts are built on it. The fixture then loads a
 * generated security table, because prices are scaled by the decimals of the security named in the
 * data. Later tests compare decoded structures and reader positions, with a wrong length in one
 * item showing up as a shift in the next.
 */
#include "terminal/link/HqCodec.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"
#include "tests/peers/quote_server/MarketWire.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(HqVarint, GoldenTable)
{
    // The first byte holds six value bits, the sign in 0x40 and a continuation mark in 0x80; later
    // bytes hold seven bits each, lowest first. AC 04 is 44 + 4 * 64 = 300, and EC 04 is the same
    // with the sign set. C0 80 01 is 0 + 0 * 64 + 1 * 8192, negated.
    const struct {
        std::vector<uint8_t> bytes;
        double value;
    } cases[] = {
        {Bytes({0xAC, 0x04}), 300},    {Bytes({0xEC, 0x04}), -300},      {Bytes({0x41}), -1},
        {Bytes({0x05}), 5},            {Bytes({0x00}), 0},               {Bytes({0x80, 0x01}), 64},
        {Bytes({0xC0, 0x80, 0x01}), -8192}, {Bytes({0x3F}), 63},         {Bytes({0xBF, 0x7F}), 8191},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(DecodeVarint(&v, c.bytes.data(), c.bytes.size()), int(c.bytes.size())) << c.value;
        EXPECT_EQ(v, c.value);
        // The writer is held to the same table, so that an error shared by writer and decoder
        // cannot pass the round trips further down.
        wire::Writer w;
        w.Var(static_cast<int64_t>(c.value));
        EXPECT_EQ(w.bytes, std::string(c.bytes.begin(), c.bytes.end())) << c.value;
    }
}

TEST(HqVarint, NumberRunningOffTheEndEndsTheParse)
{
    // All three bytes have the continuation bit, so no prefix is a complete number. The decoder
    // must return length 0 and clear the value instead of giving a partial sum.
    const auto bytes = Bytes({0xAC, 0x84, 0x80});
    for (size_t n = 0; n <= bytes.size(); ++n) {
        double v = 7;
        EXPECT_EQ(DecodeVarint(&v, bytes.data(), n), 0) << n;
        EXPECT_EQ(v, 0);
    }
    CHqReader r(bytes.data(), bytes.size());
    double v;
    EXPECT_FALSE(r.Varint(&v));
    EXPECT_FALSE(r.Ok());
    uint8_t b;
    EXPECT_FALSE(r.U8(&b)); // a failed reader stays failed
}

TEST(HqVarint, RandomValuesOfEverySizeRoundTrip)
{
    std::mt19937_64 rng(12345);
    // Magnitudes stay below 2^52, where a double holds each integer exactly, so plain equality is
    // valid.
    for (int bits = 0; bits <= 52; ++bits) {
        for (int i = 0; i < 200; ++i) {
            const uint64_t mask = bits == 0 ? 0 : (uint64_t(1) << bits) - 1;
            int64_t v = static_cast<int64_t>(rng() & mask);
            if (rng() & 1)
                v = -v;
            wire::Writer w;
            w.Var(v);
            // 0xFF has the continuation bit set, so a decoder that reads one byte too many would
            // return a different length or run off the end.
            w.U8(0xFF); // what follows must not be taken
            double out = 0;
            ASSERT_EQ(DecodeVarint(&out, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size()),
                      int(w.bytes.size() - 1));
            ASSERT_EQ(out, static_cast<double>(v)) << bits;
        }
    }
}

// The reader of numbers in its first, plain form: a double summed byte by
// byte. The faster reader must give the same bits and lengths.
int PlainVarint(double* out, const uint8_t* bytes, size_t avail)
{
    *out = 0;
    if (!bytes || avail == 0)
        return 0;
    double value = bytes[0] & 0x3F;
    // The first byte supplies six bits, so the second starts at 64; from there each byte weighs
    // 128 times the one before.
    double weight = 64;
    size_t i = 0;
    while (bytes[i] & 0x80) {
        // The index is checked before the next byte is read. A number cut short returns 0 with
        // *out still at the 0 stored on entry.
        if (++i >= avail)
            return 0;
        // The order of these additions belongs to the expected result: once the sum no longer fits
        // a double's 53 bits, adding from the low byte upwards decides how it rounds.
        value += (bytes[i] & 0x7F) * weight;
        weight *= 128;
    }
    // Negating the double instead of an integer makes a lone 0x40 into negative zero, whose bits
    // differ from those of 0.
    if (bytes[0] & 0x40)
        value = -value;
    *out = value;
    return static_cast<int>(i + 1);
}

TEST(HqVarint, EveryLengthReadsAsThePlainSum)
{
    // Numbers of one to twelve bytes (past 2^53 from nine on, where the
    // plain sum rounds), negative zeros, all-ones and random bytes, each
    // offered whole, cut short and with a byte more.
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> numbers;
    for (size_t length = 1; length <= 12; ++length) {
        for (int pattern = 0; pattern < 40; ++pattern) {
            std::vector<uint8_t> b(length);
            for (size_t i = 0; i < length; ++i) {
                // Pattern 0 sets all payload bits, sign included; pattern 1 gives zeros stretched
                // over several bytes, which still have to be consumed at full length.
                const uint8_t payload = pattern == 0 ? 0x7F : pattern == 1 ? 0 : uint8_t(rng() & 0x7F);
                b[i] = uint8_t(payload | (i + 1 < length ? 0x80 : 0));
            }
            if (pattern == 2)
                b[0] = uint8_t((b[0] & 0x80) | 0x40); // minus, low bits 0
            numbers.push_back(b);
        }
    }
    for (const auto& b : numbers) {
        // The range covers the cut lengths, the exact length and one byte beyond it, which is the
        // 0x05 appended below.
        for (size_t avail = 1; avail <= b.size() + 1; ++avail) {
            std::vector<uint8_t> bytes = b;
            bytes.push_back(0x05);
            double fast = 99, plain = 99;
            const int usedFast = DecodeVarint(&fast, bytes.data(), avail);
            const int usedPlain = PlainVarint(&plain, bytes.data(), avail);
            ASSERT_EQ(usedFast, usedPlain) << b.size() << " " << avail;
            // The bytes are compared because == treats 0 and negative zero as equal.
            ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << b.size() << " " << avail;
            CHqReader r(bytes.data(), avail);
            double read = 99;
            ASSERT_EQ(r.Varint(&read), usedPlain != 0);
            ASSERT_EQ(std::memcmp(&read, &plain, sizeof read), 0);
            // For a number cut short usedPlain is 0, so this also requires a failed read to leave
            // the position where it was.
            ASSERT_EQ(r.Pos(), size_t(usedPlain));
        }
    }
}

// A table of a few hundred securities, one of them given three decimals.
class HqDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table state is shared by the whole process, so it is reset before another test's
        // securities can influence the lookup.
        TableState() = StockTableState{};
        marketgen::Options o;
        o.szCount = 300;
        o.shCount = 300;
        o.extCount = 0;
        market = marketgen::Generate(o);
        for (auto& r : market.sz)
            if (std::strncmp(r.code, "15", 2) == 0 || std::strncmp(r.code, "16", 2) == 0) {
                // The change is made before WriteFolder because the store loads its table from the
                // written files, not from this object.
                r.priceDecimals = 3;
                fund = r.code;
                break;
            }
        ASSERT_FALSE(fund.empty());
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, o));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        // The decoders are given no store, so the table must be loaded before a snapshot is
        // decoded; without it the fund would not be found with its three decimals.
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    // Declared before the store and therefore destroyed after it, so the folder outlasts the store
    // that was pointed at it.
    qortest::TempFolder folder;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    std::string fund;
};

// Neighbouring fields get different values, and ask volumes are twice the bid volumes, so swapped
// or shifted fields show up. count2 is negative to exercise the sign.
QuoteSnapshot SampleQuote(float last)
{
    QuoteSnapshot s{};
    s.itemTag = 17;
    s.last = last;
    s.prevClose = last - 0.11f;
    s.open = last - 0.05f;
    s.high = last + 0.2f;
    s.low = last - 0.3f;
    s.furtherPrice = last + 0.01f;
    s.volume = 123456;
    s.curVolume = 78;
    s.amount = 9.5e6f;
    s.count1 = 3;
    s.count2 = -4;
    s.priceDiff = 0.11f;
    s.average = last - 0.02f;
    for (int k = 0; k < 5; ++k) {
        s.bidPrice[k] = last - 0.01f * (k + 1);
        s.askPrice[k] = last + 0.01f * (k + 1);
        s.bidVolume[k] = 100 * (k + 1);
        s.askVolume[k] = 200 * (k + 1);
    }
    s.flags = 0x1234;
    std::memcpy(s.newer1, "abcd", 4);
    std::memcpy(s.newer2, "wxyz", 4);
    return s;
}

TEST_F(HqDecodeTest, SnapshotsOfEveryKindDecodeAsTheServerSent)
{
    const struct {
        int market;
        std::string code;
        int decimals;
        bool index;
        float last;
        bool five;
        bool newer;
    } cases[] = {
        {0, "000001", 2, false, 10.25f, true, true},
        {0, fund, 3, false, 1.234f, false, false},
        {1, "999999", 2, true, 3301.5f, true, false},
        {0, "399001", 2, true, 11012.25f, false, true},
        {1, "ZZZ999", 2, false, 7.5f, false, false}, // unknown: two decimals
        {0, "999998", 2, false, 2.5f, true, false},  // unknown digit code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        QuoteSnapshot sent = SampleQuote(c.last);
        if (c.index)
            for (int k = 0; k < 5; ++k) {
                // For an index the level prices travel in units of 10000, so 30000 is sent as 3.
                // The third ask is the exception and uses the price scale: 12.5 at two decimals is
                // sent as 1250.
                sent.bidPrice[k] = 30000.0f * (k + 1);
                sent.askPrice[k] = k == 2 ? 12.5f : 20000.0f * (k + 1);
            }
        wire::Writer w;
        wire::SnapshotItem(w, c.market, c.code, c.decimals, c.index, sent, c.five, c.newer);
        // One foreign byte after the item; the position check below requires the decoder to stop
        // right before it.
        w.U8(0xEE);
        QuoteSnapshot got{};
        CHqReader in(w.bytes.data(), w.bytes.size());
        ASSERT_TRUE(DecodeSnapshot(in, &got, c.five, c.newer));
        EXPECT_EQ(in.Pos(), w.bytes.size() - 1);
        EXPECT_EQ(got.itemTag, 17);
        EXPECT_NEAR(got.last, c.last, 1e-4);
        EXPECT_NEAR(got.prevClose, sent.prevClose, 2e-3);
        EXPECT_NEAR(got.high, sent.high, 2e-3);
        EXPECT_NEAR(got.low, sent.low, 2e-3);
        EXPECT_EQ(got.volume, 123456u);
        EXPECT_EQ(got.count2, -4);
        EXPECT_EQ(got.amount, 9.5e6f);
        EXPECT_EQ(got.flags, 0x1234);
        EXPECT_EQ(std::memcmp(got.newer1, c.newer ? "abcd" : "\0\0\0\0", 4), 0);
        // Codes that begin with a letter have another layout after priceDiff, so the level checks
        // are skipped for them.
        const int levels = c.code[0] < 'A' ? (c.five ? 5 : 3) : 0;
        for (int k = 0; k < levels; ++k) {
            // The tolerance is wide for an index because its level values are large whole
            // multiples of 10000.
            EXPECT_NEAR(got.bidPrice[k], sent.bidPrice[k], c.index ? 1 : 2e-3) << k;
            EXPECT_NEAR(got.askPrice[k], sent.askPrice[k], c.index && k != 2 ? 1 : 2e-3) << k;
            EXPECT_EQ(got.askVolume[k], sent.askVolume[k]);
        }
        for (int k = levels; k < 5 && c.code[0] < 'A'; ++k)
            EXPECT_EQ(got.bidPrice[k] + got.askPrice[k] + got.bidVolume[k] + got.askVolume[k], 0) << k;
    }
}

// The item decode as it read field by field through the reader, the form
// the faster one must match bit for bit.
bool FieldByFieldSnapshot(CHqReader& in, QuoteSnapshot* out, bool fiveLevels, bool newer)
{
    uint8_t market = 0;
    char code[7] = {};
    if (!in.U8(&market) || !in.Raw(code, 6))
        return false;
    // The divisor that turns sent integers into prices: at two decimals 1025 becomes 10.25, at
    // three 1234 becomes 1.234.
    const double q = PriceScale(GetQuoteDecimals(code, market));
    const bool index = IsIndexCode(code, market) != 0;
    // A failed read yields 0 and parsing carries on. That is enough because a failed reader stays
    // failed, and the single Ok() at the end reports it.
    auto next = [&] {
        double v = 0;
        in.Varint(&v);
        return v;
    };
    // Casting an out-of-range double to int32_t is undefined in C++, so values are pinned first:
    // 2147483655 becomes INT32_MAX, its negative INT32_MIN, and NaN becomes 0.
    auto toInt = [](double v) {
        if (!(v == v))
            return int32_t(0);
        if (v >= 2147483647.0)
            return INT32_MAX;
        if (v <= -2147483648.0)
            return INT32_MIN;
        return static_cast<int32_t>(v);
    };
    in.U16(&out->itemTag);
    // Rounded to float before it serves as the base for the other prices. Keeping the double here
    // could change their last bit.
    const float last = static_cast<float>(next() / q);
    out->last = last;
    // The quotient and the base are added as doubles and rounded to float once. Rounding the
    // quotient first could give other bits.
    auto rel = [&] { return static_cast<float>(next() / q + last); };
    out->prevClose = rel();
    out->open = rel();
    out->high = rel();
    out->low = rel();
    // One number is sent here that has no field. It must still be read, or furtherPrice and all
    // that follows would shift.
    next();
    // For an index this is a value of its own in hundredths, not a difference from last.
    out->furtherPrice = index ? static_cast<float>(next() * 0.01) : rel();
    // The value passes through int32_t first, so a volume above 2147483647 is held at that limit
    // although the field is unsigned.
    out->volume = static_cast<uint32_t>(toInt(next()));
    out->curVolume = static_cast<uint32_t>(toInt(next()));
    in.F32(&out->amount);
    out->count1 = toInt(next());
    out->count2 = toInt(next());
    // Scaled like a price but not added to last, since it is itself a difference.
    out->priceDiff = static_cast<float>(next() / q);
    // Codes starting with a digit sort below 'A' and take the layout with levels; letter codes
    // take the other branch. The two differ in how many numbers they consume.
    if (code[0] < 'A') {
        // The two cases swap roles compared with furtherPrice: the index average is relative to
        // last, the ordinary one is absolute in hundredths.
        out->average = index ? rel() : static_cast<float>(next() * 0.01);
        const int levels = fiveLevels ? 5 : 3;
        for (int k = 0; k < levels; ++k) {
            if (index) {
                out->bidPrice[k] = static_cast<float>(next() * 10000);
                const double a = next();
                out->askPrice[k] = static_cast<float>(k == 2 ? a / q : a * 10000);
            } else {
                out->bidPrice[k] = rel();
                out->askPrice[k] = rel();
            }
            out->bidVolume[k] = toInt(next());
            out->askVolume[k] = toInt(next());
        }
        // Levels that were not sent are cleared, so values from an earlier decode into the same
        // structure do not remain.
        for (int k = levels; k < 5; ++k) {
            out->bidPrice[k] = out->askPrice[k] = 0;
            out->bidVolume[k] = out->askVolume[k] = 0;
        }
    } else {
        const int32_t avg = toInt(next());
        // The field keeps the integer's bit pattern, not its value as a float; an assignment would
        // convert it and store different bits.
        std::memcpy(&out->average, &avg, 4);
        out->bidPrice[0] = rel();
        out->askPrice[0] = rel();
        // Taken unscaled, while the next value is relative to prevClose instead of last. prevClose
        // must therefore already be decoded at this point.
        out->askPrice[1] = static_cast<float>(next());
        out->askPrice[2] = static_cast<float>(next() / q + out->prevClose);
        for (int k = 0; k < 3; ++k) {
            out->bidVolume[k] = toInt(next());
            out->askVolume[k] = toInt(next());
        }
    }
    in.U16(&out->flags);
    if (newer) {
        in.Raw(out->newer1, 4);
        in.Raw(out->newer2, 4);
    }
    return in.Ok();
}

// Whole replies of every security of the table, in table order, shuffled,
// and again after the table was loaded anew, with numbers of every length
// (long volumes and amounts, negative differences, a negative zero): every
// item decodes to the very bytes of the field-by-field decode, and the
// reply ends where it did.
TEST_F(HqDecodeTest, WholeRepliesDecodeBitForBitAsFieldByField)
{
    std::vector<std::pair<int, std::string>> keys;
    for (const auto* table : {&market.sz, &market.sh})
        for (const StockRecord& r : *table)
            keys.emplace_back(r.market, std::string(r.code, strnlen(r.code, 6)));
    // A key with no record in the table, so the fallback to two decimals also takes part among
    // known securities.
    keys.emplace_back(1, "ZZZ999");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> price(0.5f, 4000.0f);
    auto reply = [&](const std::vector<std::pair<int, std::string>>& order, bool five, bool newer) {
        wire::Writer w;
        for (const auto& [m, code] : order) {
            QuoteSnapshot s = SampleQuote(price(rng));
            // A full 32-bit random value, so about half of the volumes exceed the int range and
            // reach the upper limit.
            s.volume = rng();
            s.curVolume = rng() % 100000;
            s.count1 = int32_t(rng() % 2000000) - 1000000;
            s.amount = price(rng) * 1e7f;
            const StockRecord* r = store->FindStock(code.c_str(), m);
            // The writer has to use the decimals the decoder will look up, including 2 for a code
            // that is not found.
            const int decimals = r ? r->priceDecimals : 2;
            wire::SnapshotItem(w, m, code, decimals, IsIndexCode(code.c_str(), m) != 0, s, five, newer);
        }
        // A hand-made last item: a negative zero, a two-byte negative volume
        // and a count of nine bytes.
        w.Key(0, "000001").U16(1).U8(0x40);
        // The bytes follow the field order after last: six differences, then C1 05 as volume, -(1
        // + 5 * 64) = -321, one byte for curVolume and four for the raw amount. A change to the
        // item layout means recounting them.
        for (int i = 0; i < 13; ++i)
            w.U8(i == 6 ? 0xC1 : 0x05);
        for (int i = 0; i < 8; ++i)
            w.U8(0x81);
        w.U8(0x01);
        // With five levels the 23 bytes are count2, priceDiff, average and 20 level numbers; the
        // ten others are the flags and both four-byte fields. With three levels fewer are needed
        // and the rest stays unread.
        for (int i = 0; i < 23 + 10; ++i)
            w.U8(i < 23 ? 0x05 : 0x07);
        return w.bytes;
    };
    auto check = [&](const std::string& body, size_t items, bool five, bool newer) {
        // Two readers walk the same body independently. Comparing their positions after each item
        // finds a wrong length at the item that caused it.
        CHqReader fast(body.data(), body.size()), slow(body.data(), body.size());
        for (size_t i = 0; i < items; ++i) {
            // Both start zeroed, so fields that a layout leaves untouched, such as the newer texts
            // when they are not sent, compare equal.
            QuoteSnapshot a{}, b{};
            const bool okFast = DecodeSnapshot(fast, &a, five, newer);
            const bool okSlow = FieldByFieldSnapshot(slow, &b, five, newer);
            ASSERT_EQ(okFast, okSlow) << i;
            if (!okSlow)
                break;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
            ASSERT_EQ(fast.Pos(), slow.Pos()) << i;
        }
    };
    for (bool five : {true, false}) {
        SCOPED_TRACE(five);
        // One more than the keys, for the hand-made item at the end of the reply.
        check(reply(keys, five, true), keys.size() + 1, five, true);
        std::vector<std::pair<int, std::string>> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        check(reply(shuffled, five, false), shuffled.size() + 1, five, false);
    }
    // The new store is constructed before the assignment destroys the old one, so the lookup has
    // to keep working after that order of events and use the newly loaded table.
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(folder.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    check(reply(keys, true, false), keys.size() + 1, true, false);
}

// Items whose every number takes each one-byte value (the negative zero
// among them), lengths of two to nine bytes and counts past the int range,
// for securities of every count of price decimals: an ordinary one, an
// index and one of a letter code, each decoding bit for bit as field by
// field.
TEST_F(HqDecodeTest, EveryNumberAtEveryDecimalsDecodesAsFieldByField)
{
    std::vector<std::string> numbers;
    // These 128 values lack the continuation bit, so each is a complete number; 0x40 among them is
    // negative zero.
    for (int b = 0; b < 128; ++b)
        numbers.push_back(std::string(1, char(b)));
    for (int64_t v : {int64_t(64), int64_t(-64), int64_t(8191), int64_t(-100000), int64_t(2147483655),
                      -int64_t(2147483655), int64_t(1) << 47, -(int64_t(1) << 47) + 3}) {
        wire::Writer w;
        w.Var(v);
        numbers.push_back(w.bytes);
    }
    // Nine bytes built by hand, whose value is far beyond the int range, so the integer fields
    // must be held at INT32_MAX.
    numbers.push_back(std::string(8, char(0x81)) + char(0x01));
    StockRecord* ordinary = store->FindStock("000001", 0);
    StockRecord* index = store->FindStock("399001", 0);
    StockRecord* letter = &store->Records(1)[7];
    ASSERT_TRUE(ordinary && index && !IsIndexStock(ordinary) && IsIndexStock(index));
    // Seven bytes include the terminator. The code index still knows the record by its former
    // code, so it has to be rebuilt before the lookup can find the new one.
    std::memcpy(letter->code, "A00001", 7);
    store->RebuildCodeIndexes();
    ASSERT_EQ(store->FindStock("A00001", 1), letter);
    for (int decimals = 0; decimals <= 8; ++decimals) {
        SCOPED_TRACE(decimals);
        // Decimals are changed in the records without rebuilding the index. The decoder must
        // therefore see the record's current value and not one remembered from an earlier round.
        for (StockRecord* r : {ordinary, index, letter})
            r->priceDecimals = static_cast<uint8_t>(decimals);
        for (bool five : {true, false}) {
            wire::Writer w;
            // next runs on across items instead of restarting. There are 137 numbers, a prime, and
            // one turn uses 33 + 33 + 23 = 89 of them with five levels or 25 + 25 + 23 = 73 with
            // three. Neither shares a factor with 137, so over 137 turns each field meets each
            // number once. Changing the size of the list can break this.
            size_t items = 0, next = 0;
            for (size_t turn = 0; turn < numbers.size(); ++turn)
                for (const StockRecord* r : {ordinary, index, letter}) {
                    w.Key(r->market, std::string(r->code, 6)).U16(unsigned(turn));
                    // Numbers after the amount: three that all codes share, then 11 for a letter
                    // code, or the average plus four per level.
                    const int after = 3 + (r->code[0] >= 'A' ? 11 : 1 + 4 * (five ? 5 : 3));
                    for (int k = 0; k < 9 + after; ++k) {
                        // Nine numbers, last through curVolume, come before the amount, which is a
                        // raw four-byte float.
                        if (k == 9)
                            w.F32(1.25f * float(turn));
                        w.Raw(numbers[next].data(), numbers[next].size());
                        next = (next + 1) % numbers.size();
                    }
                    w.U16(0x4321);
                    ++items;
                }
            CHqReader fast(w.bytes.data(), w.bytes.size()), slow(w.bytes.data(), w.bytes.size());
            for (size_t i = 0; i < items; ++i) {
                QuoteSnapshot a{}, b{};
                // The reference goes first: if it fails, the item was built wrongly and a
                // comparison would mean nothing.
                ASSERT_TRUE(FieldByFieldSnapshot(slow, &b, five, false)) << i;
                ASSERT_TRUE(DecodeSnapshot(fast, &a, five, false)) << i;
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
                ASSERT_EQ(fast.Pos(), slow.Pos()) << i;
            }
            // Nothing may be left over, which also confirms the counts of numbers used to build
            // the items.
            EXPECT_EQ(fast.Remaining(), 0u);
        }
    }
}

TEST_F(HqDecodeTest, ThreeDecimalFundIsSentInThousandths)
{
    wire::Writer w;
    w.Key(0, fund).U16(0).Var(1234);
    // Thirteen zero bytes reach through count1, after which the item runs out. The result of the
    // decode is not checked, because last has already been stored by then.
    for (int i = 0; i < 13; ++i)
        w.Var(0);
    QuoteSnapshot got{};
    CHqReader in(w.bytes.data(), w.bytes.size());
    DecodeSnapshot(in, &got, false, false);
    EXPECT_FLOAT_EQ(got.last, 1.234f);
    EXPECT_EQ(GetQuoteDecimals(fund.c_str(), 0), 3);
    EXPECT_EQ(GetQuoteDecimals("123456", 7), 2);
}

TEST_F(HqDecodeTest, TruncatedItemsFailAtEveryLength)
{
    wire::Writer snap;
    wire::SnapshotItem(snap, 0, "000001", 2, false, SampleQuote(10), true, true);
    KLineBar bars[3] = {{20260101, 10, 11, 9, 10.5f, 1e6f, 1000, 0}, {20260102, 10.5f, 12, 10, 11, 2e6f, 2000, 0},
                        {20260105, 11, 11.5f, 10.2f, 10.4f, 3e6f, 3000, 0}};
    wire::Writer kl;
    wire::KLineItems(kl, bars, 3, false, false);
    for (size_t n = 0; n < snap.bytes.size(); ++n) {
        // The copy has exactly n bytes, so a read past the end would leave the buffer instead of
        // silently finding the rest of the item.
        std::vector<uint8_t> cut(snap.bytes.begin(), snap.bytes.begin() + long(n));
        CHqReader in(cut.data(), cut.size());
        QuoteSnapshot q{};
        EXPECT_FALSE(DecodeSnapshot(in, &q, true, true)) << n;
        EXPECT_LE(in.Pos(), n);
    }
    for (size_t n = 0; n < kl.bytes.size(); ++n) {
        std::vector<uint8_t> cut(kl.bytes.begin(), kl.bytes.begin() + long(n));
        CHqReader in(cut.data(), cut.size());
        KLineBar out[3] = {};
        // A null stock is accepted here, and a list of bars fails as a whole even when its first
        // bars are complete.
        EXPECT_FALSE(DecodeKLineBars(nullptr, in, out, 3, false)) << n;
    }
}

TEST_F(HqDecodeTest, KLineBarsRunFromTheCloseBefore)
{
    KLineBar bars[3] = {{20260101, 10, 11, 9, 10.5f, 1e6f, 1000, 0}, {20260102, 10.5f, 12, 10, 11, 2e6f, 2000, 0},
                        {20260105, 11, 11.5f, 10.2f, 10.4f, 3e6f, 3000, 0}};
    // Set only on the last bar. The longer form must bring it back, and the shorter form must
    // leave 0 in its place.
    bars[2].extra = 0xDEADBEEF;
    for (bool three : {false, true}) {
        wire::Writer w;
        wire::KLineItems(w, bars, 3, false, three);
        // The first open is its full value in thousandths.
        double first = 0;
        // Skips the four bytes ahead of the first number. An open of 10 gives 10000 whatever
        // decimals the security has in the table.
        DecodeVarint(&first, reinterpret_cast<const uint8_t*>(w.bytes.data()) + 4, 8);
        EXPECT_EQ(first, 10000);
        KLineBar out[3] = {};
        CHqReader in(w.bytes.data(), w.bytes.size());
        const StockRecord* stock = store->FindStock("000001", 0);
        ASSERT_TRUE(DecodeKLineBars(stock, in, out, 3, three));
        EXPECT_EQ(in.Remaining(), 0u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i].date, bars[i].date);
            EXPECT_NEAR(out[i].open, bars[i].open, 1e-3);
            EXPECT_NEAR(out[i].close, bars[i].close, 1e-3);
            EXPECT_NEAR(out[i].high, bars[i].high, 1e-3);
            EXPECT_NEAR(out[i].low, bars[i].low, 1e-3);
            EXPECT_EQ(out[i].volume, bars[i].volume);
            EXPECT_EQ(out[i].amount, bars[i].amount);
        }
        EXPECT_EQ(out[2].extra, three ? 0xDEADBEEFu : 0u);
    }
    // An index carries its rising and falling counts.
    KLineBar idx = bars[0];
    idx.SetCounts(700, 300);
    wire::Writer w;
    wire::KLineItems(w, &idx, 1, true, false);
    KLineBar out{};
    CHqReader in(w.bytes.data(), w.bytes.size());
    // The decoder gets no index flag; it has to recognise 999999 as an index from its stock record
    // to read the two counts.
    ASSERT_TRUE(DecodeKLineBars(store->FindStock("999999", 1), in, &out, 1, false));
    EXPECT_EQ(out.RisingCount(), 700);
    EXPECT_EQ(out.FallingCount(), 300);
}

TEST_F(HqDecodeTest, SeriesDecoders)
{
    // Minutes: differences from the point before, averages in hundredths.
    wire::Writer m;
    // Four numbers per point: price, average, volume and extra. The second price is 1025 - 5 =
    // 1020, or 10.20. The averages add up from the first price in steps of 0.0001: 3, then 3 + 2 =
    // 5. extra adds up as well, 7 - 1 = 6, while volume stands alone.
    m.Var(1025).Var(3).Var(50).Var(7).Var(-5).Var(2).Var(60).Var(-1);
    MinutePoint pts[2] = {};
    CHqReader in(m.bytes.data(), m.bytes.size());
    ASSERT_TRUE(DecodeMinuteSeries(in, pts, 2, "000001", 0, 2, true));
    EXPECT_FLOAT_EQ(pts[0].price, 10.25f);
    EXPECT_NEAR(pts[0].average, 10.25 + 0.0003, 1e-5);
    EXPECT_FLOAT_EQ(pts[1].price, 10.20f);
    EXPECT_NEAR(pts[1].average, 10.25 + 0.0005, 1e-5);
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a temporary copy instead
    // of the member itself.
    EXPECT_EQ(+pts[1].volume, 60);
    EXPECT_NEAR(pts[1].extra, 0.0007 - 0.0001, 1e-6);
    CHqReader idxIn(m.bytes.data(), m.bytes.size());
    ASSERT_TRUE(DecodeMinuteSeries(idxIn, pts, 2, "999999", 1, 2, true));
    EXPECT_EQ(+pts[0].volume, 5000); // index volumes in hundreds

    // Ticks of a two-decimal security are kept in thousandths.
    wire::Writer t;
    t.U16(930).Var(1025).Var(500).U16(1).U16(931).Var(-2).Var(0).U16(2);
    TickRecord ticks[2] = {};
    CHqReader tin(t.bytes.data(), t.bytes.size());
    ASSERT_TRUE(DecodeTicks(tin, ticks, 2, 2, false, true));
    // 1025 hundredths become 10250 thousandths, and the next price is (1025 - 2) * 10 = 10230. The
    // volume of 500 is kept as 5.
    EXPECT_EQ(+ticks[0].price, 10250);
    EXPECT_EQ(+ticks[0].volume, 5);
    EXPECT_EQ(+ticks[1].price, 10230);
    EXPECT_EQ(+ticks[1].volume, 0);
    EXPECT_EQ(+ticks[1].flag, 2);
    CHqReader t3(t.bytes.data(), t.bytes.size());
    // With three decimals the price is already in thousandths and stays 1025; with the last
    // argument false the volume stays 500.
    ASSERT_TRUE(DecodeTicks(t3, ticks, 3, 2, false, false));
    EXPECT_EQ(+ticks[0].price, 1025);
    EXPECT_EQ(+ticks[0].volume, 500);

    // Order queues longer than 50 carry 50 sizes.
    wire::Writer q;
    q.Key(0, "000001").U32(77).Var(1025).Var(1026).Var(120).Var(2);
    for (int i = 0; i < 50; ++i)
        q.Var(i + 1);
    // The second queue starts right after the 50 sizes. Reading 120 sizes, as the count says,
    // would swallow it; the count itself is still reported as 120.
    q.Var(9).Var(8);
    KeyedOrderQueue oq;
    CHqReader qin(q.bytes.data(), q.bytes.size());
    ASSERT_TRUE(DecodeOrderQueue(qin, &oq));
    EXPECT_EQ(qin.Remaining(), 0u);
    EXPECT_EQ(oq.queue.sizes1[49], 50);
    EXPECT_EQ(oq.queue.sizes2[1], 8);
    EXPECT_EQ(+oq.queue.count1, 120);
    EXPECT_FLOAT_EQ(oq.queue.price2, 10.26f);

    // Index value series are running sums.
    wire::Writer v;
    // The sum after the second value is 10000 - 2500 = 7500, which is 0.75 in ten-thousandths.
    v.Var(10000).Var(-2500);
    float vals[2];
    CHqReader vin(v.bytes.data(), v.bytes.size());
    ASSERT_TRUE(DecodeValueSeries(vin, vals, "999999", 1, 2));
    EXPECT_FLOAT_EQ(vals[1], 0.75f);
}

TEST_F(HqDecodeTest, CodeRecordBecomesAStockRecord)
{
    wire::Writer w;
    w.Text("600000", 6).U16(100).Text("\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", 8).U32(0x01020304).U8(3).F32(9.87f);
    w.U16(12).U16(static_cast<uint16_t>(-3));
    ASSERT_EQ(w.bytes.size(), kCodeRecordSize);
    StockRecord r;
    // Filled with a non-zero pattern, so the terminators of code and name and the market number
    // must be written by the decoder. The record on the wire carries neither terminators nor a
    // market.
    std::memset(&r, 0x55, sizeof r);
    DecodeCodeRecord(reinterpret_cast<const uint8_t*>(w.bytes.data()), &r);
    EXPECT_STREQ(r.code, "600000");
    EXPECT_EQ(std::string(r.name), "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0");
    EXPECT_EQ(r.lotSize, 100.0f);
    EXPECT_EQ(+r.serverValue, 0x01020304u);
    EXPECT_EQ(r.priceDecimals, 3);
    EXPECT_EQ(r.storedClose, 9.87f);
    EXPECT_EQ(r.baseVersion, 12);
    // Sent as an unsigned 16-bit value but read as signed, so 0xFFFD comes back as -3.
    EXPECT_EQ(r.capitalVersion, -3);
    EXPECT_EQ(r.market, 0);
    // The spelling is not part of the sent record; the decoder has to derive it.
    EXPECT_STRNE(r.spell, "");
}

} // namespace
