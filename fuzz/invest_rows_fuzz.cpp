// The rows of the funds, positions and history answers as the trading-data
// download writes them into cur.dat and his.dat. First byte: the answer (0
// funds 105, 1 positions 1115, 2 history 1119); the rest is its packed
// payload as the gateway sent it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "trading/hosts/InvestFiles.h"
#include "trading/link/WtSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        for (int id : {132, 300, 301, 140, 123, 202, 200, 201, 150, 151, 306, 152, 303, 304, 153, 206, 210})
            g_wtDict.AddField(id, 1, "f", 40);
        g_wtDict.AddStruct(105, {132, 300, 301});
        g_wtDict.AddStruct(1115, {140, 123, 202, 200, 201});
        g_wtDict.AddStruct(1119, {150, 151, 306, 123, 140, 152, 201, 303, 304, 153, 206, 210});
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    static const int kStructures[3] = {105, 1115, 1119};
    const int which = data[0] % 3;
    std::vector<uint8_t> payload(data + 1, data + size);
    COrdicom rows(&g_wtDict);
    if (payload.empty() || rows.CreateStruct(kStructures[which], payload.data(), int(payload.size())) != 0)
        return 0;
    const hosts::RowField field = [&rows](int id) {
        char text[256] = {};
        rows.GetItemValueFromID(id, text, sizeof(text), 0);
        return std::string(text);
    };
    const int count = rows.GetLineCount();
    volatile int64_t sink = 0;
    for (int line = 1; line <= count && line <= 5000 && rows.MoveToLine(line) == 0; ++line) {
        if (which == 0)
            sink = sink + hosts::MoneyRow(field, line & 1).balance;
        else if (which == 1)
            sink = sink + hosts::PositionRow(field, line & 1).price;
        else
            sink = sink + hosts::JournalRow(field).value210;
    }
    (void)sink;
    return 0;
}
