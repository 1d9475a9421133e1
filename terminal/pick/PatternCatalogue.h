#pragma once
// The pattern catalogue of the smart stock pick: four tables of 46-byte
// records in the order the pick window's tabs show them, each ended by an
// all-zero record. The engine walks them in this order; the first pattern
// whose rule completes on the last bar is the one reported.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PatternCatalogueEntry {
    char name[40];    // GBK, zero-terminated
    int16_t code;     // 4 to 135, unique
    int16_t position; // position condition (1 to 34) tried before the rule
    int16_t group;    // 0 to 9, for the window only
};
#pragma pack(pop)
static_assert(sizeof(PatternCatalogueEntry) == 46);
static_assert(offsetof(PatternCatalogueEntry, code) == 40);
static_assert(offsetof(PatternCatalogueEntry, position) == 42);
static_assert(offsetof(PatternCatalogueEntry, group) == 44);

// Tabs "低进定式", "高进定式", "高出定式", "低出定式".
constexpr int kPatternTableCount = 4;
constexpr int kPatternTableSizes[kPatternTableCount] = {31, 27, 35, 28};
constexpr int kPatternCount = 121;

extern const PatternCatalogueEntry kLowEntryPatterns[32];
extern const PatternCatalogueEntry kHighEntryPatterns[28];
extern const PatternCatalogueEntry kHighExitPatterns[36];
extern const PatternCatalogueEntry kLowExitPatterns[29];

// Table t (0 to 3), ended by its zero record; null for other numbers.
const PatternCatalogueEntry* PatternTable(int t);
// The tab caption of table t (GBK); "" for other numbers.
const char* PatternTableCaption(int t);
// The entry of a code, null when no pattern has it.
const PatternCatalogueEntry* FindPattern(int16_t code);
