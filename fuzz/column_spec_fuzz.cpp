// Column definitions of a group list's header and the expressions of its
// computed columns: the input is parsed as one column definition and
// evaluated as one expression over a row of a small list with text columns.
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"
#include "terminal/lists/UserColumns.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CQuoteColumnTable table;
    static CUserColumnList list(table);
    static const bool loaded = [] {
        const std::string file = "#$#\nZF&a&F&6|NAME&b&&8|X Y&c&&4|^ZF*2&d&F&8\n1.5|abc|-2|x\n";
        return list.LoadListBuffer(file.data(), file.size(), 0, 0) == 1;
    }();
    if (!loaded)
        std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);

    UserColumn c;
    const int ok = list.ParseColumnSpec(c, text.c_str());
    if (ok != 0 && ok != 1)
        std::abort();
    if (std::memchr(c.title, 0, sizeof c.title) == nullptr || c.kind < 0 || c.kind > 2 || c.format < 0 ||
        c.format > 2 || c.width < 0 || c.width > 121)
        std::abort();
    if (ok && c.kind == 1 && c.number != -1 && (c.number < 0 || c.number >= kBuiltinColumns))
        std::abort();

    StockRecord stock{};
    std::memcpy(stock.code, "000001", 7);
    stock.lotSize = 100;
    QuoteSnapshot quote{};
    quote.prevClose = 9.5f;
    quote.last = 10;
    quote.volume = 123456;
    CellStyle style;
    float value = 0;
    std::string cell;
    list.EvaluateColumnExpression(text.c_str(), 0, &stock, &quote, nullptr, &style, &value, &cell);
    if (cell.empty() || cell.size() > 20)
        std::abort();
    return 0;
}
