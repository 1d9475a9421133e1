#pragma once
// Marks the user puts on securities: symbols 1 to 6 and a text note (7),
// kept in the record's mark byte and in the user folder's mark.dat:
//   [MARK] "%02d%s" (market, code) = mark number
//   [TIP]  same key = the note, each line break written as "#$"

#include "terminal/market/StockRecord.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <string>

class CDC;

constexpr int kMarkNote = 7;

// "①" .. "⑥" and "T" for marks 1 to 7; null for any other mark.
const char* GetMarkSymbol(int mark);
// The INI key of a security ("%02d%s").
std::string MarkKeyOf(const StockRecord* record);
// Note text for storing: CR LF (and a lone CR or LF) as "#$", and back.
std::string EscapeMarkText(const std::string& text);
std::string UnescapeMarkText(const std::string& text);

void SetStockMark(StockRecord* record, int mark);
void SetStockMarkText(StockRecord* record, const char* text);
int GetStockMarkTip(std::string& out, const StockRecord* record, int withTitle);
int GetStockMarkColor(int mark, COLORREF* out);
COLORREF GetMarkSymbolColor(int mark);

// The terminal's tool-tip window, which takes the hover rectangle of each
// note mark drawn; the tip text is what GetStockMarkTip gives with the title.
class MarkTips : public plat::Routed<MarkTips> {
public:
    virtual void AddMarkTip(void* toolTipData, const RECT& rect, const StockRecord* record) = 0;
};

// The width and height of what was drawn (0, 0 for no mark).
CSize DrawStockMarkSymbol(const StockRecord* record, CDC* dc, int x, int y, int offsetX, int offsetY,
                          void* toolTipData);
