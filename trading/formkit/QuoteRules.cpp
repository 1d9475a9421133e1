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

float FieldFloat(const COrdicom& rows, int id)
{
    char text[64] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return float(std::atof(text));
}

std::string FieldText(const COrdicom& rows, int id, int size = 64)
{
    std::string text(size_t(size) + 1, '\0');
    rows.GetItemValueFromID(id, text.data(), size + 1, 0);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string RuleFormat(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

} // namespace

const QuotePanelIds& OrderFormQuoteIds()
{
    static const QuotePanelIds ids = [] {
        QuotePanelIds i;
        // ask 1 .. ask 5
        i.ask[0] = {0, 1215, 1223, 1219};
        i.ask[1] = {0, 1214, 1224, 1226};
        i.ask[2] = {0, 1213, 1225, 1227};
        i.ask[3] = {1508, 1233, 1530, 1531};
        i.ask[4] = {1509, 1526, 1527, 1528};
        // bid 1 .. bid 5
        i.bid[0] = {0, 1216, 1220, 1228};
        i.bid[1] = {0, 1217, 1221, 1229};
        i.bid[2] = {0, 1218, 1222, 1230};
        i.bid[3] = {1510, 1532, 1533, 1534};
        i.bid[4] = {1511, 1535, 1536, 1537};
        i.group = 1366;
        i.last = 1336;
        i.lastLabel = 1426;
        i.close = 1232;
        i.limitUp = 1211;
        i.limitDown = 1212;
        i.changeRate = 1816;
        i.change = 1081;
        i.bondBox = 1690;
        i.fullPrice = 1080;
        i.fullLabel = 1678;
        i.interest = 1078;
        i.interestLabel = 1679;
        i.settleLabel = 1013;
        i.settle = 1552;
        i.settleUnit = 1553;
        i.summaryBox = 1474;
        i.summaryText = 1473;
        return i;
    }();
    return ids;
}

void ReadQuoteLine(const COrdicom& rows, QuoteData& q)
{
    q = QuoteData {};
    q.close = FieldFloat(rows, 946);
    q.last = FieldFloat(rows, 949);
    q.interest = FieldFloat(rows, 948);
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = FieldFloat(rows, 910 + i);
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
        end += (static_cast<unsigned char>(name[end]) >= 0x81 && end + 1 < name.size()) ? 2 : 1;
        ++chars;
    }
    q.name = name.substr(0, end);
}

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

int BarWidth(float volume, float largest, int placeWidth)
{
    if (largest <= 0 || volume <= 0 || placeWidth <= 0)
        return 0;
    return int(double(volume) / double(largest) * placeWidth);
}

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

std::string ChangeRateText(float last, float close, const char* format)
{
    if (!(close > 0.01f && last > 0.01f))
        return {};
    return RuleFormat(format, (double(last) - close) / close * 100.0) + "%";
}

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
