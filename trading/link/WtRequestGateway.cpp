// Gateway requests: the application header and a payload packed against
// the field dictionary.

#include <cstdio>
#include <cstring>
#include <string>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtRequestParts.h"
#include "trading/link/WtSession.h"

using namespace wtreq;

// The marks are bits to be combined, and each sender picks its own set. The constructor acts on
// kMarkB, kMarkS, kMarkR and kNoCommon, Account on kMarkY and Send on kNoEcho. A message with
// marks 0 still gets the common fields and the echo fields, but no bank code and no current
// shareholder.
enum GatewayMarks : unsigned {
    kMarkY = 1,      // account marker rule on field 120
    kMarkB = 2,      // session bank code
    kMarkS = 4,      // market and shareholder of the current entry
    kMarkR = 8,      // goes out during a reconnection too
    kNoCommon = 16,  // the common fields are the member's own
    // Send then skips AddSessionEchoFields, so the payload holds just the fields set through this
    // class. Login and SendFields use it.
    kNoEcho = 32,
};

// One gateway message being built in the request buffer.
class WtGatewayMessage {
public:
    // Opens the request and fills in what the marks ask for, so a sender only adds its own fields
    // and calls Send. The function number selects the record layout and goes into the header,
    // while tag and subTag are handed to Begin alone. That is why one function can serve several
    // senders: 104 goes out under 804, 813, 832, 884 and 916. After any failure m_ok is false, the
    // setters do nothing and Send returns 0, so senders need no checks of their own.
    WtGatewayMessage(CWtRequest& request, HWND form, int function, uint16_t tag, uint16_t subTag, unsigned marks,
                     uint16_t protocolTag = 1650)
        : m_req(request), m_function(function), m_marks(marks), m_ord(nullptr)
    {
        // The second argument is true unless kMarkR is set. When Begin fails the constructor
        // returns without releasing the slot, unlike the failures further down, which come after a
        // successful Begin.
        if (!m_req.Begin(form, !(marks & kMarkR), tag, subTag))
            return;
        WriteWtAppHeader(m_req.requestBuffer, protocolTag, uint16_t(function));
        m_ord.SetDict(&g_wtDict);
        // The record is packed straight into the request buffer behind the first 27 bytes, the
        // last four of which (23 to 26) hold the payload length that Send fills in. The dictionary
        // has to be set before the structure is created. Both calls return 0 on success, and
        // InitBuffer runs only if CreateStruct succeeded.
        if (m_ord.CreateStruct(function, m_req.requestBuffer + 27, CWtRequest::kPayloadCapacity) != 0 ||
            m_ord.InitBuffer() != 0) {
            ReleaseRequestSlot();
            return;
        }
        // Must be set before the first field, because Text and Password ignore calls while it is
        // false. The Password call below can clear it again, and the fields after it are then
        // skipped.
        m_ok = true;
        if (!(marks & kNoCommon)) {
            Text(1204, g_wtSession.clientAddress.c_str());
            Text(102, g_wtSession.branchCode.c_str());
            Account(g_wtSession.customerAccount.c_str());
            Password(134, g_wtSession.tradePassword);
            // The bank code needs both the mark and the session's sendBankCode setting. Senders
            // that take a bank from the caller set field 1101 again later, after this value.
            if ((marks & kMarkB) && g_wtSession.sendBankCode)
                Text(1101, g_wtSession.bankCode.c_str());
        }
        if (marks & kMarkS) {
            // Without a current shareholder entry, fields 125 and 123 are simply left out and the
            // message still goes.
            if (const ShareholderEntry* e = g_wtSession.CurrentShareholder()) {
                Int(125, e->market);
                Text(123, FixedText(e->code, sizeof(e->code)));
            }
        }
    }

    bool ok() const { return m_ok; }

    // The other setters, apart from Password, end up here, so this is the one place that checks
    // m_ok for them and turns a null text into an empty one. A null argument therefore still sets
    // the field, to an empty value.
    void Text(int id, const char* text)
    {
        if (m_ok)
            m_ord.SetItemValue(id, text ? text : "", 0);
    }
    void Int(int id, int value) { Text(id, IntToCString(value).c_str()); }
    void Byte(int id, uint8_t value) { Int(id, int(value)); }
    // The number of decimals follows from the security code, so the code passed must be the one
    // the price belongs to. A null code is looked up as an empty one.
    void Price(int id, float value, const char* code)
    {
        Text(id, PriceToCString(value, GetPriceDecimalsOfCode(code ? code : "")).c_str());
    }
    // Deciphers the record into a stack buffer just long enough to hand it to the packer. On
    // failure it clears m_ok before releasing the slot, so a second Password call returns at the
    // top and cannot release the slot again, and Send returns 0.
    void Password(int id, const SecurePwdRecord& record)
    {
        if (!m_ok)
            return;
        char clear[64];
        if (RevealPassword(record, clear, sizeof(clear)) < 0) {
            // A record that does not decipher cannot be sent.
            m_ok = false;
            ReleaseRequestSlot();
        } else {
            m_ord.SetItemValue(id, clear, 1);
            // Remembered for Send, which passes it to Finish so that a buffer holding a password
            // is treated differently from an ordinary one.
            m_secret = true;
        }
        // Runs on both branches, so the stack copy is cleared after a failed decipher as well.
        Wipe(clear, sizeof(clear));
    }
    // The market and code of a shareholder account.
    void Holder(int market, const char* shareholder)
    {
        Int(125, market);
        Text(123, shareholder);
    }
    // Drops one leading Y if the message has kMarkY and the session's stripAccountMarker is 1:
    // "Y1234" goes out as "1234", but unchanged when either condition is missing. An empty account
    // is fine, since its first character is the terminator. The pointer must not be null, because
    // it is read before Text can replace it.
    void Account(const char* account)
    {
        if ((m_marks & kMarkY) && account[0] == 'Y' && g_wtSession.stripAccountMarker == 1)
            ++account;
        Text(120, account);
    }
    // Market and code of a shareholder entry; false when there is none.
    bool Shareholder(int index, int marketId, int codeId)
    {
        // The index must lie below both the session's count and kMaxShareholders, so a count above
        // the maximum does not widen the range that may be read.
        if (index < 0 || index >= g_wtSession.shareholderCount || index >= kMaxShareholders)
            return false;
        const ShareholderEntry& e = g_wtSession.shareholders[index];
        if (marketId)
            Int(marketId, e.market);
        if (codeId)
            Text(codeId, FixedText(e.code, sizeof(e.code)));
        return true;
    }
    // Translates a position in g_fundCompanyCodes into the code for field 426. A negative or too
    // large position leaves the field out. The sign is tested first because a negative number cast
    // to size_t would become a huge one.
    void FundCompany(int company)
    {
        if (company >= 0 && size_t(company) < g_fundCompanyCodes.size())
            Text(426, g_fundCompanyCodes[size_t(company)].c_str());
    }

    // Completes the message in a fixed order: echo fields, then AddLine to pack the values, then
    // the length, which is known only after packing. A return of 0 means nothing was sent, either
    // because the message had already failed or because packing did.
    int Send()
    {
        if (!m_ok)
            return 0;
        // The echo fields are part of the same record, so they have to be added before AddLine
        // closes it.
        if (!(m_marks & kNoEcho))
            AddSessionEchoFields(&m_ord, m_function);
        if (m_ord.AddLine() != 0) {
            // The values do not fit the request's payload.
            Wipe(m_req.requestBuffer, CWtRequest::kRequestBufferSize);
            ReleaseRequestSlot();
            return 0;
        }
        const int used = m_ord.GetUsedBufferLen();
        // The length field counts the payload alone, whereas Finish takes the whole size. With 100
        // bytes used, 100 is written at offset 23 and Finish gets 127.
        Put32(m_req.requestBuffer + 23, uint32_t(used));
        // A packed password is clear text in the buffer: it does not stay.
        return m_req.Finish(27 + used, m_secret);
    }

private:
    // A record's text field that may fill its array without a terminator.
    const char* FixedText(const char* field, size_t size)
    {
        m_scratch.assign(field, strnlen(field, size));
        return m_scratch.c_str();
    }

    CWtRequest& m_req;
    int m_function;
    unsigned m_marks;
    COrdicom m_ord;
    // True from the moment the record is ready until a password fails to decipher. While it is
    // false nothing is added and nothing is sent.
    bool m_ok = false;
    bool m_secret = false;
    // Backs the pointer returned by FixedText, which would dangle if the string were local to that
    // method.
    std::string m_scratch;
};

// Built by hand, because WtGatewayMessage packs against g_wtDict and this request carries no
// packed record. The false given to Begin is what a kMarkR message passes too, so it may also go
// out during a reconnection.
int CWtRequest::SendGetDictionary(HWND form)
{
    if (!Begin(form, false, 802, 855))
        return 0;
    WriteWtAppHeader(requestBuffer, g_wtSession.relayMode == 2 ? 1651 : 1650, 1);
    // The payload length is 0, while the size passed to Finish is 28, one byte more than the 27 in
    // front of a payload.
    Put32(requestBuffer + 23, 0);
    return Finish(28, false);
}

// Sets its own common fields through kNoCommon, because account and password come from the caller
// and not from the session. The account goes out unchanged in both 120 and 123, since Text does
// not apply the Y rule of Account. The password records are taken by value, so wiping them clears
// this method's copies and not the caller's.
int CWtRequest::SendLogin(HWND form, int accountKind, const char* account, SecurePwdRecord tradePassword,
                          SecurePwdRecord secondPassword, short secondKind)
{
    WtGatewayMessage m(*this, form, 100, 802, 842, kMarkR | kNoCommon | kNoEcho);
    m.Text(1204, g_wtSession.clientAddress.c_str());
    m.Text(102, g_wtSession.branchCode.c_str());
    m.Text(120, account);
    m.Password(134, tradePassword);
    m.Int(125, accountKind);
    m.Text(123, account);
    m.Text(7001, "QOR20041005");
    // The second password is sent only for broker 4 with secondKind 0, and 139 always goes along
    // with it. In other cases neither field is set, and the record is still wiped below.
    if (g_wtSession.brokerId == 4 && secondKind == 0) {
        m.Password(138, secondPassword);
        m.Text(139, "0");
    }
    // Comes before Send because the values are already in the message by now and the method
    // returns Send's result directly. The wipe also happens if the message has failed.
    Wipe(&tradePassword, sizeof(tradePassword));
    Wipe(&secondPassword, sizeof(secondPassword));
    return m.Send();
}

// Carries nothing beyond the common fields, the bank code if the session sends one, and the echo
// fields. With kMarkR it can go out during a reconnection, as login can.
int CWtRequest::SendQueryShareholders(HWND form)
{
    WtGatewayMessage m(*this, form, 1122, 802, 856, kMarkB | kMarkR);
    return m.Send();
}

// Shared body of SendOrder and SendSolverOfferAccept, which differ only in function, tag and the
// offer code. A null or empty offer code leaves field 191 out altogether, where Text would have
// set it to an empty value.
int CWtRequest::SendOrderLike(HWND form, int function, uint16_t tag, const OrderTicket& t, short subTag,
                              const char* offerCode)
{
    WtGatewayMessage m(*this, form, function, tag, uint16_t(subTag), kMarkY | kMarkB);
    m.Byte(130, t.kind);
    m.Holder(t.market, t.shareholder.c_str());
    m.Text(140, t.code.c_str());
    m.Price(145, t.price, t.code.c_str());
    m.Int(144, t.quantity);
    if (offerCode && offerCode[0])
        m.Text(191, offerCode);
    // Code 799999 goes without field 133 and, even in mock trading, without 127. For other codes
    // 133 is always sent and 127 only while mockTrading is on.
    if (t.code != "799999") {
        m.Int(133, t.unit);
        if (g_wtSession.mockTrading)
            m.Text(127, t.validity.c_str());
    }
    return m.Send();
}

int CWtRequest::SendOrder(HWND form, const OrderTicket& ticket, short subTag)
{
    return SendOrderLike(form, 202, 804, ticket, subTag);
}

int CWtRequest::SendSolverOfferAccept(HWND form, const OrderTicket& ticket, short subTag, const char* offerCode)
{
    return SendOrderLike(form, 1164, 912, ticket, subTag, offerCode);
}

int CWtRequest::SendShortSell(HWND form, uint8_t kind, int market, const char* code, int value370, const char* value141,
                              short subTag, int value372)
{
    WtGatewayMessage m(*this, form, 5002, 804, uint16_t(subTag), kMarkY | kMarkB);
    m.Byte(374, kind);
    m.Int(125, market);
    m.Text(140, code);
    m.Int(370, value370);
    m.Text(141, value141);
    m.Int(372, value372);
    return m.Send();
}

int CWtRequest::SendReturnOrExsolvLending(HWND form, int kind, const char* contract, int period, short subTag)
{
    WtGatewayMessage m(*this, form, 5006, 883, uint16_t(subTag), kMarkY | kMarkB);
    m.Int(374, kind);
    m.Text(377, contract);
    // The period matters to kind 2 alone and is ignored for the others.
    if (kind == 2)
        m.Int(372, period);
    return m.Send();
}

int CWtRequest::SendConvertBond(HWND form, uint8_t kind, int market, const char* shareholder, const char* code,
                                int quantity, short subTag)
{
    WtGatewayMessage m(*this, form, 204, 804, uint16_t(subTag), kMarkB);
    m.Byte(130, kind);
    m.Holder(market, shareholder);
    m.Text(140, code);
    m.Int(144, quantity);
    return m.Send();
}

// Kind selects which of the loosely named arguments are sent: a goes to 405, b to 404, c to 409
// and d to 449. Kind 3, for example, sends a and c and ignores b and d. Only kind 5 uses function
// 2130 and field 449. An unlisted kind still goes out, with just the kind, the fund and the
// shareholder.
int CWtRequest::SendFundTrade(HWND form, int kind, const char* fund, const char* a, const char* b, const char* c,
                              short subTag, int market, const char* shareholder, int d)
{
    WtGatewayMessage m(*this, form, kind == 5 ? 2130 : 2100, 804, uint16_t(subTag), kMarkB);
    m.Int(400, kind);
    m.Text(402, fund);
    switch (kind) {
    case 0:
    case 1:
        m.Text(405, a);
        break;
    case 2:
        m.Text(404, b);
        break;
    case 3:
    case 6:
        m.Text(405, a);
        m.Text(409, c);
        break;
    case 4:
        m.Text(404, b);
        m.Text(409, c);
        break;
    case 5:
        m.Text(405, a);
        m.Text(409, c);
        m.Int(449, d);
        break;
    default:
        break;
    }
    m.Holder(market, shareholder);
    return m.Send();
}

int CWtRequest::SendSetFundDividendMode(HWND form, const char* fund, int mode, short subTag, int market,
                                        const char* shareholder, int company)
{
    WtGatewayMessage m(*this, form, 2114, 827, uint16_t(subTag), kMarkB);
    m.Text(402, fund);
    m.Int(408, mode);
    m.Holder(market, shareholder);
    m.FundCompany(company);
    return m.Send();
}

int CWtRequest::SendSetListedFundDividendMode(HWND form, const char* fund, int mode, short subTag, int market,
                                              const char* shareholder)
{
    WtGatewayMessage m(*this, form, 2142, 914, uint16_t(subTag), 0);
    m.Text(402, fund);
    m.Int(408, mode);
    m.Holder(market, shareholder);
    return m.Send();
}

// Derives the list from the sub tag: 3041 asks for function 2134, any other for 2116. Callers
// whose sub tag does not follow this pattern use the overload below.
int CWtRequest::SendQueryFundList(HWND form, int subTag)
{
    return SendQueryFundList(form, subTag, subTag == 3041 ? 2134 : 2116);
}

int CWtRequest::SendQueryFundList(HWND form, int subTag, int listFunction)
{
    // Any value other than 2134 is treated as 2116, and the tag is chosen along with the function
    // (833 or 829), so the two cannot get out of step.
    const bool listed = listFunction == 2134;
    WtGatewayMessage m(*this, form, listed ? 2134 : 2116, listed ? 833 : 829, uint16_t(subTag), 0);
    return m.Send();
}

int CWtRequest::SendConvertFund(HWND form, const char* fund, const char* targetFund, const char* amount, short subTag,
                                int market, const char* shareholder)
{
    WtGatewayMessage m(*this, form, 2104, 828, uint16_t(subTag), kMarkB);
    m.Text(402, fund);
    m.Text(407, targetFund);
    m.Text(405, amount);
    m.Holder(market, shareholder);
    return m.Send();
}

// Uses function 202 like SendOrder, but under its own tags, with fixed values for 130 and 145 and
// the quantity passed on as text. The shareholder is given as an index into the session's list. If
// that is out of range, 125 and 123 are missing from the message.
int CWtRequest::SendCooperativeOrder(HWND form, int shareholderIndex, const char* code, const char* quantity,
                                     short subTag, int kind)
{
    WtGatewayMessage m(*this, form, 202, kind ? 863 : 864, uint16_t(subTag), kMarkB);
    m.Text(140, code);
    m.Text(144, quantity);
    m.Text(130, "0");
    m.Text(145, "1");
    m.Shareholder(shareholderIndex, 125, 123);
    return m.Send();
}

int CWtRequest::SendQueryMaxTradable(HWND form, int market, const char* shareholder, const char* code, int direction,
                                     short subTag, int preOrder, uint8_t value213)
{
    WtGatewayMessage m(*this, form, 1124, preOrder ? 824 : 803, uint16_t(subTag), kMarkY | kMarkB);
    m.Holder(market, shareholder);
    m.Text(140, code);
    m.Int(130, direction);
    m.Byte(213, value213);
    return m.Send();
}

int CWtRequest::SendQueryAvailableQty(HWND form, int market, const char* shareholder, const char* code, int kind,
                                      short subTag)
{
    WtGatewayMessage m(*this, form, 1136, 889, uint16_t(subTag), kMarkY | kMarkB);
    m.Holder(market, shareholder);
    m.Text(140, code);
    m.Int(130, kind);
    return m.Send();
}

int CWtRequest::SendQueryFundInfo(HWND form, const char* fund, short subTag, int market, const char* shareholder)
{
    WtGatewayMessage m(*this, form, 2110, 866, uint16_t(subTag), kMarkB);
    m.Text(402, fund);
    m.Holder(market, shareholder);
    return m.Send();
}

// Same function as SendQueryFunds, but with its own tag and without the currency, 164 and 165.
int CWtRequest::SendQueryFundsForMaxBuy(HWND form, int market, const char* shareholder, short subTag)
{
    WtGatewayMessage m(*this, form, 104, 813, uint16_t(subTag), kMarkY);
    m.Holder(market, shareholder);
    return m.Send();
}

int CWtRequest::SendQueryMaxBuyable(HWND form, int market, const char* shareholder, int kind, const char* value301,
                                    const char* value949, const char* code, short subTag)
{
    WtGatewayMessage m(*this, form, 110, 831, uint16_t(subTag), 0);
    m.Holder(market, shareholder);
    m.Int(130, kind);
    m.Text(301, value301);
    m.Text(949, value949);
    m.Text(140, code);
    return m.Send();
}

// One entry point for many list queries: the function number decides which arguments are sent, and
// the rest are ignored. Function 2106 adds only rowsReceived, 2108 and 2112 add the two dates, and
// the default branch sends shareholder, dates, code and value. A new function that needs other
// fields must get its own case, or it falls into the default.
int CWtRequest::SendQuery(HWND form, int function, int rowsReceived, int market, const char* shareholder,
                          const char* code, const char* startDate, const char* endDate, int value, short subTag,
                          short tag, int useTag, int value113)
{
    // Tag is used only if useTag is nonzero; otherwise it is ignored and 805 applies.
    WtGatewayMessage m(*this, form, function, useTag ? uint16_t(tag) : 805, uint16_t(subTag), kMarkB);
    m.Int(1207, rowsReceived);
    switch (function) {
    case 2106:
        break;
    case 2108:
    case 2112:
        m.Text(126, startDate);
        m.Text(127, endDate);
        break;
    case 3012:
        m.Text(601, code);
        break;
    case 3014:
        m.Holder(market, shareholder);
        m.Text(601, code);
        break;
    case 3016:
        m.Holder(market, shareholder);
        m.Text(127, endDate);
        m.Text(126, endDate);
        m.Text(601, code);
        m.Int(606, value);
        m.Int(113, value113);
        break;
    default:
        m.Holder(market, shareholder);
        m.Text(127, endDate);
        m.Text(126, startDate);
        // Function 902 expects a bank in code, not a security, so it goes to 1101. That is the
        // field the constructor may already have set from the session, and the caller's value is
        // set after it.
        m.Text(function == 902 ? 1101 : 140, code);
        m.Int(132, value);
        break;
    }
    return m.Send();
}

// Sends whatever ids and texts the caller lists, in list order, after the common fields. With
// kNoEcho no echo fields are added, so a caller that needs such values has to list them. An empty
// list still produces a message.
int CWtRequest::SendFields(HWND form, int function, const std::vector<std::pair<int, std::string>>& fields, short tag,
                           short subTag)
{
    WtGatewayMessage m(*this, form, function, uint16_t(tag), uint16_t(subTag), kMarkY | kMarkB | kNoEcho);
    for (const auto& [id, value] : fields)
        m.Text(id, value.c_str());
    return m.Send();
}

int CWtRequest::SendQueryQuote(HWND form, int market, const char* code, short subTag, int flag1, int flag2, int flag3)
{
    // The last nonzero flag wins: with flag1 and flag2 set and flag3 zero the tag is 823, and with
    // all zero it is 808.
    const uint16_t tag = flag3 ? 888 : flag2 ? 823 : flag1 ? 814 : 808;
    WtGatewayMessage m(*this, form, 102, tag, uint16_t(subTag), kMarkB, g_wtSession.relayMode == 2 ? 1651 : 1650);
    m.Int(125, market);
    m.Text(140, code);
    return m.Send();
}

// Shares function 102 with SendQueryQuote but identifies the instrument by 100 and 510 instead of
// 125 and 140. It keeps the default protocol tag whatever the relay mode.
int CWtRequest::SendQueryFuturesQuote(HWND form, int value100, const char* contract, short subTag, int flag1, int flag2)
{
    const uint16_t tag = flag2 ? 823 : flag1 ? 814 : 808;
    WtGatewayMessage m(*this, form, 102, tag, uint16_t(subTag), 0);
    m.Int(100, value100);
    m.Text(510, contract);
    return m.Send();
}

// Market is already text here and goes into 125 as it stands, without the integer conversion used
// by Holder.
int CWtRequest::SendCancelOrder(HWND form, const char* market, const char* shareholder, const char* code,
                                const char* contract, const char* value100, int subTag)
{
    WtGatewayMessage m(*this, form, 200, 806, uint16_t(subTag), kMarkY | kMarkB);
    m.Text(125, market);
    m.Text(123, shareholder);
    m.Text(140, code);
    m.Text(146, contract);
    m.Text(100, value100);
    return m.Send();
}

int CWtRequest::SendGiveUpAllotment(HWND form, const char* shareholder, const char* code, short value100,
                                    const char* value200, short subTag)
{
    WtGatewayMessage m(*this, form, 300, 819, uint16_t(subTag), kMarkB);
    m.Text(123, shareholder);
    m.Text(140, code);
    m.Int(100, value100);
    // Here 200 is a field id. Field ids and function numbers are separate, and 200 is also the
    // function of SendCancelOrder.
    m.Text(200, value200);
    return m.Send();
}

// Takes the company as a finished code for 426, not as a position in the company list as
// FundCompany does.
int CWtRequest::SendCancelFundOrder(HWND form, const char* fund, const char* contract, const char* value405,
                                    const char* value404, const char* value131, int subTag, const char* value142,
                                    const char* companyCode)
{
    WtGatewayMessage m(*this, form, 2102, 826, uint16_t(subTag), kMarkB);
    m.Text(402, fund);
    m.Text(146, contract);
    m.Text(405, value405);
    m.Text(404, value404);
    m.Text(131, value131);
    m.Text(142, value142);
    m.Text(426, companyCode);
    return m.Send();
}

// The fund password goes to 135 and the bank password to 1104, in addition to the trade password
// the constructor puts in 134. If any of them does not decipher, the fields after it are skipped
// and Send returns 0, so no transfer goes out with a password missing.
int CWtRequest::SendBankTransfer(HWND form, int direction, const char* bank, SecurePwdRecord fundPassword,
                                 SecurePwdRecord bankPassword, const char* value1107, int currency, short subTag)
{
    WtGatewayMessage m(*this, form, 900, 804, uint16_t(subTag), kMarkB | kMarkS);
    m.Int(1108, direction);
    m.Text(1101, bank);
    m.Password(135, fundPassword);
    m.Password(1104, bankPassword);
    m.Text(1107, value1107);
    m.Int(132, currency);
    Wipe(&fundPassword, sizeof(fundPassword));
    Wipe(&bankPassword, sizeof(bankPassword));
    return m.Send();
}

int CWtRequest::SendQueryBankBalance(HWND form, const char* bank, SecurePwdRecord fundPassword,
                                     SecurePwdRecord bankPassword, int currency, short subTag)
{
    WtGatewayMessage m(*this, form, 904, 804, uint16_t(subTag), 0);
    m.Text(1101, bank);
    m.Password(135, fundPassword);
    m.Password(1104, bankPassword);
    m.Int(132, currency);
    Wipe(&fundPassword, sizeof(fundPassword));
    Wipe(&bankPassword, sizeof(bankPassword));
    return m.Send();
}

int CWtRequest::SendQueryEtfComponents(HWND form, const char* etfCode, short subTag)
{
    WtGatewayMessage m(*this, form, 3012, 885, uint16_t(subTag), kMarkY | kMarkS);
    m.Text(601, etfCode);
    return m.Send();
}

int CWtRequest::SendQueryFunds(HWND form, int market, const char* shareholder, int currency, short subTag, int mode,
                               int value164, int value165)
{
    // Mode -1 takes precedence: with mode -1 and value164 1 the tag is 804, with mode 0 and
    // value164 1 it is 916, and with value164 0 it is 884.
    const uint16_t tag = mode == -1 ? 804 : value164 ? 916 : 884;
    WtGatewayMessage m(*this, form, 104, tag, uint16_t(subTag), kMarkY | kMarkB);
    m.Holder(market, shareholder);
    m.Int(132, currency);
    m.Int(164, value164);
    m.Int(165, value165);
    const int sent = m.Send();
    // After a successful send with value164 set, the slot is given back at once for accounts that
    // start with Y. The session's account is tested as stored, so it makes no difference whether
    // the Y was stripped from field 120. The test for a positive result matters because a message
    // that failed to build has already released its slot.
    if (sent > 0 && value164 && !g_wtSession.customerAccount.empty() && g_wtSession.customerAccount[0] == 'Y')
        ReleaseRequestSlot();
    return sent;
}

int CWtRequest::SendQueryAllFunds(HWND form, int subTag)
{
    WtGatewayMessage m(*this, form, 104, 832, uint16_t(subTag), 0);
    return m.Send();
}

// Only the new password is passed in, as 136. The current one goes along in 134, which the
// constructor fills from the session.
int CWtRequest::SendChangeTradePassword(HWND form, SecurePwdRecord newPassword, short subTag)
{
    WtGatewayMessage m(*this, form, 106, 804, uint16_t(subTag), kMarkS);
    m.Password(136, newPassword);
    Wipe(&newPassword, sizeof(newPassword));
    return m.Send();
}

int CWtRequest::SendChangeFundPassword(HWND form, SecurePwdRecord oldPassword, SecurePwdRecord newPassword,
                                       short subTag)
{
    WtGatewayMessage m(*this, form, 108, 804, uint16_t(subTag), kMarkB | kMarkS);
    m.Password(135, oldPassword);
    m.Password(137, newPassword);
    Wipe(&oldPassword, sizeof(oldPassword));
    Wipe(&newPassword, sizeof(newPassword));
    return m.Send();
}

// Three records with separate fields: fund password in 135, old bank password in 1104, new one in
// 1105. Swapping the two bank records would compile without complaint, as they have the same type.
int CWtRequest::SendChangeBankPassword(HWND form, const char* bank, SecurePwdRecord fundPassword,
                                       SecurePwdRecord oldBankPassword, SecurePwdRecord newBankPassword, short subTag)
{
    WtGatewayMessage m(*this, form, 906, 804, uint16_t(subTag), kMarkB | kMarkS);
    m.Text(1101, bank);
    m.Password(135, fundPassword);
    m.Password(1104, oldBankPassword);
    m.Password(1105, newBankPassword);
    Wipe(&fundPassword, sizeof(fundPassword));
    Wipe(&oldBankPassword, sizeof(oldBankPassword));
    Wipe(&newBankPassword, sizeof(newBankPassword));
    return m.Send();
}

// Position 0 starts under tag 868 and any other continues under 882. Field 114 is sent in both
// cases.
int CWtRequest::SendQueryFundCompanies(HWND form, short subTag, int position)
{
    WtGatewayMessage m(*this, form, 2124, position ? 882 : 868, uint16_t(subTag), 0);
    m.Int(114, position);
    return m.Send();
}

// The caller supplies the function number, and kind only affects two fields. Field 121 is sent for
// kinds 3 and 4, while 417 takes value417a for kind 3 alone. Kind 4 therefore sends 121 together
// with value417b.
int CWtRequest::SendOpenFundAccount(HWND form, short subTag, int function, int kind, SecurePwdRecord fundPassword,
                                    int company, const char* value951, int value952, const char* value953,
                                    const char* value950, const char* value417a, const char* value417b,
                                    const char* fund, const char* value128)
{
    WtGatewayMessage m(*this, form, function, 869, uint16_t(subTag), 0);
    m.Password(135, fundPassword);
    m.FundCompany(company);
    m.Text(951, value951);
    m.Int(952, value952);
    m.Text(953, value953);
    m.Text(950, value950);
    if (kind == 3 || kind == 4)
        m.Text(121, g_wtSession.answerField121.c_str());
    m.Text(122, g_wtSession.customerName);
    m.Text(417, kind == 3 ? value417a : value417b);
    m.Text(402, fund);
    m.Text(128, value128);
    Wipe(&fundPassword, sizeof(fundPassword));
    return m.Send();
}

// The shareholders are indexes into the session's list, with -1 meaning none. The market id is
// passed as 0, so only the codes are sent: A in 123 and B in 122.
int CWtRequest::SendOpenFundTransferAccount(HWND form, int shareholderA, int shareholderB, int company, int subTag)
{
    WtGatewayMessage m(*this, form, 2148, 871, uint16_t(subTag), 0);
    m.FundCompany(company);
    if (shareholderA != -1)
        m.Shareholder(shareholderA, 0, 123);
    if (shareholderB != -1)
        m.Shareholder(shareholderB, 0, 122);
    return m.Send();
}

int CWtRequest::SendQueryBankInfo(HWND form)
{
    WtGatewayMessage m(*this, form, 908, 802, 849, kMarkB | kMarkS);
    return m.Send();
}

int CWtRequest::SendQueryMaxBuyAtPrice(HWND form, int value100, const char* shareholder, const char* code, float price,
                                       short subTag)
{
    WtGatewayMessage m(*this, form, 110, 820, uint16_t(subTag), kMarkB);
    m.Int(100, value100);
    m.Text(123, shareholder);
    m.Text(140, code);
    m.Price(145, price, code);
    return m.Send();
}

int CWtRequest::SendQueryOrderFee(HWND form, int kind, int value100, const char* shareholder, const char* code,
                                  int quantity, int value133, float price, short subTag)
{
    WtGatewayMessage m(*this, form, 120, 821, uint16_t(subTag), kMarkB);
    m.Int(130, kind);
    m.Int(100, value100);
    m.Text(123, shareholder);
    m.Text(140, code);
    m.Int(144, quantity);
    m.Int(133, value133);
    m.Price(145, price, code);
    return m.Send();
}

int CWtRequest::SendSetAutoPlacement(HWND form, short value113, short subTag)
{
    WtGatewayMessage m(*this, form, 2000, 822, uint16_t(subTag), kMarkB | kMarkS);
    m.Int(113, value113);
    return m.Send();
}

// The caller determines the decimals here, unlike the price fields set through Price, which derive
// them from the code.
int CWtRequest::SendSetCostPrice(HWND form, const char* shareholder, const char* code, int value100, float price,
                                 int decimals, short subTag)
{
    WtGatewayMessage m(*this, form, 1128, 858, uint16_t(subTag), kMarkB);
    m.Text(123, shareholder);
    m.Text(140, code);
    m.Int(100, value100);
    m.Text(202, PriceToCString(price, decimals).c_str());
    return m.Send();
}

// Mode 0 uses tag 859 and any other mode 860, but the three texts go out for mode 1 only. Another
// nonzero mode sends 860 with just field 113.
int CWtRequest::SendClientInfoRequest(HWND form, int mode, const char* value128, const char* value129,
                                      const char* value950, short subTag)
{
    WtGatewayMessage m(*this, form, 1130, mode == 0 ? 859 : 860, uint16_t(subTag), kMarkB | kMarkS);
    m.Int(113, mode);
    if (mode == 1) {
        m.Text(128, value128);
        m.Text(129, value129);
        m.Text(950, value950);
    }
    return m.Send();
}

int CWtRequest::SendQueryCooperativeStatus(HWND form, int placement, int subTag)
{
    WtGatewayMessage m(*this, form, placement ? 2004 : 2006, placement ? 865 : 875, uint16_t(subTag), kMarkB);
    return m.Send();
}

int CWtRequest::SendCooperativeRepoApply(HWND form, int value115, short subTag)
{
    WtGatewayMessage m(*this, form, 2002, 861, uint16_t(subTag), kMarkB);
    m.Int(115, value115);
    return m.Send();
}

// Uses function 2000 like SendSetAutoPlacement. The two differ in the tag and in sending the value
// as 114 instead of 113.
int CWtRequest::SendCooperativePlacementApply(HWND form, int value114, short subTag)
{
    WtGatewayMessage m(*this, form, 2000, 862, uint16_t(subTag), kMarkB | kMarkS);
    m.Int(114, value114);
    return m.Send();
}

int CWtRequest::SendFuturesQuery(HWND form, short function, int rowsReceived, short subTag)
{
    WtGatewayMessage m(*this, form, function, 872, uint16_t(subTag), 0);
    m.Int(1207, rowsReceived);
    return m.Send();
}

int CWtRequest::SendQueryFuturesContract(HWND form, const char* contract, int subTag)
{
    WtGatewayMessage m(*this, form, 1504, 873, uint16_t(subTag), 0);
    m.Text(510, contract);
    return m.Send();
}

int CWtRequest::SendFuturesOrder(HWND form, int value513, const char* contract, int value100, int kind,
                                 const char* price, int quantity, int value133, int value514, const char* value522,
                                 short subTag)
{
    WtGatewayMessage m(*this, form, 1500, 874, uint16_t(subTag), 0);
    m.Int(513, value513);
    m.Text(510, contract);
    m.Int(100, value100);
    m.Int(130, kind);
    m.Text(145, price);
    m.Int(144, quantity);
    m.Int(133, value133);
    m.Int(514, value514);
    // Field 522 is sent only when value513 is nonzero; otherwise value522 is ignored.
    if (value513)
        m.Text(522, value522);
    return m.Send();
}

int CWtRequest::SendQueryFundAccounts(HWND form, int subTag)
{
    WtGatewayMessage m(*this, form, 2126, 876, uint16_t(subTag), 0);
    return m.Send();
}

int CWtRequest::SendAgencyService(HWND form, int function, short subTag, int kind, const char* value3108,
                                  const char* value3107, const char* value3104, const char* value3105)
{
    // The tag does not simply mirror the function. Function 4100 goes under 4106 for kinds 2, 4
    // and 6 and under 4102 for other kinds, functions 4102, 4106 and 4110 go under 4102, and an
    // unknown function gets 4106.
    uint16_t tag = 4102;
    if (function == 4100 && (kind == 2 || kind == 4 || kind == 6))
        tag = 4106;
    else if (function != 4100 && function != 4102 && function != 4106 && function != 4110)
        tag = 4106;
    WtGatewayMessage m(*this, form, function, tag, uint16_t(subTag), kMarkB);
    // The cases fall through on purpose, each adding to the next: 4106 sends 3106, then 3107 and
    // 3108, then 3104 and 3105; 4110 starts at 3107 and 4102 at 3104. Reordering the cases would
    // change which fields are sent.
    switch (function) {
    case 4100:
        m.Int(3101, kind);
        break;
    case 4106:
        m.Int(3106, kind);
        [[fallthrough]];
    case 4110:
        m.Text(3107, value3107);
        m.Text(3108, value3108);
        [[fallthrough]];
    case 4102:
        m.Text(3104, value3104);
        m.Text(3105, value3105);
        break;
    default:
        break;
    }
    return m.Send();
}

int CWtRequest::SendQueryAgencyService(HWND form, int subTag)
{
    WtGatewayMessage m(*this, form, 4114, 878, uint16_t(subTag), 0);
    return m.Send();
}

// The kind goes into 603, not the 130 used by ordinary orders, and two codes are sent: the ETF in
// 601 and a security in 140.
int CWtRequest::SendEtfOrder(HWND form, uint8_t kind, int market, const char* shareholder, const char* etfCode,
                             const char* code, const char* value604, short subTag)
{
    WtGatewayMessage m(*this, form, 3000, 879, uint16_t(subTag), kMarkY | kMarkB);
    m.Byte(603, kind);
    m.Holder(market, shareholder);
    m.Text(601, etfCode);
    m.Text(140, code);
    m.Text(604, value604);
    return m.Send();
}

int CWtRequest::SendQueryEtfInfo(HWND form, uint8_t kind, int market, const char* shareholder, const char* etfCode,
                                 const char* code, short subTag)
{
    WtGatewayMessage m(*this, form, 3002, 880, uint16_t(subTag), kMarkY | kMarkB);
    m.Byte(603, kind);
    m.Holder(market, shareholder);
    m.Text(601, etfCode);
    m.Text(140, code);
    return m.Send();
}

int CWtRequest::SendCancelEtfOrder(HWND form, const char* shareholder, const char* contract, int subTag)
{
    WtGatewayMessage m(*this, form, 3006, 881, uint16_t(subTag), kMarkY | kMarkB);
    m.Text(123, shareholder);
    m.Text(146, contract);
    return m.Send();
}

int CWtRequest::SendGetEtfBatchNo(HWND form, int market, short subTag)
{
    WtGatewayMessage m(*this, form, 3008, 886, uint16_t(subTag), kMarkY);
    m.Int(125, market);
    return m.Send();
}

// Sends a single basket row per call, so a whole basket takes one message per row. The ETF code
// and value606 are passed again each time, and the price decimals follow the row's own code.
int CWtRequest::SendEtfBasketOrder(HWND form, int kind, const char* etfCode, const char* value606,
                                   const WtBasketRow& row, short subTag)
{
    WtGatewayMessage m(*this, form, 3010, 887, uint16_t(subTag), kMarkY);
    m.Int(130, kind);
    m.Text(601, etfCode);
    m.Text(606, value606);
    m.Text(140, row.code);
    m.Text(123, row.shareholder);
    m.Int(125, row.market);
    m.Price(145, row.price, row.code);
    m.Int(144, row.quantity);
    return m.Send();
}

int CWtRequest::SendQueryStatement(HWND form, int value113, int rowsReceived, const char* startDate,
                                   const char* endDate, int market, const char* shareholder, int currency, short subTag)
{
    WtGatewayMessage m(*this, form, 122, 890, uint16_t(subTag), 0);
    m.Int(113, value113);
    m.Int(1207, rowsReceived);
    m.Text(126, startDate);
    m.Text(127, endDate);
    m.Holder(market, shareholder);
    m.Int(132, currency);
    return m.Send();
}

int CWtRequest::SendWarrantService(HWND form, int market, const char* shareholder, int value113, short subTag)
{
    WtGatewayMessage m(*this, form, 1142, 899, uint16_t(subTag), 0);
    m.Holder(market, shareholder);
    m.Int(113, value113);
    return m.Send();
}

// Passes no shareholder of its own: kMarkS adds the current entry's market and code if there is
// one.
int CWtRequest::SendAgreement(HWND form, int kind, int value113, short subTag)
{
    WtGatewayMessage m(*this, form, 1146, 902, uint16_t(subTag), kMarkS);
    m.Int(130, kind);
    m.Int(113, value113);
    return m.Send();
}

int CWtRequest::SendQueryFundDividendMode(HWND form, short subTag, const char* fund, int market,
                                          const char* shareholder)
{
    WtGatewayMessage m(*this, form, 2138, 903, uint16_t(subTag), 0);
    m.Text(402, fund);
    m.Holder(market, shareholder);
    return m.Send();
}

int CWtRequest::SendQueryListedFundDividendMode(HWND form, short subTag, const char* fund, int market,
                                                const char* shareholder)
{
    WtGatewayMessage m(*this, form, 2140, 913, uint16_t(subTag), 0);
    m.Text(402, fund);
    m.Holder(market, shareholder);
    return m.Send();
}

// The quantity goes into 192, not 144 as in an order. Field 191 is always set, even to an empty
// text, whereas SendOrderLike leaves it out when empty.
int CWtRequest::SendSolverOfferRelease(HWND form, int market, const char* shareholder, const char* code, float price,
                                       int quantity, short subTag, const char* value191)
{
    WtGatewayMessage m(*this, form, 1162, 911, uint16_t(subTag), kMarkY);
    m.Holder(market, shareholder);
    m.Text(140, code);
    m.Price(145, price, code);
    m.Int(192, quantity);
    m.Text(191, value191);
    return m.Send();
}
