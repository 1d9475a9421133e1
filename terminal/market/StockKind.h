#pragma once
// Security kinds, the built-in category lists and the small rules built on
// kinds: daily price limits, the reference index, the dual-listed A share of
// a B share, the market file prefix and the periodic refresh of all quotes.

#include "terminal/market/StockRecord.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

int GetStockKind(int market, const char* code);

// What a security is, as the screens ask it of a bound security: computed
// once from the record and its market.
struct SecurityKind {
    bool index = false;
    bool bond = false;
    bool warrant = false;
    bool share = true;
    bool csi300 = false;        // the CSI 300 index (399300 or 000300)
    bool listedEtf = false;
    bool code15or16 = false;    // codes 15... and 16...
    bool code5Not50 = false;    // codes 5... but not 50...
    bool fund = false;
    bool newListing = false;    // the name starts with 'N'
    bool exMinuteRequest = false; // minutes asked with the fund's reference
    bool exQuoteRequest = false;  // quotes asked with the fund's reference
    int indexFamily = -1;       // 0 Shanghai composite, 1 Shenzhen component, 2 CSI 300, 3 SME; -1 none
};
// Null: the kind of no security (a share, of no index family).
SecurityKind SecurityKindOf(const StockRecord* stock, int market);
const char* GetMarketPrefix(int market);

// The menu text of built-in list 0..13, or null.
const char* GetCategoryListName(int list);

// Writes global numbers; the output must hold every security of the table.
int GetCategoryStocks(int blockId, int listKind, int16_t* out);
int GetBlockRefStocks(uint32_t packedRef, int16_t* out);
const char* GetBlockShortName(int blockNumber);
int LoadBlockStocks(int blockNumber, int16_t* out);
int ListRegionOrIndustryStocks(int industry, int index, int16_t* out);
int ListSpecialBlockStocks(int index, int16_t* out);
int ListConceptBlockStocks(int index, int16_t* out);
int ListThirdBoardStocks(int16_t* out);
int ListCode8Stocks(int16_t* out);

int FindDualListedStock(char* codeOut, int* marketOut, const char* code, int market);
float CalcLimitPrice(const StockRecord* record, float basePrice, int upper);
int16_t GetReferenceIndex(int16_t number);
bool IsFibonacciNumber(int n);

// The short names of user blocks 2.. (entry id + 2), kept by the user files
// above the market.
class UserBlockNames : public plat::Routed<UserBlockNames> {
public:
    // Null or empty for an unknown block.
    virtual const char* ShortName(int entryId) = 0;
};

// Special blocks (from hq_cache\block.dat) and concept blocks.
#pragma pack(push, 1)
struct SpecialBlockEntry {
    char name[9];
    int16_t count;
    int16_t members[400];
};
struct ConceptBlockEntry {
    int16_t count;
    int16_t members[820];
};
#pragma pack(pop)
static_assert(sizeof(SpecialBlockEntry) == 811);
static_assert(sizeof(ConceptBlockEntry) == 1642);

constexpr int kMaxSpecialBlocks = 100;
constexpr int kMaxConceptBlocks = 100;
struct SpecialBlockTable {
    int count = 0;
    SpecialBlockEntry entries[kMaxSpecialBlocks] = {};
};
// The 1642 bytes of a combination block are its count and members; its
// name (GBK, NUL-terminated) is kept beside it, row for row.
constexpr int kConceptBlockNameBytes = 20;
struct ConceptBlockTable {
    int count = 0;
    ConceptBlockEntry entries[kMaxConceptBlocks] = {};
    char names[kMaxConceptBlocks][kConceptBlockNameBytes] = {};
};
SpecialBlockTable& SpecialBlocks();
ConceptBlockTable& ConceptBlocks();
// The name of combination block index (block number 400 + index); empty
// outside the table's count.
std::string ConceptBlockNameAt(int index);

// Refresh of all quotes while online.
struct QuoteRefreshState {
    int lastRefresh = -1;       // seconds since midnight, -1 none yet
    bool refreshed = false;
    int afternoonClose = 900;   // minutes (the fourth session time)
    bool mainWindowNormal = true;
    HWND mainWindow = nullptr;
    int16_t list[12000] = {};
    int listCount = 0;
    // Sends command 33303 to the main window; set by the shell.
    void (*sendRefreshCommand)(HWND) = nullptr;
    // Seconds since midnight; tests set a fixed clock.
    int (*secondsNow)() = nullptr;
};
QuoteRefreshState& QuoteRefresh();
int RefreshAllQuotesIfDue(int intervalSeconds);
