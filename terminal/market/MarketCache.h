#pragma once
// Market-data caches kept in the user folder: base.dbf, the version maps,
// tmp\rxxm.cfg, the per-security minute/tick/bid-ask caches with their index,
// the past-day caches, bigvol.dat, the extended-market code, time and market
// tables and the enciphered share-reform cache. Every cache is optional: a
// reader that finds nothing answers 0 and the caller asks the server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct StockRecord;
class CStockDataStore;

#pragma pack(push, 1)
// One trading-time record of an extended market (hq_cache\dstime.dat).
struct ExtMarketTimes {
    int16_t carried0[3];
    int16_t open1;      // byte 6, minutes after midnight
    int16_t open2;      // byte 8
    int16_t close1;     // byte 10
    int16_t close2;     // byte 12
    int16_t carried14;
    int16_t dayLimit;   // byte 16
};

// One extended market (hq_cache\dsmarket.dat).
struct ExtMarketRecord {
    uint8_t category;
    char name[32];
    uint8_t marketId;   // byte 33
    uint8_t carried34[20];
    uint8_t priceDecimals; // byte 54, 0 = none
    int16_t timeOffset;    // byte 55, minutes
    uint8_t carried57[7];
};

// A 5-byte index entry of <m>.TFZ, <m>.TIK and <m>.TBS.
struct CacheIndexEntry {
    uint8_t present;
    uint32_t offset;
};

struct BigVolRecord {
    uint8_t bytes[18];
};

// One entry of the in-memory index of zst_cache\histicache.htc.
struct HistoryTickIndexEntry {
    int32_t number;
    int32_t date;
    int32_t count;
    uint32_t offset;
};
#pragma pack(pop)

static_assert(sizeof(ExtMarketTimes) == 18);
static_assert(offsetof(ExtMarketTimes, open1) == 6);
static_assert(offsetof(ExtMarketTimes, open2) == 8);
static_assert(offsetof(ExtMarketTimes, close1) == 10);
static_assert(offsetof(ExtMarketTimes, close2) == 12);
static_assert(offsetof(ExtMarketTimes, dayLimit) == 16);
static_assert(sizeof(ExtMarketRecord) == 64);
static_assert(offsetof(ExtMarketRecord, marketId) == 33);
static_assert(offsetof(ExtMarketRecord, priceDecimals) == 54);
static_assert(offsetof(ExtMarketRecord, timeOffset) == 55);
static_assert(sizeof(CacheIndexEntry) == 5);
static_assert(sizeof(BigVolRecord) == 18);

constexpr int kMinutePoints = 240;
constexpr int kMinuteBlockSize = 6240;   // 240 points of 26 bytes
constexpr int kTickBlockSize = 2880;     // 180 ticks of 16 bytes
constexpr int kTbsBlockSize = 2000;      // 20 entries of 100 bytes
constexpr int kZstRecordSize = 6508;
constexpr int kMaxHistoryTickIndex = 1000;
constexpr int kMaxBigVol = 500;
constexpr int kShareReformRecordSize = 78;

// Extended-market configuration of the program folder's dsmarket.dat (INI),
// filled by the login sequence.
struct ExtMarketConfig {
    struct Market {
        int id = 0;
        std::string name; // empty: keep the server's name
    };
    struct Group {
        std::string name;
        std::vector<int> marketIds;
    };
    std::vector<Market> markets; // empty: no configured list
    std::vector<Group> groups;   // empty: no configured groups
};
ExtMarketConfig& ExtMarketSettings();

struct ExtMarketGroup {
    char name[32];
    int count;
    uint8_t marketIds[63];
};

// The extended-market table in memory.
struct ExtMarketTable {
    int count = 0;
    ExtMarketRecord records[64] = {};
    int groupCount = 0;
    ExtMarketGroup groups[16] = {};

    // Index in the table of a market id, -1 when absent.
    int IndexOf(int marketId) const;
};
ExtMarketTable& ExtMarkets();

// Remote information menu entry (from tmp\rxxm.cfg).
struct InfoMenuEntry {
    int id = 0;
    std::string name; // at most 17 characters, trailing blanks cut
    std::string text; // the 40-byte text
};
std::vector<InfoMenuEntry>& InfoMenuList();

// Every function below works on the user folder of the current store.
void LoadBaseDbf();
// base.dbf opened for LoadBaseDbf(BaseDbfHandle), null when it cannot be
// (without a message). The table load opens it before its pass over the
// records, so that the pass can also do PrepareBaseFields.
struct BaseDbfRows;
struct BaseDbfRowsClose {
    void operator()(BaseDbfRows* rows) const;
};
using BaseDbfHandle = std::unique_ptr<BaseDbfRows, BaseDbfRowsClose>;
BaseDbfHandle OpenBaseDbf();
// What a record holds before base.dbf's rows give it theirs: no shares, a
// bond no base data, the finance figures the table does not keep cleared.
void PrepareBaseFields(StockRecord& record);
// LoadBaseDbf on records that each had PrepareBaseFields since the open;
// a null table shows the message of a failed open.
void LoadBaseDbf(BaseDbfHandle table);
void MarkCurrentCapitalData(int szCount, int shCount, StockRecord* szRecords, StockRecord* shRecords);
// The same for the version maps of a given user folder (the login marks
// the tables it downloaded before any store holds them).
void MarkCurrentCapitalData(const std::string& userFolder, int szCount, int shCount, StockRecord* szRecords,
                            StockRecord* shRecords);
// The base.dbf column of each finance figure, in StockRecord::finance order.
extern const char* const kFinanceColumns[];
void LoadRxxmList();

int ReadMinuteDataCache(const StockRecord* record, void* buffer6240, int32_t date, int32_t* value);
int ReadTickDataCache(const StockRecord* record, void* buffer2880);
int ReadTbsCache(const StockRecord* record, void* buffer2000);
int ReadHistoryTickCache(const StockRecord* record, int32_t date, void* buffer, int maxTicks);

// Writers used by the reply parsers.
int WriteMinuteDataCache(const StockRecord* record, const void* buffer6240);
int WriteTickDataCache(const StockRecord* record, const void* buffer2880);
int WriteTbsCache(const StockRecord* record, const void* buffer2000);
int WriteZstRecord(const StockRecord* record, int32_t date, int32_t value, const void* buffer6240);
int AppendHistoryTicks(const StockRecord* record, int32_t date, const void* ticks, int count);
void ClearHistoryTickIndex();
// Creates the zeroed 5-byte index of a market's three caches.
int CreateMarketCacheIndex(int market, int count);

int SaveBigVolList(const BigVolRecord* records, int count);
int LoadBigVolList(BigVolRecord* buffer500);

void ValidateDsCodeCache(const uint8_t serverHeader[31]);
int WriteDsCodeHeader(const uint8_t header[31]);
int AppendDsCodes(int count, const void* records);
int AppendDsTimes(int count, const void* records);
int LoadDsTimes(int count, ExtMarketTimes* buffer);
int SaveDsMarkets();
int LoadDsMarkets();

int LoadShareReformCache();
// The deciphered share-reform records (78 bytes each) and their text.
const std::vector<uint8_t>& ShareReformRecords();
const std::string& ShareReformText();
void FreeShareReformRecords();

// The key of the enciphered share-reform cache (a setting of the program,
// default "wbnt_47385162").
void SetShareReformKey(const std::string& key);
