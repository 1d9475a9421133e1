// The market-data, extended-market and ranking parsers over an arbitrary
// body; the first byte picks the parser. The security handed to them has a
// code that may not become a file name, so nothing is written.

#include "terminal/link/HqProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Each input drives one case of a switch over the reply parsers of a single protocol object, with
// the bytes after the first as the reply body. The object, its sender and most output arrays are
// static, so they are set up once and whatever one input leaves in them is still there for the
// next. Both links share a sender that answers 0 and passes nothing on. No parsed value is
// checked, so a fault shows only as a crash or a sanitizer report.
class HqMarketNullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HqMarketNullSender sender;
    static CHqProtocol proto;
    // Init runs on the first input alone and its result is kept: if it does not return 1, every
    // later input returns early too.
    static bool ready = proto.Init(&sender, &sender) == 1;
    if (!ready || size < 1)
        return 0;
    // The copy has exactly the body's length, so the address sanitizer can report a read past its
    // end. A one-byte input gives a null pointer with length 0, which the parsers must accept.
    std::vector<uint8_t> body(data + 1, data + size);
    const uint8_t* b = body.empty() ? nullptr : body.data();
    const int n = static_cast<int>(body.size());
    // The six characters include dots and both path separators; the zeroed record supplies the
    // terminator after them.
    static StockRecord stock = [] {
        StockRecord r{};
        std::memcpy(r.code, "..\\x/.", 6);
        return r;
    }();
    // The array sizes here and the counts passed in the switch must change together.
    // GetRankingPage gets no count, so its nine panels rest on the declaration alone.
    static KeyedSnapshot keyed[8];
    static ListItem list[8];
    static MinutePoint block[240];
    static TickRecord ticks[16];
    static BidAskDetail details[4];
    static KLineBar bars[16];
    static HqDsKey dsKeys[8];
    static RankingPanel panels[9];
    static BigVolRecord big[8];
    QuoteSnapshot quote;
    ExtQuoteSupplement supplement;
    char reason[32];
    int32_t stamp;
    static L2Quote l2[4];
    static KeyedOrderQueue queues[4];
    static IntPair pairs[16];
    static float values[16];
    static IntQuad quads[16];
    static HqDsHeader dsHead;
    static ExtMarketTimes times[4];
    static ExtCodeRecord codes[4];
    static uint8_t brokers[38 * 4];
    static L2TradeRecord trades[16];
    static uint8_t block624[624];
    static HqPopularity popularity;
    float fvalue;
    HqDsKey key;
    int32_t value;
    uint16_t value16;
    // Bytes that differ by 40 pick the same case: 35 and 75 both reach GetPopularity. Remainders
    // 36 to 39 do nothing, so cases added there leave the choice for existing inputs unchanged.
    switch (data[0] % 40) {
    case 0: proto.GetStockQuote(b, n, &stock, &quote); break;
    case 1: proto.GetMultiQuote(b, n, keyed, 8); break;
    case 2: proto.GetListQuotes(b, n, list, 8); break;
    case 3: proto.GetMinuteTrend(b, n, &stock, block); break;
    case 4: proto.GetTicks(b, n, &stock, ticks, 16, true); break;
    case 5: proto.GetBidAskDetail(b, n, &stock, details, 4, true); break;
    case 6: proto.GetKLine(b, n, &stock, bars, 16, 4, 0); break;
    case 7: proto.GetDownloadData(b, n, &stock); break;
    case 8: proto.GetDsLoginReply(b, n, reason, sizeof reason); break;
    case 9: proto.GetDsQuote(b, n, &quote, &supplement); break;
    case 10: proto.GetDsMultiQuote(b, n, dsKeys, 8); break;
    case 11: proto.GetDsKLine(b, n, bars, 16, 4, 0x8000); break;
    case 12: proto.GetRankingPage(b, n, panels); break;
    case 13: proto.GetBigOrders(b, n, big, 8, &stamp); break;
    case 14: proto.GetL2Quotes(b, n, l2, 4); break;
    case 15: proto.GetL2OrderQueues(b, n, queues, 4); break;
    case 16: proto.GetHistMinuteTrend(b, n, &stock, block, &value, 20260101); break;
    case 17: proto.GetMinutePairSeries(b, n, 16, pairs); break;
    case 18: proto.GetMinuteValueSeries(b, n, &stock, 16, values); break;
    case 19: proto.GetHistTicks(b, n, &stock, ticks, 16, &value); break;
    case 20: proto.GetHistBidAskDetail(b, n, &stock, details, 4, &value16); break;
    case 21: proto.GetPriceVolumeTable(b, n, &stock, quads, 16); break;
    case 22: proto.GetHistPriceVolumeTable(b, n, &stock, quads, 16, &value); break;
    case 23: proto.GetSupplement(b, n, &stock); break;
    case 24: proto.GetBriefQuotes(b, n); break;
    case 25: proto.GetDsHeader(b, n, &dsHead); break;
    case 26: proto.GetDsTradeTimes(b, n, times, 4); proto.GetDsCodes(b, n, codes, 4); break;
    case 27: proto.GetDsTicks(b, n, ticks, 16); proto.GetDsPriceVolumeTable(b, n, quads, 16); break;
    case 28: proto.GetDsMinuteTrend(b, n, &key, block, 240); break;
    case 29: proto.GetDsHistMinuteTrend(b, n, &key, block, 240, &fvalue); break;
    case 30: proto.GetDsBrokerQueue(b, n, brokers, 4); break;
    case 31: proto.GetL2TickByTickHead(b, n, &stock, &value); break;
    case 32: proto.GetL2TickByTick(b, n, trades, 16, &value); break;
    case 33:
        proto.GetL2OrderRanking(b, n, block624);
        proto.GetL2CancelRanking(b, n, block624);
        proto.GetL2CumCancelRanking(b, n, block624);
        break;
    // Both outputs lie in the one 624-byte block: the second starts at byte 120, which leaves it
    // 504 bytes.
    case 34: proto.GetL2IndustryTurnover(b, n, &value, block624, block624 + 120); break;
    case 35: proto.GetPopularity(b, n, &popularity); break;
    default: break;
    }
    return 0;
}
