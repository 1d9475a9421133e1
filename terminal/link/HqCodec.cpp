#include "terminal/link/HqCodec.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/link/hosts/CommSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Truncation toward zero into an int32, saturating instead of overflowing.
int32_t ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint32_t ToUInt(double v) { return static_cast<uint32_t>(ToInt(v)); }

struct KeyHqCodec {
    uint8_t market = 0;
    char code[7] = {};
};

bool ReadKey(CHqReader& in, KeyHqCodec* key)
{
    return in.U8(&key->market) && in.Raw(key->code, 6);
}

int StockDecimals(const StockRecord* stock)
{
    if (!stock)
        return 2;
    return stock->market <= 1 ? stock->priceDecimals : stock->extDecimals;
}

bool StockIsIndex(const StockRecord* stock)
{
    if (!stock)
        return false;
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    return IsIndexCode(code, stock->market) != 0;
}

// Reads one number into *v; the caller checks the reader afterwards.
struct Nums {
    CHqReader& in;
    double Next()
    {
        double v = 0;
        in.Varint(&v);
        return v;
    }
};

} // namespace

namespace {

// The magnitude of a number of at most seven bytes whole in avail: its
// bytes, with its 48 bits gathered as an integer in *value; 0 for a longer
// one or one that runs off the end.
__attribute__((always_inline)) inline int ShortMagnitude(uint64_t* value, const uint8_t* bytes, size_t avail)
{
    uint64_t v = bytes[0] & 0x3F;
    const size_t most = avail < 7 ? avail : 7;
    size_t i = 0;
    while (bytes[i] & 0x80) {
        if (++i >= most)
            return 0;
        v |= uint64_t(bytes[i] & 0x7F) << (7 * i - 1);
    }
    *value = v;
    return static_cast<int>(i + 1);
}

// Such a number in *out, exact in a double as the sum of the general
// reader is at every step; a negative zero stays one.
__attribute__((always_inline)) inline int ShortVarint(double* out, const uint8_t* bytes, size_t avail)
{
    uint64_t value = 0;
    const int n = ShortMagnitude(&value, bytes, avail);
    if (n == 0)
        return 0;
    // Signed, as it fits: the conversion then needs no test of the top bit.
    const double v = static_cast<double>(static_cast<int64_t>(value));
    *out = (bytes[0] & 0x40) ? -v : v;
    return n;
}

// ShortVarint's number as a signed integer.
__attribute__((always_inline)) inline int ShortVarintInt(int64_t* out, const uint8_t* bytes, size_t avail)
{
    uint64_t value = 0;
    const int n = ShortMagnitude(&value, bytes, avail);
    if (n == 0)
        return 0;
    *out = (bytes[0] & 0x40) ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return n;
}

} // namespace

int DecodeVarint(double* out, const uint8_t* bytes, size_t avail)
{
    *out = 0;
    if (!bytes || avail == 0)
        return 0;
    if (const int used = ShortVarint(out, bytes, avail))
        return used;
    *out = 0;
    double value = bytes[0] & 0x3F;
    double weight = 64;
    size_t i = 0;
    while (bytes[i] & 0x80) {
        if (++i >= avail)
            return 0;
        value += (bytes[i] & 0x7F) * weight;
        weight *= 128;
    }
    if (bytes[0] & 0x40)
        value = -value;
    *out = value;
    return static_cast<int>(i + 1);
}

bool CHqReader::Varint(double* out)
{
    *out = 0;
    if (!m_ok)
        return false;
    // Most numbers of a reply are small differences of one byte.
    if (m_pos < m_size && !(m_data[m_pos] & 0x80)) {
        const uint8_t b = m_data[m_pos++];
        *out = (b & 0x40) ? -double(b & 0x3F) : double(b & 0x3F);
        return true;
    }
    const int used = DecodeVarint(out, m_data + m_pos, m_size - m_pos);
    if (used == 0) {
        m_ok = false;
        return false;
    }
    m_pos += static_cast<size_t>(used);
    return true;
}

bool CHqReader::Raw(void* out, size_t n)
{
    if (!m_ok || n > m_size - m_pos) {
        m_ok = false;
        if (out && n)
            std::memset(out, 0, n);
        return false;
    }
    if (n)
        std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

bool CHqReader::Skip(size_t n)
{
    if (!m_ok || n > m_size - m_pos) {
        m_ok = false;
        return false;
    }
    m_pos += n;
    return true;
}

bool CHqReader::U16(uint16_t* out)
{
    // Stores go through memcpy: the fields are often members of packed records.
    uint8_t b[2];
    const bool ok = Raw(b, 2);
    const uint16_t v = ok ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
    std::memcpy(out, &v, 2);
    return ok;
}

bool CHqReader::I16(int16_t* out)
{
    uint16_t v;
    const bool ok = U16(&v);
    std::memcpy(out, &v, 2);
    return ok;
}

bool CHqReader::U32(uint32_t* out)
{
    uint8_t b[4];
    const bool ok = Raw(b, 4);
    const uint32_t v = ok ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    std::memcpy(out, &v, 4);
    return ok;
}

bool CHqReader::I32(int32_t* out)
{
    uint32_t v;
    const bool ok = U32(&v);
    std::memcpy(out, &v, 4);
    return ok;
}

uint8_t GetQuoteDecimals(const char* code, int market)
{
    CStockDataStore* store = StockStore();
    if (!store || !code || (market != 0 && market != 1))
        return 2;
    char text[7] = {};
    std::strncpy(text, code, 6);
    const StockRecord* r = store->FindStock(text, market);
    return r ? r->priceDecimals : 2;
}

double PriceScale(int decimals)
{
    static constexpr double kScales[] = {100.0, 1000.0, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals <= 2)
        return 100.0;
    return kScales[std::min(decimals, 8) - 2];
}

namespace {

// The reads of one snapshot item over a local position: the item is read
// field by field many thousand times a reply, and the reader's calls cost
// more than the small numbers they read. Numbers and bytes as CHqReader
// reads them; once a read runs past the end every later one gives 0.
struct ItemReader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    // A failed read also ends the bytes here, so that the reads after it
    // fail on the one test of the bytes left.
    void Fail()
    {
        ok = false;
        end = p;
    }
    __attribute__((always_inline)) double Next()
    {
        if (p < end) [[likely]] {
            double v;
            if (const int used = ShortVarint(&v, p, size_t(end - p))) [[likely]] {
                p += used;
                return v;
            }
        }
        return LongerNext();
    }
    // The next number as ToInt gives it: one of up to seven bytes is a
    // whole number below 2^48, so it is cut to the range as an integer.
    __attribute__((always_inline)) int32_t NextInt()
    {
        if (p < end) [[likely]] {
            int64_t i;
            if (const int used = ShortVarintInt(&i, p, size_t(end - p))) [[likely]] {
                p += used;
                return i > INT32_MAX ? INT32_MAX : i < INT32_MIN ? INT32_MIN : static_cast<int32_t>(i);
            }
        }
        return ToInt(LongerNext());
    }
    // A number of more than seven bytes, or one past the end.
    __attribute__((noinline)) double LongerNext()
    {
        double v = 0;
        const int used = ok ? DecodeVarint(&v, p, size_t(end - p)) : 0;
        if (used == 0) {
            Fail();
            return 0;
        }
        p += used;
        return v;
    }
    // The next number divided by the scale q. A number of one byte (most
    // prices are small differences) takes its quotient from the scale's
    // table, divided once: the divisions were the item's longest chain.
    __attribute__((always_inline)) double Scaled(const double* quotients, double q)
    {
        if (p < end && !(*p & 0x80)) [[likely]]
            return quotients[*p++];
        return Next() / q;
    }
    void Raw(void* out, size_t n)
    {
        if (n > size_t(end - p)) {
            Fail();
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, p, n);
        p += n;
    }
    void U16(void* out)
    {
        uint8_t b[2];
        Raw(b, 2);
        const uint16_t v = static_cast<uint16_t>(b[0] | b[1] << 8);
        std::memcpy(out, &v, 2);
    }
};

// Each one-byte number (six bits and a sign) divided by the scale of a
// count of price decimals, as the division itself gives it.
struct ScaledBytes {
    double q[7][128];
    ScaledBytes()
    {
        for (int d = 0; d < 7; ++d)
            for (int b = 0; b < 128; ++b) {
                const double v = (b & 0x40) ? -double(b & 0x3F) : double(b & 0x3F);
                q[d][b] = v / PriceScale(d + 2);
            }
    }
};

const double* ScaledByteRow(int decimals)
{
    static const ScaledBytes table;
    return table.q[decimals <= 2 ? 0 : std::min(decimals, 8) - 2];
}

// Price decimals by code as GetQuoteDecimals gives them. The items of a
// reply mostly come in table order, so the record after the last one found
// is tried first; FindStockAfter checks it against the current table.
uint8_t ItemDecimals(const char* code, int market)
{
    CStockDataStore* store = StockStore();
    if (!store || (market != 0 && market != 1))
        return 2;
    char text[7] = {};
    for (int i = 0; i < 6 && code[i]; ++i)
        text[i] = code[i];
    thread_local const StockRecord* last = nullptr;
    const StockRecord* r = store->FindStockAfter(text, market, last);
    last = r;
    if (!r)
        return 2;
    // The decimals of the record four items on are fetched while this item
    // is read: the table is far larger than the caches, and one item ahead
    // was too short a time for the fetch (waiting on the record took more
    // than the item's numbers). Only the decimals are read of a record here.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(r) + 4 * sizeof(StockRecord); // may lie past the table
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + offsetof(StockRecord, priceDecimals)));
    return r->priceDecimals;
}

} // namespace

bool DecodeSnapshot(CHqReader& in, QuoteSnapshot* out, bool fiveLevels, bool newer)
{
    KeyHqCodec key;
    // The key straight from the bytes when it is whole (the reader's calls
    // for it cost as much as the numbers); else as the reader fails it.
    if (!in.Ok() || in.Remaining() < 7) {
        ReadKey(in, &key);
        return false;
    }
    ItemReader n{in.Here(), in.Here() + in.Remaining()};
    key.market = n.p[0];
    std::memcpy(key.code, n.p + 1, 6);
    n.p += 7;
    const int decimals = ItemDecimals(key.code, key.market);
    const double q = PriceScale(decimals);
    const double* const quotients = ScaledByteRow(decimals);
    const bool index = IsIndexCode(key.code, key.market) != 0;
    n.U16(&out->itemTag);
    const float last = static_cast<float>(n.Scaled(quotients, q));
    out->last = last;
    auto rel = [&]() __attribute__((always_inline)) { return static_cast<float>(n.Scaled(quotients, q) + last); };
    out->prevClose = rel();
    out->open = rel();
    out->high = rel();
    out->low = rel();
    n.Next();
    out->furtherPrice = index ? static_cast<float>(n.Next() * 0.01) : rel();
    out->volume = static_cast<uint32_t>(n.NextInt());
    out->curVolume = static_cast<uint32_t>(n.NextInt());
    n.Raw(&out->amount, 4);
    out->count1 = n.NextInt();
    out->count2 = n.NextInt();
    out->priceDiff = static_cast<float>(n.Scaled(quotients, q));

    if (key.code[0] < 'A') {
        out->average = index ? rel() : static_cast<float>(n.Next() * 0.01);
        const int levels = fiveLevels ? 5 : 3;
        for (int k = 0; k < levels; ++k) {
            if (index) {
                out->bidPrice[k] = static_cast<float>(n.Next() * 10000);
                const double a = n.Next();
                out->askPrice[k] = static_cast<float>(k == 2 ? a / q : a * 10000);
            } else {
                out->bidPrice[k] = rel();
                out->askPrice[k] = rel();
            }
            out->bidVolume[k] = n.NextInt();
            out->askVolume[k] = n.NextInt();
        }
        for (int k = levels; k < 5; ++k) {
            out->bidPrice[k] = out->askPrice[k] = 0;
            out->bidVolume[k] = out->askVolume[k] = 0;
        }
    } else {
        const int32_t avg = n.NextInt();
        std::memcpy(&out->average, &avg, 4);
        out->bidPrice[0] = rel();
        out->askPrice[0] = rel();
        out->askPrice[1] = static_cast<float>(n.Next());
        out->askPrice[2] = static_cast<float>(n.Scaled(quotients, q) + out->prevClose);
        for (int k = 0; k < 3; ++k) {
            out->bidVolume[k] = n.NextInt();
            out->askVolume[k] = n.NextInt();
        }
    }
    n.U16(&out->flags);
    if (newer) {
        n.Raw(out->newer1, 4);
        n.Raw(out->newer2, 4);
    }
    if (!n.ok) {
        in.Skip(7); // where the reader of the key left it
        in.Fail();
        return false;
    }
    in.Skip(size_t(n.p - in.Here()));
    return in.Ok();
}

bool DecodeKeyedSnapshot(CHqReader& in, KeyedSnapshot* out, bool fiveLevels, bool newer)
{
    std::memset(out->key, 0, sizeof out->key);
    if (in.Remaining() < 7) {
        in.Fail();
        return false;
    }
    std::memcpy(out->key, in.Here(), 7);
    return DecodeSnapshot(in, &out->quote, fiveLevels, newer);
}

bool DecodeListItem(CHqReader& in, ListItem* out, bool fiveLevels)
{
    std::memset(out->key, 0, sizeof out->key);
    if (in.Remaining() < 7) {
        in.Fail();
        return false;
    }
    std::memcpy(out->key, in.Here(), 7);
    if (!DecodeSnapshot(in, &out->quote, fiveLevels, false))
        return false;
    const double q = PriceScale(GetQuoteDecimals(out->key + 1, static_cast<uint8_t>(out->key[0])));
    const float last = out->quote.last;
    Nums n{in};
    uint8_t b = 0;
    in.U8(&b);
    out->value1 = static_cast<int8_t>(b);
    out->value2 = static_cast<float>(n.Next() / q + last);
    out->value3 = static_cast<float>(n.Next() / q + last);
    out->value4 = static_cast<float>(n.Next() / q + last);
    int16_t v5 = 0;
    in.I16(&v5);
    out->value5 = static_cast<float>(v5 * 0.01);
    in.I16(&out->value6);
    return in.Ok();
}

bool DecodeL2Quote(CHqReader& in, L2Quote* out)
{
    std::memset(out, 0, sizeof *out);
    KeyHqCodec key;
    if (!ReadKey(in, &key))
        return false;
    std::memcpy(out->key, &key.market, 1);
    std::memcpy(out->key + 1, key.code, 6);
    const double q = PriceScale(GetQuoteDecimals(key.code, key.market));
    const bool index = IsIndexCode(key.code, key.market) != 0;
    QuoteSnapshot& s = out->quote;
    Nums n{in};
    in.U16(&s.itemTag);
    const float last = static_cast<float>(n.Next() / q);
    s.last = last;
    auto rel = [&] { return static_cast<float>(n.Next() / q + last); };
    s.prevClose = rel();
    s.open = rel();
    s.high = rel();
    s.low = rel();
    in.Raw(s.level2Stamp, 4);
    s.furtherPrice = static_cast<float>(n.Next() * 0.001);
    s.volume = ToUInt(n.Next());
    s.curVolume = ToUInt(n.Next());
    in.F32(&s.amount);
    s.count1 = ToInt(n.Next());
    s.count2 = ToInt(n.Next());
    s.priceDiff = static_cast<float>(n.Next() / q);
    s.average = static_cast<float>(n.Next() * 0.001);
    for (int k = 0; k < 5; ++k) {
        if (index) {
            s.bidPrice[k] = static_cast<float>(n.Next() * 10000);
            const double a = n.Next();
            s.askPrice[k] = static_cast<float>(k == 2 ? a / q : a * 10000);
        } else {
            s.bidPrice[k] = rel();
            s.askPrice[k] = rel();
        }
        s.bidVolume[k] = ToInt(n.Next());
        s.askVolume[k] = ToInt(n.Next());
    }
    in.U16(&s.flags);
    in.Raw(s.newer1, 4);
    in.Raw(s.newer2, 4);
    DeepBookRecord& d = out->deep;
    for (int k = 0; k < 5; ++k) {
        d.bidPrice[k] = rel();
        d.askPrice[k] = rel();
        d.bidVolume[k] = ToInt(n.Next());
        d.askVolume[k] = ToInt(n.Next());
    }
    d.extraPrice[0] = rel();
    d.extraPrice[1] = rel();
    d.extraQuantity[0] = ToInt(n.Next());
    d.extraQuantity[1] = ToInt(n.Next());
    return in.Ok();
}

bool DecodeOrderQueue(CHqReader& in, KeyedOrderQueue* out)
{
    std::memset(out, 0, sizeof *out);
    KeyHqCodec key;
    if (!ReadKey(in, &key))
        return false;
    std::memcpy(out->key, &key.market, 1);
    std::memcpy(out->key + 1, key.code, 6);
    const double q = PriceScale(GetQuoteDecimals(key.code, key.market));
    OrderQueueRecord& r = out->queue;
    Nums n{in};
    in.U32(&r.raw);
    r.price1 = static_cast<float>(n.Next() / q);
    r.price2 = static_cast<float>(n.Next() / q);
    const int32_t c1 = ToInt(n.Next());
    const int32_t c2 = ToInt(n.Next());
    if (!in.Ok())
        return false;
    // A longer queue carries only its first 50 sizes; a negative count none.
    const int n1 = c1 < 0 ? 0 : (c1 > 50 ? 50 : c1);
    const int n2 = c2 < 0 ? 0 : (c2 > 50 ? 50 : c2);
    r.count1 = static_cast<uint16_t>(c1 < 0 ? 0 : (c1 > 65535 ? 65535 : c1));
    r.count2 = static_cast<uint16_t>(c2 < 0 ? 0 : (c2 > 65535 ? 65535 : c2));
    for (int i = 0; i < n1; ++i)
        r.sizes1[i] = static_cast<uint16_t>(ToInt(n.Next()));
    for (int i = 0; i < n2; ++i)
        r.sizes2[i] = static_cast<uint16_t>(ToInt(n.Next()));
    return in.Ok();
}

bool DecodeBriefQuote(CHqReader& in, uint8_t* market, char code[7], BriefQuote* out)
{
    KeyHqCodec key;
    if (!ReadKey(in, &key))
        return false;
    *market = key.market;
    std::memcpy(code, key.code, 7);
    const double q = PriceScale(GetQuoteDecimals(key.code, key.market));
    Nums n{in};
    const float last = static_cast<float>(n.Next() / q);
    out->last = last;
    out->open = static_cast<float>(n.Next() / q + last);
    out->high = static_cast<float>(n.Next() / q + last);
    out->low = static_cast<float>(n.Next() / q + last);
    out->volume = ToInt(n.Next());
    in.F32(&out->amount);
    return in.Ok();
}

bool DecodeMinuteSeries(CHqReader& in, MinutePoint* out, int decimals, const char* code, int market, int count,
                        bool extra)
{
    const double q = PriceScale(decimals);
    const bool index = IsIndexCode(code, market) != 0;
    double price = 0, average = 0, ext = 0;
    Nums n{in};
    for (int i = 0; i < count; ++i) {
        const double a = n.Next(), b = n.Next(), c = n.Next();
        const double d = extra ? n.Next() : 0;
        if (!in.Ok())
            return false;
        price += a / q;
        average = (i == 0 ? price : average) + b / q * 0.01;
        MinutePoint& p = out[i];
        p.price = static_cast<float>(price);
        p.average = static_cast<float>(average);
        p.volume = ToInt(index ? c * 100 : c);
        if (extra) {
            ext += d / q * 0.01;
            p.extra = static_cast<float>(ext);
        } else {
            p.extra = 0;
        }
    }
    return in.Ok();
}

bool DecodeIntPairs(CHqReader& in, IntPair* out, int count)
{
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        out[i].first = ToInt(n.Next());
        out[i].second = ToInt(n.Next());
    }
    return in.Ok();
}

bool DecodeValueSeries(CHqReader& in, float* out, const char* code, int market, int count)
{
    const bool index = IsIndexCode(code, market) != 0;
    double sum = 0;
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        const double v = n.Next();
        if (index) {
            sum += v * 0.0001;
            out[i] = static_cast<float>(sum);
        } else {
            out[i] = static_cast<float>(v);
        }
    }
    return in.Ok();
}

bool DecodeSupplement(const StockRecord* stock, CHqReader& in, SupplementRecord* out)
{
    const double q = PriceScale(StockDecimals(stock));
    Nums n{in};
    for (int k = 0; k < 5; ++k)
        out->prices[k] = static_cast<float>(n.Next() / q);
    in.U8(&out->value);
    for (int k = 0; k < 3; ++k)
        out->further[k] = static_cast<float>(n.Next() / q);
    return in.Ok();
}

bool DecodeTicks(CHqReader& in, TickRecord* out, int decimals, int count, bool volumeField, bool lots)
{
    double p = 0;
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        TickRecord& t = out[i];
        in.U16(&t.time);
        p = static_cast<double>(ToInt(p + n.Next()));
        t.price = ToInt(decimals < 3 ? p * 10 : p);
        const double b = n.Next();
        if (!lots)
            t.volume = ToInt(b);
        else
            t.volume = (ToInt(b) > 0 && b >= 0.01) ? ToInt(b * 0.01) : 0;
        t.third = volumeField ? ToInt(n.Next()) : 0;
        in.U16(&t.flag);
    }
    return in.Ok();
}

bool DecodeL2Trades(CHqReader& in, L2TradeRecord* out, int count)
{
    double p = 0;
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        L2TradeRecord& t = out[i];
        in.U16(&t.time);
        p = static_cast<double>(ToInt(p + n.Next()));
        t.price = ToInt(p);
        t.volume = ToInt(n.Next());
        t.flag = static_cast<int16_t>(ToInt(n.Next()));
    }
    return in.Ok();
}

bool DecodeBidAskDetails(const StockRecord* stock, CHqReader& in, BidAskDetail* out, int count)
{
    const double q = PriceScale(StockDecimals(stock));
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        BidAskDetail& d = out[i];
        in.U16(&d.head);
        d.price = static_cast<float>(n.Next() / q);
        d.value = ToInt(n.Next());
        for (int k = 0; k < 5; ++k) {
            d.bidPrice[k] = static_cast<float>(n.Next() / q);
            d.bidVolume[k] = ToInt(n.Next());
            d.askPrice[k] = static_cast<float>(n.Next() / q);
            d.askVolume[k] = ToInt(n.Next());
        }
        in.U16(&d.tail);
    }
    return in.Ok();
}

bool DecodeIntQuads(const StockRecord* stock, CHqReader& in, IntQuad* out, int count)
{
    const int decimals = StockDecimals(stock);
    double p = 0;
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        p = static_cast<double>(ToInt(p + n.Next()));
        out[i].price = ToInt(decimals < 3 ? p * 10 : p);
        out[i].a = ToInt(n.Next());
        out[i].b = ToInt(n.Next());
        out[i].c = ToInt(n.Next());
    }
    return in.Ok();
}

bool DecodeKLineBars(const StockRecord* stock, CHqReader& in, KLineBar* out, int count, bool threeDecimal)
{
    const bool index = StockIsIndex(stock);
    double prevClose = 0;
    Nums n{in};
    for (int i = 0; i < count && in.Ok(); ++i) {
        KLineBar& b = out[i];
        in.I32(&b.date);
        const double open = n.Next() * 0.001 + prevClose;
        const double close = n.Next() * 0.001 + open;
        const double high = n.Next() * 0.001 + open;
        const double low = n.Next() * 0.001 + open;
        b.open = static_cast<float>(open);
        b.close = static_cast<float>(close);
        b.high = static_cast<float>(high);
        b.low = static_cast<float>(low);
        b.volume = ToUInt(n.Next());
        in.F32(&b.amount);
        if (index) {
            int16_t up = 0, down = 0;
            in.I16(&up);
            in.I16(&down);
            b.SetCounts(up, down);
        } else if (threeDecimal) {
            in.U32(&b.extra);
        } else {
            b.extra = 0;
        }
        prevClose = close;
    }
    return in.Ok();
}

void DecodeCodeRecord(const uint8_t* p, StockRecord* out)
{
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->code, p, 6);
    out->lotSize = static_cast<float>(p[6] | p[7] << 8);
    // The field holds 8 bytes: a longer name arrives cut, maybe inside its
    // last character, whose lone first byte would show as "?".
    const char* field = reinterpret_cast<const char*>(p + 8);
    const std::string name = CutGbk(std::string(field, strnlen(field, 8)), 8);
    std::memcpy(out->name, name.data(), name.size());
    std::memcpy(&out->serverValue, p + 16, 4);
    out->priceDecimals = p[20];
    std::memcpy(&out->storedClose, p + 21, 4);
    std::memcpy(&out->baseVersion, p + 25, 2);
    std::memcpy(&out->capitalVersion, p + 27, 2);
    if (out->spell[0] == 0)
        std::strncpy(out->spell, GetPinyinInitials(out->name, 5), 8);
}
