// Rankings and big orders on the main quote link.

#include "terminal/link/HqProtocol.h"

#include "platform/base/ByteOrder.h"

#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds requests for rankings, big orders, Level-2 lists and popularity, and reads the matching
// reply bodies into buffers the caller owns. A Req method takes a frame from Begin, fills its own
// fields from byte 2 on at fixed offsets and passes it to SendBuilt; a null frame gives 0. The
// Level-2 requests also give 0, before Begin is called, when HasLevel2Quotes says no. The Get
// methods check the body length before they copy. Ranking and popularity replies are also looked
// up in the shared stock store, so what they return depends on the securities loaded there.
int CHqProtocol::ReqRankingPage(const QuoteRequest& req, int kind, int entriesPerList)
{
    const bool newer = HqServer().NewerListProtocol();
    uint8_t* b = Begin(newer ? 1343 : 1205, newer ? 12 : 4);
    if (!b)
        return 0;
    b[2] = static_cast<uint8_t>(kind);
    // The field is one byte and a panel has 20 slots, so 50 goes out as 20 and -3 as 0.
    const uint8_t entries = static_cast<uint8_t>(std::clamp(entriesPerList, 0, 20));
    if (newer) {
        // The protocol number goes out low byte first, and the entry count moves from byte 3 to
        // byte 11 to make room for it.
        b[3] = static_cast<uint8_t>(HqServer().listProtocol);
        b[4] = static_cast<uint8_t>(HqServer().listProtocol >> 8);
        b[11] = entries;
    } else {
        b[3] = entries;
    }
    return SendBuilt(req);
}

int CHqProtocol::GetRankingPage(const uint8_t* body, int length, RankingPanel panels[9])
{
    if (!panels)
        return 0;
    // Cleared before the body is looked at, so a refused reply leaves empty panels instead of the
    // previous page.
    std::memset(panels, 0, 9 * sizeof(RankingPanel));
    if (!body || length < 1)
        return 0;
    // The count is a signed byte: 0x80 and above read as negative and, like 0, give a valid page
    // without entries.
    const int n = static_cast<int8_t>(body[0]);
    if (n <= 0)
        return 1;
    CStockDataStore* store = StockStore();
    for (int list = 0; list < 9; ++list) {
        RankingPanel& panel = panels[list];
        for (int k = 0; k < n; ++k) {
            // Nine lists of n entries follow each other, 15 bytes an entry. With n = 10, list 2
            // and k = 3 this is entry 23, at byte 1 + 23 * 15 = 346.
            const long at = 1 + (static_cast<long>(list) * n + k) * 15;
            // A body that ends early keeps the entries read so far and still counts as a success.
            if (at + 15 > length)
                return 1;
            // A panel has 20 slots whatever the server sends.
            if (panel.count >= 20)
                continue;
            // An entry is the market byte, six code bytes and two 4-byte values at 7 and 11. The
            // seventh byte of code stays zero to end the string.
            const uint8_t* e = body + at;
            char code[7] = {};
            std::memcpy(code, e + 1, 6);
            StockRecord* stock = store ? store->FindStock(code, e[0]) : nullptr;
            // Entries without a record or a stored close are left out and later ones move up, so
            // slot can be lower than k.
            if (!stock || stock->storedClose < 0.0001f)
                continue;
            const int slot = panel.count++;
            panel.market[slot] = e[0];
            std::memcpy(panel.code[slot], code, 7);
            std::memcpy(&panel.first[slot], e + 7, 4);
            std::memcpy(&panel.second[slot], e + 11, 4);
        }
    }
    return 1;
}

int CHqProtocol::ReqBigOrders(const QuoteRequest& req, uint32_t start, uint32_t minimumLots)
{
    uint8_t* b = Begin(4055, 14);
    if (!b)
        return 0;
    // Copied with memcpy because b + 2 need not be aligned for a 32-bit write.
    std::memcpy(b + 2, &start, 4);
    std::memcpy(b + 6, &minimumLots, 4);
    return SendBuilt(req);
}

// The body holds a 4-byte stamp, a 4-byte count and then records of 18 bytes. The stamp is handed
// out only when at least one record is.
int CHqProtocol::GetBigOrders(const uint8_t* body, int length, BigVolRecord* out, int maxRecords, int32_t* stamp)
{
    if (!body || length < 8)
        return 0;
    int32_t n;
    std::memcpy(&n, body + 4, 4);
    // The smallest limit wins: 100 announced, room for 50 and a body of 800 bytes give (800 - 8) /
    // 18 = 44 records. A negative count ends in the test below.
    const int count = std::min({n, maxRecords, (length - 8) / 18});
    if (count <= 0 || !out)
        return 0;
    // The records are copied as raw bytes, so BigVolRecord has to keep the 18-byte layout of the
    // reply.
    std::memcpy(out, body + 8, 18 * static_cast<size_t>(count));
    if (stamp)
        std::memcpy(stamp, body, 4);
    return count;
}

// ---- Level-2 tick by tick and rankings ----

namespace {

void Put16HqRankRequests(uint8_t* p, uint32_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
void Put32HqRankRequests(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

// All or nothing: a body shorter than size leaves out untouched, and bytes beyond size are
// ignored.
int CopyBlock(const uint8_t* body, int length, uint8_t* out, int size)
{
    if (!body || !out || length < size)
        return 0;
    std::memcpy(out, body, static_cast<size_t>(size));
    return 1;
}

} // namespace

int CHqProtocol::ReqL2TickByTickFirst(const QuoteRequest& req, const StockRecord* stock, uint32_t start)
{
    if (!stock || !HasLevel2Quotes())
        return 0;
    uint8_t* b = Begin(1360, 16);
    if (!b)
        return 0;
    Put16HqRankRequests(b + 2, stock->market);
    // The code field is six bytes; strnlen stops at a shorter code's terminator.
    std::memcpy(b + 4, stock->code, strnlen(stock->code, 6));
    Put32HqRankRequests(b + 10, start);
    return SendBuilt(req);
}

int CHqProtocol::GetL2TickByTickHead(const uint8_t* body, int length, const StockRecord* stock, int32_t* value)
{
    if (!body || length < 12 || !stock)
        return 0;
    // The reply names its security, market first with the low byte leading. A reply for another
    // security gives 0 and leaves value alone.
    if ((body[0] | body[1] << 8) != stock->market || std::memcmp(body + 2, stock->code, 6) != 0)
        return 0;
    if (value)
        std::memcpy(value, body + 8, 4);
    return 1;
}

int CHqProtocol::ReqL2TickByTick(const QuoteRequest& req, const StockRecord* stock, uint32_t start, int count,
                                 bool flag)
{
    if (!stock || !HasLevel2Quotes())
        return 0;
    // The flag changes only the request number; the fields are the same for both.
    uint8_t* b = Begin(flag ? 1361 : 1362, 16);
    if (!b)
        return 0;
    Put16HqRankRequests(b + 2, stock->market);
    std::memcpy(b + 4, stock->code, strnlen(stock->code, 6));
    Put32HqRankRequests(b + 10, start);
    // Only the low 16 bits go out, so a count of 70000 would be sent as 4464.
    Put16HqRankRequests(b + 14, static_cast<uint32_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::GetL2TickByTick(const uint8_t* body, int length, L2TradeRecord* out, int maxTrades, int32_t* value)
{
    if (!out || maxTrades <= 0)
        return 0;
    // Slots beyond the returned count therefore read as zeros, also when the body is refused.
    std::memset(out, 0, static_cast<size_t>(maxTrades) * sizeof(L2TradeRecord));
    if (!body || length < 6)
        return 0;
    // Unscrambled from a copy, so the reply reads the same every time.
    std::vector<uint8_t> plain(body, body + length);
    // The count and value are scrambled too, so this has to run before anything is read from
    // plain.
    for (uint8_t& c : plain)
        c ^= kL2TradeXor;
    // The count is signed: 0xFFFF reads as -1 and becomes 0 below. The value fills bytes 2 to 5
    // and the trades start at 6.
    const int16_t raw = static_cast<int16_t>(plain[0] | plain[1] << 8);
    const int n = std::min<int>(std::max<int>(raw, 0), maxTrades);
    if (value)
        std::memcpy(value, plain.data() + 2, 4);
    CHqReader in(plain.data(), plain.size(), 6);
    // A failed decode may have filled some records, so all are cleared again; value keeps what was
    // read.
    if (!DecodeL2Trades(in, out, n)) {
        std::memset(out, 0, static_cast<size_t>(maxTrades) * sizeof(L2TradeRecord));
        return 0;
    }
    return n;
}

namespace {

// Takes the result of Begin directly, so the three callers leave the null test to this function.
int RankingRequest(uint8_t* b, int kind, int value)
{
    if (!b)
        return 0;
    Put16HqRankRequests(b + 2, static_cast<uint32_t>(kind));
    Put16HqRankRequests(b + 4, static_cast<uint32_t>(value));
    return 1;
}

} // namespace

int CHqProtocol::ReqL2OrderRanking(const QuoteRequest& req, int kind, int value)
{
    return HasLevel2Quotes() && RankingRequest(Begin(1370, 10), kind, value) ? SendBuilt(req) : 0;
}
int CHqProtocol::ReqL2CancelRanking(const QuoteRequest& req, int kind, int value)
{
    return HasLevel2Quotes() && RankingRequest(Begin(1371, 10), kind, value) ? SendBuilt(req) : 0;
}
int CHqProtocol::ReqL2CumCancelRanking(const QuoteRequest& req, int kind, int value)
{
    return HasLevel2Quotes() && RankingRequest(Begin(1372, 10), kind, value) ? SendBuilt(req) : 0;
}
int CHqProtocol::ReqL2IndustryTurnover(const QuoteRequest& req, int value)
{
    if (!HasLevel2Quotes())
        return 0;
    uint8_t* b = Begin(1373, 8);
    if (!b)
        return 0;
    Put16HqRankRequests(b + 2, static_cast<uint32_t>(value));
    return SendBuilt(req);
}

int CHqProtocol::GetL2OrderRanking(const uint8_t* body, int length, uint8_t out280[280])
{
    return CopyBlock(body, length, out280, 280);
}
int CHqProtocol::GetL2CancelRanking(const uint8_t* body, int length, uint8_t out320[320])
{
    return CopyBlock(body, length, out320, 320);
}
int CHqProtocol::GetL2CumCancelRanking(const uint8_t* body, int length, uint8_t out200[200])
{
    return CopyBlock(body, length, out200, 200);
}
// Needs 4 + 120 + 500 = 624 bytes, and writes none of the three outputs when the body is shorter.
int CHqProtocol::GetL2IndustryTurnover(const uint8_t* body, int length, int32_t* value, uint8_t first120[120],
                                       uint8_t second500[500])
{
    if (!body || length < 624 || !value || !first120 || !second500)
        return 0;
    std::memcpy(value, body, 4);
    std::memcpy(first120, body + 4, 120);
    std::memcpy(second500, body + 124, 500);
    return 1;
}

int CHqProtocol::ReqPopularity(const QuoteRequest& req) { return Begin(4051, 4) ? SendBuilt(req) : 0; }

int CHqProtocol::GetPopularity(const uint8_t* body, int length, HqPopularity* out)
{
    if (!body || !out || length < 3565)
        return 0;
    std::memcpy(out->values, body, 12);
    // The text fills its 20 bytes without a terminator, so one is added. Byte 32 of the body is
    // not read.
    std::memcpy(out->text, body + 12, 20);
    out->text[20] = 0;
    CStockDataStore* store = StockStore();
    for (int list = 0; list < 4; ++list) {
        int16_t count;
        std::memcpy(&count, body + 33 + 2 * list, 2);
        // A list takes 80 * 11 = 880 bytes however few entries it uses. Entry 2 of list 1 is at 41
        // + 880 + 22 = 943, and the four lists end at 3561.
        count = static_cast<int16_t>(std::clamp<int>(count, 0, 80));
        out->counts[list] = count;
        for (int k = 0; k < count; ++k) {
            const uint8_t* e = body + 41 + 880 * list + 11 * k;
            char code[7] = {};
            std::memcpy(code, e + 1, 6);
            StockRecord* stock = store ? store->FindStock(code, e[0]) : nullptr;
            const int16_t number = stock ? store->GetNumberOf(stock) : -1;
            // One unknown code gives up the whole reply. Earlier lists stay filled, this one is
            // emptied, and later counts and the closing text keep their old contents.
            if (number < 0) {
                out->counts[list] = 0;
                return 0;
            }
            out->numbers[list][k] = number;
            std::memcpy(&out->entryValues[list][k], e + 7, 4);
        }
    }
    int32_t closing;
    std::memcpy(&closing, body + 3561, 4);
    const int64_t avail = length - 3565;
    // The announced length is cut to the bytes present: a body of 3600 with 100 announced gives
    // 35.
    closing = static_cast<int32_t>(std::clamp<int64_t>(closing, 0, avail));
    out->closing.assign(reinterpret_cast<const char*>(body + 3565), static_cast<size_t>(closing));
    return 1;
}
