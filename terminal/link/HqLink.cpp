/*
 * Carries market requests and replies over one server connection, from the connect attempt to the
 * handling of its loss. Connect starts an asynchronous attempt, and its result comes back through
 * a window message to CompleteConnect, which finishes the handshakes and starts the two threads.
 * Requests are written at once, parked in the grid slot or queued for the request thread. Replies
 * are assembled on the receive thread, booked, and handed to the window one at a time through
 * shared header and body areas. A generation number ties each loss report to its connection, so
 * Disconnect and OnLost act once per loss.
 */
#include "terminal/link/HqLink.h"

#include "platform/thread/Interlocked.h"
#include "platform/thread/Tick.h"
#include "terminal/link/BlockingSocketIo.h"
#include "terminal/market/RequestTag.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Posted by the receive thread to the link's own window: the connection
// (wParam: its generation) is gone.
constexpr UINT kMsgLinkClosed = WM_USER + 1;

// Ends a poll by making the other end of the pair readable. The result is ignored: if the pair is
// full, the bytes already waiting wake the thread just as well.
void Wake(SOCKET s)
{
    const char b = 1;
    plat::net::Send(s, &b, 1, true);
}

} // namespace

const char* const kHqLoginLinkLostText =
    "连接失败!可能原因:\n1.与主站端不匹配的客户端!\n2.网络故障,不能连接!\n3.主站端连接数已满,请选择另一主站.\n4."
    "主站端太忙,请稍后再试.\n5.主站端不支持该客户端拨入.\n请检查通讯设置.";

const char* const kHqPreOpenLostText =
    "行情连接被断开!\n原因:主站正在初始化今天数据,\n系统会过几分钟后自动重新进入,请稍等!";
const char* const kHqOfflineText = "行情连接被断开,进入脱机运行状态!";
const char* const kHqDownloadLostText = "行情连接被断开,下载失败,请重新连接行情主站后进行下载!";
const char* const kHqAskReconnectText = "行情连接被断开,是否尝试重新连接主站?";
const char* const kHqAutoReconnectCheckText = "掉线不提示,在后台自动重连几次";

// The first matching test wins, so the order is the priority. Both time bounds are exclusive:
// minutes 521 to 559 count. At minute 540 with an old table the answer is PreOpenWait, even while
// a download runs.
MainLinkLossAction DecideMainLinkLoss(const MainLinkLoss& s)
{
    // Between 8:40 and 9:20 a server without today's data is preparing it.
    if (!s.tableCurrent && s.minuteOfDay > 8 * 60 + 40 && s.minuteOfDay < 9 * 60 + 20)
        return MainLinkLossAction::PreOpenWait;
    // A running download is kept out of the silent reconnect, so that the tests below can report
    // it as failed.
    if (!s.downloadRunning && s.useAutoConnect)
        return MainLinkLossAction::Reconnect;
    if (!s.replyWindowVisible)
        return MainLinkLossAction::Nothing;
    if (s.mainFrameUp && s.marqueeShown)
        return s.hiddenByHotKey ? MainLinkLossAction::Nothing : MainLinkLossAction::ShowOffline;
    if (s.convertingDownload)
        return MainLinkLossAction::Nothing;
    if (s.downloadRunning)
        return MainLinkLossAction::DownloadFailedThenReconnect;
    return MainLinkLossAction::AskThenReconnect;
}

HqLinkShell& TheHqLinkShell()
{
    static HqLinkShell shell;
    return shell;
}

int HqRawSocket::Send(const void* data, int length) { return plat::net::Send(s, data, length, true); }

// Moves a loss report from the receive thread to the thread that owns the window. OnLost joins the
// receive thread through Disconnect, so the receive thread must not call it directly.
class CHqLink::NotifyWnd : public plat::Wnd {
public:
    explicit NotifyWnd(CHqLink* link) : m_link(link) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgLinkClosed) {
            m_link->OnLost(unsigned(wParam));
            return 0;
        }
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }

private:
    CHqLink* m_link;
};

// --- request thread ---

CReqThread::CReqThread(CHqLink* link) : m_link(link) {}

CReqThread::~CReqThread()
{
    if (m_thread.IsStarted() && !Stop(1000))
        m_thread.Detach();
}

bool CReqThread::Start()
{
    return m_thread.Start([this] { Run(); });
}

bool CReqThread::Stop(DWORD ms)
{
    // The order matters: Run tests quit right after waking. With wake set first, it could consume
    // the wake, miss quit and go back to an endless wait.
    quit.Set();
    wake.Set();
    return !m_thread.IsStarted() || m_thread.Join(ms);
}

int CReqThread::Run()
{
    while (!quit.IsSet()) {
        wake.Wait(INFINITE);
        // Reset before sending, so a wake that arrives during SendNext stays set and gives another
        // pass. Each pass sends at most one request.
        wake.Reset();
        if (quit.IsSet())
            break;
        m_link->SendNext();
    }
    return 0;
}

// --- receive thread ---

CReceiveThread::CReceiveThread(SOCKET s, CHqLink* link, int linkIndex, uint8_t* bodyArea, uint8_t* headerArea,
                               unsigned generation)
    : m_socket(s), m_link(link), m_linkIndex(linkIndex), m_bodyArea(bodyArea), m_headerArea(headerArea),
      m_generation(generation)
{
}

CReceiveThread::~CReceiveThread()
{
    if (m_thread.IsStarted() && !Stop(1000))
        m_thread.Detach();
    for (SOCKET& s : m_wake) {
        if (s != INVALID_SOCKET)
            plat::net::CloseSocket(s);
        s = INVALID_SOCKET;
    }
}

bool CReceiveThread::Start()
{
    if (!plat::net::SocketPair(m_wake))
        return false;
    // The read end must not block, because Run drains it until nothing is left. The write end must
    // not block, because Wake is called from other threads.
    plat::net::SetNonBlocking(m_wake[0], true);
    plat::net::SetNonBlocking(m_wake[1], true);
    return m_thread.Start([this] { m_exitCode = Run(); });
}

bool CReceiveThread::Stop(DWORD ms)
{
    // The thread can be held in two places: the blocking window message, which the cancel
    // releases, and the poll, which the wake byte ends. quit is set before the byte, so the thread
    // sees it as soon as poll returns.
    m_cancel.Cancel();
    quit.Set();
    if (m_wake[1] != INVALID_SOCKET)
        Wake(m_wake[1]);
    return !m_thread.IsStarted() || m_thread.Join(ms);
}

void CReceiveThread::SignalData()
{
    if (m_wake[1] != INVALID_SOCKET)
        Wake(m_wake[1]);
}

bool CReceiveThread::Sink(void* self, const uint8_t* message, int size)
{
    return static_cast<CReceiveThread*>(self)->Deliver(message, size);
}

// Returns true to go on with the stream and false to end Feed and the thread. A reply that cannot
// be unpacked is skipped. The header and body areas are overwritten by the next reply, so the
// window message has to block until its handler has finished reading them.
bool CReceiveThread::Deliver(const uint8_t* message, int size)
{
    switch (UnpackHqReply(message, size, m_headerArea, m_bodyArea)) {
    case HqUnpack::NoMemory:
        // Feed returns false for a cancel as well; this flag lets Run tell the two apart and
        // return -1.
        m_noMemory = true;
        return false;
    case HqUnpack::BadReply:
        return true;
    case HqUnpack::Delivered:
        break;
    }
    const HWND window = TheHqLinkShell().replyWindow;
    if (!window)
        return true;
    // Booked before the window gets the reply, so a handler that sends its next request from
    // within the message already finds the link idle and the reply's place free.
    m_link->BookReply(int16_t(HqGet16(m_headerArea + 7)));
    plat::SendMessageCancellable(window, kMsgHqReply, WPARAM(m_linkIndex), 0, &m_cancel);
    return !m_cancel.IsCancelled();
}

int CReceiveThread::Run()
{
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kHqReplyBufferSize]);
    if (!buffer)
        return -1;
    bool socketOpen = true;
    // Since when the message now being assembled has been coming in.
    bool partial = false;
    uint64_t partialSince = 0;
    char drain[64];
    // Closed, failed or stalled: tell the GUI thread once, then wait to be stopped.
    auto reportClosed = [&] {
        // From here poll watches only the wake socket. A closed connection stays readable and
        // would otherwise make the loop spin.
        socketOpen = false;
        partial = false;
        const HWND notify = m_link->m_notify ? m_link->m_notify->GetSafeHwnd() : nullptr;
        if (notify)
            PostMessage(notify, kMsgLinkClosed, WPARAM(m_generation), 0);
    };
    while (!quit.IsSet()) {
        int timeout = -1;
        if (socketOpen && partial) {
            // Checked before reading, so a server that drips bytes cannot
            // keep a reply open for ever.
            const uint64_t limit = m_link->m_replyDeadlineMs.load();
            const uint64_t elapsed = plat::TickCount64() - partialSince;
            if (elapsed >= limit) {
                ++m_link->m_stalledReplies;
                reportClosed();
                continue;
            }
            // Waits only for the time left: with a limit of 15000 and 4000 elapsed, poll gets
            // 11000. The cap keeps a very long deadline within int; the loop then simply computes
            // the rest again.
            timeout = int(std::min<uint64_t>(limit - elapsed, 60000));
        }
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_socket, POLLIN, 0}};
        const int r = ::poll(fds, socketOpen ? 2 : 1, timeout);
        if (quit.IsSet())
            return 0;
        if (r < 0)
            continue; // EINTR
        // Emptied completely, since one leftover byte would make the next poll return at once. The
        // bytes carry no meaning beyond the wake-up.
        if (fds[0].revents)
            while (plat::net::Recv(m_wake[0], drain, sizeof drain, true) > 0) {
            }
        if (!socketOpen || !fds[1].revents)
            continue;
        const int n = plat::net::Recv(m_socket, buffer.get(), kHqReplyBufferSize, true);
        if (n > 0) {
            InterlockedExchangeAdd(&g_HqBytesReceived, n);
            // Remembered because one read can finish a reply and bring the start of the next.
            // InMessage() is then true before and after, and only the changed Begun() shows that
            // the clock must restart.
            const unsigned begun = m_assembler.Begun();
            if (!m_assembler.Feed(buffer.get(), n, &CReceiveThread::Sink, this)) {
                if (m_noMemory)
                    return -1;
                return 0; // cancelled: the link is closing
            }
            // The clock of a reply starts at its first bytes, after the
            // replies before it were handled.
            if (!m_assembler.InMessage()) {
                partial = false;
            } else if (!partial || m_assembler.Begun() != begun) {
                partial = true;
                partialSince = plat::TickCount64();
            }
            continue;
        }
        // Nothing to read after all is no closure. A result of 0 or any other error falls through
        // and is reported as a loss.
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            continue;
        reportClosed();
    }
    return 0;
}

// --- socket ---

void CHqSocket::SetOwner(CHqLink* link, int linkIndex)
{
    m_link = link;
    m_linkIndex = linkIndex;
}

int CHqSocket::StartReceiveThread()
{
    // An old thread has to go first, because both would unpack into the same header and body
    // areas.
    StopReceiveThread();
    auto t = std::make_unique<CReceiveThread>(m_hSocket, m_link, m_linkIndex, m_link->m_bodyArea,
                                              m_link->m_headerArea, m_link->m_generation);
    if (!t->Start())
        return 0;
    m_receiveThread = std::move(t);
    return 1;
}

void CHqSocket::StopReceiveThread()
{
    if (!m_receiveThread)
        return;
    if (m_receiveThread->Stop(1000))
        m_receiveThread.reset();
    else
        (void)m_receiveThread.release(); // still running: leave it its state
}

void CHqSocket::OnConnect(int errorCode)
{
    if (!m_link)
        return;
    HqLinkShell& shell = TheHqLinkShell();
    // While the main frame is reconnecting this link the result goes to the reply window,
    // otherwise to the login dialog. The mask keeps the index inside the two-element array.
    const HWND window = shell.reconnecting[m_linkIndex & 1] ? shell.replyWindow.load() : shell.loginDialog;
    if (!window)
        return;
    PostMessage(window, kMsgHqConnectResult, WPARAM(QuoteConnectResult(m_link->m_settings, errorCode == 0)),
                LPARAM(m_linkIndex));
}

void CHqSocket::OnReceive(int)
{
    // Before the handshake is done, arriving bytes belong to the handshake and not to the reply
    // stream.
    if (handshakeDone && m_receiveThread)
        m_receiveThread->SignalData();
}

void CHqSocket::OnClose(int)
{
    if (m_link)
        m_link->OnLost(m_link->m_generation);
}

// --- link ---

CHqLink::CHqLink(int linkIndex)
    : m_linkIndex(linkIndex), m_statusText("就绪"), m_queue(new HqQueueEntry[kHqQueueCapacity]),
      m_headerStore(new uint8_t[kHqReplyHeaderSize]()), m_bodyStore(new uint8_t[kHqReplyBufferSize]()),
      m_headerArea(m_headerStore.get()), m_bodyArea(m_bodyStore.get()), m_notify(new NotifyWnd(this))
{
    m_socket.SetOwner(this, linkIndex);
}

CHqLink::~CHqLink()
{
    Disconnect();
}

void CHqLink::SetHost(const char* host, int port)
{
    if (!host)
        return;
    m_host = host;
    m_port = port;
}

// Returning 1 means only that the attempt is under way; the outcome arrives through OnConnect.
int CHqLink::Connect()
{
    if (m_connected)
        return 1;
    {
        plat::CsLock q(m_queueLock);
        plat::CsLock r(m_replyLock);
        // Replies owed by the former connection will not come. Without this reset, eight
        // unanswered requests would block all further immediate ones. Queued requests are kept and
        // go out on the new connection.
        m_ready = 1;
        m_idle = 1;
        m_outstanding = 0;
    }
    m_socket.Close();
    if (!m_socket.Create(0, FD_ALL_EVENTS)) {
        m_statusText = "不能创建套接字!";
        return 0;
    }
    m_socket.SetOwner(this, m_linkIndex);
    m_socket.handshakeDone = 0;
    ++m_generation;
    // A copy, so that the first hop and the later handshakes follow the same route even if the
    // settings change in between.
    m_settings = TheProxySettings();
    std::string host;
    int port = 0;
    QuoteLinkFirstHop(m_settings, m_host.c_str(), m_port, &host, &port);
    if (!m_settings.hasProxy)
        m_socket.handshakeDone = 1;
    // WSAEWOULDBLOCK is the normal answer of an asynchronous connect still in progress.
    if (m_socket.Connect(host.c_str(), UINT(port)) || CAsyncSocket::GetLastError() == WSAEWOULDBLOCK)
        return 1;
    m_socket.Close();
    return 0;
}

int CHqLink::CompleteConnect(unsigned connectResult)
{
    // The link passes itself as the handshake interface, whose overrides are ProxyHandshake and
    // RelayHandshake below. They leave the reason for a failure in the status text.
    if (!CompleteQuoteConnect(this, connectResult, m_settings)) {
        CloseSocket();
        return 0;
    }
    m_socket.handshakeDone = 1;
    return StartThreads();
}

int CHqLink::ProxyHandshake()
{
    if (QuoteLinkProxyHandshake(m_socket.m_hSocket, m_settings, m_host.c_str(), m_port, &m_statusText))
        return 1;
    CloseSocket();
    return 0;
}

int CHqLink::RelayHandshake()
{
    m_socket.handshakeDone = 0;
    if (QuoteLinkRelayHandshake(m_socket.m_hSocket, m_host.c_str(), m_port, &m_statusText)) {
        m_socket.handshakeDone = 1;
        return 1;
    }
    CloseSocket();
    return 0;
}

int CHqLink::StartThreads()
{
    if (m_socket.m_hSocket == INVALID_SOCKET)
        return 0;
    {
        std::unique_ptr<CReqThread> old;
        {
            plat::CsLock r(m_replyLock);
            // Taken out under the lock but stopped outside it: the request thread needs this lock
            // in SendNext, so joining it while holding the lock could only time out.
            old = std::move(m_reqThread);
        }
        if (old && !old->Stop(1000))
            (void)old.release();
    }
    auto t = std::make_unique<CReqThread>(this);
    if (!t->Start())
        return 0;
    {
        plat::CsLock r(m_replyLock);
        m_reqThread = std::move(t);
    }
    // From here the receive thread reads the socket and reports its closure.
    m_socket.AsyncSelect(0);
    if (!m_socket.receiveThread())
        m_socket.StartReceiveThread();
    // Set last, because Send and SendNext refuse to work until it is 1.
    m_connected = 1;
    return 1;
}

int CHqLink::Disconnect()
{
    // A new generation: a closure reported for the old one is stale.
    ++m_generation;
    std::unique_ptr<CReqThread> req;
    {
        plat::CsLock r(m_replyLock);
        // Once the pointer is moved out, TimerTick and BookReply find no thread to wake.
        req = std::move(m_reqThread);
    }
    if (req) {
        req->quit.Set();
        req->wake.Set();
    }
    // A send blocked on a full socket ends at once.
    if (m_socket.m_hSocket != INVALID_SOCKET)
        ::shutdown(m_socket.m_hSocket, SHUT_RDWR);
    if (req && !req->Stop(1000))
        (void)req.release();
    req.reset();
    // The receive thread polls the socket handle, so it is stopped before the handle is closed.
    m_socket.StopReceiveThread();
    CloseSocket();
    // The exchange yields the former state, so a repeated Disconnect does not tell the main window
    // again.
    const bool was = m_connected.exchange(0) != 0;
    HqLinkShell& shell = TheHqLinkShell();
    if (was && m_linkIndex == 0 && shell.mainFrameUp && shell.mainWindow)
        SendMessage(shell.mainWindow, kMsgHqMainLinkDown, 0, 0);
    return 1;
}

void CHqLink::CloseSocket() { m_socket.Close(); }

int CHqLink::SendRaw(const void* data, int length)
{
    // Held for the whole write, so requests from different threads cannot mix on the stream. Send
    // and SendNext already hold this lock when they call here, so it must allow re-entry by its
    // owner.
    plat::CsLock q(m_queueLock);
    HqRawSocket raw{m_socket.m_hSocket};
    if (raw.s == INVALID_SOCKET)
        return -1;
    return SendAllToSocketObject(raw, static_cast<const char*>(data), length);
}

int CHqLink::Send(const QuoteRequest& req, const void* body, int16_t length)
{
    if (!m_connected)
        return -1;
    // A queue entry holds no more: a longer body is refused, never cut.
    if (length < 0 || length > kHqMaxRequestBody || (length > 0 && !body))
        return -1;
    uint8_t request[kHqQueueEntrySize];
    WriteHqRequestHeader(request, m_linkIndex == 0 ? kHqKindMain : kHqKindExtended, req.tag, req.routing,
                         req.mode, uint16_t(length));
    if (length > 0)
        std::memcpy(request + kHqRequestHeaderSize, body, size_t(length));
    const int size = kHqRequestHeaderSize + length;
    const bool refresh = req.mode == kRequestModeAuto;

    plat::CsLock q(m_queueLock);
    const int16_t cls = GetRequestClass(req.routing);
    if (cls == ReqClassQueued) {
        // A full queue is reported, so the caller knows nothing went out.
        if (m_queueLength >= kHqQueueCapacity)
            return -1;
        // Only the used bytes are copied; SendNext takes the real size from the length field in
        // the header.
        std::memcpy(&m_queue[m_queueLength++], request, size_t(size));
    } else if (cls == ReqClassGrid) {
        // The slot holds the newest grid request. State 0 means none unanswered, 1 one unanswered,
        // 2 one unanswered and one waiting. For A, B, C in a row: A is sent (state 1), B waits
        // (state 2), C replaces B without being counted, so m_outstanding stays 2. The reply to A
        // then sends C.
        std::memcpy(&m_gridSlot, request, size_t(size));
        if (refresh) {
            if (!m_idle)
                return -1;
            if (SendRaw(request, size) != 0)
                return -1;
            m_idle = 0;
            ++m_outstanding;
        } else {
            if (m_outstanding >= kHqMaxOutstanding)
                return -1;
            if (m_gridState == 0) {
                if (SendRaw(request, size) != 0)
                    return -1;
                m_gridState = 1;
                ++m_outstanding;
            } else if (m_gridState == 1) {
                m_gridState = 2;
                ++m_outstanding;
            }
            m_idle = 0;
        }
    } else {
        // An automatic refresh is refused while another request is pending; other modes may go on
        // up to the limit of unanswered requests.
        if (refresh && !m_idle)
            return -1;
        if (m_outstanding >= kHqMaxOutstanding)
            return -1;
        if (SendRaw(request, size) != 0)
            return -1;
        m_idle = 0;
        ++m_outstanding;
    }
    InterlockedExchangeAdd(&g_HqBytesSent, length);
    return 0;
}

// Does not test m_ready itself: the pace of one request per reply comes from TimerTick and
// BookReply, which decide when to wake the thread. After a failed write the request stays at the
// head of the queue.
int CHqLink::SendNext()
{
    if (!m_connected)
        return -1;
    plat::CsLock q(m_queueLock);
    if (m_queueLength <= 0)
        return 0;
    {
        // Held across the write, so a very quick reply cannot set m_ready to 1 before it is
        // cleared here. That would leave the queue waiting until the time limit for a reply
        // already received.
        plat::CsLock r(m_replyLock);
        const HqQueueEntry& first = m_queue[0];
        const int size = kHqRequestHeaderSize + HqGet16(first.header + 6);
        const uint64_t sentAt = m_clock ? m_clock() : plat::TickCount64();
        if (SendRaw(&first, size) != 0)
            return -1;
        m_ready = 0;
        m_queuedSentAt = sentAt;
    }
    std::memmove(&m_queue[0], &m_queue[1], sizeof(HqQueueEntry) * size_t(m_queueLength - 1));
    --m_queueLength;
    return 0;
}

// Clamps n to 0 through 128. Shortening keeps the oldest n requests and drops the later ones; 0
// empties the queue.
void CHqLink::SetQueueLength(int16_t n)
{
    plat::CsLock q(m_queueLock);
    if (n < 0)
        n = 0;
    if (n > kHqQueueCapacity)
        n = kHqQueueCapacity;
    m_queueLength = n;
}

int16_t CHqLink::GetQueueLength()
{
    plat::CsLock q(m_queueLock);
    return m_queueLength;
}

void CHqLink::TimerTick()
{
    plat::CsLock r(m_replyLock);
    if (!m_reqThread)
        return;
    if (!m_ready) {
        const uint64_t now = m_clock ? m_clock() : plat::TickCount64();
        // A request sent at 100000 is still awaited at 114900 and given up at 115000, when the
        // difference is no longer below the limit.
        if (now - m_queuedSentAt < kHqQueuedReplyLimitMs)
            return;
        m_ready = 1;
        ++m_queuedGivenUp;
    }
    m_reqThread->wake.Set();
}

void CHqLink::SetClock(std::function<uint64_t()> now)
{
    plat::CsLock r(m_replyLock);
    m_clock = std::move(now);
}

int CHqLink::queuedGivenUp()
{
    plat::CsLock r(m_replyLock);
    return m_queuedGivenUp;
}

void CHqLink::OnGridReply(uint8_t echoedMode)
{
    if (echoedMode == kRequestModeAuto)
        return;
    if (m_gridState == 2) {
        // Not counted here, since Send already raised m_outstanding when it parked the request.
        SendRaw(&m_gridSlot, kHqRequestHeaderSize + HqGet16(m_gridSlot.header + 6));
        m_gridState = 1;
    } else {
        m_gridState = 0;
    }
}

// Leaves m_outstanding as it is, so unanswered requests still count towards the limit.
void CHqLink::SetReadyAndIdle()
{
    plat::CsLock q(m_queueLock);
    plat::CsLock r(m_replyLock);
    m_ready = 1;
    m_idle = 1;
}

// m_ready is guarded by the reply lock, while m_idle and m_outstanding below are guarded by the
// queue lock.
int CHqLink::ready()
{
    plat::CsLock r(m_replyLock);
    return m_ready;
}

int CHqLink::idle()
{
    plat::CsLock q(m_queueLock);
    return m_idle;
}

int CHqLink::outstanding()
{
    plat::CsLock q(m_queueLock);
    return m_outstanding;
}

void CHqLink::BookReply(int16_t routing)
{
    if (GetRequestClass(routing) == ReqClassQueued) {
        plat::CsLock r(m_replyLock);
        m_ready = 1;
        // Lets the next queued request leave at once instead of at the next timer tick.
        if (m_reqThread)
            m_reqThread->wake.Set();
        return;
    }
    plat::CsLock q(m_queueLock);
    m_idle = 1;
    // A reply that was never counted, or came after a reset, must not take the count below zero.
    if (m_outstanding > 0)
        --m_outstanding;
}

void CHqLink::OnLost(unsigned generation)
{
    // Disconnect raises the generation, so one loss is handled once. If two reports name
    // generation 5, the first makes it 6 and the second is dropped.
    if (generation != m_generation)
        return;
    Disconnect();
    HqLinkShell& shell = TheHqLinkShell();
    if (m_linkIndex == 1) {
        shell.extendedOnline = false;
        shell.reconnecting[1] = false;
        if (shell.replyWindow)
            PostMessage(shell.replyWindow, kMsgHqLinkState, 0, 1);
        return;
    }
    if (shell.replyWindow)
        PostMessage(shell.replyWindow, kMsgHqLinkState, 0, 1);
    shell.reconnecting[0] = false;
    if (shell.loginPhase) {
        // Sent, so the dialog has reacted before the text appears; the closing message is posted
        // after the text has been shown.
        if (shell.loginDialog)
            SendMessage(shell.loginDialog, kMsgLoginLinkLost, 0, 0);
        if (HqLinkEvents* events = HqLinkEvents::Get())
            events->ShowLinkMessage(kHqLoginLinkLostText, MB_ICONINFORMATION);
        if (shell.loginDialog)
            PostMessage(shell.loginDialog, kMsgLoginLinkLostDone, 0, 0);
        return;
    }
    if (HqLinkEvents* events = HqLinkEvents::Get())
        events->MainLinkLost();
}
