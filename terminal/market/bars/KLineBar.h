#pragma once
// One bar of a K-line series in memory (32 bytes); the extended-market day
// file stores it byte for byte.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct KLineBar {
    // Day-based periods: yyyymmdd. Minute periods: low 16 bits month x 100 +
    // day, high 16 bits the bar's end in minutes after midnight.
    int32_t date;
    float open;
    float high;
    float low;
    float close;
    float amount;
    uint32_t volume;
    // Indexes: rising count in the low 16 bits, falling count in the high.
    uint32_t extra;

    int16_t RisingCount() const { return static_cast<int16_t>(extra & 0xFFFF); }
    int16_t FallingCount() const { return static_cast<int16_t>(extra >> 16); }
    void SetCounts(int16_t rising, int16_t falling)
    {
        extra = static_cast<uint16_t>(rising) | (static_cast<uint32_t>(static_cast<uint16_t>(falling)) << 16);
    }
    // Minute bars.
    uint16_t MonthDay() const { return static_cast<uint16_t>(date & 0xFFFF); }
    uint16_t Minute() const { return static_cast<uint16_t>(static_cast<uint32_t>(date) >> 16); }
};
#pragma pack(pop)

static_assert(sizeof(KLineBar) == 32);
static_assert(offsetof(KLineBar, date) == 0);
static_assert(offsetof(KLineBar, open) == 4);
static_assert(offsetof(KLineBar, high) == 8);
static_assert(offsetof(KLineBar, low) == 12);
static_assert(offsetof(KLineBar, close) == 16);
static_assert(offsetof(KLineBar, amount) == 20);
static_assert(offsetof(KLineBar, volume) == 24);
static_assert(offsetof(KLineBar, extra) == 28);
