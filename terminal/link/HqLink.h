#pragma once
// One TCP connection of the terminal to a quote server: its socket, the
// request thread that sends queued requests one reply at a time, the
// receive thread that assembles replies and hands each to the GUI thread
// with a blocking message 4045, and the request bookkeeping (queue of 128,
// at most eight unanswered immediate requests, the grid slot).
//
// Locks: the queue lock before the reply-state lock, never the other way.
// Threads are stopped with their events; a blocked 4045 is cancelled, so
// closing a link never waits on the GUI thread and never kills a thread.

#include "platform/base/Route.h"
#include "platform/net/AsyncSocket.h"
#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"
#include "platform/thread/Thread.h"
#include "platform/wnd/Wnd.h"
#include "shared/proxy/ProxyConnect.h"
#include "shared/quote/HqFraming.h"
#include "terminal/market/RequestTag.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

constexpr UINT kMsgHqConnectResult = 2334; // posted: connect result, link index
constexpr UINT kMsgHqMainLinkDown = 4044;  // sent to the main window: link 0 went down
constexpr UINT kMsgHqReply = 4045;         // sent: link index, 0
constexpr UINT kMsgLoginLinkLost = 4053;   // sent to the login dialog
constexpr UINT kMsgLoginLinkLostDone = 4056; // posted to the login dialog
// Posted: lParam is the link to connect again. A lost link 0 names link 1
// (4044 took the extended link down with it); link 0's own first attempt
// follows from the loss handling, after it reset the attempt counter.
constexpr UINT kMsgHqLinkState = 6160;

constexpr int kHqQueueCapacity = 128;
constexpr int kHqMaxOutstanding = 8;
constexpr int kHqDefaultPort = 7709;
// A queued request unanswered this long is given up, so that one reply the
// server never sends does not hold every later queued request for good.
constexpr uint64_t kHqQueuedReplyLimitMs = 15000;
// A reply that has begun to arrive and is not whole this long after its
// first bytes: the server stalled in the middle of it (silent, or a byte
// now and then). Nothing after it can be read in step, so the link is
// dropped as if the server had closed it, and the loss handling reconnects.
constexpr uint64_t kHqReplyDeadlineMs = 15000;

// What a link needs of the terminal's shell. The shell keeps it current.
struct HqLinkShell {
    // The login dialog while shown, else the main frame (read by the
    // receive threads).
    std::atomic<HWND> replyWindow{nullptr};
    HWND loginDialog = nullptr;
    HWND mainWindow = nullptr;
    bool mainFrameUp = false;
    bool loginPhase = false;
    bool reconnecting[2] = {false, false}; // the main frame reconnects this link
    bool extendedOnline = false;
};
HqLinkShell& TheHqLinkShell();

// What a link reports up to the terminal's shell, provided by the program.
class HqLinkEvents : public plat::Routed<HqLinkEvents> {
public:
    // Shows a text with MB_ flags over the reply window (link 0 lost
    // during the login).
    virtual void ShowLinkMessage(const char* text, UINT flags) = 0;
    // Link 0 was lost after the login: the main frame acts on
    // DecideMainLinkLoss (pre-open wait, prompt, background retries).
    virtual void MainLinkLost() = 0;

protected:
    ~HqLinkEvents() = default;
};

// The text shown when link 0 is lost during the login.
extern const char* const kHqLoginLinkLostText;

// Link 0 lost after the login: what the main frame does about it.
struct MainLinkLoss {
    bool tableCurrent = true;  // the security table's data is today's
    int minuteOfDay = 0;       // now, minutes after midnight
    bool replyWindowVisible = false;
    bool mainFrameUp = false;
    bool marqueeShown = false;
    bool hiddenByHotKey = false;
    bool downloadRunning = false;
    bool convertingDownload = false;
    bool useAutoConnect = true; // [Other] UseAutoConnect, default 1
};
enum class MainLinkLossAction {
    PreOpenWait,      // the server is preparing the day: wait, then come back in (6913, countdown)
    Reconnect,        // without asking
    ShowOffline,      // tell the user the terminal runs offline
    Nothing,
    DownloadFailedThenReconnect,
    AskThenReconnect, // prompt with the auto-reconnect check box
};
MainLinkLossAction DecideMainLinkLoss(const MainLinkLoss& state);
extern const char* const kHqPreOpenLostText;
extern const char* const kHqOfflineText;
extern const char* const kHqDownloadLostText;
extern const char* const kHqAskReconnectText;
extern const char* const kHqAutoReconnectCheckText;
constexpr int kHqPreOpenCountdownSeconds = 300;

class CHqLink;
class CReceiveThread;

// The link's asynchronous socket: reports the connect on the GUI thread.
// Once the threads run, the receive thread owns reading and reports the
// closure, which reaches OnClose on the GUI thread.
class CHqSocket : public CAsyncSocket {
public:
    void SetOwner(CHqLink* link, int linkIndex);
    int StartReceiveThread();
    void StopReceiveThread();
    CReceiveThread* receiveThread() const { return m_receiveThread.get(); }

    int handshakeDone = 0;

    void OnConnect(int errorCode) override;
    void OnReceive(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    CHqLink* m_link = nullptr;
    int m_linkIndex = 0;
    std::unique_ptr<CReceiveThread> m_receiveThread;
};

// Sends on a socket from any thread (the GUI thread's socket object is not
// touched), for SendAllToSocketObject.
struct HqRawSocket {
    SOCKET s;
    int Send(const void* data, int length);
};

class CReqThread {
public:
    explicit CReqThread(CHqLink* link);
    ~CReqThread();
    bool Start();
    // Asks the thread to end and waits up to `ms`; false when it did not
    // end (it is then left to finish alone).
    bool Stop(DWORD ms);
    plat::Event wake{true, false};
    plat::Event quit{true, false};

private:
    int Run();
    CHqLink* m_link;
    plat::Thread m_thread;
};

class CReceiveThread {
public:
    CReceiveThread(SOCKET s, CHqLink* link, int linkIndex, uint8_t* bodyArea, uint8_t* headerArea,
                   unsigned generation);
    ~CReceiveThread();
    bool Start();
    bool Stop(DWORD ms);
    // The thread procedure: 0 when told to stop, -1 without memory to inflate.
    int Run();
    // Set when bytes may be waiting (the thread also watches the socket).
    void SignalData();
    int exitCode() const { return m_exitCode.load(); }

    plat::Event quit{true, false};

private:
    bool Deliver(const uint8_t* message, int size);
    static bool Sink(void* self, const uint8_t* message, int size);

    SOCKET m_socket;
    CHqLink* m_link;
    int m_linkIndex;
    uint8_t* m_bodyArea;
    uint8_t* m_headerArea;
    unsigned m_generation;
    SOCKET m_wake[2] = {INVALID_SOCKET, INVALID_SOCKET};
    plat::SendCancel m_cancel;
    CHqReplyAssembler m_assembler;
    std::atomic<int> m_exitCode{0};
    bool m_noMemory = false;
    plat::Thread m_thread;
};

class CHqLink : public QuoteLinkHandshakes {
public:
    explicit CHqLink(int linkIndex);
    virtual ~CHqLink();
    CHqLink(const CHqLink&) = delete;
    CHqLink& operator=(const CHqLink&) = delete;

    void SetHost(const char* host, int port);
    std::string GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    std::string GetStatusText() const { return m_statusText; }
    int LinkIndex() const { return m_linkIndex; }
    bool IsConnected() const { return m_connected != 0; }

    // 1 = connect started (or already connected), 0 = failed, status set.
    int Connect();
    // The receiver of 2334 calls this with its wParam: handshakes, then
    // StartThreads. 1 when the link is up.
    int CompleteConnect(unsigned connectResult);
    int ProxyHandshake() override;
    int RelayHandshake() override;
    void SetStatusText(const char* text) override { m_statusText = text ? text : ""; }

    int StartThreads();
    int Disconnect();
    void CloseSocket();

    // 0 = accepted (sent, parked in the grid slot or queued); -1 = not
    // connected, refused, too long, the queue was full, or the write failed.
    // The request's tag, routing code and mode go into its header; the
    // routing code's class says how it is queued.
    int Send(const QuoteRequest& req, const void* body, int16_t length);
    int SendRaw(const void* data, int length);
    int SendNext();

    void SetQueueLength(int16_t n);
    int16_t GetQueueLength();

    // The main frame's 100 ms timer: wakes the request thread when the
    // link may send its next queued request, and gives up on a queued
    // request whose reply is overdue (its owner simply never gets one; a
    // late reply is stale by its tag).
    void TimerTick();
    // Milliseconds of a monotonic clock, called from the request thread and
    // the timer (tests drive time with their own). Empty: the tick count.
    void SetClock(std::function<uint64_t()> now);
    // Queued requests given up so far on this link.
    int queuedGivenUp();
    // How long a begun reply may take to be whole (kHqReplyDeadlineMs
    // unless set; tests shorten it). Read by the receive thread.
    void SetReplyDeadline(uint64_t ms) { m_replyDeadlineMs = ms; }
    // Connections dropped so far because a reply stalled.
    int stalledReplies() const { return m_stalledReplies; }
    // A grid reply's handler: sends the waiting grid request, if any.
    void OnGridReply(uint8_t echoedMode);
    void ResetGridSlot() { m_gridState = 0; }
    // The composite views' message 6161.
    void SetReadyAndIdle();

    // State, for the shell and tests.
    int ready();
    int idle();
    int outstanding();
    int16_t gridSlotState() const { return m_gridState; }
    const uint8_t* headerArea() const { return m_headerArea; }
    const uint8_t* bodyArea() const { return m_bodyArea; }
    CHqSocket& socket() { return m_socket; }

    // Called on the GUI thread when the connection is lost.
    void OnLost(unsigned generation);
    // Book a reply by the class of its routing code (receive thread).
    void BookReply(int16_t routing);

private:
    friend class CHqSocket;
    friend class CReqThread;
    friend class CReceiveThread;
    class NotifyWnd;

    std::unique_ptr<CReqThread> m_reqThread;
    int m_linkIndex;
    int m_ready = 1;
    uint64_t m_queuedSentAt = 0; // when the unanswered queued request left
    int m_queuedGivenUp = 0;
    std::function<uint64_t()> m_clock;
    std::atomic<uint64_t> m_replyDeadlineMs{kHqReplyDeadlineMs};
    std::atomic<int> m_stalledReplies{0};
    int m_idle = 1;
    int m_outstanding = 0;
    plat::CriticalSection m_replyLock;
    HqQueueEntry m_gridSlot{};
    int16_t m_gridState = 0;
    std::string m_statusText;
    int m_port = kHqDefaultPort;
    std::string m_host;
    std::atomic<int> m_connected{0};
    CHqSocket m_socket;
    std::unique_ptr<HqQueueEntry[]> m_queue;
    int16_t m_queueLength = 0;
    plat::CriticalSection m_queueLock;
    ProxySettings m_settings{}; // the route of the current connection
    unsigned m_generation = 0;
    std::unique_ptr<uint8_t[]> m_headerStore;
    std::unique_ptr<uint8_t[]> m_bodyStore;
    uint8_t* m_headerArea;
    uint8_t* m_bodyArea;
    std::unique_ptr<NotifyWnd> m_notify;
};
