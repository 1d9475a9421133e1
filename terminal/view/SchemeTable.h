#pragma once
// The user's colour schemes (scheme.dat) and the working colour records
// spread from the current one. Painters read the working records or
// CurrentColorScheme() (ColorScheme.h), never the table; the colour page
// edits the table and then applies it (ApplyCurrentScheme in the shell).

#include "terminal/view/ColorScheme.h"

#include <array>
#include <string>

constexpr int kMaxSchemes = 20;

struct SchemeTable {
    int count = 0;
    int current = 0;
    std::array<std::string, kMaxSchemes> names; // at most 19 bytes each, GBK
    std::array<ColorScheme, kMaxSchemes> schemes{};
};
SchemeTable& Schemes();

// Copies of the current scheme's slots, in the order their readers index them.
struct WorkingColourRecords {
    COLORREF chart[21] = {};   // slots 0..20: charts and units
    COLORREF grid[11] = {};    // slots 21..31: grids and lists
    COLORREF treeInfo[4] = {}; // slots 34, 35, 32, 33: tree text and back, information text and back
    COLORREF popup[6] = {};    // slots 0, 4, 7, 5, 14, 15: big-menu pop-up and block chooser
};
WorkingColourRecords& WorkingColours();
