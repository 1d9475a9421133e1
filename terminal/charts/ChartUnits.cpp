/*
 * Ties the unit type numbers of the chart screens to the functions that construct them, by passing
 * each row of a fixed table to the unit framework, which can then build a unit from its type
 * alone.
 */
#include "terminal/charts/ChartUnits.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/Hq10Unit.h"
#include "terminal/charts/ticks/MmpUnit.h"
#include "terminal/charts/ticks/QueueUnit.h"
#include "terminal/charts/ticks/Tick2Unit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"

void RegisterChartUnits()
{
    // A new chart unit needs a row here to be registered by this function. Two types may share a
    // constructor, as UT_HQ and UT_LOWHQ do with MakeHqUnit.
    static const struct {
        int type;
        UnitConstructor make;
    } kRows[] = {
        {UT_ZST, MakeZstUnit},         {UT_FXT, MakeFxtUnit},       {UT_HQ, MakeHqUnit},         {UT_LOWHQ, MakeHqUnit},
        {UT_TICK, MakeTickUnit},       {UT_MMP, MakeMmpUnit},       {UT_HQ10, MakeHq10Unit},     {UT_TICK2, MakeTick2Unit},
        {UT_QUEUE, MakeQueueUnit},     {UT_FJB, MakeFjbUnit},       {UT_FSB, MakeFsbUnit},       {UT_CDP, MakeCdpUnit},
        {UT_CB, MakeCbUnit},           {UT_BIGVOL, MakeBigVolUnit}, {UT_BTURN, MakeBTurnUnit},   {UT_STURN, MakeSTurnUnit},
        {UT_KLIST, MakeKListUnit},     {UT_SCANCEL, MakeSCancelUnit}, {UT_TCANCEL, MakeTCancelUnit},
        {UT_WTRANK, MakeWtRankUnit},   {UT_HYCJ, MakeHycjUnit},     {UT_ZHSORT, MakeZhSortUnit},
    };
    for (const auto& row : kRows)
        RegisterUnitConstructor(row.type, row.make);
}
