// The house notices of the local market: the urgent notice with its page
// archive, the scrolling notice, the information line of the status bar,
// the information archive with the renames of some securities and the
// news titles of the information host. The
// program sets them up; the tests' markets keep the plain defaults.

#include "tests/peers/quote_server/MarketHandlers.h"

#include "terminal/market/PriceRules.h"
#include "platform/base/ByteOrder.h"


#include <zlib.h>

#include <cstring>
#include <ctime>
#include <iterator>

namespace quotesrv {

namespace {

// Appends the low 16 bits of v, lowest byte first; the cast drops what lies above them, so 0x12345
// goes out as 45 23.
void Put16(std::string& s, unsigned v)
{
    char le[2];
    plat::PutLe16(le, uint16_t(v));
    s.append(le, 2);
}

void Put32(std::string& s, uint32_t v)
{
    char le[4];
    plat::PutLe32(le, v);
    s.append(le, 4);
}

// The name's first two characters (double-byte ones taken whole).
std::string NameStart(const char* name, size_t width)
{
    // The width bounds the scan, for a name that fills its field without a NUL. A lead byte with
    // nothing after it in the field counts as a single character, so the result never runs past n.
    const size_t n = strnlen(name, width);
    size_t at = 0;
    for (int chars = 0; chars < 2 && at < n; ++chars)
        at += static_cast<unsigned char>(name[at]) >= 0x81 && at + 1 < n ? 2 : 1;
    return std::string(name, at);
}

// Builds one 64-byte record: market at 0, code from 1, old name from 8, date from 17, reason from
// 21. Each text is cut to its field (6, 8 and 42 bytes), and what is not written stays NUL, byte
// 63 included. NameStart gives at most four bytes, which leaves four of the old name's eight for
// the suffix added to it.
std::string ProfileRecord(const StockRecord& r, const std::string& oldName, int32_t date, const std::string& reason)
{
    std::string rec(64, '\0');
    rec[0] = static_cast<char>(r.market);
    std::memcpy(&rec[1], r.code, strnlen(r.code, 6));
    std::memcpy(&rec[8], oldName.data(), std::min<size_t>(oldName.size(), 8));
    std::memcpy(&rec[17], &date, 4);
    std::memcpy(&rec[21], reason.data(), std::min<size_t>(reason.size(), 42));
    return rec;
}

// The meta tag here and the part header in UrgentArchive both declare gbk, so they have to change
// together and agree with the bytes this literal is compiled to.
const char kUrgentPage[] =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
    "<title>系统维护通告</title></head><body bgcolor=\"#ffffff\">"
    "<h2 align=\"center\"><font color=\"#c00000\">系统维护通告</font></h2>"
    "<p>尊敬的客户：</p>"
    "<p>为提升行情服务质量，本公司定于本周六 08:00 至 18:00 对行情主站进行例行维护。"
    "维护期间行情、资讯及委托服务将暂停，请您提前做好安排。</p>"
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\">"
    "<tr><th>服务</th><th>暂停时段</th></tr>"
    "<tr><td>行情主站</td><td>08:00 - 18:00</td></tr>"
    "<tr><td>资讯主站</td><td>08:00 - 12:00</td></tr>"
    "</table>"
    "<p>维护结束后请重新登录。给您带来的不便，敬请谅解。</p>"
    "<p align=\"right\">客户服务中心</p></body></html>";

} // namespace

// Lets timegm carry a day outside the month: 20240115 with -60 gives day -45 of January, which
// comes back as 20231116. Both conversions are in UTC and start from noon, so the machine's time
// zone and summer time have no effect.
int32_t AddDays(int32_t yyyymmdd, int days)
{
    std::tm t{};
    t.tm_year = yyyymmdd / 10000 - 1900;
    t.tm_mon = yyyymmdd / 100 % 100 - 1;
    t.tm_mday = yyyymmdd % 100 + days;
    t.tm_hour = 12;
    const std::time_t at = timegm(&t);
    std::tm out{};
    gmtime_r(&at, &out);
    return (out.tm_year + 1900) * 10000 + (out.tm_mon + 1) * 100 + out.tm_mday;
}

// Builds a ZIP file in memory without compression, so both size fields hold the same number. Local
// headers and data go straight to zip while the directory records gather in central, which can
// only be appended once the last entry is in.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string zip, central;
    for (const auto& [name, data] : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the local header is written, since the directory must point at that header.
        // An entry named a.txt with 3 bytes of data takes 30 + 5 + 3 bytes, so the next one starts
        // at 38.
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        Put32(zip, 0x04034b50);
        Put16(zip, 10);
        Put16(zip, 0);
        Put16(zip, 0); // stored
        Put16(zip, 0);
        Put16(zip, 0x21);
        Put32(zip, crc);
        Put32(zip, static_cast<uint32_t>(data.size()));
        Put32(zip, static_cast<uint32_t>(data.size()));
        Put16(zip, static_cast<unsigned>(name.size()));
        Put16(zip, 0);
        zip += name;
        zip += data;
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(data.size()));
        Put32(central, static_cast<uint32_t>(data.size()));
        Put16(central, static_cast<unsigned>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += name;
    }
    // The end record needs the place where the directory starts, so it is noted before central is
    // appended.
    const uint32_t at = static_cast<uint32_t>(zip.size());
    zip += central;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<unsigned>(entries.size()));
    Put16(zip, static_cast<unsigned>(entries.size()));
    Put32(zip, static_cast<uint32_t>(central.size()));
    Put32(zip, at);
    Put16(zip, 0);
    return zip;
}

// Wraps the page as the single part of a multipart message. The separator lines are the declared
// boundary with two more dashes in front, and the last one also ends in two dashes; the empty
// lines close the header blocks.
std::string UrgentArchive()
{
    std::string mht = "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/related; boundary=\"----=_NextPart_Notice\"; type=\"text/html\"\r\n"
                      "\r\n"
                      "------=_NextPart_Notice\r\n"
                      "Content-Type: text/html; charset=\"gbk\"\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n"
                      "Content-Location: urgent.htm\r\n"
                      "\r\n";
    mht += kUrgentPage;
    mht += "\r\n------=_NextPart_Notice--\r\n";
    return mht;
}

// Returns the records of both markets end to end, with no header or count. Indexes and nameless
// records are passed over before own is raised, so they do not shift the choice: shares 1, 8 and
// 15 are taken, which makes four records for a market with enough shares.
std::string HouseProfiles(const MarketHandlers& m, int32_t today)
{
    std::string out;
    int taken = 0;
    for (int exchange = 0; exchange < 2; ++exchange) {
        int own = 0;
        for (const StockRecord& r : m.table(exchange)) {
            char code[7] = {};
            std::memcpy(code, r.code, 6);
            if (IsIndexCode(code, r.market) || !r.name[0])
                continue;
            // Every seventh share of the first hundred, three a market: a
            // rename about two months ago, the first of them an older one too.
            if (++own % 7 != 1 || own > 100)
                continue;
            // The made-up old name keeps the start of the present one and differs in its ending.
            const std::string start = NameStart(r.name, sizeof r.name);
            if (taken % 3 == 0)
                out += ProfileRecord(r, start + "实业", AddDays(today, -400), "公司名称变更");
            out += ProfileRecord(r, start + "科技", AddDays(today, -60), "主营业务变更");
            // The count runs on over both markets; after three from the first it is a multiple of
            // three again, so the second also begins with a share that gets two records.
            if (++taken % 3 == 0)
                break;
        }
    }
    return out;
}

std::vector<MineTitle> MarketHandlers::MineTitles(int market, const std::string& code) const
{
    std::vector<MineTitle> out;
    // Without a date set by UseHouseNotices or the caller there is nothing to count back from, so
    // the list stays empty.
    if (mineToday <= 0 || (market != 0 && market != 1))
        return out;
    const std::vector<StockRecord>& t = table(market);
    for (size_t i = 0; i < t.size(); ++i) {
        const StockRecord& r = t[i];
        char own[7] = {};
        std::memcpy(own, r.code, 6);
        if (code != own)
            continue;
        // The code is found but has no news: indexes, and rows whose place in the whole table is
        // not a multiple of five.
        if (IsIndexCode(own, r.market) || i % 5 != 0)
            return out;
        const std::string name(r.name, strnlen(r.name, sizeof r.name));
        struct News {
            int back;
            int time;
            int type;
            const char* text;
        } const news[] = {
            {2, 183000, 1, "：关于股票交易异常波动的公告"}, {9, 200500, 2, "：第三季度报告摘要"},
            {9, 200000, 3, "：董事会决议公告"},           {23, 170000, 4, "：关于召开临时股东大会的通知"},
            {41, 190000, 5, "：年度业绩预告"},
        };
        // Some shares have fewer news than others.
        const size_t n = 2 + i / 5 % 4;
        // Row 0 gets two titles, row 5 three, row 10 four, row 15 five and row 20 two again. The
        // list above runs from newest to oldest, also within the day they share, so a shorter list
        // keeps the latest ones.
        for (size_t k = 0; k < n && k < std::size(news); ++k)
            out.push_back({AddDays(mineToday, -news[k].back), news[k].time, news[k].type, name + news[k].text});
        return out;
    }
    return out;
}

// Fills in the notices relative to today, a yyyymmdd date. The renames are worked out here from
// the tables as they stand, so the tables have to be filled before this call and later changes to
// them do not reach the archive.
void UseHouseNotices(MarketHandlers& m, int32_t today)
{
    m.mineToday = today;
    m.noticeTitle = "系统维护通告：本周六行情主站例行维护";
    m.noticeCaption = "通告";
    // Names the entry put into files below; the two strings must stay the same for the page to be
    // found.
    m.noticeBody = "urgent.mht";
    m.noticeStamp = static_cast<uint32_t>(AddDays(today, 14));
    m.files["urgent.mht"] = UrgentArchive();
    m.scrollDate = AddDays(today, 30);
    m.scrollText = "温馨提示：本周六行情主站例行维护，届时暂停服务。";
    m.scrollLink = "http://www.example.com/notice/maintenance.html";
    m.infoLine = "本地行情主站欢迎您";
    m.infoLink = "http://www.example.com/";
    m.files["zhb.zip"] = StoredZip({{"profile.dat", HouseProfiles(m, today)}});
}

} // namespace quotesrv
