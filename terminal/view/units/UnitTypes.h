#pragma once
// The unit vocabulary: type numbers and their layout keywords, style numbers
// and theirs, the two process-wide keyword maps of the custom layouts, and
// the constructors the view factories call per type.

#include "terminal/view/units/Unit.h"

#include <map>
#include <string>

enum UnitType : int {
    UT_NONE = -1,
    UT_ZST = 0,
    UT_FXT = 1,
    UT_HQ = 2,
    UT_TICK = 3,
    UT_FJB = 4,
    UT_FSB = 5,
    UT_CDP = 6,
    UT_MMP = 7,
    UT_HQGRID = 8,
    UT_CB = 9,
    UT_HISK = 10,
    UT_BIGVOL = 11,
    UT_KLIST = 12,
    UT_ZHSORT = 13,
    UT_RADAR = 15,
    UT_LOWHQ = 16,
    UT_BTURN = 20,
    UT_STURN = 21,
    UT_RMWARN = 22,
    UT_HQ10 = 30,
    UT_TICK2 = 31,
    UT_QUEUE = 32,
    UT_SCANCEL = 33,
    UT_TCANCEL = 34,
    UT_WTRANK = 35,
    UT_HYCJ = 36,
};

enum UnitStyle : int {
    US_ZST_BIG = 0,
    US_ZST_LB = 1,
    US_ZST_MMLD = 2,
    US_ZST_MULTI = 3,
    US_ZST_SMALL = 4,
    US_ZST_GPZS = 5,
    US_ZST_SHDP = 6,
    US_ZST_SZDP = 7,
    US_FXT_BIG = 100,
    US_FXT_MULTI = 101,
    US_FXT_SHDP = 102,
    US_FXT_SZDP = 103,
    US_TICK_BIG = 300,
    US_TICK_SMALL = 301,
    US_FJB_BIG = 400,
    US_FJB_SMALL = 401,
    US_FSB_BIG = 500,
    US_FSB_SMALL = 501,
    US_MMP_BIG = 700,
    US_MMP_SMALL = 701,
    US_HQGRID_FIRST = 800,
    US_HQGRID_LAST = 819,
    US_HQGRID_EXT = 832,
};

constexpr int kUnitTypeCount = 26;
constexpr int kMaxExtStyleNames = 64;
constexpr int kMaxStyleNameLength = 63;

// The layout keyword of a type ("ZST_UNIT", ...); null for numbers that name
// no type. The 26 types in table order.
const char* UnitTypeKeyword(int type);
const int* UnitTypeNumbers();
// The keyword of a fixed style (not the extended-market grid styles); null
// otherwise.
const char* UnitStyleKeyword(int style);

// Which factory builds a type (the fixed screens build the daily K-line
// list only in place of a trade list, never when asked for it).
bool FixedScreenBuildsType(int type);
bool CustomLayoutBuildsType(int type, bool hasDS);

// The process-wide keyword maps of the custom layouts.
struct UnitKeywordMaps {
    std::map<std::string, int> types;
    std::map<std::string, int> styles;
    // The extended-market style names, "HQGRID_%s": at most 64, each cut to
    // 63 characters.
    char extStyleNames[kMaxExtStyleNames][kMaxStyleNameLength + 1] = {};
    int extStyleCount = 0;
};
UnitKeywordMaps& UnitKeywords();
// Clears and rebuilds both maps; the extended-market names are those given
// (GBK), or those of the extended-market table when names is null.
void BuildUnitKeywordMaps(const char* const* extMarketNames = nullptr, int count = -1);

// Constructors per type. The library of the unit classes registers its
// constructors at start-up; SetUnitConstructor puts another over a type's for
// a while (null gives the registered one back). Type -1 is CUnit; the quote
// grid, radar and server-warning types are placeholders (bind, place, paint
// their type name) until their libraries set theirs; any other type without
// a constructor gives null, logged.
using UnitConstructor = CUnit* (*)(const UnitCreateInfo& info);
// Both false for a number that names no type.
bool RegisterUnitConstructor(int type, UnitConstructor constructor);
bool SetUnitConstructor(int type, UnitConstructor constructor);
CUnit* ConstructUnit(int type, const UnitCreateInfo& info);

// Stands in for the unit classes that are not there yet.
class CPlaceholderUnit : public CUnit {
public:
    CPlaceholderUnit(const UnitCreateInfo& info, int type);

    int type() const { return m_type; }
    // What arrived, for the screens' own checks.
    int replies = 0;
    int lastReplySub = -1;
    int refreshHits = 0; // refreshes of the bound security

protected:
    bool OnPaint(bool reload) override;
    bool OnRefreshed(int16_t number) override;
    int OnReset(uint32_t word) override;
    int OnReply(int sub) override;

private:
    void Paint();
    int m_type;
};
