/*
 * Downloads the security list from a quote server on a thread of its own and answers lookups of
 * securities, quotes and day bars. StartThread starts Run, which reads the server from
 * connect.cfg, connects directly or through a proxy, and stores page after page in two maps that
 * share one key. m_lock guards the maps, m_socketLock the socket's closing against the
 * destructor's shutdown, and m_doneLock the end mark. Lookups add placeholder entries for codes
 * the list has not brought, while day bars come from files under the program folder and not from
 * the server.
 */
#include "account_plugin/net/MinDataIO.h"

#include "account_plugin/data/BrokerIni.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/net/SocketHelpers.h"
#include "account_plugin/net/TraceLine.h"

#include "platform/fs/File.h"
#include "platform/thread/Tick.h"
#include "platform/wnd/Wnd.h"
#include "terminal/market/HistoryFile.h"
#include "shared/quote/HqFraming.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The six code characters of a caller's text, safe inside a file name.
std::string CodeText(const char* code)
{
    // A null code gives an empty text, which LoadDayFile treats as a failed load.
    return code ? SafeFolderName(CutWholeChars(code, 6)) : std::string();
}

// The value of one step in a day file's integer prices: 1234 means 12.34 at 0.01 and 1.234 at
// 0.001. The three prefixes get 0.01 without asking PriceDecimals.
float PriceUnit(const std::string& code, int market)
{
    if (code.rfind("201", 0) == 0 || code.rfind("202", 0) == 0 || code.rfind("131", 0) == 0)
        return 0.01f;
    return moxavel::PriceDecimals(code.c_str(), market) == 3 ? 0.001f : 0.01f;
}

} // namespace

CMinDataIO::CMinDataIO() = default;

CMinDataIO::~CMinDataIO()
{
    // The flag goes up before the socket is looked at; the shutdown then wakes a thread waiting on
    // the server, so that the join does not sit out the reply limit.
    m_stopFlag = 1;
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        const SOCKET s = m_socket.load();
        if (s != INVALID_SOCKET)
            ::shutdown(s, SHUT_RDWR);
    }
    if (m_thread.joinable())
        m_thread.join();
}

// File names are appended to the folder as it stands, so it must end in a separator. Run reads it
// without a lock, so set it before StartThread.
void CMinDataIO::SetProgramFolder(const std::string& folder)
{
    m_programFolder = folder;
}

void CMinDataIO::SetHostWindow(HWND hwnd)
{
    m_hostWindow = hwnd;
    // The exchange clears the mark as it reads it, so a later change of window does not post the
    // same announcement again.
    if (hwnd && m_announcePending.exchange(false))
        PostMessage(hwnd, WM_COMMAND, kListArrivedCommand, 0);
}

void CMinDataIO::Announce()
{
    const HWND hwnd = m_hostWindow.load();
    if (hwnd)
        PostMessage(hwnd, WM_COMMAND, kListArrivedCommand, 0);
    else
        m_announcePending = true;
}

int CMinDataIO::StartThread()
{
    // The thread stays joinable after Run has ended, so a second call neither restarts the
    // download nor clears m_done.
    if (m_thread.joinable())
        return 1;
    {
        std::lock_guard<std::mutex> lock(m_doneLock);
        m_done = false;
    }
    m_thread = std::thread([this] {
        Run();
        // Set under the lock, so that WaitFinished cannot miss the signal between testing m_done
        // and going to sleep.
        std::lock_guard<std::mutex> lock(m_doneLock);
        m_done = true;
        m_doneSignal.notify_all();
    });
    return 1;
}

bool CMinDataIO::WaitFinished(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_doneLock);
    return m_doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

int CMinDataIO::Connect(const char* host, int port)
{
    const SOCKET s = plat::net::CreateTcpSocket();
    if (s == INVALID_SOCKET) {
        TraceLine("连接行情服务器失败!");
        return 0;
    }
    plat::net::SetNoDelay(s, true);
    {
        std::lock_guard<std::mutex> lock(m_socketLock);
        m_socket = s;
    }
    // Tested after the socket is published: a destructor that raised the flag earlier may have
    // found no socket to shut down, and this test then ends the connect.
    if (m_stopFlag) {
        CloseLinkSocket();
        return 0;
    }
    const BrokerProxySettings proxy = BrokerProxy();
    bool ok = false;
    if (!proxy.useProxy) {
        const uint32_t address = ResolveHost(host);
        const int r = address == 0xFFFFFFFFu ? SOCKET_ERROR
                                             : ConnectStoppable(s, address, uint16_t(port), connectLimitMs, &m_stopFlag);
        TraceLine("连接主站%s:%d = %d %s (Line:%d)", plat::net::AddressText(address).c_str(), port, r, "MinDataIO",
            __LINE__);
        ok = r == 0;
    } else {
        const uint32_t address = ResolveHost(proxy.host);
        // ProxyHandshake reports success as 1 while ConnectStoppable reports it as 0, so 0 here
        // stands for failure when the proxy is not resolved or not reached.
        int r = 0;
        if (address != 0xFFFFFFFFu
            && ConnectStoppable(s, address, uint16_t(proxy.port & 0xFFFF), connectLimitMs, &m_stopFlag) == 0)
            r = ProxyHandshake(s, host, port, proxy);
        TraceLine("连接主站%s:%d  代理服务器%s:%d = %d %s (Line:%d)", host ? host : "", port, proxy.host,
            proxy.port & 0xFFFF, r, "MinDataIO", __LINE__);
        ok = r == 1;
    }
    if (!ok || m_stopFlag) {
        TraceLine("连接行情服务器失败!");
        CloseLinkSocket();
        return 0;
    }
    // The stop flag stays as it is: only the destructor raises it, and a stop
    // raised during the connect must end the run.
    return 1;
}

void CMinDataIO::CloseLinkSocket()
{
    // Under the lock: the destructor's shutdown never meets a number the
    // system has given to another file meanwhile.
    std::lock_guard<std::mutex> lock(m_socketLock);
    // The exchange leaves INVALID_SOCKET behind, so a second call closes nothing.
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        plat::net::CloseSocket(s);
}

bool CMinDataIO::ReceiveReply(uint8_t* header, uint8_t* body)
{
    struct Catch {
        std::vector<uint8_t> message;
    } caught;
    CHqReplyAssembler assembler;
    const SOCKET s = m_socket.load();
    // One deadline for the whole reply: each wait gets only the time that remains, so a server
    // that sends a few bytes at a time cannot stretch it.
    const uint64_t end = plat::TickCount64() + uint64_t(replyLimitMs);
    uint8_t chunk[4096];
    while (caught.message.empty()) {
        const uint64_t now = plat::TickCount64();
        if (m_stopFlag || now >= end || plat::net::WaitReadable(s, int(end - now)) != 1)
            return false;
        const int r = plat::net::Recv(s, chunk, sizeof chunk);
        if (r <= 0)
            return false; // closed mid-reply: what came is no reply
        assembler.Feed(chunk, r, [](void* context, const uint8_t* message, int size) {
            static_cast<Catch*>(context)->message.assign(message, message + size);
            return false;
        }, &caught);
    }
    return UnpackSecurityListReply(caught.message.data(), int(caught.message.size()), header, body);
}

void CMinDataIO::Run()
{
    CBrokerIni ini;
    ini.SetFile((m_programFolder + "connect.cfg").c_str(), "HqHost");
    const int primary = ini.GetInt("PrimaryHost"), count = ini.GetInt("HostNum");
    // PrimaryHost counts from 0 and the keys from 1: with 3 hosts, 2 selects IPAddress03, while 3
    // is out of range and falls back to IPAddress01.
    const int number = primary < count ? primary + 1 : 1;
    char key[32];
    std::snprintf(key, sizeof key, "IPAddress%02d", number);
    m_host = ini.GetString(key);
    std::snprintf(key, sizeof key, "Port%02d", number);
    // A port above 32767 turns negative here and is restored by the uint16_t cast below: 40000
    // becomes -25536 and then 40000 again.
    m_port = int16_t(ini.GetInt(key));
    if (!Connect(m_host.c_str(), uint16_t(m_port)))
        return;

    m_requestBuffer.assign(4096, 0);
    m_replyBuffer.assign(kHqReplyHeaderSize + kHqReplyBufferSize, 0);
    uint8_t* header = m_replyBuffer.data();
    uint8_t* body = header + kHqReplyHeaderSize;
    const SOCKET s = m_socket.load();
    std::vector<SecurityListItem> items;
    int received = 0;
    while (!m_stopFlag) {
        const std::string q = SecurityListRequest(uint32_t(received), kSecurityListPage);
        std::memcpy(m_requestBuffer.data(), q.data(), q.size());
        if (SendAll(s, m_requestBuffer.data(), int(q.size())) < 0)
            break;
        ++m_requests;
        // Filled in place rather than reassigned, because header and body point into this buffer.
        std::fill(m_replyBuffer.begin(), m_replyBuffer.end(), 0);
        // A reply that does not fit, does not inflate, is cut short or
        // counts items it does not hold ends the list; the pages before it stay.
        if (!ReceiveReply(header, body) || !ParseSecurityList(body, HqGet16(header + 14), &items))
            break;
        {
            // Held for storing one page and not while waiting for the server, so lookups go on
            // during the download and see a security's two entries change together.
            std::lock_guard<std::mutex> lock(m_lock);
            for (const SecurityListItem& it : items) {
                const SecurityKeyText k = MakeSecurityKeyText(it.code, it.market);
                SecurityInfo& info = m_infoMap[k];
                // The entry may be a placeholder from EnsureEntries or an earlier item with the
                // same key; it is replaced whole.
                std::memset(&info, 0, sizeof info);
                std::memcpy(info.code, it.code, 6);
                std::memcpy(info.name, it.name, 8);
                info.listPrice = it.firstPrice;
                info.market = it.market ? 1 : 0;
                QuoteInfo& quote = m_quoteMap[k];
                std::memset(&quote, 0, sizeof quote);
                quote.refPrice = it.firstPrice;
                quote.secondPrice = it.secondPrice;
            }
        }
        received += int(items.size());
        m_received = received;
        // A short page is the last one. A list that exactly fills its pages therefore takes one
        // more request.
        if (int(items.size()) < kSecurityListPage)
            break;
    }
    // Reached after a broken download as well as a full one, so the announcement does not promise
    // a complete list.
    CloseLinkSocket();
    Announce();
}

// Gives an unlisted security a placeholder with its code as its name and an all-zero quote.
// Existing entries stay untouched, and each map is checked by itself.
void CMinDataIO::EnsureEntries(const SecurityKeyText& key, int market)
{
    // Under m_lock.
    if (m_infoMap.find(key) == m_infoMap.end()) {
        SecurityInfo info = {};
        const std::string c = key.substr(1);
        std::memcpy(info.code, c.data(), c.size());
        std::memcpy(info.name, c.data(), c.size());
        info.market = market ? 1 : 0;
        m_infoMap.emplace(key, info);
    }
    if (m_quoteMap.find(key) == m_quoteMap.end())
        m_quoteMap.emplace(key, QuoteInfo{});
}

// Returns a copy made under the lock, so the caller may keep it while the download changes the
// map. Asking for an unknown code adds it.
SecurityInfo CMinDataIO::GetSecurityInfo(const char* code, int market)
{
    const SecurityKeyText key = MakeSecurityKeyText(code, market);
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureEntries(key, market);
    return m_infoMap[key];
}

QuoteInfo CMinDataIO::GetQuoteInfo(const char* code, int market)
{
    const SecurityKeyText key = MakeSecurityKeyText(code, market);
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureEntries(key, market);
    return m_quoteMap[key];
}

QuoteInfo CMinDataIO::GetHeldQuote(const char* code, int market)
{
    const SecurityKeyText key = MakeSecurityKeyText(code, market);
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureEntries(key, market);
    QuoteInfo& q = m_quoteMap[key];
    // q refers to the map's entry, so the substitute stays there and GetQuoteInfo returns it too.
    // With lastPrice 0 and refPrice 12.34, both then give 12.34.
    if (q.lastPrice < 0.001f)
        q.lastPrice = q.refPrice;
    return q;
}

std::vector<KLineBar> CMinDataIO::DayBars(const char* code, int market) const
{
    std::vector<KLineBar> bars;
    LoadDayFile(code, market, &bars);
    return bars;
}

bool CMinDataIO::LoadDayFile(const char* code, int market, std::vector<KLineBar>* bars) const
{
    // Cleared first, so that a failed load leaves no bars of an earlier security.
    bars->clear();
    const std::string c = CodeText(code);
    const char* ex = market ? "SH" : "SZ";
    // For market 1 and code 600000 this is vipdoc\SH\lday\SH600000.day under the program folder.
    const std::string path = m_programFolder + "vipdoc\\" + ex + "\\lday\\" + ex + c + ".day";
    std::string bytes;
    if (c.empty() || !plat::ReadWholeFile(path, bytes))
        return false;
    // The division drops an incomplete record at the end of the file.
    const size_t n = bytes.size() / sizeof(DayFileRecord);
    bars->resize(n);
    const float unit = PriceUnit(c, market);
    for (size_t i = 0; i < n; ++i) {
        DayFileRecord r;
        std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
        KLineBar& b = (*bars)[i];
        // Relies on KLineBar having the record's field order and being no larger. The price fields
        // hold raw integer bits until the four lines below replace them.
        std::memcpy(&b, &r, sizeof b); // date, amount, volume and the last word as stored
        b.open = float(r.open) * unit;
        b.high = float(r.high) * unit;
        b.low = float(r.low) * unit;
        b.close = float(r.close) * unit;
    }
    return true;
}

int CMinDataIO::CountDayRecords(const char* code, int market)
{
    GetSecurityInfo(code, market);
    std::vector<KLineBar> bars;
    LoadDayFile(code, market, &bars);
    return int(bars.size());
}

// Returns how many bars the file holds, not how many were copied: with 250 in the file and a count
// of 100, the first 100 are copied and 250 is returned. m_dayRecords is refilled without a lock,
// so calls must not overlap.
int CMinDataIO::ReadDayRecords(int count, const char* code, int market, KLineBar* destination)
{
    if (!LoadDayFile(code, market, &m_dayRecords))
        return 0;
    // The terminal may have rewritten the file since it was counted: copy
    // only what this read gave.
    const int n = int(m_dayRecords.size());
    // When the destination is m_dayRecords itself the bars are already in place, and memcpy must
    // not be given overlapping ranges.
    if (destination && count > 0 && n > 0 && destination != m_dayRecords.data())
        std::memcpy(static_cast<void*>(destination), m_dayRecords.data(), size_t(std::min(count, n)) * sizeof(KLineBar));
    return n;
}

// Reads the whole file on each call and returns the first bar of that date, or an all-zero bar
// when the file or the day is absent.
KLineBar CMinDataIO::GetDayRecord(int market, const char* code, int32_t date)
{
    GetSecurityInfo(code, market);
    std::vector<KLineBar> bars; // its own: the download thread calls this too
    LoadDayFile(code, market, &bars);
    for (const KLineBar& b : bars)
        if (b.date == date)
            return b;
    KLineBar none;
    std::memset(&none, 0, sizeof none);
    return none;
}
