// The fundamentals view's replies as the quote server sends them: the input
// is a run of replies (a routing selector byte, a 16-bit body length, the
// body) handed to the fetch of a whole text and of a segmented one in turn.
// The fetch must keep its text and cache file within the announced length
// and its buffer, its table within 40 categories, and ask only for what it
// may.
#include "fuzz/FuzzScratch.h"

#include "platform/fs/FileOps.h"
#include "terminal/info/views/F10Fetch.h"
#include "terminal/link/HqProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct F10FuzzLink : IHqSender {
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        if (length < 2 || length > 200)
            std::abort();
        uint16_t function = 0;
        std::memcpy(&function, body, 2);
        functions.push_back(function);
        return 0;
    }
    std::vector<uint16_t> functions;
};

void F10FuzzRun(const uint8_t* data, size_t size, bool segmented, const std::string& folder)
{
    static const int16_t routings[] = {CF10Fetch::kRouteChunk, CF10Fetch::kRouteHead, CF10Fetch::kRouteCategories,
                                       CF10Fetch::kRouteSegmentList, CF10Fetch::kRouteSegment, 99};
    F10FuzzLink link0, link1;
    CHqProtocol proto;
    proto.Init(&link0, &link1);
    CF10Fetch fetch;
    fetch.setup.proto = &proto;
    fetch.setup.online = true;
    fetch.setup.textsOffered = true;
    fetch.setup.segmented = segmented;
    fetch.setup.bigChunks = size > 0 && (data[0] & 1);
    fetch.setup.programFolder = folder;
    fetch.Fetch("600000", segmented && size > 1 && (data[1] & 1) ? 3 : 1, 0);
    int32_t total = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const int16_t routing = routings[data[at] % 6];
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const std::vector<uint8_t> body(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (routing == CF10Fetch::kRouteHead && length >= 4)
            std::memcpy(&total, body.data(), 4);
        const CF10Fetch::Step s = fetch.OnReply(fetch.Tag(), routing, body.empty() ? nullptr : body.data(), int(body.size()));
        if (s.text.size() > size_t(CF10Fetch::kMaxTextLength) * 2 || fetch.Received() > CF10Fetch::kMaxTextLength ||
            fetch.CategoryCount() > CF10Fetch::kMaxCategories || fetch.CategoryCount() < 0)
            std::abort();
        if (fetch.Transferring() && (total <= 0 || fetch.Received() > total))
            std::abort();
        fetch.SelectCategory(data[at - 1] % 45);
    }
    fetch.Abandon();
    const int64_t stored = plat::GetFileSize(folder + "RemoteSH\\600000.Txt");
    if (stored > CF10Fetch::kMaxTextLength)
        std::abort();
    for (uint16_t f : link0.functions)
        if (f != 707 && f != 715 && f != 711 && f != 714 && f != 719 && f != 720)
            std::abort();
    for (uint16_t f : link1.functions)
        if (f != 9400 && f != 9401)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = fuzzscratch::MakeWinFolder("f10fetch");
    F10FuzzRun(data, size, false, folder);
    F10FuzzRun(data, size, true, folder);
    return 0;
}
