#pragma once
// The order-queue unit, type 32: the queues at the best ask and bid, a
// Level-2 service. The terminal takes level-1 quotes, so the unit draws its
// frame and side labels and asks for nothing while no Level-2 quotes are
// on. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/QuoteSnapshot.h"

class CQueueUnit : public CUnit {
public:
    explicit CQueueUnit(const UnitCreateInfo* info);
protected:
    bool OnPaint(bool reload) override;
    int OnTimer(uint32_t id) override;
    int OnReset(uint32_t word) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:
    void PaintUnit();
    void Paint(CDC* dc);

    int zoom = 0; // 0 both sides, 1 asks only, 2 bids only
    int requests = 0; // queue requests that went out

private:
    void PaintSide(CDC* dc, bool ask, int areaHeight, int top);
};

CUnit* MakeQueueUnit(const UnitCreateInfo& info);
