/*
 * Measures how quickly hosts answer a small request and picks the best of a list. A probe
 * connects, sends, receives and unpacks on its own thread, then reports through a board it shares
 * with the search. FindFastestHost copies finished results from the board to the process-wide
 * array and ranks them. Separate locks guard the last text, the socket slots and the board of a
 * search. A probe's socket sits in its slot once connected, which lets another thread shut it down
 * and so unblock the probe.
 */
#include "terminal/link/hosts/HostProbe.h"

#include "platform/thread/Event.h"
#include "platform/thread/Thread.h"
#include "platform/thread/Tick.h"
#include "terminal/link/BlockingSocketIo.h"
#include "shared/proxy/ProxySettings.h"
#include "shared/quote/HqFraming.h"

#include <sys/socket.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

HostProbeResult g_HostProbeResults[kMaxHostProbes];

namespace {

std::mutex g_textMutex;
std::string g_resultText;

// Probe sockets by index. The probe's own thread closes its socket; others
// only shut it down, so a socket is never closed under the thread using it.
std::mutex g_socketMutex;
SOCKET g_probeSockets[kMaxHostProbes] = {};
// Static storage starts as zeros, and 0 can be a real descriptor, so the slots are set to
// INVALID_SOCKET before use.
bool g_socketsReady = [] {
    for (SOCKET& s : g_probeSockets)
        s = INVALID_SOCKET;
    return true;
}();

void SetText(const char* text)
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    g_resultText = text;
}

void SetProbeSocket(int index, SOCKET s)
{
    std::lock_guard<std::mutex> lock(g_socketMutex);
    g_probeSockets[index] = s;
}

// Closes the probe's own socket; the slot is cleared only while it still
// holds that socket (a later probe of the same index may have taken it).
void CloseOwnSocket(int index, SOCKET own)
{
    // Clearing the slot and closing happen under one lock. Otherwise CloseProbeSocket could shut
    // down a descriptor number the system had already given to another connection.
    std::lock_guard<std::mutex> lock(g_socketMutex);
    if (g_probeSockets[index] == own)
        g_probeSockets[index] = INVALID_SOCKET;
    if (own != INVALID_SOCKET)
        plat::net::CloseSocket(own);
}

// Runs one whole exchange and blocks its thread throughout. The result is filled on success alone;
// on failure it keeps what the caller put there.
int Probe(const char* host, int port, HostProbeResult* result, int index, const uint8_t* request, int requestSize,
          int expected, const HostProbeTimings& t)
{
    (void)g_socketsReady;
    if (index < 0 || index >= kMaxHostProbes || !result)
        return 0;
    SOCKET s = INVALID_SOCKET;
    char error[kProxyErrorTextSize] = "";
    DWORD tick = 0;
    if (!ConnectThroughProxy(&s, TheProxySettings(), host ? host : "", port, &tick, error, t.proxy)) {
        SetText(error);
        return 0;
    }
    // The slot is filled after the connection opens, so CloseProbeSocket can't interrupt a probe
    // that is still connecting.
    SetProbeSocket(index, s);
    // Timing starts here, which keeps connection and proxy setup out of replyMs.
    const DWORD t0 = GetTickCount();
    const char* failure = nullptr;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kHqReplyBufferSize]);
    if (!buffer || SendAll(s, reinterpret_cast<const char*>(request), requestSize) != 0)
        failure = "发送数据失败!";
    else if (ReceiveProbeReply(s, buffer.get(), t) != expected)
        failure = "接收数据失败!";
    if (!failure) {
        result->first = int32_t(HqGet32(buffer.get()));
        result->second = int32_t(HqGet32(buffer.get() + 4));
        result->replyMs = int32_t(GetTickCount() - t0);
        SetText("处理成功!");
        CloseOwnSocket(index, s);
        return 1;
    }
    SetText(failure);
    CloseOwnSocket(index, s);
    // The pause delays the return value, so a search sees this failure only after it. A failed
    // connection returns without the pause.
    Sleep(t.failurePauseMs);
    return 0;
}

} // namespace

std::string HostProbeResultText()
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    return g_resultText;
}

// Collects the header first, learns the body size from it, then reads on until the body is
// complete.
int ReceiveProbeReply(SOCKET s, uint8_t* buffer, const HostProbeTimings& t)
{
    const auto start = std::chrono::steady_clock::now();
    int received = 0;
    int need = kHqReplyHeaderSize;
    while (received < need) {
        // Checked before each wait, not during it: with the defaults a wait begun just under 10 s
        // may last 5 s more, so the call can take nearly 15 s.
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(t.replyGiveUpMs))
            return 0;
        if (plat::net::WaitReadable(s, t.replyWaitMs) != 1)
            return 0;
        const int r = plat::net::Recv(s, buffer + received, kHqReplyBufferSize - received);
        if (r <= 0)
            return 0;
        received += r;
        if (received >= kHqReplyHeaderSize) {
            need = kHqReplyHeaderSize + HqGet16(buffer + 12);
            // A reply longer than the buffer is no reply.
            if (need > kHqReplyBufferSize)
                return 0;
        }
    }
    // Both lengths and the flag must be read before the move, which overwrites the header with the
    // body. The two ranges may overlap, hence memmove.
    const int wire = HqGet16(buffer + 12);
    int inflated = HqGet16(buffer + 14);
    const bool compressed = (buffer[4] & kHqReplyCompressed) != 0;
    std::memmove(buffer, buffer + kHqReplyHeaderSize, size_t(wire));
    // Uncompressed, the header's length is only a claim: no more of it is
    // there than the body that arrived.
    if (!compressed)
        return inflated <= wire ? inflated : 0;
    if (inflated > kHqReplyBufferSize)
        return 0;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[inflated > 0 ? inflated : 1]);
    if (!out)
        return 0;
    // Goes in as the room available and comes back as the bytes produced. That real size is
    // returned, so a header that overstates the length fails the caller's comparison.
    uLongf length = uLongf(inflated);
    if (uncompress(out.get(), &length, buffer, uLong(wire)) != Z_OK)
        return 0;
    std::memcpy(buffer, out.get(), length);
    return int(length);
}

// The request is a header followed by a 16-bit number at offset 10. The extended form changes the
// header kind, that number and the expected reply length together; a reply of another length
// counts as a failure.
int ProbeQuoteHost(const char* host, int port, HostProbeResult* result, int index, int extended,
                   const HostProbeTimings& timings)
{
    uint8_t request[12];
    WriteHqRequestHeader(request, extended ? kHqKindExtended : kHqKindMain, 0, 0, 0, 2);
    HqPut16(request + 10, extended ? 9301 : 21);
    return Probe(host, port, result, index, request, sizeof request,
                 extended ? kProbeReplyLengthExtended : kProbeReplyLength, timings);
}

int ProbeHostForSpeedTest(const char* host, int port, HostProbeResult* result, int index,
                          const HostProbeTimings& timings)
{
    // Zeroed because nothing below sets bytes 12 and 13 explicitly, yet all 14 are sent.
    uint8_t request[14] = {};
    WriteHqRequestHeader(request, kHqKindSpeedTest, 0, 0, 0, 2);
    HqPut16(request + 10, 3000);
    return Probe(host, port, result, index, request, sizeof request, kSpeedTestReplyLength, timings);
}

// Shutting down makes a blocked receive return, so the probe fails and closes the socket itself.
// An index out of range or an empty slot does nothing.
void CloseProbeSocket(int index)
{
    if (index < 0 || index >= kMaxHostProbes)
        return;
    std::lock_guard<std::mutex> lock(g_socketMutex);
    if (g_probeSockets[index] != INVALID_SOCKET)
        ::shutdown(g_probeSockets[index], SHUT_RDWR);
}

// Blends reply time with load in percent, and load counts for more as the host fills up. With load
// 50 of 200 (25%) and 40 ms, (9*40 + 10*25)/10 gives 61; at 95% the same 40 ms gives 313. A weight
// of 20 then takes 20% off, turning 61 into 48.
int HostProbeScore(const HostProbeResult& r, int weight)
{
    if (r.second <= 0 || r.first < 0)
        return -1;
    // 64-bit, because a load above about 21 million times 100 would overflow 32 bits.
    const int64_t load = int64_t(r.first) * 100 / r.second;
    const int64_t t = r.replyMs;
    int64_t v;
    if (load > 90)
        v = (7 * t + 30 * load) / 10;
    else if (load > 80)
        v = (8 * t + 20 * load) / 10;
    else
        v = (9 * t + 10 * load) / 10;
    return int((100 - int64_t(weight)) * v / 100);
}

namespace {

// What the search and its probe threads share; a probe left running
// keeps it alive.
struct SearchBoard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> exitCode; // -1 while running
    // Each probe writes here, never into the shared results: one left
    // running past the search must not write into a later search's.
    std::vector<HostProbeResult> results;
};

} // namespace

// Starts a probe for each host, waits for about half of them to end, cuts the rest short and ranks
// those that answered. The calling thread is blocked meanwhile.
int FindFastestHost(const HostList& list, int extended, const HostProbeTimings& timings)
{
    const int n = list.count < 0 ? 0 : (list.count > kMaxHosts ? kMaxHosts : list.count);
    auto board = std::make_shared<SearchBoard>();
    board->exitCode.assign(size_t(n), -1);
    board->results.assign(size_t(n), HostProbeResult{});
    std::vector<plat::Thread> threads(static_cast<size_t>(n));
    std::vector<int> state(size_t(n), 0); // 0 not started, 1 waiting, 2 judged
    std::vector<bool> ok(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        g_HostProbeResults[i].first = -1;
        std::string host(list.address[i], strnlen(list.address[i], kHostTextSize));
        const int port = list.port[i];
        // Captures copies and the shared board, nothing by reference to this function's locals,
        // because a detached probe may outlive the call.
        const bool started = threads[size_t(i)].Start([board, host, port, i, extended, timings] {
            const int r = ProbeQuoteHost(host.c_str(), port, &board->results[size_t(i)], i, extended, timings);
            std::lock_guard<std::mutex> lock(board->mutex);
            board->exitCode[size_t(i)] = r;
            board->changed.notify_all();
        });
        if (started)
            state[size_t(i)] = 1;
        Sleep(1);
    }
    // Called with the board locked. The exit code is set under that same lock as the thread's last
    // step, so once it is visible the thread no longer needs the lock and Join can't deadlock.
    auto judge = [&](int i) {
        state[size_t(i)] = 2;
        g_HostProbeResults[i] = board->results[size_t(i)];
        ok[size_t(i)] = board->exitCode[size_t(i)] == 1 && g_HostProbeResults[i].first >= 0;
        threads[size_t(i)].Join(INFINITE); // it has ended
    };
    // Half the hosts, rounded up, at most 5: 3 hosts give 2, 8 give 4, 9 or more give 5. Failed
    // probes count towards it too.
    int target = (n + 1) / 2;
    if (target > 5)
        target = 5;
    int finished = 0;
    {
        std::unique_lock<std::mutex> lock(board->mutex);
        while (finished < target) {
            bool waiting = false, any = false;
            for (int i = 0; i < n; ++i) {
                if (state[size_t(i)] != 1)
                    continue;
                waiting = true;
                if (board->exitCode[size_t(i)] >= 0) {
                    judge(i);
                    ++finished;
                    any = true;
                }
            }
            if (!waiting || any)
                continue;
            if (board->changed.wait_for(lock, std::chrono::milliseconds(timings.searchWaitMs)) ==
                std::cv_status::timeout) {
                // A probe may end just as the wait runs out. Looking again under the lock lets it
                // be judged instead of ending the search.
                bool ended = false;
                for (int i = 0; i < n && !ended; ++i)
                    ended = state[size_t(i)] == 1 && board->exitCode[size_t(i)] >= 0;
                if (!ended)
                    break;
            }
        }
    }
    // Stragglers get graceMs one after another, so ten hanging probes can add 3 s with the
    // defaults. One that fails after the shutdown still sleeps failurePauseMs, by default longer
    // than the grace, and is then detached.
    for (int i = 0; i < n; ++i) {
        CloseProbeSocket(i);
        if (state[size_t(i)] != 1)
            continue;
        std::unique_lock<std::mutex> lock(board->mutex);
        if (board->exitCode[size_t(i)] < 0)
            board->changed.wait_for(lock, std::chrono::milliseconds(timings.graceMs),
                                    [&] { return board->exitCode[size_t(i)] >= 0; });
        if (board->exitCode[size_t(i)] >= 0)
            judge(i);
        else
            threads[size_t(i)].Detach(); // never killed: it ends by itself
    }
    int best = -1, bestScore = 0;
    for (int i = 0; i < n; ++i) {
        if (!ok[size_t(i)])
            continue;
        const int score = HostProbeScore(g_HostProbeResults[i], list.weight[i]);
        if (score < 0)
            continue;
        // The strict comparison leaves a tie with the host earlier in the list.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

HostList& TheQuoteHostList(int list)
{
    // The lists live as long as the process and are returned by reference, so changes made by a
    // caller are what later searches see. An unknown number falls back to list 0.
    static HostList lists[4];
    return lists[list < 0 || list > 3 ? 0 : list];
}

int FindFastestHost(int list)
{
    return FindFastestHost(TheQuoteHostList(list), list == 2 ? 1 : 0);
}
