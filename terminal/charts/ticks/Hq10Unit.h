#pragma once
// The ten-level bid/ask unit, type 30: the ten best asks and bids of an
// exchange security with their averages and totals, as a table (with the
// level changes since the previous book when asked) or as volume bars.
// Levels 6 to 10 and the summary come from the quote's Level-2 extension,
// which stays zero while the terminal takes level-1 quotes. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstdint>

using QuoteLevelExtra = DeepBookRecord;

struct TenLevelSnapshot {
    float prevClose = 0;
    float last = 0;
    float high = 0;
    float low = 0;
    float bidPrice[10] = {};
    int32_t bidVolume[10] = {};
    float askPrice[10] = {};
    int32_t askVolume[10] = {};
    float averageBid = 0;
    float averageAsk = 0;
    int32_t totalBid = 0;
    int32_t totalAsk = 0;
};

class CHq10Unit : public CUnit {
public:
    explicit CHq10Unit(const UnitCreateInfo* info);
    ~CHq10Unit() override;

protected:
    bool OnPaint(bool reload) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:
    void RequestQuote(int fromReply, int sendRequest);
    void BuildLevelSnapshot();
    void PaintUnit();
    void Paint(CDC* dc);

    // The bar of a level volume ends here (x).
    static int BarEnd(int32_t volume, int span, int32_t reference);
    // The change text of a level against book B (GBK; empty for none) and
    // its colour slot.
    bool LevelChange(bool ask, int level, char* text, int size, int* slot) const;

    int noData = 1;
    QuoteSnapshot quote{};
    QuoteLevelExtra extra{};
    int loaded = 0;
    TenLevelSnapshot current;
    int newSecurity = 0;
    StockRecord lastRecord{};
    bool haveLastRecord = false;
    TenLevelSnapshot bookA, bookB, summaryC;
    int marks[4] = {2, 2, 2, 2}; // average bid, average ask, total bid, total ask

private:
    void PaintBars(CDC* dc);
    void PaintTable(CDC* dc);
    void PaintSummary(CDC* dc);
    void DrawAverageIcon(CDC* dc, bool ask, int level, int x, int y);
    void DrawIcon(CDC* dc, int id, int x, int y);
};

CUnit* MakeHq10Unit(const UnitCreateInfo& info);
