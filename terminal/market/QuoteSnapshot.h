#pragma once
// The current quote of one security (150 bytes, the record of <m>.TCU and
// dshq.dat) and the Level-2 records kept beside it (<m>.TH2), plus the
// 140-byte supplement of an extended security (dshqex.dat). Packed,
// little-endian, byte-compatible with the cache files.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct QuoteSnapshot {
    uint16_t itemTag;        // carried from the reply
    uint16_t reserved2;
    float prevClose;
    float open;
    float high;
    float low;
    float last;
    uint8_t level2Stamp[4];  // copied raw from a Level-2 quote, sent back later
    float furtherPrice;
    uint32_t volume;         // total volume
    uint32_t curVolume;      // last trade volume
    float amount;            // as sent; x the record's amount multiplier
    int32_t count1;
    int32_t count2;
    float priceDiff;
    float average;
    float bidPrice[5];
    int32_t bidVolume[5];
    float askPrice[5];
    int32_t askVolume[5];
    uint16_t flags;          // bits 6-12: odd-lot remainder
    uint8_t newer1[4];       // raw value of the newer protocol
    uint8_t newer2[4];       // raw value of the newer protocol
};

// Levels 6-10 and the values after them (first half of <m>.TH2).
struct DeepBookRecord {
    float bidPrice[5];
    int32_t bidVolume[5];
    float askPrice[5];
    int32_t askVolume[5];
    float extraPrice[2];
    int32_t extraQuantity[2];
};

// The two order queues (second half of <m>.TH2).
struct OrderQueueRecord {
    uint32_t raw;
    float price1;
    float price2;
    uint16_t count1;
    uint16_t count2;
    uint16_t sizes1[50];
    uint16_t sizes2[50];
};

// Handed over whole by the extended-market parser and handed back whole.
struct ExtQuoteSupplement {
    uint8_t bytes[140];
};
#pragma pack(pop)

static_assert(sizeof(QuoteSnapshot) == 150);
static_assert(offsetof(QuoteSnapshot, itemTag) == 0);
static_assert(offsetof(QuoteSnapshot, prevClose) == 4);
static_assert(offsetof(QuoteSnapshot, open) == 8);
static_assert(offsetof(QuoteSnapshot, high) == 12);
static_assert(offsetof(QuoteSnapshot, low) == 16);
static_assert(offsetof(QuoteSnapshot, last) == 20);
static_assert(offsetof(QuoteSnapshot, level2Stamp) == 24);
static_assert(offsetof(QuoteSnapshot, furtherPrice) == 28);
static_assert(offsetof(QuoteSnapshot, volume) == 32);
static_assert(offsetof(QuoteSnapshot, curVolume) == 36);
static_assert(offsetof(QuoteSnapshot, amount) == 40);
static_assert(offsetof(QuoteSnapshot, count1) == 44);
static_assert(offsetof(QuoteSnapshot, count2) == 48);
static_assert(offsetof(QuoteSnapshot, priceDiff) == 52);
static_assert(offsetof(QuoteSnapshot, average) == 56);
static_assert(offsetof(QuoteSnapshot, bidPrice) == 60);
static_assert(offsetof(QuoteSnapshot, bidVolume) == 80);
static_assert(offsetof(QuoteSnapshot, askPrice) == 100);
static_assert(offsetof(QuoteSnapshot, askVolume) == 120);
static_assert(offsetof(QuoteSnapshot, flags) == 140);
static_assert(offsetof(QuoteSnapshot, newer1) == 142);
static_assert(offsetof(QuoteSnapshot, newer2) == 146);

static_assert(sizeof(DeepBookRecord) == 96);
static_assert(offsetof(DeepBookRecord, bidVolume) == 20);
static_assert(offsetof(DeepBookRecord, askPrice) == 40);
static_assert(offsetof(DeepBookRecord, askVolume) == 60);
static_assert(offsetof(DeepBookRecord, extraPrice) == 80);
static_assert(offsetof(DeepBookRecord, extraQuantity) == 88);

static_assert(sizeof(OrderQueueRecord) == 216);
static_assert(offsetof(OrderQueueRecord, price1) == 4);
static_assert(offsetof(OrderQueueRecord, price2) == 8);
static_assert(offsetof(OrderQueueRecord, count1) == 12);
static_assert(offsetof(OrderQueueRecord, count2) == 14);
static_assert(offsetof(OrderQueueRecord, sizes1) == 16);
static_assert(offsetof(OrderQueueRecord, sizes2) == 116);

static_assert(sizeof(ExtQuoteSupplement) == 140);
