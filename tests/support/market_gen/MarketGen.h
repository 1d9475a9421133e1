#pragma once
// Writes a realistic user/program folder for the security table: code
// tables of both exchanges with securities of every kind, an extended
// market, their quote caches, base.dbf and block.dat. Deterministic for a
// given seed. Shared by the table's tests, its benchmark and the test
// quote server.

#include "terminal/market/MarketCache.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marketgen {

struct Options {
    int szCount = 2000;         // at most 6000
    int shCount = 2000;         // at most 6000
    // One security of each kind of code (and the fixed members) instead of
    // the counts above: the smallest table that still holds every kind.
    bool oneOfEachKind = false;
    int extCount = 600;         // 0: no extended market files
    int32_t dataDate = 20261216;
    uint32_t seed = 1;
    bool quoteCaches = true;    // <m>.TCU, <m>.TH2, dshq.dat, dshqex.dat
    bool baseDbf = true;
    bool baseFinance = true;    // base.dbf's finance columns (ZGB ... TZMGJZ)
    bool blockDat = true;
};

struct BaseRow {
    std::string code;
    int market = 0;
    float tradable = 0;
    int32_t financeDate = 0;
    int32_t listingDate = 0;
    int region = 0;
    int industry = 0;
    float reportMonths = 12;
    float finance[FIN_COUNT] = {};
};

struct SpecialBlock {
    std::string name;               // GBK
    std::vector<std::string> codes; // six characters
};

struct Market {
    std::vector<StockRecord> sz, sh;          // as stored in <m>ex.tnf
    std::vector<QuoteSnapshot> szQuotes, shQuotes;
    std::vector<ExtCodeRecord> ext;
    std::vector<ExtMarketRecord> extMarkets;
    std::vector<ExtMarketTimes> extTimes;
    std::vector<QuoteSnapshot> extQuotes;
    std::vector<BaseRow> base;
    std::vector<SpecialBlock> blocks;
    int32_t dataDate = 0;
};

Market Generate(const Options& options);

// Writes the market below userFolder (Windows form, trailing '\').
bool WriteFolder(const std::string& userFolder, const Market& market, const Options& options);

// File images, for tests that write variants.
std::string CodeTableBytes(const std::vector<StockRecord>& records, int32_t dataDate);
std::string DsCodeBytes(const std::vector<ExtCodeRecord>& records, int timeCount);
bool WriteBaseDbf(const std::string& path, const std::vector<BaseRow>& rows, bool withOptionalColumns = true,
                  bool withFinanceColumns = true);

// A key/value store file: nodes given in slot order with their links.
struct KvNode {
    std::string name;
    int32_t kind = 0;
    std::string data;
    int32_t prev = -1, next = -1, parent = -1, child = -1;
};
std::string KeyValueBytes(const std::vector<KvNode>& nodes, const char* version = nullptr);
// block.dat holding the given special blocks (member counts as given).
std::string BlockDatBytes(const std::vector<SpecialBlock>& blocks, int announcedCount = -1);

} // namespace marketgen
