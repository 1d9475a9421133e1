/*
 * Handles what reaches the main frame from outside its own menus: requests of other programs,
 * information-library messages, module actions, the hiding hot key and the tray. OnFrameServices
 * sorts messages by number and hands them to the handlers, while OnPeerStock and OnCopyData decode
 * a security and open its chart. The handlers share state through Shell(), PeerQuote() and
 * FrameInfo(), and several offer a step to FrameDesktop first, doing it themselves when there is
 * none or it declines. InstallFrameServices connects the module link, the layout shell, the quote
 * refresh and the activation signal that these paths rely on.
 */
#include "terminal/shell/frame/FrameMessages.h"

#include "terminal/shell/options/WarnPages.h"

#include "outside/vistome/Vistome.h"
#include "platform/fs/Path.h"
#include "platform/hotkey/HotKey.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/charts/views/ComView2.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/PeerQuotePacket.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/login/SecureAgent.h"
#include "terminal/linkdlg/login/RegisterUserDlg.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/SwitchBar.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/Marquee.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// A printf format with exactly one %s, which OnHotKey fills with the window title in the local
// 8-bit encoding.
const char* const kHideQuestionText = "此操作将隐藏 [%s]  \n再按同样的键恢复\n\n确认隐藏吗?";

// Lets a press through at most once a second. Refused presses do not move m_last, so after one
// accepted at 5000 ms, those at 5400 and 5900 are refused and one at 6000 is accepted.
bool HotKeyGate::Accept(int64_t nowMs, bool questionOpen)
{
    if (questionOpen)
        return false;
    // A negative m_last means no press was accepted yet. When the clock has been set back, nowMs
    // is below m_last and the press is accepted, otherwise the key would stay dead until the old
    // time came round again.
    if (m_last >= 0 && nowMs >= m_last && nowMs - m_last < 1000)
        return false;
    m_last = nowMs;
    return true;
}

// Reads the number by its decimal digits: the first says how to read the rest. 6000001 gives
// market 0 and code "000001", 7600000 gives market 1 and "600000". A first digit of 1 or 2 counts
// leading letters, and other digits leave the market open as -1. On false, market may already have
// been written, so callers must not use it.
bool DecodePeerStockParam(WPARAM wParam, int* market, std::string* code)
{
    // The senders pass a signed 32-bit number.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    // A positive number has no sign and no leading zero in its text, so the first digit below is 1
    // to 9.
    if (value <= 0)
        return false;
    const std::string text = std::to_string(value);
    const int first = text[0] - '0';
    *market = first == 6 ? 0 : first == 7 ? 1 : -1;
    std::string rest = text.substr(1);
    if (first >= 3) {
        *code = rest;
        // A single digit such as 6 leaves no code and is refused.
        return !code->empty();
    }
    // Each letter takes two digits, 00 for A to 25 for Z. 105123 has one letter: 05 is F, and the
    // remaining digits follow unchanged, which gives "F123".
    size_t letters = static_cast<size_t>(first);
    // With too few digits for the letters, the rest is taken as plain digits: 15 gives the code
    // "5". This also keeps the loop below from reading past the end of rest.
    if (letters * 2 > rest.size())
        letters = 0;
    std::string out;
    for (size_t i = 0; i < letters; ++i) {
        const int pair = (rest[2 * i] - '0') * 10 + (rest[2 * i + 1] - '0');
        // One pair above 25 refuses the whole number, as in 1260, where 26 is no letter.
        if (pair > 25)
            return false;
        out += static_cast<char>('A' + pair);
    }
    out += rest.substr(letters * 2);
    *market = -1; // letter codes are looked up in both exchanges
    *code = out;
    return !code->empty();
}

// The return value says whether the block is this command at all, and found says whether it also
// held a code. A block with the right command but no usable code list returns true with found
// false, so the caller still treats it as its own.
bool ParseChangeCodeBlock(const void* data, DWORD size, std::string* code, bool* found)
{
    *found = false;
    static const char kCommand[] = "Command=ChangeCode";
    const size_t commandLength = sizeof kCommand - 1;
    // The size test comes before the comparison, which reads bytes 7 to 24 of the block.
    if (!data || size <= 40 || size < 7 + commandLength)
        return false;
    const char* bytes = static_cast<const char*>(data);
    if (std::memcmp(bytes + 7, kCommand, commandLength) != 0)
        return false;
    // Only the first 98 bytes count, and never more than the block holds.
    const std::string block(bytes, std::min<size_t>(size, 98));
    // The search stops at the first zero byte, so a zero within the seven bytes before the command
    // leaves nothing to find and no code is reported.
    const std::string head = block.substr(0, block.find('\0'));
    const size_t at = head.find("CodeList=");
    // "CodeList=" has nine characters, and the code starts one character after it, at offset 10:
    // "CodeList=1600000" gives "600000". Nothing beyond that one character means no code. At most
    // six characters are taken, fewer when the text ends early.
    if (at == std::string::npos || at + 10 >= head.size())
        return true;
    *code = head.substr(at + 10, 6);
    *found = !code->empty();
    return true;
}

// The frame's handlers.

namespace {

// The security of a code in a market, or in either exchange for -1.
StockRecord* FindPeerStock(const std::string& code, int market, int* foundMarket)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return nullptr;
    // Market 0 is tried before market 1, so with market -1 a code listed in both resolves to
    // market 0. foundMarket is written only on success.
    for (int m : {0, 1}) {
        if (market >= 0 && m != market)
            continue;
        if (StockRecord* r = store->FindStock(code.c_str(), m)) {
            *foundMarket = m;
            return r;
        }
    }
    return nullptr;
}

} // namespace

namespace {

// A new peer request: nothing subscribed, the peer window that answers.
void ResetPeerRequest(LPARAM lParam)
{
    // An empty code is the state for "nothing subscribed". The last sent quote is cleared too, so
    // nothing of the previous request carries over to the new peer.
    PeerQuoteState& s = PeerQuote();
    s.layout = PeerPacketLayout::Classic;
    std::memset(s.lastClassic, 0, sizeof s.lastClassic);
    s.code[0] = 0;
    s.market = 0;
    s.firstSent = 0;
    const HWND peer = reinterpret_cast<HWND>(lParam);
    // A window that no longer exists is stored as null, and AnswerPeer then shows the chart but
    // sends nothing.
    s.peer = IsPeerWindowAlive(peer) ? peer : nullptr;
}

// Shows the security; online its next quote answers the peer, offline the
// stored one goes at once and nothing stays subscribed.
void AnswerPeer(StockRecord* stock, int market, bool online)
{
    PeerQuoteState& s = PeerQuote();
    s.market = static_cast<uint8_t>(market);
    // At most six characters and the terminator are written, which are the seven bytes copied into
    // shown below. The chart thus gets its own copy, not a pointer into the shared state.
    std::snprintf(s.code, sizeof s.code, "%.6s", stock->code);
    char shown[7];
    std::memcpy(shown, s.code, sizeof shown);
    OpenStockChart(shown, market, 0);
    if (!online) {
        QuoteSnapshot quote{};
        if (s.peer && StockStore()->GetQuote(stock, &quote))
            SendQuoteToPeerWindow(s.peer, quote);
        // Clearing the code ends the request after the one stored quote. Online it stays set, and
        // that is what keeps the security subscribed.
        s.code[0] = 0;
    }
}

} // namespace

void CMainFrame::OnPeerStock(WPARAM wParam, LPARAM lParam)
{
    // The reset comes before decoding, so a request with an unreadable number or an unknown code
    // still cancels the previous one.
    ResetPeerRequest(lParam);
    int market = -1;
    std::string code;
    if (!DecodePeerStockParam(wParam, &market, &code))
        return;
    int found = -1;
    if (StockRecord* stock = FindPeerStock(code, market, &found))
        AnswerPeer(stock, found, Shell().online);
}

// Returns true for a ChangeCode block even when its code is missing or unknown, in which case the
// chart simply stays as it is. Other data returns false.
bool CMainFrame::OnCopyData(const COPYDATASTRUCT* cds)
{
    if (!cds)
        return false;
    std::string code;
    bool found = false;
    if (!ParseChangeCodeBlock(cds->lpData, cds->cbData, &code, &found))
        return false;
    int market = -1;
    if (found && FindPeerStock(code, -1, &market)) {
        char shown[7] = {};
        std::snprintf(shown, sizeof shown, "%.6s", code.c_str());
        OpenStockChart(shown, market, 0);
    }
    return true;
}

bool CMainFrame::OnProgramMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const ShellGlobals& g = Shell();
    // Registering a message yields 0 on failure. Without this test, message 0 would match such a
    // number below and could close the program.
    if (!message)
        return false;
    if (message == g.msgCloseClient) {
        // The flag has to be set before the close is posted, so that it already holds when
        // WM_CLOSE is handled.
        Shell().quitWithoutQuestions = true;
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return false; // the default handling still sees it
    }
    if (message == g.msgStock || message == g.msgQueryTradeStockCode) {
        OnPeerStock(wParam, lParam);
        return false;
    }
    return false;
}

namespace {

// A top-level window that belongs to the frame through its parents.
bool OwnedBy(QWidget* w, QWidget* frame)
{
    // The walk starts at the parent, so the frame does not count as its own. It crosses window
    // borders, so a dialog opened from another dialog of the frame is found as well.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p == frame)
            return true;
    return false;
}

} // namespace

// The first accepted press hides the frame and its windows, the next brings them back, with
// m_hiddenByHotKey holding which of the two is due. The question comes only before hiding, and
// only while the INFO setting is off. Any answer but OK leaves everything shown.
void CMainFrame::OnHotKey(int id)
{
    // Without hotKeyClock the time is the wall clock, which can jump. That is why the gate has to
    // cope with a time earlier than the last.
    if (!m_hotKeyGate.Accept(hotKeyClock ? hotKeyClock() : QDateTime::currentMSecsSinceEpoch(), m_hideQuestionOpen) ||
        id != kBossHotKey)
        return;
    if (!m_hiddenByHotKey) {
        if (!UserSettings().INFO) {
            char text[512];
            std::snprintf(text, sizeof text, kHideQuestionText, windowTitle().toLocal8Bit().constData());
            // The question runs its own message loop, so the hot key can arrive again while it is
            // open. The gate refuses it as long as this flag is set, which prevents a second
            // question on top of the first.
            m_hideQuestionOpen = true;
            const int r = ask ? ask(text, MB_OKCANCEL | MB_ICONQUESTION)
                              : AppMessageBox(GetSafeHwnd(), text, MB_OKCANCEL | MB_ICONQUESTION);
            m_hideQuestionOpen = false;
            if (r != IDOK)
                return;
        }
        m_hiddenWindows.clear();
        hide();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only windows below the frame are touched. Top-level windows of other owners stay as
            // they are.
            if (w == this || !OwnedBy(w, this))
                continue;
            // The list holds the windows that were already hidden, not those hidden here.
            // Restoring shows the owned windows missing from the list, so a dialog that was closed
            // before the key press does not pop up.
            if (w->isVisible())
                w->hide();
            else if (static_cast<int>(m_hiddenWindows.size()) < kMaxHiddenWindows)
                m_hiddenWindows.push_back(w);
        }
    } else {
        show();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && OwnedBy(w, this) &&
                std::find(m_hiddenWindows.begin(), m_hiddenWindows.end(), w) == m_hiddenWindows.end())
                w->show();
        raise();
        activateWindow();
    }
    m_hiddenByHotKey = !m_hiddenByHotKey;
}

// The information library's messages, outside modules, the tray and the
// frame's activation.

FrameInfoState& FrameInfo()
{
    static FrameInfoState state;
    return state;
}

int ApplyMineInfo(const StockMineInfo* entries, int count, std::array<int16_t, kInfoMarkerCount>& markers,
                  int (*number)(const char* code, int market))
{
    // An entry whose number lies outside the marker array is skipped and not counted. A code given
    // twice counts twice and the later marker stays. Securities without an entry keep their old
    // marker.
    int set = 0;
    for (int i = 0; entries && i < count; ++i) {
        // The code in the entry is six bytes without a promised terminator. The zeroed seventh
        // byte supplies it.
        char code[7] = {};
        std::memcpy(code, entries[i].code, 6);
        const int n = number(code, entries[i].market);
        if (n < 0 || n >= kInfoMarkerCount)
            continue;
        markers[static_cast<size_t>(n)] = entries[i].marker;
        ++set;
    }
    return set;
}

// The low 16 bits are the action, the next 16 the count: 0x0003000E is action 14 with 3 entries.
ModuleAction DecodeModuleAction(WPARAM wParam)
{
    ModuleAction a;
    a.action = static_cast<int>(wParam & 0xFFFF);
    a.count = static_cast<int>((wParam >> 16) & 0xFFFF);
    return a;
}

std::vector<int16_t> CopyModuleList(const int16_t* list, int count)
{
    // A count outside 1 to 5999 gives an empty list, not a shortened one. list must hold count
    // numbers, which is not checked here.
    if (!list || count < 1 || count > 5999)
        return {};
    return std::vector<int16_t>(list, list + count);
}

const InfoMessageNumbers& InfoMessages()
{
    // Registered once, on the first call. The string determines the number, so the spelling must
    // not be tidied, not even the three s in "HqMineInfoMesssage": another string gives another
    // number and the messages would no longer match.
    static const InfoMessageNumbers numbers = [] {
        InfoMessageNumbers n;
        n.hqMineInfo = RegisterWindowMessageA("HqMineInfoMesssage");
        n.sendMine = RegisterWindowMessageA("SendMineMessage");
        n.reReadGgbw = RegisterWindowMessageA("ReReadGGBWMessage");
        n.reqFlzl = RegisterWindowMessageA("ReqFLZLMessage");
        n.sendCjzx = RegisterWindowMessageA("SendCjzxMessage");
        return n;
    }();
    return numbers;
}

namespace {

int MineNumber(const char* code, int market)
{
    CStockDataStore* store = StockStore();
    // Without a store the answer is -1, which ApplyMineInfo skips as out of range.
    return store ? store->GetNumberByCodeInMarket(code, market) : -1;
}

bool CurrentIsChartView(CTerminalView** view)
{
    CViewRegistry& reg = ViewRegistry();
    const int at = reg.IndexOf(reg.m_currentView);
    if (at < 0)
        return false;
    // The view is handed out even when it is no chart, so callers may use it only after a true
    // result.
    const ViewClass c = reg.GetViewClassAt(at);
    *view = reg.m_currentView;
    return c == ViewClass::Com || c == ViewClass::Com2;
}

// The information tree's tab (and, for 6419, the two further information
// tabs) of the function-tree bar; false when the tree's page is not made.
bool PostToInfoTrees(CMyTabControlBar* bar, UINT message, bool furtherTabs)
{
    if (!bar)
        return false;
    // A tab number that is negative or past the bar's last tab means the page was not made, and
    // nothing is posted to it.
    auto post = [bar, message](int tab) {
        plat::Wnd* page = tab >= 0 && tab < bar->GetTabCount() ? bar->GetTabWnd(tab) : nullptr;
        if (page)
            PostMessage(page->GetSafeHwnd(), message, 0, 0);
        return page != nullptr;
    };
    const bool tree = post(Shell().treeTabs[kTreeZx]);
    if (furtherTabs)
        for (size_t i : {size_t(6), size_t(7)})
            post(Shell().treeTabs[i]);
    // Only the tree's own page decides the result. Whether the two further tabs exist makes no
    // difference.
    return tree;
}

} // namespace

// Kind 0 restarts the day: it renews the date and time, drops the cached data, asks for the
// markers again and then refreshes the trees as kind 1 does. Kinds 2, 3 and 4 only set the
// intraday mode, to 1, 0 and 2.
void CMainFrame::OnInfoNotify(WPARAM kind)
{
    switch (kind) {
    case 0: {
        const QDate d = QDate::currentDate();
        const QTime t = QTime::currentTime();
        Shell().today = d.year() * 10000 + d.month() * 100 + d.day();
        // The time is packed as hhmmss in decimal, so 9:30:05 becomes 93005. The date above is
        // packed the same way as yyyymmdd.
        Shell().startTime = t.hour() * 10000 + t.minute() * 100 + t.second();
        FreeStockDataCaches();
        AskMineInfoBatch();
        [[fallthrough]];
    }
    case 1:
        if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->InfoTree(kMsgInfoNotify))
            PostToInfoTrees(m_wndTreeBar, kMsgInfoNotify, true);
        break;
    case 2: FrameInfo().intradayMode = 1; break;
    case 3: FrameInfo().intradayMode = 0; break;
    case 4: FrameInfo().intradayMode = 2; break;
    default: break;
    }
}

// Not a switch, because the numbers are given at run time. True means the message is dealt with
// here, false lets the default handling see it too.
bool CMainFrame::OnInfoMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const ShellGlobals& g = Shell();
    const InfoMessageNumbers& m = InfoMessages();
    FrameInfoState& info = FrameInfo();
    if (message == g.msgRefreshAllHq) {
        RefreshAllQuotesIfDue(10);
        return false;
    }
    if (message == g.msgFirstStepFail) {
        info.infoConnectTries = 0;
        return true;
    }
    if (message == g.msgInfoDisconnect) {
        // The conditions are tested when the message arrives, not again when the timer fires. Each
        // scheduled attempt counts against kMaxInfoReconnects, whether or not it later connects.
        if (g.online && isVisible() && info.infoReconnects < kMaxInfoReconnects) {
            ++info.infoReconnects;
            // The wait of 0.5 to 3 s runs on a timer, not on the GUI thread.
            const int delay = 500 * (1 + QRandomGenerator::global()->bounded(6));
            // The frame may be destroyed during the wait, so the timer checks a guarded pointer
            // before it acts.
            QPointer<CMainFrame> self(this);
            QTimer::singleShot(delay, this, [self] {
                if (!self)
                    return;
                FrameInfo().infoConnectTries = 0;
                INFO_Connect();
            });
        }
        return true;
    }
    if (message == g.msgCleanCacheMineTitle) {
        FreeStockDataCaches();
        return false;
    }
    if (message == m.hqMineInfo) {
        std::vector<StockMineInfo> entries(kInfoMarkerCount);
        const int n = INFO_GetHqMineInfo(-1, entries.data(), static_cast<int>(entries.size() * sizeof(StockMineInfo)));
        // The library's result is used as a count only after clamping. An error below zero becomes
        // 0 entries, and a larger result cannot read past the buffer.
        ApplyMineInfo(entries.data(), std::clamp(n, 0, kInfoMarkerCount), info.markers, MineNumber);
        return false;
    }
    if (message == m.sendMine || message == m.reReadGgbw || message == m.reqFlzl) {
        CTerminalView* view = nullptr;
        // Passed on unchanged, and only to a chart. With another kind of view in front the message
        // is dropped.
        if (CurrentIsChartView(&view))
            PostMessage(view->GetViewWindow(), message, wParam, lParam);
        return false;
    }
    if (message == m.sendCjzx) {
        if (FrameDesktop* desktop = FrameDesktop::Get(); desktop && desktop->InfoTree(6420))
            return true;
        return PostToInfoTrees(m_wndTreeBar, 6420, false);
    }
    return false;
}

// Carries out what an outside module asked for through its callback. The security comes from
// AppGlobals().pluginSecurity, not from the message. lParam means something different per action:
// a list address for 14, a peer window for 22, a key code for 23.
void CMainFrame::OnModuleAction(WPARAM wParam, LPARAM lParam)
{
    const ModuleAction a = DecodeModuleAction(wParam);
    const SecurityRef& sec = AppGlobals().pluginSecurity;
    char code[7] = {};
    std::snprintf(code, sizeof code, "%.6s", sec.code.c_str());
    switch (a.action) {
    case 11:
    case 12:
        if (code[0])
            OpenStockChart(code, sec.market, a.action == 11 ? 1 : 0);
        break;
    case 13:
    case 14: {
        std::vector<int16_t> list;
        // An address other than the host's own list gives an empty list, and the action ends
        // without calling ChooseBlock.
        if (a.action == 14) {
            // Only the callback's own list is read, and only as far as it
            // holds: a module's pointer is never followed.
            ModuleFrame* host = ModuleFrame::Get();
            if (host)
                list = host->RequestList(reinterpret_cast<const void*>(lParam), a.count);
            if (list.empty())
                break;
        } else {
            int market = -1;
            // A market other than 0 or 1 is turned into -1, so that both exchanges are searched.
            // Action 13 then passes a list of this one security.
            const StockRecord* r = code[0] ? FindPeerStock(code, sec.market == 0 || sec.market == 1 ? sec.market : -1, &market) : nullptr;
            if (!r)
                break;
            list.push_back(StockStore()->GetNumberByCodeInMarket(code, market));
        }
        if (FrameTools* tools = FrameTools::Get())
            tools->ChooseBlock(a.action, list);
        break;
    }
    case 18: PostMessage(GetSafeHwnd(), WM_COMMAND, 5350, 0); break;
    case 22: {
        // Works like OnPeerStock, with lParam as the window to answer, but for the module's
        // current security instead of a number.
        ResetPeerRequest(lParam);
        int found = -1;
        const int market = sec.market == 0 || sec.market == 1 ? sec.market : -1;
        if (StockRecord* stock = code[0] ? FindPeerStock(code, market, &found) : nullptr)
            AnswerPeer(stock, found, Shell().online);
        break;
    }
    case 16: RegisterFromModule(); break;
    case 17:
        if (CTerminalView* view = GetViewByKind("Grid")) {
            if (auto* grid = dynamic_cast<CGridView*>(view); grid && grid->strip())
                grid->strip()->SetCurSel(1);
            // Sent, not posted, after the tab is chosen, so the grid handles the command at once
            // with the new tab already current.
            SendMessage(view->GetViewWindow(), WM_COMMAND, 7101, 0);
        }
        break;
    case 23: PostMessage(GetSafeHwnd(), WM_KEYDOWN, static_cast<WPARAM>(lParam), 0); break;
    case 24: PostMessage(GetSafeHwnd(), WM_COMMAND, 605, 0); break;
    case 25: {
        CTerminalView* grid = FindViewByKind("Grid");
        // When the grid is already in front, or there is none, the same action leads to the main
        // screen instead, so repeating it switches between the two.
        if (grid && grid != ViewRegistry().m_currentView)
            grid->ActivateFrame(-1);
        else
            ActivateMainScreen();
        break;
    }
    case 26:
        // While only trading runs offline and its bar fills the screen, hiding the bar is refused,
        // as action 30 also refuses to change its size offline.
        if (!TradingOnlyOffline() || !m_wndAssistBar || !m_wndAssistBar->IsWholeScreen())
            HideAssistBarForView();
        break;
    case 27: update(); break;
    case 29:
        // In that same state leaving the trading bar ends the program without questions. Otherwise
        // the bar is hidden and clearing fullScreenTrading ends the lock that
        // FrameModuleHost::TradingLocked reports.
        if (TradingOnlyOffline() && m_wndAssistBar && m_wndAssistBar->IsWholeScreen()) {
            Shell().quitWithoutQuestions = true;
            PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        } else {
            HideAssistBarForView();
            fullScreenTrading = false;
        }
        break;
    case 30:
        if (m_wndAssistBar && !TradingOnlyOffline())
            m_wndAssistBar->SetWholeScreen(!m_wndAssistBar->IsWholeScreen());
        break;
    case 33: ShowAssistPage(9); break;
    case 34:
        if (m_wndAssistBar)
            PostMessage(m_wndAssistBar->GetSafeHwnd(), WM_COMMAND, CMyControlBar::ID_BAR_FLOAT, 0);
        break;
    default:
        // The remaining actions reach the auxiliary bar and the dialogs of
        // later subsystems.
        if (FrameDesktop* desktop = FrameDesktop::Get())
            desktop->OtherModuleAction(a.action, lParam);
        break;
    }
}

bool CMainFrame::TradingOnlyOffline() const
{
    return ProgramSettings().startup.EmbedTabSel == 2 && !Shell().online;
}

// Also moves the keyboard focus to the current view, so keys do not go to the hidden bar. Any
// missing link, such as no view or no widget behind its handle, just leaves the focus alone.
void CMainFrame::HideAssistBarForView()
{
    if (m_wndAssistBar)
        m_wndAssistBar->hide();
    if (CTerminalView* view = ViewRegistry().m_currentView)
        if (plat::Wnd* w = plat::FromHandle(view->GetViewWindow()))
            if (QWidget* widget = w->widget())
                widget->setFocus();
}

// A module's registration request: the new-user dialog where connect.cfg
// offers it, else the registration page of the auxiliary area.
void CMainFrame::RegisterFromModule()
{
    const ConnectConfig& cfg = Shell().connect;
    if (!cfg.dialogRegister) {
        ShowAssistPage(8);
        return;
    }
    const std::string program = AppGlobals().programFolder;
    CSecureAgent agent;
    // File names are appended directly, so programFolder must end with a separator.
    agent.LoadSecurityOptions((program + "connect.cfg").c_str());
    BranchTable branches = ReadBranchTable(program + "userhost.cfg");
    CRegisterUserDlg dlg(agent, AccountDialogConfigFrom(cfg), branches, program, this);
    const bool ok = dlg.DoModal() == IDOK;
    const std::string user = dlg.userName;
    // Overwrites the password in place before the dialog object goes away, on cancel as well as on
    // OK. Only the user name is kept, and it is saved only after OK and when not empty.
    std::fill(dlg.password.begin(), dlg.password.end(), '\0');
    if (ok && !user.empty())
        SaveRegisteredUser(user);
}

// With Min2Tray on, minimizing also hides the frame and shows the icon, and restoring does the
// reverse. With it off, the window state alone changes and the icon is not touched.
void CMainFrame::OnTrayCommand(UINT id)
{
    if (id == kCmdMinimize) {
        showMinimized();
        if (UserSettings().Min2Tray) {
            hide();
            ShowTrayIcon(true);
        }
    } else if (id == kCmdRestoreMaximize) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        if (UserSettings().Min2Tray) {
            show();
            raise();
            activateWindow();
            ShowTrayIcon(false);
        }
    }
}

void CMainFrame::OnTrayNotify(LPARAM mouse)
{
    if (mouse == WM_LBUTTONDOWN || mouse == WM_LBUTTONDBLCLK) {
        // Goes through the ordinary command, so a click on the icon takes the same path as the
        // menu item and ends in OnTrayCommand.
        SendMessage(GetSafeHwnd(), WM_COMMAND, kCmdRestoreMaximize, 0);
    } else if (mouse == WM_RBUTTONDOWN) {
        raise();
        activateWindow();
        RunTrayMenu();
    }
}

// Acts only when the marquee has a window of its own. The frame is raised on losing activation
// too, but focus and the marquee's window follow only when the program becomes active.
void CMainFrame::OnActivateApp(bool active)
{
    // The marquee in its own window, as command 33334 left it.
    bool own = false;
    if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->TickerOwnWindow(&own))
        own = tickerShown && tickerShown();
    if (!own)
        return;
    raise();
    if (active) {
        activateWindow();
        FrameDesktop* desktop = FrameDesktop::Get();
        if (!desktop || !desktop->TickerShow()) {
            if (CMarqueeDlg* marquee = FrameMarquee()) {
                marquee->show();
                marquee->raise();
            }
        }
    }
}

// True means the message is finished and result holds the answer, which stays 0 here. False passes
// it on, as for kMsgActivateApp, which is acted on and still handled further.
bool CMainFrame::OnFrameServices(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    // Numbers from 0xC000 up are registered messages, known only at run time, so they cannot be
    // cases of the switch below.
    if (message >= 0xC000)
        return OnInfoMessage(message, wParam, lParam);
    switch (message) {
    case kMsgInfoNotify: OnInfoNotify(wParam); return true;
    case kMsgTrayNotify: OnTrayNotify(lParam); return true;
    case kMsgPluginRequest: OnModuleAction(wParam, lParam); return true;
    // The pointer may come in either parameter, and lParam wins when both are set.
    case kMsgRefreshRequest: OnRefreshRequest(reinterpret_cast<const void*>(lParam ? lParam : static_cast<LPARAM>(wParam))); return true;
    case kMsgActivateApp: OnActivateApp(wParam != 0); return false;
    case WM_TIMER:
        switch (wParam) {
        case 7: OnAlertTimer(); return true;
        case 27: OnAutoHideTimer(); return true;
        default: return false;
        }
    case WM_COMMAND:
        // The low word is the command id. The high word can carry a notification code and must not
        // take part in the comparison.
        switch (LOWORD(wParam)) {
        case kCmdConnectQuotes: Reconnect(0); return true;
        case kCmdConnectInfo:
            if (!Shell().online)
                AppMessageBox(GetSafeHwnd(), "请先连接到行情主站!", MB_OK | MB_ICONINFORMATION);
            else if (Shell().connect.hasInfo)
                INFO_Connect();
            return true;
        case kCmdDisconnectInfo:
            if (Shell().connect.hasInfo) {
                INFO_DisConnect();
                // No automatic reconnects after the user's own disconnect.
                FrameInfo().infoConnectTries = 100;
                AppMessageBox(GetSafeHwnd(), "资讯连接被断开!", MB_OK | MB_ICONINFORMATION);
            }
            return true;
        case kCmdRefreshQuotes: OnRefreshQuotes(); return true;
        case kCmdMinimize:
        case kCmdRestoreMaximize: OnTrayCommand(LOWORD(wParam)); return true;
        case kCmdServerWarnings: OnServerWarnings(); return true;
        case kCmdServerWarnSettings:
            if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->ServerWarnSettings())
                RunWarningSheet(this, kCmdServerWarnSettings);
            return true;
        default: return false;
        }
    default: return false;
    }
}

void CMainFrame::OnServerWarnings()
{
    // The frame is restored first, so the lists do not open over a minimized window.
    if (isMinimized())
        showNormal();
    if (warningListOpen) {
        warningListOpen(2);
        warningListOpen(3); // the own-stock remote warnings, "自选股远程预警"
    }
}

void CMainFrame::ShowTrayIcon(bool shown)
{
    if (FrameDesktop* desktop = FrameDesktop::Get(); desktop && desktop->TrayIcon(shown))
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The icon is made on the first call and reused afterwards, so its signal is connected once.
    // Its picture and tooltip are those of the window at that moment.
    auto* tray = qobject_cast<QSystemTrayIcon*>(m_tray);
    if (!tray) {
        tray = new QSystemTrayIcon(windowIcon(), this);
        tray->setToolTip(windowTitle());
        // Qt reports reasons instead of mouse messages. They are translated back so that
        // OnTrayNotify remains the one place that decides what a click does.
        QObject::connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                OnTrayNotify(WM_LBUTTONDOWN);
            else if (r == QSystemTrayIcon::Context)
                OnTrayNotify(WM_RBUTTONDOWN);
        });
        m_tray = tray;
    }
    tray->setVisible(shown);
}

void CMainFrame::RunTrayMenu()
{
    if (FrameDesktop* desktop = FrameDesktop::Get(); desktop && desktop->TrayMenu())
        return;
    QMenu menu(this);
    const std::pair<UINT, const char*> items[] = {
        {kCmdMinimize, "最小化"}, {kCmdRestoreMaximize, "還原/最大化"}, {57665, "退出\tALT+F4"}, {0, nullptr},
        {57664, "關于本系統.."}};
    for (const auto& [id, text] : items) {
        // The entry without text stands for a separator.
        if (!text) {
            menu.addSeparator();
            continue;
        }
        // The menu texts are already in the display script.
        QAction* a = menu.addAction(plat::DecodeText(950, text));
        // A lambda cannot capture a structured binding in C++17, so the id is copied into a plain
        // variable.
        const UINT command = id;
        QObject::connect(a, &QAction::triggered, this,
                         [this, command] { PostMessage(GetSafeHwnd(), WM_COMMAND, command, 0); });
    }
    menu.exec(QCursor::pos());
}

// Sound 1 beeps twice, sound 2 plays the file, and other values or an empty name stay silent.
void CMainFrame::PlayWarningSound(int sound, const char* file)
{
    if (sound == 1) {
        QApplication::beep();
        QApplication::beep();
    } else if (sound == 2 && file && file[0]) {
        // Reads at most 260 characters, so a name that fills a fixed buffer without a terminator
        // is still bounded.
        const std::string name(file, strnlen(file, 260));
        if (FrameDesktop* desktop = FrameDesktop::Get(); !desktop || !desktop->PlaySound(name))
            PlaySoundFile(name);
    }
}

namespace {

// Layout editing asks the frame's function trees, its first screen and the
// quote server's services.
class FrameLayoutShell final : public LayoutViewShell {
public:
    void Attach(CMainFrame* frame) { m_frame = frame; }
    void RebuildTrees() override
    {
        if (m_frame)
            m_frame->RebuildGnTrees();
    }
    bool IsFirstFrame(QWidget* view) override
    {
        auto* v = dynamic_cast<CTerminalView*>(view);
        // Without a first child frame the answer is no. The test is needed because a view without
        // a frame window would otherwise compare equal as null.
        return v && Shell().firstChildFrame && v->GetFrameWindow() == Shell().firstChildFrame;
    }
    bool HasWarningService() override { return HqServer().WarningsOffered(); }
    // This edition has no Level-2 service: the Level-2 unit types stay grey.
    bool HasLevel2() override { return false; }

private:
    QPointer<CMainFrame> m_frame;
};

FrameLayoutShell& LayoutShellOfFrame()
{
    static FrameLayoutShell shell;
    return shell;
}

// The data callback's brief quotes go out on the main link as window 7;
// its status record carries the verification's identity.
class FrameModuleLink final : public ModuleLink {
public:
    // The keys are packed in 7 bytes each: the market, then six characters of code. Key 2
    // therefore starts at byte 14 with its code in bytes 15 to 20. The caller must supply 7 *
    // count bytes.
    bool SendBriefQuotes(const QuoteRequest& req, const uint8_t* keys, int count) override
    {
        CHqProtocol* proto = HqProtocol();
        if (!proto || !keys || count < 1)
            return false;
        std::vector<HqSecurityKey> list(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            list[size_t(i)].market = keys[7 * i];
            std::memcpy(list[size_t(i)].code, keys + 7 * i + 1, 6);
        }
        return proto->ReqBriefQuotes(req, list.data(), count) > 0;
    }
    std::string IdentText() override { return TheUserIdentity().identity; }
};

} // namespace

// The urgent notice's page archive comes through the data update in its
// notice mode (command 33501), modal over the notice.
void CMainFrame::FetchUrgentArchive()
{
    // The kind is set first because the command itself carries none. SendMessage returns only when
    // the command has been handled.
    DataUpdateKindSlot() = kUpdateNotice;
    SendMessage(GetSafeHwnd(), WM_COMMAND, 33501, 0);
}

// Needs the frame's window to exist, since its handle is stored for the quote refresh.
void CMainFrame::InstallFrameServices()
{
    TakeLoginCredentials();
    QPointer<CMainFrame> self(this);
    // Static, because Provide is given the address and the link must outlive this call.
    static FrameModuleLink moduleLink;
    ModuleLink::Provide(&moduleLink);
    LayoutShellOfFrame().Attach(this);
    LayoutViewShell::Provide(&LayoutShellOfFrame());
    QuoteRefresh().mainWindow = GetSafeHwnd();
    QuoteRefresh().sendRefreshCommand = [](HWND w) { SendMessage(w, WM_COMMAND, kCmdRefreshQuotes, 0); };
    // Called for its side effect: the message numbers are registered now, not when the first
    // message is compared.
    InfoMessages();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
        // The hidden state is ignored, and any other state but active counts as inactive. The
        // message comes back through OnFrameServices to OnActivateApp.
        if (self && state != Qt::ApplicationHidden)
            SendMessage(self->GetSafeHwnd(), kMsgActivateApp, state == Qt::ApplicationActive ? 1 : 0, 0);
    });
}

void PlaySoundFile(const std::string& file)
{
    const QString path = QString::fromLocal8Bit(plat::ToNativePath(file).c_str());
    if (!QFileInfo::exists(path))
        return;
    // The first player found is started detached, so the frame does not wait for the sound to end.
    // A missing file or player means silence, without a message.
    for (const char* player : {"paplay", "aplay"}) {
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (!exe.isEmpty()) {
            QProcess::startDetached(exe, {path});
            return;
        }
    }
}

HWND FrameModuleHost::MainWindow() { return m_frame ? m_frame->GetSafeHwnd() : nullptr; }

// A module's command text waits while trading holds the whole screen.
bool FrameModuleHost::TradingLocked() { return m_frame && m_frame->fullScreenTrading; }

// Copies the numbers into the host's fixed list and returns its address, which is the same for
// each call. A new list overwrites the previous one, and numbers beyond the capacity are dropped.
const int16_t* FrameModuleHost::KeepRequestList(std::vector<int16_t> numbers)
{
    m_count = static_cast<int>(std::min(numbers.size(), m_list.size()));
    std::copy_n(numbers.begin(), m_count, m_list.begin());
    return m_list.data();
}

std::vector<int16_t> FrameModuleHost::RequestList(const void* address, int count)
{
    // The address is only compared, never read. It must be the one KeepRequestList returned, and
    // the count is then limited to the list's capacity before copying.
    if (address != m_list.data())
        return {};
    return CopyModuleList(m_list.data(), std::min(count, static_cast<int>(m_list.size())));
}
