/*
 * Draws labelled values in two columns, choosing number format and colour by row kind.
 * DrawFieldRows walks the rows with a running y that moves on only after a separator or a
 * right-hand cell, so the order of the rows decides the layout. The no-value helpers mark and
 * detect unset fields by their bytes.
 */
#include "terminal/view/PanelRowPainter.h"

#include "shared/TextConvert.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"

#include <cstring>

bool IsNoValue(int32_t v)
{
    const uint32_t none = 0xF8F8F8F8u;
    return std::memcmp(&v, &none, 4) == 0;
}

// Compares bytes, not numbers: the pattern read as a float is an ordinary finite value. All four
// bytes are equal, so byte order does not matter.
bool IsNoValue(float v)
{
    const uint32_t none = 0xF8F8F8F8u;
    return std::memcmp(&v, &none, 4) == 0;
}

int32_t NoValueInt()
{
    int32_t v;
    std::memset(&v, kNoValueByte, sizeof v);
    return v;
}

float NoValueFloat()
{
    float v;
    std::memset(&v, kNoValueByte, sizeof v);
    return v;
}

int DrawFieldRows(CDC* dc, int width, int bottom, int top, int count, const PanelFieldRow* rows, int decimals,
                  float reference, int lineHeight, int separatorHeight)
{
    int y = top;
    if (!dc || !rows || count <= 0)
        return y;
    CGdiResourceSet& set = GdiResources();
    const COLORREF text = SchemeColour(kSlotChartText);
    for (int i = 0; i < count; ++i) {
        const PanelFieldRow& row = rows[i];
        if (row.kind == 0) {
            DrawLine(dc, 0, y + 1, width, y + 1);
            y += separatorHeight;
            continue;
        }
        // With bottom = 100 a row at y = 84 is still drawn, while one at 85 ends the list.
        if (y + 16 > bottom)
            return y;
        // For width 200 the cells start at 3 and 103, and each gets w = 95 for its value.
        const int x = row.rightCell ? width / 2 + 3 : 3;
        const int w = width / 2 - 5;
        // The label may fill all 13 bytes without a terminating zero, so a copy one byte longer
        // adds it before conversion.
        char label[sizeof row.label + 1];
        std::memcpy(label, row.label, sizeof row.label);
        label[sizeof row.label] = 0;
        if (label[0])
            set.TextOutF(nullptr, dc, x, y, text, "%s", ConvertText(label));
        const bool hasInt = !IsNoValue(row.value);
        const bool hasFloat = !IsNoValue(row.fvalue);
        switch (row.kind) {
        case 1:
        case 12:
            if (hasFloat)
                set.DrawPriceNumber(nullptr, dc, x, y, row.fvalue, reference, decimals, w, 0);
            // Kind 12 adds the count just past the value's width, and only when positive; it is
            // drawn even if the price has no value.
            if (row.kind == 12 && hasInt && row.value > 0)
                set.TextOutF(nullptr, dc, x + w + 2, y, text, "(%d)", row.value);
            break;
        case 2:
            if (hasFloat)
                set.DrawPriceNumber(nullptr, dc, x, y, row.fvalue, 0, decimals, w, 0);
            break;
        case 3:
            if (hasFloat)
                set.DrawPriceNumber(nullptr, dc, x, y, row.fvalue, 0, 2, w, 1);
            break;
        case 4:
        case 5:
        case 6:
        case 10:
            if (hasInt) {
                const int slot = row.kind == 4 ? kSlotVolume : (row.kind == 5 ? kSlotRising : (row.kind == 6 ? kSlotFallingText : kSlotChartText));
                set.TextOutRightF(nullptr, dc, x, y, SchemeColour(slot), w, "%s", FormatVolume(row.value));
            }
            break;
        case 7:
            if (hasInt)
                set.TextOutRightF(nullptr, dc, x, y, SchemeColour(kSlotVolume), w, "%d", row.value);
            break;
        case 8:
            if (hasFloat)
                set.DrawNumber(nullptr, dc, x, y, text, row.fvalue, decimals, w, 0);
            break;
        case 9:
            if (hasFloat)
                set.DrawNumber(nullptr, dc, x, y, text, row.fvalue, 2, w, 1);
            break;
        case 11:
            if (row.text)
                set.TextOutRightF(nullptr, dc, x, y, text, w, "%s", ConvertText(row.text));
            break;
        case 13:
            if (hasFloat)
                set.TextOutRightF(nullptr, dc, x, y, text, w, "%s", FormatAmountShort(row.fvalue));
            break;
        default:
            break;
        }
        // A left cell keeps y, so the right cell after it lands on the same line.
        if (row.rightCell)
            y += lineHeight;
    }
    return y;
}
