// Requests of outside components through the plug-in data callback, the
// command callback and the keyboard genie over a small generated market:
// any type, market, count, dates, code bytes and input buffer.

#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/GenieMatch.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "fuzz/FuzzMarket.h"
#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

CStockDataStore* PluginRequestSetup()
{
    static CStockDataStore* store = [] {
        CStockDataStore* s = fuzzscratch::LoadSmallMarket("plugin_request_fuzz.");
        SetPluginDataStore(s);
        UserBlockList() = {{"A", "AAA"}, {"B", "../x"}};
        UserBlockNames::Provide(&UserBlockListNames());
        // Brief quotes are taken as sent.
        static struct : ModuleLink {
            bool SendBriefQuotes(const QuoteRequest&, const uint8_t*, int) override { return true; }
            std::string IdentText() override { return {}; }
        } link;
        ModuleLink::Provide(&link);
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        return s;
    }();
    return store;
}

template <typename T> T Take(const uint8_t*& p, size_t& left)
{
    T v{};
    const size_t n = std::min(sizeof v, left);
    if (n)
        std::memcpy(&v, p, n);
    p += n;
    left -= n;
    return v;
}

// Room a well-behaved caller gives each request.
size_t Room(int type, int count, int32_t sizeAnswer)
{
    const size_t c = static_cast<size_t>(std::max(count, 1));
    if (type >= 0 && type <= 11)
        return c * 35;
    switch (type) {
    case 20: return c * 32;
    case 103: return c * 8;
    case 104: return 103;
    case 105: return 201;
    case 106: case 107: case 108: case 109: case 110: case 111: case 112:
        return static_cast<size_t>(std::max(sizeAnswer, 0));
    case 120: return c * 7;
    case 121: return 12;
    case 122: return 96;
    case 130: return 2;
    default: return 16;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CStockDataStore* store = PluginRequestSetup();
    const uint8_t* p = data;
    size_t left = size;
    const int16_t type = Take<int16_t>(p, left);
    const int16_t market = Take<int16_t>(p, left);
    int16_t count = Take<int16_t>(p, left);
    const tag_NTime start = Take<tag_NTime>(p, left);
    const tag_NTime end = Take<tag_NTime>(p, left);
    const uint8_t flag = Take<uint8_t>(p, left);
    const uint8_t pick = Take<uint8_t>(p, left);
    TradeClock().loggedIn = flag & 2;
    // Half of the inputs name a real security, the rest the code bytes given.
    char code[9];
    if (left)
        std::memcpy(code, p, std::min<size_t>(9, left));
    if (left < 9)
        std::memset(code + left, 'X', 9 - left);
    if (pick & 1) {
        const StockRecord* r = store->GetStock(int16_t(pick % std::max(1, store->GetStockCount(10))));
        if (r)
            std::memcpy(code, r->code, 9);
    }
    if (count > 2000)
        count = 2000;
    std::vector<uint8_t> in(p, p + left);
    const int32_t sized = PluginDataCallback(code, market, type, nullptr, -1, start, end, flag, 0);
    if ((type >= 106 && type <= 112) && sized > (1 << 24))
        std::abort(); // a list far beyond any market
    std::vector<uint8_t> out(Room(type, count, sized) + 64, 0);
    std::vector<int32_t> dates(static_cast<size_t>(std::max<int>(count, 1)));
    if (!in.empty()) {
        std::memcpy(out.data(), in.data(), std::min(in.size(), out.size() - 64));
        std::memcpy(dates.data(), in.data(), std::min(in.size(), dates.size() * 4));
    }
    const uintptr_t value = type == 103 && (pick & 2) ? reinterpret_cast<uintptr_t>(dates.data()) : pick;
    const int32_t got = PluginDataCallback(code, market, type, out.data(), count, start, end, flag, value);
    if (type >= 0 && type <= 11 && count != -1 && got > std::max<int>(count, 0))
        std::abort(); // more bars than asked for (-1 asks for the number)
    for (size_t i = out.size() - 64; i < out.size(); ++i)
        if (out[i] != 0)
            std::abort(); // written past the room
    OnPluginRequest(code, market, in.data(), static_cast<int32_t>(in.size()), type, 0, pick);
    // The same bytes as typed genie text.
    std::string text(reinterpret_cast<const char*>(in.data()), std::min<size_t>(in.size(), 20));
    int32_t candidates[400];
    MatchGenieStoreCandidates(text.c_str(), flag & 1, 50, candidates, 400, nullptr, 0);
    return 0;
}
