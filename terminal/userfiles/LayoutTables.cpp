/*
 * Holds the built-in column orders, column widths and the free warning slot, and builds the one
 * shared set of tables from them. The constants are copied into LayoutTables, so changes made
 * through Layouts() leave the defaults untouched.
 */
#include "terminal/userfiles/LayoutTables.h"

namespace {

constexpr std::array<int32_t, 43> kOrderA = {0,  1,  14, 6,  25, 26, 11, 9,  3,  4,  5,   10,  15,  12,  2,
                                             13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 89,  90,  91,  92,  93,
                                             94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};
// Lists each column from 0 to 86 exactly once, so layout 1 starts with all of them.
constexpr std::array<int32_t, 87> kOrderB = {
    0,  1,  14, 6,  12, 7,  8,  9,  11, 46, 36, 3,  2,  17, 4,  5,  10, 15, 37, 13, 35, 16,
    18, 19, 20, 21, 22, 23, 24, 25, 26, 29, 30, 27, 28, 31, 32, 33, 34, 38, 39, 40, 41, 42,
    43, 44, 45, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
    66, 84, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 85, 80, 81, 82, 83, 86};
constexpr std::array<int32_t, 29> kOrderC = {0,  1,  14, 6,  25, 26, 11,  9,   3,   4,   5,   10,  15,  12, 2,
                                             91, 92, 93, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};
constexpr std::array<int32_t, 22> kOrderD = {0, 1, 14, 6, 25, 26, 11, 9, 3, 4, 5, 10, 15, 12, 2, 13, 16, 18, 19, 20, 21, 22};
constexpr std::array<int32_t, 12> kOrderE = {0, 1, 6, 12, 14, 15, 4, 5, 3, 2, 25, 26};
constexpr std::array<int32_t, 24> kOrderF = {0, 1, 14, 6, 25, 26, 11, 18, 23, 24, 9, 12,
                                             17, 107, 5, 89, 3, 4, 5, 90, 108, 109, 19, 20};
constexpr std::array<int32_t, 12> kOrderG = {0, 1, 6, 12, 14, 15, 4, 9, 10, 5, 3, 2};
// Indexed by column number, not by position in an order: the third entry of kOrderE is column 6,
// whose width is 8. The orders go up to 109, so a new column number needs an entry here too.
constexpr std::array<float, 110> kWidths = {
    6,  8,  8,  8,  8,  8,  8,  7,  7,  8,  9,  6,  7,  7,  7,  7,  8,  7,  7,  7,  7,  7,
    7,  7,  7,  8,  8,  7,  7,  7,  7,  7,  7,  7,  7,  6,  7,  11, 10, 10, 9,  9,  9,  9,
    9,  9,  7,  7,  9,  9,  9,  9,  11, 10, 9,  9,  9,  10, 9,  12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 9,  11, 11, 11, 11, 11, 10, 10, 10, 10, 11, 8,  11, 9,  9,  9,  8,  12,
    8,  8,  9,  8,  8,  8,  8,  8,  8,  8,  8,  9,  9,  8,  9,  9,  8,  9,  11, 8,  8,  8};

} // namespace

FormulaWarnEntry FreeFormulaWarnEntry()
{
    FormulaWarnEntry e{};
    // Zeroing is not enough for a free slot, since -1 is what marks it.
    e.number = -1;
    e.period = 5;
    return e;
}

LayoutTables::LayoutTables()
    : orderA(kOrderA), orderB(kOrderB), orderC(kOrderC), orderD(kOrderD), orderE(kOrderE), orderF(kOrderF),
      orderG(kOrderG), layout1(kOrderB), widths(kWidths)
{
    // The slots have no initial values of their own and would be indeterminate without this;
    // radar, warnExtras and klineBlock get theirs in the struct.
    formulaWarns.fill(FreeFormulaWarnEntry());
}

LayoutTables& Layouts()
{
    // Built on the first call and shared from then on, so a change by one caller is seen by the
    // others.
    static LayoutTables tables;
    return tables;
}
