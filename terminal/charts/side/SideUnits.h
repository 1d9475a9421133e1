#pragma once
// The constructors of the side units for the unit factories.

#include "terminal/charts/units/Unit.h"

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

#include <functional>

// What the side units need of the program shell.
struct SideShellHooks {
    // Shows a security given as the market digit and its code in the active
    // view or a chart (the keyboard genie's choice of kind 0).
    std::function<int(const char* marketAndCode)> showSecurity;
};
SideShellHooks& SideShell();
