/*
 * Routes quote-server replies to whatever asked for them, and keeps the main link (0) and the
 * extended link (1) connected. OnHqReply reads the header in the link's buffer, has the target
 * table choose a receiver and hands the body over; replies to the frame's own requests end in
 * OnOwnReply, which tells them apart by routing code. A heartbeat reply leads to at most one
 * follow-up request. Loss and connect handlers share the state in FrameLinks(). After a successful
 * re-login, Reconnect closes the views, reloads the stock tables and resets the session's markers
 * and warnings.
 */
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/AdList.h"

#include "platform/base/WinTypes.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/EtfTable.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqCodec.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <cstring>

const char* const kOfflineRunText = "行情连接被断开,进入脱机运行状态!";

namespace {

constexpr int kAdBufferSize = 32784;
constexpr UINT kMsgRequestAgain = 6161;
constexpr UINT kRoutingTimerServerReinit = 11; // the frame's OnTimer handles it
constexpr UINT kServerReinitMs = 300000;

bool IsChartView(ViewClass c) { return c == ViewClass::Com || c == ViewClass::Com2; }

} // namespace

// The order of the tests is the priority: notice, then messages, then ad list, with one answer per
// heartbeat. What loses is not remembered; it comes up again at a later heartbeat as long as its
// numbers or stamps still differ.
HeartbeatFollowUp ChooseHeartbeatFollowUp(const HeartbeatFacts& f)
{
    if (f.newNotice)
        return HeartbeatFollowUp::Notice;
    if (f.messageService && f.alertListLoaded && f.newestMessage > f.highestHandled)
        // Without an active alert nothing is asked, not even the list.
        return f.anyActiveAlert ? HeartbeatFollowUp::Messages : HeartbeatFollowUp::None;
    if (f.adStamp != f.loadedAdStamp)
        return HeartbeatFollowUp::AdList;
    return HeartbeatFollowUp::None;
}

// Makes room for one batch at the end of the store. When the store can't grow, the oldest batch is
// dropped and the remaining records move down, so an index taken before this call may name another
// record afterwards.
void ServerMessageStore::PrepareBatch()
{
    if (m_capacity == 0) {
        m_capacity = kServerMessageFirstCapacity;
        m_data.assign(static_cast<size_t>(m_capacity) * kServerMessageSize, 0);
    }
    // The comparison is strict: were the batch 100 and the capacity 1,000, 899 records would leave
    // the store alone and 900 would already make it grow.
    if (m_count + kServerMessageBatch < m_capacity)
        return;
    const int doubled = m_capacity * 2;
    // A doubling that would pass maxCapacity is not cut to fit; the store stays at its present
    // size and drops old records from then on.
    if (doubled <= maxCapacity) {
        m_capacity = doubled;
        m_data.resize(static_cast<size_t>(m_capacity) * kServerMessageSize, 0);
        return;
    }
    // The minimum keeps m_count - drop from going negative when fewer records than a batch are
    // held. The move needs memmove because source and destination can overlap.
    const int drop = std::min(kServerMessageBatch, m_count);
    std::memmove(m_data.data(), m_data.data() + static_cast<size_t>(drop) * kServerMessageSize,
                 static_cast<size_t>(m_count - drop) * kServerMessageSize);
    m_count -= drop;
}

// Counts records that were written directly behind the held ones after PrepareBatch. Zero or a
// negative result adds nothing, and the total stays within the capacity.
void ServerMessageStore::Commit(int read)
{
    if (read > 0)
        m_count = std::min(m_capacity, m_count + read);
}

// Searches from the newest record backwards, so a recent repeat is found early; an unknown number
// costs a pass over the whole store.
bool ServerMessageStore::Holds(uint32_t number) const
{
    for (int i = m_count - 1; i >= 0; --i)
        if (MessageNumber(i) == number)
            return true;
    return false;
}

// Appends the records whose number is not held yet and gives how many there were. The count grows
// inside the loop, so repeats within one batch are dropped too: with 7 held, a batch of 7, 8, 8
// adds a single 8 and returns 1.
int ServerMessageStore::AppendNew(const uint8_t* records, int count)
{
    if (!records || count <= 0)
        return 0;
    // PrepareBatch makes room for one batch, so anything beyond that is cut off.
    count = std::min(count, kServerMessageBatch);
    PrepareBatch();
    // Taken after PrepareBatch, which may lower m_count; an earlier value would make the returned
    // difference too small.
    const int first = m_count;
    for (int i = 0; i < count && m_count < m_capacity; ++i) {
        const uint8_t* r = records + static_cast<size_t>(i) * kServerMessageSize;
        if (Holds(HqGet32(r)))
            continue;
        std::memcpy(m_data.data() + static_cast<size_t>(m_count) * kServerMessageSize, r, kServerMessageSize);
        ++m_count;
    }
    return m_count - first;
}

// The number is in the first four bytes of a record and the alert id in the next four. The index
// is not checked here, so callers keep it within 0 to Count() - 1.
uint32_t ServerMessageStore::MessageNumber(int i) const
{
    return HqGet32(m_data.data() + static_cast<size_t>(i) * kServerMessageSize);
}

uint32_t ServerMessageStore::AlertId(int i) const
{
    return HqGet32(m_data.data() + static_cast<size_t>(i) * kServerMessageSize + 4);
}

// Looks at the records from first to the end and counts those whose alert is known and active. The
// highest number rises for the other records as well, so they are not asked for again. With 100
// handled and new records 101 (active alert) and 102 (unknown alert), it returns 1 and leaves 102.
int TakeServerMessages(const ServerMessageStore& store, int first, const std::vector<ServerAlert>& alerts,
                       uint32_t* highestHandled)
{
    int hits = 0;
    for (int i = std::max(0, first); i < store.Count(); ++i) {
        if (store.MessageNumber(i) > *highestHandled)
            *highestHandled = store.MessageNumber(i);
        const uint32_t id = store.AlertId(i);
        auto it = std::find_if(alerts.begin(), alerts.end(), [id](const ServerAlert& a) { return a.id == id; });
        if (it != alerts.end() && it->active)
            ++hits;
    }
    return hits;
}

// The steps of the ladder for link 0: attempts 1 to 3 connect, attempt 4 logs in again if
// hintSwitch is 0 and otherwise connects once more, and attempt 5 goes offline.
LinkLostAction DecideLinkLost(int attempt, int hintSwitch)
{
    if (attempt == 4 && hintSwitch == 0)
        return LinkLostAction::AutoRelogin;
    if (attempt == 5)
        return LinkLostAction::GoOffline;
    return LinkLostAction::Connect;
}

// One state for the whole process, made at the first call. The reply, connect and login code all
// change it through this reference.
FrameLinkState& FrameLinks()
{
    static FrameLinkState state;
    return state;
}

// The frame's handlers.

FrameReplyTargets::FrameReplyTargets(CMainFrame& frame, QuoteReplyTargets& targets) : own(frame)
{
    // The table receives the addresses of this object's members, so this object has to live as
    // long as the table may use them.
    targets.RegisterStanding(ReqWndMainFrame, &own);
    // Four window numbers share one receiver, which looks up the current view only when the reply
    // comes.
    for (int window : {ReqWndGrid, ReqWndActiveView, ReqWndTxtView, ReqWndNewsView})
        targets.RegisterStanding(window, &currentView, true);
    targets.RegisterStanding(ReqWndComView, &comViews);
    targets.RegisterStanding(ReqWndComView2, &com2Views);
    targets.RegisterStanding(ReqWndDataCallback, &dataCallback);
    targets.RegisterRouting(1, 41, &chartViews);
}

int FrameReplyTargets::Views::TakeQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    // A view may close while it handles its reply: walk a copy and skip
    // the ones that left the registry.
    CViewRegistry& reg = ViewRegistry();
    const std::vector<CTerminalView*> views = reg.m_views;
    int reached = 0;
    for (CTerminalView* v : views) {
        // The pointer is only looked up here, not followed, so a view destroyed by an earlier turn
        // of the loop does no harm.
        const int at = reg.IndexOf(v);
        if (at < 0)
            continue;
        const ViewClass c = reg.GetViewClassAt(at);
        // m_classes is a bit mask: 1 takes Com views, 2 takes Com2 views, 3 takes both.
        if (((m_classes & 1) && c == ViewClass::Com) || ((m_classes & 2) && c == ViewClass::Com2)) {
            v->OnQuoteReply(link, header, body, length);
            ++reached;
        }
    }
    return reached;
}

// The reply goes to the view that is current on arrival, which need not be the one that was
// current when the request was sent. A current view that is not in the registry gets nothing and
// the result is 0.
int FrameReplyTargets::CurrentView::TakeQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body,
                                                   int length)
{
    CViewRegistry& reg = ViewRegistry();
    if (!reg.Contains(reg.m_currentView))
        return 0;
    reg.m_currentView->OnQuoteReply(link, header, body, length);
    return 1;
}

void FrameReplyTargets::Own::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    m_frame.OnOwnReply(link, header.routing, body, length);
}

void FrameReplyTargets::DataCallback::OnQuoteReply(int, const HqReplyHeader& header, const uint8_t* body, int length)
{
    // The routing code names who asked.
    CHqProtocol* proto = HqProtocol();
    if (!proto)
        return;
    // The quotes are decoded before either library is told, so a library that reacts at once finds
    // the reply already handled. Routing codes other than 2 and 3 are decoded without telling
    // anyone.
    proto->GetBriefQuotes(body, length);
    if (header.routing == 2)
        INFO_GetHQACK(nullptr, 0);
    else if (header.routing == 3 && PrexqLibrary().GetHQACK)
        PrexqLibrary().GetHQACK();
}

// Gives the target the body straight from the link's own buffer, without a copy. Returns 0 when
// there is no target, link or buffer, otherwise what the target reports.
int CMainFrame::DeliverReply(QuoteReplyTarget* target, int link)
{
    const int index = link == 1 ? 1 : 0;
    const CHqLink* hq = Shell().links[index];
    if (!target || !hq || !hq->headerArea() || !hq->bodyArea())
        return 0;
    const HqReplyHeader h = ReadHqReplyHeader(hq->headerArea());
    // The length comes from the header, so it is capped at the largest body; a receiver is not
    // told of more bytes than that.
    return target->TakeQuoteReply(index, h, hq->bodyArea(), std::min<int>(h.bodyLength, kHqMaxReplyBody));
}

// The header is read here only to choose the receiver; DeliverReply reads it again for the
// delivery. A link number above 1 counts as the main link, and a null choice drops the reply.
LRESULT CMainFrame::OnHqReply(WPARAM link, LPARAM lParam)
{
    (void)lParam;
    if (link > 1)
        link = 0;
    CHqLink* hq = Shell().links[link];
    if (!hq || !hq->headerArea())
        return 0;
    const HqReplyHeader h = ReadHqReplyHeader(hq->headerArea());
    DeliverReply(replyTargets.Choose(static_cast<int>(link), h.tag, h.routing, Shell().frameActive),
                 static_cast<int>(link));
    return 0;
}

// Advances the frame's request tag and builds a request around it. The tag is made for the frame's
// window number, and the routing code later selects the case in OnOwnReply.
QuoteRequest CMainFrame::FrameRequest(int16_t routing, uint8_t mode)
{
    NextRequestId(&m_requestTag, ReqWndMainFrame);
    return QuoteRequest{m_requestTag, routing, mode};
}

// On link 1 the frame takes just the login reply, routing 101; the codes in the switch belong to
// the main link.
void CMainFrame::OnOwnReply(int link, int16_t routing, const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    FrameLinkState& s = FrameLinks();
    if (link == 1) {
        if (routing != 101 || !proto)
            return;
        char reason[256] = {};
        // OnHqConnected marks the extended link online before its login is answered, so a refusal
        // has to take that back as well as close the link.
        if (!proto->GetDsLoginReply(body, length, reason, sizeof reason)) {
            if (Shell().links[1])
                Shell().links[1]->Disconnect();
            TheHqLinkShell().extendedOnline = false;
            return;
        }
        PostToCurrentChartView(kMsgRequestAgain);
        return;
    }
    if (!proto)
        return;
    switch (routing) {
    case 40: {
        HeartbeatFacts f;
        // GetHeartbeat also fills in the newest message number and the ad stamp; a result of 1
        // means a new notice.
        f.newNotice = proto->GetHeartbeat(body, length, &f.newestMessage, &f.adStamp) == 1;
        f.messageService = s.messageService;
        f.alertListLoaded = s.alertListLoaded;
        f.anyActiveAlert = std::any_of(s.alerts.begin(), s.alerts.end(), [](const ServerAlert& a) { return a.active; });
        f.highestHandled = s.highestMessage;
        f.loadedAdStamp = s.adStamp;
        switch (ChooseHeartbeatFollowUp(f)) {
        case HeartbeatFollowUp::Notice:
            proto->ReqNotice(FrameRequest(144), TheLoginSession().userName.c_str());
            break;
        case HeartbeatFollowUp::Messages:
            // With 100 as the highest number seen and 120 reported by the heartbeat, this asks for
            // what came after 100; the answer arrives as routing 44.
            proto->ReqMessagesSince(FrameRequest(44), s.highestMessage);
            break;
        case HeartbeatFollowUp::AdList:
            proto->ReqInfoFile(FrameRequest(145), 0, "needad.dat");
            break;
        case HeartbeatFollowUp::None: break;
        }
        break;
    }
    case 42: {
        // The decoder writes directly into the vector, so it needs all ten places first. The
        // second resize cuts it to what was read: 3 leaves three entries, and a negative result
        // leaves none.
        statusIndexes.resize(10);
        const int n = proto->GetMultiQuote(body, length, statusIndexes.data(), 10);
        statusIndexes.resize(static_cast<size_t>(std::clamp(n, 0, 10)));
        if (m_wndStatusBar)
            m_wndStatusBar->RefreshPanes();
        break;
    }
    case 43:
        if (alertScanReply)
            alertScanReply(body, length);
        else
            OnAlertScan(body, length);
        break;
    case 44: OnServerMessages(body, length); break;
    case 144:
        proto->GetNotice(body, length);
        ShowUrgentNotice(1);
        break;
    case 145: {
        const QString dir = QString::fromLocal8Bit((AppGlobals().userFolder + "hq_cache").c_str());
        const QString path = dir + QStringLiteral("/needad.dat");
        // The old file goes before the reply is decoded, so after an empty or failed transfer
        // LoadAdList finds no file rather than an outdated one.
        QFile::remove(path);
        std::vector<char> buf(kAdBufferSize);
        const int32_t n = proto->GetInfoFile(body, length, buf.data(), kAdBufferSize);
        if (n > 0) {
            QDir().mkpath(dir);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(buf.data(), std::min<int32_t>(n, kAdBufferSize));
        }
        LoadAdList();
        RestartAdPopupTimer(GetSafeHwnd());
        break;
    }
    default: break;
    }
}

// Decodes one batch, raises the highest number, stores the new records and reports hits through
// serverMessageHits. The raised number is what the next heartbeat compares with and what the next
// request starts from.
void CMainFrame::OnServerMessages(const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    FrameLinkState& s = FrameLinks();
    ServerMessageStore& store = s.messages;
    uint8_t batch[kServerMessageBatch * kServerMessageSize];
    const int read = proto ? proto->GetMessageList(body, length, batch, kServerMessageBatch) : 0;
    if (read <= 0)
        return;
    const int n = std::min(read, kServerMessageBatch);
    // Every record received counts for the next request, held or not.
    for (int i = 0; i < n; ++i)
        s.highestMessage = std::max(s.highestMessage, HqGet32(batch + i * kServerMessageSize));
    const int added = store.AppendNew(batch, n);
    // New records are at the end of the store: with 250 held after adding 3, the scan starts at
    // 247. Repeats were not appended, so they can't count as hits twice.
    const int hits = TakeServerMessages(store, store.Count() - added, s.alerts, &s.highestMessage);
    if (hits > 0 && serverMessageHits)
        serverMessageHits(hits);
}

// The view is looked up in the registry before its window is asked for. The message is posted, so
// the view handles it after the caller has finished.
void CMainFrame::PostToCurrentChartView(UINT message)
{
    CViewRegistry& reg = ViewRegistry();
    CTerminalView* v = reg.m_currentView;
    const int at = reg.IndexOf(v);
    if (at >= 0 && IsChartView(reg.GetViewClassAt(at)))
        PostMessage(v->GetViewWindow(), message, 0, 0);
}

// Losing the main link takes the extended link down too, since it is not kept without the main
// one. The online flag is cleared last because it decides whether link 1 needs disconnecting.
void CMainFrame::OnHqDisconnected()
{
    SetMainLinkOnline(false);
    if (TheHqLinkShell().extendedOnline && Shell().links[1])
        Shell().links[1]->Disconnect();
    TheHqLinkShell().extendedOnline = false;
    if (m_wndStatusBar)
        m_wndStatusBar->RefreshPanes();
}

void CMainFrame::OnHqLinkLost(int link)
{
    FrameLinkState& s = FrameLinks();
    if (link == 0) {
        // The count runs on over successive losses until ReconnectAfterLoss sets it back to 0, and
        // its value decides the step taken here.
        ++s.attempts;
        switch (DecideLinkLost(s.attempts, Shell().connect.hintSwitch)) {
        case LinkLostAction::AutoRelogin:
            s.state[0] = 0;
            if (autoRelogin)
                autoRelogin();
            else
                ReconnectNow();
            return;
        case LinkLostAction::GoOffline:
            s.state[0] = 0;
            if (ask)
                ask(kOfflineRunText, MB_OK | MB_ICONQUESTION);
            else
                AppMessageBox(GetSafeHwnd(), kOfflineRunText, MB_OK | MB_ICONQUESTION);
            return;
        case LinkLostAction::Connect:
            // In state[], 1 means a connect is under way, 2 that it failed, and 0 that nothing is
            // pending.
            s.state[0] = 1;
            // The connect result comes to the frame, not to a login dialog.
            TheHqLinkShell().reconnecting[0] = true;
            // When Connect gives 0, the attempt is treated as failed right here, so the state and
            // the reconnecting flag are put back without waiting for a connect result.
            if (!Shell().links[0] || Shell().links[0]->Connect() == 0) {
                s.state[0] = 2;
                TheHqLinkShell().reconnecting[0] = false;
            }
            return;
        }
    } else if (link == 1) {
        // The extended link has no ladder: each loss starts one connect, provided the link is
        // enabled and not already online.
        if (s.extendedEnabled && !TheHqLinkShell().extendedOnline && Shell().links[1]) {
            s.state[1] = 1;
            TheHqLinkShell().reconnecting[1] = true;
            Shell().links[1]->Connect();
        }
    }
}

// Finishes a connect that the link reports. The reconnecting flag is cleared for success and
// failure alike; a failed handshake closes the link and leaves state 2.
void CMainFrame::OnHqConnected(unsigned result, int link)
{
    if (link != 0 && link != 1)
        return;
    FrameLinkState& s = FrameLinks();
    CHqLink* hq = Shell().links[link];
    if (!hq)
        return;
    TheHqLinkShell().reconnecting[link] = false;
    // CompleteConnect runs the handshakes and starts the threads.
    if (hq->CompleteConnect(result) != 1) {
        hq->Disconnect();
        s.state[link] = 2;
        return;
    }
    s.state[link] = 0;
    HqLoginSession& session = TheLoginSession();
    session.connectDate[link] = QDate::currentDate().year() * 10000 + QDate::currentDate().month() * 100 +
                          QDate::currentDate().day();
    const QTime now = QTime::currentTime();
    // Packed as decimal digits, hours first: 9:05:30 becomes 90530. The date above is packed the
    // same way, year first.
    session.connectTime[link] = now.hour() * 10000 + now.minute() * 100 + now.second();
    hq->SetQueueLength(0);
    if (link == 1) {
        // Set before the login is sent; OnOwnReply clears it again if the server refuses.
        TheHqLinkShell().extendedOnline = true;
        if (CHqProtocol* proto = HqProtocol()) {
            // A login sent on an earlier connection of link 1 gets no reply
            // any more: it must not block this one.
            proto->CancelDsLogin();
            proto->ReqDsLogin(FrameRequest(101), TheLoginSession().userName.c_str(), s.loginPassword.c_str(),
                              1);
        }
        return;
    }
    SetMainLinkOnline(true);
    if (m_wndStatusBar)
        m_wndStatusBar->RefreshPanes();
    PostToCurrentChartView(kMsgRequestAgain);
    s.suppressReconnectPrompt = false;
}

void CMainFrame::OnServerReinit()
{
    // Setting a timer under the same id starts its five minutes anew, and the check below keeps
    // the id from being listed twice.
    SetTimer(kRoutingTimerServerReinit, kServerReinitMs);
    if (!TimerRunning(kRoutingTimerServerReinit))
        m_timers.push_back(kRoutingTimerServerReinit);
}

// Link 0 lost after the login, the re-login and the refresh dialog.

#include "outside/vistome/Vistome.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MarketRadar.h"
#include "platform/ui/MessageBox.h"
#include "shared/files/FileHelpers.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr UINT kMsgActiveViewReset = 2132;

} // namespace

// What a new session starts from: no information markers, the markers'
// batches from the start, no warning events.
void ResetSessionState()
{
    FrameInfo().markers.fill(0);
    FrameClock().mineBatchPos = 0;
    FrameClock().mineBatchStep = 80;
    RadarList().Clear();
    ConditionList().Clear();
}

// Copies the server-warning list into the form the heartbeat and message code use. An empty list
// leaves alertListLoaded false, which keeps heartbeats from asking for messages.
void SyncServerAlerts()
{
    FrameLinkState& s = FrameLinks();
    const ServerWarnList& list = ServerWarnings();
    // Clamped so that the loop stays inside the items array whatever count the list holds.
    const int count = std::clamp<int>(list.count, 0, kMaxServerWarnItems);
    s.alerts.clear();
    for (int i = 0; i < count; ++i)
        s.alerts.push_back({static_cast<uint32_t>(list.items[i].number), list.items[i].enabled != 0});
    s.alertListLoaded = count > 0;
    s.messageService = HqServer().WarningsOffered();
}

// Has to run before link 1 connects: OnHqLinkLost checks extendedEnabled, and OnHqConnected sends
// the password stored here.
void TakeLoginCredentials()
{
    SyncServerAlerts();
    FrameLinkState& s = FrameLinks();
    s.extendedEnabled = ProgramSettings().startup.HasDS != 0;
    // Only in memory, for the extended link's own login.
    s.loginPassword = TheLoginCredentials().password;
}

int CMainFrame::Ask(const char* text, UINT flags)
{
    return ask ? ask(text, flags) : AppMessageBox(GetSafeHwnd(), text, flags);
}

// A popup is closed at once, but a modal dialog only gets a posted cancel, so it is still open
// when this returns and ends in its own message loop.
void CMainFrame::CancelPendingPopups()
{
    Shell().downloadInProgress = false;
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget* modal = QApplication::activeModalWidget())
        if (auto* w = dynamic_cast<plat::Wnd*>(modal))
            PostMessage(w->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
}

// With automatic connect on, link 0 goes through the attempts of OnHqLinkLost; otherwise the
// connect command is posted. Both are posted, behind the cancel for an open dialog.
void CMainFrame::ReconnectAfterLoss()
{
    CancelPendingPopups();
    if (UserSettings().UseAutoConnect) {
        // The link-0 ladder starts again from its first attempt.
        FrameLinks().attempts = 0;
        PostMessage(GetSafeHwnd(), kMsgHqLinkState, 0, 0);
    } else {
        // RunReloginDialog passes this on as the dialog's autoConnect and Reconnect clears it
        // afterwards, so it holds for one dialog.
        autoReconnect = true;
        PostMessage(GetSafeHwnd(), WM_COMMAND, kCmdConnectQuotes, 0);
    }
}

// Collects the facts and leaves the choice to DecideMainLinkLoss. The hooks and FrameDesktop can
// replace the clock and the windows, so the cases can run without showing a dialog.
void CMainFrame::OnMainLinkLost()
{
    MainLinkLoss l;
    l.tableCurrent = !TableState().notCurrent;
    const QTime now = QTime::currentTime();
    // Minutes since midnight: 9:05 gives 545.
    l.minuteOfDay = marketMinute ? marketMinute() : now.hour() * 60 + now.minute();
    l.replyWindowVisible = isVisible();
    l.mainFrameUp = Shell().frameActive;
    l.marqueeShown = tickerShown && tickerShown();
    l.hiddenByHotKey = m_hiddenByHotKey;
    l.downloadRunning = Shell().downloadInProgress;
    l.useAutoConnect = UserSettings().UseAutoConnect != 0;
    switch (DecideMainLinkLoss(l)) {
    case MainLinkLossAction::PreOpenWait:
        if (INFO_IsConnect())
            INFO_DisConnect();
        PostMessage(GetSafeHwnd(), kMsgServerReinit, 0, 0);
        if (isVisible()) {
            if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->LinkLossNotice(kHqPreOpenLostText)) {
                // Shown after the link's loss report has returned.
                QPointer<CMainFrame> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (!self)
                        return;
                    CCountdownDlg dlg(self);
                    dlg.message = kHqPreOpenLostText;
                    dlg.seconds = kHqPreOpenCountdownSeconds;
                    dlg.DoModal();
                });
            }
        }
        return;
    case MainLinkLossAction::Reconnect: ReconnectAfterLoss(); return;
    case MainLinkLossAction::ShowOffline: Ask(kHqOfflineText, MB_OK | MB_ICONINFORMATION); return;
    case MainLinkLossAction::DownloadFailedThenReconnect:
        Ask(kHqDownloadLostText, MB_OK | MB_ICONINFORMATION);
        ReconnectAfterLoss();
        return;
    case MainLinkLossAction::AskThenReconnect: {
        bool again = UserSettings().UseAutoConnect != 0;
        bool yes = false;
        if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->AskReconnect(&again, &yes)) {
            CAskAgainDlg dlg(this);
            dlg.message = kHqAskReconnectText;
            dlg.checkText = kHqAutoReconnectCheckText;
            dlg.checked = again ? 1 : 0;
            yes = dlg.DoModal() == IDOK;
            again = dlg.checked != 0;
        }
        // Stored for either answer, and before ReconnectAfterLoss, which reads it to choose its
        // way. Ticking the box and answering no keeps the setting but does not reconnect now.
        UserSettings().UseAutoConnect = again ? 1 : 0;
        if (yes)
            ReconnectAfterLoss();
        return;
    }
    case MainLinkLossAction::Nothing: return;
    }
}

// While the dialog runs, link replies go to its window instead of the frame. Both handles are set
// before DoModal and changed back after it, because the dialog object dies on return.
int CMainFrame::RunReloginDialog(int mode)
{
    CHqLoginDlg dlg(this);
    dlg.startupMode = false;
    dlg.reloginArg = mode;
    dlg.openedOnline = Shell().online;
    dlg.online = Shell().online;
    dlg.autoConnect = autoReconnect;
    dlg.links[0] = Shell().links[0];
    dlg.links[1] = Shell().links[1];
    dlg.protocol = HqProtocol();
    HqLinkShell& links = TheHqLinkShell();
    links.loginDialog = dlg.GetSafeHwnd();
    links.replyWindow = dlg.GetSafeHwnd();
    const int result = static_cast<int>(dlg.DoModal());
    links.loginDialog = nullptr;
    links.replyWindow = GetSafeHwnd();
    return result;
}

void CMainFrame::Reconnect(int mode)
{
    ShellGlobals& g = Shell();
    // A frame that is already online may log in again only if canUsedConnectEver is set.
    if (g.online && !g.connect.canUsedConnectEver)
        return;
    int result = IDCANCEL;
    try {
        FrameDesktop* desktop = FrameDesktop::Get();
        if (!desktop || !desktop->ReloginDialog(mode, &result))
            result = RunReloginDialog(mode);
        autoReconnect = false;
        if (result == IDOK)
            SetMainLinkOnline(true);
    } catch (...) {
        // An exception skips the end of RunReloginDialog, so the reply window is given back to the
        // frame here.
        TheHqLinkShell().replyWindow = GetSafeHwnd();
        autoReconnect = false;
        Ask("未知错误，请重新连接!", MB_OK | MB_ICONWARNING);
        SetMainLinkOnline(false);
        return;
    }
    if (result != IDOK || !g.online)
        return;
    g.offline = false;
    TableState().online = true;
    FrameLinks().state[0] = 0;
    TakeLoginCredentials();

    // Sent, not posted: the close command is handled before the cache is emptied and the stock
    // tables are loaded again.
    SendMessage(GetSafeHwnd(), WM_COMMAND, kCmdCloseAll, 0);
    CStockDataStore* store = StockStore();
    const std::string cache = plat::ToNativePath(AppGlobals().userFolder + "cache\\");
    DeleteFolderContents(cache.c_str());
    // Without stock tables the program can't go on, so it closes, with the flag set first to skip
    // the closing questions.
    if (!store || !store->LoadStockTables(g.offline ? 1 : 0)) {
        Ask("数据初始化错误，程序退出!", MB_OK | MB_ICONERROR);
        g.quitWithoutQuestions = true;
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return;
    }
    // If the extended market codes fail to load, their four cached files are deleted so that a
    // later load doesn't meet them again. The session itself goes on.
    if (FrameLinks().extendedEnabled && !store->LoadExtMarketCodes())
        for (const char* name : {"dscode.dat", "dstime.dat", "dshq.dat", "dshqex.dat"})
            DeleteFileA((AppGlobals().userFolder + "hq_cache\\" + name).c_str());

    // Markers are kept by security number, and the tables just loaded may number securities
    // differently, so old markers must not survive.
    ResetSessionState();
    FreeStockDataCaches();
    INFO_SetOtherinfo(TableState().tradingDate, "");
    if (QMdiSubWindow* sub = m_mdi ? m_mdi->activeSubWindow() : nullptr)
        if (auto* view = dynamic_cast<plat::Wnd*>(sub->widget()))
            SendMessage(view->GetSafeHwnd(), kMsgActiveViewReset, 0, 0);
    if (m_wndStatusBar)
        m_wndStatusBar->RefreshPanes();
    if (g.connect.hasInfo && !INFO_IsConnect())
        PostMessage(GetSafeHwnd(), WM_COMMAND, kCmdConnectInfo, 0);
    if (!g.connect.noAutoup)
        ShowNewVersionPrompt();
}

void CMainFrame::OnRefreshQuotes()
{
    if (!Shell().online)
        return;
    const QuoteRefreshState& r = QuoteRefresh();
    // A copy, so the dialog's list stays the same if the shared state changes while it runs; the
    // clamp keeps the count within the array.
    std::vector<int16_t> list(r.list, r.list + std::clamp(r.listCount, 0, static_cast<int>(std::size(r.list))));
    RunRefreshDialog(0, list, nullptr);
}

void CMainFrame::OnRefreshRequest(const void* record)
{
    if (!Shell().online || !record)
        return;
    RunRefreshDialog(1, {}, record);
}

void CMainFrame::RunRefreshDialog(int mode, const std::vector<int16_t>& list, const void* record)
{
    // One refresh at a time: its replies come back through window 13.
    FrameTools* tools = FrameTools::Get();
    // Messages are still handled while the dialog runs, so a second refresh command can arrive
    // here; it is dropped, not queued.
    if (m_refreshing || !tools)
        return;
    m_refreshing = true;
    tools->RefreshQuotes(mode, list, record, replyTargets);
    m_refreshing = false;
}
