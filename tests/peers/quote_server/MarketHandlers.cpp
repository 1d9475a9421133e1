/*
 * Answers the binary requests of a quote client with made-up market data and takes text commands
 * that change what the next answers say. Answer reads the function number from the first two bytes
 * of a request, builds the body in a wire::Writer and keeps the request in a list; numbers it has
 * no case for go on to three further answer methods. LoginCommand and ServiceCommand only set
 * shared fields, such as the file map, the warning lists and the fault names, which the answers
 * read later, so a command must come before the request it is to affect. The live flag switches
 * many answers from fixed or scripted data to data made for the security asked.
 */
#include "tests/peers/quote_server/MarketHandlers.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <openssl/evp.h>
#include <zlib.h>

namespace quotesrv {

namespace {

// Reads a little-endian 16-bit field: the bytes 08 07 give 0x0708, or 1800. A field that does not
// lie wholly inside the text reads as 0, so the answers can read optional fields of a short
// request without checking its length first.
uint16_t R16(const std::string& s, size_t at)
{
    if (at + 2 > s.size())
        return 0;
    return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

// The two halves are checked separately: if only the low two bytes are there, the result is that
// low half, not 0.
uint32_t R32(const std::string& s, size_t at) { return R16(s, at) | uint32_t(R16(s, at + 2)) << 16; }

// Lower-case hexadecimal MD5 of a served file.
std::string Md5Text(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // For MD5, n becomes 16, so the text has 32 digits. With its NUL that fills the 33-byte field
    // that function 709 sends.
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // The high half of the byte goes first, so 0x5e becomes "5e".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Takes a fixed-width text field of at most n bytes and cuts it at the first NUL. A field without
// a NUL is kept whole, and one cut short by the end of the request gives what is there.
std::string CText(const std::string& s, size_t at, size_t n)
{
    // substr throws when its start lies past the end, so a field that is missing altogether must
    // be caught here.
    if (at >= s.size())
        return {};
    std::string t = s.substr(at, n);
    return t.substr(0, t.find('\0'));
}

bool IsIndex(const StockRecord& r)
{
    // A code may use all six bytes and leave no room for a NUL. The seventh zero byte ends the
    // text that IsIndexCode gets.
    char code[7] = {};
    std::memcpy(code, r.code, 6);
    return IsIndexCode(code, r.market) != 0;
}

} // namespace

MarketHandlers::MarketHandlers(const marketgen::Options& options) : m_market(marketgen::Generate(options)) {}

MarketHandlers::MarketHandlers(marketgen::Market market) : m_market(std::move(market)) {}

// Unless live, the quote is worked out from the record, its place in the table and secondsOfDay
// alone. Nothing is stored, so two requests in the same second get the same figures.
QuoteSnapshot MarketHandlers::QuoteAt(const StockRecord& r, int index) const
{
    if (live)
        return LiveQuoteAt(r, index);
    // Each security swings around its close on the server's clock.
    const double close = r.storedClose > 0 ? r.storedClose : 10;
    // The index shifts each security by 37 seconds, so neighbours do not move in step. One full
    // swing takes 2π times 900, about 5655 seconds.
    const double phase = (secondsOfDay + 37 * index) / 900.0;
    // The price stays within two per cent of the close and is rounded to hundredths. With close
    // 10, index 0 and second 36000 the phase is 40, its sine about 0.745, and the price 10.15.
    const double last = std::round(close * (1 + 0.02 * std::sin(phase)) * 100) / 100;
    QuoteSnapshot s{};
    s.itemTag = static_cast<uint16_t>(index);
    s.last = static_cast<float>(last);
    s.prevClose = static_cast<float>(std::round(close * 100) / 100);
    s.open = s.prevClose;
    // Taking both the last price and the close into account keeps the open, which is the rounded
    // close, between low and high. Last 10.15 and close 10 give high 10.20 and low 9.95.
    s.high = static_cast<float>(std::max(last, close) + 0.05);
    s.low = static_cast<float>(std::min(last, close) - 0.05);
    // The volume grows every second by a step of 1 to 13 that depends on the index, and starts
    // again at 1000 when secondsOfDay reaches a multiple of 7919. Index 3 at second 100 gives 1000
    // + 100 * 4 = 1400.
    s.volume = static_cast<uint32_t>(1000 + (secondsOfDay % 7919) * (index % 13 + 1));
    s.curVolume = static_cast<uint32_t>(index % 500 + 1);
    s.amount = static_cast<float>(s.volume * last * 100);
    s.average = static_cast<float>(std::round(close * 100) / 100);
    for (int k = 0; k < 5; ++k) {
        s.bidPrice[k] = static_cast<float>(last - 0.01 * (k + 1));
        s.askPrice[k] = static_cast<float>(last + 0.01 * (k + 1));
        s.bidVolume[k] = 100 * (k + 1) + index % 50;
        s.askVolume[k] = 120 * (k + 1) + index % 70;
    }
    // For an index the ten price slots are overwritten with figures unrelated to the last price,
    // while the volumes set above stay. The bid slots hold 10000 to 50000 in steps of 10000, the
    // ask slots 20000, 40000, 1.5, 80000 and 100000.
    if (IsIndex(r))
        for (int k = 0; k < 5; ++k) {
            s.bidPrice[k] = 10000.0f * (k + 1);
            s.askPrice[k] = k == 2 ? 1.5f : 20000.0f * (k + 1);
        }
    return s;
}

std::string MarketHandlers::SnapshotReply(int exchange, int first, int count, bool fiveLevels) const
{
    const auto& t = table(exchange);
    // first is limited before count, so that the upper bound for count cannot be negative. In a
    // table of 10, first 8 with count 5 gives two records; first 50 becomes 10 and gives a reply
    // with a count of 0.
    first = std::clamp(first, 0, static_cast<int>(t.size()));
    count = std::clamp(count, 0, static_cast<int>(t.size()) - first);
    wire::Writer w;
    w.U16(0).U16(count);
    for (int i = first; i < first + count; ++i) {
        const StockRecord& r = t[static_cast<size_t>(i)];
        // QuoteAt gets the place in the table, not in the reply, so a security has the same quote
        // whichever range it is asked in.
        wire::SnapshotItem(w, r.market, std::string(r.code, strnlen(r.code, 6)), r.priceDecimals, IsIndex(r),
                           QuoteAt(r, i), fiveLevels, false);
    }
    return w.bytes;
}

// Turns generated day records into bars, oldest first. When live, JoinDayBars may still change the
// list, so the cut to count comes last.
std::vector<KLineBar> MarketHandlers::DayBars(const StockRecord& stock, int count) const
{
    // Live, the whole history is made at once, so that every count and
    // period tells the same days.
    const auto days = marketgen::TradingDays(date, live ? std::max(count, 6000) : count);
    const auto recs = marketgen::GenerateDayRecords(stock, days, 11);
    // The record's prices are in units that depend on the security; this factor turns them into
    // real prices. Amount and volume are taken over unscaled.
    const double unit = GetDayPriceUnit(&stock);
    std::vector<KLineBar> bars;
    for (const auto& d : recs) {
        KLineBar b{};
        b.date = d.date;
        b.open = static_cast<float>(d.open * unit);
        b.high = static_cast<float>(d.high * unit);
        b.low = static_cast<float>(d.low * unit);
        b.close = static_cast<float>(d.close * unit);
        b.amount = d.amount;
        b.volume = d.volume;
        // Only an index has counts of rising and falling securities. KLineReply passes the same
        // IsIndex result to the writer, so both must agree on which bars carry them.
        if (IsIndex(stock))
            b.SetCounts(d.rising, d.falling);
        bars.push_back(b);
    }
    // The surplus is cut from the front, which keeps the newest days: 6000 bars with count 300
    // lose the first 5700. A negative count is taken as 0, since end() minus a negative number
    // would point past the end.
    if (live) {
        JoinDayBars(stock, bars);
        if (static_cast<int>(bars.size()) > count)
            bars.erase(bars.begin(), bars.end() - std::max(count, 0));
    }
    return bars;
}

std::string MarketHandlers::KLineReply(const StockRecord& stock, int count) const
{
    const auto bars = DayBars(stock, count);
    wire::Writer w;
    // The count sent is that of the bars made, which need not be the count asked for.
    w.U16(static_cast<unsigned>(bars.size()));
    wire::KLineItems(w, bars.data(), static_cast<int>(bars.size()), IsIndex(stock), false);
    return w.bytes;
}

std::string MarketHandlers::CodeRecord(const StockRecord& r) const
{
    wire::Writer w;
    // One record is 29 bytes: code 6, lot size 2, name 8, value 4, decimals 1, close 4 and two
    // versions of 2 each. Code and name may fill their arrays without a NUL, hence strnlen.
    w.Text(std::string(r.code, strnlen(r.code, 6)), 6).U16(static_cast<unsigned>(r.lotSize));
    // Live, the server value is the volume-ratio base: the lots of an
    // average minute of past days.
    const uint32_t value = live ? static_cast<uint32_t>(ProfileOf(r).dailyLots / 240) : r.serverValue;
    w.Text(std::string(r.name, strnlen(r.name, sizeof r.name)), 8).U32(value).U8(r.priceDecimals).F32(r.storedClose);
    w.U16(static_cast<uint16_t>(r.baseVersion)).U16(static_cast<uint16_t>(r.capitalVersion));
    return w.bytes;
}

// Handles a line "login <what> ..." and returns "ok" or an error text. A number that is missing or
// unreadable makes its condition false, so the line runs down the chain to "unknown" and no field
// changes.
std::string MarketHandlers::LoginCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string word, what;
    in >> word >> what;
    if (word != "login")
        return "unknown";
    // Every word but "on" and "1" means off, and so does a missing one.
    auto flag = [&in] {
        std::string v;
        in >> v;
        return v == "on" || v == "1";
    };
    // Negative values matter for "codes": with announcedCodes below 0, function 1102 tells the
    // true size of the table, while 0 or more is sent as it stands.
    long n = -1;
    if (what == "refuse")
        refuseLogin = flag();
    else if (what == "refuse-info")
        refuseServerInfo = flag();
    else if (what == "md5")
        fileMd5 = flag();
    else if (what == "codes" && (in >> n))
        announcedCodes = static_cast<int>(n);
    else if (what == "version" && (in >> n))
        tableVersion = static_cast<int32_t>(n);
    else if (what == "chunk" && (in >> n))
        codeRecordsPerReply = static_cast<int>(std::clamp<long>(n, 0, 5000));
    else if (what == "update-folder") {
        // The path is read as one word, so it cannot hold a space.
        std::string folder;
        if (!(in >> folder))
            return "bad folder";
        updateFolder = folder;
    } else if (what == "file") {
        std::string name;
        long size = -1;
        // Zero is a valid size; the limit is 64 MiB.
        if (!(in >> name >> size) || size < 0 || size > (64L << 20))
            return "bad file";
        std::string bytes(static_cast<size_t>(size), '\0');
        // The content follows from the position, so a client's copy can be checked at any offset.
        // The second 2048-byte chunk of function 704 starts with 'u', as 2048 % 26 is 20.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        // A file of the same name is replaced.
        files[name] = bytes;
    } else
        return "unknown";
    return "ok";
}

// Handles a line "service <what> ...". Each branch reads and checks its arguments before it sets a
// field, so a line answered with "bad ..." leaves the earlier settings in force. Keep that order
// when adding a command.
std::string MarketHandlers::ServiceCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string word, what;
    in >> word >> what;
    if (word != "service")
        return "unknown";
    if (what == "heartbeat") {
        long notice = 0, newest = 0, stamp = 0;
        // The notice is kept in a signed byte, so a value outside -128 to 127 would turn into
        // another one.
        if (!(in >> notice >> newest >> stamp) || notice < -128 || notice > 127)
            return "bad heartbeat";
        lastMessage = static_cast<int8_t>(notice);
        newestMessage = static_cast<uint32_t>(newest);
        infoStamp = static_cast<uint32_t>(stamp);
    } else if (what == "warn-condition") {
        long number = 0, on = 0, visibility = 0, colour = 2, period = 5;
        std::string name, description;
        // All seven values are required, colour and period too, in spite of their starting values.
        // Name and description are single words.
        if (!(in >> number >> on >> visibility >> name >> description >> colour >> period))
            return "bad warn-condition";
        std::vector<float> params;
        float p = 0;
        // The parameters are optional and end at the first word that is no number;
        // WarnConditionBytes writes 0 for those left out.
        while (params.size() < 6 && in >> p)
            params.push_back(p);
        warnConditions.push_back(WarnConditionBytes(static_cast<int32_t>(number), on != 0, static_cast<int32_t>(visibility),
                                                    name, description, params, static_cast<int>(colour),
                                                    static_cast<int>(period)));
    } else if (what == "warn-conditions") {
        int n = 0;
        if (!(in >> n) || n < 0 || n > 1000)
            return "bad warn-conditions";
        // The made list replaces the old one. Entry 14 gets number 1014, colour 2 and period 2. A
        // count of 0 leaves the list empty, and function 4101 then falls back to its built-in
        // entries.
        warnConditions.clear();
        for (int i = 0; i < n; ++i)
            warnConditions.push_back(WarnConditionBytes(1000 + i, true, 0, "C" + std::to_string(i),
                                                        "cond " + std::to_string(i), {5, 10}, i % 3, i % 12));
    } else if (what == "warn-event" || what == "warn-events") {
        long first = 0, count = 1, condition = 0, date = 0, hhmm = 930, market = 0;
        std::string code;
        // The two forms differ in one value: "warn-event" names the time and makes one event,
        // "warn-events" names the count and takes the times from the loop below.
        if (what == "warn-event" ? !(in >> first >> condition >> date >> hhmm >> market >> code)
                                 : !(in >> first >> count >> condition >> date >> market >> code))
            return "bad warn-event";
        if (count < 0 || count > 100000)
            return "bad warn-event";
        for (long i = 0; i < count; ++i) {
            WarnEvent e;
            e.number = static_cast<uint32_t>(first + i);
            e.condition = static_cast<int32_t>(condition);
            e.date = static_cast<int32_t>(date);
            // The times run from 930 to 989. Minutes above 59 are meant to be carried by mktime in
            // AnswerWarnEvents: 989 is split into 9 hours and 89 minutes and comes out as 10:29.
            e.hhmm = what == "warn-event" ? static_cast<int>(hhmm) : static_cast<int>(930 + i % 60);
            e.market = static_cast<uint8_t>(market);
            e.code = code;
            // Events are added to those already there, in the order of the commands and with
            // repeated numbers kept; sorting is left to the answer.
            warnEvents.push_back(e);
        }
    } else if (what == "warn-clear") {
        // With both lists empty, functions 4101 to 4103 go back to their built-in entries. The
        // fault set by "warn-fault" stays.
        warnEvents.clear();
        warnConditions.clear();
    } else if (what == "warn-fault") {
        std::string v;
        in >> v;
        // An unknown name is refused, since it would otherwise be stored and match no check.
        // "none" is stored as an empty text, which switches the fault off; the info and update
        // faults work the same way.
        if (v != "none" && v != "twice" && v != "reverse" && v != "beyond" && v != "stall")
            return "bad warn fault";
        warnFault = v == "none" ? "" : v;
    } else if (what == "alerts") {
        // The new ids replace the old ones. Without any id the list stays empty, and each message
        // then carries alert 0.
        messageAlerts.clear();
        unsigned long id = 0;
        while (in >> id)
            messageAlerts.push_back(static_cast<uint32_t>(id));
    } else if (what == "file") {
        std::string name;
        if (!(in >> name))
            return "bad file";
        std::string text;
        // The rest of the line is the content, spaces included; only the one space after the name
        // is dropped. With no text the file exists but is empty, which function 1721 answers with
        // a length of 0 instead of an empty body.
        std::getline(in, text);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        files[name] = text;
    } else if (what == "tick-day") {
        std::string v;
        in >> v;
        tickDay = v == "on" || v == "1";
    } else if (what == "ds-refuse") {
        std::string v;
        in >> v;
        refuseDsLogin = v == "on" || v == "1";
    } else if (what == "levels") {
        int n = 0;
        if (!(in >> n) || n < 0 || n > 2000)
            return "bad levels";
        priceLevels = n;
    } else if (what == "kline-count") {
        int n = 0;
        if (!(in >> n) || n < 0 || n > 4000)
            return "bad kline-count";
        klineCount = n;
    } else if (what == "ds-host") {
        // At the end of the line >> fails before it touches the string, so without this clear a
        // bare "ds-host" would keep the old text. "ds-password" needs its clear for the same
        // reason.
        dsHostText.clear();
        in >> dsHostText;
    } else if (what == "ds-minutes") {
        int n = 0;
        if (!(in >> n) || n < 0 || n > 2000)
            return "bad ds-minutes";
        dsHistMinutes = n;
    } else if (what == "ds-password") {
        dsPassword.clear();
        in >> dsPassword;
    } else if (what == "version") {
        int level = 0;
        std::string address;
        // The address must be given, and as >> cannot read an empty word, "-" stands for none.
        if (!(in >> level >> address) || level < 0 || level > 2)
            return "bad version";
        // These two may be left out and then stay at 0 and 6.0.
        int whole = 0;
        float number = 6.0f;
        in >> whole >> number;
        versionLevel = level;
        versionAddress = address == "-" ? std::string() : address;
        versionWhole = whole != 0;
        versionNumber = number;
    } else if (what == "info-fault") {
        std::string v;
        in >> v;
        if (v != "none" && v != "head-zero" && v != "head-huge" && v != "long-chunk" && v != "past-total" &&
            v != "count-negative" && v != "count-41" && v != "segment-empty" && v != "segment-huge")
            return "bad info fault";
        infoFault = v == "none" ? "" : v;
    } else if (what == "info-text") {
        // From here on even a live server sends the scripted text and categories instead of the
        // security's own. No command sets this back.
        infoScripted = true;
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        // "\\n" in the line stands for a line end.
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
            text.replace(at, 2, "\r\n");
        infoText = text;
    } else if (what == "info-categories") {
        infoScripted = true;
        // Each word is one category, so names cannot hold spaces. No words at all gives an empty
        // list.
        infoCategories.clear();
        std::string name;
        while (in >> name)
            infoCategories.push_back(name);
    } else if (what == "update-fault") {
        std::string v;
        in >> v;
        if (v != "none" && v != "short" && v != "beyond" && v != "oversize" && v != "endless" && v != "tail5")
            return "bad update fault";
        updateFault = v == "none" ? "" : v;
    } else {
        return "unknown";
    }
    return "ok";
}

// Lays out one warning condition in the form that function 4101 sends. The bytes are made once,
// when the command comes, and later only copied.
std::string MarketHandlers::WarnConditionBytes(int32_t number, bool on, int32_t visibility, const std::string& name,
                                               const std::string& description, const std::vector<float>& params,
                                               int colour, int period)
{
    wire::Writer w;
    w.I32(number).U8(on ? 1 : 0).I32(visibility).Text(name, 14).Text(description, 50);
    // Five parameters, two carried bytes, the colour class, a carried byte,
    // the period and a last carried byte.
    for (size_t i = 0; i < 5; ++i)
        w.F32(i < params.size() ? params[i] : 0.0f);
    w.U8(0).U8(0).U8(static_cast<uint8_t>(colour)).U8(0).U16(static_cast<uint16_t>(period)).U8(0);
    std::string bytes = w.bytes;
    // The fields add up to 100 already: 73 up to the description, 20 for the parameters and 7 for
    // the rest. Function 4101 copies 100 bytes from each entry without looking at its size, so the
    // length must hold if a field changes.
    bytes.resize(100, '\0');
    return bytes;
}

// The events are not kept in order, so all are looked at. With no events the result is 0, and
// function 4 then tells newestMessage.
uint32_t MarketHandlers::NewestWarnEvent() const
{
    uint32_t newest = 0;
    for (const WarnEvent& e : warnEvents)
        newest = std::max(newest, e.number);
    return newest;
}

// Sends the events with the lowest numbers above the one the client names, which lets it page
// through them. Function 4102 has that number at byte 4; 4103 has a first and a last date at 4 and
// 8 and the number at 12.
void MarketHandlers::AnswerWarnEvents(uint16_t function, const std::string& q, wire::Writer& w) const
{
    const int wanted = std::min<int>(R16(q, 2), 50);
    uint32_t above = 0;
    int32_t from = 0, to = 0;
    if (function == 4102) {
        above = R32(q, 4);
    } else {
        from = static_cast<int32_t>(R32(q, 4));
        to = static_cast<int32_t>(R32(q, 8));
        // When stalled, the client's number is ignored, so each request gets the first page again
        // and paging makes no progress.
        above = warnFault == "stall" ? 0 : R32(q, 12);
    }
    std::vector<WarnEvent> picked;
    std::vector<WarnEvent> sorted = warnEvents;
    // Picking must start from the lowest number, or a client that asks on from the last one it got
    // would miss events. With 120 events numbered from 1, pages of 50 give 1 to 50, 51 to 100 and
    // 101 to 120. A copy is sorted because the method is const.
    std::sort(sorted.begin(), sorted.end(), [](const WarnEvent& a, const WarnEvent& b) { return a.number < b.number; });
    for (const WarnEvent& e : sorted) {
        if (static_cast<int>(picked.size()) >= wanted)
            break;
        // Both ends of the date range are included. Function 4102 has no range, so from and to are
        // not looked at there.
        if (e.number <= above || (function == 4103 && (e.date < from || e.date > to)))
            continue;
        picked.push_back(e);
    }
    if (warnFault == "reverse")
        std::reverse(picked.begin(), picked.end());
    if (warnFault == "twice") {
        std::vector<WarnEvent> doubled;
        for (const WarnEvent& e : picked) {
            doubled.push_back(e);
            doubled.push_back(e);
        }
        picked.swap(doubled);
        // Doubling can exceed the number asked for, but not 50: 10 events become 20, while 30
        // become 60 and are cut to 50.
        picked.resize(std::min<size_t>(picked.size(), 50));
    }
    // With "beyond" the count tells of seven more events than follow in the body.
    w.U16(static_cast<unsigned>(picked.size() + (warnFault == "beyond" ? 7 : 0)));
    for (const WarnEvent& e : picked) {
        struct tm t {};
        // The date is a decimal yyyymmdd and is taken apart by division; struct tm counts years
        // from 1900 and months from 0. The time goes the same way: 930 gives 9 and 30.
        t.tm_year = e.date / 10000 - 1900;
        t.tm_mon = e.date / 100 % 100 - 1;
        t.tm_mday = e.date % 100;
        t.tm_hour = e.hhmm / 100;
        t.tm_min = e.hhmm % 100;
        // -1 lets mktime find out whether summer time applies. The stamp is made in the local time
        // zone of the machine, so it differs between zones.
        t.tm_isdst = -1;
        const time_t when = mktime(&t);
        w.U32(e.number).I32(e.condition).U32(static_cast<uint32_t>(when)).U8(e.market).Text(e.code, 6);
        // These two zeros fill the entry up to 27 bytes, the same size as the built-in messages
        // that Answer sends when there are no events.
        w.U32(0).U32(0);
    }
}

int MarketHandlers::InfoPosition(const std::string& name) const
{
    // Characters before the name's first place in the text: a GBK pair or
    // a CR LF counts as one.
    const size_t at = infoText.find(name);
    // A name that is not in the text gets 0, the same as one at its very start.
    if (at == std::string::npos)
        return 0;
    int chars = 0;
    // Each round steps over one character of one or two bytes. An "A", a CR LF and one GBK pair
    // before the name are five bytes but give position 3.
    for (size_t i = 0; i < at; ++chars) {
        if (infoText[i] == '\r' && i + 1 < at && infoText[i + 1] == '\n')
            i += 2;
        else
            i += static_cast<unsigned char>(infoText[i]) >= 0x81 ? 2 : 1;
    }
    return chars;
}

int32_t MarketHandlers::TextHead(const std::string& text) const
{
    // The length of a whole text (710, 711).
    if (infoFault == "head-zero")
        return 0;
    // This is 10 * 1024 * 1024 + 1. Both head faults change only the length announced; the chunks
    // are still cut from the real text.
    if (infoFault == "head-huge")
        return 10485761;
    return static_cast<int32_t>(text.size());
}

// An offset at or past the end gives a chunk of length 0. A text of 5000 bytes in chunks of 2048
// comes as 2048, 2048 and 904 bytes, and then as empty ones.
void MarketHandlers::AnswerTextChunk(const std::string& text, uint32_t offset, size_t chunk, wire::Writer& w) const
{
    // A chunk of a text (706, 707, 715) from the offset asked.
    std::string data = offset >= text.size() ? "" : text.substr(offset, chunk);
    if (infoFault == "past-total")
        data.resize(chunk, 'x'); // full chunks whatever the text holds
    if (infoFault == "long-chunk") {
        // The length of a full chunk, and only part of it in the body.
        data.resize(std::min<size_t>(data.size(), 100));
        // The length says a full chunk, for instance 2048, while at most 100 bytes follow.
        w.U16(static_cast<unsigned>(chunk)).Raw(data.data(), data.size());
        return;
    }
    w.U16(static_cast<unsigned>(data.size())).Raw(data.data(), data.size());
}

// Lists the scripted categories, the same for every security. A fault can change the count, the
// names or both before the list is written.
void MarketHandlers::AnswerInfoList(uint16_t function, wire::Writer& w) const
{
    // 714: 24-byte entries (name, position in the text); 719 and 9400:
    // 152-byte entries (name, request text, two values sent back).
    std::vector<std::string> names = infoCategories;
    int count = static_cast<int>(names.size());
    if (infoFault == "count-41") {
        names.clear();
        for (int i = 0; i < 41; ++i)
            names.push_back("分类" + std::to_string(i + 1));
        count = 41;
    } else if (infoFault == "count-negative") {
        // Only the count is changed; the entries of the real list still follow it.
        count = -3;
    }
    // The count travels as one signed byte, so -3 goes out as 253.
    w.U8(static_cast<uint8_t>(static_cast<int8_t>(count))).U8(0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (function == 714) {
            w.Text(names[i], 16).I32(InfoPosition(names[i])).U32(0);
        } else {
            w.Text(names[i], 64).Text(names[i], 80).I32(static_cast<int32_t>(100 + i)).I32(static_cast<int32_t>(200 + i));
        }
    }
}

// Works on the sections that InfoSections makes for this one security. There must be at least one,
// as function 720 falls back to the first.
void MarketHandlers::AnswerLiveInfo(const StockRecord& stock, uint16_t function, const std::string& q,
                                    wire::Writer& w) const
{
    // The security's own categories: 714 with the place of each in its
    // text (characters, a GBK pair or a CR LF counting one), 719 with the
    // request text of each, 720 the text of the one asked (by its index).
    const auto sections = InfoSections(stock);
    if (function == 720) {
        const size_t index = q.size() >= 12 ? R16(q, 10) : 0;
        // An index past the last section gives the first one instead of an error.
        const std::string& text = sections[index < sections.size() ? index : 0].second;
        w.U16(0).U32(0).U32(0).U16(static_cast<unsigned>(text.size())).Raw(text.data(), text.size());
        return;
    }
    w.U8(static_cast<unsigned>(sections.size())).U8(0);
    // The count runs on through all sections and is not reset, so each entry gets the place where
    // its own heading starts.
    int chars = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        // Heading, text and two line ends must match the way the whole text is put together for
        // functions 707 and 715, or the positions point to the wrong place. In GBK a two-letter
        // name makes a heading of 5 characters; with 10 characters of text and the two line ends,
        // the next section starts at 17.
        const std::string head = "【" + sections[i].first + "】\r\n";
        if (function == 714)
            w.Text(sections[i].first, 16).I32(chars).U32(0);
        else
            w.Text(sections[i].first, 64).Text(sections[i].first, 80).I32(static_cast<int32_t>(100 + i)).I32(static_cast<int32_t>(200 + i));
        const std::string whole = head + sections[i].second + "\r\n\r\n";
        for (size_t k = 0; k < whole.size(); ++chars) {
            if (whole[k] == '\r' && k + 1 < whole.size() && whole[k + 1] == '\n')
                k += 2;
            else
                k += static_cast<unsigned char>(whole[k]) >= 0x81 ? 2 : 1;
        }
    }
}

void MarketHandlers::AnswerInfoSegment(const std::string& q, wire::Writer& w) const
{
    // The text of the category asked (its index at 10); the whole text
    // when no segments are scripted.
    const size_t index = q.size() >= 12 ? R16(q, 10) : 0;
    // An index past the scripted segments gives the whole text too.
    std::string text = index < infoSegments.size() ? infoSegments[index] : infoText;
    int length = static_cast<int>(text.size());
    if (infoFault == "segment-empty") {
        text.clear();
        length = 0;
    } else if (infoFault == "segment-huge") {
        // Length and body agree here, so the segment is well formed and only very long.
        text.assign(30721, 'h');
        length = 30721;
    }
    w.U16(0).U32(0).U32(0).U16(static_cast<unsigned>(length)).Raw(text.data(), text.size());
}

// Makes a table of securities as text and wraps it by hand in a ZIP archive with a single file
// that is not compressed.
std::string MarketHandlers::NavigationPackage() const
{
    // The securities that are no index, at most n of a market from `first`.
    auto rows = [this](int exchange, size_t n) {
        std::string text;
        size_t taken = 0;
        for (const StockRecord& r : table(exchange)) {
            if (taken == n)
                break;
            if (IsIndex(r))
                continue;
            // Counting before use makes the last column run 1.5, 2.5 up to 6.5, then 0.5, and
            // repeat. Skipped indices do not count towards n.
            ++taken;
            text += std::string(r.code, strnlen(r.code, 6)) + "|" + std::string(r.name, strnlen(r.name, sizeof r.name)) + "|" +
                    std::to_string(taken % 7) + ".5\r\n";
        }
        return text;
    };
    const std::string header = "$ZQDM&代码&&6|$ZQJC&名称&&8|ZF&涨幅&F&6\r\n";
    // Two blocks, each with its own header. The first five securities of exchange 0 come again at
    // the end of the second block, so they stand in both.
    const std::string table01 = "#$#\r\n" + header + rows(0, 20) + "#$#\r\n" + header + rows(1, 20) + rows(0, 5);
    // One stored entry, its central directory and the end record.
    wire::Writer zip;
    const std::string name = "solv01.dat";
    // A ZIP reader checks this sum against the unpacked data. As the entry is stored unpacked, the
    // sum is over the very bytes written below, and both size fields hold the same number.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(table01.data()), static_cast<uInt>(table01.size())));
    const uint32_t size = static_cast<uint32_t>(table01.size());
    // Local header: signature, version 10, no flags, method 0 for stored, then time and date. 0x21
    // is the lowest valid DOS date, with month and day both 1.
    zip.U32(0x04034b50).U16(10).U16(0).U16(0).U16(0).U16(0x21).U32(crc).U32(size).U32(size);
    zip.U16(static_cast<unsigned>(name.size())).U16(0).Raw(name.data(), name.size()).Raw(table01.data(), size);
    // The offset must be taken before the directory is written, since the end record points to its
    // first byte.
    const uint32_t central = static_cast<uint32_t>(zip.bytes.size());
    zip.U32(0x02014b50).U16(20).U16(10).U16(0).U16(0).U16(0).U16(0x21).U32(crc).U32(size).U32(size);
    // The last zero before the name is the offset of the local header; it is 0 because the entry
    // is the first thing in the archive.
    zip.U16(static_cast<unsigned>(name.size())).U16(0).U16(0).U16(0).U16(0).U32(0).U32(0).Raw(name.data(), name.size());
    const uint32_t centralSize = static_cast<uint32_t>(zip.bytes.size()) - central;
    // The end record gives one entry on this disk and one in all, then size and place of the
    // directory. The final 0 says that no comment follows.
    zip.U32(0x06054b50).U16(0).U16(0).U16(1).U16(1).U32(centralSize).U32(central).U16(0);
    return zip.bytes;
}

// Finds the file by walking down from updateFolder one path part at a time and comparing names
// without regard to case, so it also works on a file system that tells case apart. True with empty
// bytes means the file is there but has nothing at that offset; false means no such file.
bool MarketHandlers::UpdateFile(const std::string& name, std::string* bytes, uint64_t offset, size_t most) const
{
    // "update/<path>" from the update folder, either separator, any case.
    if (updateFolder.empty() || name.size() <= 7)
        return false;
    std::string head = name.substr(0, 7);
    for (char& c : head)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "update/" && head != "update\\")
        return false;
    namespace fs = std::filesystem;
    fs::path at = updateFolder;
    std::string part;
    // The added separator ends the last part, so the loop handles it like the others.
    const std::string rest = name.substr(7) + "/";
    for (char c : rest) {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        // Doubled separators are skipped: "a//b" finds the same file as "a/b".
        if (part.empty())
            continue;
        // These parts end the search at once, so a name cannot step up out of the folder.
        if (part == "." || part == "..")
            return false;
        std::error_code ec;
        bool matched = false;
        // With an error code the iterator of an unreadable or missing directory is simply empty,
        // so the part stays unmatched and no exception is thrown. If two names differ only in
        // case, the first one listed is taken.
        for (const auto& e : fs::directory_iterator(at, ec)) {
            const std::string n = e.path().filename().string();
            if (n.size() == part.size()
                && std::equal(n.begin(), n.end(), part.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   })) {
                at = e.path();
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
        part.clear();
    }
    std::ifstream in(at, std::ios::binary);
    // On some systems a directory can be opened as a stream, so it is ruled out on its own.
    if (!in || fs::is_directory(at))
        return false;
    // Only the asked range is read: a large file goes out in many chunks.
    std::error_code ec;
    const uint64_t size = fs::file_size(at, ec);
    bytes->clear();
    // At or past the end the file still counts as found, with no bytes; only a failed size query
    // makes this false.
    if (ec || offset >= size)
        return !ec;
    bytes->resize(static_cast<size_t>(std::min<uint64_t>(most, size - offset)));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // A read that comes back short leaves only the bytes it really got.
    bytes->resize(static_cast<size_t>(in.gcount()));
    return true;
}

// Returns false and leaves the reply alone for a request too short to hold a function number. A
// break out of the switch always leads to a reply, even if its body is empty.
bool MarketHandlers::Answer(const std::string& q, std::string* reply)
{
    if (q.size() < 2)
        return false;
    wire::Writer w;
    const uint16_t function = R16(q, 0);
    // The file is made on the first request for any file size or chunk and then kept, so the size
    // from 709 and the chunks from 704 belong to the same bytes. A block.dat set by a command
    // beforehand is not replaced.
    if (live && (function == 704 || function == 709) && !files.count("block.dat"))
        files["block.dat"] = LiveBlockFile();
    switch (function) {
    case 2: // remote-message menu
        w.U16(2).Text("资讯一", 22).Text("资讯二", 22).U16(117).U16(5);
        break;
    case 4:
        // A negative notice keeps its sign in 16 bits: -1 goes out as 0xFFFF here, but as the
        // single byte 0xFF in function 13.
        w.U16(static_cast<uint16_t>(lastMessage)).U32(std::max(newestMessage, NewestWarnEvent())).U32(infoStamp);
        break;
    case 5:
    case 10:
        // The three lengths come first, and the texts then follow in the same order with nothing
        // between them, so the lengths alone tell where each one starts.
        w.U8(noticeTitle.empty() ? 0 : 1).U32(noticeStamp);
        w.U16(static_cast<unsigned>(noticeTitle.size())).U16(static_cast<unsigned>(noticeCaption.size()));
        w.U16(static_cast<unsigned>(noticeBody.size()));
        w.Raw(noticeTitle.data(), noticeTitle.size()).Raw(noticeCaption.data(), noticeCaption.size());
        w.Raw(noticeBody.data(), noticeBody.size());
        break;
    case 12:
    case 30:
        if (refuseLogin)
            w.U8(0).Text("用户名或密码错误", 50).U8(0).U16(0);
        else
            w.U8(CText(q, function == 30 ? 2 : 4, 13).empty() ? 0 : 1).Text("欢迎", 50).U8(0).U16(0);
        break;
    case 13: {
        // Second 34201 gives 9, 30 and 1.
        const int h = secondsOfDay / 3600, m = secondsOfDay / 60 % 60, s = secondsOfDay % 60;
        // The server's date is the calendar day; the tables are of the
        // trading day (the last one, outside it).
        const int32_t today = live && calendarDate > 0 ? calendarDate : date;
        // On the wire the day comes before the month and the minute before the hour. These 9
        // bytes, the 32 of the loop and the 17 after it put the flags at byte 58, so a field added
        // or widened here moves everything behind it.
        w.U8(refuseServerInfo ? 1 : 0).U16(today / 10000).U8(today % 100).U8(today / 100 % 100).U8(m).U8(h).U8(0).U8(s);
        for (int t = 0; t < 2; ++t)
            for (uint16_t v : {570, 690, 780, 900, 900, 900, 900, 900})
                w.U16(v);
        w.U8(0).I32(date).I32(tableVersion).I32(date).I32(tableVersion);
        // Byte 60: the fundamentals texts come with their category index
        // (714), which the live market serves for every security.
        // Byte 58: the live market has an SME board (0x02), so its 002
        // securities form their own category as on a real market.
        w.U8(live ? uint8_t(serverFlags | 0x02) : serverFlags).U8(uint8_t(q.size() > 2 && q[2] == 2)).U8(live ? 1 : 0).U8(static_cast<uint8_t>(lastMessage)).U8(0);
        w.U8(0).U8(1).U8(noticeWithText).U8(0).U8(0).Text(infoLine, 21).Text(infoLink, 70).Text("", 30);
        break;
    }
    case 15:
    case 16: {
        // Each key takes 7 bytes after a head of 4. The count in the request is cut to the keys
        // that really fit: 18 bytes hold two, whatever the count says.
        const int n = std::min<int>(R16(q, 2), static_cast<int>((q.size() - 4) / 7));
        // The items are gathered apart because the number found stands before them and is known
        // only after the loop.
        wire::Writer items;
        int found = 0;
        for (int i = 0; i < n; ++i) {
            const int mk = uint8_t(q[4 + 7 * i]);
            const std::string code = CText(q, 5 + 7 * i, 6);
            if (mk != 0 && mk != 1)
                continue;
            for (const StockRecord& r : table(mk)) {
                if (code != r.code)
                    continue;
                ++found;
                // Keys with another market or an unknown code are left out, so the reply may hold
                // fewer items than were asked for. Each item therefore starts with its market and
                // code.
                items.U8(mk).Text(code, 6);
                if (function == 16 && live) {
                    items.bytes += BaseDataEntry(r);
                } else if (function == 16) {
                    items.F32(r.tradableShares > 0 ? r.tradableShares : 1e8f);
                    // These 132 bytes are copied straight from the record in memory, starting at
                    // byte 80. Moving or resizing a field of StockRecord changes the reply.
                    items.Raw(reinterpret_cast<const uint8_t*>(&r) + 80, 132);
                } else if (live && capitalChanges.empty()) {
                    const std::vector<CapitalChangeRecord> own = LiveCapitalChanges(r);
                    items.U16(static_cast<unsigned>(own.size()));
                    for (const CapitalChangeRecord& c : own)
                        items.Raw(&c, sizeof c);
                } else if (!capitalChanges.empty()) {
                    // The scripted records of this security, as they are.
                    std::vector<const CapitalChangeRecord*> own;
                    // The market must match as well as the code. A security without scripted
                    // records gets a count of 0, not the built-in record below.
                    for (const CapitalChangeRecord& c : capitalChanges)
                        if (c.market == mk && std::string(c.code, strnlen(c.code, 6)) == code)
                            own.push_back(&c);
                    items.U16(static_cast<unsigned>(own.size()));
                    for (const CapitalChangeRecord* c : own)
                        items.Raw(c, sizeof *c);
                } else {
                    // Neither live nor scripted, every security gets one made record of 29 bytes.
                    items.U16(1);
                    wire::Writer rec;
                    rec.U8(mk).Text(code, 7).I32(date).U8(1).F32(0.5f).F32(0).F32(0).F32(0);
                    items.bytes += rec.bytes;
                }
                break;
            }
        }
        w.U16(found);
        w.bytes += items.bytes;
        break;
    }
    case 704: {
        const uint32_t offset = R32(q, 2);
        const auto it = files.find(CText(q, 6, 40));
        const std::string data = it == files.end() || offset >= it->second.size() ? "" : it->second.substr(offset, 2048);
        w.U16(static_cast<unsigned>(data.size())).Raw(data.data(), data.size());
        break;
    }
    case 709: {
        const auto it = files.find(CText(q, 2, 40));
        // An unknown file gets size 0, the same as an empty one; only the digest, when switched
        // on, tells them apart.
        w.I32(it == files.end() ? 0 : static_cast<int32_t>(it->second.size()));
        if (fileMd5 && it != files.end())
            w.U8(1).Text(Md5Text(it->second), 33);
        else
            w.U8(0);
        break;
    }
    case 1102:
        w.U16(static_cast<unsigned>(announcedCodes >= 0 ? announcedCodes : table(R16(q, 2) == 1).size()));
        break;
    case 1104: {
        // The comparison gives 0 or 1, so any market but 1 means table 0.
        const auto& t = table(R16(q, 2) == 1);
        // A start past the end becomes the table size, which makes n 0 and gives a reply with no
        // records. A codeRecordsPerReply of 0 does the same at any start.
        const int first = std::min<int>(R16(q, 4), static_cast<int>(t.size()));
        const int n = std::min(codeRecordsPerReply, static_cast<int>(t.size()) - first);
        w.U16(n);
        for (int i = first; i < first + n; ++i)
            w.bytes += CodeRecord(t[static_cast<size_t>(i)]);
        break;
    }
    case 1721: {
        const uint32_t offset = R32(q, 2);
        const uint32_t most = std::min<uint32_t>(R32(q, 6), 30000);
        const std::string name = CText(q, 10, 99);
        std::string data;
        const auto it = files.find(name);
        // The comma fills data and then gives true, so a file in the map counts as found even when
        // nothing is left at the offset. The map comes first; the update folder is searched only
        // for names it lacks.
        const bool found = it != files.end()
                               ? (data = offset >= it->second.size() ? "" : it->second.substr(offset, most), true)
                               : UpdateFile(name, &data, offset, most);
        if (!found)
            break; // an empty body: the host's answer for a missing file
        // Each fault breaks the reply in its own way: three bytes where the length alone takes
        // four, a length ten above the data, a chunk of 30001 bytes, over the 30000 limit, full
        // chunks at every offset so that no end comes, or one extra byte after the final length of
        // 0.
        if (updateFault == "short") {
            w.Raw("abc", 3);
        } else if (updateFault == "beyond") {
            w.U32(static_cast<uint32_t>(data.size() + 10)).Raw(data.data(), data.size());
        } else if (updateFault == "oversize") {
            const std::string over(30001, 'o');
            w.U32(30001).Raw(over.data(), over.size());
        } else if (updateFault == "endless") {
            const std::string more(most, 'e');
            w.U32(most).Raw(more.data(), more.size());
        } else {
            w.U32(static_cast<uint32_t>(data.size())).Raw(data.data(), data.size());
            if (updateFault == "tail5" && data.empty())
                w.U8('x');
        }
        break;
    }
    case 4059:
        // The pass text lies in bytes 2 to 12: at most ten characters and
        // their NUL; one that fills the field unended is no pass.
        if (q.size() >= 13 && q.find('\0', 2) <= 12 && CText(q, 2, 11) == passText)
            w.U8(1)
                .U8(versionWhole ? 1 : 0)
                .Text("", 51)
                .U8(static_cast<uint8_t>(versionLevel))
                .F32(versionLevel ? versionNumber : 0.0f)
                .Text(versionAddress, 120)
                .Text("", 1);
        else
            w.U8(0).U16(0).Text("通行证错误", 40);
        break;
    case 4062:
        // The link field is ten bytes longer than the link itself, so its size changes with the
        // text. A scrollDate of 0 means the trading date.
        w.I32(scrollDate ? scrollDate : date).Text(scrollText, 81).Text(scrollLink, scrollLink.size() + 10);
        break;
    case 4101:
    case 4102:
    case 4103: {
        const int wanted = R16(q, 2);
        if (function == 4101 && !warnConditions.empty()) {
            const int n = std::min<int>(wanted, static_cast<int>(warnConditions.size()));
            w.U16(static_cast<unsigned>(n));
            for (int i = 0; i < n; ++i)
                w.Raw(warnConditions[static_cast<size_t>(i)].data(), 100);
        } else if (function == 4101) {
            // A built-in condition takes 4 + 1 + 4 + 91 = 100 bytes, the size of a scripted one.
            const int n = std::min(wanted, 3);
            w.U16(n);
            for (int i = 0; i < n; ++i)
                w.I32(1000 + i).U8(1).U32(0).Text("W" + std::to_string(i), 91);
        } else if (!warnEvents.empty()) {
            AnswerWarnEvents(function, q, w);
        } else {
            const int n = std::min(wanted, 2);
            w.U16(n);
            for (int i = 0; i < n; ++i) {
                // Alerts go to messages by position, the first to the newest; a message without
                // one gets 0. With newestMessage 12, the two messages are numbered 12 and 11.
                const uint32_t alert = static_cast<size_t>(i) < messageAlerts.size() ? messageAlerts[static_cast<size_t>(i)] : 0;
                w.I32(static_cast<int32_t>(newestMessage) - i).U32(alert).Text("message", 19);
            }
        }
        break;
    }
    case 702: {
        const int first = R16(q, 4);
        // At most 18 titles go in one reply, and none past the total. With 40 in all and a start
        // of 36, four are sent, numbered 37 to 40.
        const int n = std::clamp(newsTitleTotal - first, 0, 18);
        w.U16(static_cast<unsigned>(newsTitleTotal));
        for (int i = 0; i < n; ++i)
            w.Text("公告 " + std::to_string(first + i + 1), 74);
        break;
    }
    case 710: w.I32(TextHead(newsText)); break;
    case 706: AnswerTextChunk(newsText, R32(q, 6), 2048, w); break;
    case 711: {
        // The length told here and the chunks of 707 and 715 must come from the same text, so both
        // places choose it by the same test. A security that is not found gets the shared
        // infoText.
        const StockRecord* s = live && !infoScripted ? Find(R16(q, 2), CText(q, 4, 6)) : nullptr;
        w.I32(TextHead(s ? InfoTextOf(*s) : infoText));
        break;
    }
    case 707:
    case 715: {
        const StockRecord* s = live && !infoScripted ? Find(R16(q, 6), CText(q, 8, 6)) : nullptr;
        AnswerTextChunk(s ? InfoTextOf(*s) : infoText, R32(q, 2), function == 707 ? 2048 : 10240, w);
        break;
    }
    case 714:
    case 719:
    case 720:
        // Without a live security, or once a script is set, 720 gets a scripted segment and the
        // other two the scripted list.
        if (const StockRecord* s = live && !infoScripted ? Find(R16(q, 2), CText(q, 4, 6)) : nullptr)
            AnswerLiveInfo(*s, function, q, w);
        else if (function == 720)
            AnswerInfoSegment(q, w);
        else
            AnswerInfoList(function, w);
        break;
    default:
        // Tried in this order until one returns true. This way out does not pass the lines below,
        // so Answer itself does not record these requests.
        return AnswerMarketData(q, reply) || AnswerExtMarket(q, reply) || AnswerSecurityList(q, reply);
    }
    requests.push_back(q);
    *reply = std::move(w.bytes);
    return true;
}

} // namespace quotesrv
