/*
 * Stores the parts of gateway replies, finds single lines in them again and turns raw fields and
 * error codes into display text. AppendReplyPart copies each payload into a linked list,
 * OpenReplyPartLine loads one stored part into a COrdicom buffer and moves to a line, and
 * RevaluePositionRow uses that to work out a position at a new price. A list owns its payload
 * copies until FreeReplyParts releases them. The position and function lookups read g_wtDict, so
 * their results depend on the dictionary it holds.
 */
#include "trading/link/ReplyText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"

ReplyPartNode g_replyParts;
ReplyPartNode g_auxReplyParts;

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Scans in order and returns the first match. Null means the code has no entry, and the callers
// then choose their own fallback text.
const char* Lookup(const CodeText* table, size_t n, int code)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].code == code)
            return table[i].text;
    return nullptr;
}

// The number a raw field starts with: leading decimal digits, 0 without.
long LeadingNumber(const char* raw)
{
    long v = 0;
    for (const char* p = raw; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Stops long digit runs before v can overflow. What has been read by then is already
        // beyond the range FromTable looks up, so such a field is shown raw.
        if (v > 100000000L)
            break;
    }
    return v;
}

std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string Printf(const char* format, double v, const char* suffix)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, v, suffix);
    return buf;
}

const CodeText kMarketTexts[] = {{0, "深圳A股"}, {1, "上海A股"}, {2, "深圳B股"}, {3, "上海B股"},
                                 {12, "三板A股"}, {13, "三板B股"}, {14, "三板港币"}};
const CodeText kKindTexts[] = {{0, "买入"}, {1, "卖出"},         {2, "撤单"}, {3, "撤买"}, {4, "撤卖"},
                               {5, "定期定额申购"}, {6, "融券"}, {7, "还券"}, {8, "展期"}};
const CodeText kCurrencyTexts[] = {{0, "人民币"}, {1, "美元"}, {2, "港币"}};
const CodeText kOpenCloseTexts[] = {{0, "开仓"}, {1, "平仓"}, {2, "平今仓"}};
const CodeText kHedgeTexts[] = {{0, "投机"}, {1, "套期保值"}};

const CodeText kSecurityServerTexts[] = {
    {-108, "安全未知错误!"},
    {-107, "安全证书与资金帐号不匹配!"},
    {-106, "安全证书已冻结!"},
    {-105, "身份验证失败!"},
    {-104, "认证口令已取消!"},
    {-103, "该资金帐号未申请当前级别的安全服务!"},
    {-102, "安全帐户已被吊销,请用DirORE加密方式登录,重新申请!"},
    {-101, "安全服务已经申请!"},
    {-100, "安全服务器系统错误!"},
    {0, "操作成功完成!"},
    {1001, "无营业部列表."},
    {1002, "非法的营业部标识!"},
    {1003, "不能连接到安全服务器!"},
    {1004, "安全服务器接收超时,可能有网络故障,请再次点击确定按钮!"},
    {1005, "认证口令验证失败!"},
    {1006, "非法的客户证书!"},
    {1007, "不能连接到委托主站"},
    {1008, "向委托主站发送数据失败!"},
    {1009, "从委托主站接收数据失败!"},
    {1010, "系统不支持此种安全方式!"},
    {1011, "连接到营业部交易网关失败,请重试!"},
    {1012, "营业部密码错误!"},
    {1013, "修改营业部密码失败!"},
    {2001, "股东检验失败!"},
    {2002, "委托主站处理超时!"},
    {2003, "不合法的股东或交易密码!"},
    {3001, "动态口令卡调用参数非法!"},
    {3005, "动态口令卡调用参数非法!"},
    {3002, "动态口令卡系统出错!"},
    {3006, "动态口令卡系统出错!"},
    {3003, "动态口令卡网络出错!"},
    {3007, "动态口令卡网络出错!"},
    {3004, "动态口令卡认证请求被拒绝"},
    {3008, "动态口令卡修改口令出错!"},
    {3009, "动态口令卡认证请求被拒绝!"},
    {3010, "该帐号没有申请认证口令!"},
    {3011, "该帐号认证口令应该更改!"},
    {3012, "已申请了更高级别安全服务,必须以高的安全方式进入!"},
    {3013, "该帐号的认证口令已被冻结!"},
    {3014, "解冻失败!可能该帐号的认证口令没有被冻结"},
    {3015, "对应的安全级别已经申请,只能申请更高级别的安全服务!"},
    {3016, "服务器仅允许用其申请的最高安全级别登录系统!"},
    {3017, "服务器策略拒绝当前安全级别的操作!"},
    {3018, "数字证书正在等待审核,系统只能在审核完成后才能操作!"},
    {3019, "数字证书已经挂失,访问被拒绝!"},
    {3020, "数字证书已经被发布,服务器限制数字证书多次发布!"},
    {3021, "数字证书验证码错误,更新证书需要提交申请时的验证码!"},
    {3022, "用户安全数据库繁忙!"},
    {3023, "用户安全数据库存储过程错!"},
    {3024, "服务器正处于维护状态,拒绝帐户申请和用户信息修改!"},
    {3025, "不支持功能!"},
    {3026, "主数据库未就绪!"},
    {3027, "从数据库未就绪!"},
    {3028, "用户安全数据库存储过程返回失败!"},
    {3029, "数字证书已经审核并发布,需要立即下载!"},
    {3030, "系统拒绝使用不可信证书数字!"},
    {3031, "券商标识或者营业部编号未获授权,拒绝访问!"},
    {3032, "用户未获授权,拒绝访问!"},
    {3033, "网络错误!"},
};

template <size_t N>
std::string FromTable(const CodeText (&table)[N], long value, const char* raw)
{
    // The range check comes before the cast, because a long may not fit an int and could otherwise
    // land on a valid code.
    const char* t = value >= -1000000 && value <= 1000000 ? Lookup(table, N, int(value)) : nullptr;
    return t ? t : raw;
}

} // namespace

std::string FormatFieldValue(int fieldId, const char* raw)
{
    if (!raw)
        raw = "";
    switch (fieldId) {
    case 125:
        return FromTable(kMarketTexts, LeadingNumber(raw), raw);
    case 130:
        // Has to come before the number lookup: "A" has no leading digit, would count as 0 and be
        // shown as a purchase.
        if (std::strcmp(raw, "A") == 0)
            return "中签放弃";
        return FromTable(kKindTexts, LeadingNumber(raw), raw);
    case 132:
        return FromTable(kCurrencyTexts, LeadingNumber(raw), raw);
    case 513:
        return FromTable(kOpenCloseTexts, LeadingNumber(raw), raw);
    case 514:
        return FromTable(kHedgeTexts, LeadingNumber(raw), raw);
    case 212:
    case 541:
    case 545: {
        const double v = std::atof(raw);
        // Values from 1 up are shown as an amount in yuan, smaller ones as a rate. For field 212
        // the rate is per ten thousand, so 0.0003 becomes 3.000%oo; for 541 and 545 it is a
        // percentage, so 0.015 becomes 1.500%. The unit goes in as an argument, which keeps its
        // percent sign out of the format.
        if (v >= 1)
            return Printf("%.3f%s", v, "元");
        if (fieldId == 212)
            return Printf("%.3f%s", v * 10000, "%oo");
        return Printf("%.3f%s", v * 100, "%");
    }
    default:
        return raw;
    }
}

int IsNumericFieldId(int fieldId)
{
    static const int kIds[] = {98,  144, 145, 152, 153, 160, 162, 172, 200, 201, 202,
                               204, 205, 206, 210, 300, 301, 302, 303, 304, 350, 351};
    for (int id : kIds)
        if (id == fieldId)
            return 1;
    return 0;
}

int ContainsFieldId(const FieldIdSet& set, int fieldId)
{
    // Clamps the count to 0..31, so a bad count cannot carry the loop past the 31st id.
    const int n = set.count < 0 ? 0 : set.count > 31 ? 31 : set.count;
    for (int i = 0; i < n; ++i)
        if (set.ids[i] == fieldId)
            return 1;
    return 0;
}

// Compares two cells for sorting: kind 1 as whole numbers, 2 as text byte by byte, 3 as floats.
// Orders 1 and 3 sort upwards, 2 and 4 downwards, and an unknown kind or order makes all cells
// equal. "10" against "9" gives 1 as numbers but -1 as text, and order 2 turns each sign round.
int CompareCellTexts(const std::string& a, const std::string& b, int order, int kind)
{
    const std::string x = Trim(a);
    const std::string y = Trim(b);
    int sign = 0;
    if (kind == 1) {
        const long long p = std::strtoll(x.c_str(), nullptr, 10);
        const long long q = std::strtoll(y.c_str(), nullptr, 10);
        sign = p > q ? 1 : p < q ? -1 : 0;
    } else if (kind == 2) {
        const int c = std::strcmp(x.c_str(), y.c_str());
        sign = c > 0 ? 1 : c < 0 ? -1 : 0;
    } else if (kind == 3) {
        const float p = float(std::atof(x.c_str()));
        const float q = float(std::atof(y.c_str()));
        sign = p > q ? 1 : p < q ? -1 : 0;
    } else {
        return 0;
    }
    if (order == 1 || order == 3)
        return sign;
    if (order == 2 || order == 4)
        return -sign;
    return 0;
}

// Adds a copy of the payload at the end of the list and returns 1. The first part is kept in the
// head node itself, so a head without payload means an empty list. On 0, for bad input or lack of
// memory, the list is as it was, because both allocations come before any link is changed.
int AppendReplyPart(ReplyPartNode& head, const uint8_t* payload, int length, int totalRows, int rowsReceived)
{
    if (!payload || length <= 0 || length > CWtRequest::kReplyBufferSize - CWtRequest::kAppHeaderSize)
        return 0;
    uint8_t* copy = new (std::nothrow) uint8_t[size_t(length)];
    if (!copy)
        return 0;
    std::memcpy(copy, payload, size_t(length));
    ReplyPartNode* node = &head;
    if (head.payload) {
        node = new (std::nothrow) ReplyPartNode;
        if (!node) {
            delete[] copy;
            return 0;
        }
        ReplyPartNode* tail = head.last ? head.last : &head;
        tail->next = node;
    }
    node->totalRows = totalRows;
    node->rowsReceived = rowsReceived;
    node->length = length;
    node->payload = copy;
    node->next = nullptr;
    // The head remembers the tail, so appending needs no walk. After the first part it points to
    // the head itself, so a filled head must not be copied or moved to another address.
    head.last = node;
    return 1;
}

int CountReplyParts(const ReplyPartNode& head)
{
    if (!head.payload)
        return 0;
    int n = 0;
    for (const ReplyPartNode* p = &head; p; p = p->next)
        ++n;
    return n;
}

// Releases the payloads and the nodes after the head. The head belongs to the caller and is only
// reset, which leaves an empty list that can be filled again.
void FreeReplyParts(ReplyPartNode& head)
{
    ReplyPartNode* p = head.next;
    delete[] head.payload;
    while (p) {
        // The link must be read before its node is deleted.
        ReplyPartNode* next = p->next;
        delete[] p->payload;
        delete p;
        p = next;
    }
    head = ReplyPartNode();
}

void FreeReplyPartList()
{
    FreeReplyParts(g_replyParts);
}

void FreeAuxReplyPartList()
{
    FreeReplyParts(g_auxReplyParts);
}

int OpenReplyPartLine(const ReplyPartNode& head, COrdicom& buffer, int partAndLine, int replyStructure)
{
    const int part = partAndLine & 0xFFFF;
    const int line = int(uint32_t(partAndLine) >> 16);
    const ReplyPartNode* node = &head;
    for (int i = 0; i < part && node; ++i)
        node = node->next;
    if (!node || !node->payload)
        return 0;
    if (buffer.CreateStruct(replyStructure, node->payload, node->length) != 0)
        return 0;
    if (line > buffer.GetLineCount() || buffer.MoveToLine(line) != 0)
        return 0;
    return 1;
}

int OpenReplyPartLine(COrdicom& buffer, int partAndLine, int replyStructure)
{
    return OpenReplyPartLine(g_replyParts, buffer, partAndLine, replyStructure);
}

// Works out price, value and profit of one position row at a new price and returns the sign of the
// new profit. 0 also stands for a row that cannot be opened; valueChange, currency and the cell
// texts are then left alone, though the cell columns may already be set.
int RevaluePositionRow(double* valueChange, int* currency, int partAndLine, double newPrice, int columnsWanted,
                       PositionCell cells[3])
{
    constexpr int kPosition = 1115;
    const int fields = g_wtDict.GetFieldNum(kPosition);
    int found = 0;
    for (int i = 0; i < fields && found < columnsWanted; ++i) {
        const int id = g_wtDict.GetFieldID(kPosition, i);
        // Cells 0, 1 and 2 stand for price (203), value (205) and profit (204). Their columns come
        // from the dictionary, so they follow its field order. A field it lacks leaves the
        // caller's column as it was.
        const int slot = id == 203 ? 0 : id == 205 ? 1 : id == 204 ? 2 : -1;
        if (slot >= 0 && cells) {
            cells[slot].column = i;
            ++found;
        }
    }
    COrdicom row(nullptr);
    row.SetDict(&g_wtDict);
    if (!OpenReplyPartLine(row, partAndLine, kPosition))
        return 0;
    char text[199];
    // Each read overwrites the one shared text buffer, so the value is converted at once and the
    // code is copied into a string below.
    auto read = [&](int id) {
        row.GetItemValueFromID(id, text, sizeof(text), 0);
        return std::atof(text);
    };
    const double oldValue = read(205);
    // The whole holding is valued: the available quantity (201) leaves out
    // today's purchases, whose value would be lost on each refresh.
    const double quantity = read(200);
    const double oldProfit = read(204);
    row.GetItemValueFromID(140, text, sizeof(text), 0);
    const std::string code = text;
    const char* format = GetPriceDecimalsOfCode(code.c_str()) == 3 ? "%.3f" : "%.2f";
    // The numbers match kCurrencyTexts: 0 yuan, 1 US dollar, 2 Hong Kong dollar. A market outside
    // these cases leaves the caller's value unchanged, so it should be set beforehand.
    if (currency) {
        switch (GetMarketTypeOfCode(code.c_str())) {
        case 0:
        case 1:
        case 12:
            *currency = 0;
            break;
        case 3:
        case 13:
            *currency = 1;
            break;
        case 2:
        case 14:
            *currency = 2;
            break;
        default:
            break;
        }
    }
    // The profit moves by the same amount as the value, so no cost price is needed. With 1000
    // shares, an old value of 10000 and an old profit of 500, a price of 10.5 gives value 10500,
    // change 500 and profit 1000.
    const double newValue = quantity * newPrice;
    const double change = newValue - oldValue;
    const double newProfit = oldProfit + change;
    if (valueChange)
        *valueChange = change;
    if (cells) {
        std::snprintf(cells[0].text, sizeof(cells[0].text), format, newPrice);
        std::snprintf(cells[1].text, sizeof(cells[1].text), format, newValue);
        std::snprintf(cells[2].text, sizeof(cells[2].text), format, newProfit);
    }
    const float p = float(newProfit);
    return p > 0 ? 1 : p < 0 ? -1 : 0;
}

// A function counts as supported when the dictionary has a structure whose id is the function
// number.
int IsWtFunctionSupported(short functionNumber)
{
    const int n = g_wtDict.GetStructNum();
    for (int i = 0; i < n; ++i)
        if (g_wtDict.GetStructID(i) == functionNumber)
            return 1;
    return 0;
}

const char* GetGatewayErrorText(int code)
{
    switch (code) {
    case -5:
        return "连接柜台失败!";
    case -4:
        return "你的帐号被冻结!";
    case -3:
    case -2:
    case -1:
        return "交易网关配置或调度错误!";
    default:
        return "未知错误!";
    }
}

const char* GetSecurityServerErrorText(int code)
{
    // Code 0 has an entry too, so success gives its own text and not the fallback.
    const char* t = Lookup(kSecurityServerTexts, std::size(kSecurityServerTexts), code);
    return t ? t : "未知错误";
}

// Cuts a price text at its last character that is neither digit nor dot, so "12x3" becomes "12".
// Surplus decimals are then dropped without rounding: "9.999" becomes "9.99" unless the format is
// exactly "%.3f", which keeps three.
std::string TrimPriceText(const std::string& text, const std::string& format)
{
    std::string s = text;
    for (size_t i = s.size(); i > 0; --i) {
        const char c = s[i - 1];
        if (!((c >= '0' && c <= '9') || c == '.')) {
            s.resize(i - 1);
            break;
        }
    }
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        const size_t keep = format == "%.3f" ? 3 : 2;
        if (s.size() > dot + 1 + keep)
            s.resize(dot + 1 + keep);
    }
    return s;
}

std::string IntToCString(int value)
{
    // Room for the longest int, 11 characters with its sign, and the zero. The buffers of the two
    // functions below are sized the same way for their types.
    char b[16];
    std::snprintf(b, sizeof(b), "%d", value);
    return b;
}

std::string LongToCString(long value)
{
    char b[24];
    std::snprintf(b, sizeof(b), "%ld", value);
    return b;
}

std::string UShortToCString(unsigned short value)
{
    char b[8];
    std::snprintf(b, sizeof(b), "%u", unsigned(value));
    return b;
}

std::string PriceToCString(float value, int decimals)
{
    char b[64];
    // Any count other than 2 prints three decimals. Unlike TrimPriceText this rounds, so 9.999
    // with 2 decimals gives 10.00.
    std::snprintf(b, sizeof(b), decimals == 2 ? "%.2f" : "%.3f", double(value));
    return b;
}

std::string FormatLong(long value)
{
    return LongToCString(value);
}
