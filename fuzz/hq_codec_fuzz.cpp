// The quote number codec and every reply item decoder over arbitrary bytes:
// the first byte picks the decoder and a count, the rest is the body.

#include "terminal/link/HqCodec.h"

#include "terminal/market/StockRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every number of the input, back to back.
    for (size_t at = 0; at < size;) {
        double v;
        const int used = DecodeVarint(&v, data + at, size - at);
        if (used <= 0)
            break;
        at += static_cast<size_t>(used);
    }
    if (size < 2)
        return 0;
    const int pick = data[0] % 16;
    const int count = data[1] % 64;
    // The body is copied to a buffer of its own size so that any read past
    // it is caught.
    std::vector<uint8_t> body(data + 2, data + size);
    CHqReader in(body.data(), body.size());
    StockRecord stock{};
    std::memcpy(stock.code, data[1] & 1 ? "999999" : "000001", 7);
    stock.market = 1;
    stock.priceDecimals = static_cast<uint8_t>(data[1] % 5);
    static KeyedSnapshot keyed[1];
    static ListItem item;
    static L2Quote l2;
    static KeyedOrderQueue queue;
    static MinutePoint minutes[64];
    static IntPair pairs[64];
    static float values[64];
    static SupplementRecord supplement;
    static TickRecord ticks[64];
    static L2TradeRecord trades[64];
    static BidAskDetail details[64];
    static IntQuad quads[64];
    static KLineBar bars[64];
    BriefQuote brief;
    uint8_t market;
    char code[7];
    while (in.Ok() && in.Remaining() > 0) {
        const size_t before = in.Pos();
        switch (pick) {
        case 0: DecodeSnapshot(in, &keyed[0].quote, true, true); break;
        case 1: DecodeKeyedSnapshot(in, keyed, false, false); break;
        case 2: DecodeListItem(in, &item, true); break;
        case 3: DecodeL2Quote(in, &l2); break;
        case 4: DecodeOrderQueue(in, &queue); break;
        case 5: DecodeBriefQuote(in, &market, code, &brief); break;
        case 6: DecodeMinuteSeries(in, minutes, data[1] % 5, "999999", 1, count, data[1] & 2); break;
        case 7: DecodeIntPairs(in, pairs, count); break;
        case 8: DecodeValueSeries(in, values, "000001", 1, count); break;
        case 9: DecodeSupplement(&stock, in, &supplement); break;
        case 10: DecodeTicks(in, ticks, data[1] % 5, count, data[1] & 2, data[1] & 4); break;
        case 11: DecodeL2Trades(in, trades, count); break;
        case 12: DecodeBidAskDetails(&stock, in, details, count); break;
        case 13: DecodeIntQuads(&stock, in, quads, count); break;
        case 14: DecodeKLineBars(&stock, in, bars, count, data[1] & 2); break;
        default:
            if (in.Remaining() >= kCodeRecordSize) {
                DecodeCodeRecord(in.Here(), &stock);
                in.Skip(kCodeRecordSize);
            } else {
                in.Fail();
            }
            break;
        }
        if (in.Pos() == before)
            break; // a decoder with nothing to read
    }
    return 0;
}
