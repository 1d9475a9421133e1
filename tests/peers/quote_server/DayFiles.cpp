// The generated market's day history as the terminal keeps it on disk:
// one day file per security under the program folder's vipdoc\, written
// from the same bars the server answers, so that local charts and served
// history agree.

#include "tests/peers/quote_server/DayFiles.h"

#include "tests/peers/quote_server/MarketHandlers.h"

#include "platform/fs/Path.h"
#include "terminal/market/HistoryFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quotesrv {

namespace {

uint32_t Units(float price, float unit)
{
    return price > 0 && unit > 0 ? uint32_t(double(price) / double(unit) + 0.5) : 0u;
}

bool WriteFile(const std::string& winPath, const std::vector<DayFileRecord>& records)
{
    const std::filesystem::path path = plat::ToNativePath(winPath);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * sizeof(DayFileRecord)));
    out.close();
    return bool(out);
}

} // namespace

int WriteDayFiles(const MarketHandlers& market, const std::string& folder, int days)
{
    std::string root = folder;
    if (root.empty() || (root.back() != '/' && root.back() != '\\'))
        root += '/';
    int written = 0;
    for (int exchange = 0; exchange < 2; ++exchange) {
        const char* prefix = exchange ? "sh" : "sz";
        for (const StockRecord& stock : market.table(exchange)) {
            const std::string code(stock.code, strnlen(stock.code, 6));
            const std::vector<KLineBar> bars = market.KLinePage(stock, PERIOD_DAY, 1, 0, days);
            const float unit = GetDayPriceUnit(&stock);
            std::vector<DayFileRecord> records;
            records.reserve(bars.size());
            for (const KLineBar& b : bars) {
                DayFileRecord r {};
                r.date = b.date;
                r.open = Units(b.open, unit);
                r.high = Units(b.high, unit);
                r.low = Units(b.low, unit);
                r.close = Units(b.close, unit);
                r.amount = b.amount;
                r.volume = b.volume;
                r.rising = b.RisingCount();
                r.falling = b.FallingCount();
                records.push_back(r);
            }
            const std::string base = root + "vipdoc\\" + prefix + "\\lday\\" + prefix;
            if (!WriteFile(base + code + ".day", records))
                return -1;
            ++written;
            // The Shanghai index is kept under its exchange code as well,
            // where the programs look for the local history's calendar.
            if (exchange == 1 && code == "999999") {
                if (!WriteFile(base + "000001.day", records))
                    return -1;
                ++written;
            }
        }
    }
    return written;
}

} // namespace quotesrv
