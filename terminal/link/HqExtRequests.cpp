// Extended-market requests on link 1: the enciphered login, quotes in the
// fixed-width records of 160 or 300 bytes, and K-lines.

#include "terminal/link/HqProtocol.h"

#include "terminal/core/StockDataStore.h"
#include "terminal/core/TradeClock.h"

#include "shared/Blowfish.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int kDsItem = 160;
constexpr int kDsItemWithSupplement = 300;

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// Length of one extended snapshot item at p (avail bytes), 0 when cut off.
int DsItemLength(const uint8_t* p, int avail)
{
    if (avail < kDsItem)
        return 0;
    int32_t more;
    std::memcpy(&more, p + 10 + 146, 4);
    if (!more)
        return kDsItem;
    return avail >= kDsItemWithSupplement ? kDsItemWithSupplement : 0;
}

// Stores the quote of one item for the security it names; the security
// when found.
StockRecord* StoreDsItem(const uint8_t* p, int itemLength, QuoteSnapshot* quote, ExtQuoteSupplement* supplement)
{
    std::memcpy(quote, p + 10, sizeof *quote);
    const bool withSupplement = itemLength == kDsItemWithSupplement;
    if (supplement) {
        std::memset(supplement, 0, sizeof *supplement);
        if (withSupplement)
            std::memcpy(supplement, p + kDsItem, sizeof *supplement);
    }
    CStockDataStore* store = StockStore();
    if (!store)
        return nullptr;
    char code[10] = {};
    std::memcpy(code, p + 1, 9);
    StockRecord* stock = store->FindExtStock(p[0], code);
    if (!stock)
        return nullptr;
    ExtQuoteSupplement extra{};
    if (withSupplement)
        std::memcpy(&extra, p + kDsItem, sizeof extra);
    store->SetExtQuote(stock, quote, withSupplement ? &extra : nullptr);
    return stock;
}

std::string& DsServerText()
{
    static std::string text;
    return text;
}

} // namespace

std::string& DsLoginKey()
{
    static std::string key = "VOLMAR19970412_KEPNU";
    return key;
}

int CHqProtocol::ReqDsLogin(const char* user, const char* password, uint8_t a, uint8_t b, uint8_t c)
{
    uint8_t* body = Begin(9300, 82);
    if (!body)
        return 0;
    uint8_t* block = body + 2;
    if (user)
        std::memcpy(block, user, strnlen(user, 49));
    if (password)
        std::memcpy(block + 50, password, strnlen(password, 19));
    block[70] = 1;
    const float version = 1.3f;
    std::memcpy(block + 71, &version, 4);
    block[75] = c;
    block[76] = a;
    block[77] = b;
    const std::string& key = DsLoginKey();
    const CBlowfish bf(key.data(), static_cast<uint16_t>(std::min<size_t>(key.size(), 56)));
    bf.EncryptBuffer(block, 80);
    return SendBuilt(1);
}

int CHqProtocol::GetDsLoginReply(const uint8_t* body, int length, char* reason, int capacity)
{
    if (reason && capacity > 0)
        reason[0] = 0;
    if (!body || length < 1)
        return 0;
    if (body[0] == 0) {
        if (reason && capacity > 0 && length > 3) {
            const size_t n = strnlen(reinterpret_cast<const char*>(body + 3),
                                     std::min<size_t>(static_cast<size_t>(length - 3), size_t(capacity - 1)));
            std::memcpy(reason, body + 3, n);
            reason[n] = 0;
        }
        return 0;
    }
    if (length < 61)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int32_t offset =
        ((body[58] - local.tm_hour) * 60 + body[57] - local.tm_min) * 60 + body[60] - local.tm_sec;
    SetDsClockOffset(offset > 3600 ? 0 : offset);
    DsServerText().clear();
    if (length > 183)
        DsServerText().assign(reinterpret_cast<const char*>(body + 183),
                              strnlen(reinterpret_cast<const char*>(body + 183), static_cast<size_t>(length - 183)));
    return 1;
}

int CHqProtocol::ReqDsQuote(int market, const char* code)
{
    uint8_t* b = Begin(9210, 12);
    if (!b || !code)
        return 0;
    b[2] = static_cast<uint8_t>(market);
    std::memcpy(b + 3, code, strnlen(code, 8));
    return SendBuilt(1);
}

int CHqProtocol::ReqDsMultiQuote(const HqDsKey* keys, int count)
{
    if (!keys || count <= 0)
        return 0;
    count = std::min(count, (kSendBufferSize - 4) / 10);
    uint8_t* b = Begin(9211, std::max(14, 4 + 10 * count));
    if (!b)
        return 0;
    Put16(b + 2, static_cast<uint32_t>(count));
    std::memcpy(b + 4, keys, 10 * static_cast<size_t>(count));
    return SendBuilt(1);
}

int CHqProtocol::GetDsQuote(const uint8_t* body, int length, QuoteSnapshot* quote, ExtQuoteSupplement* supplement)
{
    if (!body || !quote)
        return 0;
    const int itemLength = DsItemLength(body, length);
    if (!itemLength)
        return 0;
    StoreDsItem(body, itemLength, quote, supplement);
    return 1;
}

int CHqProtocol::GetDsMultiQuote(const uint8_t* body, int length, HqDsKey* out, int maxKeys)
{
    if (!body || length < 2)
        return 0;
    const int n = body[0] | body[1] << 8;
    int pos = 2, written = 0;
    for (int i = 0; i < n; ++i) {
        const int itemLength = DsItemLength(body + pos, length - pos);
        if (!itemLength)
            break;
        if (out && written < maxKeys)
            std::memcpy(&out[written++], body + pos, sizeof(HqDsKey));
        QuoteSnapshot quote;
        StoreDsItem(body + pos, itemLength, &quote, nullptr);
        pos += itemLength;
    }
    return written;
}

int CHqProtocol::ReqDsKLine(int market, const char* code, int period, int multiple, int32_t first, int count)
{
    uint8_t* b = Begin(9215, 22);
    if (!b || !code)
        return -1;
    b[2] = static_cast<uint8_t>(market);
    std::memcpy(b + 3, code, strnlen(code, 8));
    Put16(b + 12, static_cast<uint32_t>(period));
    Put16(b + 14, static_cast<uint32_t>(multiple));
    Put32(b + 16, static_cast<uint32_t>(first));
    Put16(b + 20, static_cast<uint32_t>(count));
    return SendBuilt(1) ? 1 : 0;
}

int CHqProtocol::GetDsKLine(const uint8_t* body, int length, KLineBar* out, int maxBars, int /*period*/,
                            int /*flags*/)
{
    if (!body || length < 20 || !out || maxBars <= 0)
        return 0;
    const int n = std::min({body[18] | body[19] << 8, maxBars, (length - 20) / 32});
    std::memcpy(out, body + 20, 32 * static_cast<size_t>(std::max(n, 0)));
    for (int i = 2; i < n; ++i) {
        const KLineBar& b = out[i];
        if (b.open < 0.0001f || b.high < 0.0001f || b.low < 0.0001f || b.close < 0.0001f) {
            const float close = out[i - 1].close;
            std::memset(&out[i], 0, sizeof out[i]);
            out[i].open = out[i].high = out[i].low = out[i].close = close;
        }
    }
    return std::max(n, 0);
}
