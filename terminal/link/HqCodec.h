#pragma once
// The quote replies' number format and the decoders that turn one reply item
// into the terminal's records. Numbers are variable length and signed; most
// prices come as differences from a reference price in units set by the
// security's price decimals. Every decoder reads through a CHqReader, which
// knows where the body ends: a record or number that runs past the end fails
// the reader and the decoder returns false, so a parse never reads past its
// buffer. Stateless functions, GUI thread.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstddef>
#include <cstdint>

struct StockRecord;

// A read position over a reply body. Once a read fails the reader stays
// failed and every later read fails too.
class CHqReader {
public:
    CHqReader(const void* data, size_t size, size_t pos = 0)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0), m_pos(pos > m_size ? m_size : pos),
          m_ok(pos <= m_size)
    {
    }

    bool Varint(double* out);
    bool Raw(void* out, size_t n);
    bool Skip(size_t n);
    bool U8(uint8_t* out) { return Raw(out, 1); }
    bool U16(uint16_t* out);
    bool I16(int16_t* out);
    bool U32(uint32_t* out);
    bool I32(int32_t* out);
    bool F32(float* out) { return Raw(out, 4); }

    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Here() const { return m_data + m_pos; }
    void Fail() { m_ok = false; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
    bool m_ok;
};

// Bytes of the number at bytes (at most avail of them) and its value in
// *out; 0 when the number does not end within avail bytes (*out then 0).
// The value is a double so that long numbers keep sign and magnitude.
int DecodeVarint(double* out, const uint8_t* bytes, size_t avail);

// Price decimals of a security of markets 0/1: those of its record when the
// current security table knows it, else 2.
uint8_t GetQuoteDecimals(const char* code, int market);
// The divisor of sent prices: 100 for two decimals or fewer, else
// 100 x 10^(d-2).
double PriceScale(int decimals);

#pragma pack(push, 1)
struct KeyedSnapshot {
    char key[8]; // market byte, six-character code, NUL
    QuoteSnapshot quote;
};

struct ListItem {
    char key[8];
    QuoteSnapshot quote;
    int8_t value1;
    float value2;
    float value3;
    float value4;
    float value5;
    int16_t value6;
};

struct L2Quote {
    char key[8];
    QuoteSnapshot quote;
    DeepBookRecord deep;
};

struct KeyedOrderQueue {
    char key[8];
    OrderQueueRecord queue;
};

struct BriefQuote {
    float open;
    float high;
    float low;
    float last;
    int32_t volume;
    float amount;
};

struct MinutePoint {
    uint16_t minute; // filled by the caller
    float price;
    float average;
    int32_t volume;
    uint8_t carried[8];
    float extra;     // the fund's value per minute, when sent
};

struct TickRecord {
    uint16_t time;
    int32_t price;  // thousandths
    int32_t volume;
    int32_t third;
    uint16_t flag;
};

struct L2TradeRecord {
    uint16_t time;
    int32_t price;
    int32_t volume;
    int16_t flag;
};

struct BidAskDetail {
    uint16_t head;
    float price;
    int32_t value;
    float bidPrice[5];
    int32_t bidVolume[5];
    float askPrice[5];
    int32_t askVolume[5];
    uint8_t carried90[8];
    uint16_t tail;
};

struct IntQuad {
    int32_t price; // thousandths
    int32_t a;
    int32_t b;
    int32_t c;
};

struct SupplementRecord {
    float prices[5];
    uint8_t value;
    float further[3];
};

struct IntPair {
    int32_t first;
    int32_t second;
};
#pragma pack(pop)

static_assert(sizeof(KeyedSnapshot) == 158);
static_assert(sizeof(ListItem) == 177);
static_assert(offsetof(ListItem, value1) == 158);
static_assert(offsetof(ListItem, value6) == 175);
static_assert(sizeof(L2Quote) == 8 + 150 + 96);
static_assert(sizeof(KeyedOrderQueue) == 8 + 216);
static_assert(sizeof(BriefQuote) == 24);
static_assert(sizeof(MinutePoint) == 26);
static_assert(offsetof(MinutePoint, volume) == 10);
static_assert(offsetof(MinutePoint, extra) == 22);
static_assert(sizeof(TickRecord) == 16);
static_assert(offsetof(TickRecord, flag) == 14);
static_assert(sizeof(L2TradeRecord) == 12);
static_assert(sizeof(BidAskDetail) == 100);
static_assert(offsetof(BidAskDetail, bidPrice) == 10);
static_assert(offsetof(BidAskDetail, bidVolume) == 30);
static_assert(offsetof(BidAskDetail, askPrice) == 50);
static_assert(offsetof(BidAskDetail, askVolume) == 70);
static_assert(offsetof(BidAskDetail, tail) == 98);
static_assert(sizeof(IntQuad) == 16);
static_assert(sizeof(SupplementRecord) == 33);

constexpr size_t kCodeRecordSize = 29;

// Every decoder returns false when the item runs past the body; what it
// wrote by then is not to be used.
bool DecodeSnapshot(CHqReader& in, QuoteSnapshot* out, bool fiveLevels, bool newer);
bool DecodeKeyedSnapshot(CHqReader& in, KeyedSnapshot* out, bool fiveLevels, bool newer);
bool DecodeListItem(CHqReader& in, ListItem* out, bool fiveLevels);
bool DecodeL2Quote(CHqReader& in, L2Quote* out);
bool DecodeOrderQueue(CHqReader& in, KeyedOrderQueue* out);
bool DecodeBriefQuote(CHqReader& in, uint8_t* market, char code[7], BriefQuote* out);
bool DecodeMinuteSeries(CHqReader& in, MinutePoint* out, int decimals, const char* code, int market, int count,
                        bool extra);
bool DecodeIntPairs(CHqReader& in, IntPair* out, int count);
bool DecodeValueSeries(CHqReader& in, float* out, const char* code, int market, int count);
bool DecodeSupplement(const StockRecord* stock, CHqReader& in, SupplementRecord* out);
bool DecodeTicks(CHqReader& in, TickRecord* out, int decimals, int count, bool volumeField, bool lots);
bool DecodeL2Trades(CHqReader& in, L2TradeRecord* out, int count);
bool DecodeBidAskDetails(const StockRecord* stock, CHqReader& in, BidAskDetail* out, int count);
bool DecodeIntQuads(const StockRecord* stock, CHqReader& in, IntQuad* out, int count);
// threeDecimal: the variant whose bars carry a fourth raw value.
bool DecodeKLineBars(const StockRecord* stock, CHqReader& in, KLineBar* out, int count, bool threeDecimal);
// One 29-byte record of the code-table reply; the caller sets market and
// category.
void DecodeCodeRecord(const uint8_t* record29, StockRecord* out);
