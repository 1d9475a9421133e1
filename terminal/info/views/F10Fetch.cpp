/*
 * Gets a security's text through a chain of tagged requests and returns one Step per reply saying
 * what to show. In whole-text mode Fetch asks for the head, OnHead shows the stored copy or opens
 * the cache file and asks for a first chunk, and OnChunk asks for the next until EndTransfer
 * closes the file. In segmented mode the category list comes first, and its Step names the
 * category to pass to SelectCategory, whose reply OnSegment turns into text. m_tag links the
 * chain: taking a new one makes replies to earlier requests mismatch.
 */
#include "terminal/info/views/F10Fetch.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "shared/TextConvert.h"
#include "terminal/market/RequestTag.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/AdList.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Low byte first, at any alignment: the bytes 00 08 give 2048.
uint16_t F10Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int32_t F10Read32(const uint8_t* p)
{
    uint32_t v = 0;
    // Copied rather than read through a cast pointer, because the table entries are byte arrays
    // with no promised alignment.
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// The bytes of s up to its last whole GBK character; the rest in carry.
std::string F10WholeChars(std::string s, std::string* carry)
{
    size_t i = 0;
    while (i < s.size())
        i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
    carry->clear();
    // Stepping past the end means the last byte is a lead byte without its trail byte. For "A"
    // followed by 0xB9, i goes 1, then 3, against a size of 2, so 0xB9 goes to carry.
    if (i > s.size()) {
        *carry = s.substr(s.size() - 1);
        s.pop_back();
    }
    return s;
}

std::string F10Blanks(std::string s)
{
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

} // namespace

// Defined here so the header needs only a forward declaration. The delete in Abandon therefore has
// to stay in this file, where the type is complete.
struct CF10Fetch::CacheFile {
    plat::File file;
};

CF10Fetch::~CF10Fetch() { Abandon(); }

std::string CF10Fetch::Display(const std::string& gbk)
{
    // The conversion takes a bounded source: whole characters at a time,
    // each piece ending before a NUL or at a character boundary.
    std::string out;
    out.reserve(gbk.size());
    constexpr size_t kPiece = 16384;
    size_t at = 0;
    while (at < gbk.size()) {
        size_t end = at;
        // A lead byte at the very end or right before a NUL counts as one byte, so the NUL is not
        // swallowed as a trail byte. A piece can reach 16385 bytes when a two-byte character
        // starts at offset 16383.
        while (end < gbk.size() && end - at < kPiece && gbk[end] != '\0')
            end += static_cast<unsigned char>(gbk[end]) >= 0x81 && end + 1 < gbk.size() && gbk[end + 1] != '\0' ? 2 : 1;
        if (end > at) {
            const std::string piece = gbk.substr(at, end - at);
            out += ConvertText(piece.c_str());
        }
        // ConvertText gets a C string and would stop at a NUL, so each NUL becomes one blank here.
        // This loop also moves on when a piece is empty.
        while (end < gbk.size() && gbk[end] == '\0') {
            out += ' ';
            ++end;
        }
        at = end;
    }
    return out;
}

std::string CF10Fetch::CachePath(const std::string& programFolder, const std::string& code, int market)
{
    // The code becomes part of a file name, so anything but six characters that pass the check
    // gives an empty path, which callers take as "no cache".
    if (code.size() != 6 || !IsSafeSecurityCode(code.c_str()))
        return {};
    return programFolder + (market == 0 ? "RemoteSZ\\" : "RemoteSH\\") + code + ".Txt";
}

bool CF10Fetch::CacheStale(int64_t fileTime, int64_t now)
{
    const int64_t age = now - fileTime;
    // An age of 3599 seconds is still fresh, 3600 is stale.
    return age < 0 || age >= kStaleSeconds;
}

int CF10Fetch::CategoryCount() const
{
    const InfoTables& t = InfoTextTables();
    const size_t n = setup.segmented ? t.titles.size() : t.categories.size();
    return static_cast<int>(std::min<size_t>(n, kMaxCategories));
}

std::string CF10Fetch::CategoryName(int index) const
{
    const InfoTables& t = InfoTextTables();
    if (index < 0 || index >= CategoryCount())
        return {};
    if (setup.segmented) {
        const auto& e = t.titles[size_t(index)];
        // The name field may fill all its 64 bytes without a terminator, so the length is bounded;
        // the same goes for the 16 bytes below.
        return std::string(e.data(), strnlen(e.data(), 64));
    }
    const auto& e = t.categories[size_t(index)];
    return std::string(e.data(), strnlen(e.data(), 16));
}

QuoteRequest CF10Fetch::TakeTag(int16_t routing)
{
    NextRequestId(&m_tag, ReqWndTxtView);
    return QuoteRequest{m_tag, routing, kRequestModeUser};
}

// Can be called repeatedly, since the pointer is cleared after the delete. The tag, the counters
// and the received text stay as they are.
void CF10Fetch::Abandon()
{
    delete m_file;
    m_file = nullptr;
    m_transferring = false;
}

void CF10Fetch::RequestCategories()
{
    if (!setup.proto || !setup.online)
        return;
    const QuoteRequest req = TakeTag(kRouteCategories);
    setup.proto->ReqInfoIndex(req, m_code.c_str(), m_market);
}

bool CF10Fetch::ChunkRequest(uint32_t offset)
{
    if (!setup.proto)
        return false;
    const QuoteRequest req = TakeTag(kRouteChunk);
    return setup.proto->ReqInfoText(req, m_code.c_str(), m_market, offset, setup.bigChunks) == 1;
}

CF10Fetch::Step CF10Fetch::Fetch(const std::string& code, int market, int kind)
{
    m_code = code;
    m_market = market;
    m_kind = kind;
    m_buffer.clear();
    m_carry.clear();
    m_paneHoldsBuffer = false;
    Step s;
    s.pane = Step::Pane::Clear;
    // Without the category service a segmented setup falls through to the whole-text path below.
    if (setup.segmented && setup.online && setup.textsOffered && setup.proto) {
        Abandon();
        m_ready = false;
        const QuoteRequest req = TakeTag(kRouteSegmentList);
        if (market > 1)
            setup.proto->ReqDsInfoTitles(req, code.c_str(), market, kind);
        else
            setup.proto->ReqInfoTitles(req, code.c_str(), market, kind);
        return s;
    }
    Abandon();
    m_received = 0;
    // Offline, the stored copy is shown whatever its age, and no request is sent.
    if (!setup.online || !setup.proto) {
        const std::string path = CachePath(setup.programFolder, code, market);
        std::string stored;
        if (!path.empty() && plat::ReadWholeFile(path, stored, size_t(kMaxTextLength))) {
            s.pane = Step::Pane::Replace;
            s.raw = true;
            s.text = F10Blanks(std::move(stored));
            s.markKeywords = true;
        }
        return s;
    }
    m_ready = false;
    const QuoteRequest req = TakeTag(kRouteHead);
    setup.proto->ReqInfoCategories(req, code.c_str(), market);
    return s;
}

CF10Fetch::Step CF10Fetch::OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    if (tag != m_tag || routing < 100 || routing > 156 || !body || length < 0)
        return {};
    switch (routing) {
    case kRouteHead: return OnHead(body, length);
    case kRouteChunk: return OnChunk(body, length);
    case kRouteCategories:
    case kRouteSegmentList: {
        if (!setup.proto)
            return {};
        Step s;
        if (routing == kRouteCategories)
            setup.proto->GetInfoCategories(body, length);
        else
            setup.proto->GetInfoTitles(body, length);
        m_ready = true;
        s.categoriesChanged = true;
        // m_category survives Fetch, so the same category opens for the next security;
        // SelectCategory falls back to 0 when the new list is shorter.
        if (routing == kRouteSegmentList && CategoryCount() > 0)
            s.postCategory = m_category;
        return s;
    }
    case kRouteSegment: return OnSegment(body, length);
    default: return {};
    }
}

CF10Fetch::Step CF10Fetch::OnHead(const uint8_t* body, int length)
{
    Step s;
    if (!setup.proto)
        return s;
    // A head starts a new text: whatever came before is left as it is.
    Abandon();
    int32_t total = 0;
    uint8_t flag = 0;
    char md5[33];
    setup.proto->GetReplyHead(body, length, &total, &flag, md5);
    if (total <= 0 || total > kMaxTextLength) {
        s.pane = Step::Pane::Replace;
        s.text = ConvertText("该股票无相应的基本资料.");
        return s;
    }
    const std::string path = CachePath(setup.programFolder, m_code, m_market);
    // The size must equal the announced total, so a copy cut short by an abandoned transfer is
    // passed over here.
    if (!path.empty() && plat::GetFileSize(path) == total) {
        std::string stored;
        if (plat::ReadWholeFile(path, stored, size_t(kMaxTextLength))) {
            s.pane = Step::Pane::Replace;
            s.text = Display(stored);
            s.markKeywords = true;
            m_paneHoldsBuffer = false;
            // A stale copy still goes to the pane, but the download goes on; with
            // m_paneHoldsBuffer false, its first chunk replaces that text instead of being
            // appended.
            if (!CacheStale(plat::GetFileTime(path), static_cast<int64_t>(std::time(nullptr)))) {
                if (setup.textsOffered)
                    RequestCategories();
                return s;
            }
        }
    }
    // A code that cannot name a file is still fetched, only not stored.
    if (!path.empty()) {
        const size_t slash = path.find_last_of('\\');
        plat::CreateDirectories(path.substr(0, slash + 1));
        auto* file = new CacheFile;
        if (!file->file.Open(path, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary)) {
            delete file;
            s.storeFailed = true;
            return s;
        }
        Abandon();
        m_file = file;
    } else {
        Abandon();
    }
    // Set after Abandon, which clears the flag; OnChunk ignores chunks while it is false.
    m_transferring = true;
    m_total = total;
    m_received = 0;
    m_buffer.clear();
    m_carry.clear();
    m_paneHoldsBuffer = false;
    ChunkRequest(0);
    return s;
}

CF10Fetch::Step CF10Fetch::OnChunk(const uint8_t* body, int length)
{
    Step s;
    if (!m_transferring)
        return s;
    if (length < 2)
        return EndTransfer(s);
    const int claimed = F10Read16(body);
    // A chunk is what its body holds, and never reaches past the announced text.
    int n = std::min(claimed, length - 2);
    // With 5000 bytes announced and 4096 received, room is 904 and anything beyond that is cut
    // off.
    const int room = std::max(m_total - m_received, 0);
    const bool pastTotal = n > room;
    n = std::min(n, room);
    const char* chunk = reinterpret_cast<const char*>(body + 2);
    // The file gets the bytes as received, NULs included; only the pane's text has them blanked.
    if (m_file && n > 0)
        m_file->file.Write(chunk, static_cast<UINT>(n));
    m_received += n;
    const std::string piece = F10Blanks(std::string(chunk, size_t(n)));
    // A chunk that would not fit is stored in the file but leaves the pane alone. With 2048-byte
    // chunks, 126 fit (258048 bytes) and the 127th would make 260096, over the limit of 259998.
    if (m_buffer.size() + piece.size() < size_t(kBufferSize - 1)) {
        m_buffer += piece;
        std::string carry;
        // The lead byte held back from the previous chunk goes in front, so a character split
        // between two chunks is converted whole.
        const std::string whole = F10WholeChars(m_carry + piece, &carry);
        m_carry = carry;
        s.pane = m_paneHoldsBuffer ? Step::Pane::Append : Step::Pane::Replace;
        s.text = Display(whole);
        s.markKeywords = true;
        m_paneHoldsBuffer = true;
    }
    const int full = setup.bigChunks ? kLargeChunk : kSmallChunk;
    // Only a completely full chunk asks for another. A 5000-byte text ends with its third chunk of
    // 904; one of exactly 4096 takes a third request at offset 4096, where room is 0, and ends on
    // that reply.
    if (claimed == full && n == full && !pastTotal) {
        if (ChunkRequest(static_cast<uint32_t>(m_received)))
            return s;
    }
    return EndTransfer(s);
}

// Takes the Step by value so that the last chunk's text goes out together with the caret move. The
// category request comes last because its new tag would make a pending chunk reply be dropped.
CF10Fetch::Step CF10Fetch::EndTransfer(Step s)
{
    Abandon();
    s.caretToStart = true;
    if (setup.textsOffered)
        RequestCategories();
    return s;
}

CF10Fetch::Step CF10Fetch::OnSegment(const uint8_t* body, int length)
{
    Step s;
    if (!setup.proto)
        return s;
    s.pane = Step::Pane::Replace;
    s.caretToStart = true;
    std::vector<char> out(kMaxInfoText + 1);
    // Only the count is used from this call; the text itself is taken from the body, after its
    // first 12 bytes.
    const int n = setup.proto->GetInfoText(body, length, out.data(), static_cast<int>(out.size()));
    if (n <= 0) {
        s.text = ConvertText("尚未有相关资料!");
        return s;
    }
    // The reader checked the length against the body; the text as it came,
    // NUL bytes as blanks, converted whole.
    std::string text = F10Blanks(std::string(reinterpret_cast<const char*>(body + 12), size_t(n)));
    const AdF10Lines& ad = F10AdLines();
    if (!ad.first.empty()) {
        std::string line;
        for (int i = 0; i < 43; ++i)
            line += "─";
        text += "\r\n" + line + "\r\n" + ad.first;
        if (!ad.second.empty())
            text += "\r\n" + ad.second;
    }
    text += "\r\n\r\n提示:空格键到下一分类,退格键到上一分类,Ctrl+PageUp/PageDown到上/下股票";
    s.text = Display(text);
    s.markKeywords = true;
    return s;
}

CF10Fetch::Step CF10Fetch::SelectCategory(int index)
{
    Step s;
    const int count = CategoryCount();
    // Nothing can be selected until the category list has arrived and set m_ready.
    if (!m_ready || count <= 0)
        return s;
    if (index < 0 || index >= count)
        index = 0;
    m_category = index;
    const InfoTables& t = InfoTextTables();
    if (setup.segmented) {
        if (!setup.proto || !setup.online)
            return s;
        const auto& e = t.titles[size_t(index)];
        char request[79] = {};
        // In a title entry the name takes bytes 0 to 63, this field 64 to 141, and the two numbers
        // start at 144 and 148. The zeroed 79th byte keeps the copy terminated.
        std::memcpy(request, e.data() + 64, 78);
        const uint32_t v1 = static_cast<uint32_t>(F10Read32(reinterpret_cast<const uint8_t*>(e.data()) + 144));
        const uint32_t v2 = static_cast<uint32_t>(F10Read32(reinterpret_cast<const uint8_t*>(e.data()) + 148));
        const QuoteRequest req = TakeTag(kRouteSegment);
        if (m_market > 1)
            setup.proto->ReqDsInfoSearch(req, m_code.c_str(), m_market, index, request, v1, v2, m_kind);
        else
            setup.proto->ReqInfoSearch(req, m_code.c_str(), m_market, index, request, v1, v2, m_kind);
        return s;
    }
    // The position follows the 16-byte name. Negative values become 0, because -1 in scrollTo
    // means no scrolling.
    s.scrollTo = std::max(0, F10Read32(reinterpret_cast<const uint8_t*>(t.categories[size_t(index)].data()) + 16));
    return s;
}
