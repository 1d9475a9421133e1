/*
 * Fetches the update list and the update files from the quote host named in connect.cfg, as an
 * alternative to plain HTTP. Both download entry points load the proxy and the primary host, open
 * one connection per file and run the same request loop, which sends chunk requests a few ahead,
 * reads the replies in order and writes them to disk. The loop reports progress and sees a cancel
 * through the shared UpdateState. Only its place in the stream ties a reply to its request, so
 * replies must be consumed in the order the requests were sent.
 */
#include "tools/update/UpdateHqHost.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/fs/File.h"
#include "platform/thread/Tick.h"
#include "shared/files/FileUtil.h"
#include "shared/proxy/ProxyConnect.h"
#include "shared/quote/HqFraming.h"
#include "tools/update/UpdateVerify.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const char* const kReceiveFailed = "接收数据失败,网络被断开或文件不存在!";

// Copies a profile text cut to the field: at most size - 1 bytes and a terminator, so size must be
// at least 1. A missing key leaves an empty text.
void ReadText(const char* section, const char* key, char* out, size_t size, const char* file)
{
    char buffer[256] = {};
    GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file);
    const size_t n = std::min(std::strlen(buffer), size - 1);
    std::memcpy(out, buffer, n);
    out[n] = '\0';
}

struct Collected {
    std::vector<uint8_t>* body;
    int length = 0;
    bool bad = false;
    bool done = false;
};

// Takes one assembled message and unpacks it into the caller's body, which is first stretched to
// the full buffer size because the unpacked length is read only afterwards, from header offset 14.
// A malformed message still sets done, so that the waiting loop ends and looks at bad.
bool TakeReply(void* context, const uint8_t* message, int size)
{
    auto* c = static_cast<Collected*>(context);
    uint8_t header[kHqReplyHeaderSize];
    c->body->assign(kHqReplyBufferSize, 0);
    if (UnpackHqReply(message, size, header, c->body->data()) != HqUnpack::Delivered) {
        c->bad = true;
    } else {
        c->length = HqGet16(header + 14);
        c->body->resize(size_t(c->length));
    }
    c->done = true;
    return false;
}

// Requests that may wait for their answers at once. The host answers the
// requests of one connection in order (the terminal's link keeps up to
// eight unanswered); a few ahead keep it busy while a chunk travels back
// and is written, instead of a round trip of both ends per chunk.
constexpr int kFileRequestsAhead = 4;

// The replies of one connection, read off the socket in order: each starts
// where the one before ended, with its sync word, and spans its header and
// the wire length it sends. What follows a reply stays for the next.
class HqReplyStream {
public:
    explicit HqReplyStream(SOCKET s) : m_socket(s), m_buffer(kCapacity), m_header(kHqReplyHeaderSize) {}

    // The next reply's body (inflated) in `body`, which holds at least
    // kHqReplyBufferSize bytes; its length, or 0 when none came within the
    // limits or it is malformed or bodiless (the host's answer for a
    // missing file).
    int Next(std::vector<uint8_t>& body, const HqReceiveLimits& limits)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            const size_t held = m_end - m_begin;
            const uint8_t* at = m_buffer.data() + m_begin;
            if (held >= size_t(kHqReplyHeaderSize)) {
                if (HqGet32(at) != kHqSyncWord)
                    return 0;
                // The wire length at offset 12 tells how much to wait for; the unpacked length at
                // offset 14 is a different number and is used only after unpacking.
                const size_t total = size_t(kHqReplyHeaderSize) + HqGet16(at + 12);
                if (held >= total) {
                    m_begin += total;
                    return Unpack(at, total, body);
                }
            }
            // Checked only after the buffer was searched, so a reply already held is returned
            // whatever the time. The unsigned difference stays right when the tick counter wraps.
            const DWORD spent = GetTickCount() - start;
            if (spent >= DWORD(limits.replyMs))
                return 0;
            // Moves the unread bytes to the front when the tail gets short. An incomplete reply is
            // far smaller than the buffer, so after this there is room to receive and Recv is not
            // asked for zero bytes.
            if (m_begin > 0 && m_buffer.size() - m_end < kHqReplyBufferSize) {
                std::memmove(m_buffer.data(), m_buffer.data() + m_begin, held);
                m_begin = 0;
                m_end = held;
            }
            // With the default limits and 4000 ms spent, 6000 ms remain for the reply, less than
            // the 7000 ms allowed per piece, so the wait is 6000.
            const int wait = std::min<int>(limits.waitMs, int(DWORD(limits.replyMs) - spent));
            if (plat::net::WaitReadable(m_socket, wait) != 1)
                return 0;
            const int got = plat::net::Recv(m_socket, m_buffer.data() + m_end, int(m_buffer.size() - m_end));
            if (got <= 0)
                return 0;
            m_end += size_t(got);
        }
    }

private:
    // Room for the longest reply a header can announce and the replies
    // behind it.
    static constexpr size_t kCapacity = size_t(4) << 16;

    int Unpack(const uint8_t* message, size_t size, std::vector<uint8_t>& body)
    {
        if (size == size_t(kHqReplyHeaderSize))
            return 0;
        // A sync word inside is doubled on the wire: the assembler keeps
        // one copy. Without one the message is its own bytes.
        static const uint8_t sync[4] = {uint8_t(kHqSyncWord), uint8_t(kHqSyncWord >> 8),
                                        uint8_t(kHqSyncWord >> 16), uint8_t(kHqSyncWord >> 24)};
        if (!memmem(message + 4, size - 4, sync, 4)) {
            if (UnpackHqReply(message, int(size), m_header.data(), body.data()) != HqUnpack::Delivered)
                return 0;
            return HqGet16(m_header.data() + 14);
        }
        std::vector<uint8_t> one;
        Collected c{&one};
        m_assembler.Reset();
        m_assembler.Feed(message, int(size), TakeReply, &c);
        m_assembler.Reset();
        if (!c.done || c.bad)
            return 0;
        std::memcpy(body.data(), one.data(), one.size());
        return c.length;
    }

    SOCKET m_socket;
    std::vector<uint8_t> m_buffer;
    // The bytes received but not yet consumed lie from m_begin up to, not including, m_end.
    size_t m_begin = 0;
    size_t m_end = 0;
    std::vector<uint8_t> m_header;
    CHqReplyAssembler m_assembler;
};

bool SendAll(SOCKET s, const uint8_t* data, int n)
{
    while (n > 0) {
        const int w = plat::net::Send(s, data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

bool LoadHost(const UpdateState& state, ProxySettings* proxy, std::string* host, int* port)
{
    UpdaterHostList hosts;
    const std::string cfg = state.programFolder + "connect.cfg";
    ReadConnectCfg(proxy, &hosts, cfg.c_str());
    if (hosts.primary < 0)
        return false;
    *host = hosts.addresses[hosts.primary];
    *port = hosts.ports[hosts.primary];
    return true;
}


} // namespace

bool WriteAllBytes(int fd, const void* bytes, size_t n)
{
    return CFileUtil::WriteAllBytes(fd, bytes, n);
}

void ReadConnectCfg(ProxySettings* proxy, UpdaterHostList* hosts, const char* file)
{
    *proxy = ProxySettings();
    proxy->hasProxy = int32_t(GetPrivateProfileIntA("PROXY", "HasProxy", 0, file));
    // Only the low byte counts, so 256 reads as 0. A value above kProxyHttp becomes kProxySocks4,
    // while a missing key gives kProxyHttp.
    const unsigned kind = GetPrivateProfileIntA("PROXY", "SockType", kProxyHttp, file) & 0xFF;
    proxy->proxyType = uint8_t(kind > unsigned(kProxyHttp) ? unsigned(kProxySocks4) : kind);
    proxy->proxyPort = int32_t(GetPrivateProfileIntA("PROXY", "ProxyPort", kDefaultProxyPort, file));
    ReadText("PROXY", "ProxyIP", proxy->proxyHost, sizeof proxy->proxyHost, file);
    char pass[256] = {};
    GetPrivateProfileStringA("PROXY", "ProxyPass", "", pass, sizeof pass, file);
    std::string plain;
    bool wasPlain = false;
    // If the stored text can't be read the password stays as the reset above left it. The copy
    // adds no terminator and relies on that same reset for it.
    if (ReadProxyPasswordText(pass, &plain, &wasPlain))
        std::memcpy(proxy->proxyPassword, plain.data(), std::min(plain.size(), sizeof proxy->proxyPassword - 1));
    ReadText("PROXY", "ProxyUser", proxy->proxyUser, sizeof proxy->proxyUser, file);
    proxy->useRelay = GetPrivateProfileIntA("VEDIREDU", "buse", 0, file) != 0
                      && GetPrivateProfileIntA("VEDIREDU", "HasVedIredu", 0, file) != 0;
    proxy->relayCount = 1;
    proxy->relayIndex = 0;
    ReadText("VEDIREDU", "IP", proxy->relayAddress[0], sizeof proxy->relayAddress[0], file);
    proxy->relayPort[0] = int32_t(GetPrivateProfileIntA("VEDIREDU", "Port", kDefaultRelayPort, file));

    *hosts = UpdaterHostList();
    hosts->count = std::clamp(int(GetPrivateProfileIntA("HQHOST", "HostNum", 0, file)), 0, kUpdaterMaxHosts);
    // An index out of range is pulled to the nearest host: with three hosts a PrimaryHost of 7
    // becomes 2. The value -1 is kept for an empty list, which is what LoadHost tests.
    hosts->primary = hosts->count == 0
                         ? -1
                         : std::clamp(int(GetPrivateProfileIntA("HQHOST", "PrimaryHost", 0, file)), 0, hosts->count - 1);
    for (int i = 0; i < hosts->count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "HostName%02d", i + 1);
        ReadText("HQHOST", key, hosts->names[i], 48, file);
        std::snprintf(key, sizeof key, "IPAddress%02d", i + 1);
        ReadText("HQHOST", key, hosts->addresses[i], 48, file);
        std::snprintf(key, sizeof key, "Port%02d", i + 1);
        hosts->ports[i] = uint16_t(GetPrivateProfileIntA("HQHOST", key, 7709, file));
    }
}

// Clearing first gives the name its terminator: it starts at 20 and takes at most 99 bytes, so
// byte 119 stays zero. The size asked for is always kHqFileChunk, and ReceiveHqFile's test for the
// last chunk depends on that.
void BuildHqFileRequest(uint8_t out[kHqFileRequestSize], const std::string& remoteName, uint32_t offset)
{
    std::memset(out, 0, kHqFileRequestSize);
    WriteHqRequestHeader(out, 0, 0, 0, 0, kHqFileRequestSize - kHqRequestHeaderSize);
    HqPut16(out + 10, 1721);
    HqPut32(out + 12, offset);
    HqPut32(out + 16, kHqFileChunk);
    std::memcpy(out + 20, remoteName.data(), std::min<size_t>(remoteName.size(), 99));
}

// Feeds received pieces to the caller's assembler until TakeReply has seen one message. It is
// bounded twice, by a wait per piece and by a time for the whole reply, so a host that sends a
// byte now and then can't hold it past replyMs.
int ReceiveHqReply(SOCKET s, CHqReplyAssembler& assembler, std::vector<uint8_t>& body, const HqReceiveLimits& limits)
{
    Collected c{&body};
    const DWORD start = GetTickCount();
    std::vector<uint8_t> piece(kHqReplyBufferSize);
    std::string head; // the first bytes of this reply
    while (!c.done) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= DWORD(limits.replyMs))
            return 0;
        const int wait = std::min<int>(limits.waitMs, int(DWORD(limits.replyMs) - spent));
        if (plat::net::WaitReadable(s, wait) != 1)
            return 0;
        const int got = plat::net::Recv(s, piece.data(), int(piece.size()));
        if (got <= 0)
            return 0;
        if (head.size() < kHqReplyHeaderSize)
            head.append(reinterpret_cast<const char*>(piece.data()),
                        std::min<size_t>(size_t(got), kHqReplyHeaderSize - head.size()));
        assembler.Feed(piece.data(), got, TakeReply, &c);
        // The assembler holds a bodiless reply until more comes: that is
        // the host's answer for a missing file, and nothing follows it.
        if (!c.done && assembler.Assembled() == kHqReplyHeaderSize && head.size() == kHqReplyHeaderSize
            && HqGet32(reinterpret_cast<const uint8_t*>(head.data())) == kHqSyncWord
            && HqGet16(reinterpret_cast<const uint8_t*>(head.data()) + 12) == 0) {
            assembler.Reset();
            body.clear();
            return 0;
        }
    }
    return c.bad ? 0 : c.length;
}

// The connection serves this one file. Closing it also drops unread replies to requests sent
// ahead, which a second file on the same socket would take for its own.
int DownloadFromHqHost(UpdateState& state, const ProxySettings& proxy, const char* host, int port,
                       const std::string& remoteName, const std::string& localPath, std::string& error,
                       int64_t expectedSize, int64_t limit)
{
    error.clear();
    SOCKET s = INVALID_SOCKET;
    DWORD tick = 0;
    char text[kProxyErrorTextSize] = {};
    if (!ConnectThroughProxy(&s, proxy, host, port, &tick, text)) {
        error = text[0] ? text : "不能连接到主站!";
        return 0;
    }
    const int r = ReceiveHqFile(state, s, remoteName, localPath, error, expectedSize, limit);
    plat::net::CloseSocket(s);
    return r;
}

int ReceiveHqFile(UpdateState& state, SOCKET s, const std::string& remoteName, const std::string& localPath,
                  std::string& error, int64_t expectedSize, int64_t limit)
{
    error.clear();
    const int fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "文件存盘失败";
        return 0;
    }
    HqReplyStream replies(s);
    std::vector<uint8_t> body(kHqReplyBufferSize);
    uint8_t request[kHqFileRequestSize];
    int64_t offset = 0;
    int64_t sent = 0; // requests sent; the one of chunk k asks from k full chunks on
    int ok = 0;
    // A request goes out ahead of the replies before it only while its
    // offset lies within the listed size, where one chunk at a time would
    // ask for it too; past it (or with no size listed) one at a time.
    auto sendAllowed = [&](int64_t received) {
        // With nothing unanswered the next request always goes, even past the listed size;
        // otherwise the loop would wait for a reply that was never asked for.
        if (sent == received)
            return true;
        // For a listed size of 60000 the offsets 0, 30000 and 60000 go out together, the last one
        // to bring the empty chunk that ends the file; 90000 lies past the size and is held back.
        return expectedSize >= 0 && sent * int64_t(kHqFileChunk) <= expectedSize
               && sent - received < kFileRequestsAhead;
    };
    auto sendRequests = [&](int64_t received) {
        while (sendAllowed(received)) {
            if (state.cancelRequested) {
                error = "被用户取消!";
                return false;
            }
            BuildHqFileRequest(request, remoteName, uint32_t(sent * int64_t(kHqFileChunk)));
            if (!SendAll(s, request, kHqFileRequestSize)) {
                error = "发送数据失败!";
                return false;
            }
            ++sent;
        }
        return true;
    };
    for (int64_t received = 0;; ++received) {
        if (state.cancelRequested) {
            error = "被用户取消!";
            break;
        }
        if (!sendRequests(received))
            break;
        const int length = replies.Next(body, {});
        const uint32_t n = length >= 4 ? HqGet32(body.data()) : 0;
        // Under 5 bytes is the host's answer for a missing file, except the
        // empty chunk that ends a file whose listed size has arrived.
        const bool endsListed = length == 4 && n == 0 && expectedSize >= 0 && offset == expectedSize;
        // The order of the tests matters: length - 4 is taken only when length is at least 4,
        // since shorter replies have failed by then. The count n comes from the host and must fit
        // the bytes received, the chunk size and the limit before anything is written.
        if ((length < 5 && !endsListed) || n > uint32_t(length - 4) || n > kHqFileChunk || offset + n > limit) {
            error = kReceiveFailed;
            break;
        }
        if (!WriteAllBytes(fd, body.data() + 4, n)) {
            error = "文件存盘失败";
            break;
        }
        offset += n;
        // A chunk below 30000 bytes is the last one: 70000 bytes come as 30000, 30000 and 10000,
        // while a file of exactly 60000 needs an empty third chunk to end.
        if (n < kHqFileChunk) {
            ok = 1;
            break;
        }
        // The next request leaves before the progress is shown.
        if (!sendRequests(received + 1))
            break;
        if (expectedSize > 0) {
            if (!state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), UpdatePercent(offset, expectedSize))) {
                error = "被用户取消!";
                break;
            }
        }
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (ok)
            error = "文件存盘失败";
        ok = 0;
    }
    if (!ok) {
        ::unlink(localPath.c_str());
        return 0;
    }
    error = "下载成功!";
    return 1;
}

int HqDownloadUpdateInfo(UpdateState& state, const std::string& url, std::string& list)
{
    list.clear();
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return 0;
    ProxySettings proxy;
    std::string host, error = "不能连接到主站!";
    int port = 0;
    const std::string local = plat::ToNativePath(state.tempFolder + "tmpqorupdate.dat");
    if (LoadHost(state, &proxy, &host, &port)
        && DownloadFromHqHost(state, proxy, host.c_str(), port, "update/" + url.substr(slash + 1), local, error, -1,
                              kMaxUpdateListBytes)) {
        if (!plat::ReadWholeFile(state.tempFolder + "tmpqorupdate.dat", list, size_t(kMaxUpdateListBytes)))
            return 0;
        state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_DONE, WPARAM(-1));
        return 1;
    }
    state.statusText = error;
    state.detailText = error;
    state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, WPARAM(-1));
    state.WaitAndReport(WM_UPDATE_NOTICE, 0, 0);
    return 0;
}

// Brings one file of the list or, in package mode, the single archive. downloaded becomes 1 only
// after the transfer and, for a single file, AcceptUpdateFile have succeeded; a cancel seen after
// a good transfer returns 0 without a failure mark.
int HqDownloadUpdateFile(UpdateState& state, UpdateItem& item, int index)
{
    if (!state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FETCHING, index))
        return 0;
    item.downloaded = 0;
    const bool perFile = state.perFileMode != 0;
    // In per-file mode stagingPath names the file itself. In package mode the name is appended to
    // it as it is, so the path has to bring its own separator at the end.
    const std::string target = perFile ? item.stagingPath : item.stagingPath + state.packageName;
    CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(target));
    const std::string remote = perFile ? "update/" + state.stem + "/" + item.relativePath : "update/" + state.stem + ".zip";
    if (!perFile)
        state.totalSize = uint32_t(item.size);
    ProxySettings proxy;
    std::string host, error = "不能连接到主站!";
    int port = 0;
    // A negative size must be refused here, as ReceiveHqFile would read it as "no size listed".
    // The conditions run left to right, so no connection is made for a bad package name or without
    // a host.
    int ok = item.size >= 0 && (perFile || plat::IsPlainFileName(state.packageName)) && LoadHost(state, &proxy, &host, &port)
             && DownloadFromHqHost(state, proxy, host.c_str(), port, remote, plat::ToNativePath(target), error,
                                   item.size, perFile ? int64_t(item.size) : int64_t(INT32_MAX));
    if (ok && perFile && !AcceptUpdateFile(state, item, target)) {
        ::unlink(plat::ToNativePath(target).c_str());
        ok = 0;
    }
    if (ok) {
        if (state.cancelRequested)
            return 0;
        state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_DONE, index);
        item.downloaded = 1;
        return 1;
    }
    // After AcceptUpdateFile turned a file down, error still holds the success text, which must
    // not become the failure's detail.
    if (!error.empty() && error != "下载成功!")
        state.detailText = error;
    state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, index);
    state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), 0);
    return 0;
}
