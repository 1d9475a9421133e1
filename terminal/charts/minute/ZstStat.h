#pragma once
// The interval statistics of a span of the minute chart: the figures, the
// price-volume map and the big trades over every trade tick of the span,
// gathered day by day from the newest (today in chunks of 180 from the
// newest tick, past days whole from histicache.htc or in chunks from the
// server). ZstStatModel is the window without its controls: it sends the
// requests, takes the replies and tells its listener when the figures
// changed; CZstStatDlg shows it. GUI thread only.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqCodec.h"

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CZstUnit;
struct StockRecord;

constexpr int kZstStatDays = 11;        // day offsets 0..10
constexpr int kZstStatChunk = 180;      // ticks per request
constexpr int16_t kZstStatRoutingPast = 163;
constexpr int16_t kZstStatRoutingToday = 164;
constexpr int kZstStatWindow = 15;      // window number of the request tags

struct PriceVolumeEntry {
    int32_t price = 0;
    int32_t total = 0;
    int32_t buy = 0;
    int32_t sell = 0;
    int32_t ticks = 0;
    int32_t buyTicks = 0;
    int32_t sellTicks = 0;
};

// The accumulators. Counts are 32-bit: eleven busy days hold more ticks
// than a 16-bit count can; sums are doubles so that long spans keep their
// digits.
struct ZstStatFigures {
    int32_t ticks = 0;
    int32_t bigCount = 0;
    double bigVolume = 0;
    int32_t bigSellCount = 0;
    double bigSellVolume = 0;
    int32_t bigBuyCount = 0;
    double bigBuyVolume = 0;
    int32_t high = 0;
    int32_t start = 0;
    int32_t low = 0;
    int32_t end = 0;
    double volume = 0;
    double amount = 0;
    double sellVolume = 0;
    double buyVolume = 0;
};

struct ZstBigTrade {
    TickRecord tick{};
    int32_t date = 0;
};

// One slice of the pie: whole degrees.
struct ZstPieSlice {
    int degrees = 0;
    COLORREF fill = 0;
    std::string text; // GBK
};

// What the window is given by the minute chart.
struct ZstStatSpan {
    int16_t stockNo = -1;
    int32_t baseDate = 0;
    int endDay = 0;
    int endMinute = 0;
    int startDay = 0;
    int startMinute = 0;
};

class ZstStatModel {
public:
    // The owner gives the day dates of a multi-day chart and its sessions.
    explicit ZstStatModel(CZstUnit* owner);
    // Its buffers go to the next window's model (see ZstStat.cpp).
    ~ZstStatModel();
    ZstStatModel(const ZstStatModel&) = delete;
    ZstStatModel& operator=(const ZstStatModel&) = delete;

    void SetSpan(const ZstStatSpan& span);
    const ZstStatSpan& Span() const { return m_span; }
    StockRecord* Stock() const { return m_stock; }
    CZstUnit* Owner() const { return m_owner; }
    bool IsIndex() const { return m_isIndex; }

    // Starts loading with the end day (the newest).
    void Start();
    void LoadDayTicks(int day);
    // A reply of the main (0) or extended (1) link, as the frame routes it.
    // False when it was not the window's (other tag or routing).
    bool OnReply(int link);
    // The same with the reply at hand (tests, the dialog's own links).
    bool OnReplyBody(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    // The decoded ticks of one reply for a day, older than those held:
    // accumulated and put before them. True when they reach before the
    // start minute of the start day (loading ends).
    bool TakeChunk(int day, const TickRecord* ticks, int count);

    // The threshold: 0 done, 1 refused (below 10), 2 unchanged.
    int ChangeThreshold(int value);
    void RecountBigTrades();

    int GetDayDate(int day) const;
    int GetMinuteCount() const;
    std::vector<ZstPieSlice> PieSlices() const;
    // "%02d/%02d" of the day's date + "/" + "%02d:%02d" of the clamped minute.
    std::string SpanText(bool end) const;

    const ZstStatFigures& Figures() const { return m_fig; }
    // By price, ascending.
    const std::map<int32_t, PriceVolumeEntry>& PriceVolumes() const;
    const std::vector<ZstBigTrade>& BigTrades() const;
    size_t BigTradeCount() const;
    int TickCount(int day) const;
    // A day's ticks, oldest first.
    const std::vector<TickRecord>& DayTicks(int day) const;
    bool DayLoaded(int day) const { return m_days[Clamp(day)].loaded != 0; }
    bool Loading() const { return m_waiting; }
    uint16_t LastTag() const { return m_lastTag; }
    int FirstOpen() const { return m_firstOpen; }
    int LastClose() const { return m_lastClose; }
    int Decimals() const { return m_decimals; }

    // Called after every change of the figures (a chunk, the end of loading,
    // a new threshold); done is 1 at the end of loading.
    std::function<void(int done)> onChanged;

    void Release();

private:
    // The chunks as they came, newest first; joined oldest first when
    // asked (putting each chunk before the held ticks would move them all).
    struct Day {
        std::vector<std::vector<TickRecord>> chunks;
        size_t count = 0;
        mutable std::vector<TickRecord> joined;
        mutable bool stale = false;
        int loaded = 0;
        int32_t date = 0;
    };
    static int Clamp(int day) { return day < 0 ? 0 : day >= kZstStatDays ? kZstStatDays - 1 : day; }
    bool InSpan(int day, int minute) const;
    bool IsToday(int day) const;
    int ComputeDate(int day);
    void AccumulateTicks(int day, const TickRecord* ticks, int count, bool endPrice);
    void AccumulateDay(int day);
    // A big trade in the big-trade figures.
    void CountBig(const TickRecord& t);
    void SaveDayToCache(int day);
    void Changed(int done);
    // The days' chunks to the spare buffers, their ticks let go.
    void GiveBackDays();

    CZstUnit* m_owner = nullptr;
    StockRecord* m_stock = nullptr;
    ZstStatSpan m_span;
    bool m_isIndex = false;
    bool m_extended = false;
    int m_decimals = 2;
    TradeSessions m_sessions{};
    int m_firstOpen = 0;
    int m_lastClose = 0;
    int m_minutesPerDay = 0;
    Day m_days[kZstStatDays];
    ZstStatFigures m_fig;
    // Accumulated in a table indexed by price from a base (a span's prices
    // lie close together), prices beyond its reach by hash; the ordered map
    // is made from both when asked.
    PriceVolumeEntry& PriceEntry(int32_t price);
    int32_t m_pvBase = 0;
    std::vector<PriceVolumeEntry> m_pvTable;
    std::unordered_map<int32_t, PriceVolumeEntry> m_pvByPrice;
    mutable std::map<int32_t, PriceVolumeEntry> m_priceVolume;
    mutable bool m_pvDirty = false;
    // The big trades while loading: one block per date, the dates newest
    // first, each block newest first; joined into m_big when asked. A block
    // points at the ticks where the days keep them (a day's chunks never
    // move once stored), a quarter of a copy's memory that a long span
    // would otherwise grow, copy and fault in chunk by chunk. After a
    // recount m_big itself is the list (oldest first) and later trades go
    // in one by one.
    std::vector<std::pair<int32_t, std::vector<const TickRecord*>>> m_bigBlocks;
    // The blocks' ticks once Release has let the days' chunks go.
    std::vector<std::vector<TickRecord>> m_bigKept;
    mutable std::vector<ZstBigTrade> m_big;
    mutable bool m_bigStale = false;
    bool m_recounted = false;
    std::vector<const TickRecord*> m_fresh; // the big trades of the chunk at hand
    void InsertFresh(int32_t date);
    int m_currentDay = -1;
    int16_t m_routing = 0;
    uint16_t m_lastTag = 0;
    bool m_waiting = false;
    std::vector<KLineBar> m_bars;
    bool m_barsRead = false;
};

// The window's request counter, kept for the process: a late reply to an
// earlier window never carries the tag of the next one.
uint16_t& ZstStatSequence();
// The tab shown last (0..2), for the next opening.
int& ZstStatLastTab();
