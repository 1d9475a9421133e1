#pragma once
// The colour scheme: 36 colours (0x00BBGGRR) that every chart, grid, tree
// and information pane paints with, stored as 144 bytes with no header.
// The shell loads the user's schemes and writes the current one into
// CurrentColorScheme(); painters read the slots from there at paint time.

#include "platform/base/WinTypes.h"

#include <cstddef>

#pragma pack(push, 1)
struct ColorScheme {
    COLORREF slot[36];
};
#pragma pack(pop)
static_assert(sizeof(ColorScheme) == 144);
static_assert(offsetof(ColorScheme, slot) == 0);

// Slot numbers the drawing code names.
enum ColorSlot : int {
    kSlotBackground = 0,
    kSlotAxes = 1,
    kSlotAxisText = 2,
    kSlotRising = 3,
    kSlotFalling = 4,
    kSlotUnchanged = 5,
    kSlotFallingText = 6,
    kSlotTitle = 7,
    kSlotOtherLine = 8,
    kSlotChartText = 9,
    kSlotHighlight = 10,
    kSlotDrawTool = 11,
    kSlotIndicator1 = 12,
    kSlotVolume = 18,
    kSlotGridBackground = 21,
    kSlotGridLine = 22,
    kSlotGridSelection = 23,
    kSlotInfoText = 32,
    kSlotInfoBackground = 33,
    kSlotTreeText = 34,
    kSlotTreeBackground = 35,
};

// The first built-in scheme (the green-on-white one).
inline constexpr ColorScheme kDefaultColorScheme = {{
    0xFFFFFF, 0x808080, 0x808080, 0x0000FF, 0x008000, 0x000000, 0x008000, 0x000000, 0xFF0000,
    0x000000, 0x80C000, 0xFF0000, 0x840000, 0xFF00FF, 0x808080, 0x000080, 0x008000, 0xFFFF00,
    0x0A50E6, 0x000000, 0x000000, 0xFFFFFF, 0xD2D2D2, 0xFA0000, 0x000000, 0x0000FF, 0x0000FF,
    0x008000, 0x000000, 0x000000, 0x3C78DC, 0x808000, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF,
}};

// The process-wide current scheme, the default one until the shell loads the user's.
inline ColorScheme& CurrentColorScheme()
{
    static ColorScheme current = kDefaultColorScheme;
    return current;
}

inline COLORREF SchemeColour(int slot)
{
    return slot >= 0 && slot < 36 ? CurrentColorScheme().slot[slot] : 0;
}
