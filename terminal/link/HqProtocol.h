#pragma once
// The terminal's quote-protocol object: a builder per request kind that
// writes the request body (first word: the function number) and hands it to
// a link, and a parser per reply kind that reads a reply body and stores
// what it finds (security table, cache files, the caller's buffers, the
// server state below). Each builder takes the requester's QuoteRequest
// (tag, routing code, mode) and hands it with the body to the link.
//
// Parsers take the reply body and its length (the inflated length of the
// reply header). Every count in a reply is checked against the body and
// against the caller's room: records that are not all there, or that the
// caller cannot take, are cut off; a parser never reads or writes past a
// buffer. GUI thread only.

#include "terminal/market/EtfTable.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/TradeClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where a built request goes. Send returns 0 when the link took the
// request, anything else when it did not (not connected, refused).
class IHqSender {
public:
    virtual ~IHqSender() = default;
    virtual int Send(const QuoteRequest& req, const void* body, int length) = 0;
};

// Adapts a quote link (anything with Send(req, const void*, int16_t) returning 0
// on success) to IHqSender.
template <class Link>
class CHqLinkSender : public IHqSender {
public:
    explicit CHqLinkSender(Link* link) : m_link(link) {}
    int Send(const QuoteRequest& req, const void* body, int length) override
    {
        return m_link ? m_link->Send(req, body, static_cast<int16_t>(length)) : -1;
    }

private:
    Link* m_link;
};

// A security in a request: market byte and six-character code.
struct HqSecurityKey {
    uint8_t market = 0;
    char code[7] = {};
};

// What the server-information reply tells, kept for the rest of the
// terminal.
struct HqServerState {
    bool known = false;
    uint8_t refused = 0;
    int32_t serverDate = 0;           // yyyymmdd
    int32_t serverTimeSeconds = 0;
    uint8_t flags = 0;                // offset 58
    bool level2 = false;
    bool indexedInfo = false;         // fundamentals through 714/719/720
    int8_t lastMessageNumber = 0;
    bool bigInfoChunks = false;       // fundamentals through 715
    int infoSourceCount = 1;
    bool noticeWithText = false;      // notice request 10 instead of 5
    bool backupHostFile = false;
    bool openWebAddress = false;
    std::string shortText;            // converted for display
    std::string webAddress;
    std::array<std::string, 3> infoSourceNames;
    int listProtocol = 5;             // the list-protocol setting; forced to 5 without flag 0x40

    // Server date reply (4062).
    int32_t dateReply = 0;
    std::string dateText;             // converted for display
    std::string dateText2;

    // Login reply list (kept when its flag is 1).
    std::vector<std::array<uint8_t, 26>> loginEntries;

    HqServerState();
    bool PopularityOffered() const { return flags & 0x01; }
    bool WarningsOffered() const { return flags & 0x20; }
    bool NewerListProtocol() const { return flags & 0x40; }
};
HqServerState& HqServer();


// The code-table values of the server-information reply.
struct HqCodeTableInfo {
    int32_t szDate = 0;
    int32_t szVersion = 0;
    int32_t shDate = 0;
    int32_t shVersion = 0;
};

#pragma pack(push, 1)
// tmp\needautoup.dat.
struct VersionNoticeRecord {
    uint8_t updateKind;   // 2 = mandatory
    float version;
    char text[120];       // the update package or address
    char notes[2047];     // release notes, NUL-terminated
    uint8_t carried;      // byte 1 of the reply
};
// tmp\urgent.dat.
struct NoticeRecord {
    char title[91];
    char second[31];
    int32_t stamp;
    char body[2049];
};
#pragma pack(pop)
static_assert(sizeof(VersionNoticeRecord) == 2173);
// The one writer of tmp\needautoup.dat: the whole record, replacing the
// file; silent when it cannot be written.
void WriteNewVersionNotice(const VersionNoticeRecord& notice);
static_assert(sizeof(NoticeRecord) == 2175);
static_assert(offsetof(NoticeRecord, second) == 91);
static_assert(offsetof(NoticeRecord, stamp) == 122);
static_assert(offsetof(NoticeRecord, body) == 126);

constexpr int kInfoCategorySize = 24;
constexpr int kInfoTitleSize = 152;
constexpr int kMaxInfoEntries = 40;
constexpr int kMessageEntrySize = 27;
constexpr int kMaxInfoText = 30720;
constexpr int kFileChunkMax = 2048;

// The fundamentals view's tables, filled by the parsers.
struct InfoTables {
    std::vector<std::array<char, kInfoCategorySize>> categories;
    std::vector<std::array<char, kInfoTitleSize>> titles;
};
InfoTables& InfoTextTables();

// ---- Market data, extended markets and rankings ----
#include "terminal/market/MarketCache.h"
#include "terminal/link/HqCodec.h"

// An extended security in lists: market byte and a 9-byte code field.
#pragma pack(push, 1)
struct HqDsKey {
    uint8_t market;
    char code[9];
};
// The extended code-table header reply.
struct HqDsHeader {
    uint8_t header[28];
    uint16_t codes;
    uint16_t times;
};
// A Level-2 request entry: the key and the stamp of the stored quote.
struct HqL2Entry {
    uint8_t market;
    char code[6];
    uint8_t stamp[4];
};
// One panel of the comprehensive ranking.
struct RankingPanel {
    int32_t count;
    uint8_t market[20];
    char code[20][7];
    int32_t first[20];
    int32_t second[20];
};
#pragma pack(pop)

// The online popularity statistics (in memory only, not packed: it holds a
// string).
struct HqPopularity {
    uint32_t values[3] = {};
    char text[21] = {};
    int16_t counts[4] = {};
    int16_t numbers[4][80] = {};   // global security numbers
    int32_t entryValues[4][80] = {};
    std::string closing;
};
static_assert(sizeof(HqDsKey) == 10);
static_assert(sizeof(HqL2Entry) == 11);
static_assert(sizeof(RankingPanel) == 324);
static_assert(offsetof(RankingPanel, first) == 164);

// The key of the extended-market login block; a setting, the same value by
// default.
std::string& DsLoginKey();
// Six letters or digits: a code that may become part of a file name.
bool IsSafeSecurityCode(const char* code);
// The XOR values of the scrambled Level-2 replies.
constexpr uint8_t kL2QuoteXor = 0x5A;
constexpr uint8_t kL2TradeXor = 0xA5;
// ---- end of market data ----

class CHqProtocol {
public:
    static constexpr int kSendBufferSize = 2068;
    static constexpr int kMaxBodyKeys = 292; // 7-byte keys that fit a request

    // 0 without link 0, or when the buffer cannot be had (after a message).
    int Init(IHqSender* link0, IHqSender* link1 = nullptr);

    // The body last built (for the tests and the traffic meter).
    const uint8_t* LastBody() const { return m_send.data(); }
    int LastLength() const { return m_lastLength; }

    // Start-up and service requests (link 0). 1 when the link took it.
    int ReqMessageConfig(const QuoteRequest& req);
    int ReqHeartbeat(const QuoteRequest& req);
    // Function 10 with the text when the server asked for it, else 5. An
    // empty text is replaced by the branch number ("%04d") when known (>= 0).
    int ReqNotice(const QuoteRequest& req, const char* text, int branchNumber = -1);
    int ReqLoginAlt(const QuoteRequest& req, const char* user, const char* second);
    int ReqServerInfo(const QuoteRequest& req, bool level2Right);
    int ReqBaseDataList15(const QuoteRequest& req, const HqSecurityKey* keys, int count);
    int ReqBaseDataList16(const QuoteRequest& req, const HqSecurityKey* keys, int count);
    int ReqLogin(const QuoteRequest& req, const char* user, const char* password, uint8_t kind);
    int ReqFileChunk(const QuoteRequest& req, uint32_t offset, const char* fileName);
    int ReqFileInfo(const QuoteRequest& req, const char* fileName);
    int ReqCodeTableChunk(const QuoteRequest& req, int market, uint32_t date);
    int ReqCodeTableHead(const QuoteRequest& req, int market, int firstRecord);
    int ReqInfoFile(const QuoteRequest& req, uint32_t offset, const char* fileName);
    int ReqPassInfo(const QuoteRequest& req, const char* passText, float clientVersion);
    int ReqServerDate(const QuoteRequest& req);
    int ReqMessagesFirst(const QuoteRequest& req);
    int ReqMessagesSince(const QuoteRequest& req, uint32_t messageNumber);
    int ReqMessagesRange(const QuoteRequest& req, uint32_t a, uint32_t b, uint32_t c);

    // Information texts (link 0).
    int ReqNewsTitles(const QuoteRequest& req, int category, int first);
    int ReqNewsItems(const QuoteRequest& req, int category, int a, uint32_t b);
    int ReqInfoText(const QuoteRequest& req, const char* code, int market, uint32_t offset, bool bigChunks);
    int ReqNewsText(const QuoteRequest& req, int category, int number);
    int ReqInfoCategories(const QuoteRequest& req, const char* code, int market);
    int ReqInfoIndex(const QuoteRequest& req, const char* code, int market);
    int ReqInfoTitles(const QuoteRequest& req, const char* code, int market, int number);
    int ReqInfoSearch(const QuoteRequest& req, const char* code, int market, int titleIndex, const char* titleText,
                      uint32_t a, uint32_t b, int c);

    // Replies.
    static int GetReplyCount(const uint8_t* body, int length);
    static int IsReplyRefused(const uint8_t* body, int length);
    int GetMessageConfig(const uint8_t* body, int length);
    // 1 when the notice number is newer than the last one seen.
    int GetHeartbeat(const uint8_t* body, int length, uint32_t* newestMessage, uint32_t* infoStamp);
    // 1 when a notice was present (and written), 0 otherwise.
    int GetNotice(const uint8_t* body, int length);
    // result 0 = refused; text gets at most 48 characters.
    int GetLoginReply(const uint8_t* body, int length, uint8_t* result, char text[49], uint8_t* listFlag);
    int GetServerInfo(const uint8_t* body, int length, HqCodeTableInfo* tables, uint8_t* result);
    // 1 and the reply's security count, or 0 when the file or the reply fails.
    int MergeCapitalChanges(const uint8_t* body, int length, int* securities);
    int GetBaseDataList(const uint8_t* body, int length);
    // The same into the tables the finder looks codes up in (the login's
    // downloaded tables).
    int GetBaseDataList(const uint8_t* body, int length,
                        const std::function<StockRecord*(int market, const char* code)>& find);
    int GetFileChunk(const uint8_t* body, int length, uint8_t* out, int capacity);
    int GetReplyHead(const uint8_t* body, int length, int32_t* size, uint8_t* flag, char md5[33]);
    // Decoded records of the code-table reply, at most maxRecords.
    int GetCodeRecords(const uint8_t* body, int length, StockRecord* out, int maxRecords);
    int32_t GetInfoFile(const uint8_t* body, int length, char* out, int capacity);
    int GetPassInfo(const uint8_t* body, int length, char* reason, int reasonCapacity);
    int GetServerDate(const uint8_t* body, int length);
    int GetServerWarnings(const uint8_t* body, int length, ServerWarnItem* out, int maxEntries);
    int GetMessageList(const uint8_t* body, int length, uint8_t* out27, int maxEntries);

    int GetTextReply(const uint8_t* body, int length, char* out, int capacity);
    // 702: u16 total number of titles, then titles of 74 bytes (each
    // terminated and converted for display). Returns the titles the body
    // holds (at most max); *total the announced total.
    int GetNewsTitles(const uint8_t* body, int length, char (*titles)[74], int max, int* total);
    int GetInfoCategories(const uint8_t* body, int length);
    int GetInfoTitles(const uint8_t* body, int length);
    int GetInfoText(const uint8_t* body, int length, char* out, int capacity);

    // ---- Market data (link 0), extended markets (link 1), rankings ----
    // Quotes.
    int ReqStockQuote(const QuoteRequest& req, const StockRecord* stock);
    int ReqMultiQuote(const QuoteRequest& req, const HqSecurityKey* keys, int count);
    int ReqQuoteList(const QuoteRequest& req, const HqSecurityKey* keys, int count);
    int ReqSortedList(const QuoteRequest& req, int category, int sortField, int firstRow, int rows, int order);
    int GetStockQuote(const uint8_t* body, int length, StockRecord* stock, QuoteSnapshot* quote);
    int GetMultiQuote(const uint8_t* body, int length, KeyedSnapshot* out, int maxItems);
    // As above, with the security number of each item given out as well:
    // numbers (room for maxItems) gets GetNumberByCodeInMarket of the item's
    // key, -1 where the table does not know it. out may be null.
    int GetMultiQuote(const uint8_t* body, int length, KeyedSnapshot* out, int maxItems, int16_t* numbers);
    int GetListQuotes(const uint8_t* body, int length, ListItem* out, int maxItems);
    // Intraday.
    int ReqMinuteTrend(const QuoteRequest& req, const StockRecord* stock, bool flag = false);
    int GetMinuteTrend(const uint8_t* body, int length, const StockRecord* stock, MinutePoint* block240);
    int ReqTicks(const QuoteRequest& req, const StockRecord* stock, int first, int count, bool flag = false);
    int GetTicks(const uint8_t* body, int length, const StockRecord* stock, TickRecord* out, int maxTicks,
                 bool store);
    int ReqBidAskDetail(const QuoteRequest& req, const StockRecord* stock, int first, int count);
    int GetBidAskDetail(const uint8_t* body, int length, const StockRecord* stock, BidAskDetail* out,
                        int maxDetails, bool store);
    // K-lines and the history download. ReqKLine: 0 sent or skipped, -1 refused.
    int ReqKLine(const QuoteRequest& req, const StockRecord* stock, int first, int count, int period, int multiple);
    int GetKLine(const uint8_t* body, int length, const StockRecord* stock, KLineBar* out, int maxBars, int period,
                 int first);
    // Level-2 quotes and order queues (unscrambled from a copy of the body).
    int ReqL2Quotes(const QuoteRequest& req, const HqL2Entry* entries, int count);
    int ReqL2OrderQueues(const QuoteRequest& req, const HqL2Entry* entries, int count);
    int GetL2Quotes(const uint8_t* body, int length, L2Quote* out, int maxItems);
    int GetL2OrderQueues(const uint8_t* body, int length, KeyedOrderQueue* out, int maxItems);
    // Past days, indicator series, price-volume tables, supplements, brief quotes.
    int ReqHistMinuteTrend(const QuoteRequest& req, const StockRecord* stock, uint32_t date);
    int GetHistMinuteTrend(const uint8_t* body, int length, const StockRecord* stock, MinutePoint* block240,
                           int32_t* value, int32_t date);
    int ReqMinutePairSeries(const QuoteRequest& req, const StockRecord* stock);
    int GetMinutePairSeries(const uint8_t* body, int length, int maxPairs, IntPair* out);
    int ReqMinuteValueSeries(const QuoteRequest& req, const StockRecord* stock);
    int GetMinuteValueSeries(const uint8_t* body, int length, const StockRecord* stock, int maxValues, float* out);
    int ReqHistTicks(const QuoteRequest& req, const StockRecord* stock, uint32_t date, int first, int count);
    int GetHistTicks(const uint8_t* body, int length, const StockRecord* stock, TickRecord* out, int maxTicks,
                     int32_t* value);
    int ReqHistBidAskDetail(const QuoteRequest& req, const StockRecord* stock, uint32_t date, int first, int count);
    int GetHistBidAskDetail(const uint8_t* body, int length, const StockRecord* stock, BidAskDetail* out,
                            int maxDetails, uint16_t* value);
    int ReqPriceVolumeTable(const QuoteRequest& req, const StockRecord* stock);
    int GetPriceVolumeTable(const uint8_t* body, int length, const StockRecord* stock, IntQuad* out, int maxRecords);
    int ReqHistPriceVolumeTable(const QuoteRequest& req, const StockRecord* stock, uint32_t date);
    int GetHistPriceVolumeTable(const uint8_t* body, int length, const StockRecord* stock, IntQuad* out,
                                int maxRecords, int32_t* value);
    int ReqSupplement(const QuoteRequest& req, const StockRecord* stock);
    int GetSupplement(const uint8_t* body, int length, StockRecord* stock);
    int ReqBriefQuotes(const QuoteRequest& req, const HqSecurityKey* keys, int count);
    int GetBriefQuotes(const uint8_t* body, int length);
    // With the caller's buffer: today's minutes from the cache when it is
    // complete up to point *pointCount - 1 (1, nothing sent); else *pointCount
    // becomes -1 and the request goes out.
    int ReqMinuteTrend(const QuoteRequest& req, const StockRecord* stock, bool flag, int* pointCount,
                       MinutePoint* points, const TradeSessions* sessions);
    // With the caller's bar buffer: offline the local bars, and online day
    // bars from the download cache, refreshed from the quote (their count,
    // nothing sent).
    int ReqKLine(const QuoteRequest& req, const StockRecord* stock, int first, int count, int period, int multiple,
                 KLineBar* bars);
    int ReqDsInfoTitles(const QuoteRequest& req, const char* code, int a, int b);
    int ReqDsInfoSearch(const QuoteRequest& req, const char* code, int market, int titleIndex, const char* titleText,
                        uint32_t a, uint32_t b, int c);
    int ReqDownloadData(const QuoteRequest& req, const StockRecord* stock, uint32_t fromDate, uint32_t toDate,
                        int kind);
    int GetDownloadData(const uint8_t* body, int length, const StockRecord* stock);

    // Extended markets (link 1).
    int ReqDsLogin(const QuoteRequest& req, const char* user, const char* password, uint8_t a = 1, uint8_t b = 0,
                   uint8_t c = 0);
    // 1 accepted; 0 refused (reason gets at most capacity - 1 bytes) or a broken reply.
    int GetDsLoginReply(const uint8_t* body, int length, char* reason, int capacity);
    int ReqDsQuote(const QuoteRequest& req, int market, const char* code);
    int ReqDsMultiQuote(const QuoteRequest& req, const HqDsKey* keys, int count);
    int GetDsQuote(const uint8_t* body, int length, QuoteSnapshot* quote, ExtQuoteSupplement* supplement);
    int GetDsMultiQuote(const uint8_t* body, int length, HqDsKey* out, int maxKeys);
    int ReqDsKLine(const QuoteRequest& req, int market, const char* code, int period, int multiple, int32_t first,
                   int count);
    int ReqDsHeader(const QuoteRequest& req);
    int GetDsHeader(const uint8_t* body, int length, HqDsHeader* out);
    int ReqDsTradeTimes(const QuoteRequest& req, uint32_t first, int count);
    int GetDsTradeTimes(const uint8_t* body, int length, ExtMarketTimes* out, int maxRecords);
    int ReqDsMarkets(const QuoteRequest& req);
    int GetDsMarkets(const uint8_t* body, int length);
    int ReqDsCodes(const QuoteRequest& req, uint32_t first, int count);
    int GetDsCodes(const uint8_t* body, int length, ExtCodeRecord* out, int maxRecords);
    int ReqDsSortedList(const QuoteRequest& req, int market, int sortField, int firstRow, int rows, int order);
    int ReqDsTicks(const QuoteRequest& req, int market, const char* code, int32_t first, int count);
    int ReqDsHistTicks(const QuoteRequest& req, int market, const char* code, uint32_t date, int32_t first, int count);
    int GetDsTicks(const uint8_t* body, int length, TickRecord* out, int maxTicks);
    int ReqDsMinuteTrend(const QuoteRequest& req, int market, const char* code);
    int ReqDsHistMinuteTrend(const QuoteRequest& req, int market, const char* code, uint32_t date);
    int GetDsMinuteTrend(const uint8_t* body, int length, HqDsKey* key, MinutePoint* out, int maxPoints);
    int GetDsHistMinuteTrend(const uint8_t* body, int length, HqDsKey* key, MinutePoint* out, int maxPoints,
                             float* value);
    int ReqDsPriceVolumeTable(const QuoteRequest& req, int market, const char* code);
    int GetDsPriceVolumeTable(const uint8_t* body, int length, IntQuad* out, int maxRecords);
    int ReqDsBrokerQueue(const QuoteRequest& req, int market, const char* code, uint8_t a, uint8_t b);
    int GetDsBrokerQueue(const uint8_t* body, int length, uint8_t* out38, int maxEntries);
    // The extended link's fundamentals replies have the main link's layouts.
    int GetDsInfoTitles(const uint8_t* body, int length) { return GetInfoTitles(body, length); }
    int GetDsInfoText(const uint8_t* body, int length, char* out, int capacity)
    {
        return GetInfoText(body, length, out, capacity);
    }
    // The server text of the last extended login, kept for display.
    static const std::string& DsServerText();
    // Forgets a login whose reply will not come (the link closed).
    void CancelDsLogin();
    int GetDsKLine(const uint8_t* body, int length, KLineBar* out, int maxBars, int period, int flags);

    // Rankings and big orders (link 0).
    int ReqRankingPage(const QuoteRequest& req, int kind, int entriesPerList);
    int GetRankingPage(const uint8_t* body, int length, RankingPanel panels[9]);
    int ReqL2TickByTickFirst(const QuoteRequest& req, const StockRecord* stock, uint32_t start);
    int GetL2TickByTickHead(const uint8_t* body, int length, const StockRecord* stock, int32_t* value);
    int ReqL2TickByTick(const QuoteRequest& req, const StockRecord* stock, uint32_t start, int count, bool flag);
    int GetL2TickByTick(const uint8_t* body, int length, L2TradeRecord* out, int maxTrades, int32_t* value);
    int ReqL2OrderRanking(const QuoteRequest& req, int kind, int value);
    int ReqL2CancelRanking(const QuoteRequest& req, int kind, int value);
    int ReqL2CumCancelRanking(const QuoteRequest& req, int kind, int value);
    int ReqL2IndustryTurnover(const QuoteRequest& req, int value);
    // Copy the fixed blocks of the Level-2 rankings (280, 320 and 200 bytes).
    int GetL2OrderRanking(const uint8_t* body, int length, uint8_t out280[280]);
    int GetL2CancelRanking(const uint8_t* body, int length, uint8_t out320[320]);
    int GetL2CumCancelRanking(const uint8_t* body, int length, uint8_t out200[200]);
    int GetL2IndustryTurnover(const uint8_t* body, int length, int32_t* value, uint8_t first120[120],
                              uint8_t second500[500]);
    int ReqPopularity(const QuoteRequest& req);
    // 0 when a listed security is missing from the table (the reply is unusable).
    int GetPopularity(const uint8_t* body, int length, HqPopularity* out);
    int ReqBigOrders(const QuoteRequest& req, uint32_t start, uint32_t minimumLots);
    int GetBigOrders(const uint8_t* body, int length, BigVolRecord* out, int maxRecords, int32_t* stamp);
    // ---- end of market data ----

private:
    uint8_t* Begin(uint16_t function, int length);
    int SendBuilt(const QuoteRequest& req, int link = 0);
    int BuildKeys(const QuoteRequest& req, uint16_t function, const HqSecurityKey* keys, int count);
    int BuildSecurity(uint16_t function, const char* code, int market, int length);

    std::vector<uint8_t> m_send;
    int m_lastLength = 0;
    IHqSender* m_links[2] = {nullptr, nullptr};
};

// The program's one protocol object, set by the application object after
// the links exist (null before and after).
CHqProtocol* HqProtocol();
void SetHqProtocol(CHqProtocol* protocol);

// The folder the parsers write below: the current store's user folder, else
// the application's.
std::string HqUserFolder();
