#pragma once
// A trading gateway for tests and development, on 127.0.0.1: the request
// and reply framing, the key exchange and session cipher, the field
// dictionary, accounts with money and holdings, and faults on demand.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outside/ordicom/WtDict.h"

class COrdicom;
#include "tests/peers/trading_gateway/CaService.h"

namespace gw {

// The local time of day an order or a trade is stamped with (HH:MM:SS).
std::string ClockText();
// Today as yyyymmdd, local time.
std::string TodayText();
// The text of a request's field (empty when the request has none).
std::string FieldText(const COrdicom& in, int id);
// A number with that many decimals, as the answers write prices and amounts.
std::string DecimalText(double v, int decimals = 2);
// Rounded to the cent.
double RoundCents(double v);
// The steady clock in milliseconds (the automatic fills count on it).
int64_t SteadyMs();

// Faults applied to the next replies (each until cleared).
enum Fault : uint32_t {
    kJunkBeforeSync = 1u << 0,   // stray bytes and a doubled sync word before each reply
    kOneByteAtATime = 1u << 1,   // each reply written byte by byte
    kCompress = 1u << 2,         // replies compressed
    kErrorText = 1u << 3,        // answer with reply code 9999 and the error text
    kFlipDigest = 1u << 4,       // last digest byte altered
    kClearReply = 1u << 5,       // an enciphered reply sent in clear
    kTruncateClose = 1u << 6,    // half a reply, then the connection closed
    kBadZlib = 1u << 7,          // compressed flag over bytes that do not inflate
    kPlainTooLong = 1u << 8,     // plain length larger than the data
    kSilent = 1u << 9,           // the next request stays unanswered (then cleared)
};

struct Holding {
    std::string code;
    std::string name;
    int64_t quantity = 0;
    double cost = 0;
    int64_t available = -1;   // field 201; -1: the whole quantity
    std::string shareholder;  // field 123; empty: the login's code of the code's market
    double price = 0;         // field 203; 0: the quote's last price
};

// The quote of one code (answer 103 of WT 102).
struct Quote {
    std::string code;
    std::string name;
    double close = 0, last = 0, interest = 0;
    double bid[5] = {}, ask[5] = {};
    int64_t bidVolume[5] = {}, askVolume[5] = {};
    int limitsInQuote = 0; // field 956
    std::string limitUp, limitDown, changeRate, change;
};

// How the answers of one WT function misbehave (until cleared).
struct FunctionFault {
    int gatewayError = 0;    // application header error field
    int returnNo = 0;        // COrdicom return number
    std::string reason;      // its error text
    bool empty = false;      // no payload at all
    bool garbage = false;    // a payload that does not parse
    int otherSubTag = 0;     // answered under this sub-tag instead
    int emptyPageAt = -1;    // paged answers: an empty page from this row on
    int totalReturn = -1;    // paged answers: this total instead of the table's rows
    // Only these requests of the function (counted from 1) get the gateway
    // error, refusal or garbage above; empty: every request.
    std::vector<int> onlyRequests;
    // The n-th request of the function (from 1, 0 none) closes the
    // connection unanswered, or is answered with the error text (code 9999).
    int dropAt = 0;
    int errorTextAt = 0;
};
// One order of the day's book: WT 202 makes it, a fill turns it into a
// trade and moves the holding.
struct BookOrder {
    std::string contract;
    std::string account;
    std::string code;
    std::string name;
    int side = 0;             // field 130: 0 buy, 1 sell
    double price = 0;
    int64_t quantity = 0;
    bool filled = false;      // wholly filled
    int64_t filledQuantity = 0;
    bool cancelled = false;   // the unfilled rest was cancelled
    std::string time;         // HH:MM:SS of the order
    std::string fillTime;
    int64_t acceptedMs = 0;   // steady clock, for the automatic fill
    // A futures order of WT 1500: code is the contract, side the direction.
    bool futures = false;
    int openClose = 0;        // field 513: 0 open, 1 close, 2 close today
    int hedge = 0;            // field 514
    bool Open() const { return !filled && !cancelled; }
};

// An ETF order of WT 3000 (field 603 its kind): it stays reported until
// it is cancelled by WT 3006.
struct EtfOrder {
    std::string contract;
    std::string account;
    int kind = 0;
    std::string etf, code, shareholder;
    int market = 0;
    std::string quantity;
    std::string time;
    bool cancelled = false;
    bool filled = false;
    int64_t acceptedMs = 0;
};

// A futures position: direction 0 long (bought), 1 short (sold).
struct FuturesPosition {
    std::string contract;
    int direction = 0;
    int64_t quantity = 0;
    double price = 0;         // opening price
    std::string date;         // yyyymmdd it was opened
    int hedge = 0;
};

// A contract of the local futures market (WT 1504 and 1506).
struct FuturesContract {
    const char* contract;
    const char* kind;         // field 512
    int market;               // field 100
    double marginRate;        // 541
    double multiplier;        // 542
    double fee;               // 212: a rate below 1, per contract from 1 on
    double limit;             // 545: the day's limit as a share of the close
    double close;             // the previous settlement
};
const std::vector<FuturesContract>& FuturesContracts();
const FuturesContract* FuturesContractOf(const std::string& contract);

struct Account {
    std::string id;
    std::string password;
    double money = 0;
    std::vector<Holding> holdings;
    // The bank link: the fund and bank passwords the transfer, balance and
    // password requests are checked against, and the bank balance (1109).
    std::string fundPassword = "888888";
    std::string bankPassword = "111111";
    std::string bankBalance = "50000.00";
    // Field 500 of its login answer (a futures account), besides the script's.
    int futures = 0;
    // Open-end fund shares by fund code (WT 2106).
    std::map<std::string, double> fundShares;
    // Futures positions (WT 1502).
    std::vector<FuturesPosition> positions;
    // What the day began with, kept when the account is added: the past
    // days end there, today's movements (dayJournal, fund journal rows by
    // field id) lead from it to now.
    bool opened = false;
    double openingMoney = 0;
    std::vector<Holding> openingHoldings;
    std::vector<FuturesPosition> openingPositions;
    std::vector<std::map<int, std::string>> dayJournal;
};

// An order of the open-end fund view (WT 2100, field 400 its kind: 0
// subscription, 1 purchase, 2 redemption, 3 and 4 a purchase and a
// redemption reserved for a later day, field 409): it stays reported (the
// fund confirms it after the day) until WT 2102 cancels it.
struct FundOrder {
    std::string contract;
    std::string account;
    int kind = 0;
    std::string fund;
    double amount = 0;   // field 405, kinds 0 and 1
    double shares = 0;   // field 404, kinds 2 and 4
    std::string date, time;
    std::string reservedFor; // field 409, kinds 3 and 4
    bool Redemption() const { return kind == 2 || kind == 4; }
    bool cancelled = false;
    bool filled = false;      // confirmed: the shares or the money moved
    int64_t acceptedMs = 0;
};

// The demonstration account: 100,000 in funds and a few holdings to sell
// (600000 and 510050 wholly available, 000001 partly bought today), and
// 5,000 shares of the open-end fund 160105.
Account DemoAccount(const std::string& id, const std::string& password);
// The futures demonstration account: 200,000 in funds and one long
// position opened on an earlier day, to close.
Account DemoFuturesAccount(const std::string& id, const std::string& password);

struct Security {
    uint8_t digestFlag = 1;
    uint8_t rsaSizeIndex = 4;
    uint8_t cipherAlgo = 0;
    uint8_t digestAlgo = 0;
    uint8_t newKeyPair = 1;
    std::string blowfishKey = "WeGoNorthWhenRiversRun";
};

// What the login answers hold and how they misbehave. Steps are named by
// their message code, gateway functions by 10000 + the function number.
struct LoginScript {
    int shareholders = 3;    // rows in all
    int pageSize = 1000;     // rows per answer
    bool endlessPaging = false;
    int banks = 2;
    // Password codes of each bank (1117, 1118, 1119); banks past the list
    // get 1, 2 and 3.
    std::vector<std::vector<int>> bankCodes;
    // false: the dictionary's bank answer 909 lacks 1117 and 1118.
    bool bankCodesInDictionary = true;
    int bankLink = 0;        // field 309 of the login answer
    int futures = 0;         // field 500
    int fundAccount = 0;     // field 411
    int fundOnly = 0;        // field 90
    int etf = 1;             // field 600
    // The branch notice of request 1467 (valid until 99991231); empty: none.
    std::string branchNotice = "营业部通告:今日系统维护";
    float serverVersion = 4.29f;
    std::string branchName = "测试营业部";
    std::vector<std::string> branches = {"0001", "0002"};
    // Answer of one step with a gateway error code (and the minutes).
    int errorStep = 0;
    int gatewayError = 0;
    int errorMinutes = 0;
    // Login refusal (return number 1) with this text.
    std::string loginRefusal;
    int emptyStep = 0;       // empty answer
    int wrongTagStep = 0;    // answered under tag 777
    int lateTagStep = 0;     // answered under the tags of the security information
    int closeStep = 0;       // connection closed on arrival
    int refuseStep = 0;      // status answers refuse (relay: code 1, config: text)
    int securityCode = 0;    // code of the user security answers (a refusal: 3010 when 0)
    bool badDictionary = false;
    // Module checks: the upper-case MD5 texts refused.
    std::vector<std::string> refusedModules;
    // Relay information: the relay mode the update answer names.
    int relayMode = 0;
    // The update answer offers a newer client: its version word (major in
    // the high byte; 0: no offer), the package and the release notes.
    uint16_t newVersion = 0;
    std::string newVersionPackage;
    std::string newVersionNotes;
    // Lengths in the answers larger than the answers.
    bool hostileLengths = false;
    // Further WT functions the dictionary holds (the function trees list
    // what the dictionary supports).
    std::vector<int> extraFunctions;
    // Put before the broker settings image of the configuration answer
    // 1466 (the client's Pelwo.ini then: [TOTAL] WTGN, [Other], ...); a
    // section named here hides the image's own of that name.
    std::string brokerSettings;
};

// A call-centre appointment the relay records 1761, 1762 and 1770 list,
// delete and detail (AccountServices.cpp).
struct CallAppointment {
    int32_t serial = 0;
    char type = '3';
    std::string date = "20260101";
    int32_t days = 30;
    char status = '1';
    std::string content = "成交回报";
    char contact = '1';
    std::string contactText = "13800000000";
    int16_t value = 0;         // market (types '2', 'A'), weekday ('B'), day ('C')
    std::string code;          // types '2', 'A'
    char alarm = '0';          // type '2'
    float low = 0, high = 0, cost = 0;
};
// How the appointment answers misbehave on demand.
struct CallFaults {
    bool overrideCount = false;   // answer 816 with this count whatever is listed
    int16_t count = 0;
    std::string listFailure;      // its text when the count is negative
    bool unterminated = false;    // texts fill their fields without a NUL
    bool overrideStatus = false;  // answer 818 with this status
    int16_t detailStatus = 0;
    std::string detailFailure;
};

class TradingGateway {
public:
    TradingGateway();
    ~TradingGateway();
    // Listens on 127.0.0.1 (port 0 picks one); false when it cannot.
    bool Start(uint16_t port);
    void Stop();
    uint16_t Port() const { return m_port; }

    void SetSecurity(const Security& s) { m_security = s; }
    void SetFaults(uint32_t faults) { m_faults = faults; }
    void SetErrorText(const std::string& gbkText);
    void AddAccount(const Account& account);
    // Quotes of WT 102; a code without one gets a made-up quote.
    void SetQuote(const Quote& quote);
    // Fields of the exercise particulars (answer 1137 of WT 1136) of a
    // warrant code, over the made-up ones.
    void SetWarrantFacts(const std::string& code, const std::map<int, std::string>& fields);
    // Faults of one WT function; a default FunctionFault clears them.
    void SetFunctionFault(int function, const FunctionFault& fault);
    // Rows per page of the holdings answer (WT 1114).
    void SetHoldingsPageSize(int rows);
    // A dictionary query W answered from a row table (reply W + 1): the
    // request structure gets the query fields, the reply the given ones.
    // Rows are field id -> text; pages follow field 1207 (without it the
    // same request again gets the next page, then the first again).
    // moreAlways: return number 2 on every page; otherwise 2 while rows
    // remain and returnTwo is set.
    void AddQueryFunction(int function, const std::vector<int>& replyFields);
    // The same with further fields in the request structure (orders that
    // carry a side, a price or a quantity).
    void AddQueryFunction(int function, const std::vector<int>& replyFields, const std::vector<int>& requestFields);
    void SetFunctionRows(int function, const std::vector<std::map<int, std::string>>& rows, int pageSize,
                         bool returnTwo = false, bool moreAlways = false);
    // The answer of a function packed on another structure than function + 1
    // (answers that share one reply structure); its rows still follow the
    // fields of function + 1.
    void SetReplyStructure(int function, int structure);
    // A WT function answered with these payload bytes as they are (behind
    // the answer header), compressed on the wire: answers larger than one
    // frame of the request direction, up to the 16-bit plain length.
    void SetRawAnswer(int function, const std::vector<uint8_t>& payload);
    // The fields (by id) of every request of a WT function received so
    // far, oldest first.
    std::vector<std::map<int, std::string>> FunctionRequests(int function);
    // The call-center appointment records (request 1760, 126 bytes) received
    // so far; each is answered with a serial from 1001, or with -1 and the
    // refusal text while one is set.
    std::vector<std::vector<uint8_t>> CallRecords();
    void SetCallRefusal(const std::string& gbkReason);
    // The account services: appointments (relay records 1761 of 109
    // bytes, 1762, 1770), agreements (WT 1146), value-added services (WT
    // 4100 to 4112, their states by WT 4114).
    void SetCallAppointments(const std::vector<CallAppointment>& list);
    std::vector<CallAppointment> CallAppointments();
    void SetCallFaults(const CallFaults& faults);
    // A deletion of this serial is refused with the reason.
    void SetCallDeleteRefusal(int32_t serial, const std::string& gbkReason);
    // The appointment records received so far (list, delete, detail).
    std::vector<std::vector<uint8_t>> CallServiceRecords();
    // Field 460, 461, 462 of answer 4115: subscription, rights issue, placement.
    void SetAgencyStates(int subscription, int rights, int placement);
    // Orders answered so far. WT 202 answers the contract number "H0001";
    // with running numbers on, "H" and the order's running number.
    int OrdersAccepted();
    void SetRunningContracts(bool on) { m_runningContracts = on; }
    // The day's book: WT 1102 lists every accepted order, WT 1108 the
    // trades; both are defined in the dictionary and named in the broker's
    // function list (call after SetLoginScript). fillAfterMs >= 0 fills each
    // order that long after it was accepted (see FillDue).
    static constexpr int kDayOrders = 1102;
    static constexpr int kDayTrades = 1108;
    // With the book the gateway is a broker: it checks orders (lots, funds,
    // holdings, the day's price limits, and the codes of its market once
    // SetQuote has named any), freezes the funds of open buys, cancels
    // (WT 1100 lists what can be cancelled, WT 200 cancels), answers the
    // funds (WT 104) and keeps past days of each account (WT 1104, 1110,
    // 1118, 1120 and the statement 122), ETF orders (WT 3000 to 3006) and
    // the open-end funds (WT 2100 to 2124).
    static constexpr int kCancellable = 1100;
    static constexpr int kCancel = 200;
    static constexpr int kPastOrders = 1104;
    static constexpr int kPastTrades = 1110;
    static constexpr int kFundJournal = 1118;
    static constexpr int kDeliveries = 1120;
    static constexpr int kStatement = 122;
    // The futures form's functions: WT 1500 orders (into the day's book),
    // 1502 positions, 1504 a contract, 1506 the contract list.
    static constexpr int kFuturesOrder = 1500;
    static constexpr int kFuturesPositions = 1502;
    static constexpr int kFuturesContract = 1504;
    static constexpr int kFuturesContracts = 1506;
    void ServeOrderBook(int fillAfterMs = -1);
    // Fills an open order: the trade row, the holding and the money move.
    // quantity > 0 fills that much of the rest (a part), 0 all of it.
    // ETF and fund orders (contracts E... and J...) fill wholly.
    // False when no open order has that contract number.
    bool Fill(const std::string& contract, int64_t quantity = 0);
    std::vector<EtfOrder> EtfOrders();
    std::vector<FundOrder> FundOrders();
    // Funds an account may spend now: its money less what its open buys hold.
    double AvailableFunds(const std::string& account);
    // Fills the orders whose delay has passed; their contract numbers.
    std::vector<std::string> FillDue();
    std::vector<BookOrder> Book();
    // Holdings of an account as 1114 answers them now.
    std::vector<Holding> Holdings(const std::string& account);
    // Turns the login answers on (the dictionary then comes behind the
    // function answer header, as the login expects it).
    void SetLoginScript(const LoginScript& script);
    // Closes every open connection (the gateway goes on listening).
    void DropConnections();
    // Connections accepted so far.
    int Accepted() const { return m_accepted; }
    CWtDict& Dictionary() { return m_dict; }
    // Requests handled so far, by message code.
    int RequestsSeen(uint16_t code);
    // Connections closed because a request failed its digest.
    int DigestFailures() const { return m_digestFailures; }
    // The security server: levels, certificates, the engine's envelope.
    CaService& Ca() { return m_ca; }

private:
    struct Session;
    void AcceptLoop();
    void Serve(int socket);
    bool Handle(Session& s, const uint8_t* header, std::vector<uint8_t>& payload);
    bool HandleLogin(Session& s, uint16_t tag, uint16_t subTag, uint16_t code, const std::vector<uint8_t>& payload,
                     bool enciphered, bool& handled);
    std::vector<uint8_t> FunctionAnswer(int function, const std::vector<uint8_t>& request);
    // The answers of the order forms' requests (quotes, maximum, holdings,
    // fees); false when the function is none of them.
    void KeepRequestFields(int function, const COrdicom& in);
    bool OrderFormAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack, const LoginScript& sc,
                         const std::map<std::string, Account>& accounts);
    bool Reply(Session& s, uint16_t tag, uint16_t subTag, uint16_t code, std::vector<uint8_t> data, bool encipher,
               bool compress = false);
    std::map<int, std::vector<uint8_t>> m_rawAnswers;

    Security m_security;
    CWtDict m_dict;
    std::atomic<uint32_t> m_faults {0};
    std::mutex m_mutex;
    std::string m_errorText;
    std::map<std::string, Account> m_accounts;
    std::map<uint16_t, int> m_seen;
    std::map<std::string, Quote> m_quotes;
    std::map<std::string, std::map<int, std::string>> m_warrants;
    std::map<int, FunctionFault> m_functionFaults;
    std::map<int, int> m_functionCounts;
    struct RowTable {
        std::vector<std::map<int, std::string>> rows;
        int pageSize = 100;
        bool returnTwo = false, moreAlways = false;
        int cursor = 0;
    };
    std::map<int, RowTable> m_rowTables;
    std::map<int, int> m_replyStructures;
    int ReplyStructureOf(int function);
    std::set<int> m_queryFunctions;
    bool QueryFunctionDefined(int function);
    // Answers a function from its row table; false when it has none.
    bool RowTableAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack);
    // The bank transfers (900), bank balance (904), the password changes
    // (106, 108, 906) and the give-up of an allotment (202 kind 65), each
    // checked against the account's passwords; false for other requests.
    bool BankLinkAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack);
    std::map<int, std::vector<std::map<int, std::string>>> m_functionRequests;
    std::vector<std::vector<uint8_t>> m_callRecords;
    // The account services (AccountServices.cpp).
    void AddAccountServiceDictionary();
    static bool IsAccountServiceFunction(int function);
    bool AccountServiceAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack);
    // The answer of an appointment record; false for other records.
    bool CallServiceAnswer(uint16_t code, const std::vector<uint8_t>& payload, std::vector<uint8_t>& answer);
    std::vector<CallAppointment> m_appointments;
    CallFaults m_callFaults;
    std::map<int32_t, std::string> m_callDeleteRefusals;
    std::vector<std::vector<uint8_t>> m_callServiceRecords;
    int m_agencyStates[3] = {};
    std::string m_callRefusal;
    int m_holdingsPageSize = 100;
    int m_ordersAccepted = 0;
    std::vector<BookOrder> m_book;
    int m_fillAfterMs = -1;
    bool m_bookServed = false;
    // Answers 1102 and 1108 from the book; false for other functions.
    bool BookAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack);
    // The broker's further answers (Broker.cpp): funds, cancels, past
    // days, ETF orders; false for other functions or without the book.
    bool BrokerAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack);
    static bool IsBrokerFunction(int function);
    bool BookServed();
    void AddBrokerDictionary();
    double FrozenLocked(const std::string& account) const;
    // The order's refusal text, or empty when a broker takes it (under the lock).
    std::string CheckOrderLocked(const BookOrder& o, const Account& a) const;
    std::vector<EtfOrder> m_etfOrders;
    std::vector<FundOrder> m_fundOrders;
    // An order of WT 202 checked and entered in the book (under the lock);
    // empty contract with the refusal text when it is refused.
    std::string EnterOrder(const COrdicom& in, bool haveRequest, std::string* refusal);
    bool FillLocked(BookOrder& order, int64_t quantity = 0);
    bool FillEtfLocked(EtfOrder& order);
    bool FillFundLocked(FundOrder& order);
    // Futures (Futures.cpp): the order checks, the fill and the answers.
    std::string CheckFuturesOrderLocked(const BookOrder& o, const Account& a) const;
    void FillFuturesLocked(BookOrder& o, Account& a, int64_t part);
    bool FuturesAnswer(int function, COrdicom& in, Account& a, COrdicom& pack);
    void AddFuturesDictionary();
    // A fund journal row of today for the account, its balance the money now.
    void JournalLocked(Account& a, const char* summary, const std::string& code, const std::string& name,
                       const std::string& quantity, const std::string& price, double amount);
    std::atomic<bool> m_runningContracts {false};
    LoginScript m_script;
    // Set with the first script: answers then carry the function header.
    bool m_loginMode = false;
    std::vector<int> m_live;
    std::atomic<int> m_accepted {0};
    std::atomic<int> m_digestFailures {0};
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    std::vector<std::thread> m_workers;
    std::vector<uint8_t> m_serverKey;
    CaService m_ca;
};

} // namespace gw
