// Extended-market requests on link 1: the enciphered login, quotes in the
// fixed-width records of 160 or 300 bytes, and K-lines.

#include "terminal/link/HqProtocol.h"

#include "platform/base/ByteOrder.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "shared/Blowfish.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// A short item is one market byte, nine code bytes and the 150-byte quote snapshot: 1 + 9 + 150 =
// 160.
constexpr int kDsItem = 160;
constexpr int kDsItemWithSupplement = 300;

// Only the low 16 bits are kept, so a count of 70000 would go out as 4464. The platform helper
// writes bytes in little-endian order, so the odd offsets used below need no alignment.
void Put16HqExtRequests(uint8_t* p, uint32_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
void Put32HqExtRequests(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

// Length of one extended snapshot item at p (avail bytes), 0 when cut off.
int DsItemLength(const uint8_t* p, int avail)
{
    if (avail < kDsItem)
        return 0;
    int32_t more;
    // The last four bytes of the snapshot (146 to 149, at item offset 156) tell whether a
    // supplement follows. It is copied out with memcpy because the item may start at any address.
    std::memcpy(&more, p + 10 + 146, 4);
    if (!more)
        return kDsItem;
    // A non-zero mark promises the long form, so 200 available bytes count as cut off rather than
    // as a short item; reading it as 160 would put the next item at the wrong place.
    return avail >= kDsItemWithSupplement ? kDsItemWithSupplement : 0;
}

// Stores the quote of one item for the security it names; the security
// when found.
StockRecord* StoreDsItem(const uint8_t* p, int itemLength, QuoteSnapshot* quote, ExtQuoteSupplement* supplement)
{
    // The caller's quote is filled before the lookup, so it is valid even when the store is absent
    // or does not know the security and null is returned.
    std::memcpy(quote, p + 10, sizeof *quote);
    const bool withSupplement = itemLength == kDsItemWithSupplement;
    if (supplement) {
        // Cleared first, so that a short item leaves zeros and not the supplement of an earlier
        // quote.
        std::memset(supplement, 0, sizeof *supplement);
        if (withSupplement)
            std::memcpy(supplement, p + kDsItem, sizeof *supplement);
    }
    CStockDataStore* store = StockStore();
    if (!store)
        return nullptr;
    // Nine bytes are copied into ten zeroed ones, so a code that fills its whole field still ends
    // in NUL.
    char code[10] = {};
    std::memcpy(code, p + 1, 9);
    StockRecord* stock = store->FindExtStock(p[0], code);
    if (!stock)
        return nullptr;
    // The store gets its supplement from this local copy because the caller may have passed none,
    // as GetDsMultiQuote does. For a short item the store is handed null instead of zeros.
    ExtQuoteSupplement extra{};
    if (withSupplement)
        std::memcpy(&extra, p + kDsItem, sizeof extra);
    store->SetExtQuote(stock, quote, withSupplement ? &extra : nullptr);
    return stock;
}

// Shared by GetDsLoginReply, which fills it, and DsServerText, which hands it out. Being local to
// the function, it is built on first use.
std::string& ServerText()
{
    static std::string text;
    return text;
}

} // namespace

// Set when ReqDsLogin has sent its request; cleared by GetDsLoginReply or CancelDsLogin. While it
// is set, further logins return 0 without sending.
bool& DsLoginPending()
{
    static bool pending = false;
    return pending;
}

// Returned by reference: a value assigned through it takes effect at the next login, which builds
// its cipher from the string anew.
std::string& DsLoginKey()
{
    static std::string key = "VOLMAR19970412_KEPNU";
    return key;
}

bool& DsLoginPending();

int CHqProtocol::ReqDsLogin(const QuoteRequest& req, const char* user, const char* password, uint8_t a, uint8_t b,
                            uint8_t c)
{
    // One login at a time: a second one before the reply would cross it.
    if (DsLoginPending())
        return 0;
    uint8_t* body = Begin(9300, 82);
    if (!body)
        return 0;
    // The 80 bytes after the first two form the enciphered block. User text may take 49 bytes from
    // 0 and password text 19 from 50, which keeps each inside its field.
    uint8_t* block = body + 2;
    if (user)
        std::memcpy(block, user, strnlen(user, 49));
    if (password)
        std::memcpy(block + 50, password, strnlen(password, 19));
    block[70] = 1;
    const float version = 1.3f;
    std::memcpy(block + 71, &version, 4);
    block[75] = c;
    block[76] = a;
    block[77] = b;
    const std::string& key = DsLoginKey();
    // Blowfish takes at most 56 key bytes, so the rest of a longer key is ignored.
    const CBlowfish bf(key.data(), static_cast<uint16_t>(std::min<size_t>(key.size(), 56)));
    // Runs after every field is in place. 80 bytes are ten whole Blowfish blocks of 8, so no
    // padding is needed, and the two bytes before the block stay in clear.
    bf.EncryptBuffer(block, 80);
    const int sent = SendBuilt(req, 1);
    // A failed send leaves the flag clear, so the login can be tried again at once.
    DsLoginPending() = sent == 1;
    return sent;
}

int CHqProtocol::GetDsLoginReply(const uint8_t* body, int length, char* reason, int capacity)
{
    if (reason && capacity > 0)
        reason[0] = 0;
    // Cleared before the reply is examined: a refused, short or missing body also ends the pending
    // login, otherwise ReqDsLogin would stay blocked.
    DsLoginPending() = false;
    if (!body || length < 1)
        return 0;
    if (body[0] == 0) {
        if (reason && capacity > 0 && length > 3) {
            // The refusal text starts at byte 3 and need not be terminated. With length 40 and
            // capacity 16 the limit is min(37, 15) = 15, which leaves reason[15] for the NUL.
            const size_t n = strnlen(reinterpret_cast<const char*>(body + 3),
                                     std::min<size_t>(static_cast<size_t>(length - 3), size_t(capacity - 1)));
            std::memcpy(reason, body + 3, n);
            reason[n] = 0;
        }
        return 0;
    }
    // Byte 60 is the last one the clock calculation reads, so 61 bytes are the least an accepted
    // login may have.
    if (length < 61)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Reply clock minus local clock in seconds, with hour, minute and second at bytes 58, 57 and
    // 60. A reply of 09:31:05 against 09:30:00 gives (0 x 60 + 1) x 60 + 5 = 65.
    const int32_t offset =
        ((body[58] - local.tm_hour) * 60 + body[57] - local.tm_min) * 60 + body[60] - local.tm_sec;
    SetDsClockOffset(offset > 3600 ? 0 : offset);
    // Emptied first, so an accepted reply too short to carry text does not keep that of the
    // previous login.
    ServerText().clear();
    if (length > 183)
        ServerText().assign(reinterpret_cast<const char*>(body + 183),
                              strnlen(reinterpret_cast<const char*>(body + 183), static_cast<size_t>(length - 183)));
    return 1;
}

int CHqProtocol::ReqDsQuote(const QuoteRequest& req, int market, const char* code)
{
    uint8_t* b = Begin(9210, 12);
    if (!b || !code)
        return 0;
    b[2] = static_cast<uint8_t>(market);
    std::memcpy(b + 3, code, strnlen(code, 8));
    return SendBuilt(req, 1);
}

int CHqProtocol::ReqDsMultiQuote(const QuoteRequest& req, const HqDsKey* keys, int count)
{
    if (!keys || count <= 0)
        return 0;
    // Limits the keys to what fits the send buffer after the four leading bytes, at ten bytes a
    // key. The reduced count is also the one sent; keys beyond it are left out without an error.
    count = std::min(count, (kSendBufferSize - 4) / 10);
    uint8_t* b = Begin(9211, std::max(14, 4 + 10 * count));
    if (!b)
        return 0;
    Put16HqExtRequests(b + 2, static_cast<uint32_t>(count));
    std::memcpy(b + 4, keys, 10 * static_cast<size_t>(count));
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsQuote(const uint8_t* body, int length, QuoteSnapshot* quote, ExtQuoteSupplement* supplement)
{
    if (!body || !quote)
        return 0;
    const int itemLength = DsItemLength(body, length);
    if (!itemLength)
        return 0;
    // The result is ignored on purpose of the return value: 1 means the quote was decoded, even if
    // no known security took it.
    StoreDsItem(body, itemLength, quote, supplement);
    return 1;
}

int CHqProtocol::GetDsMultiQuote(const uint8_t* body, int length, HqDsKey* out, int maxKeys)
{
    if (!body || length < 2)
        return 0;
    const int n = body[0] | body[1] << 8;
    int pos = 2, written = 0;
    for (int i = 0; i < n; ++i) {
        // Items differ in length, so each one must be measured to find the next: from position 2,
        // a short item leads to 162 and a long one to 302. A cut-off item ends the walk, and those
        // before it stay stored.
        const int itemLength = DsItemLength(body + pos, length - pos);
        if (!itemLength)
            break;
        // Once the key array is full, or when there is none, the remaining quotes are still
        // stored. The return value therefore counts keys written, not quotes.
        if (out && written < maxKeys)
            std::memcpy(&out[written++], body + pos, sizeof(HqDsKey));
        QuoteSnapshot quote;
        StoreDsItem(body + pos, itemLength, &quote, nullptr);
        pos += itemLength;
    }
    return written;
}

int CHqProtocol::ReqDsKLine(const QuoteRequest& req, int market, const char* code, int period, int multiple,
                            int32_t first, int count)
{
    uint8_t* b = Begin(9215, 22);
    // -1 tells the caller that no request could be built; 0 is kept for a send that failed.
    if (!b || !code)
        return -1;
    b[2] = static_cast<uint8_t>(market);
    std::memcpy(b + 3, code, strnlen(code, 8));
    Put16HqExtRequests(b + 12, static_cast<uint32_t>(period));
    Put16HqExtRequests(b + 14, static_cast<uint32_t>(multiple));
    Put32HqExtRequests(b + 16, static_cast<uint32_t>(first));
    Put16HqExtRequests(b + 20, static_cast<uint32_t>(count));
    return SendBuilt(req, 1) ? 1 : 0;
}

int CHqProtocol::GetDsKLine(const uint8_t* body, int length, KLineBar* out, int maxBars, int period, int flags)
{
    if (!body || length < 20 || !out || maxBars <= 0)
        return 0;
    // The smallest of the announced count, the caller's room and the whole 32-byte bars present. A
    // body of 100 bytes holds 80 / 32 = 2 bars, and the odd 16 bytes are ignored.
    const int n = std::min({body[18] | body[19] << 8, maxBars, (length - 20) / 32});
    std::memcpy(out, body + 20, 32 * static_cast<size_t>(std::max(n, 0)));
    // A bar with a price below 0.0001 becomes a flat one at the previous close, its other fields
    // zero. Going forward lets a run of such bars carry the same close along. The first two bars
    // stay as received.
    for (int i = 2; i < n; ++i) {
        const KLineBar& b = out[i];
        if (b.open < 0.0001f || b.high < 0.0001f || b.low < 0.0001f || b.close < 0.0001f) {
            const float close = out[i - 1].close;
            std::memset(&out[i], 0, sizeof out[i]);
            out[i].open = out[i].high = out[i].low = out[i].close = close;
        }
    }
    // Only bars of period 4 requested without the 0x8000 bit are cached, and only for a security
    // the store knows. The last argument counts blocks from 1: flags of 0 give 1, one full block
    // size gives 2.
    if (n > 0 && period == 4 && !(flags & 0x8000)) {
        char code[10] = {};
        std::memcpy(code, body + 1, 9);
        CStockDataStore* store = StockStore();
        if (StockRecord* stock = store ? store->FindExtStock(body[0], code) : nullptr)
            SaveCachedKLines(stock, stock->market, out, n, 4, flags / GetDownloadBlockSize() + 1);
    }
    return std::max(n, 0);
}

// ---- code tables, times, markets ----

namespace {


// Builds market byte and code at 2, the body length given.
uint8_t* DsSecurity(uint8_t* b, int market, const char* code, int at = 2)
{
    // Passes on a null from Begin, so callers can nest the two calls and test just this result.
    if (!b || !code)
        return nullptr;
    b[at] = static_cast<uint8_t>(market);
    std::memcpy(b + at + 1, code, strnlen(code, 8));
    return b;
}

int CopyRecords(const uint8_t* body, int length, int countAt, int dataAt, int recordSize, void* out, int maxRecords)
{
    if (!body || length < countAt + 2 || !out || maxRecords <= 0)
        return 0;
    // Never copies more than was announced, fits or arrived. For ticks (data at 16, 16 bytes each)
    // a 66-byte body gives 50 / 16 = 3 even if 5 are announced. The inner max covers a body that
    // ends between count and data. Records are copied raw, so recordSize must equal the size of
    // the caller's type.
    const int n = std::min({body[countAt] | body[countAt + 1] << 8, maxRecords,
                            std::max(0, (length - dataAt) / recordSize)});
    if (n > 0)
        std::memcpy(out, body + dataAt, static_cast<size_t>(n) * recordSize);
    return std::max(n, 0);
}

} // namespace

// Lets ReqDsLogin send again when the awaited reply will not be handled.
void CHqProtocol::CancelDsLogin() { DsLoginPending() = false; }

int CHqProtocol::ReqDsHeader(const QuoteRequest& req) { return Begin(9200, 2) ? SendBuilt(req, 1) : 0; }

int CHqProtocol::GetDsHeader(const uint8_t* body, int length, HqDsHeader* out)
{
    if (!out)
        return 1; // the heartbeat's reply
    if (!body || length < 32)
        return 0;
    std::memcpy(out, body, sizeof *out);
    return 1;
}

int CHqProtocol::ReqDsTradeTimes(const QuoteRequest& req, uint32_t first, int count)
{
    uint8_t* b = Begin(9202, 8);
    if (!b)
        return 0;
    Put32HqExtRequests(b + 2, first);
    Put16HqExtRequests(b + 6, static_cast<uint32_t>(count));
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsTradeTimes(const uint8_t* body, int length, ExtMarketTimes* out, int maxRecords)
{
    return CopyRecords(body, length, 4, 6, 18, out, maxRecords);
}

int CHqProtocol::ReqDsMarkets(const QuoteRequest& req) { return Begin(9204, 2) ? SendBuilt(req, 1) : 0; }

int CHqProtocol::GetDsMarkets(const uint8_t* body, int length)
{
    if (!body || length < 2)
        return 0;
    // The count is read as signed, so one above 32767 turns negative and the present table is left
    // untouched. Adding 0 makes it an int, as std::min needs a single type.
    const int n = std::min({static_cast<int16_t>(body[0] | body[1] << 8) + 0, 64, (length - 2) / 64});
    if (n <= 0)
        return 0;
    ExtMarketTable& t = ExtMarkets();
    // The whole table is reset, so no entries of a longer, earlier one remain behind the new
    // count.
    t = ExtMarketTable{};
    std::memcpy(t.records, body + 2, 64 * static_cast<size_t>(n));
    t.count = n;
    if (SaveDsMarkets())
        LoadDsMarkets(); // the groups come from the saved table
    return 1;
}

int CHqProtocol::ReqDsCodes(const QuoteRequest& req, uint32_t first, int count)
{
    uint8_t* b = Begin(9205, 8);
    if (!b)
        return 0;
    Put32HqExtRequests(b + 2, first);
    Put16HqExtRequests(b + 6, static_cast<uint32_t>(count));
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsCodes(const uint8_t* body, int length, ExtCodeRecord* out, int maxRecords)
{
    return CopyRecords(body, length, 4, 6, 64, out, maxRecords);
}

int CHqProtocol::ReqDsSortedList(const QuoteRequest& req, int market, int sortField, int firstRow, int rows, int order)
{
    uint8_t* b = Begin(9216, 11);
    if (!b)
        return 0;
    b[2] = static_cast<uint8_t>(market);
    Put16HqExtRequests(b + 3, static_cast<uint32_t>(sortField));
    Put16HqExtRequests(b + 5, static_cast<uint32_t>(firstRow));
    Put16HqExtRequests(b + 7, static_cast<uint32_t>(rows));
    Put16HqExtRequests(b + 9, static_cast<uint32_t>(order));
    return SendBuilt(req, 1);
}

int CHqProtocol::ReqDsTicks(const QuoteRequest& req, int market, const char* code, int32_t first, int count)
{
    uint8_t* b = DsSecurity(Begin(9212, 18), market, code);
    if (!b)
        return 0;
    Put32HqExtRequests(b + 12, static_cast<uint32_t>(first));
    Put16HqExtRequests(b + 16, static_cast<uint32_t>(count));
    return SendBuilt(req, 1);
}

int CHqProtocol::ReqDsHistTicks(const QuoteRequest& req, int market, const char* code, uint32_t date, int32_t first,
                                int count)
{
    // The date takes bytes 2 to 5, which moves the security to 6 and the remaining fields four
    // bytes on from their places in ReqDsTicks.
    uint8_t* b = DsSecurity(Begin(9222, 22), market, code, 6);
    if (!b)
        return 0;
    Put32HqExtRequests(b + 2, date);
    Put32HqExtRequests(b + 16, static_cast<uint32_t>(first));
    Put16HqExtRequests(b + 20, static_cast<uint32_t>(count));
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsTicks(const uint8_t* body, int length, TickRecord* out, int maxTicks)
{
    // These ticks arrive already in TickRecord's packed layout, so they are copied and not decoded
    // from variable-length numbers; a change to that struct would break this reply.
    return CopyRecords(body, length, 14, 16, 16, out, maxTicks);
}

int CHqProtocol::ReqDsMinuteTrend(const QuoteRequest& req, int market, const char* code)
{
    return DsSecurity(Begin(9213, 12), market, code) ? SendBuilt(req, 1) : 0;
}

int CHqProtocol::ReqDsHistMinuteTrend(const QuoteRequest& req, int market, const char* code, uint32_t date)
{
    uint8_t* b = DsSecurity(Begin(9223, 16), market, code, 6);
    if (!b)
        return 0;
    Put32HqExtRequests(b + 2, date);
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsMinuteTrend(const uint8_t* body, int length, HqDsKey* key, MinutePoint* out, int maxPoints)
{
    if (!body || length < 12)
        return 0;
    if (key)
        std::memcpy(key, body, sizeof *key);
    // The 26-byte points match MinutePoint, so its minute comes with the copy here. The key has
    // been filled even if no point follows.
    return CopyRecords(body, length, 10, 12, 26, out, maxPoints);
}

int CHqProtocol::GetDsHistMinuteTrend(const uint8_t* body, int length, HqDsKey* key, MinutePoint* out, int maxPoints,
                                      float* value)
{
    if (!body || length < 20)
        return 0;
    if (key)
        std::memcpy(key, body, sizeof *key);
    if (value)
        std::memcpy(value, body + 14, 4);
    return CopyRecords(body, length, 18, 20, 26, out, maxPoints);
}

int CHqProtocol::ReqDsPriceVolumeTable(const QuoteRequest& req, int market, const char* code)
{
    return DsSecurity(Begin(9217, 12), market, code) ? SendBuilt(req, 1) : 0;
}

int CHqProtocol::GetDsPriceVolumeTable(const uint8_t* body, int length, IntQuad* out, int maxRecords)
{
    return CopyRecords(body, length, 10, 12, 16, out, maxRecords);
}

int CHqProtocol::ReqDsBrokerQueue(const QuoteRequest& req, int market, const char* code, uint8_t a, uint8_t b)
{
    // The security starts at 4 because the two option bytes come before it.
    uint8_t* body = DsSecurity(Begin(9218, 14), market, code, 4);
    if (!body)
        return 0;
    body[2] = a;
    body[3] = b;
    return SendBuilt(req, 1);
}

int CHqProtocol::GetDsBrokerQueue(const uint8_t* body, int length, uint8_t* out38, int maxEntries)
{
    if (!body || length < 12 || !out38 || maxEntries <= 0)
        return 0;
    // The count is a single byte. The checks above keep all three limits from being negative, so
    // the copy size needs no further guard; out38 must have room for maxEntries times 38 bytes.
    const int n = std::min({static_cast<int>(body[11]), maxEntries, (length - 12) / 38});
    std::memcpy(out38, body + 12, 38 * static_cast<size_t>(n));
    return n;
}

// ---- fundamentals on link 1 (the main link's layouts) ----

int CHqProtocol::ReqDsInfoTitles(const QuoteRequest& req, const char* code, int a, int b)
{
    if (!BuildSecurity(9400, code, a, 14))
        return 0;
    Put16HqExtRequests(m_send.data() + 10, static_cast<uint32_t>(b));
    return SendBuilt(req, 1);
}

int CHqProtocol::ReqDsInfoSearch(const QuoteRequest& req, const char* code, int market, int titleIndex,
                                 const char* titleText, uint32_t a, uint32_t b, int c)
{
    if (!BuildSecurity(9401, code, market, 104))
        return 0;
    uint8_t* body = m_send.data();
    Put16HqExtRequests(body + 10, static_cast<uint32_t>(titleIndex));
    // At most 78 characters, ending at byte 89, so a long title cannot reach the number at 92.
    if (titleText)
        std::memcpy(body + 12, titleText, strnlen(titleText, 78));
    Put32HqExtRequests(body + 92, a);
    Put32HqExtRequests(body + 96, b);
    Put16HqExtRequests(body + 100, static_cast<uint32_t>(c));
    return SendBuilt(req, 1);
}

// A reference to the shared string: the next accepted login changes it, so copy it to keep it. A
// refused login leaves the earlier text in place.
const std::string& CHqProtocol::DsServerText() { return ServerText(); }
