#pragma once
// The daily report, type 12: the bound security's day bars as a table, one
// row per day (date, prices, change, amplitude, volume, amount and, but for
// an index, turnover), in as many 700-pixel groups as the unit is wide. The
// fixed screen shows it once in place of a trade list. The whole series
// (140 to 560 bars by the user's network setting) loads at once; Up/PgUp
// and Down/PgDn page through it. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/bars/KLineBar.h"

#include <vector>

constexpr int kKListMaxBars = 1024;

// 140 x (NetCondition + 1): 140, 280, 420 or 560.
int KListSeriesLength();

class CKListUnit : public CUnit {
public:
    explicit CKListUnit(const UnitCreateInfo* info);
    ~CKListUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnReply(int sub) override;
    int OnReset(uint32_t word) override;

public:

    void Reload(bool fromReply);
    void PaintUnit();
    // Layout figures of the current size.
    int Groups() const;
    int Columns() const { return isIndex ? 11 : 12; }
    int RowsPerGroup() const;

    std::vector<KLineBar> bars; // oldest first, room for kKListMaxBars
    int held = 0;
    int top = 0;
    int bottom = -1;
    int pageRows = 0;
    int loaded = 0;
    int requests = 0;
};

CUnit* MakeKListUnit(const UnitCreateInfo& info);
