#pragma once
// The custom layout view as far as the unit factories need it: its own
// factory, its layout value, the two index securities of its layout and the
// pending K-line values that every new K-line unit receives.

#include "terminal/charts/views/ComBaseView.h"

class CComView2 : public CComBaseView {
public:
    explicit CComView2(QWidget* parent = nullptr);
    ~CComView2() override;

    ViewClass GetViewClass() const override { return ViewClass::Com2; }
    // Flag 1024 asks whether the slot's group is locked against rebinding.
    int TestUnit(int slot, int flags) override;

    // Fills a slot of the layout through its cell in the unit table.
    void CreateUnit(int stockNumber, int type, int style, int slot, CUnit** slotCell);

    int layoutValue = 0;
    int16_t shIndexStock = -1; // the layout's Shanghai composite index
    int16_t szIndexStock = -1; // the layout's Shenzhen component index
    uint32_t lockedSlots[2] = {}; // one bit per slot locked against rebinding
};
