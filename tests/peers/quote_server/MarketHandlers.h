#pragma once
// The test quote server's market: a generated market of both exchanges and
// an extended market, quotes that move on the server's clock, day history,
// and an answer for each start-up, service and information request. Reply
// bodies are built from the byte layouts with the server's own writer,
// sharing nothing with the terminal's decoders.

#include "tests/peers/quote_server/InfoHost.h"
#include "tests/peers/quote_server/SecurityListAnswer.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/bars/KLineBar.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace wire {
class Writer;
}

namespace quotesrv {

// The live market trades a tick this often (seconds): its day of ticks and
// its trade count follow the quote's price as it moves.
constexpr int kLiveTickSeconds = 3;

class MarketHandlers {
public:
    explicit MarketHandlers(const marketgen::Options& options);
    // A market generated and then changed by a test (another extended market, say).
    explicit MarketHandlers(marketgen::Market market);

    const marketgen::Market& market() const { return m_market; }
    const std::vector<StockRecord>& table(int exchange) const { return exchange == 0 ? m_market.sz : m_market.sh; }

    // The reply body for a request body; false for a function this market
    // does not answer.
    bool Answer(const std::string& request, std::string* reply);
    // The navigation package "solv.zip" of the data update (kind 1): a
    // stored archive of solv01.dat, two sections of the market's securities
    // ("科技" the first twenty of Shenzhen, "消费" the first twenty of
    // Shanghai and five of Shenzhen again), as scripts/lib/layout-qorw's
    // solv.cfg names them.
    std::string NavigationPackage() const;

    // Replies of other kinds, for tests and benchmarks: a multi-quote reply
    // (1313) of count securities of an exchange from first, and count day
    // bars of a security.
    std::string SnapshotReply(int exchange, int first, int count, bool fiveLevels) const;
    std::string KLineReply(const StockRecord& stock, int count) const;
    std::vector<KLineBar> DayBars(const StockRecord& stock, int count) const;
    // A finite K-line history per security code: the number of bars of
    // every period that exist. A security without one answers count day bars
    // ending now, whatever the period and start.
    std::map<std::string, int> klineHistory;
    // Faults of the K-line replies of securities with a history: "empty" (no
    // bars), "trailing-zero" (the two newest bars without prices), "more"
    // (ten bars more than asked); empty: none.
    std::string klineFault;
    // Above 0: every 1324/1325 reply carries this many day bars, whatever
    // was asked (beyond the 800 it sends otherwise); "service kline-count N".
    int klineCount = 0;
    // The newest history bars of a period (its multiple for 8 and 9), oldest
    // first; and count of them from first back from the newest.
    std::vector<KLineBar> PeriodBars(const StockRecord& stock, int period, int multiple, int history) const;
    std::vector<KLineBar> KLinePage(const StockRecord& stock, int period, int multiple, int first, int count) const;
    // The same for extended-market security index (by its code in klineHistory).
    std::vector<KLineBar> ExtPeriodBars(size_t index, int period, int multiple, int history) const;
    std::vector<KLineBar> ExtKLinePage(size_t index, int period, int multiple, int first, int count) const;
    // The capital-change batch (15) serves these records of each security
    // asked (29 bytes each, as they are); empty: one ex-rights record dated
    // today per security.
    std::vector<CapitalChangeRecord> capitalChanges;
    QuoteSnapshot QuoteAt(const StockRecord& stock, int index) const;

    // Server state the tests set.
    int secondsOfDay = 10 * 3600;        // the clock the quotes move on
    int32_t date = 20261216;

    // The market of scripts/run: the clock follows the market's own time
    // zone (UTC+8, weekdays), each security walks through its trading day
    // from its previous close, and the minutes, ticks, day history, base
    // data, texts and rankings follow that walk. Off (the tests' market),
    // the fixed clock above and the plain figures.
    bool live = false;
    // Set by FollowClock: the trading day is over and is not the calendar
    // day (a night or a weekend). The login reply then gives the calendar
    // day as the server's date and the trading day as the tables' date, so
    // the terminal takes its tables as not of the current date and shows
    // the whole closed day.
    bool dayClosed = false;
    int32_t calendarDate = 0; // the market's calendar day (0: the trading day)
    // Takes the trading day and the time of day from now: a weekday from
    // 09:15 on is its own trading day; before that, and on a weekend, the
    // last weekday before is, closed.
    void FollowClock(std::time_t now);
    // For a session at any hour: the seconds to add to now so that the
    // clock stands at 09:29:30 of the last weekday on or before the market's
    // calendar day (the session then runs in real time from its open).
    static std::time_t SessionShift(std::time_t now);
    // Seconds of trading done today (0 before 09:30, 14400 from 15:00 on or
    // on a closed day) and the trading minutes of the day so far, counted as
    // the terminal counts them: the minute in progress included, 1 before
    // the open, 120 in the break, 240 after the close.
    int TradeSecond() const;
    int TradeMinutes() const;
    // Minute of the day at which trading minute i (0 to 239) ends.
    static int TradeMinuteOfDay(int i) { return i < 120 ? 571 + i : 661 + i; }
    // Figures of a security that do not move within a day: share capital
    // and float in 10,000 shares, the day's usual volume in lots, and its
    // finance fields.
    struct Profile {
        float totalShares = 0;
        float tradableShares = 0;
        double dailyLots = 0;
        double bookPerShare = 0;
        double earningsPerShare = 0;
        int region = 0;   // 1-based; 0 for an index (no region or industry)
        int industry = 0;
        int32_t listingDate = 19991231;
    };
    Profile ProfileOf(const StockRecord& stock) const;
    // The base-data entry of 16 (143 bytes after market and code): the
    // float, then the record's bytes 80 to 211.
    std::string BaseDataEntry(const StockRecord& stock) const;
    // The day's walk: price and volume (lots) of each trading minute, the
    // open first.
    struct DayPath {
        float open = 0;
        float price[240] = {};
        uint32_t lots[240] = {};
        // The whole lots of minute m traded in its first `seconds` (0 to
        // 60): what the quote's volume and the day's ticks count alike.
        uint64_t LotsBy(int m, int seconds) const { return uint64_t(lots[m]) * uint64_t(seconds) / 60; }
    };
    const DayPath& PathOf(const StockRecord& stock) const;
    float PriceAtSecond(const StockRecord& stock, int second) const;
    QuoteSnapshot LiveQuoteAt(const StockRecord& stock, int index) const;
    // The day's price levels so far (1306): price in the security's units
    // (hundredths, thousandths for three decimals), volume, bought and sold
    // in lots, as the walk traded them; lowest price first.
    struct PriceLevel {
        int64_t units = 0;
        int64_t volume = 0, bought = 0, sold = 0;
    };
    std::vector<PriceLevel> LivePriceLevels(const StockRecord& stock) const;
    // The security's ex-rights events within its history (category 1),
    // oldest first; none for an index.
    std::vector<CapitalChangeRecord> LiveCapitalChanges(const StockRecord& stock) const;
    // Past day bars (before the trading day) brought to end at the previous
    // close, with the ex-rights gaps and volumes of the day's scale, and
    // today's bar from the quote once trading began.
    void JoinDayBars(const StockRecord& stock, std::vector<KLineBar>& bars) const;
    // The same for minute bars of length minutes: past days end at the
    // previous close, today's bars come from the walk up to now.
    void JoinMinuteBars(const StockRecord& stock, std::vector<KLineBar>& bars, int length) const;
    // The fundamentals texts of a security: its categories and the text of
    // each, joined into one text for 711/707/715.
    std::vector<std::pair<std::string, std::string>> InfoSections(const StockRecord& stock) const;
    std::string InfoTextOf(const StockRecord& stock) const;
    // The special blocks (hq_cache\block.dat) the live market serves when no
    // block.dat is scripted: the named ones and themes with members.
    std::string LiveBlockFile() const;
    bool infoScripted = false; // "service info-text" or "info-categories" set the texts
    // The comprehensive ranking (1205/1343) of a market choice: nine lists
    // of (exchange, index) with the value of each, ranked by it.
    std::vector<std::vector<std::pair<std::pair<int, int>, float>>> LiveRankings(int choice, int perList,
                                                                                   int minutes) const;
    int8_t lastMessage = 5;              // notice number of the heartbeat
    uint32_t newestMessage = 0;
    uint32_t infoStamp = 0;
    uint8_t serverFlags = 0x08 | 0x20;
    bool noticeWithText = false;
    std::string noticeTitle = "通知";
    std::string noticeBody = "今日休市";
    std::string noticeCaption;            // the notice dialog's caption
    uint32_t noticeStamp = 1;
    // The scrolling notice of 4062 (last day, 0 for the trading date; text
    // and link) and the information line of 13 (short text and web address).
    int32_t scrollDate = 0;
    std::string scrollText = "行情日期";
    std::string scrollLink;
    std::string infoLine = "测试行情";
    std::string infoLink;
    // The information mines of the information host (InfoHostServer), newest
    // first: news of every fifth share, dated back from this day; 0: none.
    int32_t mineToday = 0;
    std::vector<MineTitle> MineTitles(int market, const std::string& code) const;
    std::map<std::string, std::string> files; // served by 704, 709 and 1721
    // 1721 also serves "update/<path>" from this folder (the updater's files).
    std::string updateFolder;
    // 1721's faults: "short" (a 3-byte body), "beyond" (a length past the
    // body), "oversize" (a 30001-byte chunk), "endless" (every offset gets a
    // full chunk), "tail5" (the empty chunk at the end carries one byte
    // more); empty: none. "service update-fault NAME|none" sets it.
    std::string updateFault;
    bool UpdateFile(const std::string& name, std::string* bytes, uint64_t offset = 0,
                    size_t most = SIZE_MAX) const;
    bool fileMd5 = false;                     // 709 gives the files' MD5 texts
    int32_t tableVersion = 1;                 // code-table version of both markets
    // Failures of the login on demand.
    bool refuseLogin = false;                 // 12 and 30 refuse with a reason
    bool refuseServerInfo = false;            // 13 refuses
    int announcedCodes = -1;                  // 1102 announces this many (-1: the table's)
    // "login refuse on|off", "login refuse-info on|off", "login md5 on|off",
    // "login codes N", "login version N", "login chunk N", "login file NAME
    // SIZE": "ok", or why not.
    std::string LoginCommand(const std::string& line);
    // Alert id of each record of a 4102 list (record i takes entry i, 0
    // past the end), while no warning events are scripted.
    std::vector<uint32_t> messageAlerts;
    // The warning service: 100-byte conditions for 4101 (none scripted:
    // three defaults numbered 1000-1002) and the events 4102 and 4103 serve
    // (4102: up to 50 above a number; 4103: up to 50 of a date range above
    // a start number); the heartbeat then carries the newest event number.
    struct WarnEvent {
        uint32_t number = 0;
        int32_t condition = 0;
        int32_t date = 0;  // yyyymmdd
        int hhmm = 0;
        uint8_t market = 0;
        std::string code;
    };
    std::vector<std::string> warnConditions;
    std::vector<WarnEvent> warnEvents;
    // Faults on demand: "twice" (each event of a reply sent twice),
    // "reverse" (a reply's events in reverse order), "beyond" (a count past
    // the body), "stall" (4103 pages ignore the start number); empty: none.
    std::string warnFault;
    static std::string WarnConditionBytes(int32_t number, bool on, int32_t visibility, const std::string& name,
                                          const std::string& description, const std::vector<float>& params,
                                          int colour, int period);
    void AnswerWarnEvents(uint16_t function, const std::string& q, wire::Writer& w) const;
    uint32_t NewestWarnEvent() const;
    // The extended login refused whatever it carries, or unless it carries
    // this password (empty: any).
    bool refuseDsLogin = false;
    std::string dsPassword;
    // "service warn-condition NUMBER ON VISIBILITY NAME DESCRIPTION COLOUR
    // PERIOD [PARAM...]", "service warn-conditions N" (N generated ones,
    // numbered from 1000, all on), "service warn-event NUMBER CONDITION DATE
    // HHMM MARKET CODE", "service warn-events FIRST COUNT CONDITION DATE
    // MARKET CODE", "service warn-clear", "service warn-fault NAME|none";
    // "service heartbeat NOTICE NEWEST STAMP" (the heartbeat's notice number,
    // newest message and advertisement stamp), "service alerts ID...",
    // "service info-fault NAME", "service info-text TEXT", "service
    // info-categories NAME...", "service file NAME TEXT" (a file served by 704, 709 and 1721, e.g.
    // needad.dat), "service ds-refuse on|off", "service ds-password TEXT",
    // "service update-fault NAME", "service tick-day on|off", "service
    // levels N", "service ds-host TEXT", "service ds-minutes N", "service
    // kline-count N", "service version LEVEL ADDRESS [WHOLE [VERSION]]":
    // "ok", or why not.
    std::string ServiceCommand(const std::string& line);
    // The pass text that 4059 must carry (connect.cfg [UserHost] QSID; the
    // folder of scripts/run names it).
    std::string passText = "QSID";
    // The new-version notice of the pass-info reply (4059): level (0 none,
    // 1 optional, 2 mandatory), version, address and the whole-package
    // flag. "service version LEVEL ADDRESS [WHOLE [VERSION]]" sets them.
    int versionLevel = 0;
    float versionNumber = 0.0f;
    std::string versionAddress;
    bool versionWhole = false;
    // The fundamentals service: 711 answers the length of infoText, 707 and
    // 715 its chunks of 2048 or 10240 bytes from the offset asked, 714 the
    // categories with the place of each name in the text, 719 (9400 on the
    // extended link) the categories with their request texts and 720
    // (9401) the text of a category: infoSegments[index], else the whole
    // text. Faults on demand ("service info-fault NAME|none"), of the news
    // texts (710, 706) too: "head-zero" and "head-huge" (711 and 710
    // announce 0 or 10,485,761 bytes), "long-chunk"
    // (a full chunk's length over a body of at most 100 bytes),
    // "past-total" (every offset gets a full chunk), "count-negative" and
    // "count-41" (the list's count byte -3, or 41 entries), "segment-empty"
    // and "segment-huge" (720 with a length of 0 or 30,721). "service
    // info-text TEXT" (\\n a line end) and "service info-categories NAME..."
    // set the text and the categories.
    std::vector<std::string> infoCategories = {"公司概况", "财务分析"};
    std::string infoText = "公司资料正文";
    std::vector<std::string> infoSegments;
    std::string infoFault;
    void LiveMinutes(const StockRecord& stock, bool withExtra, wire::Writer& w) const;
    void ListValues56(const StockRecord& stock, int index, wire::Writer& w) const;
    int InfoPosition(const std::string& name) const;
    int32_t TextHead(const std::string& text) const;
    void AnswerTextChunk(const std::string& text, uint32_t offset, size_t chunk, wire::Writer& w) const;
    void AnswerInfoList(uint16_t function, wire::Writer& w) const;
    void AnswerInfoSegment(const std::string& q, wire::Writer& w) const;
    void AnswerLiveInfo(const StockRecord& stock, uint16_t function, const std::string& q, wire::Writer& w) const;
    // The news service: 702 answers titles "公告 N" of newsTitleTotal in
    // pages of 18 from the first asked, 710 the length of newsText and 706
    // its chunks of 2048 bytes from the offset asked.
    int newsTitleTotal = 40;
    std::string newsText = "今日公告正文";
    int codeRecordsPerReply = 1000;
    std::vector<std::string> requests; // every request body answered

    // Market data, rankings and big orders of the main link; the
    // extended-market link's requests (login, quotes, K-lines).
    bool AnswerMarketData(const std::string& request, std::string* reply);
    bool AnswerExtMarket(const std::string& request, std::string* reply);
    const StockRecord* Find(int market, const std::string& code) const;
    // A ranked page of a category (0-13) of the two exchanges: the members
    // ordered by the column (6 last, 2-5 and 7-10 the quote's figures, 14
    // change ratio, 15 range; others by code) for order code 1 descending or
    // 2 ascending, stored order for 0; rows without a value last; ties in
    // stored order. Pairs of (exchange, index in its table).
    // Off: 1314/1316/1341 page the exchange the category word names (1
    // Shanghai, else Shenzhen) in stored order and 9216 its market in stored
    // order, whatever the sort. On: the ranked pages below.
    bool rankedPages = false;
    std::vector<std::pair<int, int>> RankedPage(int category, int column, int order, int first, int count) const;
    // The same over one extended market's members (indices into the
    // extended table).
    std::vector<size_t> RankedExtPage(int market, int column, int order, int first, int count) const;
    QuoteSnapshot ExtQuoteAt(size_t index) const;
    std::vector<KLineBar> ExtDayBars(size_t index, int count) const;
    std::string dsLoginKey = "VOLMAR19970412_KEPNU";
    bool dsLoggedIn = false;
    std::vector<std::vector<std::pair<int, std::string>>> rankings; // nine lists of (market, code)
    // 1205/1343 entries with float price and value as the terminal reads
    // them: the security's stored close, and a value that falls down each
    // list (negative in the falling lists 1, 4 and 7). Off: the integer
    // test values (list x 100 + k, -k).
    bool rankingFloats = false;
    // (list, k) entries whose price or value is the none marker 7654321.
    std::vector<std::pair<int, int>> rankingNonePrice, rankingNoneValue;
    int rankingPeriod = -1; // the N-minute period the last 1343 carried
    int rankingEntries = -1; // entries per list sent; -1: as many as asked
    std::vector<std::string> bigOrders;                              // 18-byte records
    // The stamp of each big order (none: 0). 4055 from start -1 or 0 sends
    // them all, from another start those stamped after it; the reply's stamp
    // is the clock's second of the day.
    std::vector<int32_t> bigOrderStamps;
    // The price levels of 1306, 4024 and 9217 (the first has no volume);
    // "service levels N" sets it (801: more than a table holds).
    int priceLevels = 10;
    // The extended login's host text ("service ds-host quenlid": the host
    // that offers broker seats) and the seats of 9218 (seat text, broker
    // name; the name may fill its 31 bytes without a terminator).
    std::string dsHostText = "扩展行情";
    std::vector<std::pair<std::string, std::string>> brokerSeats = {
        {"+1", ""}, {"1001", "甲证券经纪"}, {" ", ""}, {"1002", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}, {"-1", ""},
        {"1003", "乙证券"}};
    // The minutes of a past extended day (9223); "service ds-minutes N".
    int dsHistMinutes = 120;
    std::vector<std::pair<int, std::string>> popularity;             // each of the four lists

    // The trading day of ticks and bid/ask records: today's 1327/4037/4013
    // and the extended 9212 counted back from the newest (the start is what
    // the asker holds), oldest first, three ticks a minute from 09:30 on the
    // server's clock (indexes with nature 2, their amounts; futures with
    // direction x 10000 + closing share); the past days' 4021/4038 (head
    // value: the previous close as float bits), 4023 and 9222 always. Off,
    // today's pages keep their plain form. "service tick-day on|off".
    bool tickDay = false;
    int earlyTicks = 0;    // ticks before 09:00 at the day's start (from 08:50)
    // "many" (600 ticks, 150 records whatever was asked), "invalid" (three
    // invalid ticks in each page), "backwards" (a tick earlier than the one
    // before it), "empty-older" (pages after the newest are empty).
    std::string tickFault;
    struct DayTick {
        uint16_t time;
        int32_t price; // thousandths
        int32_t volume;
        int32_t extra;
        uint16_t nature;
    };
    int DayMinutes() const;
    int DayTickCount() const;
    DayTick DayTickAt(const StockRecord& stock, int i) const;
    bool AnswerTickDay(const std::string& request, std::string* reply);

    // The portfolio plug-in's security list (4053) and its faults.
    bool AnswerSecurityList(const std::string& request, std::string* reply);
    std::vector<SecurityListItemRow> SecurityListMarket() const;
    SecurityListOptions securityList;
    // "list total N", "list fault none|negative|beyond|oversize PAGE",
    // "list syncname on|off": "ok", or why not.
    std::string SecurityListCommand(const std::string& line);

private:
    std::string CodeRecord(const StockRecord& r) const;
    marketgen::Market m_market;
    mutable std::map<std::pair<int, int>, DayPath> m_paths; // by (exchange, position), for pathDate
    mutable int32_t m_pathDate = 0;
};

// The day n days after (before, for a negative n) a yyyymmdd date.
int32_t AddDays(int32_t yyyymmdd, int days);
// A zip archive that stores the named files as they are.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
// The urgent notice's page archive ("urgent.mht") of the house notices.
std::string UrgentArchive();
// The local market's own notices, counted from today (yyyymmdd): the
// urgent notice that points at its page archive (served as "urgent.mht"),
// the scrolling notice, the status bar's information line, and the
// information archive "zhb.zip" with the renames ("profile.dat") of a
// few shares of each exchange, and the information host's news titles.
void UseHouseNotices(MarketHandlers& market, int32_t today);

} // namespace quotesrv
