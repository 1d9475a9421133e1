#pragma once
// Small questions about a security (big trade, status bar, Level-2 cover,
// warrant figures), the list the price-alert scanner watches, and the
// release of cached per-security data.

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Settings taken from the user settings record and set by the shell and the
// alert subsystem; the defaults are those of a fresh installation.
struct SecurityCheckSettings {
    int bigVolume = 500;        // HLIGHTNOWVOL
    int bigAmount = 100;        // HLIGHTAMOUT, in 10,000
    struct StatusStock {
        uint8_t market = 0;
        std::string code;
    };
    std::array<StatusStock, 4> statusStocks;
    bool level2Logged = false;
    bool level2Shanghai = false;
    bool level2Shenzhen = false;
    std::array<int8_t, 24> radarDirections = {0, 0, 0, 1, -1, 0, 0, 1, -1, 1, -1, 1,
                                              -1, 1, -1, 1, -1, 0, 1, 0, 1, 0, 0, 0};
};
SecurityCheckSettings& SecurityChecks();
// Takes the thresholds and the status-bar securities from UserSettings().
void LoadSecurityCheckSettings();

// A 24-byte entry of the alert lists: code at the start, market at byte 7.
#pragma pack(push, 1)
struct AlertStockEntry {
    char code[7];
    uint8_t market;
    uint8_t rest[16];
};
#pragma pack(pop)
static_assert(sizeof(AlertStockEntry) == 24);

// The alert switch is the market radar's (user.ini [Other] WarnSwitch), the
// price-warning switch the condition alert's (TjWarnSwitch), which checks
// the price-break list.
struct AlertSettings {
    int range = 0;                       // 0 share kinds, 1 favourites, 2 custom list
    std::vector<AlertStockEntry> custom;
    int conditionCount = 0;
    std::vector<AlertStockEntry> priceWarn;
};
AlertSettings& Alerts();

struct AlertStockList {
    int16_t numbers[6000];
    int count = 0;
};
AlertStockList& AlertList();

int IsBigVolume(uint32_t volume, const StockRecord* record);
int IsBigAmount(float amount, const StockRecord* record);
int IsStatusBarStock(const StockRecord* record);
int HasLevel2Quotes();
int IsLevel2Stock(const StockRecord* record);

// What the security checks ask of the program above the market: the status
// of a loaded trading module and the data download dialog.
class SecurityCheckHost : public plat::Routed<SecurityCheckHost> {
public:
    // The trading module's status bits (1: logged in); below 0 where no
    // trading module is loaded.
    virtual int TradeStatus() = 0;
    // Runs the data download dialog.
    virtual void DownloadHistory(HWND parent) = 0;
};

int CheckTradeLoggedIn(HWND parent);

int StockKeyMatches(const StockRecord* key, const char* code, int market);
int FindPriceWarnStock(int16_t number);
int GetDaysSinceListing(int16_t number);
int GetPeriodMultiple(int periodType);
int GetWarrantSide(const StockRecord* warrant);
const StockRecord* FindRelatedUnderlying(const StockRecord* warrant);
void CalcWarrantValues(const StockRecord* warrant, const QuoteSnapshot* quote, float* gearing, float* intrinsic,
                       float* premiumPercent);
int ClassifyRadarSignal(int type, int direction);
int BuildAlertStockList();
void ClearConceptBlocks();

// Per-security cache tables: 6000 entries of 10 bytes each, the last four
// naming a cached data block.
struct StockDataCacheEntry {
    uint8_t head[6] = {};
    std::vector<uint8_t>* block = nullptr;
};
StockDataCacheEntry* StockDataCacheTable(int which); // which 0 or 1; 6000 entries
void FreeStockDataCaches();
void FreeShareReformCache();

// The news keyword lists are those of the application globals.
int FileContainsAllKeywords(const std::string& path, int listSelector);

// Runs the download dialog of the SecurityCheckHost after a yes.
int AskAndDownloadHistory(HWND parent, const char* question);
