/*
 * Keeps one subscribed peer window supplied with quote packets for one security.
 * OnPeerStockMessage or OnModulePeerRequest fills the single shared PeerQuoteState with layout,
 * window, market and code, replacing whatever subscription was there. From then on
 * OnSubscribedQuoteStored matches stored quotes against that state and passes them to
 * SendQuoteToPeerWindow, which builds the packet, skips it when unchanged and delivers it. A
 * failed delivery to the subscribed window ends the subscription, so the peer has to be looked at
 * again after a send.
 */
#include "terminal/view/PeerQuotePacket.h"

#include "platform/base/ByteOrder.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/wnd/Wnd.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ipc layer's form of another process's window: bit 63, the process id
// in bits 32..62, the window's own number below.
constexpr uintptr_t kRemoteBit = uintptr_t(1) << 63;

// Casting a double outside the int32 range is undefined in C++, so the limits are tested first and
// NaN becomes 0.
int32_t ClampToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Price x 1000 + 0.5, truncated: the product in float, as the peers expect.
int32_t Milli(float price) { return ClampToInt32(static_cast<double>(price * 1000.0f) + 0.5); }
// A volume of 21474837 would give 2147483700, past the int32 range, and goes out as 2147483647.
int32_t Hundreds(double volume) { return ClampToInt32(volume * 100.0); }

void PutI32(uint8_t* at, int32_t v) { plat::PutLe32(at, static_cast<uint32_t>(v)); }

void PutF32(uint8_t* at, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutI32(at, static_cast<int32_t>(u));
}

// Clears all 7 bytes first, so a short code is zero-padded and packets of the same code compare
// equal byte for byte.
void CopyCode(char* dst, const char* code)
{
    std::memset(dst, 0, 7);
    if (code)
        std::memcpy(dst, code, strnlen(code, 6));
}

// A local window gets the message directly, with no time limit here, and counts as delivered
// whatever it answers. For a remote one the elapsed time tells a real answer of 0 from a timeout.
bool Deliver(HWND peer, const uint8_t packet[kPeerPacketSize])
{
    COPYDATASTRUCT cds{0, kPeerPacketSize, const_cast<uint8_t*>(packet)};
    const int limit = std::max(1, PeerSendTimeoutMs());
    if (!plat::IsRemoteHandle(peer)) {
        SendMessage(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        return true;
    }
    QElapsedTimer t;
    t.start();
    const LRESULT answer = plat::SendRemoteMessage(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), limit);
    if (answer != 0)
        return true;
    // An answer of 0 is still an answer, unless the peer is gone or let the time run out.
    return IsPeerWindowAlive(peer) && t.elapsed() < limit;
}

// The lengths are compared too, because strncmp stops after six characters: "6000001" would
// otherwise match "600000".
bool SameSecurityPeerQuotePacket(int market, const char* code)
{
    const PeerQuoteState& s = PeerQuote();
    return s.code[0] && code && market == s.market && std::strncmp(code, s.code, 6) == 0 &&
           strnlen(code, 7) == strnlen(s.code, 7);
}

void SendStoredQuote(const QuoteSnapshot* current)
{
    PeerQuoteState& s = PeerQuote();
    QuoteSnapshot q{};
    // Without a quote in hand the store is asked; if it has none, nothing is sent and firstSent
    // stays as it was.
    if (!current) {
        CStockDataStore* store = StockStore();
        if (!store || !store->GetQuoteByCode(s.code, s.market, &q))
            return;
        current = &q;
    }
    SendQuoteToPeerWindow(s.peer, *current);
    s.firstSent = 1;
}

} // namespace

PeerQuoteState& PeerQuote()
{
    static PeerQuoteState state;
    return state;
}

int& PeerSendTimeoutMs()
{
    static int ms = 1000;
    return ms;
}

UINT PeerStockMessage()
{
    static const UINT m = RegisterWindowMessageA("Stock");
    return m;
}

UINT PeerQueryTradeStockMessage()
{
    static const UINT m = RegisterWindowMessageA("Query_Trade_Stock_Code");
    return m;
}

namespace {
// Registered from the start: a name that is not registered here when a
// peer's message arrives is dropped by the ipc layer.
const bool g_peerMessagesRegistered = (PeerStockMessage(), PeerQueryTradeStockMessage(), true);
} // namespace

void BuildClassicPeerPacket(const QuoteSnapshot& q, const char* code, uint8_t out[kPeerPacketSize])
{
    std::memset(out, 0, kPeerPacketSize);
    PutI32(out + 0, Milli(q.last));
    PutI32(out + 4, Milli(q.open));
    PutI32(out + 8, Milli(q.prevClose));
    PutI32(out + 12, Milli(q.high));
    PutI32(out + 16, Milli(q.low));
    PutI32(out + 20, ClampToInt32(static_cast<double>(q.amount)));
    PutI32(out + 24, Hundreds(static_cast<double>(q.volume)));
    for (int i = 0; i < 5; ++i) {
        PutI32(out + 28 + 4 * i, Milli(q.bidPrice[i]));
        PutI32(out + 48 + 4 * i, Milli(q.askPrice[i]));
        PutI32(out + 68 + 4 * i, Hundreds(static_cast<double>(q.bidVolume[i])));
        PutI32(out + 88 + 4 * i, Hundreds(static_cast<double>(q.askVolume[i])));
    }
    char tag[11];
    std::memcpy(tag, "KOVR", 4);
    CopyCode(tag + 4, code);
    // The tag takes bytes 108 to 118: four letters, six code characters and a zero. Byte 119 stays
    // 0.
    std::memcpy(out + 108, tag, sizeof tag);
}

void BuildExtendedPeerPacket(const QuoteSnapshot& q, uint8_t market, const char* code, uint8_t out[kPeerPacketSize])
{
    std::memset(out, 0, kPeerPacketSize);
    out[0] = market;
    char c[7];
    CopyCode(c, code);
    // Only six characters go out, without a terminating zero; byte 7 stays 0 and the floats start
    // at 8.
    std::memcpy(out + 1, c, 6);
    PutF32(out + 8, q.prevClose);
    PutF32(out + 12, q.last);
    for (int i = 0; i < 5; ++i) {
        PutF32(out + 16 + 4 * i, q.bidVolume[i] == 0 ? 0.0f : q.bidPrice[i]);
        PutI32(out + 36 + 4 * i, q.bidVolume[i]);
        PutF32(out + 56 + 4 * i, q.askVolume[i] == 0 ? 0.0f : q.askPrice[i]);
        PutI32(out + 76 + 4 * i, q.askVolume[i]);
    }
    PutF32(out + 96, q.average);
}

bool SendQuoteToPeerWindow(HWND peer, const QuoteSnapshot& quote)
{
    if (!peer)
        return false;
    PeerQuoteState& s = PeerQuote();
    uint8_t packet[kPeerPacketSize];
    if (s.layout == PeerPacketLayout::Classic) {
        BuildClassicPeerPacket(quote, s.code, packet);
        // OnPeerStockMessage zeroes lastClassic and a built packet carries the KOVR tag, so the
        // first one after subscribing differs.
        if (std::memcmp(packet, s.lastClassic, 119) == 0)
            return false;
        std::memcpy(s.lastClassic, packet, kPeerPacketSize);
    } else {
        BuildExtendedPeerPacket(quote, s.market, s.code, packet);
        // The extended layout relies on firstSent instead, and compares only from byte 8, past
        // market and code.
        if (s.firstSent && std::memcmp(packet + 8, s.lastExtended + 8, 112) == 0)
            return false;
        std::memcpy(s.lastExtended, packet, kPeerPacketSize);
    }
    if (!Deliver(peer, packet)) {
        // A failed send to some other handle must not end the current subscription.
        if (s.peer == peer)
            UnsubscribePeer();
        return false;
    }
    return true;
}

// 1600000 splits into market 1 and code "600000"; 2 gives market 0 and "000002", the leading zeros
// kept by %06u.
bool ParsePeerStockParam(WPARAM wParam, int& market, char code[7])
{
    // A market digit and six digits: 0 .. 9999999; anything wider (a
    // negative number among it) names no security.
    if (wParam > 9999999u)
        return false;
    market = static_cast<int>(wParam / 1000000u);
    std::snprintf(code, 7, "%06u", static_cast<unsigned>(wParam % 1000000u));
    return true;
}

// Process 1 and window 5 give 0x8000000100000005. A handle that is null, already remote or wider
// than 32 bits comes back unchanged.
HWND PeerReachableHandle(HWND local)
{
    const uintptr_t h = reinterpret_cast<uintptr_t>(local);
    if (!h || (h & kRemoteBit) || h > 0xFFFFFFFFu)
        return local;
    return reinterpret_cast<HWND>(kRemoteBit | (static_cast<uintptr_t>(getpid()) << 32) | h);
}

bool IsPeerWindowAlive(HWND peer)
{
    if (!peer)
        return false;
    if (!plat::IsRemoteHandle(peer))
        return IsWindow(peer) != FALSE;
    const uintptr_t h = reinterpret_cast<uintptr_t>(peer);
    const pid_t pid = static_cast<pid_t>((h >> 32) & 0x7FFFFFFF);
    // Signal 0 only asks whether the process exists; a refusal for lack of rights still counts as
    // alive. Ids of 0 or below are kept out because kill would address process groups.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH))
        return false;
    const std::string folder = plat::RuntimeFolder();
    struct stat st{};
    return !folder.empty() && ::stat((folder + "/wnd-" + std::to_string(pid) + ".sock").c_str(), &st) == 0;
}

int OnPeerStockMessage(WPARAM wParam, LPARAM lParam, bool online, const QuoteSnapshot* current)
{
    int market = 0;
    char code[7];
    if (!ParsePeerStockParam(wParam, market, code))
        return 0;
    PeerQuoteState& s = PeerQuote();
    s.layout = PeerPacketLayout::Classic;
    std::memset(s.lastClassic, 0, sizeof s.lastClassic);
    // With the code empty, quotes stored while the chart opens match nothing; the new security is
    // set after OpenStockChart.
    s.code[0] = 0;
    s.firstSent = 0;
    const HWND peer = reinterpret_cast<HWND>(lParam);
    s.peer = IsPeerWindowAlive(peer) ? peer : nullptr;

    OpenStockChart(code, market, 0);

    s.market = static_cast<uint8_t>(market);
    CopyCode(s.code, code);
    if (!online && s.peer)
        SendStoredQuote(current);
    return 1;
}

void OnModulePeerRequest(HWND peer, int market, const char* code, const QuoteSnapshot* current)
{
    if (!code || market < 0 || market > 255)
        return;
    PeerQuoteState& s = PeerQuote();
    s.layout = PeerPacketLayout::Extended;
    s.firstSent = 0;
    s.peer = IsPeerWindowAlive(peer) ? peer : nullptr;
    s.market = static_cast<uint8_t>(market);
    CopyCode(s.code, code);
    if (!s.peer)
        return;

    const CViewRegistry& reg = ViewRegistry();
    const int at = reg.IndexOf(reg.m_currentView);
    const ViewClass active = reg.GetViewClassAt(at);
    CStockDataStore* store = StockStore();
    const int number = store ? store->GetNumberByCodeInMarket(s.code, market) : -1;
    if ((active == ViewClass::Com || active == ViewClass::Com2) && number >= 0 && number == GetActiveViewStock()) {
        SendStoredQuote(current);
        return;
    }
    char shown[7];
    // OpenStockChart gets a copy, so its argument holds even if the shared code changes while the
    // chart opens.
    std::memcpy(shown, s.code, sizeof shown);
    OpenStockChart(shown, market, 0);
}

void OnSubscribedQuoteStored(int market, const char* code, const QuoteSnapshot& quote)
{
    PeerQuoteState& s = PeerQuote();
    if (!s.peer || !SameSecurityPeerQuotePacket(market, code))
        return;
    SendQuoteToPeerWindow(s.peer, quote);
    // The send may have unsubscribed the peer, and then firstSent must stay 0 as UnsubscribePeer
    // left it.
    if (s.peer)
        s.firstSent = 1;
}

// Leaves the layout and the last packets alone; the next subscription sets the layout and makes
// its first packet count as new.
void UnsubscribePeer()
{
    PeerQuoteState& s = PeerQuote();
    s.peer = nullptr;
    s.code[0] = 0;
    s.firstSent = 0;
}
