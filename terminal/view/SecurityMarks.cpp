/*
 * Keeps the user's marks on securities and paints them. Setting a mark changes the record's mark
 * byte and writes the same number to mark.dat; drawing and tips then look at the byte and do not
 * reread the number. A note's text lives in the file alone, escaped on the way in and unescaped on
 * the way out because an INI value holds one line. Drawing a note mark also hands its hover
 * rectangle to the tip window.
 */
#include "terminal/view/SecurityMarks.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"
#include "platform/ini/Profile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Limit in bytes of the stored form, where a line break takes two ("#$"); the read buffer adds one
// for the terminator.
constexpr int kMaxTipChars = 1000;

std::string MarkFile()
{
    CStockDataStore* store = StockStore();
    return (store ? store->UserFolder() : std::string()) + "mark.dat";
}

std::string CodeOfSecurityMarks(const StockRecord* r)
{
    // strnlen stops at the field's end, so a code that fills the whole field needs no terminator.
    return std::string(r->code, strnlen(r->code, sizeof r->code));
}

bool IsGbkLeadSecurityMarks(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

} // namespace

const char* GetMarkSymbol(int mark)
{
    static const char* const symbols[7] = {"①", "②", "③", "④", "⑤", "⑥", "T"};
    return mark >= 1 && mark <= 7 ? symbols[mark - 1] : nullptr;
}

std::string MarkKeyOf(const StockRecord* record)
{
    char key[32];
    // Market 1 with code 600000 gives "01600000". Both sections use this key, so changing the
    // format orphans the entries already saved.
    std::snprintf(key, sizeof key, "%02d%s", GetStockMarket(record), CodeOfSecurityMarks(record).c_str());
    return key;
}

std::string EscapeMarkText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte takes the next byte along unexamined; one at the very end of the text falls
        // through and is copied alone.
        if (IsGbkLeadSecurityMarks(c) && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (c == '\r') {
            // CR LF counts as one break: "a\r\nb" becomes "a#$b", not "a#$#$b".
            out += "#$";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "#$";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string UnescapeMarkText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsGbkLeadSecurityMarks(c) && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (c == '#' && i + 1 < text.size() && text[i + 1] == '$') {
            // The kind of break is not kept, so a lone LF that was stored comes back as CR LF.
            out += "\r\n";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Leaves the [TIP] entry alone, so a note survives a change to another mark and shows again once
// the mark returns to 7.
void SetStockMark(StockRecord* record, int mark)
{
    if (!record)
        return;
    record->mark = static_cast<uint8_t>(mark);
    char value[16];
    std::snprintf(value, sizeof value, "%d", mark);
    WritePrivateProfileStringA("MARK", MarkKeyOf(record).c_str(), value, MarkFile().c_str());
}

void SetStockMarkText(StockRecord* record, const char* text)
{
    if (!record)
        return;
    // The tip is given just for mark 7, so storing a text also turns the mark into a note.
    SetStockMark(record, kMarkNote);
    WritePrivateProfileStringA("TIP", MarkKeyOf(record).c_str(), EscapeMarkText(text ? text : "").c_str(),
                               MarkFile().c_str());
}

int GetStockMarkTip(std::string& out, const StockRecord* record, int withTitle)
{
    out.clear();
    if (!record || record->mark != kMarkNote)
        return 0;
    std::string name(record->name, strnlen(record->name, sizeof record->name));
    std::vector<char> buf(kMaxTipChars + 1);
    // The security's name is the default, so a note mark without a stored text shows the name.
    GetPrivateProfileStringA("TIP", MarkKeyOf(record).c_str(), name.c_str(), buf.data(),
                             static_cast<DWORD>(buf.size()), MarkFile().c_str());
    std::string text = UnescapeMarkText(buf.data());
    if (withTitle) {
        std::string hint = ConvertText("标记文字(选中股票按Ctrl+Q修改)");
        out = name + "(" + CodeOfSecurityMarks(record) + ")" + hint + "\r\n" + text;
    } else {
        out = text;
    }
    return 1;
}

// For marks outside 1 to 6, the note included, returns 0 and leaves out untouched. A null out just
// asks whether the mark has a colour.
int GetStockMarkColor(int mark, COLORREF* out)
{
    static const COLORREF colours[6] = {RGB(255, 0, 0),   RGB(0, 144, 0),   RGB(0, 104, 217),
                                        RGB(175, 175, 0), RGB(64, 200, 200), RGB(255, 0, 164)};
    if (mark < 1 || mark > 6)
        return 0;
    if (out)
        *out = colours[mark - 1];
    return 1;
}

COLORREF GetMarkSymbolColor(int mark)
{
    if (mark == 2 || mark == 5)
        return SchemeColour(3);
    if (mark == 3 || mark == 6)
        return SchemeColour(14);
    // Marks 1, 4 and 7 end here, as does any number without a symbol.
    return SchemeColour(31);
}

CSize DrawStockMarkSymbol(const StockRecord* record, CDC* dc, int x, int y, int offsetX, int offsetY,
                          void* toolTipData)
{
    const char* symbol = record ? GetMarkSymbol(record->mark) : nullptr;
    if (!symbol || !dc)
        return CSize(0, 0);
    std::string shown = ConvertText(symbol);
    CGdiResourceSet& gdi = GdiResources();
    CFont* old = gdi.SelectFont(dc, 2);
    COLORREF oldColour = dc->SetTextColor(GetMarkSymbolColor(record->mark));
    dc->TextOut(x, y, shown.c_str());
    // Measured while the symbol's font is still selected; after RestoreFont the size would be that
    // of another font.
    CSize extent = dc->GetTextExtent(shown.c_str());
    dc->SetTextColor(oldColour);
    if (old)
        gdi.RestoreFont(dc, old);
    MarkTips* tips = MarkTips::Get();
    if (record->mark == kMarkNote && tips) {
        // The offsets move the hover rectangle but not the drawn symbol. At x 100, y 50, with a 12
        // by 14 symbol and no offsets, it is 90, 48, 122, 66.
        RECT r{x - 10 + offsetX, y - 2 + offsetY, x + static_cast<int>(extent.cx) + 10 + offsetX,
               y + static_cast<int>(extent.cy) + 2 + offsetY};
        tips->AddMarkTip(toolTipData, r, record);
    }
    return extent;
}
