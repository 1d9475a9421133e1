// Every reply parser of the quote protocol object over an arbitrary body;
// the first byte picks the parser. No user folder is set, so the parsers
// that write files find nowhere to write and none is made.

#include "terminal/link/HqProtocol.h"
#include "terminal/market/UserNotice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The first byte modulo 22 picks a parser and the other bytes become its reply body, given to one
// protocol object that lives for the whole process. Before that object is set up, a quiet notice
// provider is installed, so a parser that raises a box gets an answer without a user. Output
// buffers are mostly static and keep their contents between inputs. Results are ignored; crashes
// and sanitizer reports are the only signal.
class HqParsersNullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

// Boxes answer their default button; no address reaches a desktop.
class HqParsersQuietNotice final : public UserNotice {
public:
    int Ask(HWND, const char*, UINT type) override { return DefaultNoticeAnswer(type); }
    // Returning true tells the caller that the address was opened, so the path after a success is
    // the one that runs.
    bool OpenAddress(const std::string&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HqParsersNullSender sender;
    static CHqProtocol proto;
    static HqParsersQuietNotice notice;
    // Provide receives the address of a static object, so the provider stays valid for later
    // inputs.
    static bool ready = [] {
        UserNotice::Provide(&notice);
        return proto.Init(&sender) == 1;
    }();
    if (!ready || size < 1)
        return 0;
    std::vector<uint8_t> body(data + 1, data + size);
    const uint8_t* b = body.empty() ? nullptr : body.data();
    const int n = static_cast<int>(body.size());
    static StockRecord records[64];
    static ServerWarnItem warnings[8];
    static uint8_t messages[27 * 8];
    static std::vector<char> text(kMaxInfoText + 1);
    static uint8_t chunk[kFileChunkMax];
    uint32_t u1, u2;
    uint8_t r1, r2;
    // GetLoginReply and GetReplyHead get login and md5 without a size, so they must keep within 49
    // and 33 bytes; 33 holds the 32 hex digits of an MD5 and a terminator.
    char login[49], md5[33], reason[64];
    int32_t i32;
    int securities;
    HqCodeTableInfo tables;
    switch (data[0] % 22) {
    case 0: CHqProtocol::GetReplyCount(b, n); CHqProtocol::IsReplyRefused(b, n); break;
    case 1: proto.GetMessageConfig(b, n); break;
    case 2: proto.GetHeartbeat(b, n, &u1, &u2); break;
    case 3: proto.GetNotice(b, n); break;
    case 4: proto.GetLoginReply(b, n, &r1, login, &r2); break;
    case 5: proto.GetServerInfo(b, n, &tables, &r1); break;
    case 6: proto.MergeCapitalChanges(b, n, &securities); break;
    case 7: proto.GetBaseDataList(b, n); break;
    case 8: proto.GetFileChunk(b, n, chunk, sizeof chunk); break;
    case 9: proto.GetReplyHead(b, n, &i32, &r1, md5); break;
    case 10: proto.GetCodeRecords(b, n, records, 64); break;
    case 11: proto.GetInfoFile(b, n, text.data(), static_cast<int>(text.size())); break;
    case 12: proto.GetPassInfo(b, n, reason, sizeof reason); break;
    case 13: proto.GetServerDate(b, n); break;
    case 14: proto.GetServerWarnings(b, n, warnings, 8); break;
    case 15: proto.GetMessageList(b, n, messages, 8); break;
    case 16: proto.GetTextReply(b, n, text.data(), static_cast<int>(text.size())); break;
    case 17: proto.GetInfoCategories(b, n); break;
    case 18: proto.GetInfoTitles(b, n); break;
    case 19: proto.GetInfoText(b, n, text.data(), static_cast<int>(text.size())); break;
    // The same parser as case 19, now with 64 bytes of room, so that shorter bodies already reach
    // its limit.
    case 20: proto.GetInfoText(b, n, reason, sizeof reason); break;
    // Only remainder 21 lands here, for example byte 43. The three-byte limit tests a chunk larger
    // than the caller's buffer.
    default: proto.GetFileChunk(b, n, chunk, 3); break;
    }
    return 0;
}
