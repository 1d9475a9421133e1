/*
 * Plays a broker's trading gateway on the loopback interface: one thread accepts connections and
 * gives each a worker that reads framed requests until a handler returns false. A request is
 * unwrapped and deciphered in Handle, offered in turn to the certificate, call-service and
 * scripted login handlers, and at last to a few built-in codes, with an echo as the fallback.
 * Function requests of the login script go on to FunctionAnswer, which packs rows by the shared
 * dictionary, and answers leave through Reply, where the switched-on faults are applied. Accounts,
 * quotes, orders and scripted faults are shared by the workers under one non-recursive mutex, so
 * methods ending in Locked expect it held while most others take it themselves. Keys and login
 * state belong to one connection and need no lock.
 */
#include "tests/peers/trading_gateway/TradingGateway.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <openssl/rand.h>
#include <sys/socket.h>
#include <zlib.h>

#include "outside/cryptel/Cryptel.h"
#include "outside/ordicom/Ordicom.h"
#include "platform/net/Socket.h"
#include "shared/Blowfish.h"

namespace gw {

namespace {

// Opens each reply header and marks the frame's start. In little-endian order its bytes are b1 cb
// 74 00, and Reply doubles this sequence wherever it turns up inside a payload, so a lone one can
// be told from data.
constexpr uint32_t kSync = 7654321;
// Longest sleep in a wait for a connection or for data. The stop flag is looked at between waits,
// so this also bounds how long an idle thread takes to notice Stop.
constexpr int kWaitMs = 100;

uint16_t Get16(const uint8_t* p) { return plat::GetLe16(p); }
void Put16(uint8_t* p, uint16_t v) { plat::PutLe16(p, v); }
void Put32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }

// Collects exactly n bytes, however the stream splits them. False means the gateway is stopping,
// the peer closed or the socket failed, and the bytes read so far are then useless to the caller.
// A length of 0 succeeds at once without touching the socket, which is what a request with an
// empty payload needs.
bool ReadExact(int s, uint8_t* out, int n, const std::atomic<bool>& stop)
{
    int got = 0;
    while (got < n) {
        if (stop)
            return false;
        const int w = plat::net::WaitReadable(s, kWaitMs);
        if (w < 0)
            return false;
        if (w == 0)
            continue;
        const int r = plat::net::Recv(s, out + got, n - got, true);
        if (r == 0)
            return false;
        if (r < 0) {
            // A wake-up without data is no error: the loop goes back to waiting, where the stop
            // flag is looked at again.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        got += r;
    }
    return true;
}

// Success means that a single Send took the whole block; a shorter count is reported as failure,
// and there is no second attempt for the rest.
bool WriteAll(int s, const uint8_t* p, size_t n)
{
    return n == 0 || plat::net::Send(s, p, int(n)) == int(n);
}

} // namespace

// State of one connection. It lives on the stack of Serve and is touched by that worker alone. The
// flags rise in the order of the handshake: the client's key arrives with code 8, code 9 needs it
// and sets keyed, and from then on enciphered requests are accepted.
struct TradingGateway::Session {
    int socket = -1;
    uint8_t clientKey[260] = {};
    bool haveClientKey = false;
    TSession cipher;
    THash digest;
    bool keyed = false;
    // A login was answered without refusal on this connection.
    bool loggedIn = false;
    // After the certificate check: messages sealed and signed both ways.
    bool envelope = false;
    // Taken from the certificate check's answer; messages are opened and sealed against it once
    // envelope is set.
    std::vector<uint8_t> peerCertificate;
};

// Builds the dictionary that client and gateway share. A request structure has the number of its
// function and the reply structure the next one, so 1114 asks and 1115 answers; ReplyStructureOf
// falls back on that pairing. A field put into a reply by the handlers below belongs in the
// matching structure here as well.
TradingGateway::TradingGateway()
{
    // The dictionary the client downloads: a small funds and holdings set.
    m_dict.AddField(120, 0, "资金帐号", 20);
    m_dict.AddField(300, 0, "资金余额", 20);
    m_dict.AddField(140, 0, "证券代码", 10);
    m_dict.AddField(141, 0, "证券名称", 20);
    m_dict.AddField(200, 0, "证券数量", 20);
    m_dict.AddStruct(105, {120, 300});
    m_dict.AddStruct(117, {140, 141, 200});
    // The login, the shareholders, the banks and orders.
    const struct {
        int id;
        const char* title;
        int width;
    } more[] = {
        {1204, "客户地址", 40}, {102, "营业部", 10},  {134, "交易密码", 50}, {125, "市场", 4},
        {123, "股东代码", 20},  {124, "股东姓名", 48}, {116, "标志", 4},     {7001, "版本", 20},
        {138, "认证口令", 50},  {139, "认证方式", 4},  {1101, "银行代码", 40}, {1102, "银行名称", 60},
        {1117, "银行标志1", 8}, {1118, "银行标志2", 8}, {1119, "银行标志3", 8}, {1207, "起始行", 8},
        {122, "客户姓名", 40},  {309, "银证通", 4},    {500, "期货", 4},     {411, "开放式基金", 4},
        {600, "ETF", 4},        {443, "基金", 4},      {90, "基金帐户", 4},  {181, "风险提示", 4},
        {182, "风险内容", 0},   {190, "权证", 4},      {121, "回送", 40},    {214, "买入标志", 4},
        {407, "基金标志", 4},   {1113, "功能标志", 4}, {1401, "回送1", 0},   {1402, "回送2", 0},
        {126, "起始日期", 10},  {127, "终止日期", 10}, {132, "数值", 10},    {130, "买卖", 4},
        {145, "价格", 12},      {144, "数量", 12},     {146, "合同号", 20},
    };
    for (const auto& f : more)
        m_dict.AddField(f.id, 1, f.title, f.width);
    m_dict.AddStruct(100, {1204, 102, 120, 134, 125, 123, 7001, 138, 139});
    m_dict.AddStruct(101, {120, 122, 309, 500, 411, 600, 443, 90, 181, 182, 190, 121, 214, 407, 1113, 1401, 1402});
    m_dict.AddStruct(1122, {1204, 102, 120, 134, 1101, 1207, 125, 123, 127, 126, 140, 132, 1401, 1402});
    m_dict.AddStruct(1123, {123, 124, 125, 116});
    m_dict.AddStruct(908, {1204, 102, 120, 134, 1101, 125, 123, 1401, 1402});
    m_dict.AddStruct(909, {1101, 1102, 1117, 1118, 1119});
    m_dict.AddStruct(203, {146, 140, 144});
    // The order forms: quote, maximum, holdings, fees and funds.
    const struct {
        int id;
        int type;
        const char* title;
        int hidden;
    } order[] = {
        {100, 0, "市场", 0},      {201, 0, "可用数量", 0},  {202, 5, "成本价", 0},  {203, 5, "当前价", 0},   {204, 5, "浮动盈亏", 0},
        {205, 5, "市值", 0},      {133, 0, "单位", 0},      {148, 5, "委托费用", 0}, {154, 5, "成交费用", 0},
        {164, 0, "标志", 0},      {165, 0, "标志2", 0},     {213, 0, "类别", 0},     {301, 5, "可用资金", 0},
        {211, 0, "上限", 0},      {350, 5, "资金", 0},      {946, 5, "昨收", 0},     {949, 5, "现价", 0},
        {948, 5, "利息", 0},      {956, 0, "涨跌停标志", 0}, {940, 1, "涨停", 0},     {941, 1, "跌停", 0},
        {954, 1, "涨幅", 0},      {955, 1, "涨跌", 0},      {1210, 1, "内部序号", 1},
    };
    for (const auto& f : order)
        m_dict.AddField(f.id, f.type, f.title, 20, f.hidden);
    // Five price levels in four blocks of ids. Level i (0 to 4) has its buy price at 910 + i, buy
    // volume at 900 + i, sell price at 930 + i and sell volume at 920 + i, so the third level uses
    // 912, 902, 932 and 922. The quote answer for function 102 computes the same sums.
    for (int i = 0; i < 5; ++i) {
        m_dict.AddField(910 + i, 5, ("买价" + std::to_string(i + 1)).c_str(), 12);
        m_dict.AddField(900 + i, 0, ("买量" + std::to_string(i + 1)).c_str(), 12);
        m_dict.AddField(930 + i, 5, ("卖价" + std::to_string(i + 1)).c_str(), 12);
        m_dict.AddField(920 + i, 0, ("卖量" + std::to_string(i + 1)).c_str(), 12);
    }
    m_dict.AddStruct(202, {1204, 102, 120, 134, 1101, 130, 125, 123, 140, 145, 144, 133, 127, 1401, 1402});
    // A futures quote asks by market (100) and contract (510).
    m_dict.AddField(510, 1, "合约代码", 12);
    m_dict.AddStruct(102, {1204, 102, 120, 134, 1101, 125, 140, 1401, 1402, 100, 510});
    std::vector<int> quote = {141, 946, 949, 948, 956, 940, 941, 954, 955};
    // Appends the blocks one after another: 910 to 914, then 900 to 904, 930 to 934 and 920 to
    // 924. With the nine ids above, structure 103 has 29 fields.
    for (int base : {910, 900, 930, 920})
        for (int i = 0; i < 5; ++i)
            quote.push_back(base + i);
    m_dict.AddStruct(103, quote);
    m_dict.AddStruct(1124, {1204, 102, 120, 134, 1101, 125, 123, 140, 130, 213, 1401, 1402});
    m_dict.AddStruct(1125, {141, 301, 211});
    m_dict.AddStruct(1114, {1204, 102, 120, 134, 1101, 1207, 125, 123, 127, 126, 140, 132, 1401, 1402});
    m_dict.AddStruct(1115, {140, 141, 123, 200, 201, 202, 203, 204, 205, 100, 1210});
    m_dict.AddStruct(120, {1204, 102, 120, 134, 1101, 130, 100, 123, 140, 144, 133, 145, 1401, 1402});
    m_dict.AddStruct(121, {148, 154});
    m_dict.AddStruct(104, {1204, 102, 120, 134, 1101, 125, 123, 132, 164, 165, 1401, 1402});
    // The buy form: the maximum buyable (at a price) and the exercisable quantity.
    m_dict.AddStruct(110, {1204, 102, 120, 134, 1101, 125, 123, 130, 301, 949, 140, 100, 145, 1401, 1402});
    m_dict.AddStruct(111, {201, 211});
    m_dict.AddStruct(1136, {1204, 102, 120, 134, 1101, 125, 123, 140, 130, 1401, 1402});
    // The warrant's particulars: type, style, ratio, settlement, underlying, expiry.
    for (const auto& [id, title] : std::initializer_list<std::pair<int, const char*>> {
             {177, "权证类型"}, {178, "行权方式"}, {179, "行权比例"}, {184, "结算方式"}, {209, "结算价"}})
        m_dict.AddField(id, 1, title, 400);
    m_dict.AddStruct(1137, {301, 211, 145, 141, 127, 140, 177, 178, 179, 184, 209});
    // The bank link and the password changes.
    const struct {
        int id;
        const char* title;
    } bank[] = {
        {135, "资金密码"}, {136, "新交易密码"}, {137, "新资金密码"}, {1104, "银行密码"},
        {1105, "新银行密码"}, {1107, "转帐金额"}, {1108, "转帐方向"}, {1109, "银行余额"},
    };
    for (const auto& f : bank)
        m_dict.AddField(f.id, 1, f.title, 50);
    m_dict.AddStruct(900, {1204, 102, 120, 134, 1101, 1108, 135, 1104, 125, 123, 1107, 132, 1401, 1402});
    m_dict.AddStruct(901, {1107});
    m_dict.AddStruct(904, {1204, 102, 120, 134, 1101, 135, 1104, 132, 1401, 1402});
    m_dict.AddStruct(905, {1109});
    m_dict.AddStruct(906, {1204, 102, 120, 134, 1101, 135, 1104, 1105, 125, 123, 1401, 1402});
    m_dict.AddStruct(907, {1101});
    m_dict.AddStruct(106, {1204, 102, 120, 134, 1101, 136, 125, 123, 1401, 1402});
    m_dict.AddStruct(107, {120});
    m_dict.AddStruct(108, {1204, 102, 120, 134, 1101, 135, 137, 125, 123, 1401, 1402});
    m_dict.AddStruct(109, {120});
    AddAccountServiceDictionary();
}

// Records the current line of a request for FunctionRequests, walking the fields that the
// dictionary gives the function. A field that cannot be read is left out of the map, while one
// sent empty is kept as an empty string. The caller must have moved to a line and must not hold
// m_mutex, which is taken here for the append.
void TradingGateway::KeepRequestFields(int function, const COrdicom& in)
{
    std::map<int, std::string> fields;
    const int n = m_dict.GetFieldNum(function);
    for (int i = 0; i < n; ++i) {
        char value[512] = {};
        const int id = m_dict.GetFieldID(function, i);
        if (in.GetItemValueFromID(id, value, sizeof(value), 0) >= 0)
            fields[id] = value;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_functionRequests[function].push_back(std::move(fields));
}

// Hands out a copy, so the caller can look through the records while workers go on appending.
std::vector<std::vector<uint8_t>> TradingGateway::CallRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callRecords;
}

// A non-empty reason makes code 1760 refuse with this text; an empty one lets it hand out serials
// again.
void TradingGateway::SetCallRefusal(const std::string& gbkReason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callRefusal = gbkReason;
}

void TradingGateway::SetQuote(const Quote& quote)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quotes[quote.code] = quote;
}

void TradingGateway::SetFunctionFault(int function, const FunctionFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_functionFaults[function] = fault;
}

// At least one row a page, since a page of none would keep a paging client at the same start row.
void TradingGateway::SetHoldingsPageSize(int rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdingsPageSize = std::max(rows, 1);
}

// Requests of the function in order of arrival. Asking for one that was not seen creates an empty
// entry and returns an empty list.
std::vector<std::map<int, std::string>> TradingGateway::FunctionRequests(int function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_functionRequests[function];
}

int TradingGateway::OrdersAccepted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ordersAccepted;
}

// Replaces the whole script and switches the scripted login on; nothing here switches it off
// again. Because the broker settings are replaced too, the lines that ServeOrderBook puts in front
// of them survive only if that call comes after this one.
void TradingGateway::SetLoginScript(const LoginScript& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
    m_loginMode = true;
    // The script can leave 1117 and 1118 out of the bank reply's structure, so that the client
    // sees a dictionary without them; 1119 stays in both forms.
    if (script.bankCodesInDictionary)
        m_dict.AddStruct(909, {1101, 1102, 1117, 1118, 1119});
    else
        m_dict.AddStruct(909, {1101, 1102, 1119});
    // An extra function gets a minimal request structure with the account field, but one already
    // defined keeps its own.
    for (int fn : script.extraFunctions)
        if (!m_dict.StructFields(fn))
            m_dict.AddStruct(fn, {120});
}

// Shuts the sockets down without closing them. The worker's read then ends and the worker itself
// closes the descriptor; a close here would make it a double close. A socket found in m_live is
// still open, because the worker takes it off the list before closing it.
void TradingGateway::DropConnections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int s : m_live)
        ::shutdown(s, SHUT_RDWR);
}

// The threads use the members of this object, so they have to be joined before those go away.
TradingGateway::~TradingGateway()
{
    Stop();
}

// Replaces the facts kept for this code, by field id; function 1136 puts them into its reply.
void TradingGateway::SetWarrantFacts(const std::string& code, const std::map<int, std::string>& fields)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_warrants[code] = fields;
}

void TradingGateway::SetErrorText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorText = text;
}

// Adds the account or replaces the one with the same id. The first time, its money, holdings and
// positions are also kept as the opening state. An account passed in with opened already set keeps
// the opening values it brings, so one copied out earlier and put back does not start a new day.
void TradingGateway::AddAccount(const Account& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account& a = m_accounts[account.id] = account;
    if (!a.opened) {
        a.opened = true;
        a.openingMoney = a.money;
        a.openingHoldings = a.holdings;
        a.openingPositions = a.positions;
    }
}

int TradingGateway::RequestsSeen(uint16_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen[code];
}

// Makes the key pair whose public half answers code 8, listens, and starts the accepting thread
// last. False leaves no thread running. m_port receives the port from the listener.
bool TradingGateway::Start(uint16_t port)
{
    R_RSA_PUBLIC_KEY pub {};
    R_RSA_PRIVATE_KEY priv {};
    TRsa rsa(512, 0);
    if (rsa.R_GeneratePEMKeys(&pub, &priv) != 0)
        return false;
    // The client gets the public key as the raw bytes of the structure, the same form in which
    // code 8 takes the client's own.
    m_serverKey.assign(reinterpret_cast<uint8_t*>(&pub), reinterpret_cast<uint8_t*>(&pub) + sizeof(pub));
    m_listener = plat::net::ListenTcp("127.0.0.1", port, 16, &m_port);
    if (m_listener < 0)
        return false;
    // Cleared before the thread exists: after an earlier Stop the flag is still set, and
    // AcceptLoop would return at once.
    m_stop = false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. The accepting thread is joined first, so m_workers no longer grows while it
// is walked; then the workers, which see the flag at their next wait; the listener is closed when
// nobody accepts on it any more. A second call finds nothing to join and no listener, so the
// destructor can follow an explicit Stop.
void TradingGateway::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread& t : m_workers)
        if (t.joinable())
            t.join();
    m_workers.clear();
    if (m_listener >= 0)
        plat::net::CloseSocket(m_listener);
    m_listener = -1;
}

// Runs on its own thread and is the one place that adds workers. Finished threads stay in
// m_workers, still joinable, until Stop collects them.
void TradingGateway::AcceptLoop()
{
    while (!m_stop) {
        const int s = plat::net::Accept(m_listener, kWaitMs);
        if (s < 0)
            continue;
        plat::net::SetNoDelay(s, true);
        ++m_accepted;
        {
            // Listed before the worker starts. Otherwise a very short connection could try to
            // remove itself first, and its socket would then stay on the list for good.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_live.push_back(s);
        }
        m_workers.emplace_back([this, s] {
            Serve(s);
            {
                // Off the list first, closed afterwards. The system may give a closed descriptor's
                // number to the next connection, and a stale entry would let DropConnections hit
                // that one, or let this erase remove its entry.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_live.erase(std::remove(m_live.begin(), m_live.end(), s), m_live.end());
            }
            plat::net::CloseSocket(s);
        });
    }
}

// Reads requests one after another until the peer leaves, the gateway stops or Handle asks for the
// end by returning false. A request header has 10 bytes and no sync word: flags at 0, tag at 1,
// sub tag at 3, the length on the wire at 6 and the length before enciphering at 8.
void TradingGateway::Serve(int socket)
{
    Session s;
    s.socket = socket;
    while (!m_stop) {
        uint8_t header[10];
        // Zero bytes between requests (the terminator of a CONNECT line)
        // are skipped: no header begins with one.
        do {
            if (!ReadExact(socket, header, 1, m_stop))
                return;
        } while (header[0] == 0);
        if (!ReadExact(socket, header + 1, 9, m_stop))
            return;
        // Counts the bytes as sent, with cipher padding, digest and envelope. Being 16 bits wide,
        // it bounds the buffer below to 65535 bytes.
        const uint16_t sent = Get16(header + 6);
        std::vector<uint8_t> payload(sent);
        if (!ReadExact(socket, payload.data(), sent, m_stop))
            return;
        if (!Handle(s, header, payload))
            return;
    }
}

// Undoes the transport layers in the reverse order of Reply (envelope, digest, cipher) and then
// looks for the handler of the code. The handlers are asked in a fixed order and the first that
// claims the request answers it. Returning false makes the worker close the connection, which is
// how malformed or failing input ends.
bool TradingGateway::Handle(Session& s, const uint8_t* header, std::vector<uint8_t>& payload)
{
    const uint8_t flags = header[0];
    const uint16_t tag = Get16(header + 1);
    const uint16_t subTag = Get16(header + 3);
    const uint16_t original = Get16(header + 8);
    const bool enciphered = (flags & 0x20) != 0;
    if (s.envelope && !m_ca.OpenWrapped(payload, s.peerCertificate))
        return false;
    if (enciphered) {
        if (!s.keyed)
            return false;
        // The digest sits behind the ciphertext and is computed over the ciphertext, so it is
        // compared before anything is deciphered. With a digest of 20 bytes, a payload of 52 has
        // 32 bytes to hash and decipher.
        int body = int(payload.size());
        if (m_security.digestFlag == 1) {
            const int size = int(s.digest.DigestSize());
            if (body < size)
                return false;
            body -= size;
            uint8_t mac[32];
            s.digest.Update(payload.data(), unsigned(body));
            s.digest.Final(mac);
            if (std::memcmp(mac, payload.data() + body, size_t(size)) != 0) {
                ++m_digestFailures;
                return false;
            }
        }
        // Deciphers in place. The result must have exactly the length the header gave as the
        // original, which also shows up a wrong key or a damaged block.
        const int n = s.cipher.DecryptBuf(payload.data(), unsigned(body), payload.data());
        if (n < 0 || n != original)
            return false;
        payload.resize(size_t(n));
    }
    if (payload.size() < 2)
        return false;
    // The first two bytes of the plain payload are the request's code; what follows depends on it.
    const uint16_t code = Get16(payload.data());
    {
        // Counted after the layers are undone, so a request dropped for its digest or length does
        // not show up in RequestsSeen.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_seen[code];
    }
    // Answered empty and in clear under tag 19, whatever tag the request had.
    if (code == 19)
        return Reply(s, 19, 0, 0, {}, false);
    // The certificate login offers the key of an issued certificate.
    if (code == 8 && subTag == 900 && (payload.size() < 262 || !m_ca.KnowsKey(payload.data() + 2)))
        return Reply(s, tag, subTag, 0, {}, false);
    if (CaAnswer a = m_ca.Answer(code, payload); a.handled) {
        const bool ok = Reply(s, tag, subTag, 0, a.data, enciphered);
        // The flag is raised after the reply has gone, so this answer still travels without an
        // envelope and the wrapping starts with the next message in either direction.
        if (a.envelopeAfter) {
            s.envelope = true;
            s.peerCertificate = a.peerCertificate;
        }
        return ok;
    }
    // The appointment list is 1761 too: told from the login's record by
    // its length and by coming after the login.
    if (code != 1761 || (payload.size() == 109 && (s.loggedIn || !m_loginMode))) {
        std::vector<uint8_t> answer;
        if (CallServiceAnswer(code, payload, answer))
            return Reply(s, tag, subTag, 0, answer, enciphered);
    }
    // The return value cannot tell an answered request from an untouched one, since HandleLogin
    // returns true for both; handled makes the difference.
    bool handled = false;
    const bool ok = HandleLogin(s, tag, subTag, code, payload, enciphered, handled);
    if (handled)
        return ok;
    if (code == 1760) {
        // A call-center appointment: a 16-bit result, then the serial or the reason.
        std::vector<uint8_t> d(2, 0);
        std::string refusal;
        int serial = 0;
        {
            // The payload is recorded before the refusal is looked at, so a refused appointment
            // uses up a serial too. The first record gives 1001; after one refusal the first
            // accepted one gets 1002.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callRecords.push_back(payload);
            refusal = m_callRefusal;
            serial = 1000 + int(m_callRecords.size());
        }
        // A refusal is the result ffff followed by the text and a zero byte. Success is the result
        // 0 and the serial in four bytes, lowest first: 1001 goes as e9 03 00 00.
        if (!refusal.empty()) {
            d[0] = d[1] = 0xFF;
            d.insert(d.end(), refusal.begin(), refusal.end());
            d.push_back(0);
        } else {
            for (int i = 0; i < 4; ++i)
                d.push_back(uint8_t(uint32_t(serial) >> (8 * i)));
        }
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    // Tells the client which digest, RSA size and cipher the session will use. The eight bytes are
    // exactly one Blowfish block, enciphered with the configured key, as no session key exists at
    // this point.
    if (code == 7) {
        uint8_t block[8] = {m_security.digestFlag, 0, m_security.rsaSizeIndex, m_security.cipherAlgo,
                            m_security.digestAlgo, 0, m_security.newKeyPair, 0};
        CBlowfish bf(m_security.blowfishKey.data(), uint16_t(m_security.blowfishKey.size()));
        bf.EncryptBuffer(block, 8);
        return Reply(s, tag, subTag, 0, std::vector<uint8_t>(block, block + 8), false);
    }
    // Exchange of public keys: 260 bytes of the client's are kept from offset 2, hence the minimum
    // of 262, and the gateway's own goes back. Code 9 depends on the copy kept here.
    if (code == 8) {
        if (payload.size() < 262)
            return false;
        std::memcpy(s.clientKey, payload.data() + 2, 260);
        s.haveClientKey = true;
        return Reply(s, tag, subTag, 0, m_serverKey, false);
    }
    // Draws a random session key of 32 bytes and sends it enciphered with the client's public key.
    // A client that skipped code 8 has no key to use, and its connection ends.
    if (code == 9) {
        if (!s.haveClientKey)
            return false;
        uint8_t key[32];
        RAND_bytes(key, sizeof(key));
        const auto* pub = reinterpret_cast<const R_RSA_PUBLIC_KEY*>(s.clientKey);
        std::vector<uint8_t> block(size_t(std::max(TRsa::PublicOutputSize(sizeof(key), pub), 0)) + 1);
        std::memcpy(block.data(), key, sizeof(key));
        TRsa rsa(1024, 0);
        const int n = rsa.RSAPublicBuf(block.data(), int(sizeof(key)), pub);
        if (n <= 0)
            return false;
        block.resize(size_t(n));
        // The settings number 1 selects algorithm 0 of the session cipher; other numbers are
        // passed on as they are.
        const int algo = m_security.cipherAlgo == 1 ? 0 : m_security.cipherAlgo;
        // The answer goes in clear; the session is keyed behind it.
        const bool ok = Reply(s, tag, subTag, 0, block, false);
        // If the cipher cannot be selected the session stays unkeyed. Replies then go in clear and
        // the next enciphered request closes the connection.
        s.keyed = s.cipher.SelectAlgo(algo, key, sizeof(key)) == 0;
        if (m_security.digestFlag == 1) {
            s.digest.SelectAlgo(m_security.digestAlgo);
            s.digest.SetKey(key, sizeof(key));
        }
        // The local copy of the key is wiped once cipher and digest have been given it.
        OPENSSL_cleanse(key, sizeof(key));
        return ok;
    }
    if (code == 1472) {
        std::vector<uint8_t> data(100, 0);
        std::memcpy(data.data() + 63, "127.0.0.1", 9);
        return Reply(s, tag, subTag, 0, data, false);
    }
    if (code == 1630) {
        std::vector<uint8_t> data(324, 0);
        Put32(data.data(), 42);
        Put32(data.data() + 4, 7);
        return Reply(s, tag, subTag, 0, data, false);
    }
    // Function requests that the scripted login left alone. The function number is at 2, and the
    // packed body starts behind a header of 27 bytes. The answers here go without such a header,
    // while the ones built in HandleLogin and FunctionAnswer carry it.
    if ((code == 1650 || code == 1651) && payload.size() >= 27) {
        const uint16_t function = Get16(payload.data() + 2);
        if (function == 1) {
            const std::string image = m_dict.ExportCommon();
            return Reply(s, tag, subTag, 0, std::vector<uint8_t>(image.begin(), image.end()), enciphered);
        }
        if (function == 104) {
            COrdicom request(&m_dict);
            std::vector<uint8_t> body(payload.begin() + 27, payload.end());
            if (!body.empty() && request.CreateStruct(104, body.data(), int(body.size())) == 0 &&
                request.MoveToLine(1) == 0)
                KeepRequestFields(104, request);
            // Funds of the first account, packed with the dictionary.
            std::vector<uint8_t> out(4096);
            COrdicom pack(&m_dict);
            pack.CreateStruct(105, out.data(), int(out.size()));
            pack.InitBuffer();
            std::lock_guard<std::mutex> lock(m_mutex);
            // One line for each account, in the order of their ids.
            for (const auto& [id, a] : m_accounts) {
                pack.SetItemValue(120, id.c_str(), 0);
                pack.SetItemValue(300, std::to_string(a.money).c_str(), 0);
                pack.AddLine();
            }
            pack.SetReturnNo(0);
            out.resize(size_t(pack.GetUsedBufferLen()));
            return Reply(s, tag, subTag, 0, out, enciphered);
        }
    }
    // Everything else comes back as it went: the round trip of the tests.
    return Reply(s, tag, subTag, 0, payload, enciphered);
}

namespace {

// Writes text at an offset and grows the buffer if the text and a closing zero do not fit. Inside
// a larger buffer the terminator is not written: it is there because the buffers start zeroed.
// Growing may move the data, so pointers into d must not be kept across a call that can grow it.
void PutText(std::vector<uint8_t>& d, size_t offset, const std::string& text)
{
    if (d.size() < offset + text.size() + 1)
        d.resize(offset + text.size() + 1, 0);
    std::memcpy(d.data() + offset, text.data(), text.size());
}

// The status answers of the relay's security server: byte 0 is 1 on
// success, the int at 1 the result code.
std::vector<uint8_t> SecurityServerAnswer(bool ok, int32_t code)
{
    std::vector<uint8_t> d(16, 0);
    d[0] = ok ? 1 : 0;
    Put32(d.data() + 1, uint32_t(code));
    return d;
}

// The refusal form of the service answers: '1' in byte 0, where success has '0', and the reason at
// 33. A reason that passes the 64 bytes lengthens the answer.
std::vector<uint8_t> ServiceRefusal(const std::string& text)
{
    std::vector<uint8_t> d(64, 0);
    d[0] = '1';
    PutText(d, 33, text);
    return d;
}

} // namespace

// Builds the whole answer to one function request. A header of 27 bytes comes first, with the code
// at 0, the function at 2, a gateway error at 15, its minutes at 19 and the body length at 23; the
// packed reply structure follows. Scripted errors return early with a bare header. Otherwise the
// helpers are asked in turn, and the first that returns true has filled the reply. The caller must
// not hold m_mutex.
std::vector<uint8_t> TradingGateway::FunctionAnswer(int function, const std::vector<uint8_t>& request)
{
    LoginScript sc;
    std::map<std::string, Account> accounts;
    {
        // Script and accounts are copied, so the lock can be released before the helpers run: they
        // take the same mutex, and it cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        sc = m_script;
        accounts = m_accounts;
    }
    // Orders whose time has come are filled when a request arrives; no timer does it in the
    // background.
    FillDue();
    std::vector<uint8_t> out(27, 0);
    Put16(out.data(), 1650);
    Put16(out.data() + 2, uint16_t(function));
    // Steps that are functions are numbered 10000 above the function, so 10100 stands for function
    // 100. This return comes before the request is counted or recorded.
    if (sc.errorStep == 10000 + function) {
        Put32(out.data() + 15, uint32_t(sc.gatewayError));
        Put16(out.data() + 19, uint16_t(sc.errorMinutes));
        return out;
    }
    FunctionFault fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_functionFaults.find(function); it != m_functionFaults.end())
            fault = it->second;
        // Requests are counted from 1 for each function, over all connections. A fault with
        // onlyRequests {2} therefore strikes the second request, and on the others it is replaced
        // by an empty fault. An empty list means every request.
        const int nth = ++m_functionCounts[function];
        if (!fault.onlyRequests.empty() &&
            std::find(fault.onlyRequests.begin(), fault.onlyRequests.end(), nth) == fault.onlyRequests.end())
            fault = FunctionFault {};
    }
    if (fault.gatewayError) {
        Put32(out.data() + 15, uint32_t(fault.gatewayError));
        return out;
    }
    COrdicom in(&m_dict);
    // The smaller of the two sizes keeps the range valid when a request is shorter than the
    // header; the body is then empty and haveRequest false.
    std::vector<uint8_t> body(request.begin() + std::min<size_t>(27, request.size()), request.end());
    const bool haveRequest = !body.empty() && in.CreateStruct(function, body.data(), int(body.size())) == 0;
    if (haveRequest) {
        in.MoveToLine(1);
        KeepRequestFields(function, in);
    }
    // The announced length is right, but the bytes are no packed structure: the client's unpacking
    // has to notice. The request has been recorded by then.
    if (fault.garbage) {
        const uint8_t junk[] = {'Q', 'O', 0xff, 0xff, 0x01, 0x02};
        Put32(out.data() + 23, sizeof(junk));
        out.insert(out.end(), junk, junk + sizeof(junk));
        return out;
    }
    // Room for the packed rows. Together with the header it stays below the 65535 bytes that one
    // reply can frame.
    std::vector<uint8_t> packed(60000);
    COrdicom pack(&m_dict);
    pack.CreateStruct(ReplyStructureOf(function), packed.data(), int(packed.size()));
    pack.InitBuffer();
    // A refusal set on the function changes no password or balance.
    if (BankLinkAnswer(function, in, haveRequest && !fault.returnNo, pack)) {
    } else if (function == 100) {
        const std::string id = haveRequest ? FieldText(in, 120) : "";
        const std::string pwd = haveRequest ? FieldText(in, 134) : "";
        // The login fails for a scripted refusal, an unknown account or a wrong password. The
        // scripted text wins when there is one; the other two cases share the same message.
        const auto it = accounts.find(id);
        if (!sc.loginRefusal.empty() || it == accounts.end() || it->second.password != pwd) {
            pack.SetReturnNo(1);
            pack.SetErrmsg(sc.loginRefusal.empty() ? "交易密码错误" : sc.loginRefusal.c_str());
        } else {
            pack.SetItemValue(120, id.c_str(), 0);
            pack.SetItemValue(122, "张三", 0);
            pack.SetItemValue(309, std::to_string(sc.bankLink).c_str(), 0);
            // A futures value in the script overrides the account's own; 0 leaves the account's in
            // force.
            pack.SetItemValue(500, std::to_string(sc.futures ? sc.futures : it->second.futures).c_str(), 0);
            pack.SetItemValue(600, std::to_string(sc.etf).c_str(), 0);
            pack.SetItemValue(411, std::to_string(sc.fundAccount).c_str(), 0);
            pack.SetItemValue(90, std::to_string(sc.fundOnly).c_str(), 0);
            // Fixed marks for the two echo fields. The request structures list 1401 and 1402 as
            // well, so a client can send them back with later requests.
            pack.SetItemValue(1401, "ECHO-A", 0);
            pack.SetItemValue(1402, "ECHO-B", 0);
            pack.AddLine();
            pack.SetReturnNo(0);
        }
    } else if (function == 1122) {
        // Field 1207 holds the first row wanted. With endless paging the total moves along with
        // it: at start 20 and a page size of 10 the total is 40 and rows 20 to 29 are sent, so
        // there is still more to fetch however far the client goes.
        const int start = haveRequest ? std::atoi(FieldText(in, 1207).c_str()) : 0;
        const int total = sc.endlessPaging ? start + 2 * sc.pageSize : sc.shareholders;
        const int end = std::min(total, start + sc.pageSize);
        for (int i = start; i < end; ++i) {
            char code[16];
            // Even rows become market 0 and odd rows market 1: row 0 is 0000000000 and row 1 is
            // A000000001, the two shareholder codes that the holdings and the order book use.
            std::snprintf(code, sizeof(code), "%c%09d", i % 2 ? 'A' : '0', i);
            pack.SetItemValue(123, code, 0);
            pack.SetItemValue(124, ("股东" + std::to_string(i)).c_str(), 0);
            pack.SetItemValue(125, i % 2 ? "1" : "0", 0);
            pack.SetItemValue(116, "0", 0);
            if (pack.AddLine() != 0)
                break;
        }
        pack.SetTotalReturn(total);
        pack.SetReturnNo(0);
    } else if (function == 908) {
        for (int i = 0; i < sc.banks; ++i) {
            pack.SetItemValue(1101, ("B" + std::to_string(i)).c_str(), 0);
            pack.SetItemValue(1102, ("测试银行第" + std::to_string(i) + "家分行营业部名称很长很长").c_str(), 0);
            const std::vector<int> codes =
                size_t(i) < sc.bankCodes.size() ? sc.bankCodes[size_t(i)] : std::vector<int> {1, 2, 3};
            // A bank with fewer than three scripted codes gets 0 for the rest, so {2} is sent as
            // 2, 0, 0. A bank without an entry in the script has 1, 2, 3.
            for (size_t k = 0; k < 3; ++k)
                pack.SetItemValue(1117 + int(k), std::to_string(k < codes.size() ? codes[k] : 0).c_str(), 0);
            pack.AddLine();
        }
        pack.SetReturnNo(0);
    } else if (function == 202) {
        std::string refusal;
        // An empty contract number means the order was refused, and the reason is then in refusal.
        // A 202 with side 65 does not get this far when BankLinkAnswer has taken it.
        const std::string contract = EnterOrder(in, haveRequest, &refusal);
        if (contract.empty()) {
            pack.SetReturnNo(1);
            pack.SetErrmsg(refusal.c_str());
        } else {
            pack.SetItemValue(146, contract.c_str(), 0);
            pack.SetItemValue(140, haveRequest ? FieldText(in, 140).c_str() : "", 0);
            pack.SetItemValue(144, haveRequest ? FieldText(in, 144).c_str() : "", 0);
            pack.AddLine();
            pack.SetReturnNo(0);
        }
    } else if (AccountServiceAnswer(function, in, haveRequest, pack)) {
    } else if (RowTableAnswer(function, in, haveRequest, pack)) {
    } else if (BookAnswer(function, in, haveRequest, pack)) {
    } else if (BrokerAnswer(function, in, haveRequest, pack)) {
    } else if (!OrderFormAnswer(function, in, haveRequest, pack, sc, accounts)) {
        // No helper knew the function: the reply is a success without rows.
        pack.SetReturnNo(0);
    }
    // Applied last, over whatever return number the helper set.
    if (fault.returnNo) {
        pack.SetReturnNo(fault.returnNo);
        pack.SetErrmsg(fault.reason.c_str());
    }
    packed.resize(size_t(std::max(pack.GetUsedBufferLen(), 0)));
    // With hostileLengths the header announces 0x7fffffff bytes while the body keeps its real
    // size, so a client that trusts the number would read far past the end.
    Put32(out.data() + 23, uint32_t(sc.hostileLengths ? 0x7fffffff : packed.size()));
    out.resize(27 + packed.size());
    if (!packed.empty())
        std::memcpy(out.data() + 27, packed.data(), packed.size());
    return out;
}

namespace {

// The login gives market type 0 the code "0000000000" and 1 "A000000001".
int MarketOfHoldingCode(const std::string& code)
{
    // The first digit decides: 600000 and 510050 give 1, 000001 gives 0, and so does an empty
    // code.
    return !code.empty() && (code[0] == '6' || code[0] == '5' || code[0] == '9') ? 1 : 0;
}

// The quote of a futures contract: a little above its settlement, one
// tick either side.
Quote FuturesQuote(const FuturesContract& c)
{
    Quote q;
    q.code = c.contract;
    q.name = c.kind;
    q.close = c.close;
    // With a settlement of 3000 the last price is 3002, the bids run from 3001 down to 2997 and
    // the asks from 3003 up to 3007.
    q.last = c.close + 2;
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = q.last - 1 - i;
        q.ask[i] = q.last + 1 + i;
        q.bidVolume[i] = 10 + i;
        q.askVolume[i] = 12 + i;
    }
    return q;
}

// Used for a code that has no quote set. Bids fall from 10.04 to 10.00 and asks rise from 10.05 to
// 10.09 in steps of a cent, so the best ask equals the last price.
Quote MadeUpQuote(const std::string& code, const std::string& name)
{
    Quote q;
    q.code = code;
    q.name = name.empty() ? "测试证券" : name;
    q.close = 10.00;
    q.last = 10.05;
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = 10.04 - 0.01 * i;
        q.ask[i] = 10.05 + 0.01 * i;
        q.bidVolume[i] = 100 * (i + 1);
        q.askVolume[i] = 150 * (i + 1);
    }
    return q;
}

} // namespace

// For a function whose reply is packed with some structure other than the one numbered next to it.
void TradingGateway::SetReplyStructure(int function, int structure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyStructures[function] = structure;
}

int TradingGateway::ReplyStructureOf(int function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_replyStructures.find(function);
    return it == m_replyStructures.end() ? function + 1 : it->second;
}

// Defines a query: a common wide request structure under the function's number, the reply fields
// under the next, and an entry in m_queryFunctions that makes HandleLogin pass the function to
// FunctionAnswer. Fields the dictionary already has keep their title and width; missing ones get a
// generic text definition. It locks m_mutex, so callers must have released it.
void TradingGateway::AddQueryFunction(int function, const std::vector<int>& replyFields)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int id : replyFields)
        if (!m_dict.GetFieldInfo(id))
            m_dict.AddField(id, 1, ("字段" + std::to_string(id)).c_str(), 20);
    for (int id : {146, 100, 601, 606, 113, 402, 131, 405, 426, 142, 404, 200, 202, 141, 370, 372, 374, 377})
        if (!m_dict.GetFieldInfo(id))
            m_dict.AddField(id, 1, ("字段" + std::to_string(id)).c_str(), 20);
    m_dict.AddStruct(function, {1204, 102, 120, 134, 1101, 1207, 125, 123, 127, 126, 140, 132, 146, 100, 601, 606,
                                113, 402, 131, 405, 426, 142, 404, 200, 1401, 1402, 202, 141, 370, 372, 374,
                                377});
    m_dict.AddStruct(function + 1, replyFields);
    m_queryFunctions.insert(function);
}

void TradingGateway::AddQueryFunction(int function, const std::vector<int>& replyFields,
                                      const std::vector<int>& requestFields)
{
    // Called before the lock below, as it takes the same mutex. The request structure it defines
    // is then read back, lengthened by the fields not yet in it, and defined again.
    AddQueryFunction(function, replyFields);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> request;
    for (int i = 0; i < m_dict.GetFieldNum(function); ++i)
        request.push_back(m_dict.GetFieldID(function, i));
    for (int id : requestFields) {
        if (!m_dict.GetFieldInfo(id))
            m_dict.AddField(id, 1, ("字段" + std::to_string(id)).c_str(), 20);
        if (std::find(request.begin(), request.end(), id) == request.end())
            request.push_back(id);
    }
    m_dict.AddStruct(function, request);
}

bool TradingGateway::QueryFunctionDefined(int function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queryFunctions.count(function) != 0;
}

// Sets the rows that a function answers with and puts its cursor back to the first. Calling it
// again in the middle of a paged query therefore starts the client's next page without a start row
// from the top.
void TradingGateway::SetFunctionRows(int function, const std::vector<std::map<int, std::string>>& rows,
                                     int pageSize, bool returnTwo, bool moreAlways)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    RowTable& t = m_rowTables[function];
    t.rows = rows;
    t.pageSize = std::max(pageSize, 1);
    t.returnTwo = returnTwo;
    t.moreAlways = moreAlways;
    t.cursor = 0;
}

// Answers a function from the rows given to SetFunctionRows and returns false when it has none.
// FunctionAnswer asks here before the order book and the broker functions, so rows set for one of
// those take the place of its real content.
bool TradingGateway::RowTableAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_rowTables.find(function);
    if (it == m_rowTables.end())
        return false;
    RowTable& t = it->second;
    char from[32] = {};
    // Two ways of paging. A start row sent in 1207 counts, even "0"; without one the table's own
    // cursor goes on from the last answer. Five rows at a page size of 2 then come as 0 and 1, 2
    // and 3, and 4, after which the cursor is back at 0. The clamp turns a negative or too large
    // start into an empty or valid range.
    const bool paged = haveRequest && in.GetItemValueFromID(1207, from, sizeof(from), 0) >= 0 && from[0];
    const int total = int(t.rows.size());
    const int start = std::clamp(paged ? std::atoi(from) : t.cursor, 0, total);
    int end = std::min(total, start + t.pageSize);
    if (const auto f = m_functionFaults.find(function); f != m_functionFaults.end() && f->second.emptyPageAt >= 0 &&
                                                          start >= f->second.emptyPageAt)
        end = start;
    const int n = m_dict.GetFieldNum(function + 1);
    for (int i = start; i < end; ++i) {
        for (int k = 0; k < n; ++k) {
            const int id = m_dict.GetFieldID(function + 1, k);
            const auto v = t.rows[size_t(i)].find(id);
            // A field the row lacks is sent as an empty text, so the values of the line stay
            // defined.
            pack.SetItemValue(id, v == t.rows[size_t(i)].end() ? "" : v->second.c_str(), 0);
        }
        // The page ends before a row that could not be added. The cursor is set from end, so that
        // row opens the next page and is not lost.
        if (pack.AddLine() != 0) {
            end = i;
            break;
        }
    }
    t.cursor = end >= total ? 0 : end;
    const auto told = m_functionFaults.find(function);
    // The fault can announce another total than the number of rows; a negative value means the
    // true one.
    pack.SetTotalReturn(told != m_functionFaults.end() && told->second.totalReturn >= 0 ? told->second.totalReturn
                                                                                         : total);
    // Return number 2 says that more rows follow. With returnTwo it appears on the pages before
    // the last, with moreAlways on the last one too.
    pack.SetReturnNo(t.moreAlways || (t.returnTwo && end < total) ? 2 : 0);
    return true;
}

// Answers the queries behind the order form from the caller's copy of the accounts. The mutex is
// taken briefly for quotes, faults and warrant facts, so it must be free on entry. False means
// that the function is not one of the cases here.
bool TradingGateway::OrderFormAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack,
                                     const LoginScript& sc, const std::map<std::string, Account>& accounts)
{
    (void)sc;
    const std::string accountId = haveRequest ? FieldText(in, 120) : "";
    const Account* account = nullptr;
    // An id that is not known, or a request that could not be unpacked, falls back on the first
    // account; without accounts the pointer stays null and the cases below answer with zeros.
    if (const auto it = accounts.find(accountId); it != accounts.end())
        account = &it->second;
    else if (!accounts.empty())
        account = &accounts.begin()->second;
    // A quote set for the code wins. Otherwise one is made up, under the name the account's
    // holding has for that code.
    auto quoteOf = [&](const std::string& code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_quotes.find(code); it != m_quotes.end())
            return it->second;
        std::string name;
        if (account)
            for (const Holding& h : account->holdings)
                if (h.code == code)
                    name = h.name;
        return MadeUpQuote(code, name);
    };
    switch (function) {
    case 102: {
        std::string quoted = haveRequest ? FieldText(in, 140) : "";
        // A futures quote names its contract in 510.
        if (quoted.empty() && haveRequest)
            quoted = FieldText(in, 510);
        // A known futures contract takes its quote from the contract table, even if a quote was
        // set under the same code.
        const FuturesContract* futures = FuturesContractOf(quoted);
        const Quote q = futures ? FuturesQuote(*futures) : quoteOf(quoted);
        pack.SetItemValue(141, q.name.c_str(), 0);
        pack.SetItemValue(946, DecimalText(q.close, 3).c_str(), 0);
        pack.SetItemValue(949, DecimalText(q.last, 3).c_str(), 0);
        pack.SetItemValue(948, DecimalText(q.interest, 3).c_str(), 0);
        pack.SetItemValue(956, std::to_string(q.limitsInQuote).c_str(), 0);
        pack.SetItemValue(940, q.limitUp.c_str(), 0);
        pack.SetItemValue(941, q.limitDown.c_str(), 0);
        pack.SetItemValue(954, q.changeRate.c_str(), 0);
        pack.SetItemValue(955, q.change.c_str(), 0);
        for (int i = 0; i < 5; ++i) {
            pack.SetItemValue(910 + i, DecimalText(q.bid[i], 3).c_str(), 0);
            pack.SetItemValue(900 + i, std::to_string(q.bidVolume[i]).c_str(), 0);
            pack.SetItemValue(930 + i, DecimalText(q.ask[i], 3).c_str(), 0);
            pack.SetItemValue(920 + i, std::to_string(q.askVolume[i]).c_str(), 0);
        }
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 1124: {
        const std::string code = haveRequest ? FieldText(in, 140) : "";
        pack.SetItemValue(141, quoteOf(code).name.c_str(), 0);
        pack.SetItemValue(301, DecimalText(account ? AvailableFunds(account->id) : 0).c_str(), 0);
        pack.SetItemValue(211, "0", 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 1114: {
        const int start = haveRequest ? std::max(std::atoi(FieldText(in, 1207).c_str()), 0) : 0;
        const int total = account ? int(account->holdings.size()) : 0;
        int pageSize, emptyAt;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            pageSize = m_holdingsPageSize;
            const auto it = m_functionFaults.find(1114);
            emptyAt = it == m_functionFaults.end() ? -1 : it->second.emptyPageAt;
        }
        // From the fault's row on, pages come back empty although the total still counts the rows.
        // A start beyond the last holding gives an empty page as well, because end is then below
        // start.
        const int end = (emptyAt >= 0 && start >= emptyAt) ? start : std::min(total, start + pageSize);
        for (int i = start; i < end; ++i) {
            const Holding& h = account->holdings[size_t(i)];
            const Quote q = quoteOf(h.code);
            // A price fixed in the holding goes before the quote's last price, and value and
            // profit follow it. 1000 shares with a cost of 9.5 at 10.05 show a profit of 550.00
            // and a value of 10050.00.
            const double price = h.price > 0 ? h.price : q.last;
            const int market = MarketOfHoldingCode(h.code);
            const std::string holder = !h.shareholder.empty() ? h.shareholder : market ? "A000000001" : "0000000000";
            pack.SetItemValue(140, h.code.c_str(), 0);
            pack.SetItemValue(141, h.name.c_str(), 0);
            pack.SetItemValue(123, holder.c_str(), 0);
            pack.SetItemValue(200, std::to_string(h.quantity).c_str(), 0);
            // A negative available quantity means it was not set: the whole holding can be sold.
            pack.SetItemValue(201, std::to_string(h.available >= 0 ? h.available : h.quantity).c_str(), 0);
            pack.SetItemValue(202, DecimalText(h.cost, 3).c_str(), 0);
            pack.SetItemValue(203, DecimalText(price).c_str(), 0);
            pack.SetItemValue(204, DecimalText((price - h.cost) * double(h.quantity)).c_str(), 0);
            pack.SetItemValue(205, DecimalText(price * double(h.quantity)).c_str(), 0);
            pack.SetItemValue(100, std::to_string(market).c_str(), 0);
            // The position in the whole list and not on the page, so it stays unique over several
            // pages.
            pack.SetItemValue(1210, std::to_string(i).c_str(), 0);
            if (pack.AddLine() != 0)
                break;
        }
        pack.SetTotalReturn(total);
        pack.SetReturnNo(0);
        return true;
    }
    case 110: {
        // The maximum the funds buy at the price (the form's or field 145).
        std::string price = haveRequest ? FieldText(in, 949) : "";
        if (price.empty() && haveRequest)
            price = FieldText(in, 145);
        const double p = std::atof(price.c_str());
        // Whole lots of 100, rounded down: 100000 at 10.05 buys 9950 shares, which become 9900. A
        // missing, zero or negative price gives 0 and avoids the division.
        const int64_t lots = p > 0 && account ? int64_t(AvailableFunds(account->id) / p) / 100 * 100 : 0;
        pack.SetItemValue(201, std::to_string(lots).c_str(), 0);
        pack.SetItemValue(211, std::to_string(lots).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 1136: {
        const std::string code = haveRequest ? FieldText(in, 140) : "";
        int64_t held = 0;
        // Adds up the lines with this code, since an account may hold it more than once.
        if (account)
            for (const Holding& h : account->holdings)
                if (h.code == code)
                    held += h.available >= 0 ? h.available : h.quantity;
        pack.SetItemValue(301, DecimalText(account ? account->money : 0).c_str(), 0);
        pack.SetItemValue(211, std::to_string(held).c_str(), 0);
        pack.SetItemValue(145, "4.500", 0);
        pack.SetItemValue(141, quoteOf(code).name.c_str(), 0);
        std::map<int, std::string> facts;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto it = m_warrants.find(code); it != m_warrants.end())
                facts = it->second;
        }
        for (const auto& [id, value] : facts)
            pack.SetItemValue(id, value.c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 120: {
        const double amount = haveRequest ? std::atof(FieldText(in, 145).c_str()) * std::atof(FieldText(in, 144).c_str()) : 0;
        // The commission is 0.3 percent but at least 5, the other fee 0.1 percent with no minimum.
        // 100 shares at 10 make an amount of 1000, so 3 is raised to 5.00 and the second fee is
        // 1.00.
        pack.SetItemValue(148, DecimalText(std::max(amount * 0.003, 5.0)).c_str(), 0);
        pack.SetItemValue(154, DecimalText(amount * 0.001).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    default:
        return false;
    }
}

// Plays the login script: first the faults set for this step, then the fixed answers of the
// service codes, then the functions. It reports through handled whether the request was its own;
// if not, Handle goes on with its built-in codes. False as the result closes the connection.
bool TradingGateway::HandleLogin(Session& s, uint16_t tag, uint16_t subTag, uint16_t code,
                                 const std::vector<uint8_t>& payload, bool enciphered, bool& handled)
{
    LoginScript sc;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_loginMode)
            return true;
        sc = m_script;
    }
    const bool function = (code == 1650 || code == 1651) && payload.size() >= 27;
    const int fn = function ? Get16(payload.data() + 2) : -1;
    // Codes and functions share one numbering for the script: code 1466 is step 1466 and function
    // 1122 is step 11122.
    const int step = function ? 10000 + fn : code;
    // Set in advance, so that the early returns below, the closing ones included, count as
    // handled. It is taken back at the very end.
    handled = true;
    if (sc.closeStep == step)
        return false;
    if (sc.emptyStep == step)
        return Reply(s, tag, subTag, 0, {}, enciphered);
    // The reply goes out under a fixed tag in place of the request's, so a client that matches
    // replies by tag finds no request for it.
    if (sc.wrongTagStep == step)
        return Reply(s, 777, subTag, 0, {1, 2, 3}, enciphered);
    if (sc.lateTagStep == step)
        return Reply(s, 802, 7, 0, std::vector<uint8_t>(8, 0), enciphered);
    // Looked at by the service codes that know a refusal; the function answers below have their
    // own means in the script and the faults.
    const bool refuse = sc.refuseStep == step;
    switch (step) {
    case 1468:
    case 1467: {
        if (refuse)
            return Reply(s, tag, subTag, 0, ServiceRefusal("服务拒绝"), enciphered);
        std::vector<uint8_t> d(120, 0);
        d[0] = '0';
        // The notice belongs to 1467 alone, although both codes share the answer: a flag at 63 and
        // the text at 70. A long notice lengthens the answer beyond its 120 bytes.
        if (code == 1467 && !sc.branchNotice.empty()) {
            d[63] = 1;
            Put32(d.data() + 64, 99991231);
            PutText(d, 70, sc.branchNotice);
        }
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1466: {
        if (refuse)
            return Reply(s, tag, subTag, 0, ServiceRefusal("营业部未开通"), enciphered);
        // The settings travel as ini text at 233, with their length in the two bytes before it and
        // no closing zero, so the client has to go by the length.
        const std::string ini = sc.brokerSettings + "[OTHER]\r\nMyPage=http://127.0.0.1/\r\nWebUserName=web\r\n";
        std::vector<uint8_t> d(233 + ini.size(), 0);
        d[0] = '0';
        std::memcpy(d.data() + 63, &sc.serverVersion, 4);
        PutText(d, 67, "测试网关");
        PutText(d, 108, "柜台");
        PutText(d, 129, sc.branchName);
        PutText(d, 170, "就绪");
        Put16(d.data() + 231, uint16_t(sc.hostileLengths ? 0xffff : ini.size()));
        std::memcpy(d.data() + 233, ini.data(), ini.size());
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1465: {
        std::vector<uint8_t> d(63 + 96, 0);
        d[0] = '0';
        Put32(d.data() + 21, sc.hostileLengths ? 0x7fffffff : 96);
        // Code-classification records: market type, prefix at 1, price
        // decimals at 44, bond kind at 46 (none).
        const struct { uint8_t market; const char* prefix; } rules[] = {{1, "600"}, {0, "000"}};
        for (size_t i = 0; i < 2; ++i) {
            // The pointer stays valid across PutText because the prefix ends well inside the
            // record and the buffer does not grow.
            uint8_t* r = d.data() + 63 + 48 * i;
            r[0] = rules[i].market;
            PutText(d, 63 + 48 * i + 1, rules[i].prefix);
            Put16(r + 44, 2);
            r[46] = 0xFF;
        }
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1460: {
        // Six bytes of head, then a slot of 47 bytes for each branch: the third name starts at
        // 100. The count in byte 5 and the names are sent even with a refusal.
        std::vector<uint8_t> d(6 + 47 * sc.branches.size(), 0);
        d[0] = refuse ? 0 : 1;
        Put32(d.data() + 1, refuse ? 3001 : 0);
        d[5] = uint8_t(sc.hostileLengths ? 255 : sc.branches.size());
        for (size_t i = 0; i < sc.branches.size(); ++i)
            PutText(d, 6 + 47 * i, sc.branches[i]);
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1461:
    case 1761: {
        std::vector<uint8_t> d = SecurityServerAnswer(!refuse, refuse ? 3001 : 0);
        d[5] = 127;
        d[8] = 1;
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1702: {
        if (sc.newVersion) {
            // A newer client: version word at 12, package at 14, notes at
            // 270, the relay information block at 2318.
            std::vector<uint8_t> d(2318 + 40, 0);
            PutText(d, 1, "S1702");
            // The version word has its low byte first. The cuts below keep each text in its slot
            // with a zero behind it: 255 bytes from 14 end before 270, and 2000 bytes from 270 end
            // before 2318.
            d[12] = uint8_t(sc.newVersion & 0xFF);
            d[13] = uint8_t(sc.newVersion >> 8);
            PutText(d, 14, sc.newVersionPackage.substr(0, 255));
            PutText(d, 270, sc.newVersionNotes.substr(0, 2000));
            d[2318 + 1] = 0x80;
            d[2318 + 22] = uint8_t(sc.relayMode);
            return Reply(s, tag, subTag, 0, d, enciphered);
        }
        // No new version; the relay information block at 14.
        std::vector<uint8_t> d(14 + 40, 0);
        d[0] = 1;
        PutText(d, 1, "S1702");
        d[14 + 1] = 0x80;
        d[14 + 22] = uint8_t(sc.relayMode);
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1463: {
        std::vector<uint8_t> d;
        PutText(d, 0, "S1463");
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1462: {
        std::vector<uint8_t> d(6, 0);
        Put32(d.data(), 3);
        Put16(d.data() + 4, 2);
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1488: {
        // The text begins at 4 and runs to a zero byte or to the end of the payload. The size
        // checks make a payload of four bytes or fewer an empty text.
        const std::string md5(reinterpret_cast<const char*>(payload.data()) + std::min<size_t>(4, payload.size()),
                              payload.size() > 4 ? strnlen(reinterpret_cast<const char*>(payload.data()) + 4,
                                                           payload.size() - 4)
                                                 : 0);
        bool refused = false;
        // A listed module is looked for anywhere in the text, so a part of the digest is enough to
        // refuse it.
        for (const std::string& m : sc.refusedModules)
            refused = refused || md5.find(m) != std::string::npos;
        std::vector<uint8_t> d(8, 0);
        d[0] = refused ? 0 : 1;
        PutText(d, 7, refused ? "模块未登记" : "");
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    case 1495:
    case 1494:
    case 1703:
    case 1705:
    case 1701:
    case 1704:
    case 2701:
        // Byte 0 follows refuse, the result code follows the script. A refusal without a scripted
        // code gets 3010, and a scripted code is also sent along with a success.
        return Reply(s, tag, subTag, 0,
                     SecurityServerAnswer(!refuse, refuse && !sc.securityCode ? 3010 : sc.securityCode), enciphered);
    default:
        break;
    }
    if (function) {
        std::vector<uint8_t> raw;
        bool haveRaw = false;
        {
            // A raw answer goes before the regular one and takes its place: the request is
            // recorded for FunctionRequests, but FunctionAnswer does not run, so it is not counted
            // and no due orders are filled.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto it = m_rawAnswers.find(fn); it != m_rawAnswers.end()) {
                raw = it->second;
                haveRaw = true;
            }
        }
        if (haveRaw) {
            COrdicom in(&m_dict);
            std::vector<uint8_t> body(payload.begin() + std::min<size_t>(27, payload.size()), payload.end());
            if (!body.empty() && in.CreateStruct(fn, body.data(), int(body.size())) == 0 && in.MoveToLine(1) == 0)
                KeepRequestFields(fn, in);
            std::vector<uint8_t> d(27, 0);
            Put16(d.data(), 1650);
            Put16(d.data() + 2, uint16_t(fn));
            Put32(d.data() + 23, uint32_t(raw.size()));
            d.insert(d.end(), raw.begin(), raw.end());
            return Reply(s, tag, subTag, 0, d, enciphered, true);
        }
    }
    // The functions that FunctionAnswer serves. One that is added there must get through this test
    // too, otherwise its request ends up in Handle, where it is echoed. Broker functions pass once
    // the order book is served.
    if (function && (fn == 100 || fn == 1122 || fn == 908 || fn == 202 || fn == 102 || fn == 1124 || fn == 1114 ||
                     fn == 120 || fn == 110 || fn == 1136 || fn == 900 || fn == 904 || fn == 906 || fn == 106 ||
                     fn == 108 || QueryFunctionDefined(fn) || IsAccountServiceFunction(fn) ||
                     (IsBrokerFunction(fn) && BookServed()))) {
        FunctionFault fault;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto it = m_functionFaults.find(fn); it != m_functionFaults.end())
                fault = it->second;
        }
        // The answer is made before the faults below are looked at. A dropped, emptied or replaced
        // reply therefore loses only the answer: an order entered or a transfer booked by the
        // request stands.
        std::vector<uint8_t> answer = FunctionAnswer(fn, payload);
        if (fn == 100 && answer.size() > 27) {
            COrdicom o(&m_dict);
            // The login state is read back from the packed answer, so a refusal by password, by
            // script or by a fault leaves the connection logged out alike.
            s.loggedIn = o.CreateStruct(101, answer.data() + 27, int(answer.size() - 27)) == 0 && o.GetReturnNo() == 0;
        }
        int nth = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // FunctionAnswer has already counted this request, so the number read is its own, from
            // 1: dropAt 2 closes the connection on the second request.
            nth = m_functionCounts[fn];
        }
        if (fault.dropAt && nth == fault.dropAt)
            return false;
        if (fault.errorTextAt && nth == fault.errorTextAt) {
            std::string text;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                text = m_errorText;
            }
            std::vector<uint8_t> data(text.begin(), text.end());
            data.push_back(0);
            return Reply(s, tag, subTag, 9999, data, enciphered);
        }
        if (fault.empty)
            answer.clear();
        return Reply(s, tag, fault.otherSubTag ? uint16_t(fault.otherSubTag) : subTag, 0, answer, enciphered);
    }
    // A valid header with the right length of 40, followed by bytes that are no dictionary: the
    // damage is in the image alone.
    if (function && fn == 1 && sc.badDictionary) {
        std::vector<uint8_t> d(27 + 40, 0xee);
        std::fill(d.begin(), d.begin() + 27, 0);
        Put32(d.data() + 23, 40);
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    if (function && fn == 1) {
        // The image behind the function answer header.
        const std::string image = m_dict.ExportCommon();
        std::vector<uint8_t> d(27, 0);
        d.reserve(27 + image.size());
        for (const char c : image)
            d.push_back(uint8_t(c));
        Put16(d.data(), 1650);
        Put16(d.data() + 2, 1);
        // The error is put into the header while the image still follows, so the client has to
        // look at the error before it uses the body.
        if (sc.errorStep == 10001)
            Put32(d.data() + 15, uint32_t(sc.gatewayError));
        Put32(d.data() + 23, uint32_t(sc.hostileLengths ? 0x7fffffff : image.size()));
        return Reply(s, tag, subTag, 0, d, enciphered);
    }
    // Nobody claimed the request; Handle goes on with it.
    handled = false;
    return true;
}

// Sends these bytes as the body of the function's answer, compressed and behind the usual header.
// It takes effect in the scripted login, after the faults set by step.
void TradingGateway::SetRawAnswer(int function, const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawAnswers[function] = payload;
}

// Sends one reply, with layers put on in a fixed order: compression, cipher, digest, envelope,
// doubled sync words, header. The faults in m_faults each spoil one of these. data is taken by
// value because the layers rewrite it. False tells the caller to close the connection.
bool TradingGateway::Reply(Session& s, uint16_t tag, uint16_t subTag, uint16_t code, std::vector<uint8_t> data,
                           bool encipher, bool compressAlways)
{
    // The silence works once: the same atomic step reads the flag and clears it, so a single reply
    // is swallowed even with several workers. The other faults stay on until they are switched
    // off. True keeps the connection open while the client waits.
    if (m_faults.fetch_and(~uint32_t(kSilent)) & kSilent)
        return true;
    const uint32_t faults = m_faults;
    // The length before compression and enciphering, which the client needs to check what it
    // unpacks.
    uint16_t plain = uint16_t(data.size());
    uint8_t flags = 0;
    if (faults & kErrorText) {
        std::lock_guard<std::mutex> lock(m_mutex);
        data.assign(m_errorText.begin(), m_errorText.end());
        data.push_back(0);
        plain = uint16_t(data.size());
        code = 9999;
    }
    // The first two bytes are a proper zlib header, so the failure comes while inflating. The
    // plain length still tells the size of the real answer.
    if (faults & kBadZlib) {
        flags |= 0x10;
        data.assign({0x78, 0x9c, 0xde, 0xad, 0xbe, 0xef});
    } else if ((faults & kCompress) || compressAlways) {
        // compress needs room for the worst case and puts the size actually used into n.
        uLongf n = compressBound(uLong(data.size()));
        std::vector<uint8_t> z(n);
        compress(z.data(), &n, data.data(), uLong(data.size()));
        z.resize(n);
        data.swap(z);
        flags |= 0x10;
    }
    if (faults & kPlainTooLong)
        plain = uint16_t(plain + 100);
    if (encipher && s.keyed && !(faults & kClearReply)) {
        // The cipher works in place and the digest is written behind its output, so the buffer has
        // room for both from the start.
        std::vector<uint8_t> c(TSession::EncryptedSize(unsigned(data.size())) + THash::kMaxDigest);
        if (!data.empty())
            std::memcpy(c.data(), data.data(), data.size());
        int n = s.cipher.EncryptBuf(c.data(), unsigned(data.size()), c.data());
        if (n < 0)
            return false;
        if (m_security.digestFlag == 1) {
            s.digest.Update(c.data(), unsigned(n));
            s.digest.Final(c.data() + n);
            n += int(s.digest.DigestSize());
            // One bit of the digest is turned while the ciphertext stays right, so nothing but the
            // digest check can notice it.
            if (faults & kFlipDigest)
                c[size_t(n - 1)] ^= 0x01;
        }
        c.resize(size_t(n));
        data.swap(c);
        flags |= 0x20;
    }
    if (s.envelope && !m_ca.SealWrapped(data, s.peerCertificate))
        return false;
    // A sync word inside the payload goes doubled.
    std::vector<uint8_t> wire;
    wire.reserve(data.size() + 64);
    uint8_t syncBytes[4];
    Put32(syncBytes, kSync);
    // Each sync word in the payload is written twice and then skipped as a whole. A payload of 10
    // bytes with one inside becomes 14 on the wire, and the header's length field says 14.
    for (size_t i = 0; i < data.size();) {
        if (i + 4 <= data.size() && std::memcmp(data.data() + i, syncBytes, 4) == 0) {
            wire.insert(wire.end(), syncBytes, syncBytes + 4);
            wire.insert(wire.end(), syncBytes, syncBytes + 4);
            i += 4;
        } else {
            wire.push_back(data[i++]);
        }
    }
    // The length field has 16 bits, and the doubling may push a payload over it; such a reply is
    // not sent and the connection ends.
    if (wire.size() > 65535)
        return false;
    std::vector<uint8_t> out;
    if (faults & kJunkBeforeSync) {
        // The junk ends with the first three bytes of the sync word, and a complete sync word
        // follows it before the header's own. A reader must give up the broken match and must not
        // take the doubled word for the start of a header.
        const uint8_t junk[] = {'H', 'T', 'T', 'P', 0x00, 0xb1, 0xcb, 0x74};
        out.insert(out.end(), junk, junk + sizeof(junk));
        out.insert(out.end(), syncBytes, syncBytes + 4);
    }
    // A reply header has 16 bytes: sync word at 0, flags at 4, tag at 5, sub tag at 7, a zero at
    // 9, the code at 10, the length on the wire at 12 and the plain length at 14. Flag 0x10 means
    // compressed and 0x20 enciphered.
    uint8_t h[16];
    Put32(h, kSync);
    h[4] = flags;
    Put16(h + 5, tag);
    Put16(h + 7, subTag);
    h[9] = 0;
    Put16(h + 10, code);
    Put16(h + 12, uint16_t(wire.size()));
    Put16(h + 14, plain);
    out.insert(out.end(), h, h + 16);
    out.insert(out.end(), wire.begin(), wire.end());
    if (faults & kTruncateClose) {
        // The header arrives whole and the payload is cut: of 40 bytes 28 are sent, the header's
        // 16 and 12 of the 24 behind it. The false then closes the connection.
        WriteAll(s.socket, out.data(), out.size() / 2 + 8 > out.size() ? out.size() - 1 : out.size() / 2 + 8);
        return false;
    }
    // Hands the frame to the socket byte by byte, so the client has to put header and payload
    // together from small reads.
    if (faults & kOneByteAtATime) {
        for (uint8_t b : out) {
            if (!WriteAll(s.socket, &b, 1))
                return false;
        }
        return true;
    }
    return WriteAll(s.socket, out.data(), out.size());
}

} // namespace gw

namespace gw {

std::string ClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // The reentrant form, because several workers may ask for the time at once.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%H:%M:%S", &local);
    return text;
}

std::string TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y%m%d", &local);
    return text;
}

// The text of a field on the current line, at most 255 bytes. The buffer starts zeroed and the
// result of the call is not looked at, so a field that leaves it untouched reads as empty; callers
// cannot tell missing from empty.
std::string FieldText(const COrdicom& in, int id)
{
    char value[256] = {};
    in.GetItemValueFromID(id, value, sizeof(value), 0);
    return value;
}

std::string DecimalText(double v, int decimals)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    return text;
}

// Halves go away from zero: 12.346 becomes 12.35 and -0.125 becomes -0.13.
double RoundCents(double v) { return std::round(v * 100) / 100; }

// Milliseconds for measuring how long an order has waited. The steady clock keeps a change of the
// system time from filling orders early or late; the values mean nothing as a time of day.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// The reply fields of the day's orders and of the day's trades.
const std::vector<int>& BookOrderFields()
{
    static const std::vector<int> fields = {156, 146, 140, 141, 130, 145, 144, 152, 147, 123, 125};
    return fields;
}
const std::vector<int>& BookTradeFields()
{
    static const std::vector<int> fields = {157, 155, 146, 140, 141, 130, 153, 152, 123, 125};
    return fields;
}

} // namespace

// A stock account with three holdings. The second has 800 shares of which 500 can be sold, so held
// and available quantities differ from the start.
Account DemoAccount(const std::string& id, const std::string& password)
{
    Account a;
    a.id = id;
    a.password = password;
    a.money = 100000;
    const struct {
        const char* code;
        const char* name;
        int64_t quantity;
        double cost;
        int64_t available;
    } holdings[] = {{"600000", "浦发银行", 1000, 9.5, 1000}, {"000001", "平安银行", 800, 11.2, 500},
                    {"510050", "50ETF", 3000, 2.1, 3000}};
    for (const auto& h : holdings) {
        Holding row;
        row.code = h.code;
        row.name = h.name;
        row.quantity = h.quantity;
        row.cost = h.cost;
        row.available = h.available;
        a.holdings.push_back(row);
    }
    a.fundShares["160105"] = 5000;
    return a;
}

Account DemoFuturesAccount(const std::string& id, const std::string& password)
{
    Account a;
    a.id = id;
    a.password = a.fundPassword = a.bankPassword = password;
    a.money = 200000;
    a.futures = 1;
    // Opened on the working day before today.
    std::time_t t = std::time(nullptr);
    std::tm local {};
    // Goes back at least one day and then over Sunday (0) and Saturday (6), so on a Monday the
    // position dates from Friday. Public holidays are not looked at.
    do {
        t -= 86400;
        localtime_r(&t, &local);
    } while (local.tm_wday == 0 || local.tm_wday == 6);
    char day[16];
    std::strftime(day, sizeof(day), "%Y%m%d", &local);
    const FuturesContract& c = FuturesContracts().front();
    a.positions.push_back({c.contract, 0, 2, c.close - 10, day, 0});
    return a;
}

// Switches the order book on: orders are checked and kept, the day's queries show them, and the
// broker functions are answered. fillAfterMs is the age at which FillDue fills an order, a
// negative value leaves filling to Fill. Call it once, since each call puts its two function lines
// in front of the settings again.
void TradingGateway::ServeOrderBook(int fillAfterMs)
{
    const struct {
        int id;
        const char* title;
    } fields[] = {{147, "状态说明"}, {152, "成交数量"}, {153, "成交价格"}, {155, "成交编号"},
                  {156, "委托时间"}, {157, "成交时间"}};
    {
        // The block ends the lock before the calls below, because AddQueryFunction takes the same
        // mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& f : fields)
            if (!m_dict.GetFieldInfo(f.id))
                m_dict.AddField(f.id, 1, f.title, 20);
        m_fillAfterMs = fillAfterMs;
        m_bookServed = true;
        AddBrokerDictionary();
        // The broker's function list names the two queries, so the
        // function tree offers them.
        m_script.brokerSettings = "[TOTAL]\r\nWTGN=2\r\nWTGN_01=1102,当日委托,0\r\nWTGN_02=1108,当日成交,0\r\n" +
                                  m_script.brokerSettings;
    }
    AddQueryFunction(kDayOrders, BookOrderFields());
    AddQueryFunction(kDayTrades, BookTradeFields());
    AddQueryFunction(kCancellable, {156, 146, 140, 141, 130, 145, 144, 152, 158, 147, 123, 125, 100});
    AddQueryFunction(kPastOrders, {150, 156, 146, 140, 141, 130, 145, 144, 152, 147, 123, 125});
    AddQueryFunction(kPastTrades, {150, 157, 155, 146, 140, 141, 130, 153, 152, 303, 123, 125});
    AddQueryFunction(kFundJournal, {150, 151, 306, 140, 141, 152, 153, 303, 304, 201, 206, 210, 123, 132});
    AddQueryFunction(kDeliveries, {150, 155, 146, 140, 141, 130, 153, 152, 303, 206, 210, 304, 123});
    AddQueryFunction(kStatement, {149});
    AddQueryFunction(3004, {156, 146, 601, 602, 603, 604, 140, 123, 125, 147});
    AddQueryFunction(2106, {402, 403, 200, 413, 406, 205, 426});
    AddQueryFunction(2108, {142, 146, 402, 403, 400, 405, 404, 414, 131, 426, 147});
}

bool TradingGateway::BookServed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bookServed;
}

// Takes an order and returns its contract number, or an empty text with the reason in refusal.
// Without the book nothing is checked or stored: the order is counted and gets a number, which is
// all that the order form's answer needs.
std::string TradingGateway::EnterOrder(const COrdicom& in, bool haveRequest, std::string* refusal)
{
    BookOrder o;
    if (haveRequest) {
        o.account = FieldText(in, 120);
        o.code = FieldText(in, 140);
        o.side = std::atoi(FieldText(in, 130).c_str());
        o.price = std::atof(FieldText(in, 145).c_str());
        o.quantity = std::atoll(FieldText(in, 144).c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown account falls back on the first one, as in the order form's queries, and the
    // order is then booked under that account's id.
    auto account = m_accounts.find(o.account);
    if (account == m_accounts.end() && !m_accounts.empty())
        account = m_accounts.begin();
    // With the book the order is checked as a broker checks it.
    if (m_bookServed && account != m_accounts.end()) {
        o.account = account->first;
        if (std::string why = CheckOrderLocked(o, account->second); !why.empty()) {
            *refusal = why;
            return {};
        }
    }
    ++m_ordersAccepted;
    char contract[16];
    // At least four digits: order 12 is H0012. Without running numbers each order is H0001. The
    // counter is shared with the give-ups in BankLinkAnswer, whose numbers begin with F.
    std::snprintf(contract, sizeof(contract), "H%04d", m_runningContracts ? m_ordersAccepted : 1);
    o.contract = contract;
    if (account != m_accounts.end()) {
        o.account = account->first;
        // The name comes from the account's holding, then from the quote, and last from a fixed
        // text, so the book's rows have one in each case.
        for (const Holding& h : account->second.holdings)
            if (h.code == o.code)
                o.name = h.name;
    }
    if (const auto q = m_quotes.find(o.code); o.name.empty() && q != m_quotes.end())
        o.name = q->second.name;
    if (o.name.empty())
        o.name = "测试证券";
    // Two times for two uses: the clock text is shown in the queries, the steady milliseconds
    // decide when the order is due.
    o.time = ClockText();
    o.acceptedMs = SteadyMs();
    if (m_bookServed)
        m_book.push_back(o);
    return o.contract;
}

// Serves transfers, bank balance, password changes and the give-up of an allotment, which is a 202
// with side 65. True means that the reply is filled, with a refusal or a success. FunctionAnswer
// passes haveRequest false when a refusal is set on the function, so the method returns before it
// changes anything.
bool TradingGateway::BankLinkAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack)
{
    const bool giveUp = function == 202 && haveRequest && FieldText(in, 130) == "65";
    if (function != 900 && function != 904 && function != 906 && function != 106 && function != 108 && !giveUp)
        return false;
    auto refuse = [&](const char* reason) {
        pack.SetReturnNo(1);
        pack.SetErrmsg(reason);
        return true;
    };
    if (!haveRequest)
        return refuse("请求格式错误");
    // Held from the password checks to the booking, so two transfers at once cannot both pass on
    // the same balance.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accounts.find(FieldText(in, 120));
    if (it == m_accounts.end())
        return refuse("资金帐号不存在");
    Account& a = it->second;
    if (FieldText(in, 134) != a.password)
        return refuse("交易密码错误");
    // A hidden password row of a transfer or balance query sends its
    // password empty; the change requests always carry theirs.
    const bool optional = function == 900 || function == 904;
    const std::string fund = FieldText(in, 135), bankPwd = FieldText(in, 1104);
    if ((function == 900 || function == 904 || function == 906 || function == 108) && (!optional || !fund.empty()) &&
        fund != a.fundPassword)
        return refuse("资金密码错误");
    if ((function == 900 || function == 904 || function == 906) && (!optional || !bankPwd.empty()) &&
        bankPwd != a.bankPassword)
        return refuse("银行密码错误");
    if (function == 900) {
        const double amount = std::atof(FieldText(in, 1107).c_str());
        const bool toBank = FieldText(in, 1108) == "1";
        // Not a number or no end is no amount (it would spoil the balances).
        if (!(amount > 0) || !std::isfinite(amount))
            return refuse("转帐金额错误");
        // The bank balance is kept as text; it is converted for the sum and written back with the
        // decimals of DecimalText.
        const double bank = std::atof(a.bankBalance.c_str());
        // Funds held by open buys do not go to the bank.
        if (toBank && amount > a.money - (m_bookServed ? FrozenLocked(a.id) : 0) + 1e-6)
            return refuse("可用资金不足");
        // The small margin, here and in the check above, lets the full balance be moved although
        // binary fractions may make it a hair smaller than the amount.
        if (!toBank && amount > bank + 1e-6)
            return refuse("银行余额不足");
        // Both balances move by the same amount in opposite directions. 500 to the bank turns
        // 100000 into 99500 and raises the bank balance by 500; the journal line below has the
        // sign of the securities side.
        a.money += toBank ? -amount : amount;
        a.bankBalance = DecimalText(toBank ? bank + amount : bank - amount);
        JournalLocked(a, toBank ? "证券转银行" : "银行转证券", "", "", "", "", toBank ? -amount : amount);
        pack.SetItemValue(1107, FieldText(in, 1107).c_str(), 0);
    } else if (function == 904) {
        pack.SetItemValue(1109, a.bankBalance.c_str(), 0);
    } else if (function == 906) {
        a.bankPassword = FieldText(in, 1105);
        pack.SetItemValue(1101, FieldText(in, 1101).c_str(), 0);
    } else if (function == 106) {
        // In force at once: the next request on this list must send the new password in 134.
        a.password = FieldText(in, 136);
        pack.SetItemValue(120, a.id.c_str(), 0);
    } else if (function == 108) {
        a.fundPassword = FieldText(in, 137);
        pack.SetItemValue(120, a.id.c_str(), 0);
    } else {
        if (std::atoll(FieldText(in, 144).c_str()) <= 0)
            return refuse("放弃数量错误");
        ++m_ordersAccepted;
        char contract[16];
        std::snprintf(contract, sizeof(contract), "F%04d", m_ordersAccepted);
        pack.SetItemValue(146, contract, 0);
        pack.SetItemValue(140, FieldText(in, 140).c_str(), 0);
        pack.SetItemValue(144, FieldText(in, 144).c_str(), 0);
    }
    pack.AddLine();
    pack.SetReturnNo(0);
    return true;
}

// Fills an open order by quantity, or by all that is left when quantity is 0 or less, and books
// money, holdings and journal. Of an order for 1000 with 300 filled, a request for 900 fills 700
// and completes it. False means that nothing was filled. The caller holds m_mutex.
bool TradingGateway::FillLocked(BookOrder& o, int64_t quantity)
{
    if (!o.Open())
        return false;
    const int64_t rest = o.quantity - o.filledQuantity;
    const int64_t part = quantity > 0 ? std::min(quantity, rest) : rest;
    if (part <= 0)
        return false;
    o.filledQuantity += part;
    o.filled = o.filledQuantity >= o.quantity;
    o.fillTime = ClockText();
    // An order whose account is gone still counts as filled, but there is nothing to book.
    const auto account = m_accounts.find(o.account);
    if (account == m_accounts.end())
        return true;
    Account& a = account->second;
    if (o.futures) {
        FillFuturesLocked(o, a, part);
        return true;
    }
    const double amount = o.price * double(part);
    const std::string price = DecimalText(o.price, 3), count = std::to_string(part);
    auto held = std::find_if(a.holdings.begin(), a.holdings.end(), [&](const Holding& h) { return h.code == o.code; });
    if (o.side == 0) {
        a.money -= amount;
        if (held == a.holdings.end()) {
            Holding h;
            h.code = o.code;
            h.name = o.name;
            // Bought today: held, not yet available to sell.
            h.available = 0;
            a.holdings.push_back(h);
            held = a.holdings.end() - 1;
        } else if (held->available < 0) {
            // An unset available quantity stands for the whole holding. It has to become a number
            // before the quantity grows, otherwise the shares bought today could be sold at once.
            held->available = held->quantity;
        }
        const int64_t total = held->quantity + part;
        // The average weighted by quantity, taken while the old quantity is still in place. 1000
        // at 9.50 and 500 more at 10.10 give 14550 over 1500, a cost of 9.70.
        held->cost = total > 0 ? (held->cost * double(held->quantity) + amount) / double(total) : 0;
        held->quantity = total;
        JournalLocked(a, "证券买入", o.code, o.name, count, price, -amount);
    } else if (held != a.holdings.end()) {
        a.money += amount;
        JournalLocked(a, "证券卖出", o.code, o.name, count, price, amount);
        const int64_t sold = std::min(part, held->quantity);
        // Made a number before the quantity shrinks, so that what was sold is taken off both
        // figures once.
        if (held->available < 0)
            held->available = held->quantity;
        held->quantity -= sold;
        held->available = std::max<int64_t>(0, held->available - sold);
        // A holding sold out leaves the list. This ends the iterator's use, so nothing may read
        // held after it.
        if (held->quantity == 0)
            a.holdings.erase(held);
    }
    return true;
}

// Fills one order by its contract number, looking through the book, then the ETF orders, then the
// fund orders. Orders without running numbers share H0001; closed ones are passed over, so further
// calls reach the next open one. quantity matters for the book alone.
bool TradingGateway::Fill(const std::string& contract, int64_t quantity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BookOrder& o : m_book)
        if (o.contract == contract && o.Open())
            return FillLocked(o, quantity);
    for (EtfOrder& e : m_etfOrders)
        if (e.contract == contract)
            return FillEtfLocked(e);
    for (FundOrder& f : m_fundOrders)
        if (f.contract == contract)
            return FillFundLocked(f);
    return false;
}

// Fills the orders that have waited long enough and returns their contract numbers. FunctionAnswer
// calls it before answering, so the age is looked at when a request comes in. With 0 an order is
// filled at the next request, with a negative setting not here at all.
std::vector<std::string> TradingGateway::FillDue()
{
    std::vector<std::string> filled;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fillAfterMs < 0)
        return filled;
    const int64_t now = SteadyMs();
    for (BookOrder& o : m_book)
        if (o.Open() && now - o.acceptedMs >= m_fillAfterMs && FillLocked(o))
            filled.push_back(o.contract);
    for (EtfOrder& e : m_etfOrders)
        if (now - e.acceptedMs >= m_fillAfterMs && FillEtfLocked(e))
            filled.push_back(e.contract);
    for (FundOrder& f : m_fundOrders)
        if (now - f.acceptedMs >= m_fillAfterMs && FillFundLocked(f))
            filled.push_back(f.contract);
    return filled;
}

std::vector<BookOrder> TradingGateway::Book()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_book;
}

std::vector<Holding> TradingGateway::Holdings(const std::string& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accounts.find(account);
    return it == m_accounts.end() ? std::vector<Holding> {} : it->second.holdings;
}

// Answers the day's orders and the day's trades from the book, and leaves other functions, or a
// gateway without the book, to the next helper. Trades are the orders with something filled, one
// row for each order however many parts filled it.
bool TradingGateway::BookAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack)
{
    if (function != kDayOrders && function != kDayTrades)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bookServed)
        return false;
    std::string account = haveRequest ? FieldText(in, 120) : "";
    if (!m_accounts.count(account) && !m_accounts.empty())
        account = m_accounts.begin()->first;
    // Pointers into the book, valid because the lock is held until the reply is packed.
    std::vector<const BookOrder*> rows;
    for (const BookOrder& o : m_book)
        if (o.account == account && (function == kDayOrders || o.filledQuantity > 0))
            rows.push_back(&o);
    const int total = int(rows.size());
    // Rows go from the start in 1207 to the end, or until a line cannot be added. There is no page
    // size here; the total lets the client see that it has to ask again.
    const int start = std::clamp(haveRequest ? std::atoi(FieldText(in, 1207).c_str()) : 0, 0, total);
    for (int i = start; i < total; ++i) {
        const BookOrder& o = *rows[size_t(i)];
        const int market = MarketOfHoldingCode(o.code);
        const std::string filled = std::to_string(o.filledQuantity);
        pack.SetItemValue(146, o.contract.c_str(), 0);
        pack.SetItemValue(140, o.code.c_str(), 0);
        pack.SetItemValue(141, o.name.c_str(), 0);
        pack.SetItemValue(130, std::to_string(o.side).c_str(), 0);
        pack.SetItemValue(152, filled.c_str(), 0);
        pack.SetItemValue(123, market ? "A000000001" : "0000000000", 0);
        pack.SetItemValue(125, std::to_string(market).c_str(), 0);
        if (function == kDayOrders) {
            pack.SetItemValue(156, o.time.c_str(), 0);
            pack.SetItemValue(145, DecimalText(o.price, 3).c_str(), 0);
            pack.SetItemValue(144, std::to_string(o.quantity).c_str(), 0);
            // Filled comes first, then cancelled, with or without a part filled, then partly
            // filled, and last merely accepted. An order for 1000 with 300 filled is shown as
            // partly filled while open and as partly cancelled after a cancel.
            pack.SetItemValue(147, o.filled ? "已成" : o.cancelled ? (o.filledQuantity ? "部撤" : "已撤")
                                                   : o.filledQuantity ? "部成" : "已报", 0);
        } else {
            pack.SetItemValue(157, o.fillTime.c_str(), 0);
            // The trade number is the contract number with its first letter changed: H0012 gives
            // T0012.
            pack.SetItemValue(155, ("T" + o.contract.substr(1)).c_str(), 0);
            pack.SetItemValue(153, DecimalText(o.price, 3).c_str(), 0);
        }
        if (pack.AddLine() != 0)
            break;
    }
    pack.SetTotalReturn(total);
    pack.SetReturnNo(0);
    return true;
}

} // namespace gw
