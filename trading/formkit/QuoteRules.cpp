// The quote panel's rules without its window: the ids, reading answer 103,
// volumes, prices of the trace index, colours, limits and change texts.
// Kept out of the batches so that readers of answers need no windows.
#include "trading/formkit/QuotePanel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/CodeClassify.h"

namespace formkit {

namespace {

constexpr COLORREF kRuleRed = RGB(255, 0, 0);
constexpr COLORREF kRuleGreen = RGB(0, 128, 0);
constexpr COLORREF kRuleBlack = RGB(0, 0, 0);

// The buffer starts zeroed, so a field that nothing is written to reads as 0; so does text that
// doesn't begin with a number.
float FieldFloat(const COrdicom& rows, int id)
{
    char text[64] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return float(std::atof(text));
}

// Reads up to size characters; the string is made one byte longer for the terminator, then cut
// back at the first zero byte so that no padding stays in the result.
std::string FieldText(const COrdicom& rows, int id, int size = 64)
{
    std::string text(size_t(size) + 1, '\0');
    rows.GetItemValueFromID(id, text.data(), size + 1, 0);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The format must hold exactly one floating-point conversion, as v is the only argument; a result
// longer than 63 characters is cut.
std::string RuleFormat(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

} // namespace

namespace {

// One set of ids: per level (ask 1 .. 5, then bid 1 .. 5) its price, bar
// place and volume, and the price fields above the levels.
struct QuoteIdSet {
    int price[10], bar[10], volume[10];
    int last, close, limitUp, limitDown, fullPrice;
};

// Each array runs ask 1 to 5, then bid 1 to 5, and one position means the same level in all three.
// Position 0 here is ask 1 with price 1215, bar 1223 and volume 1219.
constexpr QuoteIdSet kSellIds {{1215, 1214, 1213, 1233, 1526, 1216, 1217, 1218, 1532, 1535},
                               {1223, 1224, 1225, 1530, 1527, 1220, 1221, 1222, 1533, 1536},
                               {1219, 1226, 1227, 1531, 1528, 1228, 1229, 1230, 1534, 1537},
                               1336, 1232, 1211, 1212, 1080};
constexpr QuoteIdSet kBuyIds {{1165, 1164, 1163, 1162, 1169, 1166, 1167, 1168, 1633, 1634},
                              {1174, 1175, 1176, 1631, 1630, 1171, 1172, 1173, 1635, 1636},
                              {1170, 1177, 1178, 1180, 1629, 1181, 1182, 1183, 1637, 1191},
                              1603, 1079, 1593, 1077, 1080};
constexpr QuoteIdSet kLotsIds {{1341, 1340, 1339, 1702, 1691, 1342, 1343, 1344, 1696, 1699},
                               {1349, 1350, 1351, 1694, 1692, 1346, 1347, 1348, 1697, 1700},
                               {1345, 1352, 1353, 1695, 1693, 1354, 1355, 1356, 1698, 1701},
                               1363, 1358, 1337, 1338, 1607};

// Splits the ten-element arrays into the two sides. With kSellIds, k = 0 gives ask 1 the ids 1215,
// 1223 and 1219, and bid 1 the ids 1216, 1220 and 1228. Row labels exist for levels 4 and 5 only,
// and without settlement the three settle ids keep the defaults of QuotePanelIds.
QuotePanelIds MakeQuoteIds(const QuoteIdSet& set, bool rowLabels, bool settlement)
{
    QuotePanelIds i;
    for (int k = 0; k < 5; ++k) {
        i.ask[k] = {0, set.price[k], set.bar[k], set.volume[k]};
        i.bid[k] = {0, set.price[5 + k], set.bar[5 + k], set.volume[5 + k]};
    }
    if (rowLabels) {
        i.ask[3].label = 1508;
        i.ask[4].label = 1509;
        i.bid[3].label = 1510;
        i.bid[4].label = 1511;
    }
    i.group = 1366;
    i.last = set.last;
    i.lastLabel = 1426;
    i.close = set.close;
    i.limitUp = set.limitUp;
    i.limitDown = set.limitDown;
    i.changeRate = 1816;
    i.change = 1081;
    i.bondBox = 1690;
    i.fullPrice = set.fullPrice;
    i.fullLabel = 1678;
    i.interest = 1078;
    i.interestLabel = 1679;
    if (settlement) {
        i.settleLabel = 1013;
        i.settle = 1552;
        i.settleUnit = 1553;
    }
    i.summaryBox = 1474;
    i.summaryText = 1473;
    return i;
}

} // namespace

// The tables are built on the first call and live until the program ends, so the reference may be
// kept. Buy, Exercise and Fund share the same ids and differ only in row labels and settlement
// fields; a value outside the switch gets the sell table.
const QuotePanelIds& OrderQuoteIds(QuoteLayout layout)
{
    static const QuotePanelIds sell = MakeQuoteIds(kSellIds, true, true);
    static const QuotePanelIds buy = MakeQuoteIds(kBuyIds, false, true);
    static const QuotePanelIds exercise = MakeQuoteIds(kBuyIds, false, false);
    static const QuotePanelIds fund = MakeQuoteIds(kBuyIds, true, false);
    static const QuotePanelIds lots = MakeQuoteIds(kLotsIds, false, true);
    switch (layout) {
    case QuoteLayout::Buy: return buy;
    case QuoteLayout::Exercise: return exercise;
    case QuoteLayout::Fund: return fund;
    case QuoteLayout::Lots: return lots;
    case QuoteLayout::Sell: break;
    }
    return sell;
}

// The whole record is reset first, so nothing of an earlier quote survives. Levels lie on
// consecutive ids, with i = 0 for level 1: bid volumes from 900, bid prices from 910, ask volumes
// from 920 and ask prices from 930.
void ReadQuoteLine(const COrdicom& rows, QuoteData& q)
{
    q = QuoteData {};
    q.close = FieldFloat(rows, 946);
    q.last = FieldFloat(rows, 949);
    q.interest = FieldFloat(rows, 948);
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = FieldFloat(rows, 910 + i);
        // Read as a whole number, so anything from a decimal point on is dropped; as a float it is
        // exact up to 16777216.
        q.bidVolume[i] = float(std::atol(FieldText(rows, 900 + i).c_str()));
        q.askPrice[i] = FieldFloat(rows, 930 + i);
        q.askVolume[i] = float(std::atol(FieldText(rows, 920 + i).c_str()));
    }
    q.limitsInQuote = std::atoi(FieldText(rows, 956).c_str());
    q.limitUp = FieldText(rows, 940);
    q.limitDown = FieldText(rows, 941);
    q.changeRate = FieldText(rows, 954);
    q.change = FieldText(rows, 955);
    // At most 8 characters of the name, cut at a whole character.
    const std::string name = FieldText(rows, 141, 200);
    size_t end = 0;
    int chars = 0;
    while (end < name.size() && chars < 8) {
        // A byte from 0x81 up starts a two-byte character. One standing last counts as a single
        // byte, which keeps end within the name. One ASCII letter followed by nine two-byte
        // characters is cut at 1 + 7 * 2 = 15 bytes.
        end += (static_cast<unsigned char>(name[end]) >= 0x81 && end + 1 < name.size()) ? 2 : 1;
        ++chars;
    }
    q.name = name.substr(0, end);
}

// The place reported is 0 to 4 for bids and 5 to 9 for asks, or -1 when no volume is above 0.
// Equal volumes keep the first one met: the lower level, and the bid before the ask within a
// level. A null which is allowed.
float LargestVolume(const QuoteData& q, int* which)
{
    float largest = 0;
    int at = -1;
    for (int i = 0; i < 5; ++i) {
        if (q.bidVolume[i] > largest) {
            largest = q.bidVolume[i];
            at = i;
        }
        if (q.askVolume[i] > largest) {
            largest = q.askVolume[i];
            at = 5 + i;
        }
    }
    if (which)
        *which = at;
    return largest;
}

// The fraction is cut off: volume 300 against a largest of 1200 in a place 80 wide gives 20. The
// bar stays inside its place only if largest is at least volume, as the result of LargestVolume
// is.
int BarWidth(float volume, float largest, int placeWidth)
{
    if (largest <= 0 || volume <= 0 || placeWidth <= 0)
        return 0;
    return int(double(volume) / double(largest) * placeWidth);
}

// The index counts down the panel from ask 5 to ask 1, then from bid 1 to bid 5: 0 reads
// askPrice[4], 4 reads askPrice[0] and 5 reads bidPrice[0]. This is not the numbering
// LargestVolume reports. An index outside 0 to 9 or an empty level takes the fallback below, and 0
// comes back when that is empty too.
float ProposedPrice(const QuoteData& q, int index)
{
    float price = 0;
    if (index >= 0 && index <= 4)
        price = q.askPrice[4 - index];
    else if (index >= 5 && index <= 9)
        price = q.bidPrice[index - 5];
    if (price == 0) {
        // The last price, else the previous close.
        if (q.last > 0.001f)
            price = q.last;
        else if (q.close > 0.001f)
            price = q.close;
    }
    return price;
}

COLORREF PriceColour(float price, float close)
{
    if (price > close)
        return kRuleRed;
    if (price < close)
        return kRuleGreen;
    return kRuleBlack;
}

// A bondKind of 0 or more gets a fixed wide range, and name, code, market and close are not looked
// at; for the rest the last argument picks the upper (1) or lower (0) limit.
QuoteLimits ComputeLimits(const std::string& name, const std::string& code, int market, float close, int bondKind)
{
    QuoteLimits l;
    if (bondKind >= 0) {
        l.up = 99999.99f;
        l.down = 0.01f;
        return l;
    }
    l.up = CalcOrderLimitPrice(name.c_str(), code.c_str(), market, close, 1);
    l.down = CalcOrderLimitPrice(name.c_str(), code.c_str(), market, close, 0);
    return l;
}

// Empty unless both prices are above 0.01, which also keeps the division off a zero close. With
// "%.2f", last 10.5 and close 10 give "5.00%". The percent sign is added here, so the format must
// not bring its own.
std::string ChangeRateText(float last, float close, const char* format)
{
    if (!(close > 0.01f && last > 0.01f))
        return {};
    return RuleFormat(format, (double(last) - close) / close * 100.0) + "%";
}

// Signed difference under the same condition as the rate: last 9.5 and close 10 give "-0.50" with
// "%.2f".
std::string ChangeText(float last, float close, const char* format)
{
    if (!(close > 0.01f && last > 0.01f))
        return {};
    return RuleFormat(format, double(last) - close);
}

std::string PriceText(float value, const char* format)
{
    return value > 0 ? RuleFormat(format, value) : std::string();
}

} // namespace formkit
