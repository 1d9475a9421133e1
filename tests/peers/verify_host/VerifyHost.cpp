#include "tests/peers/verify_host/VerifyHost.h"

#include "platform/base/ByteOrder.h"

#include "outside/cryptel/Cryptel.h"
#include "platform/net/Socket.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace vh {

namespace {

constexpr uint32_t kSync = 7654321;
constexpr int kRequestHeader = 10;
constexpr int kReplyHeader = 16;
constexpr int kMaxBody = 1024;
constexpr int kPollMs = 50;

void Put16(uint8_t* p, unsigned v) { plat::PutLe16(p, uint16_t(v)); }
void Put32(uint8_t* p, uint32_t v) { plat::PutLe32(p, v); }
unsigned Get16(const uint8_t* p) { return plat::GetLe16(p); }
uint32_t Get32(const uint8_t* p) { return plat::GetLe32(p); }
// A field of at most max bytes, up to its NUL.
std::string Field(const std::vector<uint8_t>& body, size_t at, size_t max)
{
    std::string s;
    for (size_t i = at; i < body.size() && i < at + max && body[i]; ++i)
        s.push_back(char(body[i]));
    return s;
}
void PutField(uint8_t* p, size_t max, const std::string& text)
{
    std::memcpy(p, text.data(), std::min(max, text.size()));
}

// The 16-byte reply header at the front of out.
void WriteReplyHeader(uint8_t* out, uint8_t flags, unsigned wireLength, unsigned bodyLength)
{
    std::memset(out, 0, kReplyHeader);
    Put32(out, kSync);
    out[4] = flags;
    Put16(out + 12, wireLength);
    Put16(out + 14, bodyLength);
}

std::vector<uint8_t> FixedReply(size_t size)
{
    std::vector<uint8_t> r(size, 0);
    WriteReplyHeader(r.data(), 0, unsigned(size - kReplyHeader), unsigned(size - kReplyHeader));
    return r;
}

} // namespace

struct VerifyHost::Session {
    int socket = -1;
    uint8_t clientKey[260] = {};
    bool haveClientKey = false;
    TSession cipher;
    bool keyed = false;
};

VerifyHost::VerifyHost() = default;

VerifyHost::~VerifyHost()
{
    Stop();
}

bool VerifyHost::Start(uint16_t port)
{
    m_listener = plat::net::ListenTcp("127.0.0.1", port, 16, &m_port);
    if (m_listener == INVALID_SOCKET)
        return false;
    m_stop = false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void VerifyHost::Stop()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sessions.swap(m_sessions);
    }
    for (auto& t : sessions)
        t.join();
    if (m_listener != INVALID_SOCKET)
        plat::net::CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

void VerifyHost::AddUser(const User& user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users.push_back(user);
}

void VerifyHost::AddAccount(const TradingAccount& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.push_back(account);
}

bool VerifyHost::FindUser(const std::string& name, User* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const User& u : m_users) {
        if (u.name == name) {
            if (out)
                *out = u;
            return true;
        }
    }
    return false;
}

bool VerifyHost::FindAccount(const std::string& account, TradingAccount* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TradingAccount& a : m_accounts) {
        if (a.account == account) {
            if (out)
                *out = a;
            return true;
        }
    }
    return false;
}

std::vector<SeenRequest> VerifyHost::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void VerifyHost::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.clear();
}

void VerifyHost::AcceptLoop()
{
    while (!m_stop) {
        const SOCKET s = plat::net::Accept(m_listener, kPollMs);
        if (s == INVALID_SOCKET)
            continue;
        ++m_connections;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.emplace_back([this, s] { Serve(s); });
    }
}

void VerifyHost::Serve(int socket)
{
    Session s;
    s.socket = socket;
    // Whole buffers, giving up when the host stops or the client leaves.
    auto receive = [&](uint8_t* p, int n) {
        int got = 0;
        while (got < n) {
            if (m_stop)
                return false;
            const int ready = plat::net::WaitReadable(socket, kPollMs);
            if (ready == 0)
                continue;
            if (ready < 0)
                return false;
            const int r = plat::net::Recv(socket, p + got, n - got);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    };
    for (;;) {
        uint8_t header[kRequestHeader];
        if (!receive(header, kRequestHeader))
            break;
        const bool enciphered = (header[0] & 0x20) != 0;
        const unsigned wireLength = Get16(header + 6);
        const unsigned plainLength = Get16(header + 8);
        if (wireLength > kMaxBody)
            break;
        std::vector<uint8_t> wire(header, header + kRequestHeader);
        wire.resize(kRequestHeader + wireLength);
        if (!receive(wire.data() + kRequestHeader, int(wireLength)))
            break;
        std::vector<uint8_t> body(wire.begin() + kRequestHeader, wire.end());
        if (enciphered) {
            if (!s.keyed)
                break;
            const int n = s.cipher.DecryptBuf(body.data(), unsigned(body.size()), body.data());
            if (n < 0 || unsigned(n) != plainLength)
                break;
            body.resize(size_t(n));
        } else if (plainLength != wireLength) {
            break;
        }
        if (m_faults & kCloseOnRequest)
            break;
        if (!Handle(s, wire, std::move(body), enciphered))
            break;
    }
    plat::net::CloseSocket(socket);
}

bool VerifyHost::SendReply(Session& s, std::vector<uint8_t> reply)
{
    const uint32_t faults = m_faults;
    if (faults & kSilence)
        return true;
    if (faults & kBadSync)
        reply[0] ^= 0xFF;
    size_t n = reply.size();
    if (faults & kShortReply)
        n /= 2;
    size_t sent = 0;
    while (sent < n) {
        const int r = plat::net::Send(s.socket, reply.data() + sent, int(n - sent));
        if (r <= 0)
            return false;
        sent += size_t(r);
    }
    return true;
}

bool VerifyHost::SendFramed(Session& s, const std::vector<uint8_t>& body, bool encipher)
{
    std::vector<uint8_t> out(kReplyHeader + TSession::EncryptedSize(unsigned(body.size())), 0);
    std::memcpy(out.data() + kReplyHeader, body.data(), body.size());
    unsigned wire = unsigned(body.size());
    if (encipher) {
        const int n = s.cipher.EncryptBuf(out.data() + kReplyHeader, unsigned(body.size()), out.data() + kReplyHeader);
        if (n < 0)
            return false;
        wire = unsigned(n);
    }
    out.resize(kReplyHeader + wire);
    WriteReplyHeader(out.data(), encipher ? 0x20 : 0, wire, unsigned(body.size()));
    return SendReply(s, std::move(out));
}

bool VerifyHost::Handle(Session& s, const std::vector<uint8_t>& wire, std::vector<uint8_t> body, bool enciphered)
{
    if (body.size() < 2)
        return false;
    const unsigned code = Get16(body.data());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({uint16_t(code), enciphered, wire, body});
    }
    const bool carriesPassword = code == 9000 || code == 9020 || code == 9021;
    if (carriesPassword && enciphered && (m_faults & kRefuseEnciphered))
        return false;

    switch (code) {
    case 8: {
        if (body.size() < 262)
            return false;
        std::memcpy(s.clientKey, body.data() + 2, sizeof(s.clientKey));
        s.haveClientKey = true;
        m_clientKeyBits = int(Get32(s.clientKey));
        auto r = FixedReply(276);
        Put32(r.data() + kReplyHeader, 1024);
        return SendReply(s, std::move(r));
    }
    case 9: {
        if (!s.haveClientKey)
            return false;
        uint8_t key[16];
        RAND_bytes(key, sizeof(key));
        const auto* pub = reinterpret_cast<const R_RSA_PUBLIC_KEY*>(s.clientKey);
        const int size = TRsa::PublicOutputSize(int(sizeof(key)), pub);
        if (size <= 0)
            return false;
        std::vector<uint8_t> block(size_t(size), 0);
        std::memcpy(block.data(), key, sizeof(key));
        TRsa rsa(int(Get32(s.clientKey)), 0);
        const int n = rsa.RSAPublicBuf(block.data(), int(sizeof(key)), pub);
        if (n <= 0)
            return false;
        block.resize(size_t(n));
        if (m_faults & kBadSessionKey)
            block[block.size() / 2] ^= 0x5A;
        s.keyed = s.cipher.SelectAlgo(0, key, sizeof(key)) == 0;
        OPENSSL_cleanse(key, sizeof(key));
        return SendFramed(s, block, false);
    }
    case 9000: {
        if (body.size() < 82)
            return false;
        User u;
        const bool ok = FindUser(Field(body, 2, 49), &u) && u.password == Field(body, 52, 19);
        auto r = FixedReply(80);
        if (ok) {
            r[16] = 1;
            PutField(r.data() + 17, 10, u.identity);
            r[28] = uint8_t(u.level);
            r[29] = uint8_t(u.userClass);
        } else {
            r[16] = 0;
            PutField(r.data() + 62, 17, "用户名或密码错误");
        }
        return SendReply(s, std::move(r));
    }
    case 9009:
    case 9030: {
        if (body.size() < 68)
            return false;
        std::vector<uint8_t> r(code == 9009 ? 78 : 329, 0);
        const std::string branch = Field(body, 2, 11);
        const int kind = int(Get32(body.data() + 14));
        const std::string account = Field(body, 18, 19);
        const std::string password = Field(body, 38, 19);
        TradingAccount a;
        const bool found = enciphered && FindAccount(account, &a) && a.branch == branch && a.kind == kind &&
                           a.password == password;
        const char* refusal = !enciphered ? "请求未加密" : "交易帐号或密码错误";
        if (code == 9009) {
            if (found) {
                r[0] = 1;
                PutField(r.data() + 1, 19, a.boundName);
            } else {
                PutField(r.data() + 21, 57, refusal);
            }
        } else if (found) {
            r[0] = 1;
            const size_t listed = std::min<size_t>(a.users.size(), 5);
            r[1] = uint8_t((m_faults & kUserCountNine) ? 9 : listed);
            for (size_t i = 0; i < listed; ++i)
                PutField(r.data() + 2 + 50 * i, 49, a.users[i]);
            if (!(m_faults & kEmptyAccountText))
                PutField(r.data() + 252, 19, a.accountText);
        } else {
            PutField(r.data() + 272, 57, refusal);
        }
        return SendFramed(s, r, s.keyed);
    }
    case 9011: {
        if (body.size() < 95)
            return false;
        User u;
        auto r = FixedReply(140);
        if (FindUser(Field(body, 2, 48), &u)) {
            r[16] = 1;
            PutField(r.data() + 17, 10, u.identity);
            PutField(r.data() + 28, 19, u.password);
            r[48] = uint8_t(u.level);
            r[49] = uint8_t(u.userClass);
        } else {
            PutField(r.data() + 82, 57, "用户不存在");
        }
        return SendReply(s, std::move(r));
    }
    case 9020: {
        if (body.size() < 116)
            return false;
        const unsigned mode = Get16(body.data() + 2);
        std::string name = Field(body, 4, 48);
        const std::string password = Field(body, 54, 19);
        const std::string branch = Field(body, 74, 11);
        const std::string accountText = Field(body, 86, 19);
        const bool overwrite = body[106] != 0;
        auto r = FixedReply(75);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto acc = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const TradingAccount& a) {
            return a.branch == branch && (a.account == accountText || (!a.boundName.empty() && a.boundName == accountText));
        });
        if (mode == 0)
            name = autoNamePrefix + (acc != m_accounts.end() ? acc->account : accountText);
        const bool nameTaken = std::any_of(m_users.begin(), m_users.end(), [&](const User& u) {
            return u.name == name && (acc == m_accounts.end() || u.name != acc->registeredUser);
        });
        if (acc == m_accounts.end()) {
            r[16] = 0;
            PutField(r.data() + 17, 57, "交易帐号未校验");
        } else if (!acc->registeredUser.empty() && !overwrite) {
            r[16] = uint8_t(int8_t(-4));
            PutField(r.data() + 17, 57, "该交易帐号已经注册了用户");
        } else if (name.empty() || mode > 2) {
            r[16] = 0;
            PutField(r.data() + 17, 57, "注册信息不全");
        } else if (nameTaken) {
            r[16] = 0;
            PutField(r.data() + 17, 57, "用户名已被使用");
        } else {
            if (!acc->registeredUser.empty()) {
                const std::string old = acc->registeredUser;
                m_users.erase(std::remove_if(m_users.begin(), m_users.end(), [&](const User& u) { return u.name == old; }),
                              m_users.end());
                acc->users.erase(std::remove(acc->users.begin(), acc->users.end(), old), acc->users.end());
            }
            User u;
            u.name = name;
            u.password = password;
            u.identity = "R" + acc->account.substr(0, 9);
            u.level = 1;
            u.userClass = 0;
            m_users.push_back(u);
            acc->registeredUser = name;
            acc->users.push_back(name);
            r[16] = 1;
        }
        return SendReply(s, std::move(r));
    }
    case 9021: {
        if (body.size() < 180)
            return false;
        const std::string name = Field(body, 2, 49);
        const bool deleting = Get32(body.data() + 52) == 1;
        const bool changing = Get32(body.data() + 56) == 1;
        const std::string oldPassword = Field(body, 60, 19);
        const std::string newPassword = Field(body, 80, 19);
        auto r = FixedReply(75);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto u = std::find_if(m_users.begin(), m_users.end(), [&](const User& x) { return x.name == name; });
        if (u == m_users.end()) {
            PutField(r.data() + 17, 57, "用户不存在");
        } else if (u->password != oldPassword) {
            PutField(r.data() + 17, 57, "原密码错误");
        } else if (deleting) {
            m_users.erase(u);
            for (TradingAccount& a : m_accounts) {
                a.users.erase(std::remove(a.users.begin(), a.users.end(), name), a.users.end());
                if (a.registeredUser == name)
                    a.registeredUser.clear();
            }
            r[16] = 1;
        } else if (changing) {
            u->password = newPassword;
            r[16] = 1;
        } else {
            PutField(r.data() + 17, 57, "请求无效");
        }
        return SendReply(s, std::move(r));
    }
    default:
        return false;
    }
}

} // namespace vh
