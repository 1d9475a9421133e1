#pragma once
// The terminal's one table of securities and their current quotes.
//
// Global security numbers (16-bit): 0 .. S-1 Shenzhen, S .. S+H-1 Shanghai,
// 10000 + i the extended-market securities (only while the extended switch
// is on); anything else names no security. Records and quotes live in flat
// arrays indexed by position, so GetStock is a range test. GUI thread only.

#include "terminal/market/MarketCache.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

constexpr int kMaxExchangeStocks = 6000;
constexpr int kExtNumberBase = 10000;
constexpr int kMaxExtMarkets = 64;

// Program-wide values kept beside the store.
struct StockTableState {
    int32_t dataDate = 0;        // from the last loaded <m>ex.tnf header
    int32_t tradingDate = 0;     // the server's date, set at login
    bool notCurrent = false;     // the loaded tables are not of the trading date
    bool extMarketOn = false;    // connect.cfg [Other] HasDS, cleared on link failure
    bool longNames = false;      // an extended name is longer than eight bytes
    bool online = false;
    bool dayLinesDownloaded = false;
    bool smeBoard = false;       // server-information flag 0x02
    bool separateFunds = false;  // server-information flag 0x04
};
StockTableState& TableState();

// A relation entry of the capital-change store (47 bytes).
#pragma pack(push, 1)
struct RelatedStockEntry {
    int16_t market;
    char code[11];
    uint8_t data[34];
};
#pragma pack(pop)
static_assert(sizeof(RelatedStockEntry) == 47);

// What the table needs of the capital-change store; LoadStockTables opens it
// through the BaseInfoSources.
class IBaseInfoSource {
public:
    virtual ~IBaseInfoSource() = default;
    virtual int LoadCapitalChanges() = 0;
    virtual int GetRelatedStocks(const StockRecord* record, RelatedStockEntry* out, int maxEntries) = 0;
};
class CStockDataStore;
// Where the capital-change store comes from: the program provides the store
// of the user folder (BaseInfoFiles); without it the table has none.
class BaseInfoSources : public plat::Routed<BaseInfoSources> {
public:
    virtual std::unique_ptr<IBaseInfoSource> Open(CStockDataStore& store) = 0;
};

class CStockDataStore {
public:
    CStockDataStore();
    ~CStockDataStore(); // saves the quote caches
    CStockDataStore(const CStockDataStore&) = delete;
    CStockDataStore& operator=(const CStockDataStore&) = delete;

    // Folders in Windows form with a trailing '\'. Default: the user folder
    // of the application globals.
    void SetUserFolder(const std::string& folder) { m_userFolder = folder; }
    const std::string& UserFolder() const { return m_userFolder; }

    // 1 on success, 0 after a message (or silently for a failed allocation).
    int LoadStockTables(int offline);

    // Look-ups.
    StockRecord* GetStock(int16_t number);
    StockRecord* GetStockInMarket(int market, int16_t position);
    StockRecord* FindStock(const char* code, int market);
    StockRecord* FindStockAnyMarket(const char* code);
    // FindStock for a walk through codes in table order: previous is the
    // last record found (or null), and the record after it is tried before
    // the index.
    StockRecord* FindStockAfter(const char* code, int market, const StockRecord* previous);
    int16_t GetNumberByCode(const char* code);
    int16_t GetNumberByCodeInMarket(const char* code, int market);
    // After a record's code was changed in place: the look-ups by code find
    // it by its new code, no longer by its old one.
    void RebuildCodeIndexes();
    const char* GetStockName(int16_t number);
    // Global number of a record of this store, -1 for none.
    int16_t GetNumberOf(const StockRecord* record) const;
    int GetStockCount(int selector) const;
    int ListStocksByKind(int marketSelector, int flags, int16_t* out);

    // Quotes.
    float GetPrevClose(const StockRecord* record);
    int GetQuote(StockRecord* record, QuoteSnapshot* quote, DeepBookRecord* deep = nullptr,
                 ExtQuoteSupplement* supplement = nullptr);
    int GetQuoteByCode(const char* code, int market, QuoteSnapshot* quote, DeepBookRecord* deep = nullptr,
                       ExtQuoteSupplement* supplement = nullptr);
    // The stored quote of a security number, not copied, for loops over
    // whole lists; null where GetQuote finds none. Like GetQuote it takes
    // the previous close as the stored close of a category-4 security
    // that has none.
    const QuoteSnapshot* StoredQuote(int16_t number);
    // The stored quote of a security of the two markets by its number, null
    // for any other number. It reads no record and so does not fill the
    // stored close as StoredQuote does: for reading figures only.
    const QuoteSnapshot* ListedQuote(int16_t number) const
    {
        if (number < 0)
            return nullptr;
        if (number < m_mk[0].count)
            return &m_mk[0].quotes[static_cast<size_t>(number)];
        if (number < m_mk[0].count + m_mk[1].count)
            return &m_mk[1].quotes[static_cast<size_t>(number - m_mk[0].count)];
        return nullptr;
    }
    int GetQuoteExtra(const StockRecord* record, OrderQueueRecord* out);
    int GetStockIntValue(const StockRecord* record, int* out);
    void SetQuote(int market, int16_t position, const QuoteSnapshot& quote, const DeepBookRecord* deep = nullptr);
    void SetQuoteExtra(int market, int16_t position, const OrderQueueRecord& queue);

    // Extended markets.
    StockRecord* GetExtStock(int index);
    StockRecord* FindExtStock(int market, const char* code);
    bool IsExtStock(const StockRecord* record) const;
    bool HasExtStock(int market, const char* code);
    bool IsExtStockNumber(int16_t number);
    int SetExtQuote(StockRecord* record, const QuoteSnapshot* quote, const ExtQuoteSupplement* supplement);
    int GetExtQuote(const StockRecord* record, QuoteSnapshot* quote, ExtQuoteSupplement* supplement);
    int ListExtMarketStocks(int marketIndex, int16_t* out, int maxCount);
    const ExtMarketTimes* GetExtMarketTimes(int16_t index) const;
    int GetExtMarketTimeCount() const { return static_cast<int>(m_extTimes.size()); }
    int LoadExtMarketCodes();
    void SaveExtQuotes();
    void LoadExtQuotes();
    int GetExtCount() const { return m_extCount; }
    int GetExtMarketCount(int marketIndex) const;

    void LoadStockMarks();

    // Forwarded to the capital-change store; 0 without one.
    int GetRelatedStocks(const StockRecord* record, RelatedStockEntry* out, int maxEntries);
    IBaseInfoSource* BaseInfo() { return m_baseInfo.get(); }

    // Direct access for whole-market loops (markets 0 and 1).
    StockRecord* Records(int market) { return market == 0 || market == 1 ? m_mk[market].records.data() : nullptr; }
    int Count(int market) const { return market == 0 || market == 1 ? m_mk[market].count : 0; }

private:
    // Open-addressed map from a code key to the first position holding it.
    // The places hold positions only and each position's key lies beside the
    // others: for a full market both stay in the processor's nearest caches
    // (slots of key and position took four times the room).
    struct CodeIndex {
        std::vector<int32_t> places; // a position, -1: free slot
        std::vector<uint64_t> keys; // by position, for the positions a place holds
        uint64_t mask = 0;
        void Build(size_t count);
        bool Add(uint64_t key, int position); // keeps the first position of a key; false when it had one
        int Find(uint64_t key) const;
        void Prefetch(uint64_t key) const; // the place of key, for an Add soon after
    };
    // Makes elements without zero-filling them: the load fills every byte.
    template <class T> struct UnfilledAllocator : std::allocator<T> {
        template <class U> struct rebind {
            using other = UnfilledAllocator<U>;
        };
        UnfilledAllocator() = default;
        template <class U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    template <class T> using LoadedArray = std::vector<T, UnfilledAllocator<T>>;
    struct Exchange {
        LoadedArray<StockRecord> records;
        LoadedArray<QuoteSnapshot> quotes;
        LoadedArray<DeepBookRecord> deep;
        LoadedArray<OrderQueueRecord> queues;
        std::vector<int32_t> values;
        int16_t indexCount = 0;
        int16_t count = 0;
        CodeIndex exact;   // code bytes -> first position
        CodeIndex folded;  // upper-case first six -> first position
        std::vector<uint8_t> firstFolded; // per record: the folded index gives this position
    };
    // What reading a market's tables came to.
    enum ExchangeRead { kExchangeOk, kExchangeMissing, kExchangeCorrupt, kExchangeLayout, kExchangeCacheError };
    // Reads a market's tables of the user folder into ex, making a missing
    // quote cache, and touches nothing else. *dataDate gets the code table's
    // date once it was read (*dated tells). With prepareBase each record
    // also has PrepareBaseFields.
    static ExchangeRead ReadExchange(const std::string& userFolder, int market, Exchange& ex, int32_t* dataDate,
                                     bool* dated, bool prepareBase);
    int LoadExchange(int market, int offline, bool prepareBase);
    static void BuildCodeIndex(Exchange& ex);
    // The index of codes empty for ex's records, then record i's code in it;
    // records are indexed in their order.
    static void StartCodeIndex(Exchange& ex);
    static void IndexCode(Exchange& ex, size_t i);
    void BuildCodeIndex(int market) { BuildCodeIndex(m_mk[market]); }
    // Position of the first record with this code: exactly, or by its first
    // six characters in any letter case; -1 for none.
    int FindExact(int market, const char* code) const;
    int FindCaseBlind6(int market, const char* code) const;
    void SaveExchangeCaches(int market);
    std::string CachePath(const char* name) const;

    int32_t m_extMarketCounts[kMaxExtMarkets] = {};
    int32_t m_extCount = 0;
    Exchange m_mk[2];
    std::unique_ptr<IBaseInfoSource> m_baseInfo;
    std::map<std::pair<uint8_t, std::string>, int> m_extMap;
    std::vector<ExtMarketTimes> m_extTimes;
    std::vector<StockRecord> m_extRecords;
    std::vector<QuoteSnapshot> m_extQuotes;
    std::vector<ExtQuoteSupplement> m_extSupplements;
    std::string m_userFolder;
    bool m_loaded = false;
};

// The store the free functions work on: the one most recently constructed
// (and not yet destroyed).
CStockDataStore* StockStore();

uint8_t GetStockMarket(const StockRecord* record);
float GetLastPrice(const StockRecord* record);
// "%s - %s" of the category text and the market name; empty otherwise.
const char* GetExtMarketTitle(const StockRecord* record);

// Spell code: upper-case pinyin initials, at most maxLength letters, in one
// static buffer that each call overwrites.
const char* GetPinyinInitials(const char* text, int maxLength);
// The lower-case initial of the character at text; *next gets the position
// after it (null at the end of the text, where 0 is returned).
char GetGbkCharInitial(const char* text, const char** next);
