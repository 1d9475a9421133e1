#pragma once
// The bar-information unit, type 10: the figures of the K-line bar the user
// chose (the K-line chart leaves it and the close before it in the shared
// day record before it opens the tick-detail window, the only host of this
// unit): prices, volume, amount, change and amplitude, then turnover and
// share capital at the bar's date, or the rising and falling counts of an
// index. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/bars/KLineBar.h"

#include <string>
#include <vector>

// One painted row: a label and its value text (display script), or a line
// across the unit (no label).
struct BarInfoRow {
    const char* label; // GBK; null for a line
    int y;
    std::string value; // display script; empty: no value
};

class CBarInfoUnit : public CUnit {
public:
    explicit CBarInfoUnit(const UnitCreateInfo* info);
    ~CBarInfoUnit() override;
protected:
    bool OnPaint(bool reload) override;
    int OnReset(uint32_t word) override;

public:

    // The shares in force at the unit's date (its history date, else the
    // data date of the tables), the record's own figures as defaults.
    void LoadCapital();
    // The rows of a bar against the close before it (0: none).
    std::vector<BarInfoRow> Rows(const KLineBar& bar, float referenceClose) const;
    void PaintUnit();

    float tradableShares = 0; // units of 10,000 shares
    float totalShares = 0;
};

CUnit* MakeBarInfoUnit(const UnitCreateInfo& info);
