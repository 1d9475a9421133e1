#pragma once
// The constructors of the side units for the unit factories.

#include "terminal/view/units/Unit.h"

CUnit* MakeCbUnit(const UnitCreateInfo& info);
CUnit* MakeFjbUnit(const UnitCreateInfo& info);
CUnit* MakeFsbUnit(const UnitCreateInfo& info);
CUnit* MakeBigVolUnit(const UnitCreateInfo& info);
CUnit* MakeBTurnUnit(const UnitCreateInfo& info);
CUnit* MakeCdpUnit(const UnitCreateInfo& info);
CUnit* MakeSTurnUnit(const UnitCreateInfo& info);
CUnit* MakeKListUnit(const UnitCreateInfo& info);
CUnit* MakeBarInfoUnit(const UnitCreateInfo& info);
CUnit* MakeSCancelUnit(const UnitCreateInfo& info);
CUnit* MakeTCancelUnit(const UnitCreateInfo& info);
CUnit* MakeWtRankUnit(const UnitCreateInfo& info);
CUnit* MakeHycjUnit(const UnitCreateInfo& info);

// The left border and the bottom line of the report units, in the axis colour.
void DrawLeftAndBottomLines(CDC* dc, const CUnit& unit);

