/*
 * Runs a download session step by step, driven by the replies. Start checks the choice and enters
 * the first step; a Begin method sets m_step and the position, a Request method sends one request
 * through Send, and OnReply stores the answer, moves on and asks for the next. One request is open
 * at a time, known by its tag and routing code. m_pos walks the list that List picks from m_step,
 * so the step has to be set before the position is used. Finish, Fail and Cancel all end in Stop.
 */
#include "terminal/link/download/DataDownload.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/market/TradeClock.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char kNoItem[] = "请选择下载项!";
const char kNoSecurity[] = "请添加下载的股票!";
const char kNothingToDo[] = "请选择下载项并添加下载股票!";
const char kBadOrder[] = "日期选取不合理!";
const char kDayOutOfRange[] = "日期应在19901201和今天之间!";
const char kMin5OutOfRange[] = "日期应在最近一个月之内!";
const char kQuotesText[] = "正在下载当天行情数据..";
const char kDayText[] = "正在下载日线数据..[%ld-%ld] %ld/%ld";
const char kExDayText[] = "正在下载扩展日线数据..[%ld-%ld] %ld/%ld";
const char kMin5Text[] = "正在下载5分钟数据..[%ld-%ld] %ld/%ld";
const char kIntradayText[] = "正在下载分时图数据.. %d/%d";
const char kInfoSearchText[] = "正在搜索基本资料.. %d/%d";
const char kInfoText[] = "正在下载基本资料.. %d/%d";
const char kConvertText[] = "正在转档盘后数据...";
const char kFinished[] = "下载完毕.";
const char kFailed[] = "下载失败.";
const char kCancelled[] = "下载被取消.";

bool StartsWith(const char* code, const char* prefix) { return std::strncmp(code, prefix, std::strlen(prefix)) == 0; }

// The Shanghai composite: "000001" on the exchange's own terms, "999999"
// in the terminal's code table.
bool IsShanghaiIndex(const StockRecord* s)
{
    return s && s->market == 1 && (std::strncmp(s->code, "000001", 6) == 0 || std::strncmp(s->code, "999999", 6) == 0);
}

// Written as a negation so that a value that is not a number counts as missing, like zero and
// negative prices.
bool Missing(float v) { return !(v > 0.0001f); }

bool IsCalendarDate(int32_t date)
{
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1)
        return false;
    // February has 29 here and loses a day in common years: 20240229 passes, 20230229 does not.
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] - (m == 2 && !leap ? 1 : 0);
}

// A price that is negative, not a number or past the field gives 0 (which
// then takes the close) rather than an undefined conversion.
uint32_t ScaledPrice(float price, float scale)
{
    // Adding a half rounds to the nearest unit: 12.34 at scale 100 becomes about 1234.5 and is cut
    // to 1234.
    const float v = price * scale + 0.5f;
    return v >= 0.0f && v < 4294967296.0f ? static_cast<uint32_t>(v) : 0;
}

} // namespace

// One set of flags for the whole process, handed out by reference so that callers can change it.
DataDownloadFlags& DownloadFlags()
{
    static DataDownloadFlags flags;
    return flags;
}

// Shared by all CDataDownload objects; Send passes its address to NextRequestId for every new tag.
uint16_t& DownloadTagSlot()
{
    static uint16_t slot = 0;
    return slot;
}

// Minutes since midnight by the server's clock, so 15:30 is the 930 that Start compares with.
int IDataDownloadView::ServerMinuteOfDay()
{
    SYSTEMTIME t{};
    GetServerLocalTime(&t);
    return t.wHour * 60 + t.wMinute;
}

// The view must not be null, as status and progress go to it without a test. A null protocol makes
// Send fail the run.
CDataDownload::CDataDownload(CHqProtocol* protocol, IDataDownloadView* view) : m_proto(protocol), m_view(view) {}

// ---- checks and helpers ----

int32_t CDataDownload::SameDayPreviousMonth(int32_t date)
{
    int y = date / 10000, m = date / 100 % 100;
    const int d = date % 100;
    // January goes back to December of the year before: 20240115 gives 20231215.
    if (--m < 1) {
        m = 12;
        --y;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // A month past 12 takes 31 instead of reading beyond the table. For 20240331 the last day is
    // 29, which gives 20240229.
    const int last = m >= 1 && m <= 12 ? kDays[m - 1] + (m == 2 && leap ? 1 : 0) : 31;
    // A day the month lacks becomes its last day.
    return y * 10000 + m * 100 + std::min(d, last);
}

// Null means the range is good. The wrong-order text is given only when both dates are within the
// limits themselves; otherwise the range text wins.
const char* CDataDownload::CheckDayRange(int32_t start, int32_t end, int32_t tradingDate)
{
    if (kDownloadFirstDate <= start && start <= end && end <= tradingDate)
        return nullptr;
    if (start >= kDownloadFirstDate && end <= tradingDate && start > end)
        return kBadOrder;
    return kDayOutOfRange;
}

const char* CDataDownload::CheckMin5Range(int32_t start, int32_t end, int32_t tradingDate)
{
    // With a trading date of 20240415 the earliest start is 20240315, and both ends are allowed.
    const int32_t first = SameDayPreviousMonth(tradingDate);
    if (first <= start && start <= end && end <= tradingDate)
        return nullptr;
    if (start >= first && end <= tradingDate && start > end)
        return kBadOrder;
    return kMin5OutOfRange;
}

std::vector<int16_t> CDataDownload::AllSecurities(bool withNew)
{
    std::vector<int16_t> out;
    CStockDataStore* store = StockStore();
    if (!store)
        return out;
    const int total = store->Count(0) + store->Count(1);
    // Stops at twice kDownloadMaxList, while Start keeps only the first kDownloadMaxList entries
    // of a list.
    for (int n = 0; n < total && static_cast<int>(out.size()) < 2 * kDownloadMaxList; ++n) {
        const StockRecord* s = store->GetStock(static_cast<int16_t>(n));
        if (!s)
            continue;
        // Without withNew, codes starting with 003 in market 0 and 609 in market 1 are left out.
        if (!withNew && ((s->market == 0 && StartsWith(s->code, "003")) || (s->market == 1 && StartsWith(s->code, "609"))))
            continue;
        out.push_back(static_cast<int16_t>(n));
    }
    return out;
}

// Code 600000 in market 1 gives "RemoteSH\600000.Txt" under the program folder. An empty path
// tells the callers to pass over the security.
std::string CDataDownload::InfoTextPath(const StockRecord* stock)
{
    if (!stock || (stock->market != 0 && stock->market != 1) || !IsSafeSecurityCode(stock->code))
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "%s%.6s.Txt", stock->market == 0 ? "RemoteSZ\\" : "RemoteSH\\", stock->code);
    return AppGlobals().programFolder + name;
}

bool CDataDownload::TodayBarFromQuote(const StockRecord* stock, const QuoteSnapshot& quote, int32_t dataDate,
                                      DayFileRecord* out)
{
    if (!stock || !out || (stock->market != 0 && stock->market != 1))
        return false;
    // The gaps are filled in a copy, so the caller's quote is unchanged; out is written only when
    // the bar is complete.
    QuoteSnapshot q = quote;
    char code[7] = {};
    std::memcpy(code, stock->code, 6);
    const bool fund = (stock->market == 0 && StartsWith(code, "16")) || (stock->market == 1 && StartsWith(code, "519"));
    if (fund) {
        // Gaps take the previous close, then high and low are widened to hold the last price. With
        // only last 1.05 and previous close 1.00, the bar opens at 1.00, with high 1.05 and low
        // 1.00.
        for (float* v : {&q.open, &q.last, &q.high, &q.low})
            if (Missing(*v))
                *v = q.prevClose;
        q.high = std::max(q.high, q.last);
        q.low = std::min(q.low, q.last);
    }
    // For Shanghai codes in the ETF table the gaps take the last price, so such a quote passes the
    // test for missing prices below even without volume.
    if (stock->market == 1)
        for (const EtfEntry& e : kEtfTable)
            if (e.market == 1 && std::strncmp(e.code, code, 6) == 0)
                for (float* v : {&q.open, &q.high, &q.low})
                    if (Missing(*v))
                        *v = q.last;
    const bool index = IsIndexCode(code, stock->market) != 0;
    const bool missing = Missing(q.open) || Missing(q.high) || Missing(q.low);
    // A last price is required. Other prices may be missing if there was volume; they are filled
    // from the close after scaling.
    if (Missing(q.last) || (missing && q.volume == 0))
        return false;
    const int kind = GetStockKind(stock->market, code);
    float scale = 100;
    // Prices are stored as whole numbers: 1.234 with three decimals becomes 1234, and 12.34 with
    // two also becomes 1234. Kinds 5 and 15 keep 100 even with three decimals.
    if (stock->priceDecimals == 3 && kind != 5 && kind != 15)
        scale = 1000;
    // For kinds 6 and 16 the date decides: days before kFundTenfoldEnd are stored at scale 100,
    // whatever the decimals.
    if ((kind == 6 || kind == 16) && dataDate < kFundTenfoldEnd)
        scale = 100;
    DayFileRecord r{};
    r.date = dataDate;
    r.close = ScaledPrice(q.last, scale);
    r.open = ScaledPrice(q.open, scale);
    r.high = ScaledPrice(q.high, scale);
    r.low = ScaledPrice(q.low, scale);
    // Done after scaling so that a price rounded down to 0 is caught too, such as 0.004 at scale
    // 100.
    if (r.close != 0) {
        for (uint32_t* v : {&r.open, &r.high, &r.low})
            if (*v == 0)
                *v = r.close;
    }
    r.amount = q.amount;
    // For an index, the first bid and ask volumes carry the counts of rising and falling
    // securities, cut to 16 bits.
    if (index) {
        r.volume = q.volume;
        r.rising = static_cast<int16_t>(q.bidVolume[0]);
        r.falling = static_cast<int16_t>(q.askVolume[0]);
    } else if (IsLotTraded(stock->market, stock)) {
        // The quote counts lots and the file counts shares. Bits 6 to 12 of the flags hold a
        // remainder: 1234 lots of 100 with 56 there give 123456.
        r.volume = static_cast<uint32_t>(static_cast<double>(q.volume) * stock->lotSize) + ((q.flags >> 6) & 0x7F);
    } else {
        r.volume = q.volume;
    }
    *out = r;
    return true;
}

// The body is a 2-byte kind, a 4-byte byte count and records of 32 bytes. All records are checked
// before OnReply stores any, so one bad record refuses the whole reply.
bool CDataDownload::CheckBarReply(const uint8_t* body, int length, int kind, int32_t from, int32_t to)
{
    if (!body || length < 6 || (body[0] | body[1] << 8) != kind)
        return false;
    // A count of 0 passes as a reply without bars. A body of 70 bytes can hold at most 64, which
    // is two records.
    uint32_t bytes = 0;
    std::memcpy(&bytes, body + 2, 4);
    // The records announced must all be there and whole.
    if (bytes % 32 != 0 || bytes > static_cast<uint32_t>(length - 6))
        return false;
    const uint8_t* rec = body + 6;
    for (uint32_t at = 0; at < bytes; at += 32) {
        if (kind == 0) {
            Min5FileRecord r;
            std::memcpy(&r, rec + at, sizeof r);
            // Five-minute records have no year here: 315 is month 3, day 15. They are therefore
            // not compared with from and to.
            const int month = r.monthDay / 100, day = r.monthDay % 100;
            if (month < 1 || month > 12 || day < 1 || day > 31 || r.minute > 24 * 60)
                return false;
        } else {
            int32_t date;
            std::memcpy(&date, rec + at, 4);
            // A bar outside the requested chunk refuses the reply, even when its date exists.
            if (!IsCalendarDate(date) || date < from || date > to)
                return false;
        }
    }
    return true;
}

// ---- the run ----

const std::vector<int16_t>& CDataDownload::List() const
{
    // The quote, day and extended steps share the day list through the default case. Changing
    // m_step can therefore change what m_pos points at.
    switch (m_step) {
    case Step::Min5:
        return m_choice.lists[kListMin5];
    case Step::Intraday:
        return m_choice.lists[kListIntraday];
    case Step::InfoSize:
    case Step::InfoText:
    case Step::InfoTitles:
    case Step::InfoSearch:
        return m_choice.lists[kListInfo];
    default:
        return m_choice.lists[kListDay];
    }
}

// Null stands for a position to pass over: out of the list, a number of neither exchange, or no
// store.
StockRecord* CDataDownload::StockAt(int position) const
{
    const auto& list = List();
    CStockDataStore* store = StockStore();
    if (!store || position < 0 || position >= static_cast<int>(list.size()))
        return nullptr;
    const int16_t number = list[static_cast<size_t>(position)];
    // Only the two exchanges are downloaded.
    if (number < 0 || number >= 10000)
        return nullptr;
    return store->GetStock(number);
}

// Skipped positions are reported too, so the progress reaches the full list size.
void CDataDownload::Advance()
{
    ++m_pos;
    m_view->Progress(static_cast<int>(List().size()), m_pos);
}

// Call it after m_step is set, because the total shown comes from the list of the current step.
void CDataDownload::Rewind()
{
    m_pos = 0;
    m_view->Progress(static_cast<int>(List().size()), 0);
}

void CDataDownload::PositionStatus(const char* format)
{
    char text[96];
    // The format has to take two ints. Positions are shown from 1, so m_pos 2 in a list of 120
    // reads 3/120.
    std::snprintf(text, sizeof text, format, m_pos + 1, static_cast<int>(List().size()));
    m_view->Status(text);
}

// Moves m_pos to the next position that has a record; false means the list is used up.
bool CDataDownload::SeekRecord()
{
    while (m_pos < static_cast<int>(List().size()) && !StockAt(m_pos))
        Advance();
    return m_pos < static_cast<int>(List().size());
}

// Returns false only after Fail has ended the run, so a caller has nothing left to clean up.
bool CDataDownload::Send(int16_t routing, std::function<int(const QuoteRequest&)> build)
{
    // Repeats get a new tag as well, so a late answer to the first try fails the tag test in
    // OnReply.
    m_tag = static_cast<uint16_t>(NextRequestId(&DownloadTagSlot(), ReqWndDownload));
    m_routing = routing;
    // Kept so that OnReplyTimeout can build the same request again. The builders capture dates,
    // offsets and keys by value for this reason.
    m_lastRequest = std::move(build);
    m_resends = 0;
    if (!m_proto || m_lastRequest(QuoteRequest{m_tag, routing, kRequestModeUser}) != 1) {
        // The link did not take it: nothing will answer.
        Fail();
        return false;
    }
    m_view->RequestSent();
    return true;
}

void CDataDownload::OnReplyTimeout()
{
    if (!Running() || !m_lastRequest)
        return;
    // Lost and broken replies count against the same limit, and a fresh request starts again from
    // 0.
    if (m_resends >= kDownloadResends) {
        Fail();
        return;
    }
    const int resends = m_resends + 1;
    // A copy is needed because Send replaces m_lastRequest, and a failed Send clears it through
    // Stop.
    auto request = m_lastRequest;
    // Send resets the counter, so the number of repeats is put back afterwards; otherwise the
    // limit would not be reached.
    if (Send(m_routing, request))
        m_resends = resends;
}

void CDataDownload::Stop(End how, const char* status)
{
    // Idle is set before the view is told, so a call coming back from the view finds the run
    // already ended.
    m_step = Step::Idle;
    m_end = how;
    m_lastRequest = nullptr;
    m_text.clear();
    DownloadFlags().downloading = false;
    DownloadFlags().converting = false;
    m_view->Status(status);
    m_view->Progress(0, 0);
    m_view->Running(false);
}

void CDataDownload::Fail() { Stop(End::Failed, kFailed); }

void CDataDownload::Cancel()
{
    // Without this test, a late cancel would overwrite the result of a run that has already ended.
    if (Running())
        Stop(End::Cancelled, kCancelled);
}

void CDataDownload::Finish()
{
    // m_endsAtDataDate comes from the end date as chosen, so it holds even when Start moved the
    // end back a day.
    if (m_endsAtDataDate && (m_choice.day || m_choice.exDay))
        TableState().dayLinesDownloaded = true;
    Stop(End::Finished, kFinished);
    m_view->Beeps();
}

// Returns 0 when the run is refused, with a text for the user unless a run is active or the
// terminal is offline. 1 means it began; a first request that fails has then already set the end
// to Failed.
int CDataDownload::Start(const DownloadChoice& choice, bool segmentedInfo)
{
    if (Running() || !TableState().online)
        return 0;
    // The checks and corrections work on a copy, so a refused start leaves the state of the last
    // run as it was.
    DownloadChoice c = choice;
    // m_need and m_sizes have kDownloadMaxList places, so longer lists are cut to that.
    for (auto& list : c.lists)
        if (list.size() > static_cast<size_t>(kDownloadMaxList))
            list.resize(kDownloadMaxList);
    // The server decides whether five-minute bars may be fetched.
    if (c.min5 && !HqServer().NewerListProtocol())
        c.min5 = false;
    const bool any = c.day || c.exDay || c.min5 || c.intraday || c.info;
    if (!any) {
        m_view->Status(kNoItem);
        return 0;
    }
    if (std::all_of(std::begin(c.lists), std::end(c.lists), [](const auto& l) { return l.empty(); })) {
        m_view->Status(kNoSecurity);
        return 0;
    }
    const bool dayList = !c.lists[kListDay].empty();
    // At least one chosen item needs a filled list of its own. Day and extended bars share one, so
    // intraday chosen with only a day list is refused.
    if (!(((c.day || c.exDay) && dayList) || (c.intraday && !c.lists[kListIntraday].empty())
          || (c.info && !c.lists[kListInfo].empty()) || (c.min5 && !c.lists[kListMin5].empty()))) {
        m_view->Status(kNothingToDo);
        return 0;
    }
    const StockTableState& table = TableState();
    if (c.day || c.exDay)
        if (const char* bad = CheckDayRange(c.dayStart, c.dayEnd, table.tradingDate)) {
            m_view->Status(bad);
            return 0;
        }
    if (c.min5)
        if (const char* bad = CheckMin5Range(c.min5Start, c.min5End, table.tradingDate)) {
            m_view->Status(bad);
            return 0;
        }
    // Has to be taken here, before the end date may be moved back below.
    m_endsAtDataDate = c.dayEnd == table.dataDate;
    // Before 15:30 today's bars are not final: stop at the weekday before.
    if (m_endsAtDataDate && !table.notCurrent && m_view->ServerMinuteOfDay() < 930) {
        // The start follows the end so that the range does not turn around: Monday 20240415 for
        // both becomes Friday 20240412 for both.
        c.dayEnd = GetPrevWeekday(table.dataDate);
        c.dayStart = std::min(c.dayStart, c.dayEnd);
    }
    m_choice = std::move(c);
    m_segmented = segmentedInfo;
    m_chunkStart = m_choice.dayStart;
    m_chunkEnd = std::min(m_choice.dayEnd, m_choice.dayStart + kDownloadChunkSpan);
    m_need.assign(kDownloadMaxList, 1);
    m_end = End::None;
    m_pos = 0;
    DownloadFlags().downloading = true;
    m_view->Running(true);

    // Results computed from the day files (the pattern cache) go stale now.
    if ((m_choice.day || m_choice.exDay) && dayList)
        HistoryChangedFlag() = true;
    m_step = Step::Quotes; // any step but Idle while the first one is chosen
    // Day bars begin with the quotes, because BeginDay may build today's bar from them. A chosen
    // item with an empty list does not start a step.
    if (m_choice.day && dayList)
        BeginQuotes();
    else if (m_choice.min5 && !m_choice.lists[kListMin5].empty())
        BeginMin5();
    else if (m_choice.exDay && dayList)
        BeginExDay();
    else
        BeginLaterStep(kListIntraday);
    return 1;
}

void CDataDownload::OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    // Drops replies that come after the end of the run or belong to an earlier request, so m_pos
    // moves only for the open one.
    if (!Running() || tag != m_tag || routing != m_routing || !body || length < 0)
        return;
    switch (routing) {
    case kDlRouteQuotes:
        m_proto->GetBriefQuotes(body, length);
        // Called after every batch: it goes on from m_pos and leaves the step itself once no keys
        // remain.
        BeginQuotes();
        return;
    case kDlRouteDay:
    case kDlRouteExDay:
    case kDlRouteMin5: {
        // The kinds 4, 20 and 0 have to match those RequestBars asks for.
        if (!CheckBarReply(body, length, routing == kDlRouteDay ? 4 : routing == kDlRouteExDay ? 20 : 0,
                           m_chunkStart, m_chunkEnd)) {
            // A broken reply is asked for again like a lost one; nothing was written.
            OnReplyTimeout();
            return;
        }
        // In the index pass m_pos is already past the list, so the record comes from
        // m_skippedIndex.
        StockRecord* stock = m_indexPass ? m_skippedIndex : StockAt(m_pos);
        // A reply that passed the check but cannot be stored ends the run; it is not asked for
        // again.
        if (!stock || !m_proto->GetDownloadData(body, length, stock)) {
            Fail();
            return;
        }
        if (m_indexPass) {
            // With the flags cleared and the position at the end, RequestBars finds nothing more
            // and goes on to NextBars.
            m_indexPass = false;
            m_indexSkipped = false;
            m_pos = static_cast<int>(List().size());
        } else {
            Advance();
        }
        RequestBars();
        return;
    }
    case kDlRouteIntraday: {
        if (StockRecord* stock = StockAt(m_pos)) {
            // GetMinuteTrend is not told the size of this buffer, so it is made for kMinutePoints
            // and for at least 13000 bytes. The points are dropped here.
            std::vector<MinutePoint> scratch(std::max<size_t>(kMinutePoints, 13000 / sizeof(MinutePoint) + 1));
            m_proto->GetMinuteTrend(body, length, stock, scratch.data());
        }
        Advance();
        RequestIntraday();
        return;
    }
    case kDlRouteInfoSize: {
        // The starting 0 means that a head which sets no size counts as a text not needed. The
        // flag and the digest are read but not used for the choice.
        int32_t size = 0;
        uint8_t flag = 0;
        char md5[33];
        m_proto->GetReplyHead(body, length, &size, &flag, md5);
        const std::string path = InfoTextPath(StockAt(m_pos));
        // A text is fetched when its size is within 1 to kMaxInfoTextSize and the local file has a
        // different size.
        bool need = !path.empty() && size >= 1 && size <= kMaxInfoTextSize;
        if (need && plat::GetFileSize(path) == size)
            need = false; // the local text is current
        if (m_pos < kDownloadMaxList) {
            m_need[static_cast<size_t>(m_pos)] = need ? 1 : 0;
            m_sizes[static_cast<size_t>(m_pos)] = size;
        }
        Advance();
        RequestInfoSize();
        return;
    }
    case kDlRouteInfoText: {
        const int chunkSize = HqServer().bigInfoChunks ? kInfoChunkLarge : kInfoChunkSmall;
        std::vector<char> buffer(static_cast<size_t>(chunkSize) + 1);
        // The announced count is held to 16 bits and then cut: 2000 announced in a body of 1002
        // bytes leaves 1000, as two bytes are not text.
        const int head = m_proto->GetTextReply(body, length, buffer.data(), chunkSize + 1) & 0xFFFF;
        // Only the bytes that are in the body, and never past the size announced.
        const int chunk = std::clamp(std::min(head, length - 2), 0, chunkSize);
        // More text than the size pass announced: this text is dropped, the local file stays, and
        // the run goes on with the next security.
        if (m_text.size() + static_cast<size_t>(chunk) > static_cast<size_t>(std::max(m_infoSize, 0))) {
            m_text.clear();
            Advance();
            NextInfoText();
            return;
        }
        m_text.append(buffer.data(), static_cast<size_t>(chunk));
        m_infoOffset += static_cast<uint32_t>(chunk);
        // A full chunk means more may follow, and a shorter one ends the text. A text of exactly
        // two chunks therefore needs a third, empty reply.
        if (chunk == chunkSize) {
            RequestInfoText();
            return;
        }
        if (!WriteInfoText())
            return;
        Advance();
        NextInfoText();
        return;
    }
    case kDlRouteInfoTitles: {
        const int n = std::max(0, m_proto->GetInfoTitles(body, length));
        // Copied out of the shared table, and no further than it reaches, so the entry requests
        // that follow use a list of their own.
        m_titles.assign(InfoTextTables().titles.begin(), InfoTextTables().titles.begin()
                                                             + std::min<size_t>(static_cast<size_t>(n), InfoTextTables().titles.size()));
        m_entryCount = static_cast<int>(m_titles.size());
        m_entry = 0;
        m_text.clear();
        // Without titles no file is written, and an older text stays in place.
        if (m_entryCount == 0) {
            Advance();
            RequestInfoTitles();
            return;
        }
        m_step = Step::InfoSearch;
        RequestInfoEntry();
        return;
    }
    case kDlRouteInfoSearch: {
        std::vector<char> buffer(static_cast<size_t>(kMaxInfoText) + 1);
        const int n = std::max(0, m_proto->GetInfoText(body, length, buffer.data(), kMaxInfoText + 1));
        // Zero bytes become blanks so that they do not cut the text short when the file is read as
        // a string.
        std::replace(buffer.begin(), buffer.begin() + n, '\0', ' ');
        // An entry that would pass the size limit is left out whole; a shorter one after it can
        // still fit. The 2 counts the line breaks.
        if (m_text.size() + static_cast<size_t>(n) + 2 <= static_cast<size_t>(kMaxInfoTextSize)) {
            m_text.append(buffer.data(), static_cast<size_t>(n));
            m_text.append("\n\n");
        }
        if (++m_entry < m_entryCount) {
            RequestInfoEntry();
            return;
        }
        if (!WriteInfoText())
            return;
        m_step = Step::InfoTitles;
        Advance();
        RequestInfoTitles();
        return;
    }
    default:
        return;
    }
}

// ---- today's quotes ----

void CDataDownload::BeginQuotes()
{
    if (m_step != Step::Quotes || m_pos == 0) {
        m_step = Step::Quotes;
        // Shown for the first batch only; later calls arrive with m_pos beyond 0.
        if (m_pos == 0) {
            m_view->Status(kQuotesText);
            m_view->Progress(static_cast<int>(List().size()), 0);
        }
    }
    std::vector<HqSecurityKey> keys;
    const int n = static_cast<int>(List().size());
    // The position moves while the batch is built, before the answer arrives. Positions without a
    // record use no key.
    while (m_pos < n && static_cast<int>(keys.size()) < kDownloadQuoteBatch) {
        if (const StockRecord* s = StockAt(m_pos)) {
            HqSecurityKey k;
            k.market = s->market;
            std::memcpy(k.code, s->code, 6);
            keys.push_back(k);
        }
        Advance();
    }
    if (!keys.empty()) {
        // The keys are captured by value: the local vector is gone when a timeout sends the batch
        // again.
        Send(kDlRouteQuotes, [this, keys](const QuoteRequest& req) {
            return m_proto->ReqBriefQuotes(req, keys.data(), static_cast<int>(keys.size()));
        });
        return;
    }
    if (m_choice.day)
        BeginDay();
    else if (m_choice.exDay && !m_choice.lists[kListDay].empty())
        BeginExDay();
    else
        BeginLaterStep(kListMin5);
}

// ---- bars ----

void CDataDownload::BarStatus()
{
    const char* format = m_step == Step::Day ? kDayText : m_step == Step::ExDay ? kExDayText : kMin5Text;
    char text[160];
    // The position is capped because the index pass runs with m_pos at the end: a list of 50 shows
    // 50/50, not 51/50.
    std::snprintf(text, sizeof text, format, static_cast<long>(m_chunkStart), static_cast<long>(m_chunkEnd),
                  static_cast<long>(std::min<int>(m_pos + 1, static_cast<int>(List().size()))),
                  static_cast<long>(List().size()));
    m_view->Status(text);
}

void CDataDownload::BeginDay()
{
    m_step = Step::Day;
    DownloadFlags().dayDownloadRan = true;
    BeginDayRange();
    // When only the data date is wanted, the bars are made from the quotes just received and no
    // day bars are requested.
    if (m_chunkStart == m_chunkEnd && m_chunkStart == TableState().dataDate) {
        ConvertToday();
        return;
    }
    RequestBars();
}

void CDataDownload::BeginExDay()
{
    m_step = Step::ExDay;
    // After the day bars too the extended bars cover the whole range, not
    // only the day step's last chunk.
    BeginDayRange();
    RequestBars();
}

void CDataDownload::BeginMin5()
{
    m_step = Step::Min5;
    m_view->ShowTab(kListMin5);
    // Chunk and range are the same here, so NextBars finds nothing left after one pass.
    m_rangeStart = m_chunkStart = m_choice.min5Start;
    m_rangeEnd = m_chunkEnd = m_choice.min5End;
    BeginBarPass();
    RequestBars();
}

void CDataDownload::BeginDayRange()
{
    m_rangeStart = m_choice.dayStart;
    m_rangeEnd = m_choice.dayEnd;
    m_chunkStart = m_rangeStart;
    // Plain arithmetic on YYYYMMDD numbers: the chunk end need not be a real date, because it
    // serves only as an upper bound.
    m_chunkEnd = std::min(m_rangeEnd, m_rangeStart + kDownloadChunkSpan);
    BeginBarPass();
}

void CDataDownload::BeginBarPass()
{
    // Reset for every chunk, so the index is put off and fetched again in each of them.
    m_indexSkipped = m_indexPass = false;
    m_skippedIndex = nullptr;
    Rewind();
}

// An index in the last position is not put off, since nothing would come after it.
bool CDataDownload::SkipsIndex(int position) const
{
    // The composite index is fetched after every other security of a chunk.
    return (m_step == Step::Day || m_step == Step::Min5) && position + 1 < static_cast<int>(List().size())
           && IsShanghaiIndex(StockAt(position));
}

// Sends the next bar request of the chunk. The list 600000, 999999, 600001 is asked for as 600000,
// 600001, 999999; when nothing is left, NextBars takes over.
void CDataDownload::RequestBars()
{
    const int n = static_cast<int>(List().size());
    while (SeekRecord() && SkipsIndex(m_pos)) {
        m_indexSkipped = true;
        m_skippedIndex = StockAt(m_pos);
        Advance();
    }
    StockRecord* stock = nullptr;
    if (m_pos < n) {
        stock = StockAt(m_pos);
    } else if (m_indexSkipped) {
        // Also when the user's own list holds the index: it is never left out.
        stock = m_skippedIndex;
        // Tells OnReply to store the answer for the index and then to close the pass.
        m_indexPass = stock != nullptr;
    }
    if (stock) {
        BarStatus();
        const int kind = m_step == Step::Day ? 4 : m_step == Step::ExDay ? 20 : 0;
        const int16_t routing = m_step == Step::Day ? kDlRouteDay : m_step == Step::ExDay ? kDlRouteExDay : kDlRouteMin5;
        // Taken as values, so a repeat asks for the same dates.
        const uint32_t from = static_cast<uint32_t>(m_chunkStart), to = static_cast<uint32_t>(m_chunkEnd);
        Send(routing, [this, stock, from, to, kind](const QuoteRequest& req) {
            return m_proto->ReqDownloadData(req, stock, from, to, kind);
        });
        return;
    }
    NextBars();
}

void CDataDownload::NextBars()
{
    const bool min5 = m_step == Step::Min5;
    const bool more = min5 || (m_step == Step::Day ? m_choice.day : m_choice.exDay);
    if (more && m_chunkEnd < m_rangeEnd) {
        // The five-minute bars take the rest of the range at once.
        m_chunkStart = m_chunkEnd + 1;
        // The extra 1 makes up for the start having moved one past the old end, so later chunks
        // are as wide as the first.
        m_chunkEnd = min5 ? m_rangeEnd : std::min(m_rangeEnd, m_chunkEnd + kDownloadChunkSpan + 1);
        BeginBarPass();
        RequestBars();
        return;
    }
    m_indexSkipped = m_indexPass = false;
    m_skippedIndex = nullptr;
    if (min5)
        BeginLaterStep(kListIntraday);
    else if (m_step == Step::Day && m_choice.exDay && !m_choice.lists[kListDay].empty())
        BeginExDay();
    else
        BeginLaterStep(kListMin5);
}

// Builds and stores today's bar for every listed security without further requests, pumping the
// view in between.
void CDataDownload::ConvertToday()
{
    DownloadFlags().converting = true;
    m_view->Status(kConvertText);
    CStockDataStore* store = StockStore();
    const int32_t date = TableState().dataDate;
    const int n = static_cast<int>(List().size());
    // m_pos itself is the loop counter, so that StockAt and the progress display follow it.
    for (m_pos = 0; m_pos < n;) {
        StockRecord* stock = StockAt(m_pos);
        QuoteSnapshot q{};
        DayFileRecord bar{};
        // A missing quote or an unusable bar only passes over the security; a bar that cannot be
        // merged into the file ends the run.
        if (stock && store && IsSafeSecurityCode(stock->code) && store->GetQuote(stock, &q)
            && TodayBarFromQuote(stock, q, date, &bar) && !MergeDownloadedDayLines(stock, &bar, 1, PERIOD_DAY)) {
            DownloadFlags().converting = false;
            Fail();
            return;
        }
        Advance();
        // The run may have been ended while the view was pumped. A step other than Day shows that,
        // and Cancel is then not called a second time.
        if (!m_view->Pump() || m_step != Step::Day) {
            DownloadFlags().converting = false;
            if (m_step == Step::Day)
                Cancel();
            return;
        }
    }
    DownloadFlags().converting = false;
    // The converted bars stand for the day, extended and five-minute steps.
    BeginLaterStep(kListIntraday);
}

// ---- the steps after the bars ----

void CDataDownload::BeginLaterStep(DownloadList from)
{
    // Indexed by list number, so the order has to match DownloadList. The day entry is false
    // because day steps are not started from here.
    const bool chosen[4] = {false, m_choice.min5, m_choice.intraday, m_choice.info};
    for (int list = from; list <= kListInfo; ++list) {
        if (!chosen[list] || m_choice.lists[list].empty())
            continue;
        if (list == kListMin5)
            BeginMin5();
        else if (list == kListIntraday)
            BeginIntraday();
        else
            BeginInfo();
        return;
    }
    Finish();
}

void CDataDownload::BeginIntraday()
{
    m_step = Step::Intraday;
    Rewind();
    RequestIntraday();
}

void CDataDownload::RequestIntraday()
{
    // At the end of the list the search goes on from the information list, so intraday is not
    // entered again.
    if (!SeekRecord()) {
        BeginLaterStep(kListInfo);
        return;
    }
    PositionStatus(kIntradayText);
    StockRecord* stock = StockAt(m_pos);
    Send(kDlRouteIntraday, [this, stock](const QuoteRequest& req) { return m_proto->ReqMinuteTrend(req, stock); });
}

// ---- basic information ----

void CDataDownload::BeginInfo()
{
    // Segmented texts are put together from titles and their entries. Otherwise one pass collects
    // the sizes and a second fetches the texts.
    m_step = m_segmented ? Step::InfoTitles : Step::InfoSize;
    m_sizes.assign(kDownloadMaxList, 0);
    Rewind();
    if (m_segmented)
        RequestInfoTitles();
    else
        RequestInfoSize();
}

void CDataDownload::RequestInfoSize()
{
    if (!SeekRecord()) {
        // Second pass: the texts that are missing or changed.
        m_step = Step::InfoText;
        Rewind();
        NextInfoText();
        return;
    }
    PositionStatus(kInfoSearchText);
    StockRecord* stock = StockAt(m_pos);
    Send(kDlRouteInfoSize, [this, stock](const QuoteRequest& req) {
        return m_proto->ReqInfoCategories(req, stock->code, stock->market);
    });
}

void CDataDownload::NextInfoText()
{
    const int n = static_cast<int>(List().size());
    // Passes over texts the size pass found current or unusable, and tests the bound before m_need
    // is indexed.
    while (m_pos < n && (m_pos >= kDownloadMaxList || !m_need[static_cast<size_t>(m_pos)] || !StockAt(m_pos)))
        Advance();
    if (m_pos >= n) {
        Finish();
        return;
    }
    // OnReply uses this size as the upper limit for the collected text.
    m_infoSize = m_sizes[static_cast<size_t>(m_pos)];
    m_infoOffset = 0;
    m_text.clear();
    PositionStatus(kInfoText);
    RequestInfoText();
}

void CDataDownload::RequestInfoText()
{
    StockRecord* stock = StockAt(m_pos);
    // m_infoOffset grows only after a chunk is accepted, so a repeat asks for the same piece.
    const uint32_t offset = m_infoOffset;
    const bool big = HqServer().bigInfoChunks;
    Send(kDlRouteInfoText, [this, stock, offset, big](const QuoteRequest& req) {
        return m_proto->ReqInfoText(req, stock->code, stock->market, offset, big);
    });
}

void CDataDownload::RequestInfoTitles()
{
    m_step = Step::InfoTitles;
    if (!SeekRecord()) {
        Finish();
        return;
    }
    PositionStatus(kInfoText);
    StockRecord* stock = StockAt(m_pos);
    const int source = m_choice.infoSource;
    Send(kDlRouteInfoTitles, [this, stock, source](const QuoteRequest& req) {
        return m_proto->ReqInfoTitles(req, stock->code, stock->market, source);
    });
}

void CDataDownload::RequestInfoEntry()
{
    StockRecord* stock = StockAt(m_pos);
    const auto& entry = m_titles[static_cast<size_t>(m_entry)];
    // One byte longer than the title field, so a title that fills it is still terminated. The two
    // values are copied because they may lie unaligned.
    char title[kInfoTitleTextSize + 1] = {};
    std::memcpy(title, entry.data(), kInfoTitleTextSize);
    uint32_t a = 0, b = 0;
    std::memcpy(&a, entry.data() + kInfoTitleValueA, 4);
    std::memcpy(&b, entry.data() + kInfoTitleValueB, 4);
    const int index = m_entry, source = m_choice.infoSource;
    // The builder owns this string, so the pointer from c_str is still valid when the request is
    // repeated.
    const std::string text(title);
    Send(kDlRouteInfoSearch, [this, stock, index, text, a, b, source](const QuoteRequest& req) {
        return m_proto->ReqInfoSearch(req, stock->code, stock->market, index, text.c_str(), a, b, source);
    });
}

// True also when there is no path and nothing was written. False means Fail has already ended the
// run, so callers have to return at once; m_text is empty either way.
bool CDataDownload::WriteInfoText()
{
    const std::string path = InfoTextPath(StockAt(m_pos));
    if (path.empty()) {
        m_text.clear();
        return true;
    }
    // Keeps the trailing backslash. The folder is made on first use, since it may not exist yet.
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    const bool ok = (plat::IsDirectory(folder) || plat::CreateDirectories(folder)) && plat::WriteFileAtomic(path, m_text);
    m_text.clear();
    if (!ok) {
        // A full disk or a folder that cannot be written: stop, the old text stays.
        Fail();
        return false;
    }
    return true;
}
