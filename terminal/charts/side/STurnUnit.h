#pragma once
// The seller broker-seat panel, type 21: the seller twin of the buyer-seat
// unit (same layout and painter, side 1). It works only when the extended
// host names the brokerage "mdbbmgo" and the security is an extended
// security of kind 2; otherwise it shows its frame. GUI thread only.

#include "terminal/charts/side/BTurnUnit.h"

class CSTurnUnit : public CBTurnUnit {
public:
    explicit CSTurnUnit(const UnitCreateInfo* info);
    ~CSTurnUnit() override;
protected:
    bool Bound() override;
    bool OnPaint(bool reload) override;
    int OnReply(int sub) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

public:
};

CUnit* MakeSTurnUnit(const UnitCreateInfo& info);
