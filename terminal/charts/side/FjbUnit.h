#pragma once
// The price-volume table, type 4: the volume traded at each price level of
// the day (or of the screen's history day), its share of the busiest level
// and the share bought actively. Big style 400 (a full table with columns)
// and compact style 401 (the quote column). GUI thread only.

#include "terminal/charts/side/SidePaging.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstdint>
#include <vector>

constexpr int kFjbMaxLevels = 800;

struct FjbLevel {
    int32_t key = 0;    // price in thousandths
    int32_t volume = 0; // an index: amount in hundreds
    int32_t bought = 0;
    int32_t sold = 0;
    float ratio = 0;    // bought x 100 / volume, 0..100
};

class CFjbUnit : public CUnit {
public:
    explicit CFjbUnit(const UnitCreateInfo* info);
    ~CFjbUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:

    // Clear and (sendRequest) ask for the table.
    void Reload(bool sendRequest);
    // A reply body of the request that went out (sub 0 main, 1 extended).
    void TakeReply(int sub, const uint8_t* body, int length);
    // A new quote of the bound security: the trade's volume joins its level.
    void LiveIncrement();
    void PaintUnit();

    std::vector<FjbLevel> levels; // highest price first
    int32_t largest = 0;
    int loaded = 0;
    QuoteSnapshot quote{};
    double lastMeasure = 0;  // total volume, or an index's amount x 0.01
    float lastPrice = 0;     // an index's last price seen
    SidePaging paging;
    int requests = 0;

private:
    void Recount();
    void Draw(CDC* dc);
    void DrawBig(CDC* dc);
    void DrawCompact(CDC* dc);
    void DrawRow(CDC* dc, const FjbLevel& level, int x, int y, int w, bool big);
    int QuoteWidth() const;
};
