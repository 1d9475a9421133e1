// Saved answer pages as the query forms read them back, and the display
// texts of reply fields. First byte: 0 a position page (structure 1115)
// read at the part and line of the next two bytes; otherwise a field id
// (next two bytes) and its raw text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/ReplyText.h"
#include "trading/link/WtSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        for (int id : {140, 200, 201, 203, 204, 205})
            g_wtDict.AddField(id, 1, "f");
        g_wtDict.AddStruct(1115, {140, 201, 203, 205, 204, 200});
        return true;
    }();
    (void)ready;
    if (size < 3)
        return 0;
    const int a = data[1];
    const int b = data[2];
    if (data[0] == 0) {
        FreeReplyPartList();
        AppendReplyPart(g_replyParts, data + 3, int(size - 3), 1, 1);
        AppendReplyPart(g_replyParts, data + 3, int(size - 3), 1, 2);
        COrdicom o(&g_wtDict);
        OpenReplyPartLine(o, MakePartAndLine(a & 3, b), 1115);
        PositionCell cells[3] = {};
        double change = 0;
        int currency = 0;
        RevaluePositionRow(&change, &currency, MakePartAndLine(a & 3, b), 12.5, 3, cells);
        FreeReplyPartList();
        return 0;
    }
    const std::string raw(reinterpret_cast<const char*>(data + 3), size - 3);
    FormatFieldValue(a << 8 | b, raw.c_str());
    TrimPriceText(raw, (a & 1) ? "%.3f" : "%.2f");
    CompareCellTexts(raw, raw.substr(raw.size() / 2), 1 + (a & 3), b & 3);
    return 0;
}
