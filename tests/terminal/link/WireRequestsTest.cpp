// Every request of the quote links, checked byte for byte against a body
// laid out from the request tables: function number at 0, each field at
// its offset, the rest zero, the table's length.

#include "tests/terminal/link/WireFixture.h"

#include "shared/Blowfish.h"

#include <functional>

namespace wiretable {
namespace {

using V = std::vector<Field>;

// One case of a request table. Check calls build, then compares the one body captured on the
// chosen link with expected. Because build is a callable, the request goes out while Check walks
// the table, not when the table is written, so a lambda can set server state just before its own
// request. The expected body is computed earlier, when the table itself is built.
struct RequestRow {
    const char* name;
    // Check takes any value other than 0 as the extended link.
    int link;                      // 0 main, 1 extended
    // Check drops the return value and judges a row by the bytes sent. The tests that need the
    // value, such as those for a refused request, call proto themselves.
    std::function<int()> build;    // 1 (or 0 for ReqKLine) when sent
    std::string expected;
};

// Adds to the fixture the table runner and the two encoders for securities that the expected
// bodies share. The encoders build their bytes with Lay and its field helpers, not with the
// client's own writers, so both sides of a comparison stay independent.
class WireRequests : public WireFixture {
protected:
    // Runs the rows strictly in order, and state set by one row's lambda stays in force for the
    // rows after it, so moving a row can change the request that a later one sends. A wrong number
    // of bodies ends Check at that row, while wrong bytes are reported and the next row still
    // runs. ASSERT_EQ returns from this function only, so the calling test carries on after it.
    void Check(const std::vector<RequestRow>& rows)
    {
        for (const RequestRow& r : rows) {
            // Both links are emptied for every row, so the count of one below covers this row's
            // request alone.
            link0.sent.clear();
            link1.sent.clear();
            r.build();
            const auto& sent = r.link == 0 ? link0.sent : link1.sent;
            // This must come before sent[0] is read, since a request that was refused leaves the
            // vector empty.
            ASSERT_EQ(sent.size(), 1u) << r.name;
            EXPECT_EQ(Hex(sent[0]), Hex(r.expected)) << r.name;
        }
    }
    // uint16 market, then the 6-byte code.
    static std::vector<Field> Security(size_t at, const StockRecord* s)
    {
        // The pair fills eight bytes. With at = 2 it covers offsets 2 to 9, so the next field of
        // such a request starts at 10; with at = 6, after a 32-bit date, it covers 6 to 13 and the
        // next starts at 14.
        return {U16(at, s->market), Text(at + 2, Code(s), 6)};
    }
    // Packs the keys back to back in seven bytes each: one byte of market, not the two that
    // Security writes, then six of code without a NUL. Two keys give 14 bytes, which is where the
    // 4 + 14 in the list requests comes from.
    static std::string Keys(const std::vector<HqSecurityKey>& keys)
    {
        std::string s;
        for (const HqSecurityKey& k : keys)
            s += Lay(7, {U8(0, k.market), Text(1, k.code, 6)});
        return s;
    }
};

// Lets a row append the result of Security or ext to its own fields. The left side has to be
// spelled V{...}, as a bare braced list cannot be an operand. The order of the fields does not
// matter as long as they do not overlap, because each carries its offset; where two overlap, Lay
// lets the later one win.
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Besides the plain layouts, these rows pin down how overlong text is cut: the last byte of the
// field stays NUL. A 70-character name in the 54-byte field of 10 keeps 53 characters, a
// 16-character user in the 13-byte field of 12 keeps 12, and the 50-character file name of 704
// keeps 39 of 40.
TEST_F(WireRequests, StartUpAndServiceRequests)
{
    HqSecurityKey keys[2] = {{0, "000001"}, {1, "600000"}};
    // Taken from keys before any request runs; the lambdas capture keys by reference, so keys must
    // keep these values until Check is done.
    const std::string keyBytes = Keys({keys[0], keys[1]});
    // noticeWithText decides between 5 and 10 for the same ReqNotice call. The rows "10 branch"
    // and "10 long" do not set it and depend on the "10" row before them. In the branch row the
    // number 42 goes out as the text "0042" when the name is empty.
    std::vector<RequestRow> rows = {
        {"2", 0, [&] { return proto.ReqMessageConfig({}); }, Lay(2, {U16(0, 2)})},
        {"4", 0, [&] { return proto.ReqHeartbeat({}); }, Lay(2, {U16(0, 4)})},
        {"5", 0, [&] { HqServer().noticeWithText = false; return proto.ReqNotice({}, "someone"); }, Lay(2, {U16(0, 5)})},
        {"10", 0, [&] { HqServer().noticeWithText = true; return proto.ReqNotice({}, "someone"); },
         Lay(56, {U16(0, 10), Text(2, "someone", 54)})},
        {"10 branch", 0, [&] { return proto.ReqNotice({}, "", 42); }, Lay(56, {U16(0, 10), Text(2, "0042", 54)})},
        {"10 long", 0, [&] { return proto.ReqNotice({}, std::string(70, 'n').c_str()); },
         Lay(56, {U16(0, 10), Text(2, std::string(53, 'n'), 54)})},
        {"12", 0, [&] { return proto.ReqLoginAlt({}, "abcdefghijklmnop", std::string(25, 's').c_str()); },
         Lay(38, {U16(0, 12), U8(2, 2), U8(3, 2), Text(4, "abcdefghijkl", 13), Text(17, std::string(20, 's'), 21)})},
        {"13", 0, [&] { return proto.ReqServerInfo({}, false); }, Lay(3, {U16(0, 13), U8(2, 1)})},
        {"13 level 2", 0, [&] { return proto.ReqServerInfo({}, true); }, Lay(3, {U16(0, 13), U8(2, 2)})},
        {"15", 0, [&] { return proto.ReqBaseDataList15({}, keys, 2); },
         Lay(4 + 14, {U16(0, 15), U16(2, 2), Raw(4, keyBytes)})},
        {"16", 0, [&] { return proto.ReqBaseDataList16({}, keys, 2); },
         Lay(4 + 14, {U16(0, 16), U16(2, 2), Raw(4, keyBytes)})},
        {"30", 0, [&] { return proto.ReqLogin({}, "a-user-name-too-long", "pw-also-far-too-long", 3); },
         Lay(32, {U16(0, 30), Text(2, "a-user-name-", 13), Text(15, "pw-also-far-", 13), U8(28, 3)})},
        {"704", 0, [&] { return proto.ReqFileChunk({}, 0x01020304, "hostbak.ini"); },
         Lay(46, {U16(0, 704), U32(2, 0x01020304), Text(6, "hostbak.ini", 40)})},
        {"704 long name", 0, [&] { return proto.ReqFileChunk({}, 7, std::string(50, 'f').c_str()); },
         Lay(46, {U16(0, 704), U32(2, 7), Text(6, std::string(39, 'f'), 40)})},
        {"709", 0, [&] { return proto.ReqFileInfo({}, "hostbak.ini"); },
         Lay(42, {U16(0, 709), Text(2, "hostbak.ini", 40)})},
        {"1102", 0, [&] { return proto.ReqCodeTableChunk({}, 1, 20261216); },
         Lay(8, {U16(0, 1102), U16(2, 1), U32(4, 20261216)})},
        {"1104", 0, [&] { return proto.ReqCodeTableHead({}, 1, 300); }, Lay(6, {U16(0, 1104), U16(2, 1), U16(4, 300)})},
        {"1721", 0, [&] { return proto.ReqInfoFile({}, 5000, "info\\a.txt"); },
         Lay(110, {U16(0, 1721), U32(2, 5000), U32(6, 30000), Text(10, "info\\a.txt", 99)})},
        {"4059", 0, [&] { return proto.ReqPassInfo({}, "0123456789AB", 6.25f); },
         Lay(32, {U16(0, 4059), Text(2, "0123456789", 11), F32(13, 6.25f), U8(17, 3)})},
        {"4062", 0, [&] { return proto.ReqServerDate({}); }, Lay(2, {U16(0, 4062)})},
        {"4101", 0, [&] { return proto.ReqMessagesFirst({}); }, Lay(8, {U16(0, 4101), U16(2, 200)})},
        {"4102", 0, [&] { return proto.ReqMessagesSince({}, 0x0A0B0C0D); },
         Lay(12, {U16(0, 4102), U16(2, 50), U32(4, 0x0A0B0C0D)})},
        {"4103", 0, [&] { return proto.ReqMessagesRange({}, 7, 8, 9); },
         Lay(20, {U16(0, 4103), U16(2, 50), U32(4, 7), U32(8, 8), U32(12, 9)})},
    };
    Check(rows);
}

// Several calls here have more than one function number, and the server state set just before the
// call picks it. ReqSortedList, for one, sends 1314 with flags 0, 1316 with 0x04, and 1341 with
// 0x40 and list protocol 6.
TEST_F(WireRequests, MarketDataRequests)
{
    StockRecord* s = Plain(0);
    StockRecord* t = Plain(1);
    // Security dereferences both records while the table is being built, so a null has to stop the
    // test before that.
    ASSERT_TRUE(s && t);
    // The quote and minute trend rows for s expect the ordinary numbers 1311, 1328 and 1309. These
    // two checks end the test early if the record would call for another request.
    ASSERT_FALSE(NeedsExsolvedMinuteRequest(s));
    ASSERT_FALSE(NeedsExsolvedQuoteRequest(s));
    // Built in a lambda that is called at once, so that the finished vector can be const; the
    // requests and keyBytes then work from the same two keys.
    const std::vector<HqSecurityKey> keys = [&] {
        std::vector<HqSecurityKey> k(2);
        k[0].market = s->market;
        // Copies the six code bytes only. The entry was value-initialised, so a NUL still follows
        // them, and Keys needs that when it turns code into a std::string.
        std::memcpy(k[0].code, s->code, 6);
        k[1].market = t->market;
        std::memcpy(k[1].code, t->code, 6);
        return k;
    }();
    const std::string keyBytes = Keys(keys);
    // Sets the capability byte, the list protocol and the three-decimal switch together. The
    // switch is derived from bit 0x08 of the same byte, so the two cannot disagree.
    auto flags = [](uint8_t f, int setting = 5) {
        HqServer().flags = f;
        // A call that names no setting puts 5 back, so the 6 used for 1341 does not leak into the
        // 1315 row.
        HqServer().listProtocol = setting;
        SetServerThreeDecimals(f & 0x08);
    };
    // The last flags(0) is in the first 1309 row, and all rows below it run in that state. Two
    // layouts break the usual pattern. 4020 has a one-byte market at 6 and the code at 7, which
    // makes 13 bytes. 1342 has its count at 10 and the keys from 12, so two keys make 26 bytes,
    // where 1315 has them at 2 and 4.
    std::vector<RequestRow> rows = {
        {"1311", 0, [&] { flags(0); return proto.ReqStockQuote({}, s); }, Lay(10, V{U16(0, 1311)} + Security(2, s))},
        {"1328", 0, [&] { flags(0x08); return proto.ReqStockQuote({}, s); }, Lay(10, V{U16(0, 1328)} + Security(2, s))},
        {"1313", 0, [&] { flags(0); return proto.ReqMultiQuote({}, keys.data(), 2); },
         Lay(4 + 14, {U16(0, 1313), U16(2, 2), Raw(4, keyBytes)})},
        {"1329", 0, [&] { flags(0x08); return proto.ReqMultiQuote({}, keys.data(), 2); },
         Lay(4 + 14, {U16(0, 1329), U16(2, 2), Raw(4, keyBytes)})},
        {"1314", 0, [&] { flags(0); return proto.ReqSortedList({}, 3, 14, 40, 80, 1); },
         Lay(12, {U16(0, 1314), U16(2, 3), U16(4, 14), U16(6, 40), U16(8, 80), U16(10, 1)})},
        {"1316", 0, [&] { flags(0x04); return proto.ReqSortedList({}, 3, 14, 40, 80, 1); },
         Lay(12, {U16(0, 1316), U16(2, 3), U16(4, 14), U16(6, 40), U16(8, 80), U16(10, 1)})},
        {"1341", 0, [&] { flags(0x40, 6); return proto.ReqSortedList({}, 3, 14, 40, 80, 1); },
         Lay(20, {U16(0, 1341), U16(2, 3), U16(4, 14), U16(6, 40), U16(8, 80), U16(10, 1), U16(12, 6)})},
        {"1315", 0, [&] { flags(0); return proto.ReqQuoteList({}, keys.data(), 2); },
         Lay(4 + 14, {U16(0, 1315), U16(2, 2), Raw(4, keyBytes)})},
        {"1342", 0, [&] { flags(0x40, 6); return proto.ReqQuoteList({}, keys.data(), 2); },
         Lay(12 + 14, {U16(0, 1342), U16(2, 6), U16(10, 2), Raw(12, keyBytes)})},
        {"1309", 0, [&] { flags(0); return proto.ReqMinuteTrend({}, s); }, Lay(14, V{U16(0, 1309)} + Security(2, s))},
        {"1309 flag", 0, [&] { return proto.ReqMinuteTrend({}, s, true); },
         Lay(14, V{U16(0, 1309), U16(10, 1)} + Security(2, s))},
        {"4020", 0, [&] { return proto.ReqHistMinuteTrend({}, s, 20261215); },
         Lay(13, {U16(0, 4020), U32(2, 20261215), U8(6, s->market), Text(7, Code(s), 6)})},
        {"1307", 0, [&] { return proto.ReqMinutePairSeries({}, t); }, Lay(10, V{U16(0, 1307)} + Security(2, t))},
        {"1308", 0, [&] { return proto.ReqMinuteValueSeries({}, t); }, Lay(10, V{U16(0, 1308)} + Security(2, t))},
        {"1327", 0, [&] { return proto.ReqTicks({}, t, 30, 200); },
         Lay(14, V{U16(0, 1327), U16(10, 30), U16(12, 200)} + Security(2, t))},
        {"4037", 0, [&] { return proto.ReqTicks({}, t, 30, 200, true); },
         Lay(14, V{U16(0, 4037), U16(10, 30), U16(12, 200)} + Security(2, t))},
        {"4021", 0, [&] { return proto.ReqHistTicks({}, t, 20261215, 30, 200); },
         Lay(18, V{U16(0, 4021), U32(2, 20261215), U16(14, 30), U16(16, 200)} + Security(6, t))},
        {"4013", 0, [&] { return proto.ReqBidAskDetail({}, t, 4, 20); },
         Lay(14, V{U16(0, 4013), U16(10, 4), U16(12, 20)} + Security(2, t))},
        {"4023", 0, [&] { return proto.ReqHistBidAskDetail({}, t, 20261215, 4, 20); },
         Lay(18, V{U16(0, 4023), U32(2, 20261215), U16(14, 4), U16(16, 20)} + Security(6, t))},
        {"1306", 0, [&] { return proto.ReqPriceVolumeTable({}, s); }, Lay(10, V{U16(0, 1306)} + Security(2, s))},
        {"4024", 0, [&] { return proto.ReqHistPriceVolumeTable({}, s, 20261215); },
         Lay(14, V{U16(0, 4024), U32(2, 20261215)} + Security(6, s))},
        {"1322", 0, [&] { return proto.ReqSupplement({}, s); }, Lay(10, V{U16(0, 1322)} + Security(2, s))},
        {"4029", 0, [&] { return proto.ReqBriefQuotes({}, keys.data(), 2); },
         Lay(4 + 14, {U16(0, 4029), U16(2, 2), Raw(4, keyBytes)})},
        {"1324", 0, [&] { return proto.ReqKLine({}, s, 120, 240, 4, 1); },
         Lay(18, V{U16(0, 1324), U16(10, 4), U16(12, 1), U16(14, 120), U16(16, 240)} + Security(2, s))},
        {"4040", 0, [&] { return proto.ReqDownloadData({}, s, 20250101, 20261216, 20); },
         Lay(20, V{U16(0, 4040), U32(10, 20250101), U32(14, 20261216), U16(18, 20)} + Security(2, s))},
    };
    Check(rows);
    // Check may have stopped at an early row with other flags set, so the state is set again
    // before the refusal is tested.
    flags(0);

    // Periods 10 and 11 only with the three-decimal capability.
    link0.sent.clear();
    EXPECT_EQ(proto.ReqKLine({}, s, 0, 10, 10, 1), 0);
    // This holds only because link0.sent was cleared first; Check leaves the body of its last row
    // there.
    EXPECT_TRUE(link0.sent.empty());
    flags(0x08);
    // The same call shape as in the 1324 row: period 11 lands at 10, the 1 at 12 and the count 10
    // at 16. The start is 0, so offset 14 is simply left out of the expected fields.
    Check({{"1324 period 11", 0, [&] { return proto.ReqKLine({}, s, 0, 10, 11, 1); },
            Lay(18, V{U16(0, 1324), U16(10, 11), U16(12, 1), U16(16, 10)} + Security(2, s))}});
    flags(0);
}

// Each entry of these requests is eleven bytes: market, six bytes of code, then a four-byte stamp.
// For the two quote calls the caller passes no stamp, so the client has to find it in the stored
// snapshot.
TEST_F(WireRequests, LevelTwoQuoteRequestsCarryTheStoredStamp)
{
    StockRecord* s = Plain(1);
    ASSERT_TRUE(s);
    // With these switches on, ReqStockQuote and ReqMultiQuote send 1318 instead of the 1311 and
    // 1313 seen in the market data test.
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shanghai = true;
    // Starts from the snapshot already stored, so that only the stamp differs once it is written
    // back. SetQuote has to run before Check, which is when the requests look the stamp up.
    QuoteSnapshot q = Stored(s);
    // Four different bytes, so a swapped order would show. They are expected on the wire in the
    // order in which they are stored.
    const uint8_t stamp[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    std::memcpy(q.level2Stamp, stamp, 4);
    store->SetQuote(s->market, s->position, q);
    HqSecurityKey keys[2] = {{s->market, ""}, {0, "ZZZZZ9"}};
    std::memcpy(keys[0].code, s->code, 6);
    // The stamp string is built with an explicit length, so a zero byte in it would not cut it
    // short. In the two-key body this entry sits at 4 and the unknown one at 4 + 11 = 15.
    const std::string entry = Lay(11, {U8(0, s->market), Text(1, Code(s), 6), Raw(7, std::string(reinterpret_cast<const char*>(stamp), 4))});
    // The unknown security's entry has a zero stamp.
    const std::string unknown = Lay(11, {U8(0, 0), Text(1, "ZZZZZ9", 6)});
    HqL2Entry e{};
    // Filling the struct from wire bytes relies on its first eleven bytes having the wire order
    // without padding. The 1319 row then expects the same eleven bytes back, stamp included.
    std::memcpy(&e, entry.data(), 11);
    std::vector<RequestRow> rows = {
        {"1318 by ReqStockQuote", 0, [&] { return proto.ReqStockQuote({}, s); },
         Lay(4 + 11, {U16(0, 1318), U16(2, 1), Raw(4, entry)})},
        {"1318 by ReqMultiQuote", 0, [&] { return proto.ReqMultiQuote({}, keys, 2); },
         Lay(4 + 22, {U16(0, 1318), U16(2, 2), Raw(4, entry), Raw(15, unknown)})},
        {"1319", 0, [&] { return proto.ReqL2OrderQueues({}, &e, 1); },
         Lay(4 + 11, {U16(0, 1319), U16(2, 1), Raw(4, entry)})},
    };
    Check(rows);
}

// All rows go out on link 1. Codes take nine bytes here, against six on the main link, except in
// the information requests 9400 and 9401, which use six.
TEST_F(WireRequests, ExtendedMarketRequests)
{
    HqDsKey keys[2] = {{5, "HSI"}, {31, "CLF7AB12"}};
    // Each key takes ten bytes, so the second starts at 10, and the "9211 one" row cuts the first
    // out with substr(0, 10). "CLF7AB12" has eight characters, the longest that still leaves a NUL
    // in the nine-byte field.
    const std::string keyBytes = Lay(20, {U8(0, 5), Text(1, "HSI", 9), U8(10, 31), Text(11, "CLF7AB12", 9)});
    // market at 2, the code with its NUL from 3: 9 bytes.
    auto ext = [](size_t at, int m, const char* code) {
        return std::vector<Field>{U8(at, m), Text(at + 1, code, 9)};
    };
    // Some values are picked to expose a wrong width or sign. The start 70000 does not fit 16 bits
    // and would arrive as 4464, and -20 must go out as the four bytes EC FF FF FF. 9216 has a
    // one-byte market at 2, which puts its 16-bit fields at the odd offsets 3, 5, 7 and 9.
    std::vector<RequestRow> rows = {
        {"9200", 1, [&] { return proto.ReqDsHeader({}); }, Lay(2, {U16(0, 9200)})},
        {"9202", 1, [&] { return proto.ReqDsTradeTimes({}, 400, 200); },
         Lay(8, {U16(0, 9202), U32(2, 400), U16(6, 200)})},
        {"9204", 1, [&] { return proto.ReqDsMarkets({}); }, Lay(2, {U16(0, 9204)})},
        {"9205", 1, [&] { return proto.ReqDsCodes({}, 1200, 150); }, Lay(8, {U16(0, 9205), U32(2, 1200), U16(6, 150)})},
        {"9210", 1, [&] { return proto.ReqDsQuote({}, 31, "CLF7AB12"); }, Lay(12, V{U16(0, 9210)} + ext(2, 31, "CLF7AB12"))},
        {"9211 one", 1, [&] { return proto.ReqDsMultiQuote({}, keys, 1); },
         Lay(14, {U16(0, 9211), U16(2, 1), Raw(4, keyBytes.substr(0, 10))})},
        {"9211 two", 1, [&] { return proto.ReqDsMultiQuote({}, keys, 2); },
         Lay(24, {U16(0, 9211), U16(2, 2), Raw(4, keyBytes)})},
        {"9212", 1, [&] { return proto.ReqDsTicks({}, 5, "HSI", -20, 300); },
         Lay(18, V{U16(0, 9212), U32(12, uint32_t(-20)), U16(16, 300)} + ext(2, 5, "HSI"))},
        {"9213", 1, [&] { return proto.ReqDsMinuteTrend({}, 5, "HSI"); }, Lay(12, V{U16(0, 9213)} + ext(2, 5, "HSI"))},
        {"9215", 1, [&] { return proto.ReqDsKLine({}, 5, "HSI", 4, 2, 70000, 280); },
         Lay(22, V{U16(0, 9215), U16(12, 4), U16(14, 2), U32(16, 70000), U16(20, 280)} + ext(2, 5, "HSI"))},
        {"9216", 1, [&] { return proto.ReqDsSortedList({}, 31, 14, 40, 60, 1); },
         Lay(11, {U16(0, 9216), U8(2, 31), U16(3, 14), U16(5, 40), U16(7, 60), U16(9, 1)})},
        {"9217", 1, [&] { return proto.ReqDsPriceVolumeTable({}, 5, "HSI"); }, Lay(12, V{U16(0, 9217)} + ext(2, 5, "HSI"))},
        {"9218", 1, [&] { return proto.ReqDsBrokerQueue({}, 5, "00700", 3, 4); },
         Lay(14, V{U16(0, 9218), U8(2, 3), U8(3, 4)} + ext(4, 5, "00700"))},
        {"9222", 1, [&] { return proto.ReqDsHistTicks({}, 5, "HSI", 20261215, 70000, 300); },
         Lay(22, V{U16(0, 9222), U32(2, 20261215), U32(16, 70000), U16(20, 300)} + ext(6, 5, "HSI"))},
        {"9223", 1, [&] { return proto.ReqDsHistMinuteTrend({}, 5, "HSI", 20261215); },
         Lay(16, V{U16(0, 9223), U32(2, 20261215)} + ext(6, 5, "HSI"))},
        {"9400", 1, [&] { return proto.ReqDsInfoTitles({}, "000700", 9, 4); },
         Lay(14, {U16(0, 9400), U16(2, 9), Text(4, "000700", 6), U16(10, 4)})},
        {"9401", 1, [&] { return proto.ReqDsInfoSearch({}, "000700", 9, 2, "title", 7, 8, 5); },
         Lay(104, {U16(0, 9401), U16(2, 9), Text(4, "000700", 6), U16(10, 2), Text(12, "title", 78), U32(92, 7),
                   U32(96, 8), U16(100, 5)})},
    };
    Check(rows);
}

// The login cannot be a table row, because most of its body is enciphered. The test checks the
// length and the clear function number, then deciphers the rest and compares that with a laid-out
// block.
TEST_F(WireRequests, ExtendedLoginBlockIsEncipheredWithTheLoginKey)
{
    ASSERT_EQ(proto.ReqDsLogin({}, "trader", "secret", 1, 0, 0), 1);
    ASSERT_EQ(link1.sent.size(), 1u);
    std::string body = link1.sent[0];
    // Two bytes of function number and a block of 80, which is ten of Blowfish's eight-byte units,
    // so the block needs no further padding.
    ASSERT_EQ(body.size(), 82u);
    EXPECT_EQ(Hex(body.substr(0, 2)), Hex(Lay(2, {U16(0, 9300)})));
    const char key[] = "VOLMAR19970412_KEPNU";
    // The length 20 leaves out the array's terminating NUL, which would otherwise become part of
    // the key and change the result.
    const CBlowfish bf(key, 20);
    std::string block = body.substr(2);
    // Works in place on block, which is a copy, so the captured body stays as it was sent.
    ASSERT_EQ(bf.DecryptBuffer(block.data(), 80), 1);
    // The float starts at the odd offset 71 and ends at 74, right against the byte at 75, so the
    // block has no alignment gaps there. Lay fills the block to 80 bytes, so bytes 78 and 79 are
    // checked to be zero as well.
    EXPECT_EQ(Hex(block), Hex(Lay(80, {Text(0, "trader", 50), Text(50, "secret", 20), U8(70, 1), F32(71, 1.3f),
                                         U8(75, 0), U8(76, 1), U8(77, 0)})));
}

TEST_F(WireRequests, RankingAndLevelTwoListRequests)
{
    StockRecord* s = Plain(0);
    ASSERT_TRUE(s);
    // Flag 0x40 with list protocol 6 turns 1205 into 1343, where the protocol takes offset 3 and
    // the count 10 moves from byte 3 to byte 11. The 4051 and 4055 rows still run with that state.
    std::vector<RequestRow> plain = {
        {"1205", 0, [&] { return proto.ReqRankingPage({}, 3, 10); }, Lay(4, {U16(0, 1205), U8(2, 3), U8(3, 10)})},
        {"1343", 0, [&] { HqServer().flags = 0x40; HqServer().listProtocol = 6; return proto.ReqRankingPage({}, 3, 10); },
         Lay(12, {U16(0, 1343), U8(2, 3), U16(3, 6), U8(11, 10)})},
        {"4051", 0, [&] { return proto.ReqPopularity({}); }, Lay(4, {U16(0, 4051)})},
        {"4055", 0, [&] { return proto.ReqBigOrders({}, 0x01020304, 500); },
         Lay(14, {U16(0, 4055), U32(2, 0x01020304), U32(6, 500)})},
    };
    Check(plain);
    // Drops the 0x40 and the protocol 6 left by the 1343 row, so the Level-2 part starts from
    // default server state.
    HqServer() = HqServerState{};

    // The Level-2 lists go out only with Level-2 quotes.
    link0.sent.clear();
    // Both refusals must be tried before the Level-2 switches are set below. A refused request
    // returns 0 and puts nothing on the link.
    EXPECT_EQ(proto.ReqL2OrderRanking({}, 1, 2), 0);
    EXPECT_EQ(proto.ReqL2TickByTickFirst({}, s, 5), 0);
    EXPECT_TRUE(link0.sent.empty());
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shenzhen = true;
    // The last argument of ReqL2TickByTick only chooses between 1361 and 1362; the bodies are
    // otherwise equal. In the same way 1370, 1371 and 1372 share one layout, in which bytes 6 to 9
    // stay zero.
    std::vector<RequestRow> level2 = {
        {"1360", 0, [&] { return proto.ReqL2TickByTickFirst({}, s, 0x00112233); },
         Lay(16, V{U16(0, 1360), U32(10, 0x00112233)} + Security(2, s))},
        {"1361", 0, [&] { return proto.ReqL2TickByTick({}, s, 9000, 250, true); },
         Lay(16, V{U16(0, 1361), U32(10, 9000), U16(14, 250)} + Security(2, s))},
        {"1362", 0, [&] { return proto.ReqL2TickByTick({}, s, 9000, 250, false); },
         Lay(16, V{U16(0, 1362), U32(10, 9000), U16(14, 250)} + Security(2, s))},
        {"1370", 0, [&] { return proto.ReqL2OrderRanking({}, 4, 300); }, Lay(10, {U16(0, 1370), U16(2, 4), U16(4, 300)})},
        {"1371", 0, [&] { return proto.ReqL2CancelRanking({}, 4, 300); }, Lay(10, {U16(0, 1371), U16(2, 4), U16(4, 300)})},
        {"1372", 0, [&] { return proto.ReqL2CumCancelRanking({}, 4, 300); },
         Lay(10, {U16(0, 1372), U16(2, 4), U16(4, 300)})},
        {"1373", 0, [&] { return proto.ReqL2IndustryTurnover({}, 77); }, Lay(8, {U16(0, 1373), U16(2, 77)})},
    };
    Check(level2);
}

TEST_F(WireRequests, InformationTextRequests)
{
    // Two characters longer than the 78-byte title field of 720, to show where the cut falls.
    const std::string title(80, 'T');
    // The last argument of ReqInfoText picks 707 or 715 with the same layout, and its start offset
    // goes on the wire at 2, ahead of the market and the code. In 720 all 78 title bytes are text,
    // with no NUL kept inside the field, unlike the name fields of the start-up requests; bytes 90
    // and 91 after it stay zero.
    std::vector<RequestRow> rows = {
        {"702", 0, [&] { return proto.ReqNewsTitles({}, 3, 20); }, Lay(6, {U16(0, 702), U16(2, 3), U16(4, 20)})},
        {"706", 0, [&] { return proto.ReqNewsItems({}, 3, 4, 0x01020304); },
         Lay(10, {U16(0, 706), U16(2, 3), U16(4, 4), U32(6, 0x01020304)})},
        {"707", 0, [&] { return proto.ReqInfoText({}, "600000", 1, 4096, false); },
         Lay(14, {U16(0, 707), U32(2, 4096), U16(6, 1), Text(8, "600000", 6)})},
        {"715", 0, [&] { return proto.ReqInfoText({}, "600000", 1, 10240, true); },
         Lay(14, {U16(0, 715), U32(2, 10240), U16(6, 1), Text(8, "600000", 6)})},
        {"710", 0, [&] { return proto.ReqNewsText({}, 1, 2); }, Lay(6, {U16(0, 710), U16(2, 1), U16(4, 2)})},
        {"711", 0, [&] { return proto.ReqInfoCategories({}, "000001", 0); },
         Lay(10, {U16(0, 711), U16(2, 0), Text(4, "000001", 6)})},
        {"714", 0, [&] { return proto.ReqInfoIndex({}, "600000", 1); },
         Lay(10, {U16(0, 714), U16(2, 1), Text(4, "600000", 6)})},
        {"719", 0, [&] { return proto.ReqInfoTitles({}, "600000", 1, 6); },
         Lay(14, {U16(0, 719), U16(2, 1), Text(4, "600000", 6), U16(10, 6)})},
        {"720", 0, [&] { return proto.ReqInfoSearch({}, "600000", 1, 2, title.c_str(), 7, 8, 9); },
         Lay(104, {U16(0, 720), U16(2, 1), Text(4, "600000", 6), U16(10, 2), Raw(12, std::string(78, 'T')),
                   U32(92, 7), U32(96, 8), U16(100, 9)})},
    };
    Check(rows);
}

} // namespace
} // namespace wiretable
