/*
 * Builds the request bodies of the quote server protocol and decodes the bodies of its replies. A
 * request starts in Begin, which prepares one shared send buffer; the builder fills in its fields
 * and SendBuilt hands the bytes to a link, so a body must be sent before the next one is begun.
 * Init has to succeed first, because it allocates that buffer and stores the links. The parsers
 * take a body with its length and put the outcome into caller buffers, process-wide state or files
 * in the user folder. GetServerInfo matters most for order, since the flags it stores steer later
 * requests such as ReqNotice.
 */
#include "terminal/link/HqProtocol.h"

#include "terminal/link/HqCodec.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "shared/files/FileUtil.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"

#include "platform/base/ByteOrder.h"
#include "platform/base/WinTypes.h"
#include "platform/fs/File.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "terminal/market/UserNotice.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/Blowfish.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Numbers in a body are little-endian and often sit at odd offsets, so they go through these
// helpers and not through pointer casts. Wr16 keeps the low 16 bits only: an int of -1 goes out as
// 0xFFFF.
uint16_t Rd16(const uint8_t* p) { return plat::GetLe16(p); }
int32_t Rd32(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }
void Wr16(uint8_t* p, uint32_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }
void Wr32(uint8_t* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }

// Copies at most maxChars characters of a NUL-terminated text into a field;
// the rest of the field stays zero.
void PutText(uint8_t* field, const char* text, size_t maxChars)
{
    // No terminator is written for a text of maxChars or more. It comes from the zero byte behind
    // the field, which Begin has cleared, so the builders leave at least one byte free there where
    // a text may fill its field.
    if (text)
        std::memcpy(field, text, strnlen(text, maxChars));
}

// The text at p of at most n bytes (up to its NUL).
std::string TextAt(const uint8_t* p, size_t n)
{
    const char* s = reinterpret_cast<const char*>(p);
    return std::string(s, strnlen(s, n));
}

// Converts a fixed field in place without reading past it.
void ConvertField(char* field, size_t size)
{
    // The extra byte ends a field that is filled to its last character. Only size bytes go back,
    // so such a field is still without a terminator afterwards.
    std::vector<char> tmp(size + 1, '\0');
    std::memcpy(tmp.data(), field, size);
    ConvertTextInPlace(tmp.data());
    std::memcpy(field, tmp.data(), size);
}

std::string Converted(std::string text)
{
    std::vector<char> tmp(text.begin(), text.end());
    tmp.push_back('\0');
    ConvertTextInPlace(tmp.data());
    return std::string(tmp.data());
}

// The relative name carries its own "tmp\\" and is joined without a separator, so the user folder
// must end with a backslash. With no user folder nothing is written and the result is false.
bool WriteUserFile(const char* relative, const void* data, size_t size)
{
    const std::string folder = HqUserFolder();
    if (folder.empty())
        return false;
    CFileUtil::MakeDirPath(folder + "tmp\\");
    return plat::WriteFileAtomic(folder + relative, data, size);
}

} // namespace

void WriteNewVersionNotice(const VersionNoticeRecord& notice)
{
    // The record is written as it lies in memory, so a change to the layout of VersionNoticeRecord
    // changes the file format too.
    WriteUserFile("tmp\\needautoup.dat", &notice, sizeof notice);
}

namespace {

// Entries the body really holds after a header of `head` bytes.
int EntriesInBody(int claimed, int length, int head, int size)
{
    // Guards the loops against a count larger than the data. With 10 entries claimed, a length of
    // 100, a head of 2 and 26 bytes per entry, (100 - 2) / 26 gives 3, so 3 is returned; a partial
    // entry at the end is dropped.
    if (claimed <= 0 || length <= head)
        return 0;
    return std::min(claimed, (length - head) / size);
}

} // namespace

HqServerState::HqServerState()
{
    // Defaults that stay in place until a server info reply brings a name for the slot.
    infoSourceNames = {"基本资料1", "基本资料2", "基本资料3"};
}

HqServerState& HqServer()
{
    static HqServerState state;
    return state;
}

InfoTables& InfoTextTables()
{
    static InfoTables tables;
    return tables;
}

namespace {
// Not owned here: SetHqProtocol only swaps the pointer and deletes nothing, and HqProtocol returns
// null until one has been set.
CHqProtocol* g_protocol = nullptr;
}

CHqProtocol* HqProtocol() { return g_protocol; }
void SetHqProtocol(CHqProtocol* protocol) { g_protocol = protocol; }

std::string HqUserFolder()
{
    // The store's folder wins when it has one; the global setting is the fallback. The result can
    // still be empty, which callers have to test before building a path.
    if (CStockDataStore* store = StockStore(); store && !store->UserFolder().empty())
        return store->UserFolder();
    return AppGlobals().userFolder;
}

// ---- builders ---------------------------------------------------------------

int CHqProtocol::Init(IHqSender* link0, IHqSender* link1)
{
    // The first link is required. The second may be null, in which case SendBuilt returns 0 for
    // it.
    if (!link0)
        return 0;
    try {
        // The buffer gets its full size once, so pointers returned by Begin stay valid while a
        // body is being filled.
        m_send.assign(kSendBufferSize, 0);
    } catch (const std::bad_alloc&) {
        AppMessageBox(nullptr, "致命错误,内存不足!", MB_OK | MB_ICONERROR);
        return 0;
    }
    m_links[0] = link0;
    m_links[1] = link1;
    return 1;
}

uint8_t* CHqProtocol::Begin(uint16_t function, int length)
{
    // The size test fails until Init has allocated the buffer. On this path m_lastLength keeps the
    // value of the previous request, so a builder that gets null must return without calling
    // SendBuilt.
    if (m_send.size() < static_cast<size_t>(kSendBufferSize) || length > kSendBufferSize)
        return nullptr;
    // Only the bytes of this request are cleared, which is enough because only they are sent.
    // Fields a builder does not set therefore go out as zero.
    std::memset(m_send.data(), 0, static_cast<size_t>(length));
    Wr16(m_send.data(), function);
    m_lastLength = length;
    return m_send.data();
}

int CHqProtocol::SendBuilt(const QuoteRequest& req, int link)
{
    IHqSender* sender = m_links[link];
    if (!sender || m_lastLength <= 0)
        return 0;
    // The sender reports success as 0, while the Req methods report it as 1, so the result is
    // turned round here.
    return sender->Send(req, m_send.data(), m_lastLength) == 0 ? 1 : 0;
}

int CHqProtocol::ReqMessageConfig(const QuoteRequest& req) { return Begin(2, 2) ? SendBuilt(req) : 0; }
int CHqProtocol::ReqHeartbeat(const QuoteRequest& req) { return Begin(4, 2) ? SendBuilt(req) : 0; }
int CHqProtocol::ReqServerDate(const QuoteRequest& req) { return Begin(4062, 2) ? SendBuilt(req) : 0; }

int CHqProtocol::ReqNotice(const QuoteRequest& req, const char* text, int branchNumber)
{
    // The flag comes from byte 65 of the server info reply. Without it the request is the bare
    // function number and both text and branch number are ignored.
    if (!HqServer().noticeWithText)
        return Begin(5, 2) ? SendBuilt(req) : 0;
    uint8_t* b = Begin(10, 56);
    if (!b)
        return 0;
    // A given text takes precedence over the branch number. Branch 12 is sent as "0012"; with no
    // text and a negative number the field stays all zero.
    if (text && *text) {
        PutText(b + 2, text, 53);
    } else if (branchNumber >= 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", branchNumber);
        PutText(b + 2, number, 53);
    }
    return SendBuilt(req);
}

int CHqProtocol::ReqLoginAlt(const QuoteRequest& req, const char* user, const char* second)
{
    uint8_t* b = Begin(12, 38);
    if (!b)
        return 0;
    b[2] = 2;
    b[3] = 2;
    // The user text takes bytes 4 to 15 and the second text bytes 17 to 36, so bytes 16 and 37
    // stay zero as terminators.
    PutText(b + 4, user, 12);
    PutText(b + 17, second, 20);
    return SendBuilt(req);
}

int CHqProtocol::ReqServerInfo(const QuoteRequest& req, bool level2Right)
{
    uint8_t* b = Begin(13, 3);
    if (!b)
        return 0;
    b[2] = level2Right ? 2 : 1;
    return SendBuilt(req);
}

int CHqProtocol::BuildKeys(const QuoteRequest& req, uint16_t function, const HqSecurityKey* keys, int count)
{
    // A request longer than a queue entry could not be sent whole.
    if (count < 0 || count > kMaxBodyKeys || (count > 0 && !keys))
        return 0;
    // Four bytes of head, then 7 per key: a market byte and six code characters. Two keys make 18
    // bytes, with entries at 4 and 11. A count of 0 is allowed and sends the head alone.
    uint8_t* b = Begin(function, 4 + 7 * count);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        b[4 + 7 * i] = keys[i].market;
        // A code of six characters needs no terminator in the key, and a shorter one is padded
        // with the zeros from Begin.
        std::memcpy(b + 5 + 7 * i, keys[i].code, strnlen(keys[i].code, 6));
    }
    return SendBuilt(req);
}

int CHqProtocol::ReqBaseDataList15(const QuoteRequest& req, const HqSecurityKey* keys, int count)
{
    return BuildKeys(req, 15, keys, count);
}
int CHqProtocol::ReqBaseDataList16(const QuoteRequest& req, const HqSecurityKey* keys, int count)
{
    return BuildKeys(req, 16, keys, count);
}

int CHqProtocol::ReqLogin(const QuoteRequest& req, const char* user, const char* password, uint8_t kind)
{
    uint8_t* b = Begin(30, 32);
    if (!b)
        return 0;
    PutText(b + 2, user, 12);
    PutText(b + 15, password, 12);
    b[28] = kind;
    return SendBuilt(req);
}

int CHqProtocol::ReqFileChunk(const QuoteRequest& req, uint32_t offset, const char* fileName)
{
    uint8_t* b = Begin(704, 46);
    if (!b)
        return 0;
    Wr32(b + 2, offset);
    PutText(b + 6, fileName, 39);
    return SendBuilt(req);
}

int CHqProtocol::ReqFileInfo(const QuoteRequest& req, const char* fileName)
{
    uint8_t* b = Begin(709, 42);
    if (!b)
        return 0;
    PutText(b + 2, fileName, 39);
    return SendBuilt(req);
}

int CHqProtocol::ReqCodeTableChunk(const QuoteRequest& req, int market, uint32_t date)
{
    if (market != 0 && market != 1)
        return 0;
    uint8_t* b = Begin(1102, 8);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(market));
    Wr32(b + 4, date);
    return SendBuilt(req);
}

int CHqProtocol::ReqCodeTableHead(const QuoteRequest& req, int market, int firstRecord)
{
    // The record number travels in 16 bits. Without the upper limit 65536 would be cut to 0 and
    // ask for the wrong records.
    if ((market != 0 && market != 1) || firstRecord < 0 || firstRecord > 0xFFFF)
        return 0;
    uint8_t* b = Begin(1104, 6);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(market));
    Wr16(b + 4, static_cast<uint32_t>(firstRecord));
    return SendBuilt(req);
}

int CHqProtocol::ReqInfoFile(const QuoteRequest& req, uint32_t offset, const char* fileName)
{
    uint8_t* b = Begin(1721, 110);
    if (!b)
        return 0;
    Wr32(b + 2, offset);
    Wr32(b + 6, 30000);
    PutText(b + 10, fileName, 98);
    return SendBuilt(req);
}

int CHqProtocol::ReqPassInfo(const QuoteRequest& req, const char* passText, float clientVersion)
{
    uint8_t* b = Begin(4059, 32);
    if (!b)
        return 0;
    PutText(b + 2, passText, 10);
    // The float is copied byte by byte because offset 13 is not aligned for it.
    std::memcpy(b + 13, &clientVersion, 4);
    b[17] = 3;
    return SendBuilt(req);
}

int CHqProtocol::ReqMessagesFirst(const QuoteRequest& req)
{
    uint8_t* b = Begin(4101, 8);
    if (!b)
        return 0;
    Wr16(b + 2, 200);
    return SendBuilt(req);
}

int CHqProtocol::ReqMessagesSince(const QuoteRequest& req, uint32_t messageNumber)
{
    uint8_t* b = Begin(4102, 12);
    if (!b)
        return 0;
    Wr16(b + 2, 50);
    Wr32(b + 4, messageNumber);
    return SendBuilt(req);
}

int CHqProtocol::ReqMessagesRange(const QuoteRequest& req, uint32_t a, uint32_t bv, uint32_t c)
{
    uint8_t* b = Begin(4103, 20);
    if (!b)
        return 0;
    Wr16(b + 2, 50);
    Wr32(b + 4, a);
    Wr32(b + 8, bv);
    Wr32(b + 12, c);
    return SendBuilt(req);
}

int CHqProtocol::ReqNewsTitles(const QuoteRequest& req, int category, int first)
{
    uint8_t* b = Begin(702, 6);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(category));
    Wr16(b + 4, static_cast<uint32_t>(first));
    return SendBuilt(req);
}

int CHqProtocol::ReqNewsItems(const QuoteRequest& req, int category, int a, uint32_t bv)
{
    uint8_t* b = Begin(706, 10);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(category));
    Wr16(b + 4, static_cast<uint32_t>(a));
    Wr32(b + 6, bv);
    return SendBuilt(req);
}

int CHqProtocol::ReqInfoText(const QuoteRequest& req, const char* code, int market, uint32_t offset, bool bigChunks)
{
    // The two functions differ only in their number here; the body layout is the same.
    uint8_t* b = Begin(bigChunks ? 715 : 707, 14);
    if (!b)
        return 0;
    Wr32(b + 2, offset);
    Wr16(b + 6, static_cast<uint32_t>(market));
    PutText(b + 8, code, 6);
    return SendBuilt(req);
}

int CHqProtocol::ReqNewsText(const QuoteRequest& req, int category, int number)
{
    uint8_t* b = Begin(710, 6);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(category));
    Wr16(b + 4, static_cast<uint32_t>(number));
    return SendBuilt(req);
}

// Fills the head shared by the requests about one security: market at 2, code at 4 to 9. The
// return value 1 means built, not sent, so callers can add fields from byte 10 on and then call
// SendBuilt themselves.
int CHqProtocol::BuildSecurity(uint16_t function, const char* code, int market, int length)
{
    uint8_t* b = Begin(function, length);
    if (!b)
        return 0;
    Wr16(b + 2, static_cast<uint32_t>(market));
    PutText(b + 4, code, 6);
    return 1;
}

int CHqProtocol::ReqInfoCategories(const QuoteRequest& req, const char* code, int market)
{
    return BuildSecurity(711, code, market, 10) ? SendBuilt(req) : 0;
}

int CHqProtocol::ReqInfoIndex(const QuoteRequest& req, const char* code, int market)
{
    return BuildSecurity(714, code, market, 10) ? SendBuilt(req) : 0;
}

int CHqProtocol::ReqInfoTitles(const QuoteRequest& req, const char* code, int market, int number)
{
    if (!BuildSecurity(719, code, market, 14))
        return 0;
    // BuildSecurity returns no pointer, so the extra field is written straight into the send
    // buffer it has just prepared.
    Wr16(m_send.data() + 10, static_cast<uint32_t>(number));
    return SendBuilt(req);
}

int CHqProtocol::ReqInfoSearch(const QuoteRequest& req, const char* code, int market, int titleIndex,
                               const char* titleText, uint32_t a, uint32_t bv, int c)
{
    if (!BuildSecurity(720, code, market, 104))
        return 0;
    uint8_t* b = m_send.data();
    Wr16(b + 10, static_cast<uint32_t>(titleIndex));
    // The title may fill bytes 12 to 89; bytes 90 and 91 stay zero and end it before the number at
    // 92.
    PutText(b + 12, titleText, 78);
    Wr32(b + 92, a);
    Wr32(b + 96, bv);
    Wr16(b + 100, static_cast<uint32_t>(c));
    return SendBuilt(req);
}

// ---- parsers ----------------------------------------------------------------

int CHqProtocol::GetReplyCount(const uint8_t* body, int length)
{
    // A count of 0 and a body too short to hold a count look the same to the caller.
    return body && length >= 2 ? Rd16(body) : 0;
}

int CHqProtocol::IsReplyRefused(const uint8_t* body, int length)
{
    // A missing or empty body counts as refused, so only a non-zero first byte is taken as
    // acceptance.
    return !body || length < 1 || body[0] == 0 ? 1 : 0;
}

int CHqProtocol::GetMessageConfig(const uint8_t* body, int length)
{
    if (!body || length < 2)
        return 0;
    const int n = EntriesInBody(Rd16(body), length, 2, 24);
    // The kinds follow all names, so names and kinds are read by the count
    // the body really holds for both.
    const int claimed = Rd16(body);
    const uint8_t* names = body + 2;
    const uint8_t* kinds = body + 2 + 22 * claimed;
    // The kinds start behind the claimed number of names, so a short body is dropped whole. With 3
    // claimed, names start at 2, kinds at 68, and 74 bytes are needed. Past this test n equals the
    // claimed count.
    if (2 + 24 * claimed > length)
        return 0;
    SYSTEMTIME now;
    GetLocalClock(&now);
    char date[8];
    // Month and day as four digits, 7 March giving "0307". The remainders keep each part at two
    // digits so that the text fits the array.
    std::snprintf(date, sizeof date, "%02d%02d", now.wMonth % 100, now.wDay % 100);
    // The file holds the count, then all names of 22 bytes, all kinds of 2 and all date fields of
    // 40. For two entries the names start at 2, the kinds at 46 and the dates at 50 and 90, 130
    // bytes in total.
    std::vector<uint8_t> file(2 + 64 * static_cast<size_t>(n), 0);
    Wr16(file.data(), static_cast<uint32_t>(n));
    auto& list = InfoMenuList();
    for (int i = 0; i < n; ++i) {
        int kind = Rd16(kinds + 2 * i);
        // Each kind other than 117 is stored as 124, in the file as well as in the menu list.
        if (kind != 117)
            kind = 124;
        std::memcpy(file.data() + 2 + 22 * i, names + 22 * i, 22);
        Wr16(file.data() + 2 + 22 * n + 2 * i, static_cast<uint32_t>(kind));
        std::memcpy(file.data() + 2 + 24 * n + 40 * i, date, std::strlen(date));
        // The list is not cleared here, so the limit of 12 counts entries from earlier calls too.
        // The file still receives all n entries.
        if (list.size() < 12) {
            InfoMenuEntry e;
            e.id = kind;
            e.name = TextAt(names + 22 * i, 17);
            e.text = date;
            list.push_back(std::move(e));
        }
    }
    WriteUserFile("tmp\\rxxm.cfg", file.data(), file.size());
    return n;
}

int CHqProtocol::GetHeartbeat(const uint8_t* body, int length, uint32_t* newestMessage, uint32_t* infoStamp)
{
    // Both outputs are optional and are cleared first, so a short body leaves zeros and not the
    // caller's old values.
    if (newestMessage)
        *newestMessage = 0;
    if (infoStamp)
        *infoStamp = 0;
    if (!body || length < 10)
        return 0;
    const int16_t number = static_cast<int16_t>(Rd16(body));
    if (newestMessage)
        *newestMessage = static_cast<uint32_t>(Rd32(body + 2));
    if (infoStamp)
        *infoStamp = static_cast<uint32_t>(Rd32(body + 6));
    HqServerState& s = HqServer();
    if (number > s.lastMessageNumber) {
        s.lastMessageNumber = static_cast<int8_t>(number & 0xFF);
        return 1;
    }
    return 0;
}

int CHqProtocol::GetNotice(const uint8_t* body, int length)
{
    // Without a notice the file is written empty, so that an earlier notice does not stay behind.
    // The 11 bytes needed are the flag, a 4-byte stamp and three 16-bit text lengths.
    if (!body || length < 1 || body[0] != 1 || length < 11) {
        WriteUserFile("tmp\\urgent.dat", "", 0);
        return 0;
    }
    NoticeRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.stamp = Rd32(body + 1);
    // Each text is taken only as far as the body holds it.
    int at = 11;
    struct {
        char* field;
        int limit;
    } texts[3] = {{rec.title, 90}, {rec.second, 30}, {rec.body, 2048}};
    for (int t = 0; t < 3; ++t) {
        int len = static_cast<int16_t>(Rd16(body + 5 + 2 * t));
        // A negative length becomes 0 and a long one ends with the body. With a length of 100 and
        // a first text claiming 95, it is cut to 89, at becomes 100 and the other two texts are
        // empty.
        len = std::clamp(len, 0, length - at);
        std::memcpy(texts[t].field, body + at, static_cast<size_t>(std::min(len, texts[t].limit)));
        ConvertTextInPlace(texts[t].field);
        // Moves on by the full text length, even if the field took less of it, because the next
        // text starts behind the whole one.
        at += len;
    }
    WriteUserFile("tmp\\urgent.dat", &rec, sizeof rec);
    return 1;
}

int CHqProtocol::GetLoginReply(const uint8_t* body, int length, uint8_t* result, char text[49], uint8_t* listFlag)
{
    *result = 0;
    text[0] = 0;
    *listFlag = 0;
    if (!body || length < 1)
        return 0;
    *result = body[0];
    if (length > 1) {
        // At most 48 characters are taken, so the terminator fits into the caller's 49 bytes.
        const std::string t = TextAt(body + 1, std::min(48, length - 1));
        std::memcpy(text, t.c_str(), t.size() + 1);
    }
    if (length >= 54) {
        *listFlag = body[51];
        // With another flag value the entries from an earlier login reply stay in the server
        // state.
        if (*listFlag == 1) {
            const int n = EntriesInBody(Rd16(body + 52), length, 54, 26);
            auto& entries = HqServer().loginEntries;
            entries.assign(static_cast<size_t>(n), {});
            for (int i = 0; i < n; ++i)
                std::memcpy(entries[static_cast<size_t>(i)].data(), body + 54 + 26 * i, 26);
        }
    }
    return *result;
}

int CHqProtocol::GetServerInfo(const uint8_t* body, int length, HqCodeTableInfo* tables, uint8_t* result)
{
    if (result)
        *result = 0;
    // Everything up to the short server text must be there.
    if (!body || length < 68)
        return 0;
    HqServerState& s = HqServer();
    // A refused reply is still decoded and still returns 1. The caller learns of the refusal from
    // the result byte or from the state, not from the return value.
    s.known = true;
    s.refused = body[0];
    if (result)
        *result = body[0];

    // Day stands before month and minute before hour, and byte 7 is not read. Year 2024, month 3,
    // day 15 become 20240315; 9:30:05 becomes 34205 seconds.
    const int year = Rd16(body + 1), day = body[3], month = body[4];
    const int minute = body[5], hour = body[6], second = body[8];
    s.serverDate = year * 10000 + month * 100 + day;
    s.serverTimeSeconds = hour * 3600 + minute * 60 + second;
    SYSTEMTIME local;
    GetLocalClock(&local);
    // Server and local time are passed together as seconds of the day, with the local clock read
    // just before, so that the two belong to the same moment.
    SetServerClock(s.serverTimeSeconds, local.wHour * 3600 + local.wMinute * 60 + local.wSecond);
    TableState().tradingDate = s.serverDate;

    // The two session blocks start at 9 and 25 and the next field at 41, so TradeSessions has to
    // match the 16 bytes of each block.
    std::memcpy(&TradeClock().shenzhen, body + 9, sizeof(TradeSessions));
    std::memcpy(&TradeClock().shanghai, body + 25, sizeof(TradeSessions));
    TableState().notCurrent = body[41] == 1;
    if (tables) {
        tables->szDate = Rd32(body + 42);
        tables->szVersion = Rd32(body + 46);
        tables->shDate = Rd32(body + 50);
        tables->shVersion = Rd32(body + 54);
    }
    s.flags = body[58];
    TableState().smeBoard = (s.flags & 0x02) != 0;
    TableState().separateFunds = (s.flags & 0x04) != 0;
    SetServerThreeDecimals((s.flags & 0x08) != 0);
    // A clear bit forces list protocol 5; a set bit leaves the value that was there before.
    if (!(s.flags & 0x40))
        s.listProtocol = 5;
    s.level2 = body[59] == 1;
    s.indexedInfo = body[60] == 1;
    s.lastMessageNumber = static_cast<int8_t>(body[61]);
    // Large chunks need both the server's consent and a non-zero local network setting.
    s.bigInfoChunks = body[63] == 1 && HistoryConfig().netCondition != 0;
    s.infoSourceCount = (body[64] >= 1 && body[64] <= 3) ? body[64] : 1;
    s.noticeWithText = body[65] == 1;
    s.backupHostFile = body[66] == 1;
    s.openWebAddress = body[67] == 1;
    s.shortText = Converted(TextAt(body + 68, std::min(20, length - 68)));
    // The address has room for 70 bytes, 89 to 158, and the source names follow at 159. A reply
    // that ends earlier clears the old address.
    s.webAddress = length > 89 ? TextAt(body + 89, static_cast<size_t>(std::min(70, length - 89))) : std::string();
    for (int i = 0; i < 3; ++i) {
        const int at = 159 + 10 * i;
        // The slots of 10 bytes lie at 159, 169 and 179 and hold a '#' and up to 9 characters. A
        // slot without the mark, or beyond the end of the body, keeps its present name.
        if (at + 1 < length && body[at] == '#')
            s.infoSourceNames[static_cast<size_t>(i)] = TextAt(body + at + 1, static_cast<size_t>(std::min(9, length - at - 1)));
    }
    // Only web addresses are handed to the desktop; other texts could name
    // a program or a file.
    if (s.openWebAddress && plat::IsWebAddress(s.webAddress))
        OpenUserAddress(s.webAddress);
    return 1;
}

namespace {

constexpr size_t kCapRecord = 29;

// Compares the market byte and the six code characters that start each record.
bool SameSecurity(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, 6) == 0; }

} // namespace

// Reads the whole table from disk, decrypts it, replaces the records of each security in the
// reply, encrypts it again and writes it back. A security the reply does not mention keeps its
// records.
int CHqProtocol::MergeCapitalChanges(const uint8_t* body, int length, int* securities)
{
    if (securities)
        *securities = 0;
    // Without a user folder there is no file to merge into.
    if (!body || length < 2 || HqUserFolder().empty())
        return 0;
    const std::string path = HqUserFolder() + "hq_cache\\gbbq";
    std::vector<uint8_t> table;
    std::string bytes;
    if (plat::ReadWholeFile(path, bytes) && bytes.size() >= 4) {
        int32_t n;
        std::memcpy(&n, bytes.data(), 4);
        // The size must match the count exactly, for example 62 bytes for two records. Otherwise
        // the file is treated as absent and the new table holds only what the reply brings.
        if (n >= 0 && bytes.size() == 4 + kCapRecord * static_cast<uint64_t>(n))
            table.assign(bytes.begin() + 4, bytes.end());
    }
    const std::string& key = HistoryConfig().capitalKey;
    // Blowfish takes keys of at most 56 bytes, so a longer one is cut.
    const CBlowfish bf(key.data(), static_cast<uint16_t>(std::min<size_t>(key.size(), 56)));
    // Only the first 24 bytes of a record are encrypted, three Blowfish blocks of 8; the last 5
    // are stored plain. Market and code lie in the encrypted part, so this must come before the
    // search below.
    for (size_t at = 0; at + kCapRecord <= table.size(); at += kCapRecord)
        bf.DecryptBuffer(table.data() + at, 24);

    // Securities whose records are not all in the body are not merged.
    const int claimed = Rd16(body);
    int at = 2, merged = 0;
    for (int i = 0; i < claimed; ++i) {
        if (at + 9 > length)
            break;
        const uint8_t* sec = body + at;
        // Each security has a 9-byte head, with its record count at offset 7, followed by its
        // records. Two records make 9 + 58 = 67 bytes.
        const int k = Rd16(body + at + 7);
        if (at + 9 + static_cast<int>(kCapRecord) * k > length)
            break;
        const uint8_t* recs = body + at + 9;
        // Both ends start at the table's end, so for a security not found the erase removes
        // nothing and the insert appends.
        size_t first = table.size(), last = table.size();
        for (size_t r = 0; r < table.size(); r += kCapRecord)
            if (SameSecurity(table.data() + r, sec)) {
                first = r;
                last = r;
                // The records of one security are expected to stand together; only the first run
                // is found and replaced.
                while (last < table.size() && SameSecurity(table.data() + last, sec))
                    last += kCapRecord;
                break;
            }
        std::vector<uint8_t> run(recs, recs + kCapRecord * static_cast<size_t>(k));
        // The new run takes the place of the old one, which keeps the order of securities. A
        // security with a count of 0 loses its records.
        table.erase(table.begin() + static_cast<long>(first), table.begin() + static_cast<long>(last));
        table.insert(table.begin() + static_cast<long>(first), run.begin(), run.end());
        at += 9 + static_cast<int>(kCapRecord) * k;
        ++merged;
    }
    // Must cover the same 24 bytes as the decryption, and comes after the merge because the
    // comparisons need plain records.
    for (size_t r = 0; r + kCapRecord <= table.size(); r += kCapRecord)
        bf.EncryptBuffer(table.data() + r, 24);
    std::vector<uint8_t> file(4 + table.size());
    Wr32(file.data(), static_cast<uint32_t>(table.size() / kCapRecord));
    std::copy(table.begin(), table.end(), file.begin() + 4);
    CFileUtil::MakeDirPath(HqUserFolder() + "hq_cache\\");
    // On failure the store keeps its loaded data and the securities output stays 0.
    if (!plat::WriteFileAtomic(path, file.data(), file.size()))
        return 0;
    // The store reads the file again on its next use.
    if (CBaseInfoStore* store = GetBaseInfoStore(StockStore()))
        store->ClearCapitalChanges();
    if (securities)
        *securities = merged;
    return 1;
}

int CHqProtocol::GetBaseDataList(const uint8_t* body, int length)
{
    CStockDataStore* store = StockStore();
    // Without a store the lookup finds nothing, so no record changes, yet the number of entries is
    // still returned.
    if (!store)
        return GetBaseDataList(body, length, [](int, const char*) -> StockRecord* { return nullptr; });
    return GetBaseDataList(body, length, [store](int market, const char* code) { return store->FindStock(code, market); });
}

int CHqProtocol::GetBaseDataList(const uint8_t* body, int length,
                                 const std::function<StockRecord*(int market, const char* code)>& find)
{
    if (!body || length < 2)
        return 0;
    // The count is read as signed, so values above 32767 turn negative and yield no entries.
    const int claimed = static_cast<int16_t>(Rd16(body));
    const int n = EntriesInBody(claimed, length, 2, 143);
    for (int i = 0; i < n; ++i) {
        const uint8_t* e = body + 2 + 143 * i;
        if (e[0] != 0 && e[0] != 1)
            continue;
        char code[7] = {};
        std::memcpy(code, e + 1, 6);
        StockRecord* r = find(e[0], code);
        // Unknown securities are passed over but still counted: the result is the number of
        // entries in the body, not of records updated.
        if (!r)
            continue;
        std::memcpy(&r->tradableShares, e + 7, 4);
        // Overwrites bytes 80 to 211 of the record directly, so the members in that range must
        // keep their order and size. An entry is 7 bytes of key, 4 of shares and these 132,
        // together 143.
        std::memcpy(reinterpret_cast<uint8_t*>(r) + 80, e + 11, 132);
    }
    return n;
}

int CHqProtocol::GetFileChunk(const uint8_t* body, int length, uint8_t* out, int capacity)
{
    if (!body || length < 2 || !out || capacity <= 0)
        return 0;
    int n = Rd16(body);
    // The claimed size is limited by the chunk maximum, the bytes received and the caller's room.
    // The result is the number of bytes really copied.
    n = std::min({n, kFileChunkMax, length - 2, capacity});
    std::memcpy(out, body + 2, static_cast<size_t>(n));
    return n;
}

int CHqProtocol::GetReplyHead(const uint8_t* body, int length, int32_t* size, uint8_t* flag, char md5[33])
{
    *size = 0;
    *flag = 0;
    md5[0] = 0;
    // The text heads of 710 and 711 are the length alone; the file heads
    // carry a flag (and an MD5 text) after it.
    if (!body || length < 4)
        return 0;
    *size = Rd32(body);
    if (length < 5)
        return *size;
    *flag = body[4];
    // The MD5 text is taken only with flag 1 and is cut to 32 characters, which leaves room for
    // the terminator.
    if (*flag == 1 && length > 5) {
        const std::string t = TextAt(body + 5, static_cast<size_t>(std::min(32, length - 5)));
        std::memcpy(md5, t.c_str(), t.size() + 1);
    }
    return *size;
}

int CHqProtocol::GetCodeRecords(const uint8_t* body, int length, StockRecord* out, int maxRecords)
{
    if (!body || length < 2 || !out || maxRecords <= 0)
        return 0;
    const int n = std::min(EntriesInBody(Rd16(body), length, 2, static_cast<int>(kCodeRecordSize)), maxRecords);
    for (int i = 0; i < n; ++i)
        DecodeCodeRecord(body + 2 + kCodeRecordSize * static_cast<size_t>(i), &out[i]);
    return n;
}

int32_t CHqProtocol::GetInfoFile(const uint8_t* body, int length, char* out, int capacity)
{
    if (out && capacity > 0)
        out[0] = 0;
    if (!body || length < 4)
        return 0;
    if (out && capacity > 0) {
        // One byte of the capacity is kept for the terminator.
        const int n = std::min(length - 4, capacity - 1);
        std::memcpy(out, body + 4, static_cast<size_t>(n));
        out[n] = 0;
    }
    // Returns the number from the head, not the number of bytes copied, so it can exceed what is
    // in out. A null out is allowed when only this number is wanted.
    return Rd32(body);
}

int CHqProtocol::GetPassInfo(const uint8_t* body, int length, char* reason, int reasonCapacity)
{
    if (reason && reasonCapacity > 0)
        reason[0] = 0;
    if (!body || length < 1)
        return 0;
    // A first byte of 0 means refusal, with the reason from byte 3 on. An empty body also returns
    // 0, but with an empty reason.
    if (body[0] == 0) {
        if (reason && reasonCapacity > 0 && length > 3) {
            const std::string t = TextAt(body + 3, static_cast<size_t>(std::min(length - 3, reasonCapacity - 1)));
            std::memcpy(reason, t.c_str(), t.size() + 1);
        }
        return 0;
    }
    VersionNoticeRecord rec;
    std::memset(&rec, 0, sizeof rec);
    if (length >= 58) {
        rec.updateKind = body[53];
        std::memcpy(&rec.version, body + 54, 4);
        // The negated comparison also catches NaN, which the raw bytes may form and which a plain
        // "less than" would let through.
        if (!(rec.version >= 0.001f))
            rec.updateKind = 0;
        if (length > 58) {
            const std::string t = TextAt(body + 58, static_cast<size_t>(std::min(119, length - 58)));
            std::memcpy(rec.text, t.data(), t.size());
        }
        if (length > 178) {
            const std::string t = TextAt(body + 178, static_cast<size_t>(std::min(2046, length - 178)));
            std::memcpy(rec.notes, t.data(), t.size());
        }
    }
    if (length > 1)
        rec.carried = body[1];
    // Written for each accepted reply, even one too short for version data; the record is then
    // zero apart from the carried byte.
    WriteNewVersionNotice(rec);
    return 1;
}

int CHqProtocol::GetServerDate(const uint8_t* body, int length)
{
    if (!body || length < 4)
        return 0;
    HqServerState& s = HqServer();
    s.dateReply = Rd32(body);
    s.dateText = length > 4 ? Converted(TextAt(body + 4, static_cast<size_t>(std::min(80, length - 4)))) : "";
    s.dateText2 = length > 85 ? TextAt(body + 85, static_cast<size_t>(length - 85)) : "";
    // A date before today or a text shorter than 3 bytes makes the result 0. The texts stay stored
    // either way, so dateReply is what tells whether they apply.
    if (s.dateReply < GetTodayDate() || s.dateText.size() < 3)
        s.dateReply = 0;
    return s.dateReply;
}

int CHqProtocol::GetServerWarnings(const uint8_t* body, int length, ServerWarnItem* out, int maxEntries)
{
    if (!body || length < 2 || !out || maxEntries <= 0)
        return 0;
    const int n = std::min(EntriesInBody(static_cast<int16_t>(Rd16(body)), length, 2, 100), maxEntries);
    // The entries are copied raw, so ServerWarnItem must be exactly 100 bytes with its members
    // laid out as in the body.
    std::memcpy(out, body + 2, 100 * static_cast<size_t>(n));
    // Names that come without their terminator end within their field.
    for (int i = 0; i < n; ++i) {
        out[i].shortName[sizeof out[i].shortName - 1] = 0;
        out[i].description[sizeof out[i].description - 1] = 0;
    }
    return n;
}

int CHqProtocol::GetMessageList(const uint8_t* body, int length, uint8_t* out27, int maxEntries)
{
    if (!body || length < 2 || !out27 || maxEntries <= 0)
        return 0;
    const int n = std::min(EntriesInBody(static_cast<int16_t>(Rd16(body)), length, 2, kMessageEntrySize), maxEntries);
    // The caller's buffer must hold maxEntries times kMessageEntrySize bytes; the entries are
    // passed on undecoded.
    std::memcpy(out27, body + 2, kMessageEntrySize * static_cast<size_t>(n));
    return n;
}

int CHqProtocol::GetNewsTitles(const uint8_t* body, int length, char (*titles)[74], int max, int* total)
{
    *total = 0;
    if (!body || length < 2 || !titles || max <= 0)
        return 0;
    *total = Rd16(body);
    // The number of titles follows from the body's size, not from the claimed count, which is only
    // reported through total. The two can differ.
    const int n = std::min((length - 2) / 74, max);
    for (int i = 0; i < n; ++i) {
        std::memcpy(titles[i], body + 2 + 74 * i, 74);
        // The conversion runs to a terminator, so a title that fills its 74 bytes has to be ended
        // first.
        titles[i][73] = '\0';
        ConvertTextInPlace(titles[i]);
    }
    return n;
}

int CHqProtocol::GetTextReply(const uint8_t* body, int length, char* out, int capacity)
{
    if (out && capacity > 0)
        out[0] = 0;
    if (!body || length < 2)
        return 0;
    if (out && capacity > 0) {
        const int n = std::min(length - 2, capacity - 1);
        std::memcpy(out, body + 2, static_cast<size_t>(n));
        out[n] = 0;
        ConvertTextInPlace(out);
    }
    // This is the length stated by the reply and may be larger than the text copied to out.
    return Rd16(body);
}

namespace {

template <size_t N>
int CopyInfoEntries(const uint8_t* body, int length, std::vector<std::array<char, N>>& table)
{
    // Clearing first means that a missing or empty body also removes the entries of the previous
    // reply.
    table.clear();
    if (!body || length < 1)
        return 0;
    // The count is one signed byte, so 200 reads as -56 and becomes 0. Entries start at byte 2;
    // byte 1 is not used.
    const int claimed = std::clamp(static_cast<int>(static_cast<int8_t>(body[0])), 0, kMaxInfoEntries);
    const int n = EntriesInBody(claimed, length, 2, static_cast<int>(N));
    table.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::memcpy(table[static_cast<size_t>(i)].data(), body + 2 + N * static_cast<size_t>(i), N);
        ConvertField(table[static_cast<size_t>(i)].data(), N);
    }
    return n;
}

} // namespace

int CHqProtocol::GetInfoCategories(const uint8_t* body, int length)
{
    return CopyInfoEntries(body, length, InfoTextTables().categories);
}

int CHqProtocol::GetInfoTitles(const uint8_t* body, int length)
{
    return CopyInfoEntries(body, length, InfoTextTables().titles);
}

int CHqProtocol::GetInfoText(const uint8_t* body, int length, char* out, int capacity)
{
    if (!body || length < 12 || !out || capacity <= 0)
        return 0;
    const int n = Rd16(body + 10);
    // All or nothing: a text that is incomplete or does not fit with its terminator is refused and
    // out stays untouched. In a body of 112 bytes a length of 100 passes, if the capacity allows
    // it, and 101 returns 0.
    if (n < 1 || n > kMaxInfoText || n > length - 12 || n > capacity - 1)
        return 0;
    std::memcpy(out, body + 12, static_cast<size_t>(n));
    out[n] = 0;
    ConvertTextInPlace(out);
    return n;
}
