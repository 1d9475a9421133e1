#include "tests/peers/trading_gateway/TradingGateway.h"

#include <algorithm>
#include <cstring>

#include <openssl/rand.h>
#include <zlib.h>

#include "outside/cryptel/Cryptel.h"
#include "outside/ordicom/Ordicom.h"
#include "platform/net/Socket.h"
#include "shared/Blowfish.h"

namespace gw {

namespace {

constexpr uint32_t kSync = 7654321;
constexpr int kWaitMs = 100;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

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
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        got += r;
    }
    return true;
}

bool WriteAll(int s, const uint8_t* p, size_t n)
{
    return n == 0 || plat::net::Send(s, p, int(n)) == int(n);
}

} // namespace

struct TradingGateway::Session {
    int socket = -1;
    uint8_t clientKey[260] = {};
    bool haveClientKey = false;
    TSession cipher;
    THash digest;
    bool keyed = false;
};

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
}

TradingGateway::~TradingGateway()
{
    Stop();
}

void TradingGateway::SetErrorText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorText = text;
}

void TradingGateway::AddAccount(const Account& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts[account.id] = account;
}

int TradingGateway::RequestsSeen(uint16_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen[code];
}

bool TradingGateway::Start(uint16_t port)
{
    R_RSA_PUBLIC_KEY pub {};
    R_RSA_PRIVATE_KEY priv {};
    TRsa rsa(512, 0);
    if (rsa.R_GeneratePEMKeys(&pub, &priv) != 0)
        return false;
    m_serverKey.assign(reinterpret_cast<uint8_t*>(&pub), reinterpret_cast<uint8_t*>(&pub) + sizeof(pub));
    m_listener = plat::net::ListenTcp("127.0.0.1", port, 16, &m_port);
    if (m_listener < 0)
        return false;
    m_stop = false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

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

void TradingGateway::AcceptLoop()
{
    while (!m_stop) {
        const int s = plat::net::Accept(m_listener, kWaitMs);
        if (s < 0)
            continue;
        plat::net::SetNoDelay(s, true);
        m_workers.emplace_back([this, s] {
            Serve(s);
            plat::net::CloseSocket(s);
        });
    }
}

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
        const uint16_t sent = Get16(header + 6);
        std::vector<uint8_t> payload(sent);
        if (!ReadExact(socket, payload.data(), sent, m_stop))
            return;
        if (!Handle(s, header, payload))
            return;
    }
}

bool TradingGateway::Handle(Session& s, const uint8_t* header, std::vector<uint8_t>& payload)
{
    const uint8_t flags = header[0];
    const uint16_t tag = Get16(header + 1);
    const uint16_t subTag = Get16(header + 3);
    const uint16_t original = Get16(header + 8);
    const bool enciphered = (flags & 0x20) != 0;
    if (enciphered) {
        if (!s.keyed)
            return false;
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
        const int n = s.cipher.DecryptBuf(payload.data(), unsigned(body), payload.data());
        if (n < 0 || n != original)
            return false;
        payload.resize(size_t(n));
    }
    if (payload.size() < 2)
        return false;
    const uint16_t code = Get16(payload.data());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_seen[code];
    }
    if (code == 19)
        return Reply(s, 19, 0, 0, {}, false);
    if (code == 7) {
        uint8_t block[8] = {m_security.digestFlag, 0, m_security.rsaSizeIndex, m_security.cipherAlgo,
                            m_security.digestAlgo, 0, m_security.newKeyPair, 0};
        CBlowfish bf(m_security.blowfishKey.data(), uint16_t(m_security.blowfishKey.size()));
        bf.EncryptBuffer(block, 8);
        return Reply(s, tag, subTag, 0, std::vector<uint8_t>(block, block + 8), false);
    }
    if (code == 8) {
        if (payload.size() < 262)
            return false;
        std::memcpy(s.clientKey, payload.data() + 2, 260);
        s.haveClientKey = true;
        return Reply(s, tag, subTag, 0, m_serverKey, false);
    }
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
        const int algo = m_security.cipherAlgo == 1 ? 0 : m_security.cipherAlgo;
        // The answer goes in clear; the session is keyed behind it.
        const bool ok = Reply(s, tag, subTag, 0, block, false);
        s.keyed = s.cipher.SelectAlgo(algo, key, sizeof(key)) == 0;
        if (m_security.digestFlag == 1) {
            s.digest.SelectAlgo(m_security.digestAlgo);
            s.digest.SetKey(key, sizeof(key));
        }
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
    if ((code == 1650 || code == 1651) && payload.size() >= 27) {
        const uint16_t function = Get16(payload.data() + 2);
        if (function == 1) {
            const std::string image = m_dict.ExportCommon();
            return Reply(s, tag, subTag, 0, std::vector<uint8_t>(image.begin(), image.end()), enciphered);
        }
        if (function == 104) {
            // Funds of the first account, packed with the dictionary.
            std::vector<uint8_t> out(4096);
            COrdicom pack(&m_dict);
            pack.CreateStruct(105, out.data(), int(out.size()));
            pack.InitBuffer();
            std::lock_guard<std::mutex> lock(m_mutex);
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

bool TradingGateway::Reply(Session& s, uint16_t tag, uint16_t subTag, uint16_t code, std::vector<uint8_t> data,
                           bool encipher)
{
    const uint32_t faults = m_faults;
    uint16_t plain = uint16_t(data.size());
    uint8_t flags = 0;
    if (faults & kErrorText) {
        std::lock_guard<std::mutex> lock(m_mutex);
        data.assign(m_errorText.begin(), m_errorText.end());
        data.push_back(0);
        plain = uint16_t(data.size());
        code = 9999;
    }
    if (faults & kBadZlib) {
        flags |= 0x10;
        data.assign({0x78, 0x9c, 0xde, 0xad, 0xbe, 0xef});
    } else if (faults & kCompress) {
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
        std::vector<uint8_t> c(TSession::EncryptedSize(unsigned(data.size())) + THash::kMaxDigest);
        std::memcpy(c.data(), data.data(), data.size());
        int n = s.cipher.EncryptBuf(c.data(), unsigned(data.size()), c.data());
        if (n < 0)
            return false;
        if (m_security.digestFlag == 1) {
            s.digest.Update(c.data(), unsigned(n));
            s.digest.Final(c.data() + n);
            n += int(s.digest.DigestSize());
            if (faults & kFlipDigest)
                c[size_t(n - 1)] ^= 0x01;
        }
        c.resize(size_t(n));
        data.swap(c);
        flags |= 0x20;
    }
    // A sync word inside the payload goes doubled.
    std::vector<uint8_t> wire;
    wire.reserve(data.size() + 64);
    uint8_t syncBytes[4];
    Put32(syncBytes, kSync);
    for (size_t i = 0; i < data.size();) {
        if (i + 4 <= data.size() && std::memcmp(data.data() + i, syncBytes, 4) == 0) {
            wire.insert(wire.end(), syncBytes, syncBytes + 4);
            wire.insert(wire.end(), syncBytes, syncBytes + 4);
            i += 4;
        } else {
            wire.push_back(data[i++]);
        }
    }
    if (wire.size() > 65535)
        return false;
    std::vector<uint8_t> out;
    if (faults & kJunkBeforeSync) {
        const uint8_t junk[] = {'H', 'T', 'T', 'P', 0x00, 0xb1, 0xcb, 0x74};
        out.insert(out.end(), junk, junk + sizeof(junk));
        out.insert(out.end(), syncBytes, syncBytes + 4);
    }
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
        WriteAll(s.socket, out.data(), out.size() / 2 + 8 > out.size() ? out.size() - 1 : out.size() / 2 + 8);
        return false;
    }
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
