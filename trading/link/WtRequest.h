#pragma once
// The trading request object: one send operation per request kind, built in
// one preallocated buffer and handed to the connection. Every operation
// returns 1 when the message went to the connection and 0 otherwise, and
// shows nothing. Every operation that takes the slot names the form its
// answer goes to (null: no form waits for it, see AnswerForm).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/WinTypes.h"
#include "shared/SecurityRecord.h"
#include "trading/link/OrderTicket.h"

class COrdicom;

#pragma pack(push, 1)
// Application header of every gateway request and answer (little-endian).
struct WtAppHeader {
    uint16_t protocolTag;
    uint16_t function;
    uint8_t reserved;
    char branchCode[6];
    uint32_t requestNo;
    int32_t gatewayError;
    int32_t errorDetail;
    int32_t payloadLength;
};
#pragma pack(pop)
static_assert(sizeof(WtAppHeader) == 27);
static_assert(offsetof(WtAppHeader, function) == 2);
static_assert(offsetof(WtAppHeader, branchCode) == 5);
static_assert(offsetof(WtAppHeader, requestNo) == 11);
static_assert(offsetof(WtAppHeader, gatewayError) == 15);
static_assert(offsetof(WtAppHeader, errorDetail) == 19);
static_assert(offsetof(WtAppHeader, payloadLength) == 23);

// What the request object hands the finished message to; the connection
// object implements it (and frames, enciphers and writes). Returns 1 when
// the message was written, 0 or less otherwise.
class WtRequestSender {
public:
    virtual ~WtRequestSender() = default;
    virtual int SendRequest(int length, const uint8_t* data) = 0;
};
// The sender of the current connection object; null while none exists.
void SetWtRequestSender(WtRequestSender* sender);
WtRequestSender* GetWtRequestSender();

// The Blowfish key of the security checks and the certificate-authority
// records, shared with the relay operator. Its default is the build
// setting QOR_HANDSHAKE_KEY.
const std::string& SecurityHandshakeKey();
void SetSecurityHandshakeKey(const std::string& key);
// Reads connect.cfg [OTHER] "HANDSHAKEKEY" (default as above).
void LoadHandshakeKeySetting(const char* connectCfg);

// Codes of the fund-company table (the open-end fund view fills it from
// the fund-company list answers); requests send the code of an entry.
extern std::vector<std::string> g_fundCompanyCodes;

// One component row of an ETF basket order.
struct WtBasketRow {
    const char* code = "";
    const char* shareholder = "";
    int16_t market = 0;
    float price = 0;
    int32_t quantity = 0;
};

// How an arriving answer relates to the requests sent.
enum class WtAnswerMatch {
    Current,    // the answer of the request that is waited for
    Stale,      // the late answer of a request nobody waits for any more
    Unexpected, // no request sent asked for it
};

class CWtRequest {
public:
    static constexpr int kRequestBufferSize = 2068;
    static constexpr int kReplyBufferSize = 65588;
    static constexpr int kPayloadCapacity = 1848;
    static constexpr int kAppHeaderSize = 27;

    CWtRequest() = default;
    ~CWtRequest();
    CWtRequest(const CWtRequest&) = delete;
    CWtRequest& operator=(const CWtRequest&) = delete;

    int AllocBuffers();
    void FreeBuffers();

    uint8_t* requestBuffer = nullptr;
    uint8_t* replyBuffer = nullptr;

    // Answers arrive in the order the requests went out. The receive path
    // asks with the echoed tags whether an answer belongs to the request
    // that is waited for; answers of requests that were given up (their
    // slot taken over, or a newer request sent) are Stale.
    WtAnswerMatch MatchAnswer(uint16_t answerTag, uint16_t answerSubTag);
    // Forgets every request in flight (a new connection).
    void ForgetInFlight();
    size_t InFlightCount() const { return m_inFlight.size(); }

    // Relay-level and login-security requests.
    int SendGetBranchList(HWND form);
    int SendSelectBranch(HWND form, const char* branchCode);
    int SendSelectBranchV2(HWND form, const char* branchCode);
    int SendVerifyUserBranch(HWND form, const char* text);
    int SendSubmitBranchNo(HWND form);
    int SendInitSecurityInfo(HWND form);
    int SendVerifyUserAccount(HWND form, const char* text);
    int SendAccountInfo(HWND form, const char* text);
    int SendUserSecurityCheck(HWND form, int kind, SecurePwdRecord password);
    int SendUserSecurityCheckWithKey(HWND form, int kind, SecurePwdRecord password);
    int SendKeepAlive();
    int SendGetSecurityInfo(HWND form);
    int SendGetClientAddress(HWND form);
    int SendClientPublicKey(HWND form, int certificateKey);
    int SendConfirmSecurity(HWND form);
    int SendGetRelayConfig(HWND form, const char* branchCode);
    int SendGetGatewayConfig(HWND form, const char* branchCode);
    int SendCheckCaCert(HWND form);
    int SendGetBranchNotice(HWND form, const char* branchCode);
    int SendGetUpdateInfo(HWND form);
    int SendClientBasicInfo(HWND form, const void* record72);
    int SendRelayConnect(HWND form);
    int SendCheckModule(HWND form, const char* md5Text);

    // Certificate-authority and call-centre requests.
    int SendCheckSecurityLevel(HWND form, int subTag);
    int SendApplySecurityLevel(HWND form, int subTag, const char* text, int certificate);
    int SendQueryAuthPwdAndCert(HWND form, int subTag, const char* text, uint8_t byte);
    int SendCertAck(HWND form, int subTag, int value);
    int SendChangeSecurePassword(HWND form, SecurePwdRecord oldPassword, SecurePwdRecord newPassword, int subTag,
                                 int which);
    int SendAddCallAppointment(HWND form, const void* record126, int subTag);
    int SendQueryCallAppointments(HWND form, const void* record109, int subTag);
    int SendQueryCallAppointment(HWND form, const void* record6, int subTag);
    int SendDeleteCallAppointment(HWND form, int32_t number, int subTag);

    // Gateway requests.
    int SendGetDictionary(HWND form);
    int SendLogin(HWND form, int accountKind, const char* account, SecurePwdRecord tradePassword,
                  SecurePwdRecord secondPassword, short secondKind);
    int SendQueryShareholders(HWND form);
    int SendOrder(HWND form, const OrderTicket& ticket, short subTag);
    int SendShortSell(HWND form, uint8_t kind, int market, const char* code, int value370, const char* value141,
                      short subTag, int value372);
    int SendReturnOrExsolvLending(HWND form, int kind, const char* contract, int period, short subTag);
    int SendConvertBond(HWND form, uint8_t kind, int market, const char* shareholder, const char* code, int quantity,
                        short subTag);
    int SendFundTrade(HWND form, int kind, const char* fund, const char* a, const char* b, const char* c, short subTag,
                      int market, const char* shareholder, int d);
    int SendSetFundDividendMode(HWND form, const char* fund, int mode, short subTag, int market,
                                const char* shareholder, int company);
    int SendSetListedFundDividendMode(HWND form, const char* fund, int mode, short subTag, int market,
                                      const char* shareholder);
    int SendQueryFundList(HWND form, int subTag);
    // The list named outright: 2134 (answer 833) or 2116 (answer 829).
    int SendQueryFundList(HWND form, int subTag, int listFunction);
    int SendConvertFund(HWND form, const char* fund, const char* targetFund, const char* amount, short subTag,
                        int market, const char* shareholder);
    int SendCooperativeOrder(HWND form, int shareholderIndex, const char* code, const char* quantity, short subTag,
                             int kind);
    int SendQueryMaxTradable(HWND form, int market, const char* shareholder, const char* code, int direction,
                             short subTag, int preOrder, uint8_t value213);
    int SendQueryAvailableQty(HWND form, int market, const char* shareholder, const char* code, int kind, short subTag);
    int SendQueryFundInfo(HWND form, const char* fund, short subTag, int market, const char* shareholder);
    int SendQueryFundsForMaxBuy(HWND form, int market, const char* shareholder, short subTag);
    int SendQueryMaxBuyable(HWND form, int market, const char* shareholder, int kind, const char* value301,
                            const char* value949, const char* code, short subTag);
    int SendQuery(HWND form, int function, int rowsReceived, int market, const char* shareholder, const char* code,
                  const char* startDate, const char* endDate, int value, short subTag, short tag, int useTag,
                  int value113);
    int SendQueryQuote(HWND form, int market, const char* code, short subTag, int flag1, int flag2, int flag3);
    int SendQueryFuturesQuote(HWND form, int value100, const char* contract, short subTag, int flag1, int flag2);
    int SendCancelOrder(HWND form, const char* market, const char* shareholder, const char* code, const char* contract,
                        const char* value100, int subTag);
    int SendGiveUpAllotment(HWND form, const char* shareholder, const char* code, short value100, const char* value200,
                            short subTag);
    int SendCancelFundOrder(HWND form, const char* fund, const char* contract, const char* value405,
                            const char* value404, const char* value131, int subTag, const char* value142,
                            const char* companyCode);
    int SendBankTransfer(HWND form, int direction, const char* bank, SecurePwdRecord fundPassword,
                         SecurePwdRecord bankPassword, const char* value1107, int currency, short subTag);
    int SendQueryBankBalance(HWND form, const char* bank, SecurePwdRecord fundPassword, SecurePwdRecord bankPassword,
                             int currency, short subTag);
    int SendQueryEtfComponents(HWND form, const char* etfCode, short subTag);
    int SendQueryFunds(HWND form, int market, const char* shareholder, int currency, short subTag, int mode,
                       int value164, int value165);
    int SendQueryAllFunds(HWND form, int subTag);
    int SendChangeTradePassword(HWND form, SecurePwdRecord newPassword, short subTag);
    int SendChangeFundPassword(HWND form, SecurePwdRecord oldPassword, SecurePwdRecord newPassword, short subTag);
    int SendChangeBankPassword(HWND form, const char* bank, SecurePwdRecord fundPassword,
                               SecurePwdRecord oldBankPassword, SecurePwdRecord newBankPassword, short subTag);
    int SendQueryFundCompanies(HWND form, short subTag, int position);
    int SendOpenFundAccount(HWND form, short subTag, int function, int kind, SecurePwdRecord fundPassword, int company,
                            const char* value951, int value952, const char* value953, const char* value950,
                            const char* value417a, const char* value417b, const char* fund, const char* value128);
    int SendOpenFundTransferAccount(HWND form, int shareholderA, int shareholderB, int company, int subTag);
    int SendQueryBankInfo(HWND form);
    int SendQueryMaxBuyAtPrice(HWND form, int value100, const char* shareholder, const char* code, float price,
                               short subTag);
    int SendQueryOrderFee(HWND form, int kind, int value100, const char* shareholder, const char* code, int quantity,
                          int value133, float price, short subTag);
    int SendSetAutoPlacement(HWND form, short value113, short subTag);
    int SendSetCostPrice(HWND form, const char* shareholder, const char* code, int value100, float price, int decimals,
                         short subTag);
    int SendClientInfoRequest(HWND form, int mode, const char* value128, const char* value129, const char* value950,
                              short subTag);
    int SendQueryCooperativeStatus(HWND form, int placement, int subTag);
    int SendCooperativeRepoApply(HWND form, int value115, short subTag);
    int SendCooperativePlacementApply(HWND form, int value114, short subTag);
    int SendFuturesQuery(HWND form, short function, int rowsReceived, short subTag);
    int SendQueryFuturesContract(HWND form, const char* contract, int subTag);
    int SendFuturesOrder(HWND form, int value513, const char* contract, int value100, int kind, const char* price,
                         int quantity, int value133, int value514, const char* value522, short subTag);
    int SendQueryFundAccounts(HWND form, int subTag);
    int SendAgencyService(HWND form, int function, short subTag, int kind, const char* value3108, const char* value3107,
                          const char* value3104, const char* value3105);
    int SendQueryAgencyService(HWND form, int subTag);
    int SendEtfOrder(HWND form, uint8_t kind, int market, const char* shareholder, const char* etfCode,
                     const char* code, const char* value604, short subTag);
    int SendQueryEtfInfo(HWND form, uint8_t kind, int market, const char* shareholder, const char* etfCode,
                         const char* code, short subTag);
    int SendCancelEtfOrder(HWND form, const char* shareholder, const char* contract, int subTag);
    int SendGetEtfBatchNo(HWND form, int market, short subTag);
    int SendEtfBasketOrder(HWND form, int kind, const char* etfCode, const char* value606, const WtBasketRow& row,
                           short subTag);
    int SendQueryStatement(HWND form, int value113, int rowsReceived, const char* startDate, const char* endDate,
                           int market, const char* shareholder, int currency, short subTag);
    int SendWarrantService(HWND form, int market, const char* shareholder, int value113, short subTag);
    int SendAgreement(HWND form, int kind, int value113, short subTag);
    int SendQueryFundDividendMode(HWND form, short subTag, const char* fund, int market, const char* shareholder);
    int SendQueryListedFundDividendMode(HWND form, short subTag, const char* fund, int market, const char* shareholder);
    // The offer code goes as field 191 when it is not empty.
    int SendSolverOfferAccept(HWND form, const OrderTicket& ticket, short subTag, const char* offerCode = nullptr);
    int SendSolverOfferRelease(HWND form, int market, const char* shareholder, const char* code, float price,
                               int quantity, short subTag, const char* value191);

    // A request of any dictionary function: the login fields (without the
    // login answer's echo fields), then the given field lines in order.
    int SendFields(HWND form, int function, const std::vector<std::pair<int, std::string>>& fields, short tag,
                   short subTag);

private:
    friend class WtGatewayMessage;
    struct Ticket {
        uint16_t tag;
        uint16_t subTag;
        bool abandoned;
    };

    // The calling protocol around a fixed record: 0 when the request may
    // not go out (slot released where it was taken). Once the slot is
    // taken the answer belongs to form.
    bool Begin(HWND form, bool userStarted, uint16_t tag, uint16_t subTag);
    // Begin of a user security check: the clear password of kinds 1 and 3
    // in clear (at most longest characters), its length (0 for the other
    // kinds); -1 with clear and password wiped when it may not go out.
    int BeginSecurityCheck(HWND form, int kind, SecurePwdRecord& password, int longest, char (&clear)[64]);
    // Sends the first length bytes of the request buffer; wipes them
    // afterwards when asked; releases the slot on failure.
    int Finish(int length, bool wipe);
    int SendEmpty(HWND form, uint16_t code, uint16_t tag, uint16_t subTag);
    int SendCodeText(HWND form, uint16_t code, int size, const char* text, uint16_t tag, uint16_t subTag);
    int SendBranchConfig(HWND form, uint16_t code, const char* branchCode, uint16_t tag, uint16_t subTag);
    int SendCallRecord(HWND form, const void* record, int length, uint16_t tag, int subTag);
    int WriteCaHead(uint16_t code, int generation, bool loginAccount, int accountSize);
    int SendCaRecord(HWND form, int length, int generation, bool wipe);
    int SendOrderLike(HWND form, int function, uint16_t tag, const OrderTicket& ticket, short subTag,
                      const char* offerCode = nullptr);
    void NoteSent(uint16_t tag, uint16_t subTag);

    std::deque<Ticket> m_inFlight;
};

// Writes the application header of a gateway request into buffer (28
// bytes zeroed first) and advances the session's request counter.
void WriteWtAppHeader(uint8_t* buffer, uint16_t protocolTag, uint16_t function);
