#pragma once
// The quote panel painters' shared helpers: the two value columns, the
// scheme slots of the grid colours and the small text painters.

#include "terminal/charts/panel/HqUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"

namespace hqpaint {

constexpr int kHqSlotGridUp = 26;
constexpr int kHqSlotGridDown = 27;
constexpr int kHqSlotGridLevel = 28;
constexpr int kHqSlotGridOther = 31;

// Values of column 1 right-aligned in [x1, x1 + w], of column 2 in [x2, x2 + w].
struct HqColumns {
    int x1, x2, w;
    static HqColumns Of(int t) { return HqColumns{t / 6 + 2, 2 * t / 3 + 2, t / 3 - 3}; }
};

// A simplified label, converted for display, in the label colour.
void Label(CDC* dc, int x, int y, const char* gbk);
// A line across the panel with the selected pen.
void Line(CDC* dc, int width, int y);
// A display text right-aligned in [x, x + width].
void Right(CDC* dc, int x, int y, int width, COLORREF colour, const char* text);
void Price(CDC* dc, int x, int y, int width, float value, float reference, int decimals, int signMode);
void Number(CDC* dc, int x, int y, int width, COLORREF colour, float value, int decimals, int signMode);
// A count in units of 10,000 as FormatWanUnits takes it.
int WanInt(float value);
// The current volume's colour: big trades magenta, else by the side of the last trade.
COLORREF CurrentVolumeColour(const StockRecord* stock, const QuoteSnapshot& q, uint32_t volume);
// The name in the favourites' colour when the security is one of them.
COLORREF NameColour(const StockRecord* stock);

} // namespace hqpaint
