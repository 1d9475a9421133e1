// Market-data requests on the main quote link and the parsers that store
// their replies in the security table, the caches and the history files.

#include "terminal/link/HqProtocol.h"

#include "platform/base/ByteOrder.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/EtfTable.h"
#include "terminal/view/PeerQuotePacket.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The value is narrowed to its low 16 bits, so a negative int that a caller has cast to uint32_t
// goes out in two's complement: -1 becomes 0xFFFF.
void Put16HqMarketRequests(uint8_t* p, uint32_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
void Put32HqMarketRequests(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }
// Copies at most six characters and no terminator. A shorter code leaves the rest of its field
// untouched.
void PutCode(uint8_t* p, const char* code) { std::memcpy(p, code, strnlen(code, 6)); }

// The record's place in its exchange, its security number (GetNumberOf)
// given.
int16_t Position(CStockDataStore* store, const StockRecord* stock, int16_t number)
{
    // Only markets 0 and 1 have a place here, and a negative number means the record isn't in the
    // table. Callers take -1 as "do not store".
    if (!store || (stock->market != 0 && stock->market != 1) || number < 0)
        return -1;
    // The place is the distance from the exchange's first record, so it holds only while the
    // records of one exchange lie next to each other. A record five after the first gives 5.
    const StockRecord* first = store->GetStockInMarket(stock->market, 0);
    return first ? static_cast<int16_t>(stock - first) : -1;
}

int16_t Position(CStockDataStore* store, const StockRecord* stock)
{
    return store ? Position(store, stock, store->GetNumberOf(stock)) : -1;
}

// A security found in the table by the market byte and code of a reply.
StockRecord* Known(const char* key8)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return nullptr;
    // Byte 0 of the key is the market and bytes 1 to 6 are the code. The seventh zero byte
    // terminates the code for the lookup.
    char code[7] = {};
    std::memcpy(code, key8 + 1, 6);
    return store->FindStock(code, static_cast<uint8_t>(key8[0]));
}

// GetNumberByCodeInMarket of a reply's key, from the record FindStock gave
// for it (stockNumber its GetNumberOf) when that has the key's code exactly:
// the first record of a folded code that carries the exact code is also the
// first of the exact code.
int16_t ItemNumber(CStockDataStore* store, const StockRecord* stock, int16_t stockNumber, const char* key8)
{
    if (!store)
        return -1;
    char code[8] = {};
    std::memcpy(code, key8 + 1, 6);
    const auto market = static_cast<uint8_t>(key8[0]);
    // The shortcut saves a second table search. A null stock, as the level-2 path of GetMultiQuote
    // passes, goes to the lookup below, and so does a record whose code differs from the key's.
    if (stock && (market == 0 || market == 1) && std::strncmp(code, stock->code, sizeof code) == 0)
        return stockNumber;
    return store->GetNumberByCodeInMarket(code, market);
}

// Passes a stored quote on to the peer window when it belongs to the security the peer state
// names. firstSent is set for a matching quote even when no window is attached.
void PeerCheck(const StockRecord* stock, const QuoteSnapshot& quote)
{
    PeerQuoteState& peer = PeerQuote();
    if (!peer.code[0] || peer.market != stock->market || std::strncmp(peer.code, stock->code, 6) != 0)
        return;
    if (peer.peer)
        SendQuoteToPeerWindow(peer.peer, quote);
    peer.firstSent = 1;
}

// StoreQuote of a record whose security number is known.
void StoreQuoteOf(CStockDataStore* store, StockRecord* stock, int16_t number, const QuoteSnapshot& quote,
                  const DeepBookRecord* deep = nullptr)
{
    // A record without a place in market 0 or 1 is dropped here, before both the table and the
    // peer window, so the peer isn't sent a quote that the table didn't take.
    const int16_t pos = Position(store, stock, number);
    if (pos < 0)
        return;
    store->SetQuote(stock->market, pos, quote, deep);
    PeerCheck(stock, quote);
}

// For callers that don't have the security number yet; it is looked up here. Without a store the
// number is -1 and nothing is stored.
void StoreQuote(StockRecord* stock, const QuoteSnapshot& quote, const DeepBookRecord* deep = nullptr)
{
    CStockDataStore* store = StockStore();
    StoreQuoteOf(store, stock, store ? store->GetNumberOf(stock) : -1, quote, deep);
}

// Chooses the request code when a quote is asked for and the item layout when the reply is parsed.
// Both sides read the current server's flags, so request and reply have to meet the same server
// state.
bool ThreeDecimalServer() { return HqServer().flags & 0x08; }


std::vector<uint8_t> Unscrambled(const uint8_t* body, int length, uint8_t value)
{
    // Unscrambled from a copy: the reply area stays as it came and a second
    // parse reads the same values.
    std::vector<uint8_t> copy(body, body + length);
    for (uint8_t& b : copy)
        b ^= value;
    return copy;
}

// Builds one 11-byte request entry: market, six code characters and a four-byte stamp. The stamp
// comes from the quote the table holds now; it stays zero for a security the table doesn't know.
HqL2Entry L2EntryOf(CStockDataStore* store, int market, const char* code)
{
    HqL2Entry e{};
    e.market = static_cast<uint8_t>(market);
    std::memcpy(e.code, code, strnlen(code, 6));
    char text[7] = {};
    std::memcpy(text, code, strnlen(code, 6));
    if (StockRecord* s = store ? store->FindStock(text, market) : nullptr) {
        QuoteSnapshot q{};
        store->GetQuote(s, &q);
        std::memcpy(e.stamp, q.level2Stamp, 4);
    }
    return e;
}


} // namespace

// Callers test this before they write a cache or history file. A code shorter than six characters
// fails at its terminator, so the loop doesn't read past it; separators and dots fail too.
bool IsSafeSecurityCode(const char* code)
{
    // Codes become file names: six characters of letters and digits only.
    for (int i = 0; i < 6; ++i) {
        const char c = code[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// Returns 0 when nothing was sent. A level-2 security goes out as a one-entry level-2 request, and
// GetStockQuote makes the same IsLevel2Stock test to choose its parser.
int CHqProtocol::ReqStockQuote(const QuoteRequest& req, const StockRecord* stock)
{
    if (!stock)
        return 0;
    if (IsLevel2Stock(stock)) {
        const HqL2Entry e = L2EntryOf(StockStore(), stock->market, stock->code);
        return ReqL2Quotes(req, &e, 1);
    }
    uint8_t* b = Begin(ThreeDecimalServer() ? 1328 : 1311, 10);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    return SendBuilt(req);
}

int CHqProtocol::ReqMultiQuote(const QuoteRequest& req, const HqSecurityKey* keys, int count)
{
    // With level-2 rights the whole list goes out as level-2 entries, whatever the single
    // securities are. GetMultiQuote tests the same right, so the two have to change together.
    if (HasLevel2Quotes() && keys && count > 0) {
        std::vector<HqL2Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(L2EntryOf(StockStore(), keys[i].market, keys[i].code));
        return ReqL2Quotes(req, entries.data(), count);
    }
    return BuildKeys(req, ThreeDecimalServer() ? 1329 : 1313, keys, count);
}

// Older list protocols get the plain key list under code 1315. Newer ones get a 12-byte head with
// the protocol number and the count, then seven bytes for each security.
int CHqProtocol::ReqQuoteList(const QuoteRequest& req, const HqSecurityKey* keys, int count)
{
    if (!HqServer().NewerListProtocol())
        return BuildKeys(req, 1315, keys, count);
    if (!keys || count <= 0)
        return 0;
    // A list too long for the send buffer is cut without notice, and the shortened count is what
    // the server is told. Three securities need 12 + 21 = 33 bytes.
    count = std::min(count, (kSendBufferSize - 12) / 7);
    uint8_t* b = Begin(1342, 12 + 7 * count);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, static_cast<uint32_t>(HqServer().listProtocol));
    Put16HqMarketRequests(b + 10, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        // Item i starts at 12 + 7 * i with its market byte, and the code follows. For item 1 the
        // market is at 19 and the code at 20 to 25.
        b[12 + 7 * i] = keys[i].market;
        PutCode(b + 13 + 7 * i, keys[i].code);
    }
    return SendBuilt(req);
}

int CHqProtocol::ReqSortedList(const QuoteRequest& req, int category, int sortField, int firstRow, int rows, int order)
{
    const bool newer = HqServer().NewerListProtocol();
    // Three generations of the request: 1341 with 20 bytes for the newer list protocol, otherwise
    // 1316 when server flag 0x04 is set, otherwise 1314. The last two share the 12-byte form.
    uint8_t* b = Begin(newer ? 1341 : (HqServer().flags & 0x04) ? 1316 : 1314, newer ? 20 : 12);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, static_cast<uint32_t>(category));
    Put16HqMarketRequests(b + 4, static_cast<uint32_t>(sortField));
    Put16HqMarketRequests(b + 6, static_cast<uint32_t>(firstRow));
    // The row count is held to 0 to 80 before it is narrowed: 200 is sent as 80 and -5 as 0.
    Put16HqMarketRequests(b + 8, static_cast<uint32_t>(std::clamp(rows, 0, 80)));
    Put16HqMarketRequests(b + 10, static_cast<uint32_t>(order));
    // This word lies beyond the 12-byte form, so it may be written only when the 20-byte form was
    // begun.
    if (newer)
        Put16HqMarketRequests(b + 12, static_cast<uint32_t>(HqServer().listProtocol));
    return SendBuilt(req);
}

int CHqProtocol::GetStockQuote(const uint8_t* body, int length, StockRecord* stock, QuoteSnapshot* quote)
{
    if (!body || length <= 0 || !stock || !quote)
        return 0;
    if (IsLevel2Stock(stock)) {
        // The level-2 parser writes its item to the security table, and the caller's quote is then
        // read back from there. No output buffer is needed, but the limit of 1 still lets one item
        // through.
        GetL2Quotes(body, length, nullptr, 1);
        if (CStockDataStore* store = StockStore())
            store->GetQuote(stock, quote);
        return 1;
    }
    std::memset(quote, 0, sizeof *quote);
    // Has to follow the memset, which would clear it. The decoder so starts from a previous close
    // that is small but not zero.
    quote->prevClose = 0.0001f;
    CHqReader in(body, static_cast<size_t>(length));
    // The item carries its own key; the quote goes to the caller's security.
    if (!DecodeSnapshot(in, quote, true, ThreeDecimalServer()))
        return 0;
    StoreQuote(stock, *quote);
    PeerQuoteState& peer = PeerQuote();
    // Once a quote for another security has come in on this path, the peer window is detached, and
    // PeerCheck stops sending to it until a window is set again.
    if (peer.code[0] && (peer.market != stock->market || std::strncmp(peer.code, stock->code, 6) != 0))
        peer.peer = nullptr;
    return 1;
}

// For callers that don't need security numbers; the null pointer switches that output off.
int CHqProtocol::GetMultiQuote(const uint8_t* body, int length, KeyedSnapshot* out, int maxItems)
{
    return GetMultiQuote(body, length, out, maxItems, nullptr);
}

// Stores each decoded item whose security is known, and copies the first maxItems to out and
// numbers. Either output may be null. The result counts the items the caller may read, which can
// be fewer than were stored.
int CHqProtocol::GetMultiQuote(const uint8_t* body, int length, KeyedSnapshot* out, int maxItems, int16_t* numbers)
{
    if (!body || length < 2)
        return 0;
    if (HasLevel2Quotes()) {
        // The count is still scrambled here, so both bytes are XORed before they are joined, low
        // byte first. Room is made for every announced item because GetL2Quotes stores only as
        // many as its limit allows; a limit of maxItems would leave the rest out of the table.
        std::vector<L2Quote> items(static_cast<size_t>((body[0] ^ kL2QuoteXor) | (body[1] ^ kL2QuoteXor) << 8));
        const int n = std::min(GetL2Quotes(body, length, items.data(), static_cast<int>(items.size())),
                               std::max(maxItems, 0));
        for (int i = 0; out && i < n; ++i) {
            std::memcpy(out[i].key, items[i].key, 8);
            out[i].quote = items[i].quote;
        }
        // GetL2Quotes hands back no table records, so each number is looked up from the item's
        // key.
        for (int i = 0; numbers && i < n; ++i)
            numbers[i] = ItemNumber(StockStore(), nullptr, -1, items[i].key);
        return n;
    }
    // The count is the second word, as in the list replies; the first
    // word carries nothing for the terminal.
    if (length < 4)
        return 0;
    CHqReader in(body, static_cast<size_t>(length), 4);
    // Little-endian: the bytes 2C 01 give 0x012C, which is 300 items.
    const int n = body[2] | body[3] << 8;
    CStockDataStore* store = StockStore();
    int done = 0;
    for (int i = 0; i < n; ++i) {
        KeyedSnapshot item{};
        // Items have no fixed place to resume from, so the first one that fails ends the loop.
        // Those decoded before it stay stored and counted.
        if (!DecodeKeyedSnapshot(in, &item, true, ThreeDecimalServer()))
            break;
        if (out && done < maxItems)
            out[done] = item;
        StockRecord* stock = Known(item.key);
        const int16_t number = stock && store ? store->GetNumberOf(stock) : -1;
        // Uses the same index as out[done], so it has to stay before the increment. A security
        // missing from the table is still counted, which keeps both outputs in step.
        if (numbers && done < maxItems)
            numbers[done] = ItemNumber(store, stock, number, item.key);
        ++done;
        if (stock)
            StoreQuoteOf(store, stock, number, item.quote);
    }
    // done also counts items beyond the caller's buffer. The cap keeps the caller from reading
    // entries that were not filled.
    return std::min(done, std::max(maxItems, 0));
}

int CHqProtocol::GetListQuotes(const uint8_t* body, int length, ListItem* out, int maxItems)
{
    if (!body || length < 4)
        return 0;
    const int n = body[2] | body[3] << 8;
    CHqReader in(body, static_cast<size_t>(length), 4);
    int done = 0;
    for (int i = 0; i < n; ++i) {
        ListItem item{};
        if (!DecodeListItem(in, &item, true))
            break;
        // done moves on only when an item is copied. A null out therefore returns 0 and a full
        // buffer returns maxItems, while the loop goes on storing the remaining items.
        if (out && done < maxItems)
            out[done++] = item;
        StockRecord* stock = Known(item.key);
        if (!stock)
            continue;
        StoreQuote(stock, item.quote);
        uint8_t* r = reinterpret_cast<uint8_t*>(stock);
        // The field at offset 66 is two bytes wide and the next one starts at 68. The value is
        // narrowed first so that the copy can't run into its neighbour.
        const int16_t v1 = item.value1;
        const int32_t v6 = item.value6;
        // These are raw byte offsets into StockRecord, so a change to that layout has to be
        // followed here. GetSupplement writes offset 66 and 68 to 79 as well; whichever reply
        // comes last wins.
        std::memcpy(r + 66, &v1, 2);
        std::memcpy(r + 68, &item.value2, 4);
        std::memcpy(r + 72, &item.value3, 4);
        std::memcpy(r + 76, &item.value4, 4);
        std::memcpy(r + 224, &item.value5, 4);
        std::memcpy(r + 220, &v6, 4);
    }
    return done;
}

int CHqProtocol::ReqMinuteTrend(const QuoteRequest& req, const StockRecord* stock, bool flag)
{
    if (!stock)
        return 0;
    // GetMinuteTrend asks NeedsExsolvedMinuteRequest again to choose its decoding, so the answer
    // for a security must be the same at request and reply.
    uint8_t* b = Begin(NeedsExsolvedMinuteRequest(stock) ? 1326 : 1309, 14);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    Put16HqMarketRequests(b + 10, flag ? 1 : 0);
    return SendBuilt(req);
}

int CHqProtocol::GetMinuteTrend(const uint8_t* body, int length, const StockRecord* stock, MinutePoint* block)
{
    if (!body || length < 4 || !stock || !block)
        return 0;
    // block has to hold 240 points whatever the reply announces. All of them are cleared first, so
    // minutes the reply doesn't cover stay zero apart from their stamps.
    const int n = std::min(body[0] | body[1] << 8, 240);
    std::memset(block, 0, 240 * sizeof(MinutePoint));
    CHqReader in(body, static_cast<size_t>(length), 4);
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    DecodeMinuteSeries(in, block, stock->priceDecimals, code, stock->market, n, NeedsExsolvedMinuteRequest(stock));
    // Stamps are minutes after midnight in two halves: point 0 is 570 (9:30), 119 is 689 (11:29),
    // 120 is 780 (13:00) and 239 is 899 (14:59). All 240 are stamped, also those beyond n.
    for (int i = 0; i < 240; ++i)
        block[i].minute = static_cast<uint16_t>(i < 120 ? 570 + i : 780 + i - 120);
    if (IsSafeSecurityCode(stock->code))
        WriteMinuteDataCache(stock, block);
    return n;
}

int CHqProtocol::ReqTicks(const QuoteRequest& req, const StockRecord* stock, int first, int count, bool flag)
{
    if (!stock)
        return 0;
    // The flag chooses only the request code; both requests have the same 14-byte body. first and
    // count are sent as 16-bit values.
    uint8_t* b = Begin(flag ? 4037 : 1327, 14);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    Put16HqMarketRequests(b + 10, static_cast<uint32_t>(first));
    Put16HqMarketRequests(b + 12, static_cast<uint32_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::GetTicks(const uint8_t* body, int length, const StockRecord* stock, TickRecord* out, int maxTicks,
                          bool store)
{
    if (!out || maxTicks <= 0)
        return 0;
    // Cleared before the body is tested, so that a missing or too short reply leaves zeros and not
    // the ticks of an earlier call.
    std::memset(out, 0, static_cast<size_t>(maxTicks) * sizeof(TickRecord));
    if (!body || length < 2 || !stock)
        return 0;
    // The count is read as signed: FF FF becomes -1 and then 0, not 65535.
    const int16_t raw = static_cast<int16_t>(body[0] | body[1] << 8);
    const int n = std::min<int>(std::max<int>(raw, 0), maxTicks);
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    const bool index = IsIndexCode(code, stock->market) != 0;
    CHqReader in(body, static_cast<size_t>(length), 2);
    // Prices run on from tick to tick: a reply cut short gives nothing.
    int count = n;
    if (!DecodeTicks(in, out, stock->priceDecimals, n, true, index)) {
        std::memset(out, 0, static_cast<size_t>(maxTicks) * sizeof(TickRecord));
        count = 0;
    }
    if (store && count > 0 && IsSafeSecurityCode(stock->code)) {
        // The cache block has a fixed 180 ticks. A shorter reply is padded with zeros, and from a
        // longer one the first 180 are kept.
        TickRecord cache[180] = {};
        std::memcpy(cache, out, static_cast<size_t>(std::min(count, 180)) * sizeof(TickRecord));
        WriteTickDataCache(stock, cache);
    }
    return count;
}

int CHqProtocol::ReqBidAskDetail(const QuoteRequest& req, const StockRecord* stock, int first, int count)
{
    if (!stock)
        return 0;
    // Every server and security gets the same request code here, unlike the tick and minute
    // requests.
    uint8_t* b = Begin(4013, 14);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    Put16HqMarketRequests(b + 10, static_cast<uint32_t>(first));
    Put16HqMarketRequests(b + 12, static_cast<uint32_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::GetBidAskDetail(const uint8_t* body, int length, const StockRecord* stock, BidAskDetail* out,
                                 int maxDetails, bool store)
{
    if (!out || maxDetails <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>(maxDetails) * sizeof(BidAskDetail));
    if (!body || length < 2 || !stock)
        return 0;
    const int16_t raw = static_cast<int16_t>(body[0] | body[1] << 8);
    // Never more than the caller's buffer holds.
    const int n = std::min<int>(std::max<int>(raw, 0), maxDetails);
    CHqReader in(body, static_cast<size_t>(length), 2);
    int count = 0;
    // Records are decoded one by one, so a reply cut short keeps the complete ones before the
    // break. GetTicks in the same case discards everything.
    for (; count < n; ++count)
        if (!DecodeBidAskDetails(stock, in, out + count, 1))
            break;
    if (store && count > 0 && IsSafeSecurityCode(stock->code)) {
        // The cache block holds 20 records, padded with zeros or cut to the first 20.
        BidAskDetail cache[20] = {};
        std::memcpy(cache, out, static_cast<size_t>(std::min(count, 20)) * sizeof(BidAskDetail));
        WriteTbsCache(stock, cache);
    }
    return count;
}

// Unlike the other requests, this one returns 0 when the request went out and -1 when it could
// not.
int CHqProtocol::ReqKLine(const QuoteRequest& req, const StockRecord* stock, int first, int count, int period,
                          int multiple)
{
    if (!stock)
        return -1;
    // Periods 10 and 11 are asked only from servers with the three-decimal flag. For others
    // nothing is sent, and the result is still 0, not an error.
    if (!ThreeDecimalServer() && (period == 10 || period == 11))
        return 0;
    uint8_t* b = Begin(NeedsExsolvedQuoteRequest(stock) ? 1325 : 1324, 18);
    if (!b)
        return -1;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    Put16HqMarketRequests(b + 10, static_cast<uint32_t>(period));
    Put16HqMarketRequests(b + 12, static_cast<uint32_t>(multiple));
    Put16HqMarketRequests(b + 14, static_cast<uint32_t>(first));
    Put16HqMarketRequests(b + 16, static_cast<uint32_t>(count));
    return SendBuilt(req) ? 0 : -1;
}

int CHqProtocol::GetKLine(const uint8_t* body, int length, const StockRecord* stock, KLineBar* out, int maxBars,
                          int period, int first)
{
    if (!body || length < 2 || !stock || !out || maxBars <= 0)
        return 0;
    const int16_t raw = static_cast<int16_t>(body[0] | body[1] << 8);
    // The signed count may be negative; the test below then ends the call before n becomes a size
    // for memset.
    const int n = std::min<int>(raw, maxBars);
    if (n <= 0)
        return 0;
    CHqReader in(body, static_cast<size_t>(length), 2);
    const bool three = NeedsExsolvedQuoteRequest(stock) != 0;
    // Each open runs on from the bar before: a reply cut short gives nothing.
    std::memset(out, 0, static_cast<size_t>(n) * sizeof(KLineBar));
    if (!DecodeKLineBars(stock, in, out, n, three)) {
        std::memset(out, 0, static_cast<size_t>(n) * sizeof(KLineBar));
        return 0;
    }
    const int count = n;
    // Only periods 4 to 6 are cached, in numbered blocks that start at 1. With a block size of
    // 100, first = 0 would go to block 1 and first = 250 to block 3. A negative first has no
    // block.
    if (count > 0 && period >= 4 && period <= 6 && first >= 0 && IsSafeSecurityCode(stock->code))
        SaveCachedKLines(stock, stock->market, out, count, period, first / GetDownloadBlockSize() + 1);
    return count;
}

int CHqProtocol::ReqDownloadData(const QuoteRequest& req, const StockRecord* stock, uint32_t fromDate, uint32_t toDate,
                                 int kind)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(4040, 20);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    // Both dates are four-byte values, so the kind lands at offset 18 and the request takes 20
    // bytes.
    Put32HqMarketRequests(b + 10, fromDate);
    Put32HqMarketRequests(b + 14, toDate);
    Put16HqMarketRequests(b + 18, static_cast<uint32_t>(kind));
    return SendBuilt(req);
}

// Reads a two-byte kind, a four-byte size in bytes and then 32-byte records, and passes them to
// the merge for that kind. The result tells the caller whether the download may go on, not how
// many records came.
int CHqProtocol::GetDownloadData(const uint8_t* body, int length, const StockRecord* stock)
{
    if (!body || length < 6 || !stock)
        return 0;
    const int kind = body[0] | body[1] << 8;
    uint32_t bytes;
    std::memcpy(&bytes, body + 2, 4);
    // Only the records that are all in the body.
    const uint32_t avail = static_cast<uint32_t>(length - 6);
    // The smaller of the announced and the received size counts, and a partial record is dropped:
    // 100 bytes announced with 70 received gives 70 / 32 = 2 records.
    const int count = static_cast<int>(std::min(bytes, avail) / 32);
    // Nothing to merge isn't a failure: 1 lets the download carry on with the next piece.
    if (count <= 0 || !IsSafeSecurityCode(stock->code))
        return 1;
    // The records start at offset 6 of the body, which needn't be aligned for the record types.
    // The vector's own buffer is, and the casts below rely on it.
    std::vector<uint8_t> records(body + 6, body + 6 + 32 * static_cast<size_t>(count));
    // 0 when a merge failed or the user refused to go on: the download stops.
    if (kind == 4)
        return MergeDownloadedDayLines(stock, records.data(), count, 4);
    if (kind == 20)
        return MergeDownloadedExDayLines(stock, reinterpret_cast<const ExdayRecord*>(records.data()), count);
    if (kind == 0)
        return MergeDownloaded5MinLines(stock, reinterpret_cast<const Min5FileRecord*>(records.data()), count, 0);
    // A kind without a merge of its own is skipped and doesn't stop the download.
    return 1;
}

// ---- Level-2 ----


int CHqProtocol::ReqL2Quotes(const QuoteRequest& req, const HqL2Entry* entries, int count)
{
    if (!entries || count <= 0)
        return 0;
    // Entries beyond the send buffer are dropped and the count is lowered to match. Three entries
    // need 4 + 33 = 37 bytes.
    count = std::min(count, (kSendBufferSize - 4) / 11);
    uint8_t* b = Begin(1318, 4 + 11 * count);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, static_cast<uint32_t>(count));
    // The entries are copied as one block, so HqL2Entry must stay exactly 11 bytes with no
    // padding; anything else would shift each entry after the first.
    std::memcpy(b + 4, entries, 11 * static_cast<size_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::ReqL2OrderQueues(const QuoteRequest& req, const HqL2Entry* entries, int count)
{
    // Order queues have no ordinary counterpart to fall back on, so without level-2 rights nothing
    // is sent.
    if (!HasLevel2Quotes() || !entries || count <= 0)
        return 0;
    count = std::min(count, (kSendBufferSize - 4) / 11);
    uint8_t* b = Begin(1319, 4 + 11 * count);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, static_cast<uint32_t>(count));
    std::memcpy(b + 4, entries, 11 * static_cast<size_t>(count));
    return SendBuilt(req);
}

// Decodes up to maxItems quotes and stores each known one with its deep book. out may be null when
// only the table matters, but maxItems still limits how many are decoded and stored.
int CHqProtocol::GetL2Quotes(const uint8_t* body, int length, L2Quote* out, int maxItems)
{
    if (!body || length < 2)
        return 0;
    const std::vector<uint8_t> plain = Unscrambled(body, length, kL2QuoteXor);
    // The count is taken from the unscrambled copy; the same bytes in body would give a wrong
    // number.
    const int n = std::min(plain[0] | plain[1] << 8, std::max(maxItems, 0));
    CHqReader in(plain.data(), plain.size(), 2);
    int done = 0;
    for (; done < n; ++done) {
        L2Quote item;
        if (!DecodeL2Quote(in, &item))
            break;
        if (out)
            out[done] = item;
        if (StockRecord* stock = Known(item.key))
            StoreQuote(stock, item.quote, &item.deep);
    }
    return done;
}

int CHqProtocol::GetL2OrderQueues(const uint8_t* body, int length, KeyedOrderQueue* out, int maxItems)
{
    if (!body || length < 2)
        return 0;
    const std::vector<uint8_t> plain = Unscrambled(body, length, kL2QuoteXor);
    const int n = std::min(plain[0] | plain[1] << 8, std::max(maxItems, 0));
    CHqReader in(plain.data(), plain.size(), 2);
    CStockDataStore* store = StockStore();
    int done = 0;
    for (; done < n; ++done) {
        KeyedOrderQueue item;
        if (!DecodeOrderQueue(in, &item))
            break;
        if (out)
            out[done] = item;
        if (StockRecord* stock = Known(item.key)) {
            const int16_t pos = Position(store, stock);
            // A security outside markets 0 and 1 has no place in the table. Its queue still
            // reaches the caller through out.
            if (pos >= 0)
                store->SetQuoteExtra(stock->market, pos, item.queue);
        }
    }
    return done;
}

// ---- past days and series ----

namespace {

// Gives the 240 points the same stamps as GetMinuteTrend: 570 to 689, then 780 to 899. The two
// formulas have to stay equal, since both kinds of series end up in minute files.
void StampMinutes(MinutePoint* block)
{
    for (int i = 0; i < 240; ++i)
        block[i].minute = static_cast<uint16_t>(i < 120 ? 570 + i : 780 + i - 120);
}

// Reads a signed little-endian count and holds it between 0 and maxCount. The caller must have
// checked that body has at least two bytes.
int ClampedI16(const uint8_t* body, int maxCount)
{
    const int16_t raw = static_cast<int16_t>(body[0] | body[1] << 8);
    return std::min<int>(std::max<int>(raw, 0), std::max(maxCount, 0));
}

} // namespace

int CHqProtocol::ReqHistMinuteTrend(const QuoteRequest& req, const StockRecord* stock, uint32_t date)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(NeedsExsolvedMinuteRequest(stock) ? 4036 : 4020, 13);
    if (!b)
        return 0;
    Put32HqMarketRequests(b + 2, date);
    // Here the market takes one byte and not two, so the code starts at 7 and the request is 13
    // bytes long.
    b[6] = stock->market;
    PutCode(b + 7, stock->code);
    return SendBuilt(req);
}

int CHqProtocol::GetHistMinuteTrend(const uint8_t* body, int length, const StockRecord* stock, MinutePoint* block,
                                    int32_t* value, int32_t date)
{
    if (!body || length < 6 || !stock || !block)
        return 0;
    const int n = std::min(body[0] | body[1] << 8, 240);
    int32_t v;
    std::memcpy(&v, body + 2, 4);
    // Handed out before the points are decoded, so the caller gets it even when the series fails
    // and the result is 0.
    if (value)
        *value = v;
    std::memset(block, 0, 240 * sizeof(MinutePoint));
    CHqReader in(body, static_cast<size_t>(length), 6);
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    // A series that breaks off is cleared completely, so neither the caller nor the history file
    // gets part of a day.
    if (!DecodeMinuteSeries(in, block, stock->priceDecimals, code, stock->market, n,
                            NeedsExsolvedMinuteRequest(stock))) {
        std::memset(block, 0, 240 * sizeof(MinutePoint));
        return 0;
    }
    // Has to come before the file is written, so that the stored record carries the minute stamps.
    StampMinutes(block);
    if (date > 0 && IsSafeSecurityCode(stock->code)) {
        std::vector<uint8_t> probe(6240);
        // The probe buffer serves only to find out whether this date is already held. A day that
        // is there isn't written again.
        if (!ReadMinuteDataCache(stock, probe.data(), date, nullptr))
            WriteZstRecord(stock, date, v, block);
    }
    return n;
}

int CHqProtocol::ReqMinutePairSeries(const QuoteRequest& req, const StockRecord* stock)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(1307, 10);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    return SendBuilt(req);
}

// All or nothing: the result is n or 0. out isn't cleared on failure, so its contents mean
// something only when the result is above 0.
int CHqProtocol::GetMinutePairSeries(const uint8_t* body, int length, int maxPairs, IntPair* out)
{
    if (!body || length < 2 || !out || maxPairs <= 0)
        return 0;
    const int n = std::min(body[0] | body[1] << 8, maxPairs);
    CHqReader in(body, static_cast<size_t>(length), 2);
    return DecodeIntPairs(in, out, n) ? n : 0;
}

int CHqProtocol::ReqMinuteValueSeries(const QuoteRequest& req, const StockRecord* stock)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(1308, 10);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    return SendBuilt(req);
}

// Works like GetMinutePairSeries, but the decoder also needs the code and the market. out isn't
// cleared on failure here either.
int CHqProtocol::GetMinuteValueSeries(const uint8_t* body, int length, const StockRecord* stock, int maxValues,
                                      float* out)
{
    if (!body || length < 2 || !stock || !out || maxValues <= 0)
        return 0;
    const int n = std::min(body[0] | body[1] << 8, maxValues);
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    CHqReader in(body, static_cast<size_t>(length), 2);
    return DecodeValueSeries(in, out, code, stock->market, n) ? n : 0;
}

int CHqProtocol::ReqHistTicks(const QuoteRequest& req, const StockRecord* stock, uint32_t date, int first, int count)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(NeedsExsolvedMinuteRequest(stock) ? 4038 : 4021, 18);
    if (!b)
        return 0;
    // The historical requests put the date first, which moves the market to 6 and the code to 8,
    // four bytes later than in the requests for the current day.
    Put32HqMarketRequests(b + 2, date);
    Put16HqMarketRequests(b + 6, stock->market);
    PutCode(b + 8, stock->code);
    Put16HqMarketRequests(b + 14, static_cast<uint32_t>(first));
    Put16HqMarketRequests(b + 16, static_cast<uint32_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::GetHistTicks(const uint8_t* body, int length, const StockRecord* stock, TickRecord* out,
                              int maxTicks, int32_t* value)
{
    if (!out || maxTicks <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>(maxTicks) * sizeof(TickRecord));
    if (!body || length < 6 || !stock)
        return 0;
    const int n = ClampedI16(body, maxTicks);
    // Copied out before the ticks are decoded; a failed decode clears the ticks but leaves this
    // value with the caller.
    if (value)
        std::memcpy(value, body + 2, 4);
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    CHqReader in(body, static_cast<size_t>(length), 6);
    // The tick layout follows the same test that chose between 4038 and 4021 in ReqHistTicks.
    // GetTicks has no such choice and passes true.
    if (!DecodeTicks(in, out, stock->priceDecimals, n, NeedsExsolvedMinuteRequest(stock) != 0,
                     IsIndexCode(code, stock->market) != 0)) {
        std::memset(out, 0, static_cast<size_t>(maxTicks) * sizeof(TickRecord));
        return 0;
    }
    return n;
}

int CHqProtocol::ReqHistBidAskDetail(const QuoteRequest& req, const StockRecord* stock, uint32_t date, int first,
                                     int count)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(4023, 18);
    if (!b)
        return 0;
    Put32HqMarketRequests(b + 2, date);
    Put16HqMarketRequests(b + 6, stock->market);
    PutCode(b + 8, stock->code);
    Put16HqMarketRequests(b + 14, static_cast<uint32_t>(first));
    Put16HqMarketRequests(b + 16, static_cast<uint32_t>(count));
    return SendBuilt(req);
}

int CHqProtocol::GetHistBidAskDetail(const uint8_t* body, int length, const StockRecord* stock, BidAskDetail* out,
                                     int maxDetails, uint16_t* value)
{
    if (!out || maxDetails <= 0)
        return 0;
    std::memset(out, 0, static_cast<size_t>(maxDetails) * sizeof(BidAskDetail));
    if (!body || length < 4 || !stock)
        return 0;
    const int n = ClampedI16(body, maxDetails);
    // This reply's extra value is two bytes wide, not four as in the other historical replies, so
    // the records start at 4.
    if (value)
        *value = static_cast<uint16_t>(body[2] | body[3] << 8);
    CHqReader in(body, static_cast<size_t>(length), 4);
    int count = 0;
    // As in GetBidAskDetail, complete records before a break are kept. Nothing is written to a
    // cache here.
    for (; count < n; ++count)
        if (!DecodeBidAskDetails(stock, in, out + count, 1))
            break;
    return count;
}

int CHqProtocol::ReqPriceVolumeTable(const QuoteRequest& req, const StockRecord* stock)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(1306, 10);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    return SendBuilt(req);
}

int CHqProtocol::GetPriceVolumeTable(const uint8_t* body, int length, const StockRecord* stock, IntQuad* out,
                                     int maxRecords)
{
    if (!body || length < 2 || !stock || !out || maxRecords <= 0)
        return 0;
    const int n = std::min(body[0] | body[1] << 8, maxRecords);
    CHqReader in(body, static_cast<size_t>(length), 2);
    // The request has one code for every server, so its item never carries
    // the newer-protocol values (reading them with the three-decimal
    // capability shifted every level and lost the table).
    QuoteSnapshot dropped{};
    if (!DecodeSnapshot(in, &dropped, true, false))
        return 0;
    // The reader stands just behind the dropped snapshot, which is why that had to be decoded
    // first: the levels have no offset of their own in the reply.
    return DecodeIntQuads(stock, in, out, n) ? n : 0;
}

int CHqProtocol::ReqHistPriceVolumeTable(const QuoteRequest& req, const StockRecord* stock, uint32_t date)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(4024, 14);
    if (!b)
        return 0;
    Put32HqMarketRequests(b + 2, date);
    Put16HqMarketRequests(b + 6, stock->market);
    PutCode(b + 8, stock->code);
    return SendBuilt(req);
}

int CHqProtocol::GetHistPriceVolumeTable(const uint8_t* body, int length, const StockRecord* stock, IntQuad* out,
                                         int maxRecords, int32_t* value)
{
    if (!body || length < 6 || !stock || !out || maxRecords <= 0)
        return 0;
    const int n = std::min(body[0] | body[1] << 8, maxRecords);
    if (value)
        std::memcpy(value, body + 2, 4);
    // A past day's reply has no snapshot before the levels; they follow the count and the
    // four-byte value directly.
    CHqReader in(body, static_cast<size_t>(length), 6);
    return DecodeIntQuads(stock, in, out, n) ? n : 0;
}

int CHqProtocol::ReqSupplement(const QuoteRequest& req, const StockRecord* stock)
{
    if (!stock)
        return 0;
    uint8_t* b = Begin(1322, 10);
    if (!b)
        return 0;
    Put16HqMarketRequests(b + 2, stock->market);
    PutCode(b + 4, stock->code);
    return SendBuilt(req);
}

int CHqProtocol::GetSupplement(const uint8_t* body, int length, StockRecord* stock)
{
    if (!body || length <= 0 || !stock)
        return 0;
    CHqReader in(body, static_cast<size_t>(length));
    // Decoded into a local record first, so the writes below happen only once the whole reply has
    // been read.
    SupplementRecord rec{};
    if (!DecodeSupplement(stock, in, &rec))
        return 0;
    uint8_t* r = reinterpret_cast<uint8_t*>(stock);
    // The five prices go to offsets 46, 50, 54, 58 and 62. These aren't multiples of four, so the
    // bytes are copied and not assigned through a float pointer.
    for (int k = 0; k < 5; ++k)
        std::memcpy(r + 46 + 4 * k, &rec.prices[k], 4);
    // Only one byte is written at 66, whereas GetListQuotes writes two there; the byte at 67 keeps
    // its earlier value.
    r[66] = rec.value;
    for (int k = 0; k < 3; ++k)
        std::memcpy(r + 68 + 4 * k, &rec.further[k], 4);
    return 1;
}

int CHqProtocol::ReqBriefQuotes(const QuoteRequest& req, const HqSecurityKey* keys, int count)
{
    return BuildKeys(req, 4029, keys, count);
}

int CHqProtocol::GetBriefQuotes(const uint8_t* body, int length)
{
    if (!body || length < 2)
        return 0;
    // Unlike the list replies, the count is the first word, and the items follow it at once.
    const int n = body[0] | body[1] << 8;
    CHqReader in(body, static_cast<size_t>(length), 2);
    CStockDataStore* store = StockStore();
    int done = 0;
    for (; done < n; ++done) {
        uint8_t market = 0;
        char code[7] = {};
        BriefQuote brief{};
        if (!DecodeBriefQuote(in, &market, code, &brief))
            break;
        StockRecord* stock = store ? store->FindStock(code, market) : nullptr;
        // The loop still increments done, so the result counts decoded items, including those the
        // table doesn't know.
        if (!stock)
            continue;
        QuoteSnapshot q{};
        // A brief quote carries only six values. Starting from the stored quote keeps the others,
        // such as the previous close and the order levels, which StoreQuote would otherwise
        // overwrite with zeros.
        store->GetQuote(stock, &q);
        q.open = brief.open;
        q.high = brief.high;
        q.low = brief.low;
        q.last = brief.last;
        q.volume = static_cast<uint32_t>(brief.volume);
        q.amount = brief.amount;
        StoreQuote(stock, q);
    }
    return done;
}

// ---- answers from the local files ----

int CHqProtocol::ReqMinuteTrend(const QuoteRequest& req, const StockRecord* stock, bool flag, int* pointCount,
                                MinutePoint* points, const TradeSessions* sessions)
{
    if (!stock)
        return 0;
    // On entry pointCount says how many points the caller expects by now. Only 1 to 240 can be
    // answered from the cache, which holds 240 points.
    if (pointCount && points && sessions && *pointCount >= 1 && *pointCount <= 240) {
        std::vector<MinutePoint> cached(240);
        const int c = *pointCount;
        if (ReadMinuteDataCache(stock, cached.data(), 0, nullptr) && cached[0].minute > 0) {
            const int m0 = cached[0].minute;
            const int t0 = BarIndexToMinute(0, 1, *sessions);
            const MinutePoint& last = cached[static_cast<size_t>(c - 1)];
            // The cache counts as current only if its point c - 1 has the minute expected there
            // and a real price. m0 - t0 shifts the index when the cache starts later than the
            // session: with c = 10 and a start one minute late, bar 10 is expected instead of bar
            // 9.
            if (last.minute == BarIndexToMinute(c - 1 + m0 - t0, 1, *sessions) && last.price > 0.0001f) {
                std::memcpy(points, cached.data(), sizeof(MinutePoint) * static_cast<size_t>(c));
                return 1;
            }
        }
    }
    // Tells the caller that points was not filled and the answer has to come from the server; the
    // return value alone can't show that.
    if (pointCount)
        *pointCount = -1;
    return ReqMinuteTrend(req, stock, flag);
}

// Tries the local files before the server. A positive result is the number of bars already in
// bars; otherwise 0 means a request was sent or none was needed, and -1 that it failed.
int CHqProtocol::ReqKLine(const QuoteRequest& req, const StockRecord* stock, int first, int count, int period,
                          int multiple, KLineBar* bars)
{
    if (!stock)
        return -1;
    if (bars && count > 0) {
        // Offline the local history is the final answer, even if it is empty; no request is tried.
        // The multiple comes from the period here, not from the caller's argument.
        if (!TableState().online)
            return ReadRecentKLines(stock, bars, count, period, std::max(first, 0), GetPeriodMultiple(period));
        if (period == 4) {
            // Has to match the block number GetKLine saved under. With a block size of 100, first
            // = 100 and count = 100 give 200 / 100 = 2, and GetKLine computes 100 / 100 + 1 = 2.
            const int block = std::max(1, (first + count) / GetDownloadBlockSize());
            const int n = ReadCachedKLines(stock, stock->market, bars, count, 4, block);
            if (n > 0) {
                KLineBar& newest = bars[n - 1];
                CStockDataStore* store = StockStore();
                QuoteSnapshot q{};
                // Only a bar of the current trading day is refreshed from the live quote. Older
                // bars are finished and stay as cached.
                if (store && newest.date == TableState().tradingDate
                    && store->GetQuote(const_cast<StockRecord*>(stock), &q)) {
                    char code[7] = {};
                    std::memcpy(code, stock->code, 6);
                    const bool index = IsIndexCode(code, stock->market) != 0;
                    // Worked out first because the other three prices fall back on it. Before the
                    // first trade, with last = 0 and a previous close of 10.50, all four become
                    // 10.50.
                    const float close = q.last < 0.001f ? q.prevClose : q.last;
                    newest.close = close;
                    newest.open = q.open < 0.001f ? close : q.open;
                    newest.high = q.high < 0.001f ? close : q.high;
                    newest.low = q.low < 0.001f ? close : q.low;
                    const bool lots = !index && IsLotTraded(stock->market, stock);
                    // Quotes of lot-traded securities count lots, while the bar holds single
                    // units: 300 lots of 100 become 30000. An index isn't converted.
                    newest.volume = static_cast<uint32_t>(lots ? q.volume * stock->lotSize : q.volume);
                    newest.amount = q.amount;
                    // For an index two 16-bit numbers share the field, the first bid volume in the
                    // low half and the first ask volume in the high half: 5 and 3 give 3 * 65536 +
                    // 5 = 196613.
                    newest.extra = index ? (static_cast<uint32_t>(q.bidVolume[0]) & 0xFFFF)
                                               | (static_cast<uint32_t>(q.askVolume[0]) << 16)
                                         : 0;
                }
                return n;
            }
        }
    }
    // Reached online for periods other than 4, when the cache has no bars for the block, or when
    // the caller gave no buffer.
    return ReqKLine(req, stock, first, count, period, multiple);
}
