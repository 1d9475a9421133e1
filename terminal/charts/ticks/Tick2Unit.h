#pragma once
// The tick-by-tick unit, type 31: a Level-2 service. The terminal takes
// level-1 quotes, so the unit draws its frame and a notice. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"

class CTick2Unit : public CUnit {
public:
    explicit CTick2Unit(const UnitCreateInfo* info);
protected:
    bool OnPaint(bool reload) override;
    int OnKey(uint32_t key) override;
    int OnReset(uint32_t word) override;

public:
    void PaintUnit();

    QuoteSnapshot quote{};
};

CUnit* MakeTick2Unit(const UnitCreateInfo& info);
